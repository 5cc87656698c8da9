// The registration test sheet of the service tool's registration
// adjustment.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "devsim/sheet.h"
#include "sheet_generator.h"

namespace devsim {
namespace {

constexpr double kA4WidthMm = 210, kA4HeightMm = 297;
constexpr double kRegistrationMmPerInch = 25.4;
constexpr uint8_t kRegistrationInk = 0;

// Rounds to the nearest pixel row and clamps to 0..limit, so a bar that reaches past the page's
// end stops at the image's last row.
uint32_t Pixels(double mm, uint32_t limit) {
  const long px = std::lround(mm * kGeneratedDpi / kRegistrationMmPerInch);
  return static_cast<uint32_t>(std::clamp<long>(px, 0, long(limit)));
}

ContentBlock Bar(double y, double widthMm) {
  ContentBlock b;
  b.kind = "registration";
  b.y = y;
  b.width = widthMm;
  b.height = kRegistrationBarMm;
  b.r = b.g = b.b = kRegistrationInk;
  return b;
}

}  // namespace

// Puts one bar at the leading edge and one ending kRegistrationInsetMm before the trailing edge.
// The rows are inked from the same blocks that the truth records, so the two agree.
Sheet GenerateRegistrationSheet(uint32_t index) {
  Sheet sheet = StraightBlankSheet(index, "generated registration", "A4", kA4WidthMm, kA4HeightMm);
  SheetTruth& t = sheet.truth;
  sheet.backingAhead = kReferenceWhite;
  t.front.push_back(Bar(0, t.widthMm));
  t.front.push_back(Bar(t.heightMm - kRegistrationInsetMm - kRegistrationBarMm, t.widthMm));
  SheetSide& side = sheet.front;
  // Both edges of a bar are rounded from its place on the page, the end row excluded. A single
  // memset does a row because red, green and blue share one ink value.
  for (const ContentBlock& b : t.front)
    for (uint32_t y = Pixels(b.y, side.height); y < Pixels(b.y + b.height, side.height); ++y)
      std::memset(&side.rgb[size_t{y} * side.width * 3], kRegistrationInk, size_t{side.width} * 3);
  return sheet;
}

}  // namespace devsim
