// Colour-or-grey detection: counts the lines that hold a run of coloured
// pixels and calls the page colour when there are enough of them.
#include <algorithm>
#include <array>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
  uint8_t lowest = 0;                // the smallest limit: no spread up to it is colour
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
  d->lowest = *std::min_element(d->limit.begin(), d->limit.end());
}

// A line's samples: three rows of a line-sequential image, or one row of
// pixels whose samples follow each other.
struct Samples {
  const uint8_t* r;
  const uint8_t* g;
  const uint8_t* b;
  size_t step;  // from a pixel's sample to the next pixel's
};

// Pixels a quiet block holds (see QuietBlock).
#if defined(__SSE2__)
constexpr int kPlanarBlock = 16;
// Three overlapping loads of sixteen bytes cover six whole pixels.
constexpr int kInterleavedBlock = 6;
#else
constexpr int kPlanarBlock = 1;
constexpr int kInterleavedBlock = 1;
#endif

// Whether none of the `block` pixels from x on spreads more than `lowest`:
// then none of them is coloured, whatever its brightness, and a run ends
// there. Most pixels of a page are near grey, and a test of a whole block
// at once passes over them far faster than the rule pixel by pixel.
bool QuietBlock(const Samples& s, int x, uint8_t lowest) {
#if defined(__SSE2__)
  __m128i hi, lo;
  int lanes;  // of the pixels' first samples
  if (s.step == 1) {
    const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.r + x));
    const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.g + x));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.b + x));
    hi = _mm_max_epu8(r, _mm_max_epu8(g, b));
    lo = _mm_min_epu8(r, _mm_min_epu8(g, b));
    lanes = 0xFFFF;
  } else {
    // Lane i of the three loads holds bytes i, i + 1 and i + 2: at every
    // third lane, a pixel's three samples.
    const uint8_t* p = s.r + size_t(x) * 3;
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2));
    hi = _mm_max_epu8(a, _mm_max_epu8(b, c));
    lo = _mm_min_epu8(a, _mm_min_epu8(b, c));
    lanes = 0x9249;  // lanes 0, 3, 6, 9, 12 and 15
  }
  const __m128i above = _mm_subs_epu8(_mm_sub_epi8(hi, lo), _mm_set1_epi8(static_cast<char>(lowest)));
  const int none = _mm_movemask_epi8(_mm_cmpeq_epi8(above, _mm_setzero_si128()));
  return (none & lanes) == lanes;
#else
  const size_t i = size_t(x) * s.step;
  const int hi = std::max(s.r[i], std::max(s.g[i], s.b[i])), lo = std::min(s.r[i], std::min(s.g[i], s.b[i]));
  return hi - lo <= lowest;
#endif
}

// Whether the line holds a run of coloured pixels.
bool ColourLine(const Detection& d, const ImageView& v, int y) {
  Samples s;
  s.r = v.Row(y, 0);
  s.g = v.planar ? v.Row(y, 1) : s.r + 1;
  s.b = v.planar ? v.Row(y, 2) : s.r + 2;
  s.step = v.planar ? 1 : 3;
  const int block = v.planar ? kPlanarBlock : kInterleavedBlock;
  int run = 0;
  for (int x = 0; x < v.width;) {
    const int end = std::min(v.width, x + block);
    if (end - x == block && QuietBlock(s, x, d.lowest)) {
      run = 0;
      x = end;
      continue;
    }
    for (; x < end; ++x) {
      const size_t i = size_t(x) * s.step;
      const uint8_t r = s.r[i], g = s.g[i], b = s.b[i];
      const uint8_t hi = std::max(r, std::max(g, b)), lo = std::min(r, std::min(g, b));
      if (hi - lo > d.limit[hi]) {
        if (++run >= d.minRun) return true;
      } else {
        run = 0;
      }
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
