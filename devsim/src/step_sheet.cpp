// Sheets for the image steps that need a print of their own: text in a
// faint ink that a fixed threshold loses, a grey printed as a fine screen
// of dots whose pattern beats with the sensor's sampling, and the nearly
// blank pages that the blank-page test must tell from content.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "buffer_pool.h"
#include "devsim/sheet.h"
#include "sensor_layout.h"
#include "sensor_model.h"
#include "sheet_generator.h"

namespace devsim {
namespace {

constexpr uint8_t kStepSheetPaper = 255;
constexpr double kStepSheetMmPerInch = 25.4;

// The rectangle of a block in pixels of the side, clamped to it.
struct PixelRect {
  uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

PixelRect RectOf(const SheetSide& side, const ContentBlock& b) {
  const auto px = [&](double mm, uint32_t limit) {
    return static_cast<uint32_t>(
        std::clamp<long>(std::lround(mm * side.dpi / kStepSheetMmPerInch), 0, long(limit)));
  };
  return {px(b.x, side.width), px(b.y, side.height), px(b.x + b.width, side.width),
          px(b.y + b.height, side.height)};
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
        if (p[0] == kStepSheetPaper && p[1] == kStepSheetPaper && p[2] == kStepSheetPaper) continue;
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
        const uint8_t level = ink ? kHalftoneInk : kStepSheetPaper;
        p[0] = p[1] = p[2] = level;
      }
    }
    b.kind = "halftone";
    const double cover =
        double(kHalftoneDotPx * kHalftoneDotPx) / (kHalftoneCellPx * kHalftoneCellPx);
    b.r = b.g = b.b = static_cast<uint8_t>(
        std::lround(kStepSheetPaper - cover * (kStepSheetPaper - kHalftoneInk)));
  }
  return sheet;
}

}  // namespace devsim

namespace devsim {
namespace {

constexpr double kLetterWidthMm = 215.9, kLetterHeightMm = 279.4;
constexpr uint8_t kBlankTestInk = 0;
constexpr uint8_t kWordInk = 25;
constexpr uint8_t kFibreLevel = 150;
constexpr uint8_t kFaintLineLevel = 215;

// Draws on a side in millimetres.
class Pen {
 public:
  explicit Pen(SheetSide* side) : side_(side) {}
  void Fill(double x0, double y0, double x1, double y1, uint8_t level) {
    const auto px = [](double mm, uint32_t limit) {
      return static_cast<uint32_t>(
          std::clamp<long>(std::lround(mm * kGeneratedDpi / kStepSheetMmPerInch), 0, long(limit)));
    };
    for (uint32_t y = px(y0, side_->height); y < px(y1, side_->height); ++y)
      for (uint32_t x = px(x0, side_->width); x < px(x1, side_->width); ++x)
        std::memset(&side_->rgb[(size_t{y} * side_->width + x) * 3], level, 3);
  }

 private:
  SheetSide* side_;
};

ContentBlock Mark(const char* kind, double x, double y, double w, double h, uint8_t level) {
  ContentBlock b;
  b.kind = kind;
  b.x = x, b.y = y, b.width = w, b.height = h;
  b.r = b.g = b.b = level;
  return b;
}

}  // namespace

BlankTestKind BlankTestKindOf(uint32_t index) {
  return static_cast<BlankTestKind>(index % kBlankTestKinds);
}

Sheet GenerateBlankTestSheet(uint64_t seed, uint32_t index) {
  uint64_t state = MixBits(seed ^ 0xB1A2Cull) ^ MixBits(uint64_t{index} + 0xB1A2Cull);
  const auto unit = [&state] { return UnitFromBits(MixBits(state++)); };
  Sheet sheet =
      StraightBlankSheet(index, "generated blank test", "Letter", kLetterWidthMm, kLetterHeightMm);
  SheetTruth& t = sheet.truth;
  Pen pen(&sheet.front);
  std::vector<ContentBlock>& front = t.front;
  switch (BlankTestKindOf(index)) {
    case BlankTestKind::Text: {
      // Lines of dark words over the page.
      const double left = 20, right = t.widthMm - 20, top = 20, bottom = t.heightMm - 25;
      for (double y = top; y + 3.5 < bottom; y += 8)
        for (double x = left; x < right;) {
          const double word = 6 + 20 * unit();
          pen.Fill(x, y, std::min(x + word, right), y + 3.5, kWordInk);
          x += word + 4;
        }
      front.push_back(Mark("text", left, top, right - left, bottom - top, kWordInk));
      break;
    }
    case BlankTestKind::Fibres: {
      // Paper with fibres in it: short hair-thin strokes of a mid grey.
      constexpr double kThinMm = 0.1;  // one pixel of the drawing
      for (int i = 0; i < 60; ++i) {
        const double x = 15 + 180 * unit(), y = 15 + 245 * unit(), length = 2 + 4 * unit();
        if (i % 2)
          pen.Fill(x, y, x + length, y + kThinMm, kFibreLevel);
        else
          pen.Fill(x, y, x + kThinMm, y + length, kFibreLevel);
      }
      front.push_back(Mark("fibres", 15, 15, 186, 251, kFibreLevel));
      break;
    }
    case BlankTestKind::SquareCentimetre: {
      const double x = 40 + (t.widthMm - 90) * unit(), y = 40 + (t.heightMm - 90) * unit();
      pen.Fill(x, y, x + 10, y + 10, kBlankTestInk);
      front.push_back(Mark("mark", x, y, 10, 10, kBlankTestInk));
      break;
    }
    case BlankTestKind::PageNumber: {
      // "12" at the foot of the page in strokes 3 mm high.
      const double x = t.widthMm / 2 - 2, y = t.heightMm - 15, h = 3, s = 0.35;
      pen.Fill(x, y, x + s, y + h, kBlankTestInk);              // 1
      pen.Fill(x + 2, y, x + 4, y + s, kBlankTestInk);          // 2: top
      pen.Fill(x + 4 - s, y, x + 4, y + h / 2, kBlankTestInk);  //    right
      pen.Fill(x + 2, y + h / 2 - s / 2, x + 4, y + h / 2 + s / 2, kBlankTestInk);
      pen.Fill(x + 2, y + h / 2, x + 2 + s, y + h, kBlankTestInk);  //    left
      pen.Fill(x + 2, y + h - s, x + 4, y + h, kBlankTestInk);      //    foot
      front.push_back(Mark("pagenumber", x, y, 4, h, kBlankTestInk));
      break;
    }
    case BlankTestKind::FaintLine: {
      // A line across the page, lighter than any ink.
      const double y = 60 + (t.heightMm - 120) * unit();
      pen.Fill(20, y, t.widthMm - 20, y + 1, kFaintLineLevel);
      front.push_back(Mark("line", 20, y, t.widthMm - 40, 1, kFaintLineLevel));
      break;
    }
  }
  return sheet;
}

}  // namespace devsim
