// Colour-or-grey detection: counts the lines that hold a run of coloured
// pixels and calls the page colour when there are enough of them.
#include <algorithm>
#include <array>
#include <memory>

#include "extlibs/export.h"
#include "handles.h"
#include "image.h"

namespace zerud {
namespace {

constexpr int32_t kModeThresholds = 2;
constexpr int32_t kModeTable = 3;
constexpr int32_t kDefaultThreshold = 2;
constexpr int32_t kMaxThreshold = 7;
// Mode 2: the spread that counts as colour at full brightness, per level.
constexpr int kSpreadAtWhite[] = {10, 22, 40, 58, 78, 96, 114};
// No pixel counts as coloured below this spread, whatever the table says.
constexpr int kMinSpread = 8;
constexpr double kRunMm = 0.25;
constexpr double kMmPerInch = 25.4;
constexpr int kLinesPerAmountPerHundredDpi = 1;
constexpr int kDefaultDpi = 300;

struct Detection {
  std::array<uint8_t, 256> limit{};  // a spread above limit[brightest] is colour
  int minRun = 1;
  int32_t colourLines = 0;
  int32_t needed = 1;  // colour lines needed for a colour page
};

HandleTable<Detection>& ColourStates() {
  static HandleTable<Detection> table;
  return table;
}

int32_t Level(int32_t v) { return v == 0 ? kDefaultThreshold : std::clamp(v, 1, kMaxThreshold); }

void Configure(const ZerudColorOrGrayParam& p, Detection* d) {
  if (p.mode == kModeTable) {
    for (size_t i = 0; i < 256; ++i) d->limit[i] = std::max<uint8_t>(p.table[i], kMinSpread);
  } else {
    const int atWhite = kSpreadAtWhite[Level(p.threshold1) - 1];
    for (int i = 0; i < 256; ++i)
      d->limit[size_t(i)] = static_cast<uint8_t>(std::max(kMinSpread, atWhite * i / 255));
  }
  const int xres = p.xResolution > 0 ? p.xResolution : kDefaultDpi;
  const int yres = p.yResolution > 0 ? p.yResolution : kDefaultDpi;
  d->minRun = std::max(1, int(xres * kRunMm / kMmPerInch + 0.5));
  d->needed = std::max(1, Level(p.threshold2) * kLinesPerAmountPerHundredDpi * yres / 100);
}

// Whether the line holds a run of coloured pixels.
bool ColourLine(const Detection& d, const ImageView& v, int y) {
  const uint8_t* r = v.Row(y, 0);
  const uint8_t* g = v.planar ? v.Row(y, 1) : r + 1;
  const uint8_t* b = v.planar ? v.Row(y, 2) : r + 2;
  const size_t s = v.planar ? 1 : 3;
  int run = 0;
  for (int x = 0; x < v.width; ++x) {
    const size_t i = size_t(x) * s;
    const int hi = std::max({r[i], g[i], b[i]}), lo = std::min({r[i], g[i], b[i]});
    if (hi - lo > d.limit[size_t(hi)]) {
      if (++run >= d.minRun) return true;
    } else {
      run = 0;
    }
  }
  return false;
}

int32_t Count(Detection& d, const ZerudImageInfo* info) {
  ImageRules rules;
  rules.allowEmpty = true;
  rules.allow1 = true;
  ImageView v;
  const int32_t rc = CheckImage(info, rules, &v);
  if (rc != kZerudOk) return rc;
  if (v.Empty() || v.samples != 3) return kZerudOk;  // grey has no colour lines
  for (int y = 0; y < v.lines; ++y) d.colourLines += ColourLine(d, v, y) ? 1 : 0;
  return kZerudOk;
}

void Finish(ZerudColorOrGrayParam* p, const Detection& d) {
  p->colorLines = d.colourLines;
  p->result = d.colourLines >= d.needed ? 1 : 0;
  ColourStates().Remove(p->state);
  p->state = 0;
}

}  // namespace
}  // namespace zerud

using namespace zerud;

VX_EXTLIB_EXPORT int32_t IsColorImage(const ZerudImageInfo* src, ZerudColorOrGrayParam* p) {
  zerud::BeginCall();
  if (!p || p->size != sizeof(ZerudColorOrGrayParam)) return Fail(kZerudBadBlock);
  if (p->phase == kZerudColorRelease) {
    if (p->state) ColourStates().Remove(p->state);
    p->state = 0;
    return kZerudOk;
  }
  if (p->mode != 0 && p->mode != kModeThresholds && p->mode != kModeTable) return Fail(kZerudBadBlock);
  if (p->phase == kZerudColorInit) {
    if (p->width <= 0 || p->length < 0) return Fail(kZerudBadBlock);
    if (p->state) ColourStates().Remove(p->state);
    auto d = std::make_shared<Detection>();
    Configure(*p, d.get());
    p->state = ColourStates().Add(d);
    p->result = 0;
    p->colorLines = 0;
    return p->state ? kZerudOk : Fail(kZerudNoMemory);
  }
  if (p->phase != kZerudColorPiece && p->phase != kZerudColorLast && p->phase != kZerudColorWhole)
    return Fail(kZerudBadBlock);
  if (!src) return Fail(kZerudBadImage);
  std::shared_ptr<Detection> d = ColourStates().Find(p->state);
  if (!d) {
    // A whole image may come without a separate start.
    if (p->phase != kZerudColorWhole) return Fail(kZerudBadState);
    d = std::make_shared<Detection>();
    Configure(*p, d.get());
  }
  if (p->phase == kZerudColorWhole) d->colourLines = 0;
  const int32_t rc = Count(*d, src);
  if (rc != kZerudOk) return Fail(rc);
  if (p->phase != kZerudColorPiece) Finish(p, *d);
  return kZerudOk;
}
