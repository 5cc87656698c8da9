// The judgements made from a page's histogram: whether it is a negative,
// and the brightness that brings its paper to white.
#include <algorithm>
#include <cstdint>

#include "extlibs/export.h"
#include "image.h"

namespace zerud {
namespace {

constexpr int32_t kNeutralBrightness = 128;
constexpr int32_t kMinBrightness = 1;
constexpr int32_t kMaxBrightness = 255;
constexpr int32_t kPositive = 2;
constexpr int32_t kNegative = 1;
// The paper is the page's bulk: the share of the pixels, counted from the
// paper's end, whose bound is taken as the paper's level.
constexpr uint64_t kPaperShareDivisor = 4;

bool KnownEntries(int32_t entries) { return entries == 256 || entries == 4096 || entries == 65536; }

// An entry's level on the 8-bit scale.
int32_t Level8(int32_t entry, int32_t entries) { return int32_t(int64_t{entry} * 256 / entries); }

uint64_t Total(const uint32_t* counts, int32_t entries) {
  uint64_t total = 0;
  for (int32_t i = 0; i < entries; ++i) total += counts[i];
  return total;
}

// The entry at which the pixels counted from the bright end (or from the
// dark end) first reach `share`.
int32_t Bound(const uint32_t* counts, int32_t entries, uint64_t share, bool fromBright) {
  uint64_t seen = 0;
  for (int32_t k = 0; k < entries; ++k) {
    const int32_t i = fromBright ? entries - 1 - k : k;
    seen += counts[i];
    if (seen >= share) return i;
  }
  return fromBright ? 0 : entries - 1;
}

}  // namespace
}  // namespace zerud

using namespace zerud;

VX_EXTLIB_EXPORT int32_t NegaPosiJudge(ZerudNegaPosiParam* p) {
  zerud::BeginCall();
  if (!p || p->size != sizeof(ZerudNegaPosiParam) || !p->counts || !KnownEntries(p->entries))
    return Fail(kZerudBadBlock);
  const uint64_t total = Total(p->counts, p->entries);
  if (total == 0) return 0;  // nothing seen: a page as it comes
  // The median pixel is paper on any page that is mostly paper.
  const int32_t median = Bound(p->counts, p->entries, (total + 1) / 2, false);
  return Level8(median, p->entries) < 128 ? 1 : 0;
}

VX_EXTLIB_EXPORT int32_t Hist2Brightness(ZerudExposureParam* p) {
  zerud::BeginCall();
  if (!p || p->size != sizeof(ZerudExposureParam) || !p->counts || !KnownEntries(p->entries) ||
      (p->positive != kPositive && p->positive != kNegative))
    return Fail(kZerudBadBlock);
  const uint64_t total = Total(p->counts, p->entries);
  if (total == 0) return kNeutralBrightness;
  const uint64_t share = std::max<uint64_t>(1, total / kPaperShareDivisor);
  const bool positive = p->positive == kPositive;
  const int32_t bound = Bound(p->counts, p->entries, share, positive);
  // The paper's level as the page will be delivered (a negative complemented).
  const int32_t paper = positive ? Level8(bound, p->entries) : 255 - Level8(bound, p->entries);
  const int64_t brightness =
      int64_t{kNeutralBrightness} + kZerudExposurePaperLevel - paper + int64_t{p->faint};
  return int32_t(std::clamp<int64_t>(brightness, kMinBrightness, kMaxBrightness));
}
