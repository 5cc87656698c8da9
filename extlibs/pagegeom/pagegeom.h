// pagegeom: the page geometry that the rotation, slant and direction
// libraries share: rasters over a caller's pixels, their Leptonica form,
// the sheet's outline on the dark paper path, the slant of text lines and
// the turn of an image by a free angle.
#pragma once

#include <cstdint>

struct Pix;

namespace pagegeom {

// An image over a caller's pixels. 1-bit rows are packed from the most
// significant bit, a set bit white (the maker's libraries' form); 24-bit
// pixels are R, G, B, either interleaved or, `planar`, as three rows per
// line (red, green, blue), each bytesPerLine long.
struct Raster {
  uint8_t* data = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int32_t bytesPerLine = 0;
  int32_t bitsPerPixel = 0;  // 1, 8 or 24
  bool planar = false;
  int32_t dpi = 0;  // 0: not known

  // A depth this library handles and rows that hold the width.
  bool Valid() const;
  int64_t LineBytes() const { return int64_t(bytesPerLine) * (planar ? 3 : 1); }
};

// Owner of a Leptonica image.
class PixPtr {
 public:
  PixPtr() = default;
  explicit PixPtr(Pix* pix) : pix_(pix) {}
  ~PixPtr();
  PixPtr(PixPtr&& other) noexcept : pix_(other.pix_) { other.pix_ = nullptr; }
  PixPtr& operator=(PixPtr&& other) noexcept;
  PixPtr(const PixPtr&) = delete;
  PixPtr& operator=(const PixPtr&) = delete;
  Pix* get() const { return pix_; }
  explicit operator bool() const { return pix_ != nullptr; }

 private:
  Pix* pix_ = nullptr;
};

// The raster as a Leptonica image: 1 bpp (Leptonica's set bit is black),
// 8 bpp grey or 32 bpp colour. Null when memory is short.
PixPtr ToPix(const Raster& raster);
// Writes the top left of `pix` (of the raster's depth) into the raster;
// false for a depth that differs.
bool FromPix(Pix* pix, const Raster& raster);

// The sheet on the dark paper path: its corners as scanned, its centre,
// its size and its slant (degrees, clockwise: the right side lower).
struct SheetOutline {
  double leftTop[2], rightTop[2], leftBottom[2], rightBottom[2];
  double centreX = 0, centreY = 0;
  double width = 0, height = 0;
  double skewDegrees = 0;
};
// False when no sheet stands out from the path.
bool FindSheet(const Raster& raster, SheetOutline* outline);

// The slant of the text lines (degrees, clockwise), found on the image
// made 1-bit at `level` (0..255) when it is deeper. False when the lines
// give no trustworthy answer.
bool FindTextSkew(const Raster& raster, int level, double* skewDegrees);

// Turns the input counter-clockwise by `degrees` about (inX, inY) and
// writes it into the output with that point at (outX, outY): a sheet
// slanted clockwise by d comes out straight when turned by d. Pixels from
// outside the input
// are white, or black (0) with `blackOutside`. Input and output have the
// same depth; the output may be larger or smaller.
bool Turn(const Raster& in, double inX, double inY, const Raster& out, double outX, double outY,
          double degrees, bool blackOutside);

// The reading direction of the text on the page: the clockwise quarter
// turn (0, 90, 180, 270) the text shows, and the detector's confidence.
// False when the page holds too little text to tell.
struct Direction {
  int degrees = 0;
  double confidence = 0;
};
bool FindTextDirection(const Raster& raster, Direction* direction);
// The same by Leptonica's own detector, kept to compare the two.
bool FindTextDirectionLeptonica(const Raster& raster, Direction* direction);

}  // namespace pagegeom
