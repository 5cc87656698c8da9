// Turning a page by quarter turns and by 180 degrees.
#include "FilterProcess/ImageTurn.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "TovClassLib/ByteRoutines.h"
#include "TovClassLib/ImageInfo.h"
#include "kit/pixerr.h"

namespace geometry {
namespace {

// Target pixels are written in square tiles, so that a quarter turn walks
// the source's columns a few lines at a time instead of the whole page
// height per target line.
constexpr int32_t kTile = 64;

// Where the samples of one plane lie: `step` bytes from pixel to pixel,
// `stride` bytes from line to line.
struct Plane {
  uint8_t* base;
  ptrdiff_t step;
  ptrdiff_t stride;
};

Plane PlaneOf(const CImageInfo& image, int32_t plane) {
  const ptrdiff_t sync = image.Sync();
  uint8_t* data = image.GetPtr();
  if (image.Spp() == 1) return {data, 1, sync};
  if (image.RGBOrder() == kLineInterleaved) return {data + plane * sync, 1, 3 * sync};
  return {data + plane, 3, sync};
}

// Bytes one line of the image needs for its pixels, in its own sync units.
uint64_t RowBytes(const CImageInfo& image) {
  const uint64_t width = uint64_t(std::max(image.Width(), 0));
  if (image.Bps() == 1) return (width + 7) / 8;
  if (image.Spp() == 3 && image.RGBOrder() != kLineInterleaved) return 3 * width;
  return width;
}

bool Supported(const CImageInfo& image) {
  if (!image.GetPtr() || image.Width() <= 0 || image.Height() <= 0) return false;
  if (image.Bps() == 1) return image.Spp() == 1;
  return image.Bps() == 8 && (image.Spp() == 1 || image.Spp() == 3);
}

// Whether `lines` lines of the image's pixels lie within its buffer.
bool Holds(const CImageInfo& image, int32_t lines) {
  if (uint64_t(std::max(image.Sync(), 0)) < RowBytes(image)) return false;
  return uint64_t(image.Size()) >= uint64_t(std::max(image.LineBytes(), 0)) * uint64_t(lines);
}

// Target pixel (r, c) is source pixel at origin + r * dr + c * dc.
void TurnPlane(const Plane& target, int32_t targetWidth, int32_t targetHeight, const Plane& source,
               ptrdiff_t origin, ptrdiff_t dr, ptrdiff_t dc) {
  for (int32_t r0 = 0; r0 < targetHeight; r0 += kTile) {
    const int32_t r1 = std::min(r0 + kTile, targetHeight);
    for (int32_t c0 = 0; c0 < targetWidth; c0 += kTile) {
      const int32_t c1 = std::min(c0 + kTile, targetWidth);
      for (int32_t r = r0; r < r1; ++r) {
        uint8_t* out = target.base + r * target.stride + c0 * target.step;
        ptrdiff_t at = origin + r * dr + c0 * dc;
        for (int32_t c = c0; c < c1; ++c, at += dc, out += target.step) *out = source.base[at];
      }
    }
  }
}

void Turn8(CImageInfo& target, const CImageInfo& source, int angle) {
  const int32_t w = source.Width(), h = source.Height();
  for (int32_t p = 0; p < source.Spp(); ++p) {
    const Plane s = PlaneOf(source, p), t = PlaneOf(target, p);
    switch (angle) {
      case 90:  // (r, c) <- (x r, y H-1-c)
        TurnPlane(t, h, w, s, (h - 1) * s.stride, s.step, -s.stride);
        break;
      case 270:  // (r, c) <- (x W-1-r, y c)
        TurnPlane(t, h, w, s, (w - 1) * s.step, -s.step, s.stride);
        break;
      default:  // 180: (r, c) <- (x W-1-c, y H-1-r)
        TurnPlane(t, w, h, s, (h - 1) * s.stride + (w - 1) * s.step, -s.stride, -s.step);
        break;
    }
  }
}

// Transposes an 8 x 8 block of pixels, most significant bit leftmost:
// bit k of line j comes from bit j of line k (a tidy swap of 1-, 2- and
// 4-bit groups across the diagonal).
void Transpose8(const uint8_t in[8], uint8_t out[8]) {
  uint64_t x = 0;
  for (int k = 0; k < 8; ++k) x = x << 8 | in[k];
  uint64_t t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAull;
  x ^= t ^ (t << 7);
  t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCull;
  x ^= t ^ (t << 14);
  t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ull;
  x ^= t ^ (t << 28);
  for (int k = 7; k >= 0; --k, x >>= 8) out[k] = uint8_t(x);
}

// Reverses the pixel order of a 1-bit line of `width` pixels in place.
void MirrorLine1(uint8_t* line, uint32_t width) {
  const uint32_t bytes = (width + 7) / 8;
  classlib::MirrorBits(line, bytes);
  classlib::ShiftBits(line, -int32_t(bytes * 8 - width), bytes);
}

void Turn1(CImageInfo& target, const CImageInfo& source, int angle) {
  const int32_t w = source.Width(), h = source.Height();
  const size_t sourceSync = size_t(source.Sync()), targetSync = size_t(target.Sync());
  const uint8_t* src = source.GetPtr();
  uint8_t* dst = target.GetPtr();
  const int32_t targetLines = angle == 180 ? h : w;
  std::memset(dst, 0, targetSync * size_t(targetLines));
  if (angle == 180) {
    const uint32_t bytes = (uint32_t(w) + 7) / 8;
    for (int32_t r = 0; r < h; ++r) {
      uint8_t* line = dst + size_t(r) * targetSync;
      std::memcpy(line, src + size_t(h - 1 - r) * sourceSync, bytes);
      MirrorLine1(line, uint32_t(w));
    }
    return;
  }
  // Each group of 8 source lines becomes one byte column of the target:
  // target line x holds source column x (for 270 the lines come in
  // reverse order); for 90 every line is then mirrored.
  const int32_t sourceBytes = (w + 7) / 8;
  for (int32_t group = 0; group * 8 < h; ++group) {
    const uint8_t* lines[8];
    for (int32_t k = 0; k < 8; ++k) {
      const int32_t y = group * 8 + k;
      lines[k] = y < h ? src + size_t(y) * sourceSync : nullptr;
    }
    for (int32_t bx = 0; bx < sourceBytes; ++bx) {
      uint8_t in[8], out[8];
      for (int32_t k = 0; k < 8; ++k) in[k] = lines[k] ? lines[k][bx] : 0;
      Transpose8(in, out);
      for (int32_t j = 0; j < 8 && bx * 8 + j < w; ++j) {
        const int32_t x = bx * 8 + j;
        const int32_t row = angle == 270 ? w - 1 - x : x;
        dst[size_t(row) * targetSync + size_t(group)] = out[j];
      }
    }
  }
  if (angle == 90)
    for (int32_t r = 0; r < w; ++r) MirrorLine1(dst + size_t(r) * targetSync, uint32_t(h));
}

}  // namespace

void TurnImage(CImageInfo& target, const CImageInfo& source, int angle) {
  angle %= 360;
  if (angle < 0) angle += 360;
  if (angle != 90 && angle != 180 && angle != 270) throw PIX_ERR_SOFTWARE;
  if (!Supported(source) || !Supported(target) || &target == &source) throw PIX_ERR_SOFTWARE;
  if (target.Bps() != source.Bps() || target.Spp() != source.Spp()) throw PIX_ERR_SOFTWARE;
  const bool quarter = angle != 180;
  const int32_t targetWidth = quarter ? source.Height() : source.Width();
  const int32_t targetLines = quarter ? source.Width() : source.Height();
  // A target that cannot take the turned page would be written past its
  // end; the caller's geometry is at fault, not the page.
  if (target.Width() != targetWidth || target.Height() < targetLines) throw PIX_ERR_SOFTWARE;
  if (!Holds(source, source.Height()) || !Holds(target, targetLines)) throw PIX_ERR_SOFTWARE;
  if (source.Bps() == 1)
    Turn1(target, source, angle);
  else
    Turn8(target, source, angle);
  if (quarter) target.SetHeight(targetLines);
}

}  // namespace geometry
