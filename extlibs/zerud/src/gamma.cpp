// Tone tables: building a curve from brightness and contrast, and applying
// one table per colour to an image.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "extlibs/export.h"
#include "image.h"

namespace zerud {
namespace {

constexpr int32_t kTableLength = 256;
constexpr int32_t kTable12Length = 4096;
constexpr int32_t kTable16Length = 65536;
constexpr int32_t kModeColour = 24;
constexpr int32_t kModeGrey = 8;
constexpr int32_t kModeGrey12 = 12;
constexpr int32_t kModeGrey16 = 16;
constexpr int32_t kModeHalftone = 129;
constexpr int32_t kModeLineArt = 1;
constexpr int32_t kMinContrast = 1;
constexpr int32_t kMaxContrast = 7;
constexpr int32_t kContrastMask = 0xFFFF;
// The mode's additions the kind of page is read without.
constexpr int32_t kModeSmoothed = 0x100;
constexpr int32_t kModeTextEnhanced = 0x200;
// A negative page's brightness comes with this added.
constexpr int32_t kNegativeBrightness = 0x10000;
constexpr int32_t kGammaMinBrightness = -128;
constexpr int32_t kGammaMaxBrightness = 127;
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

bool KnownLength(int32_t length) {
  return length == kTableLength || length == kTable12Length || length == kTable16Length;
}

bool KnownPixelBits(int32_t bits) {
  for (int32_t sample : {8, 12, 16})
    if (bits == sample || bits == 3 * sample) return true;
  return false;
}

// A 12- or 16-bit sample's entry: only the low 12 bits count at 12 bits.
template <int Bits>
inline uint8_t Map(const uint8_t* table, const uint8_t* sample) {
  uint16_t v;
  std::memcpy(&v, sample, sizeof v);
  if constexpr (Bits == 12) v &= 0x0FFF;
  return table[v];
}

template <int Bits>
void MapRows(const ImageView& src, const ImageView& dst, const ZerudGammaParam& p) {
  const size_t w = size_t(src.width);
  // Forward through each row: the 8-bit output never overtakes the 16-bit
  // input it lies over.
  for (int y = 0; y < src.lines; ++y) {
    for (int k = 0; k < src.Planes(); ++k) {
      const uint8_t* in = src.Row(y, k);
      uint8_t* out = dst.Row(y, k);
      if (src.samples == 1 || src.planar) {
        const uint8_t* t = p.table[src.planar ? k : 0];
        for (size_t x = 0; x < w; ++x) out[x] = Map<Bits>(t, in + 2 * x);
      } else {
        for (size_t x = 0; x < w; ++x)
          for (size_t c = 0; c < 3; ++c) out[3 * x + c] = Map<Bits>(p.table[c], in + 6 * x + 2 * c);
      }
    }
  }
}

}  // namespace
}  // namespace zerud

using namespace zerud;

VX_EXTLIB_EXPORT int32_t GetGammaData(uint8_t* table, int32_t length, int32_t bitsPerPixel,
                                      int32_t mode, int32_t brightness, int32_t contrast) {
  zerud::BeginCall();
  contrast &= kContrastMask;
  if (!table || !KnownLength(length) || !KnownPixelBits(bitsPerPixel)) return Fail(kZerudBadBlock);
  if (mode & ~(kModeSmoothed | kModeTextEnhanced | 0xFF)) return Fail(kZerudBadBlock);
  const bool textEnhanced = (mode & kModeTextEnhanced) != 0;
  mode &= 0xFF;
  // The deeper samples' grey tones are grey.
  if (mode == kModeGrey12 || mode == kModeGrey16) mode = kModeGrey;
  if (mode != kModeColour && mode != kModeGrey && mode != kModeHalftone && mode != kModeLineArt)
    return Fail(kZerudBadBlock);
  if (textEnhanced && mode == kModeLineArt) mode = kModeGrey;
  const bool negative = brightness > kGammaMaxBrightness;
  if (negative) brightness -= kNegativeBrightness;
  if (brightness < kGammaMinBrightness || brightness > kGammaMaxBrightness)
    return Fail(kZerudBadBlock);
  // The caller complements a negative page's table: brightening it here
  // would darken the page it delivers.
  if (negative) brightness = -brightness;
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

VX_EXTLIB_EXPORT int32_t GammaFunc16Ex(ZerudImageInfo* dstInfo, const ZerudImageInfo* srcInfo,
                                       const ZerudGammaParam* p) {
  zerud::BeginCall();
  if (!p || p->size != sizeof(ZerudGammaParam) || !p->table[0]) return Fail(kZerudBadBlock);
  if (!srcInfo || !dstInfo) return Fail(kZerudBadImage);
  const int32_t bits = srcInfo->bitsPerSample;
  if (bits != 12 && bits != 16) return Fail(kZerudUnsupported);
  // The samples are 16-bit words either way.
  ZerudImageInfo words = *srcInfo;
  words.bitsPerSample = 16;
  ImageRules srcRules;
  srcRules.allow8 = false;
  srcRules.allow16 = true;
  ImageView src, dst;
  const int32_t rc = CheckImages(&words, srcRules, &src, dstInfo, ImageRules{}, &dst);
  if (rc != kZerudOk) return Fail(rc);
  if (dst.width != src.width || dst.lines != src.lines || dst.samples != src.samples ||
      dst.planar != src.planar)
    return Fail(kZerudTooSmall);
  // Over the source, a destination row may not start behind its source row.
  if (SameData(src, dst) && dst.rowBytes > src.rowBytes) return Fail(kZerudTooSmall);
  if (src.samples == 3 && (!p->table[1] || !p->table[2])) return Fail(kZerudBadBlock);
  if (bits == 12)
    MapRows<12>(src, dst, *p);
  else
    MapRows<16>(src, dst, *p);
  return kZerudOk;
}
