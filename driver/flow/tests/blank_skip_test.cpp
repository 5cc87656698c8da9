// The blank-skip parameters: the threshold of a slider position and the
// maker's parameter file, whose damaged values are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../../core/tests/library_test_support.h"
#include "../../core/tests/log_test_support.h"
#include "../../FilterProcess/tests/filter_test_pages.h"
#include "core/DriverMembers.h"
#include "core/DriverStrings.h"
#include "core/SDK_DRIVERC.h"
#include "core/ScanDataBuffer.h"
#include "core/TraceLog.h"
#include "flow/ScanSetup.h"
#include "test_support.h"
#include "TovClassLib/ImageInfo.h"

namespace blank_skip_test {

namespace fs = std::filesystem;
using libtest::StagedTree;

constexpr double kModelTable[] = {100, 0.0, 150, 0.0, 200, 0.0, 240, 0.0, 300, 0.8, 400, 1.1, 600, 1.8};

// The model's values, as its NewDriver leaves them.
void ModelDefaults(SDK_DRIVERC& d) {
  ModelCapabilities& c = d.Members()->m_Caps;
  c.blankSkipMaxLimitDotCount = 1931188;
  c.blankSkipProductMaxLimitDotCount = 40087;
  c.blankSkipSliderMax = 100, c.blankSkipSliderMin = 0, c.blankSkipSliderDefault = 10;
  c.blankSkipTurningPoint = 7, c.blankSkipTurningPointDotCount = 8;
  c.blankSkipPlusLength = std::size(kModelTable);
  std::fill(std::begin(c.blankSkipPlus), std::end(c.blankSkipPlus), 0.0);
  std::copy(std::begin(kModelTable), std::end(kModelTable), c.blankSkipPlus);
}

std::vector<double> Table(const ModelCapabilities& c) {
  return std::vector<double>(c.blankSkipPlus, c.blankSkipPlus + c.blankSkipPlusLength);
}

TEST(BlankSkipThreshold, LinearToTheKneeThenTowardsTheModelsLargestCount) {
  SDK_DRIVERC d;
  ModelDefaults(d);
  struct Case {
    long slider;
    int32_t dots;
  } cases[] = {{0, 0}, {1, 25}, {10, 250}, {49, 1225}, {50, 1250}, {51, 2026}, {75, 20668}, {100, 40087}};
  for (const Case& c : cases) EXPECT_EQ(d.BlankSkipThreshold(c.slider), c.dots) << c.slider;
  d.Members()->m_Caps.blankSkipProductMaxLimitDotCount = 11250;
  EXPECT_EQ(d.BlankSkipThreshold(100), 11250);
  EXPECT_EQ(d.BlankSkipThreshold(75), 6250);
}

class BlankSkipParamFile : public ::testing::Test {
 protected:
  BlankSkipParamFile() { ModelDefaults(d); }
  void Write(const std::string& lines) {
    fs::create_directories(tree.ProgramFilesShared());
    vxtest::WriteFile(tree.ProgramFilesShared() / "TovScanParam.dat",
                      "[" + DriverSettingsSection() + "_BlankSkip]\n" + lines);
  }
  const ModelCapabilities& Caps() const { return d.Members()->m_Caps; }

  StagedTree tree;
  SDK_DRIVERC d;
};

TEST_F(BlankSkipParamFile, WithoutTheFileTheModelsValuesStay) {
  EXPECT_TRUE(d.ReadBlankSkipParam());
  EXPECT_EQ(Caps().blankSkipProductMaxLimitDotCount, 40087);
  EXPECT_EQ(Table(Caps()), std::vector<double>(std::begin(kModelTable), std::end(kModelTable)));
}

TEST_F(BlankSkipParamFile, TheFilesValuesReplaceTheModels) {
  Write("MaxLimitDotCount=500000\nProductMaxLimitDotCount=30000\nMax=80\nMin=5\nDefault=20\n"
        "TurningPoint=3\nTurningPointDotCount=4\nBlankSkipPlusLength=4\n"
        "BlankSkipPlus_0=200\nBlankSkipPlus_1=1.5\nBlankSkipPlus_2=300\nBlankSkipPlus_3= 2.25\n"
        "BlankSkipPlus_4=400\n");
  EXPECT_TRUE(d.ReadBlankSkipParam());
  EXPECT_EQ(Caps().blankSkipMaxLimitDotCount, 500000);
  EXPECT_EQ(Caps().blankSkipProductMaxLimitDotCount, 30000);
  EXPECT_EQ(Caps().blankSkipSliderMax, 80);
  EXPECT_EQ(Caps().blankSkipSliderMin, 5);
  EXPECT_EQ(Caps().blankSkipSliderDefault, 20);
  EXPECT_EQ(Caps().blankSkipTurningPoint, 3);
  EXPECT_EQ(Caps().blankSkipTurningPointDotCount, 4);
  EXPECT_EQ(Table(Caps()), (std::vector<double>{200, 1.5, 300, 2.25})) << "exactly the length's values";
}

TEST_F(BlankSkipParamFile, KeysTheFileLacksKeepTheirValuesAndTheTableTakesItsDefaults) {
  Write("Max=90\nBlankSkipPlusLength=3\nBlankSkipPlus_1=0.5\n");
  EXPECT_TRUE(d.ReadBlankSkipParam());
  EXPECT_EQ(Caps().blankSkipSliderMax, 90);
  EXPECT_EQ(Caps().blankSkipSliderDefault, 10);
  EXPECT_EQ(Caps().blankSkipProductMaxLimitDotCount, 40087);
  EXPECT_EQ(Table(Caps()), (std::vector<double>{0.0, 0.5, 0.0})) << "a missing entry reads 0.0";
}

TEST_F(BlankSkipParamFile, ALongerTableIsReadToTwentyValues) {
  std::string lines = "BlankSkipPlusLength=30\n";
  for (int i = 0; i < 30; ++i) lines += "BlankSkipPlus_" + std::to_string(i) + "=" + std::to_string(i + 1) + "\n";
  Write(lines);
  EXPECT_TRUE(d.ReadBlankSkipParam());
  ASSERT_EQ(Caps().blankSkipPlusLength, 20u);
  EXPECT_EQ(Caps().blankSkipPlus[19], 20.0);
}

TEST_F(BlankSkipParamFile, AValueThatFillsTheBufferCountsAsZero) {
  Write("BlankSkipPlusLength=2\nBlankSkipPlus_0=100\nBlankSkipPlus_1=" + std::string(300, '7') + "\n");
  EXPECT_TRUE(d.ReadBlankSkipParam());
  EXPECT_EQ(Table(Caps()), (std::vector<double>{100, 0.0}));
}

// Each damaged value is refused and the model's kept; the rest of the
// file still counts. A damaged correction value keeps the model's whole
// table (a file without one replaces it by its default entries).
TEST_F(BlankSkipParamFile, DamagedValuesAreRefused) {
  struct Case {
    const char* lines;
    long sliderMin, sliderDefault, sliderMax, productMax;
    bool modelTable;
    const char* refused;  // the key the trace names
  } cases[] = {
      {"ProductMaxLimitDotCount=abc\nMax=90\n", 0, 10, 90, 40087, false, "ProductMaxLimitDotCount"},
      {"ProductMaxLimitDotCount=-5\n", 0, 10, 100, 40087, false, "ProductMaxLimitDotCount"},
      {"ProductMaxLimitDotCount=99999999999\n", 0, 10, 100, 40087, false, "ProductMaxLimitDotCount"},
      {"Min=50\nMax=40\n", 0, 10, 100, 40087, false, "Min, Default and Max"},
      {"Default=120\n", 0, 10, 100, 40087, false, "Min, Default and Max"},
      {"Max=5000\nDefault=20\n", 0, 10, 100, 40087, false, "Min, Default and Max"},
      {"Min=-1\n", 0, 10, 100, 40087, false, "Min, Default and Max"},
      {"BlankSkipPlusLength=2\nBlankSkipPlus_0=200\nBlankSkipPlus_1=-4\n", 0, 10, 100, 40087, true,
       "BlankSkipPlus_1"},
      {"BlankSkipPlusLength=2\nBlankSkipPlus_0=200\nBlankSkipPlus_1=1.5x\n", 0, 10, 100, 40087, true,
       "BlankSkipPlus_1"},
      {"BlankSkipPlusLength=2\nBlankSkipPlus_0=inf\n", 0, 10, 100, 40087, true, "BlankSkipPlus_0"},
      {"BlankSkipPlusLength=-3\nProductMaxLimitDotCount=20000\n", 0, 10, 100, 20000, true, "BlankSkipPlusLength"},
  };
  SetWriteLog(1);
  for (const Case& c : cases) {
    ModelDefaults(d);
    Write(c.lines);
    const size_t tracedBefore = logtest::TraceTexts().size();
    EXPECT_TRUE(d.ReadBlankSkipParam()) << c.lines;
    EXPECT_EQ(Caps().blankSkipSliderMin, c.sliderMin) << c.lines;
    EXPECT_EQ(Caps().blankSkipSliderDefault, c.sliderDefault) << c.lines;
    EXPECT_EQ(Caps().blankSkipSliderMax, c.sliderMax) << c.lines;
    EXPECT_EQ(Caps().blankSkipProductMaxLimitDotCount, c.productMax) << c.lines;
    if (c.modelTable) {
      EXPECT_EQ(Table(Caps()), std::vector<double>(std::begin(kModelTable), std::end(kModelTable))) << c.lines;
    }
    const std::string traced = "ReadBlankSkipParam " + (tree.ProgramFilesShared() / "TovScanParam.dat").string() +
                               ": " + c.refused + " refused, the model's value kept";
    const std::vector<std::string> trace = logtest::TraceTexts();
    EXPECT_NE(std::find(trace.begin() + std::min(tracedBefore, trace.size()), trace.end(), traced), trace.end())
        << c.lines;
  }
  ResetLogState();
}

// The image of the blank test is cut to the page: the detectors' window
// starts ahead of the sheet, where the paper path shows.
TEST(BlankSkipTestImage, IsCutToThePagesOwnArea) {
  const SDKRatC area[4] = {SDKRatC(1, 10), SDKRatC(0), SDKRatC(2), SDKRatC(3)};
  // A 100 dpi window of 3 by 4 inches that starts 0.4 inch ahead of the
  // page (in 1/1200 inch): the page is 200 by 300 dots from (10, 40).
  for (const int32_t bits : {1, 8}) {
    SCOPED_TRACE(bits);
    auto image = std::make_unique<CImageInfo>();
    image->CreateImage(300, 400, bits, 1, kPixelInterleaved);
    std::memset(image->GetPtr(), 0, image->Size());
    image->SetResolution(100, 100);
    image->SetPolarityFlag(true);
    // Ink on every dot of the page's first line and column, and on the
    // dots just outside it.
    auto ink = [&](int x, int y) {
      uint8_t* row = image->GetPtr() + size_t(y) * size_t(image->Sync());
      if (bits == 1)
        row[x / 8] |= uint8_t(0x80 >> (x % 8));
      else
        row[x] = 0xFF;
    };
    for (int x = 0; x < 300; ++x) ink(x, 40), ink(x, 39);
    for (int y = 0; y < 400; ++y) ink(10, y), ink(9, y);
    std::unique_ptr<CImageInfo> page = PageAreaOfWindow(std::move(image), 0, -480, area);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->Width(), 200);
    EXPECT_EQ(page->Height(), 300);
    EXPECT_EQ(page->XResolution(), 100);
    EXPECT_TRUE(page->Polarity());
    auto at = [&](int x, int y) {
      const uint8_t* row = page->GetPtr() + size_t(y) * size_t(page->Sync());
      return bits == 1 ? ((row[x / 8] >> (7 - x % 8)) & 1) != 0 : row[x] != 0;
    };
    int inked = 0;
    for (int y = 0; y < 300; ++y)
      for (int x = 0; x < 200; ++x) inked += at(x, y) ? 1 : 0;
    EXPECT_EQ(inked, 200 + 300 - 1) << "the page's first line and column, nothing of outside it";
    EXPECT_TRUE(at(0, 0));
    EXPECT_TRUE(at(199, 0));
    EXPECT_TRUE(at(0, 299));
  }
}

// The side's area from the paper found in its blank test's image: one
// margin of Marginmm at the image's X resolution (truncated) on every
// side, an edge before the image's corner moved onto it with the area
// shorter by as much, and the right and bottom edges kept inside the image.
TEST(BlankSkipNoticedArea, TheMarginWidensThePaperInsideTheImage) {
  struct Case {
    const char* what;
    WidenedArea paper;
    int32_t imageWidth, imageLength;
    long marginMm;
    int32_t dpi;
    WidenedArea area;
  };
  const Case cases[] = {
      {"no margin", {40, 30, 500, 700}, 850, 900, 0, 100, {40, 30, 500, 700}},
      // 5 mm at 100 dpi: 5 x 100 x 10 / 254 = 19.68, truncated to 19.
      {"5 mm inside", {40, 30, 500, 700}, 850, 900, 5, 100, {21, 11, 538, 738}},
      // At 300 dpi: 59.05 -> 59; the Y margin is the X resolution's.
      {"5 mm at 300 dpi", {200, 100, 1500, 2000}, 2550, 2700, 5, 300, {141, 41, 1618, 2118}},
      // A margin that passes the image's corner: the edge goes onto it and
      // the area is shorter by the excess (x 10 - 19 = -9: width 538 - 9).
      {"past the left and top", {10, 5, 500, 700}, 850, 900, 5, 100, {0, 0, 529, 724}},
      // The far edges are cut at the image's: x + width = 850, y + length = 900.
      {"past the right and bottom", {340, 190, 500, 700}, 850, 900, 5, 100, {321, 171, 529, 729}},
      {"the paper filling the image", {0, 0, 850, 900}, 850, 900, 5, 100, {0, 0, 850, 900}},
      // A negative margin cuts into the paper: -19 dots on every side.
      {"a negative margin", {40, 30, 500, 700}, 850, 900, -5, 100, {59, 49, 462, 662}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const WidenedArea a = WidenedImageArea(c.paper, c.imageWidth, c.imageLength, c.marginMm, c.dpi);
    EXPECT_EQ(a.x, c.area.x);
    EXPECT_EQ(a.y, c.area.y);
    EXPECT_EQ(a.width, c.area.width);
    EXPECT_EQ(a.length, c.area.length);
  }
}

// The size kept for a side: its record holds the size at the image's
// resolutions from (0, 0), the paper's place in the scanner's frame is the
// window's corner (1/1200 inch) and the area's place in the image, the
// noticed area is the size, and the guide flag is the given one; the other
// side is left as it was.
TEST(BlankSkipNoticedArea, IsKeptForItsSideWithTheGuideFlag) {
  for (const bool guide : {false, true}) {
    for (const int side : {0, 1}) {
      SCOPED_TRACE(std::string(guide ? "guide, " : "image, ") + (side ? "back" : "front"));
      DriverMembersC m;
      m.m_wMeasurementDivisor = 1200;
      m.m_rcSideArea[side] = {600, -480, 0, 0};
      m.m_bSizeGuide[1 - side] = 7;
      NoticeSideSize(m, side, {50, 30, 500, 700}, 100, 200, guide);
      const DriverMembersC::AutoSizeRecord& a = m.m_ScanArea[side];
      EXPECT_EQ(a.bSizeNotice, 1);
      EXPECT_EQ(a.x, 0);
      EXPECT_EQ(a.y, 0);
      EXPECT_EQ(a.width, 500);
      EXPECT_EQ(a.length, 700);
      EXPECT_EQ(a.xResolution, 100);
      EXPECT_EQ(a.yResolution, 200);
      EXPECT_EQ(m.m_ScanArea[1 - side].bSizeNotice, 0);
      EXPECT_EQ(m.m_bSizeGuide[side], guide ? 1 : 0);
      EXPECT_EQ(m.m_bSizeGuide[1 - side], 7);
      // 50 dots at 100 dpi + 0.5 inch; 30 dots at 200 dpi - 0.4 inch.
      const DriverMembersC::HardPaperSize& hard = m.m_HardPaperSizeDetect;
      EXPECT_EQ(hard.bValid, 1);
      EXPECT_DOUBLE_EQ(double(hard.ratX.Numerator()) / hard.ratX.Denominator(), 1.0);
      EXPECT_DOUBLE_EQ(double(hard.ratY.Numerator()) / hard.ratY.Denominator(), -0.25);
      EXPECT_DOUBLE_EQ(double(hard.ratWidth.Numerator()) / hard.ratWidth.Denominator(), 5.0);
      EXPECT_DOUBLE_EQ(double(hard.ratLength.Numerator()) / hard.ratLength.Denominator(), 3.5);
      EXPECT_EQ(m.m_rcPaper[side].left, 1200);
      EXPECT_EQ(m.m_rcPaper[side].right, 7200);
      EXPECT_DOUBLE_EQ(double(m.m_NoticedArea.width.Numerator()) / m.m_NoticedArea.width.Denominator(), 5.0);
      EXPECT_DOUBLE_EQ(double(m.m_NoticedArea.length.Numerator()) / m.m_NoticedArea.length.Denominator(), 3.5);
    }
  }
}

// A blank sheet with two punch holes: the holes are more dots than the
// threshold lets pass, and no content. Where the blank test takes the
// holes out (TagDeleteHole on, TagBlankSkipMode 1) the page is blank and
// goes; otherwise the holes keep it.
TEST(WhitePaperSkipHoles, APunchedBlankPageIsBlankOnlyWhereTheTestRemovesItsHoles) {
  constexpr int32_t kDpi = 100;
  constexpr double kMmPerInch = 25.4;
  filtertest::MakerLibraries libraries;
  struct Case {
    long deleteHole, mode;
    int blank;
  } cases[] = {{1, 1, 1}, {0, 1, 0}, {1, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.deleteHole) + " " + std::to_string(c.mode));
    SDK_DRIVERC d;
    d.NewDriver();
    ModelDefaults(d);
    // Blank pages skipped, at a slider of 250 dots.
    d.Members()->m_Caps.blankSkipSupported = 1;
    d.TagBlankSkip.SDKTagLongC::SetLong(0, 1);
    d.BlankSkipSliceNew.SDKTagLongC::SetLong(0, 10);
    ASSERT_EQ(d.BlankSkipSliceNew.GetLongValue(0), 10);
    d.Members()->m_Caps.blankSkipOldMethod = d.Members()->m_Caps.blankSkipNewMethod = 1;
    d.TagDeleteHole.SDKTagLongC::SetLong(0, c.deleteHole);
    d.TagBlankSkipMode.SDKTagLongC::SetLong(0, c.mode);
    ASSERT_EQ(d.TagDeleteHole.GetLongValue(0), c.deleteHole);
    ASSERT_EQ(d.TagBlankSkipMode.GetLongValue(0), c.mode);
    auto page = std::make_unique<CImageInfo>();
    const int32_t width = int32_t(210 / kMmPerInch * kDpi), height = int32_t(297 / kMmPerInch * kDpi);
    page->CreateImage(width, height, 8, 1, kLineInterleaved);
    std::memset(page->GetPtr(), 235, page->Size());
    page->SetResolution(kDpi, kDpi);
    // Holes of 5.5 mm, 11 mm from the left edge, 80 mm apart.
    const double r = 5.5 / 2 / kMmPerInch * kDpi, cx = 11 / kMmPerInch * kDpi;
    for (const double cy : {height / 2.0 - 40 / kMmPerInch * kDpi, height / 2.0 + 40 / kMmPerInch * kDpi})
      for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
          if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) page->GetPtr()[size_t(y) * page->Sync() + x] = 12;
    CScanDataBuffer& front = *d.Members()->m_pPageFrontImageBuffer;
    const uint8_t byte = 0;
    front.Write(&byte, 1);
    front.Fields().bHeldPage = 1;
    front.AttachImage(std::move(page));
    EXPECT_EQ(d.WhitePaperSkip(), c.blank);
    EXPECT_EQ(front.Fields().bHeldPage, c.blank ? 0 : 1) << "a blank page is erased";
  }
}

}  // namespace blank_skip_test
