// Mixed batches: each side of a generated sheet printed in colour, in
// greys or in black ink only, so that a scan that tells colour pages from
// the others has pages of each kind, and the truth says which.
#include <algorithm>
#include <cmath>

#include "devsim/sheet.h"
#include "sensor_model.h"

namespace devsim {
namespace {

constexpr uint8_t kBlackInk = 25;
constexpr uint8_t kPaper = 255;

// Rec. 601 luma of a colour, as a grey print of it shows it.
uint8_t MixedSheetLuma(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<uint8_t>(std::lround(0.299 * r + 0.587 * g + 0.114 * b));
}

void ToGreys(SheetSide* side, std::vector<ContentBlock>* blocks) {
  for (size_t i = 0; i + 2 < side->rgb.size(); i += 3) {
    uint8_t* p = &side->rgb[i];
    p[0] = p[1] = p[2] = MixedSheetLuma(p[0], p[1], p[2]);
  }
  for (ContentBlock& b : *blocks) b.r = b.g = b.b = MixedSheetLuma(b.r, b.g, b.b);
}

// Only the text stays, in black ink; ramps and patches are left out.
void ToBlackText(SheetSide* side, std::vector<ContentBlock>* blocks, double widthMm, double heightMm) {
  for (const ContentBlock& b : *blocks) {
    if (b.kind != "ramp" && b.kind != "patch") continue;
    const auto px = [&](double mm, double extent, uint32_t limit) {
      return static_cast<uint32_t>(std::clamp<long>(std::lround(mm / extent * limit), 0, long(limit)));
    };
    const uint32_t x0 = px(b.x, widthMm, side->width), x1 = px(b.x + b.width, widthMm, side->width);
    const uint32_t y0 = px(b.y, heightMm, side->height), y1 = px(b.y + b.height, heightMm, side->height);
    for (uint32_t row = y0; row < y1; ++row)
      std::fill_n(&side->rgb[(size_t(row) * side->width + x0) * 3], size_t(x1 - x0) * 3, kPaper);
  }
  std::erase_if(*blocks, [](const ContentBlock& b) { return b.kind == "ramp" || b.kind == "patch"; });
  for (size_t i = 0; i + 2 < side->rgb.size(); i += 3) {
    uint8_t* p = &side->rgb[i];
    // Holes show the paper path, not ink.
    if (p[0] == kPaper && p[1] == kPaper && p[2] == kPaper) continue;
    if (p[0] == p[1] && p[1] == p[2] && p[0] < kBlackInk) continue;
    p[0] = p[1] = p[2] = kBlackInk;
  }
  for (ContentBlock& b : *blocks)
    if (b.kind == "text") b.r = b.g = b.b = kBlackInk;
}

}  // namespace

SideKind MixedSideKind(uint64_t seed, uint32_t index, bool back) {
  const uint64_t bits = MixBits(MixBits(seed ^ 0xC0105ull) ^ (uint64_t{index} * 2 + (back ? 1 : 0)));
  return static_cast<SideKind>(bits % 3);
}

Sheet GenerateMixedSheet(uint64_t seed, uint32_t index, int holes) {
  Sheet sheet = GenerateSheet(seed, index, holes);
  SheetTruth& t = sheet.truth;
  for (bool back : {false, true}) {
    SheetSide* side = back ? &sheet.back : &sheet.front;
    std::vector<ContentBlock>* blocks = back ? &t.back : &t.front;
    switch (MixedSideKind(seed, index, back)) {
      case SideKind::Colour: break;
      case SideKind::Grey: ToGreys(side, blocks); break;
      case SideKind::BlackText: ToBlackText(side, blocks, t.widthMm, t.heightMm); break;
    }
  }
  return sheet;
}

bool IsColourSide(const std::vector<ContentBlock>& blocks) {
  return std::any_of(blocks.begin(), blocks.end(),
                     [](const ContentBlock& b) { return b.r != b.g || b.g != b.b; });
}

}  // namespace devsim
