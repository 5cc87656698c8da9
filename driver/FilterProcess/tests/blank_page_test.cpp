// The blank-page judge: the page's content against the limit, corrected
// for its resolution, and the chain's blank check that records the verdict.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "../../core/tests/library_test_support.h"
#include "filter_test_pages.h"
#include "FilterProcess/FilterRecord.h"
#include "core/DriverMembers.h"
#include "core/SDK_DRIVERC.h"
#include "driver_test_libs.h"
#include "ui/messagebox.h"

namespace blank_page_test {

using libtest::StagedTree;

using filtertest::ZerudLibrary;

// A white bilevel page (set bits are ink) at `dpi`.
std::unique_ptr<CImageInfo> WhitePage(int32_t width, int32_t height, int32_t dpi) {
  auto image = std::make_unique<CImageInfo>();
  image->CreateImage(width, height, 1, 1, kPixelInterleaved);
  std::memset(image->GetPtr(), 0, image->Size());
  image->SetResolution(dpi, dpi);
  image->SetPolarityFlag(true);
  return image;
}

void Ink(CImageInfo& image, int x0, int y0, int x1, int y1) {
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      filtertest::PixelRow(image, y)[x / 8] |= uint8_t(0x80 >> (x % 8));
}

void SetTable(SDK_DRIVERC& d, std::vector<double> values) {
  ModelCapabilities& caps = d.Members()->m_Caps;
  std::fill(std::begin(caps.blankSkipPlus), std::end(caps.blankSkipPlus), 0.0);
  std::copy(values.begin(), values.end(), caps.blankSkipPlus);
  caps.blankSkipPlusLength = values.size();
}

// A count a prescan left: the judge takes it as the page's.
void Pending(SDK_DRIVERC& d, int32_t dots) { d.Members()->m_WhitePaperSkip = {1, dots}; }

TEST(BlankPageJudge, TheCountOverTheResolutionsCorrectionAgainstTheLimit) {
  SDK_DRIVERC d;
  const auto page = WhitePage(64, 64, 200);
  struct Case {
    std::vector<double> table;
    int32_t dots, limit;
    int blank;
  } cases[] = {
      // 300 / (1.5 + 200 / 100) = 85.7
      {{200, 1.5}, 300, 100, 1},
      {{200, 1.5}, 300, 80, 0},
      {{200, 1.5}, 300, 86, 1},
      {{200, 1.5}, 300, 85, 0},
      // Another resolution's pair does not count: 300 / 2 = 150.
      {{300, 0.8, 200, 0.0}, 300, 151, 1},
      {{300, 0.8, 200, 0.0}, 300, 150, 0},
      // The table ends at (0, 0): the pair behind it is not read.
      {{100, 0.0, 0, 0, 200, 10.0}, 300, 151, 1},
      {{100, 0.0, 0, 0, 200, 10.0}, 300, 140, 0},
      // A limit of 0 never makes a page blank, even an empty one.
      {{}, 0, 0, 0},
      // A divisor of 0 or below (a damaged table) never does either.
      {{200, -2.0}, 0, 1000, 0},
      {{200, -3.0}, 10, 1000, 0},
  };
  for (const Case& c : cases) {
    SetTable(d, c.table);
    Pending(d, c.dots);
    EXPECT_EQ(d.IsBlankPage(page.get(), 0, 128, c.limit), c.blank)
        << c.dots << " dots, limit " << c.limit << ", table of " << c.table.size();
  }
  EXPECT_EQ(d.IsBlankPage(nullptr, 0, 128, 1000), 0);
}

TEST(BlankPageJudge, CountsJoinedInkInsideTheEdgeBands) {
  ZerudLibrary library;
  SDK_DRIVERC d;
  SetTable(d, {100, 0.0});
  // A 100 dpi page: 2 mm bands are 7 dots wide.
  auto page = WhitePage(400, 500, 100);
  Ink(*page, 100, 100, 110, 110);  // 100 joined dots of content
  Ink(*page, 300, 300, 301, 301);  // a lone speck: no content
  // The sheet's edge along the top and the right, a line just inside the
  // page's border (on the page's border it would be the paper path, which
  // is no part of the sheet).
  Ink(*page, 0, 2, 400, 5);
  Ink(*page, 395, 0, 398, 500);
  const std::vector<uint8_t> before(page->GetPtr(), page->GetPtr() + page->Size());
  struct Case {
    int32_t edge, limit;
    int blank;
  } cases[] = {
      {20, 101, 1},  // 100 dots counted
      {20, 100, 0},
      {0, 101, 0},   // without bands the edges count too
      {0, 1000, 0},
      {0, 3000, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(d.IsBlankPage(page.get(), c.edge, 128, c.limit), c.blank) << "edge " << c.edge << " limit " << c.limit;
  EXPECT_TRUE(std::equal(before.begin(), before.end(), page->GetPtr())) << "the judge works on a copy";
}

// A sheet narrower than the page, on the dark paper path: only the sheet is
// judged, so a blank sheet is blank whatever the page shows beside it, and a
// square centimetre on it is content. A dark page with a few bright places
// is no sheet on a path: it is judged whole.
TEST(BlankPageJudge, OnlyTheSheetIsJudgedNotThePathBesideIt) {
  ZerudLibrary library;
  SDK_DRIVERC d;
  SetTable(d, {100, 0.0});
  constexpr int32_t kLimit = 250;
  // A Letter-wide page at 100 dpi with an A5 sheet, 583 dots wide, on it,
  // turned by `skew` degrees about its centre: set bits are ink.
  auto sheetOnPath = [](double skew) {
    auto page = WhitePage(850, 900, 100);
    const double a = skew * 3.14159265358979323846 / 180, c = std::cos(a), s = std::sin(a);
    for (int y = 0; y < 900; ++y)
      for (int x = 0; x < 850; ++x) {
        const double dx = x + 0.5 - 425, dy = y + 0.5 - 450;
        const double u = c * dx + s * dy, v = -s * dx + c * dy;
        if (std::abs(u) > 291.5 || std::abs(v) > 400) Ink(*page, x, y, x + 1, y + 1);
      }
    return page;
  };
  for (double skew : {0.0, 2.0, -3.5}) {
    auto page = sheetOnPath(skew);
    EXPECT_EQ(d.IsBlankPage(page.get(), 20, 128, kLimit), 1) << "blank sheet, skew " << skew;
    // A square centimetre in the middle: 40 x 40 dots at 100 dpi.
    Ink(*page, 417, 442, 457, 482);
    EXPECT_EQ(d.IsBlankPage(page.get(), 20, 128, kLimit), 0) << "a square centimetre, skew " << skew;
  }
  // Dark all over but a few bright blocks: the whole page is content.
  auto dark = WhitePage(850, 900, 100);
  Ink(*dark, 0, 0, 850, 900);
  for (int i = 0; i < 4; ++i) {
    const int x = 100 + 150 * i, y = 200 + 100 * i;
    for (int yy = y; yy < y + 80; ++yy)
      for (int xx = x; xx < x + 120; ++xx) filtertest::PixelRow(*dark, yy)[xx / 8] &= uint8_t(~(0x80 >> (xx % 8)));
  }
  EXPECT_EQ(d.IsBlankPage(dark.get(), 20, 128, kLimit), 0);
}

TEST(BlankPageJudge, TheChainsCheckRecordsTheVerdictOnlyWhenAsked) {
  SDK_DRIVERC d;
  SetTable(d, {200, 0.0});
  Pending(d, 100);  // 100 / 2 = 50
  for (const bool asked : {false, true}) {
    for (const int32_t limit : {40, 60}) {
      TIP tip;
      tip.bBlankCheck = asked ? 1 : 0;
      tip.lBlankDotLimit = limit;
      tip.bBlankPage = 7;  // untouched unless the check runs
      SDK_DRIVERC::FilterImage out = d.FltBlankCheck(WhitePage(64, 64, 200), &tip, 7, nullptr);
      ASSERT_TRUE(out);
      EXPECT_EQ(out->Width(), 64) << "the page goes on unchanged";
      EXPECT_EQ(tip.bBlankPage, !asked ? 7 : limit > 50 ? 1 : 0) << asked << " " << limit;
    }
  }
  TIP tip;
  tip.bBlankCheck = 1;
  tip.lBlankDotLimit = 100;
  EXPECT_EQ(d.FltBlankCheck(nullptr, &tip, 7, nullptr), nullptr);
  EXPECT_EQ(tip.bBlankPage, 0);
}

}  // namespace blank_page_test
