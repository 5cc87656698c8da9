// Test images for zerud: generated sheets laid skewed on the dark paper
// path as the scanner's sensor sees them, and image blocks over buffers.
#pragma once

#include <cstdint>
#include <vector>

#include "devsim/sheet.h"
#include "extlibs/zerud.h"

namespace zerudtest {

// An image and its block; the block's data address follows the buffer.
struct Image {
  std::vector<uint8_t> bytes;
  ZerudImageInfo info{};

  // Rows padded to a multiple of 4 bytes, as bitmaps are.
  static Image Make(int width, int lines, int bits, int samples, bool lineSequential = false,
                    int dpi = 300);
  uint8_t* Row(int line, int plane = 0);
  // A block over lines [first, first + count) of this image.
  ZerudImageInfo Piece(int first, int count);
  ZerudImageInfo* Info() {
    info.data = bytes.data();
    return &info;
  }
};

// The sensor's width across at 300 dpi.
constexpr int kSensorPixels300 = 2552;
constexpr double kMmPerInch = 25.4;

struct ScanOptions {
  int dpi = 300;
  uint8_t path = 10;         // the paper path behind the sheet
  bool grey = false;         // the sheet's content turned grey first
  double trailingMm = 4;     // path below the sheet's lowest corner
  int noise = 0;             // +- this much on every sample, from a hash
};

// The sheet's front placed as its truth says (left, lead, skew about its
// centre), its border smoothed over one pixel, on a canvas as wide as the
// sensor: 8-bit RGB interleaved.
Image ScanFront(const devsim::Sheet& sheet, const ScanOptions& options = {});

// The sheet's front alone, straight, as 8-bit grey or RGB.
Image SheetImage(const devsim::Sheet& sheet, bool grey);

// Pixels of a content block (millimetres on the sheet) in a straight sheet
// image at its resolution.
struct PixelBox {
  int x0, y0, x1, y1;
};
PixelBox BoxOf(const devsim::ContentBlock& block, int dpi);

}  // namespace zerudtest
