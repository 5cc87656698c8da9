// Full-colour drop-out and emphasis: the pixels whose hue lies within a
// range around a target colour's hue become white (drop-out) or black
// (emphasis); every pixel ends as 8-bit grey.
#include <algorithm>
#include <cmath>
#include <memory>

#include "extlibs/export.h"
#include "handles.h"
#include "image.h"

namespace zerud {
namespace {

constexpr uint32_t kDefaultHueRange = 40;
constexpr uint32_t kMinHueRange = 2;
constexpr uint32_t kMaxHueRange = 358;
// Below this spread of samples a pixel has no hue worth trusting; the
// selection fades in over the next kChromaRamp levels.
constexpr int kMinChroma = 12;
constexpr int kChromaRamp = 24;
constexpr double kPi = 3.14159265358979323846;

// The colour to act on, as a direction in the chroma plane and the cosine
// of the half range around it.
struct DropInfo {
  bool set = false;
  bool dropOut = true;
  float dirA = 0, dirB = 0;       // unit vector of the target's chroma
  float cosInner = 1, cosOuter = 1;  // full effect inside, none outside
};

HandleTable<DropInfo>& Handles() {
  static HandleTable<DropInfo> table;
  return table;
}

uint32_t HandleNumber(ZerudHandle h) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(h)); }

// Chroma coordinates: a = r - (g + b) / 2, b = (g - b) * sqrt(3) / 2; the
// angle between two colours' (a, b) is their hue difference.
void Chroma(float r, float g, float b, float* ca, float* cb) {
  *ca = r - 0.5f * (g + b);
  *cb = 0.8660254f * (g - b);
}

// How much a pixel is of the target colour, 0..256.
inline int Weight(const DropInfo& d, int r, int g, int b) {
  const int spread = std::max({r, g, b}) - std::min({r, g, b});
  if (spread <= kMinChroma) return 0;
  float ca, cb;
  Chroma(float(r), float(g), float(b), &ca, &cb);
  const float len = std::sqrt(ca * ca + cb * cb);
  if (len <= 0) return 0;
  // The cosine of the hue difference.
  const float c = (ca * d.dirA + cb * d.dirB) / len;
  if (c <= d.cosOuter) return 0;
  float w = d.cosInner > d.cosOuter ? (c - d.cosOuter) / (d.cosInner - d.cosOuter) : 1.0f;
  w = std::clamp(w, 0.0f, 1.0f);
  const float chroma = std::min(1.0f, float(spread - kMinChroma) / kChromaRamp);
  return int(w * chroma * 256.0f + 0.5f);
}

void DropLine(const DropInfo& d, const ImageView& src, int y, uint8_t* out) {
  const uint8_t* r = src.Row(y, 0);
  const uint8_t* g = src.planar ? src.Row(y, 1) : r + 1;
  const uint8_t* b = src.planar ? src.Row(y, 2) : r + 2;
  const size_t s = src.planar ? 1 : 3;
  const int target = d.dropOut ? 255 : 0;
  for (int x = 0; x < src.width; ++x) {
    const size_t i = size_t(x) * s;
    const int lum = Luma(r[i], g[i], b[i]);
    const int w = Weight(d, r[i], g[i], b[i]);
    out[x] = static_cast<uint8_t>(lum + (((target - lum) * w) >> 8));
  }
}

}  // namespace
}  // namespace zerud

using namespace zerud;

VX_EXTLIB_EXPORT ZerudHandle CreateFullColorDropHandle() {
  zerud::BeginCall();
  const uint32_t h = Handles().Add(std::make_shared<DropInfo>());
  if (!h) Fail(kZerudNoMemory);
  return reinterpret_cast<ZerudHandle>(uintptr_t(h));
}

VX_EXTLIB_EXPORT int32_t SetFullColorDropInfo(ZerudFullColorDropParam* p) {
  zerud::BeginCall();
  if (!p || p->size != sizeof(ZerudFullColorDropParam) || !p->colour) return Fail(kZerudBadBlock);
  if (p->dropOut != 0 && p->dropOut != 1) return Fail(kZerudBadBlock);
  uint32_t range = p->hueRange ? p->hueRange : kDefaultHueRange;
  if (range > kMaxHueRange) return Fail(kZerudBadBlock);
  range = std::max(range, kMinHueRange);
  std::shared_ptr<DropInfo> d = Handles().Find(HandleNumber(p->handle));
  if (!d) return Fail(kZerudBadState);
  const uint32_t c = *p->colour;
  const int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
  float ca, cb;
  Chroma(float(r), float(g), float(b), &ca, &cb);
  const float len = std::sqrt(ca * ca + cb * cb);
  DropInfo info;
  info.dropOut = p->dropOut == 1;
  if (len > 0) {
    info.dirA = ca / len;
    info.dirB = cb / len;
  }
  // Full effect over the inner two thirds of the half range, fading out to
  // its edge, so that the boundary of a selection shows no hard contour.
  const double half = range / 2.0 * kPi / 180;
  info.cosOuter = float(std::cos(half));
  info.cosInner = float(std::cos(half * 2 / 3));
  info.set = len > 0;  // a grey target selects nothing
  *d = info;
  return kZerudOk;
}

VX_EXTLIB_EXPORT int32_t FullColorDropFilterImage(ZerudImageInfo* dstInfo,
                                                  const ZerudImageInfo* srcInfo,
                                                  ZerudFullColorDropParam* p) {
  zerud::BeginCall();
  if (!p || p->size != sizeof(ZerudFullColorDropParam)) return Fail(kZerudBadBlock);
  std::shared_ptr<DropInfo> d = Handles().Find(HandleNumber(p->handle));
  if (!d) return Fail(kZerudBadState);
  ImageRules colour, grey;
  colour.allowGrey = false;
  grey.allowColour = false;
  ImageView src, dst;
  const int32_t rc = CheckImages(srcInfo, colour, &src, dstInfo, grey, &dst);
  if (rc != kZerudOk) return Fail(rc);
  if (dst.width != src.width || dst.lines != src.lines) return Fail(kZerudTooSmall);
  DropInfo info = *d;
  if (!info.set) info.cosOuter = 2;  // nothing selected: plain luminance
  for (int y = 0; y < src.lines; ++y) DropLine(info, src, y, dst.Row(y));
  return kZerudOk;
}

VX_EXTLIB_EXPORT int32_t ReleaseFullColorDropHandle(ZerudFullColorDropParam* p) {
  zerud::BeginCall();
  if (!p || p->size != sizeof(ZerudFullColorDropParam)) return Fail(kZerudBadBlock);
  if (p->handle) Handles().Remove(HandleNumber(p->handle));
  p->handle = nullptr;
  return kZerudOk;
}
