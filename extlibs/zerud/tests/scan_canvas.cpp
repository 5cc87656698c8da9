// Test images for zerud.
#include "scan_canvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zerudtest {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Bits are rounded up to whole bytes and those to a multiple of 4: 33 one-bit pixels need 5 bytes
// and get 8, and 5 RGB pixels need 15 and get 16.
int RowBytes(int width, int bits, int samples, bool lineSequential) {
  const int rowSamples = lineSequential ? 1 : samples;
  const int bytes = (width * rowSamples * bits + 7) / 8;
  return (bytes + 3) & ~3;
}

uint8_t Grey(const uint8_t* p) { return uint8_t((77 * p[0] + 150 * p[1] + 29 * p[2] + 128) >> 8); }

}  // namespace

Image Image::Make(int width, int lines, int bits, int samples, bool lineSequential, int dpi) {
  Image im;
  // Line order by colour counts only with three samples; for other images the flag is dropped and
  // the block says 0.
  const bool planar = lineSequential && samples == 3;
  const int bpl = RowBytes(width, bits, samples, planar);
  im.bytes.assign(size_t(bpl) * (planar ? 3 : 1) * size_t(lines), 0);
  im.info.size = sizeof(ZerudImageInfo);
  // Taken after the buffer has its final size, since a later resize could move it. A copied Image
  // keeps this old address until its Info() is called.
  im.info.data = im.bytes.data();
  im.info.width = width;
  im.info.lines = lines;
  im.info.bytesPerLine = bpl;
  im.info.dataSize = uint32_t(im.bytes.size());
  im.info.bitsPerSample = bits;
  im.info.samplesPerPixel = samples;
  im.info.lineSequential = planar ? 1 : 0;
  im.info.xResolution = dpi;
  im.info.yResolution = dpi;
  return im;
}

// A line of a planar image is three rows in succession, one per plane. For other images plane must
// stay 0, or the result is a later line.
uint8_t* Image::Row(int line, int plane) {
  const size_t bpl = size_t(info.bytesPerLine);
  const size_t lineBytes = bpl * (info.lineSequential ? 3 : 1);
  return bytes.data() + size_t(line) * lineBytes + size_t(plane) * bpl;
}

// The piece owns nothing: it points into this image's buffer and is valid only as long as that is.
// The range isn't checked, so the caller keeps first + count within the image.
ZerudImageInfo Image::Piece(int first, int count) {
  ZerudImageInfo p = *Info();
  const size_t lineBytes = size_t(info.bytesPerLine) * (info.lineSequential ? 3 : 1);
  p.data = bytes.data() + size_t(first) * lineBytes;
  p.lines = count;
  p.dataSize = uint32_t(lineBytes * size_t(count));
  return p;
}

// Works backwards from each canvas pixel to the spot on the sheet beneath it, so the turned sheet
// has no holes.
Image ScanFront(const devsim::Sheet& sheet, const ScanOptions& o) {
  const devsim::SheetTruth& t = sheet.truth;
  const devsim::SheetSide& side = sheet.front;
  const double pitch = kMmPerInch / o.dpi;
  const int width = kSensorPixels300 * o.dpi / 300;
  const double angle = t.skewDegrees * kPi / 180;
  const double c = std::cos(angle), s = std::sin(angle);
  // Half the height of the turned sheet's outline. Without skew it is heightMm / 2, and the canvas
  // ends trailingMm below the sheet.
  const double reach = std::abs(s) * t.widthMm / 2 + std::abs(c) * t.heightMm / 2;
  const double bottom = t.leadMm + t.heightMm / 2 + reach + o.trailingMm;
  const int lines = int(std::ceil(bottom / pitch));
  Image im = Image::Make(width, lines, 8, 3, false, o.dpi);
  const double cx = t.leftMm + t.widthMm / 2, cy = t.leadMm + t.heightMm / 2;
  const double colScale = side.width / t.widthMm, rowScale = side.height / t.heightMm;
  for (int y = 0; y < lines; ++y) {
    uint8_t* out = im.Row(y);
    const double dy = (y + 0.5) * pitch - cy;
    for (int x = 0; x < width; ++x) {
      const double dx = (x + 0.5) * pitch - cx;
      // The pixel's offset from the sheet's centre, turned back by the skew, gives its place in
      // millimetres from the sheet's left and top edges.
      const double u = t.widthMm / 2 + c * dx + s * dy;
      const double v = t.heightMm / 2 - s * dx + c * dy;
      // Share of the pixel on the sheet, from the distance to its border.
      const double inside = std::min({u, t.widthMm - u, v, t.heightMm - v});
      // A pixel centre right on the border counts half; half a pixel further in it is all sheet,
      // half a pixel out all path.
      const double cover = std::clamp(inside / pitch + 0.5, 0.0, 1.0);
      uint8_t* px = out + size_t(x) * 3;
      if (cover <= 0) {
        px[0] = px[1] = px[2] = o.path;
        continue;
      }
      // Border pixels with some cover can lie just off the sheet, so they take the nearest edge
      // pixel.
      const int col = std::clamp(int(u * colScale), 0, int(side.width) - 1);
      const int row = std::clamp(int(v * rowScale), 0, int(side.height) - 1);
      const uint8_t* src = &side.rgb[(size_t(row) * side.width + size_t(col)) * 3];
      uint8_t rgb[3] = {src[0], src[1], src[2]};
      if (o.grey) rgb[0] = rgb[1] = rgb[2] = Grey(src);
      for (int k = 0; k < 3; ++k)
        px[k] = uint8_t(std::lround(cover * rgb[k] + (1 - cover) * o.path));
    }
  }
  if (o.noise > 0) {
    uint32_t h = 2166136261u;
    for (uint8_t& b : im.bytes) {
      // The hash carries on from byte to byte with no outside seed, so the same scan gets the same
      // noise in each run.
      h = (h ^ b) * 16777619u + 0x9E3779B9u;
      // With noise 8 the remainder of 17 runs from 0 to 16, giving -8 to 8.
      const int n = int(h >> 16) % (2 * o.noise + 1) - o.noise;
      b = uint8_t(std::clamp(int(b) + n, 0, 255));
    }
  }
  return im;
}

Image SheetImage(const devsim::Sheet& sheet, bool grey) {
  const devsim::SheetSide& side = sheet.front;
  Image im = Image::Make(int(side.width), int(side.height), 8, grey ? 1 : 3, false, int(side.dpi));
  for (uint32_t y = 0; y < side.height; ++y) {
    // The sheet's rows are packed without padding while the image's are padded, hence the copy
    // line by line.
    const uint8_t* src = &side.rgb[size_t(y) * side.width * 3];
    uint8_t* out = im.Row(int(y));
    if (grey) {
      for (uint32_t x = 0; x < side.width; ++x) out[x] = Grey(src + size_t(x) * 3);
    } else {
      std::memcpy(out, src, size_t(side.width) * 3);
    }
  }
  return im;
}

PixelBox BoxOf(const devsim::ContentBlock& b, int dpi) {
  // Edges are rounded rather than sizes, so blocks that touch on the sheet share the same pixel
  // edge.
  auto px = [&](double mm) { return int(std::lround(mm * dpi / kMmPerInch)); };
  return {px(b.x), px(b.y), px(b.x + b.width), px(b.y + b.height)};
}

}  // namespace zerudtest
