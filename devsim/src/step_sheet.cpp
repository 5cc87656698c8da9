// Sheets for the image steps that need a print of their own: text in a
// faint ink that a fixed threshold loses, and a grey printed as a fine
// screen of dots whose pattern beats with the sensor's sampling.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "devsim/sheet.h"
#include "sheet_generator.h"

namespace devsim {
namespace {

constexpr uint8_t kPaper = 255;
constexpr double kMmPerInch = 25.4;

// The rectangle of a block in pixels of the side, clamped to it.
struct PixelRect {
  uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

PixelRect RectOf(const SheetSide& side, const ContentBlock& b) {
  const auto px = [&](double mm, uint32_t limit) {
    return static_cast<uint32_t>(std::clamp<long>(std::lround(mm * side.dpi / kMmPerInch), 0, long(limit)));
  };
  return {px(b.x, side.width), px(b.y, side.height), px(b.x + b.width, side.width), px(b.y + b.height, side.height)};
}

}  // namespace

Sheet GenerateFaintTextSheet(uint64_t seed, uint32_t index, int holes) {
  Sheet sheet = GenerateSheet(seed, index, holes);
  bool heading = true;
  for (ContentBlock& b : sheet.truth.front) {
    if (b.kind != "text") continue;
    if (heading) {
      heading = false;
      continue;
    }
    const PixelRect r = RectOf(sheet.front, b);
    for (uint32_t row = r.y0; row < r.y1; ++row) {
      uint8_t* p = &sheet.front.rgb[(size_t(row) * sheet.front.width + r.x0) * 3];
      for (uint32_t col = r.x0; col < r.x1; ++col, p += 3) {
        if (p[0] == kPaper && p[1] == kPaper && p[2] == kPaper) continue;
        p[0] = p[1] = p[2] = kFaintInk;
      }
    }
    b.r = b.g = b.b = kFaintInk;
  }
  return sheet;
}

Sheet GenerateHalftoneSheet(uint64_t seed, uint32_t index, int holes) {
  Sheet sheet = GenerateSheet(seed, index, holes);
  SheetSide& side = sheet.front;
  for (ContentBlock& b : sheet.truth.front) {
    if (b.kind != "ramp") continue;
    // Dots of ink, kHalftoneDotPx square, one in each cell of the screen;
    // the ink covers (dot / cell)^2 of the paper.
    const PixelRect r = RectOf(side, b);
    for (uint32_t row = r.y0; row < r.y1; ++row) {
      uint8_t* p = &side.rgb[(size_t(row) * side.width + r.x0) * 3];
      for (uint32_t col = r.x0; col < r.x1; ++col, p += 3) {
        const bool ink = (row - r.y0) % kHalftoneCellPx < kHalftoneDotPx &&
                         (col - r.x0) % kHalftoneCellPx < kHalftoneDotPx;
        const uint8_t level = ink ? kHalftoneInk : kPaper;
        p[0] = p[1] = p[2] = level;
      }
    }
    b.kind = "halftone";
    const double cover = double(kHalftoneDotPx * kHalftoneDotPx) / (kHalftoneCellPx * kHalftoneCellPx);
    b.r = b.g = b.b = static_cast<uint8_t>(std::lround(kPaper - cover * (kPaper - kHalftoneInk)));
  }
  return sheet;
}

}  // namespace devsim
