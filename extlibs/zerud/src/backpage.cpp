// Show-through erasure: what shines through from the other side of a sheet
// is light and without colour, so light, uncoloured pixels are lifted to
// paper white, with a ramp below the level so that no contour appears.
#include <algorithm>
#include <array>

#include "extlibs/export.h"
#include "image.h"

namespace zerud {
namespace {

constexpr int32_t kDefaultLevel = 4;
constexpr int32_t kMaxLevel = 7;
// Pixels at least this bright are paper at level 0; each level reaches
// kLevelStep darker. Below it the lift fades over kRamp levels.
constexpr int kFullAtLevel0 = 240;
constexpr int kLevelStep = 12;
constexpr int kRamp = 32;
constexpr int kSaturationRamp = 16;
constexpr int kOne = 256;

struct Ramps {
  std::array<int, 256> byLevel{};   // by the darkest sample, 0..256
  std::array<int, 256> bySpread{};  // by the spread of samples, 0..256
};

Ramps MakeRamps(int level, int saturation) {
  Ramps r;
  const int full = kFullAtLevel0 - kLevelStep * level;
  const int start = full - kRamp;
  for (int v = 0; v < 256; ++v) {
    r.byLevel[size_t(v)] = v >= full ? kOne : v <= start ? 0 : (v - start) * kOne / kRamp;
    const int over = v - saturation;
    r.bySpread[size_t(v)] = over <= 0 ? kOne : over >= kSaturationRamp ? 0
                                             : (kSaturationRamp - over) * kOne / kSaturationRamp;
  }
  return r;
}

inline uint8_t Lift(int v, int w) { return static_cast<uint8_t>(v + (((255 - v) * w) >> 8)); }

}  // namespace
}  // namespace zerud

using namespace zerud;

VX_EXTLIB_EXPORT int32_t EraseBackPage(ZerudImageInfo* dstInfo, const ZerudImageInfo* srcInfo,
                                       const ZerudEraseBackPageParam* p) {
  zerud::BeginCall();
  if (!p || p->size != sizeof(ZerudEraseBackPageParam) || p->saturation < 0) {
    Fail(kZerudBadBlock);
    return 0;
  }
  ImageView src, dst;
  const int32_t rc = CheckImages(srcInfo, dstInfo, ImageRules{}, &src, &dst);
  if (rc != kZerudOk) {
    Fail(rc);
    return 0;
  }
  if (dst.width != src.width || dst.lines != src.lines || dst.samples != src.samples ||
      dst.planar != src.planar) {
    Fail(kZerudTooSmall);
    return 0;
  }
  const int level = p->level == 0 ? kDefaultLevel : std::clamp(p->level, 1, kMaxLevel);
  const Ramps ramps = MakeRamps(level, std::min(p->saturation, 255));
  const size_t w = size_t(src.width);
  for (int y = 0; y < src.lines; ++y) {
    if (src.samples == 1) {
      const uint8_t* in = src.Row(y);
      uint8_t* out = dst.Row(y);
      for (size_t x = 0; x < w; ++x) out[x] = Lift(in[x], ramps.byLevel[in[x]]);
      continue;
    }
    const uint8_t* r = src.Row(y, 0);
    const uint8_t* g = src.planar ? src.Row(y, 1) : r + 1;
    const uint8_t* b = src.planar ? src.Row(y, 2) : r + 2;
    uint8_t* ro = dst.Row(y, 0);
    uint8_t* go = dst.planar ? dst.Row(y, 1) : ro + 1;
    uint8_t* bo = dst.planar ? dst.Row(y, 2) : ro + 2;
    const size_t s = src.planar ? 1 : 3;
    for (size_t x = 0; x < w; ++x) {
      const size_t i = x * s;
      const int rv = r[i], gv = g[i], bv = b[i];
      const int lo = std::min({rv, gv, bv}), hi = std::max({rv, gv, bv});
      const int wgt = (ramps.byLevel[size_t(lo)] * ramps.bySpread[size_t(hi - lo)]) >> 8;
      ro[i] = Lift(rv, wgt);
      go[i] = Lift(gv, wgt);
      bo[i] = Lift(bv, wgt);
    }
  }
  return 1;
}
