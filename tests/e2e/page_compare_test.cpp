// The oracle itself: it must find a shifted, tone-mapped copy of a sheet
// and refuse a page that shows something else.
#include "page_compare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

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

// Grey and colour, and shifts at the ends of searches wider than the
// shifts it weighs in one pass over the rows.
TEST(PageCompare, FindsTheShiftAndTheToneOfACopy) {
  struct Row {
    bool colour;
    int dx, dy, maxShift;
  };
  for (const Row& r : {Row{false, 2, -1, 3}, Row{true, -2, 1, 3}, Row{false, 4, 2, 5},
                       Row{true, 5, -5, 5}, Row{true, -5, 3, 6}}) {
    SCOPED_TRACE(std::string(r.colour ? "colour" : "grey") + " shift " + std::to_string(r.dx) +
                 "," + std::to_string(r.dy) + " within " + std::to_string(r.maxShift));
    const e2e::Image side = e2e::MakeA4Side(1, 75);
    const e2e::Image sheet = r.colour ? side : e2e::ToGrey(side);
    const e2e::Match m =
        e2e::CompareAligned(Shifted(sheet, r.dx, r.dy), sheet, r.maxShift, r.maxShift + 1);
    EXPECT_EQ(m.dx, r.dx);
    EXPECT_EQ(m.dy, r.dy);
    EXPECT_GT(m.psnr, 38.0);
  }
}

TEST(PageCompare, ScalingDownTakesTheMeanOfThePixelsCovered) {
  // 4 x 2 pixels, each channel its own ramp.
  std::vector<uint8_t> rgb;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x)
      for (int c = 0; c < 3; ++c)
        rgb.push_back(static_cast<uint8_t>(10 * (c + 1) + 40 * x + 100 * y));
  const e2e::Image half = e2e::MeanScaledDown(rgb.data(), 4, 2, 2.0);
  ASSERT_EQ(half.width, 2u);
  ASSERT_EQ(half.height, 1u);
  ASSERT_EQ(half.channels, 3u);
  for (uint32_t x = 0; x < 2; ++x)
    for (uint32_t c = 0; c < 3; ++c)
      EXPECT_EQ(half.At(x, 0, c), 10 * (c + 1) + 40 * (2 * x) + 20 + 50) << x << " " << c;
  // A third smaller: the first pixel covers one, the second two.
  const e2e::Image third = e2e::MeanScaledDown(rgb.data(), 4, 2, 1.5);
  ASSERT_EQ(third.width, 2u);
  EXPECT_EQ(third.At(0, 0, 0), 10);
  EXPECT_EQ(third.At(1, 0, 0), 10 + 60);
}

TEST(PageCompare, NearestScalingTakesThePixelBelow) {
  e2e::Image image;
  image.width = 3;
  image.height = 2;
  image.channels = 1;
  image.pixels = {1, 2, 3, 4, 5, 6};
  const e2e::Image wide = e2e::NearestScaled(image, 6, 4);
  const std::vector<uint8_t> want = {1, 1, 2, 2, 3, 3, 1, 1, 2, 2, 3, 3,
                                     4, 4, 5, 5, 6, 6, 4, 4, 5, 5, 6, 6};
  EXPECT_EQ(std::vector<uint8_t>(wide.pixels.begin(), wide.pixels.end()), want);
  const e2e::Image narrow = e2e::NearestScaled(image, 2, 1);
  EXPECT_EQ(std::vector<uint8_t>(narrow.pixels.begin(), narrow.pixels.end()),
            (std::vector<uint8_t>{1, 2}));
}

// A page buffer given back is taken again for the next of its size, with
// what the last one left in it: a new buffer must still start as asked.
TEST(PageCompare, AReusedPageBufferStartsAsAsked) {
  constexpr size_t kBytes = size_t{5} << 20;
  const uint8_t* first = nullptr;
  {
    e2e::PixelBuffer used(kBytes, 0xAB);
    first = used.data();
  }
  e2e::PixelBuffer fresh(kBytes - 1000);
  EXPECT_EQ(fresh.data(), first) << "the buffer given back is taken again";
  EXPECT_EQ(std::count(fresh.begin(), fresh.end(), 0), static_cast<std::ptrdiff_t>(fresh.size()));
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
