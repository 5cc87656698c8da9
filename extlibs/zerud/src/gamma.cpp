// Tone tables: building a curve from brightness and contrast, and applying
// one table per colour to an image.
#include <algorithm>
#include <cmath>

#include "extlibs/export.h"
#include "image.h"

namespace zerud {
namespace {

constexpr int32_t kTableLength = 256;
constexpr int32_t kModeColour = 24;
constexpr int32_t kModeGrey = 8;
constexpr int32_t kModeHalftone = 129;
constexpr int32_t kModeLineArt = 1;
constexpr int32_t kMinContrast = 1;
constexpr int32_t kMaxContrast = 7;
constexpr int32_t kContrastMask = 0xFFFF;
// Slope of the curve about mid-grey for contrast steps 1..7.
constexpr double kSlope[] = {0.55, 0.7, 0.85, 1.0, 1.2, 1.45, 1.75};
constexpr double kMid = 127.5;

// Line art is thresholded afterwards, so its curve works on the middle
// tones harder; halftone keeps a little of the highlights.
double Curve(int32_t mode, double x, int32_t brightness, int32_t contrast) {
  double slope = kSlope[contrast - kMinContrast];
  if (mode == kModeLineArt) slope *= 1.25;
  double y = (x - kMid) * slope + kMid + brightness;
  if (mode == kModeHalftone) y += 4;
  return y;
}

}  // namespace
}  // namespace zerud

using namespace zerud;

VX_EXTLIB_EXPORT int32_t GetGammaData(uint8_t* table, int32_t length, int32_t bitsPerPixel,
                                      int32_t mode, int32_t brightness, int32_t contrast) {
  zerud::BeginCall();
  contrast &= kContrastMask;
  if (!table || length != kTableLength || (bitsPerPixel != 24 && bitsPerPixel != 8))
    return Fail(kZerudBadBlock);
  if (mode != kModeColour && mode != kModeGrey && mode != kModeHalftone && mode != kModeLineArt)
    return Fail(kZerudBadBlock);
  if (brightness < -128 || brightness > 127) return Fail(kZerudBadBlock);
  contrast = std::clamp(contrast, kMinContrast, kMaxContrast);
  // The curve goes over what the table already holds (an identity from the
  // caller, or a curve of its own).
  for (int32_t i = 0; i < length; ++i)
    table[i] = Clamp8(int(std::lround(Curve(mode, table[i], brightness, contrast))));
  return kZerudOk;
}

VX_EXTLIB_EXPORT int32_t GammaFuncEx(ZerudImageInfo* dstInfo, const ZerudImageInfo* srcInfo,
                                     const ZerudGammaParam* p) {
  zerud::BeginCall();
  if (!p || p->size != sizeof(ZerudGammaParam) || !p->table[0]) return Fail(kZerudBadBlock);
  ImageView src, dst;
  const int32_t rc = CheckImages(srcInfo, dstInfo, ImageRules{}, &src, &dst);
  if (rc != kZerudOk) return Fail(rc);
  if (dst.width != src.width || dst.lines != src.lines || dst.samples != src.samples ||
      dst.planar != src.planar)
    return Fail(kZerudTooSmall);
  if (src.samples == 3 && (!p->table[1] || !p->table[2])) return Fail(kZerudBadBlock);
  const size_t w = size_t(src.width);
  for (int y = 0; y < src.lines; ++y) {
    if (src.samples == 1) {
      const uint8_t* in = src.Row(y);
      uint8_t* out = dst.Row(y);
      const uint8_t* t = p->table[0];
      for (size_t x = 0; x < w; ++x) out[x] = t[in[x]];
    } else if (src.planar) {
      for (int k = 0; k < 3; ++k) {
        const uint8_t* in = src.Row(y, k);
        uint8_t* out = dst.Row(y, k);
        const uint8_t* t = p->table[k];
        for (size_t x = 0; x < w; ++x) out[x] = t[in[x]];
      }
    } else {
      const uint8_t* in = src.Row(y);
      uint8_t* out = dst.Row(y);
      const uint8_t *tr = p->table[0], *tg = p->table[1], *tb = p->table[2];
      for (size_t x = 0; x < w; ++x) {
        out[3 * x] = tr[in[3 * x]];
        out[3 * x + 1] = tg[in[3 * x + 1]];
        out[3 * x + 2] = tb[in[3 * x + 2]];
      }
    }
  }
  return kZerudOk;
}
