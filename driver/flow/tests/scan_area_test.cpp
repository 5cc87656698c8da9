// The scan area of each window and the SET WINDOW areas the emulated
// scanner receives for fixed page sizes, centred on its 216 mm sensor.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "batch_flow_fixture.h"
#include "core/BatchRecords.h"
#include "flow/PageGeometry.h"
#include "core/SettingMethods.h"
#include "TovClassLib/ImageInfo.h"
#include "model/SetWindow.h"

namespace {

using flowtest::BatchFlowTest;
using flowtest::Bytes;
using modeltest::Thrown;

uint32_t Big32(const Bytes& b, size_t at) {
  return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

class ScanAreaTest : public BatchFlowTest {
 protected:
  void SetResolution(long r) {
    D().XResolution.SDKTagRatC::SetRat(0, SDKRatC(static_cast<int32_t>(r)));
    D().YResolution.SDKTagRatC::SetRat(0, SDKRatC(static_cast<int32_t>(r)));
  }
  // The data of the last SET WINDOW the device received.
  Bytes LastWindow() {
    const auto windows = Sent(flowtest::kSetWindow);
    return windows.empty() ? Bytes{} : windows.back()->data;
  }
  // A table of `count` records whose widths are 1..count inches.
  void MakeTable(size_t count) {
    M().m_pScanAreaTable = std::make_unique<ScanAreaRecord[]>(count);
    M().m_nScanAreaCount = count;
    M().m_nRotationPage = D().TagRotationPage.GetLongValue(0);
    for (size_t i = 0; i < count; ++i) {
      ScanAreaRecord& r = M().m_pScanAreaTable[i];
      r.xPosition = {static_cast<int32_t>(i), 4};
      r.width = {static_cast<int32_t>(i + 1), 1};
      r.length = {2, 1};
    }
  }
};

TEST_F(ScanAreaTest, FixedPageSizesAreCentredOnTheSensor) {
  SetLong(D().TagAutoSize, 0);
  struct Case {
    const char* page;
    long dpi;
    // x, y, width, length in 1/1200 inch as the device receives them.
    uint32_t x, y, width, length;
  };
  // The sensor is 5104 / 600 inches: 10208 units. A page narrower than it
  // starts half the difference in, counted in whole dots of the scan.
  const Case cases[] = {
      // The inch area holds A4 as 4961/600 x 14032/1200 inches, a little
      // more than the page (1050/127 x 1485/127): the area is moved back
      // by whole dots to fit, so it starts a dot above the paper's edge.
      {"A4 - 210 x 297 mm", 150, 144, uint32_t(-8), 9920, 14032},
      {"A4 - 210 x 297 mm", 300, 144, uint32_t(-4), 9920, 14032},
      {"A4 - 210 x 297 mm", 600, 142, uint32_t(-2), 9922, 14032},
      // 8.5 inches on the 8.507-inch sensor: 0, 1 and 2 dots in.
      {"Letter - 8.5 x 11 in", 150, 0, 0, 10200, 13200},
      {"Letter - 8.5 x 11 in", 300, 4, 0, 10200, 13200},
      {"Letter - 8.5 x 11 in", 600, 4, 0, 10200, 13200},
      {"A5 - 148 x 210 mm", 150, 1608, 0, 6992, 9920},
      {"A5 - 148 x 210 mm", 300, 1608, 0, 6992, 9920},
      {"A5 - 148 x 210 mm", 600, 1608, uint32_t(-2), 6992, 9922},
  };
  for (const Case& c : cases) {
    for (uint8_t side : {0, 1}) {
      SCOPED_TRACE(std::string(c.page) + " " + std::to_string(c.dpi) + (side ? " back" : " front"));
      D().PageSize.SetAsciiValue(c.page);
      SetResolution(c.dpi);
      sent.clear();
      WindowCondition condition;
      condition.side = side;
      condition.samplesPerPixel = 1;
      condition.bitsPerSample = 8;
      const int error = Thrown([&] { D().SetWindow(condition); });
      // The device's optics scan at 300 and 600 dpi; a window at 150 dpi
      // is the library's to resample and the device refuses it.
      if (c.dpi != 150) {
        EXPECT_EQ(error, 0);
      }
      const Bytes w = LastWindow();
      ASSERT_EQ(w.size(), 52u);
      EXPECT_EQ(w[8], side);
      EXPECT_EQ(w[10] << 8 | w[11], c.dpi);
      EXPECT_EQ(w[12] << 8 | w[13], c.dpi);
      EXPECT_EQ(Big32(w, 14), c.x);
      EXPECT_EQ(Big32(w, 18), c.y);
      EXPECT_EQ(Big32(w, 22), c.width);
      EXPECT_EQ(Big32(w, 26), c.length);
      // Centred: the gaps either side differ by less than two dots.
      const int64_t gap = int64_t{10208} - c.x - c.width;
      EXPECT_LE(std::llabs(gap - int64_t{c.x}), 2 * 1200 / c.dpi + 1);
      // The side keeps the area in dots at the scan's resolution.
      const auto& sized = M().m_ScanArea[side];
      EXPECT_EQ(sized.width, static_cast<int32_t>(int64_t{c.width} * c.dpi / 1200));
    }
  }
}

TEST_F(ScanAreaTest, ABusinessCardWithADeskewMargin) {
  // 3.5 x 2 inches with the 10 mm deskew margin around it, at 300 dpi.
  SetLong(D().TagAutoSize, 0);
  D().XPositionInch.SDKTagRatC::SetRat(0, SDKRatC(0));
  D().YPositionInch.SDKTagRatC::SetRat(0, SDKRatC(0));
  D().ImageWidthInch.SDKTagRatC::SetRat(0, SDKRatC(7, 2));
  D().ImageLengthInch.SDKTagRatC::SetRat(0, SDKRatC(2));
  const SDKRatC extents[4] = {SDKRatC(7, 2), SDKRatC(2), SDKRatC(7, 2), SDKRatC(2)};
  int32_t area[4] = {};
  D().ScanAreaWithMargin(area, extents, 10, false, 300);
  // 1050 dots centred on 2552: 751 in; the margin is 118 dots at 300 dpi.
  EXPECT_EQ(area[0], (751 - 118) * 4);
  EXPECT_EQ(area[1], -118 * 4);
  EXPECT_EQ(area[2], (1050 + 2 * 118) * 4);
  EXPECT_EQ(area[3], (600 + 2 * 118) * 4);
}

TEST_F(ScanAreaTest, GeometryQueriesOfTheScanner) {
  EXPECT_EQ(D().GetMaxWidthDots(600), 5104);
  EXPECT_EQ(D().GetMaxWidthDots(300), 2552);
  EXPECT_EQ(D().GetMaxLengthDots(300), 4200);
  SetResolution(200);
  EXPECT_EQ(D().GetMaxWidthDots(0), 1701);
  EXPECT_EQ(D().GetMaxLengthDots(0), 2800);
}

TEST_F(ScanAreaTest, RestoreScanAreaPicksTheWindowsRecord) {
  SetLong(D().TagAutoSize, 0);
  ModelCapabilities& caps = M().m_Caps;
  caps.frontWindowLimit = caps.backWindowLimit = 3;
  SetLong(D().WindowCountFront, 3);
  SetLong(D().WindowCountBack, 3);
  MakeTable(6);
  struct Case {
    long window;
    int32_t width;  // inches: the record's index + 1
  };
  // Window 0 is window 1; back window -2 follows the three front records.
  for (const Case& c : {Case{0, 1}, Case{1, 1}, Case{3, 3}, Case{-1, 4}, Case{-2, 5}}) {
    SCOPED_TRACE(c.window);
    D().RestoreScanArea(c.window, nullptr, 300, 300);
    EXPECT_EQ(M().m_ratAreaInch[2], SDKRatC(c.width));
    EXPECT_EQ(M().m_ratAreaInch[0], SDKRatC(c.width - 1, 4));
  }
  EXPECT_EQ(Thrown([&] { D().RestoreScanArea(-4, nullptr, 300, 300); }), -4523);
  M().m_pScanAreaTable.reset();
  M().m_nScanAreaCount = 0;
  EXPECT_EQ(Thrown([&] { D().RestoreScanArea(1, nullptr, 300, 300); }), -4523);
}

TEST_F(ScanAreaTest, RestoreScanAreaRebuildsTheRecordAfterARotationChange) {
  SetLong(D().TagAutoSize, 0);
  D().PageSize.SetAsciiValue("Letter - 8.5 x 11 in");
  MakeTable(1);
  M().m_nRotationPage = D().TagRotationPage.GetLongValue(0) + 1;
  D().RestoreScanArea(1, nullptr, 300, 300);
  EXPECT_EQ(M().m_ratAreaInch[0], SDKRatC(0));
  EXPECT_EQ(M().m_ratAreaInch[2], SDKRatC(17, 2));
  EXPECT_EQ(M().m_ratAreaInch[3], SDKRatC(11));
  EXPECT_EQ(M().m_nRotationPage, D().TagRotationPage.GetLongValue(0));
}

TEST_F(ScanAreaTest, RestoreScanAreaWithAutomaticSize) {
  MakeTable(2);
  SetLong(D().TagAutoSize, 1);
  // No size yet: the scanner's whole area.
  D().RestoreScanArea(1, nullptr, 300, 300);
  EXPECT_EQ(M().m_ratAreaInch[0], SDKRatC(0));
  EXPECT_EQ(M().m_ratAreaInch[2], SDKRatC(5104, 600));
  EXPECT_EQ(M().m_ratAreaInch[3], SDKRatC(14));
  // A detected size, turned when the page's direction was recognised
  // sideways.
  DriverMembersC::AutoSizeRecord& sized = M().m_ScanArea[0];
  sized = {30, 60, 600, 900, 300, 300, 1};
  D().RestoreScanArea(1, nullptr, 300, 300);
  EXPECT_EQ(M().m_ratAreaInch[0], SDKRatC(1, 10));
  EXPECT_EQ(M().m_ratAreaInch[2], SDKRatC(2));
  EXPECT_EQ(M().m_ratAreaInch[3], SDKRatC(3));
  SetLong(D().RecognizeDirection, 1);
  M().m_bDirectionRecognized = 1;
  M().m_nRecognizedAngle = 270;
  D().RestoreScanArea(1, nullptr, 300, 300);
  EXPECT_EQ(M().m_ratAreaInch[2], SDKRatC(3));
  EXPECT_EQ(M().m_ratAreaInch[3], SDKRatC(2));
}

// A size from the scanner's guide on a page the scanner straightens takes
// the margins it measured around the paper on all four sides (this model
// offers no guide method: its tag is set past its availability here), but
// does not start before the scanner's edge.
TEST_F(ScanAreaTest, TheGuidesSizeOfAStraightenedPageTakesTheMeasuredMargins) {
  MakeTable(2);
  SetLong(D().TagAutoSize, 1);
  BypassScope bypass(&D());
  struct Case {
    const char* name;
    long deskew, method;
    SDKRatC left, top, right, bottom;
    SDKRatC area[4];
  };
  // The page: 0.1 in, 0.2 in, 2 x 3 in.
  const Case cases[] = {
      {"guide, straightened", 1, 2, SDKRatC(1, 20), SDKRatC(1, 10), SDKRatC(1, 4), SDKRatC(1, 2),
       {SDKRatC(1, 20), SDKRatC(1, 10), SDKRatC(23, 10), SDKRatC(18, 5)}},
      {"a margin past the edge", 1, 2, SDKRatC(1, 5), SDKRatC(0), SDKRatC(0), SDKRatC(0),
       {SDKRatC(0), SDKRatC(1, 5), SDKRatC(21, 10), SDKRatC(3)}},
      {"not straightened", 0, 2, SDKRatC(1, 20), SDKRatC(1, 10), SDKRatC(1, 4), SDKRatC(1, 2),
       {SDKRatC(1, 10), SDKRatC(1, 5), SDKRatC(2), SDKRatC(3)}},
      {"sized from the image", 1, 1, SDKRatC(1, 20), SDKRatC(1, 10), SDKRatC(1, 4), SDKRatC(1, 2),
       {SDKRatC(1, 10), SDKRatC(1, 5), SDKRatC(2), SDKRatC(3)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    D().TovDeskew.SDKTagLongC::SetLong(0, c.deskew);
    D().TagAutoSizeMedthod.SDKTagLongC::SetLong(0, c.method);
    M().m_MarginDetect = {c.left, c.top, c.right, c.bottom};
    M().m_ScanArea[0] = {30, 60, 600, 900, 300, 300, 1};
    D().RestoreScanArea(1, nullptr, 300, 300);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(M().m_ratAreaInch[i], c.area[i]) << i;
  }
  D().TovDeskew.SDKTagLongC::SetLong(0, 0);
  D().TagAutoSizeMedthod.SDKTagLongC::SetLong(0, 1);
  M().m_MarginDetect = {};
}

// A size found in a detector's image is taken to the window's
// resolutions, and the window of the side that was measured takes it: the
// back's size goes to a back window.
TEST_F(ScanAreaTest, TheAutomaticSizeRescaleOfTheMeasuredSide) {
  MakeTable(2);
  SetLong(D().TagAutoSize, 1);
  struct Case {
    const char* name;
    int detectorDpi;  // 0: no image was measured
    bool sized;
    DriverMembersC::AutoSizeRecord after;
    SDKRatC area[4];
  };
  const SDKRatC whole[4] = {SDKRatC(0), SDKRatC(0), SDKRatC(5104, 600), SDKRatC(14)};
  const Case cases[] = {
      // 30, 60, 600 x 900 dots at 300 dpi; the window is at 200 dpi.
      {"measured", 300, true, {20, 40, 400, 600, 200, 200, 1},
       {SDKRatC(1, 10), SDKRatC(1, 5), SDKRatC(2), SDKRatC(3)}},
      // No image measured: the record stays at its own resolutions, and
      // gives the same area in inches.
      {"not measured here", 0, true, {30, 60, 600, 900, 300, 300, 1},
       {SDKRatC(1, 10), SDKRatC(1, 5), SDKRatC(2), SDKRatC(3)}},
      // No size: the scanner's whole area.
      {"no size", 300, false, {30, 60, 600, 900, 300, 300, 0},
       {whole[0], whole[1], whole[2], whole[3]}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    M().m_ScanArea[0] = {};
    M().m_ScanArea[1] = {30, 60, 600, 900, 300, 300, static_cast<uint8_t>(c.sized ? 1 : 0)};
    M().m_bCurrentSideFront = 0;
    D().SelectWindow(-1);
    D().XResolution.SDKTagRatC::SetRat(0, SDKRatC(200));
    D().YResolution.SDKTagRatC::SetRat(0, SDKRatC(200));
    D().RescaleScanArea(c.detectorDpi, nullptr);
    const DriverMembersC::AutoSizeRecord& back = M().m_ScanArea[1];
    EXPECT_EQ(back.x, c.after.x);
    EXPECT_EQ(back.y, c.after.y);
    EXPECT_EQ(back.width, c.after.width);
    EXPECT_EQ(back.length, c.after.length);
    EXPECT_EQ(back.xResolution, c.after.xResolution);
    EXPECT_EQ(back.yResolution, c.after.yResolution);
    EXPECT_EQ(M().m_ScanArea[0].bSizeNotice, 0) << "the front is not touched";
    for (int i = 0; i < 4; ++i) EXPECT_EQ(M().m_ratAreaInch[i], c.area[i]) << i;
    EXPECT_EQ(D().ImageWidthInch.GetRatValue(0), c.area[2]);
    D().SelectWindow(0);
  }
}

// A skewed Legal sheet is measured longer than the 14 inches the scanner
// takes, and its page with it; the area tags stop at 14 inches. The
// detectors' image of the side, re-scanned as that page, is the page
// whole: it is not cut again from the window's corner by the tags' area.
TEST_F(ScanAreaTest, ADetectorImageOfAMeasuredSideIsItsPageWhole) {
  MakeTable(2);
  SetLong(D().TagAutoSize, 1);
  M().m_bCurrentSideFront = 1;
  constexpr int32_t kDpi = 300, kWidth = 2550, kLength = 4278;  // 14.26 inches
  M().m_ScanArea[0] = {0, 0, kWidth, kLength, kDpi, kDpi, 1};
  D().RestoreScanArea(1, nullptr, kDpi, kDpi);
  ASSERT_EQ(M().m_ratAreaInch[3], SDKRatC(kLength, kDpi));
  ASSERT_LT(D().ImageLengthInch.GetRatValue(0), SDKRatC(kLength, kDpi)) << "the tag keeps to its range";
  for (const int32_t bits : {1, 8}) {
    SCOPED_TRACE(bits);
    auto image = std::make_unique<CImageInfo>();
    image->CreateImage(kWidth, kLength, bits, 1, kPixelInterleaved);
    std::memset(image->GetPtr(), 0, image->Size());
    image->SetResolution(kDpi, kDpi);
    // A mark on the page's first line: it stays the first line.
    image->GetPtr()[0] = 0xFF;
    // The held window started 10 mm ahead of the sheet.
    const DriverMembersC::SideArea window{0, -472, 10208, 17272};
    std::unique_ptr<CImageInfo> page = D().PageAreaOf(std::move(image), window);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->Width(), kWidth);
    EXPECT_EQ(page->Height(), kLength);
    EXPECT_EQ(page->GetPtr()[0], 0xFF);
  }
  // A fixed page size keeps the area the application set in the tags.
  SetLong(D().TagAutoSize, 0);
  D().XPositionInch.SetRatValue(0, SDKRatC(0));
  D().YPositionInch.SetRatValue(0, SDKRatC(0));
  D().ImageWidthInch.SetRatValue(0, SDKRatC(2));
  D().ImageLengthInch.SetRatValue(0, SDKRatC(3));
  auto image = std::make_unique<CImageInfo>();
  image->CreateImage(kWidth, kLength, 8, 1, kPixelInterleaved);
  image->SetResolution(kDpi, kDpi);
  const DriverMembersC::SideArea window{0, -472, 10208, 17272};
  std::unique_ptr<CImageInfo> page = D().PageAreaOf(std::move(image), window);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->Width(), 2 * kDpi);
  EXPECT_EQ(page->Height(), 3 * kDpi);
}

// While the text direction is found on the page (or deskew is on) the
// area cannot be edited and its tags read as the scanner's whole area; a
// fixed page size still names the paper. A detector's image of the window
// (the whole sensor, from 10 mm ahead of the sheet, with deskew 10 mm
// beyond it as well) is the paper alone: an A5 laid across the path lies
// in the middle of the 216 mm sensor, 2480 x 1748 dots at 300 dpi, and the
// paper path beside, above and below it is no part of the page (a blank
// back would otherwise be judged with the dark path around it).
TEST_F(ScanAreaTest, ADetectorImageOfAFixedPageSizeIsItsPaperWhileTheAreaCannotBeEdited) {
  MakeTable(2);
  SetLong(D().TagAutoSize, 0);
  M().m_bCurrentSideFront = 1;
  ChoicePtr choices = D().PageSize.BuildChoices();
  std::string a5;
  for (uint32_t i = 0; i < choices->Count(); ++i)
    if (choices->GetAscii(i).rfind("A5 (Rotated)", 0) == 0) a5 = choices->GetAscii(i);
  ASSERT_FALSE(a5.empty());
  D().PageSize.SetAsciiValue(a5.c_str());
  for (long window : {1L, -1L}) {
    D().SelectWindow(window);
    D().XPositionInch.SDKTagRatC::SetRat(0, SDKRatC(0));
    D().YPositionInch.SDKTagRatC::SetRat(0, SDKRatC(0));
    D().ImageWidthInch.SDKTagRatC::SetRat(0, SDKRatC(5104, 600));
    D().ImageLengthInch.SDKTagRatC::SetRat(0, SDKRatC(14));
  }
  D().SelectWindow(0);
  constexpr int32_t kDpi = 300;
  // The paper in the window's units: 9921 x 6992, 143 in from the
  // sensor's edge; at 300 dpi it starts 35 dots in and 118 down.
  constexpr int32_t kPaperWidth = 2480, kPaperLength = 1748, kLeft = 35, kTop = 118;
  struct Case {
    const char* name;
    long direction, deskew;
    DriverMembersC::SideArea window;  // left, top, right, bottom in 1/1200 inch
  };
  const Case cases[] = {
      {"direction", 1, 0, {0, -472, 10208, 6992}},
      {"direction and deskew", 1, 1, {0, -472, 10208, 7464}},
      {"deskew", 0, 1, {0, -472, 10208, 7464}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetLong(D().RecognizeDirection, c.direction);
    SetLong(D().TovDeskew, c.deskew);
    ASSERT_FALSE(D().IsAreaEditable());
    const int32_t width = c.window.right * kDpi / 1200, lines = (c.window.bottom - c.window.top) * kDpi / 1200;
    for (const int32_t bits : {1, 8}) {
      SCOPED_TRACE(bits);
      // Paper white, the path dark; a mark at each of the paper's corners.
      auto image = std::make_unique<CImageInfo>();
      image->CreateImage(width, lines, bits, 1, kPixelInterleaved);
      image->SetResolution(kDpi, kDpi);
      const uint8_t white = bits == 1 ? 0 : 0xFF, dark = bits == 1 ? 1 : 0x10, mark = bits == 1 ? 1 : 0x80;
      auto put = [&](CImageInfo& img, int32_t x, int32_t y, uint8_t v) {
        uint8_t* row = img.GetPtr() + static_cast<size_t>(y) * img.Sync();
        if (bits == 1) {
          row[x >> 3] = static_cast<uint8_t>((row[x >> 3] & ~(0x80 >> (x & 7))) | (v ? 0x80 >> (x & 7) : 0));
        } else {
          row[x] = v;
        }
      };
      auto get = [&](const CImageInfo& img, int32_t x, int32_t y) -> uint8_t {
        const uint8_t* row = img.GetPtr() + static_cast<size_t>(y) * img.Sync();
        return bits == 1 ? ((row[x >> 3] >> (7 - (x & 7))) & 1) : row[x];
      };
      for (int32_t y = 0; y < lines; ++y)
        for (int32_t x = 0; x < width; ++x) {
          const bool paper = x >= kLeft && x < kLeft + kPaperWidth && y >= kTop && y < kTop + kPaperLength;
          put(*image, x, y, paper ? white : dark);
        }
      for (int32_t y : {kTop, kTop + kPaperLength - 1})
        for (int32_t x : {kLeft, kLeft + kPaperWidth - 1}) put(*image, x, y, mark);
      std::unique_ptr<CImageInfo> page = D().PageAreaOf(std::move(image), c.window);
      ASSERT_TRUE(page);
      ASSERT_EQ(page->Width(), kPaperWidth);
      ASSERT_EQ(page->Height(), kPaperLength);
      int64_t path = 0, marks = 0;
      for (int32_t y = 0; y < kPaperLength; ++y)
        for (int32_t x = 0; x < kPaperWidth; ++x) {
          const bool corner = (x == 0 || x == kPaperWidth - 1) && (y == 0 || y == kPaperLength - 1);
          const uint8_t v = get(*page, x, y);
          if (corner && v == mark) ++marks;
          else if (v != white) ++path;
        }
      EXPECT_EQ(marks, 4) << "the paper's corners are the page's";
      EXPECT_EQ(path, 0) << "no dot of the paper path";
    }
  }
  SetLong(D().RecognizeDirection, 0);
  SetLong(D().TovDeskew, 0);
}

TEST_F(ScanAreaTest, DirectionAngle) {
  DriverMembersC& m = M();
  // The driver's orientation is a view of the data orientation: set
  // through its own set, which turns the data orientation.
  D().TovScanOrientation.SetLongValue(0, 3);
  EXPECT_EQ(D().ComputeDirectionAngle(false, 7), 7);
  EXPECT_EQ(D().ComputeDirectionAngle(true, 7), 180);
  m.m_bOrientationHold = 1;
  EXPECT_EQ(D().ComputeDirectionAngle(true, 7), 7);
  SetLong(D().RecognizeDirection, 1);
  m.m_bDirectionRecognized = 1;
  m.m_nRecognizedAngle = 90;
  EXPECT_EQ(D().ComputeDirectionAngle(true, 7), 270);
  m.m_nRecognizedAngle = 0;
  EXPECT_EQ(D().ComputeDirectionAngle(true, 7), 0);
}

}  // namespace
