// The oracle itself: it must find a shifted, tone-mapped copy of a sheet
// and refuse a page that shows something else.
#include "page_compare.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "test_support.h"

namespace page_compare_test {

e2e::Image Shifted(const e2e::Image& sheet, int dx, int dy) {
  e2e::Image page = sheet;
  std::mt19937 rng(5);
  std::normal_distribution<double> noise(0, 2.0);
  for (uint32_t y = 0; y < page.height; ++y)
    for (uint32_t x = 0; x < page.width; ++x)
      for (uint32_t c = 0; c < page.channels; ++c) {
        const int sx = static_cast<int>(x) - dx, sy = static_cast<int>(y) - dy;
        const bool inside = sx >= 0 && sy >= 0 && sx < static_cast<int>(sheet.width) &&
                            sy < static_cast<int>(sheet.height);
        const double v = inside ? sheet.At(sx, sy, c) : 255;
        // A tone curve like the pipeline's: lifted darks, a gamma.
        const double toned = 20 + 230 * std::pow(v / 255.0, 0.8) + noise(rng);
        page.pixels[(static_cast<size_t>(y) * page.width + x) * page.channels + c] =
            static_cast<uint8_t>(std::clamp(toned, 0.0, 255.0));
      }
  return page;
}

TEST(PageCompare, FindsTheShiftAndTheToneOfACopy) {
  const e2e::Image sheet = e2e::ToGrey(e2e::MakeA4Side(1, 75));
  const e2e::Match m = e2e::CompareAligned(Shifted(sheet, 2, -1), sheet, 3, 4);
  EXPECT_EQ(m.dx, 2);
  EXPECT_EQ(m.dy, -1);
  EXPECT_GT(m.psnr, 38.0);
}

TEST(PageCompare, AnotherSheetScoresLow) {
  const e2e::Image a = e2e::MakeA4Side(1, 75), b = e2e::MakeA4Side(2, 75);
  EXPECT_LT(e2e::CompareAligned(a, b, 3, 4).psnr, 25.0);
}

TEST(PageCompare, PngRoundTripAndLevels) {
  vxtest::ScratchDir dir;
  const e2e::Image sheet = e2e::MakeA4Side(3, 50);
  ASSERT_TRUE(e2e::WritePng(dir.path() / "s.png", sheet, 50));
  e2e::Image back;
  std::string error;
  ASSERT_TRUE(e2e::LoadPng(dir.path() / "s.png", &back, &error)) << error;
  EXPECT_EQ(back.pixels, sheet.pixels);
  // The top band is blank paper; the text lines are dark on average.
  EXPECT_EQ(e2e::LevelSpread(back, 0, 0, back.width, 40), 0);
  EXPECT_EQ(e2e::MeanLevel(back, 0, 0, back.width, 40), 255.0);
  EXPECT_FALSE(e2e::LoadPng(dir.path() / "missing.png", &back, &error));
}

}  // namespace page_compare_test
