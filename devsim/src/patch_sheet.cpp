// Separation sheets: a patch code's four bars across the top of a sheet,
// two wide and two narrow, their order giving the type; the back is blank.
// A batch names which of its sheets are such sheets.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include "devsim/sheet.h"
#include "patch_sheet.h"

namespace devsim {
namespace {

constexpr double kPatchSheetMmPerInch = 25.4;
constexpr double kNarrowMm = 2, kWideMm = 5, kGapMm = 5;
constexpr double kBarLengthMm = 60;
constexpr double kSideRoomMm = 10;  // paper left beside the bars of a narrow sheet
constexpr double kFirstBarMm = 12;  // from the leading edge
constexpr uint8_t kPatchSheetInk = 25;
constexpr char kPatchSheetKindPrefix[] = "patchcode";
// The wide bars of each type, in reading order from the leading edge.
constexpr std::array<std::array<bool, 4>, kPatchCodeTypes> kWide = {{{true, false, false, true},
                                                                      {true, false, true, false},
                                                                      {true, true, false, false},
                                                                      {false, true, true, false},
                                                                      {false, true, false, true},
                                                                      {false, false, true, true}}};

void Whiten(SheetSide* side) { std::fill(side->rgb.begin(), side->rgb.end(), uint8_t{0xFF}); }

// Fills the rectangle given in millimetres with ink.
void PatchSheetFillMm(SheetSide* side, double x, double y, double w, double h) {
  auto px = [&](double mm, uint32_t limit) {
    return static_cast<uint32_t>(
        std::clamp<long>(std::lround(mm * side->dpi / kPatchSheetMmPerInch), 0, long(limit)));
  };
  const uint32_t x0 = px(x, side->width), x1 = px(x + w, side->width);
  const uint32_t y0 = px(y, side->height), y1 = px(y + h, side->height);
  for (uint32_t row = y0; row < y1; ++row)
    std::memset(&side->rgb[(size_t(row) * side->width + x0) * 3], kPatchSheetInk,
                size_t(x1 - x0) * 3);
}

}  // namespace

Sheet GeneratePatchSheet(uint64_t seed, uint32_t index, int type) {
  // The paper and the way it lies are those of the generated sheet.
  Sheet sheet = GenerateSheet(seed, index);
  SheetTruth& t = sheet.truth;
  t.front.clear();
  t.back.clear();
  Whiten(&sheet.front);
  Whiten(&sheet.back);
  if (type < 1 || type > kPatchCodeTypes) return sheet;
  const double length = std::min(kBarLengthMm, t.widthMm - 2 * kSideRoomMm);
  const double x = (t.widthMm - length) / 2;
  double y = kFirstBarMm;
  for (bool wide : kWide[size_t(type - 1)]) {
    const double h = wide ? kWideMm : kNarrowMm;
    PatchSheetFillMm(&sheet.front, x, y, length, h);
    y += h + kGapMm;
  }
  ContentBlock b;
  b.kind = kPatchSheetKindPrefix + std::to_string(type);
  b.x = x;
  b.y = kFirstBarMm;
  b.width = length;
  b.height = y - kGapMm - kFirstBarMm;
  b.r = b.g = b.b = kPatchSheetInk;
  t.front.push_back(b);
  return sheet;
}

int PatchCodeTypeOf(const ContentBlock& block) {
  const std::string_view kind = block.kind;
  const std::string_view prefix = kPatchSheetKindPrefix;
  if (kind.size() != prefix.size() + 1 || kind.substr(0, prefix.size()) != prefix) return 0;
  const int type = kind.back() - '0';
  return type >= 1 && type <= kPatchCodeTypes ? type : 0;
}

bool ParsePatchSheets(std::string_view text, std::map<uint32_t, int>* sheets) {
  sheets->clear();
  while (!text.empty()) {
    const size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    const size_t dot = item.find('.');
    uint32_t sheet = 0;
    int type = 0;
    if (dot == std::string_view::npos) return false;
    auto [e1, c1] = std::from_chars(item.data(), item.data() + dot, sheet);
    auto [e2, c2] = std::from_chars(item.data() + dot + 1, item.data() + item.size(), type);
    if (c1 != std::errc() || e1 != item.data() + dot || c2 != std::errc() || e2 != item.data() + item.size() ||
        sheet == 0 || type < 1 || type > kPatchCodeTypes || !sheets->emplace(sheet, type).second)
      return false;
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
    if (text.empty()) return false;
  }
  return !sheets->empty();
}

}  // namespace devsim
