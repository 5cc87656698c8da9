// The page territory the forwarded image parameters carry: sizes and
// places of standard and custom pages, with and without a margin, at the
// scan's resolutions, on both sides, against the windows the emulated
// scanner was sent for them.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "batch_flow_fixture.h"
#include "core/ForwardTags.h"
#include "core/SettingMethods.h"
#include "flow/PageGeometry.h"

namespace {

using flowtest::BatchFlowTest;
using modeltest::Thrown;

int32_t RoundUp4(int32_t v) { return (v + 3) & ~3; }

class ForwardTerritoryTest : public BatchFlowTest {
 protected:
  void SetUp() override {
    BatchFlowTest::SetUp();
    SetLong(D().TagAutoSize, 0);
    SetLong(D().TovDeskew, 0);
    SetLong(D().Margin, 0);
    SetLong(D().Marginmm, 0);
  }
  void SetResolution(long r) {
    D().XResolution.SDKTagRatC::SetRat(0, SDKRatC(static_cast<int32_t>(r)));
    D().YResolution.SDKTagRatC::SetRat(0, SDKRatC(static_cast<int32_t>(r)));
  }
  void SetMargin(long mm) {
    SetLong(D().Margin, mm != 0 ? 1 : 0);
    SetLong(D().Marginmm, mm);
    ASSERT_EQ(D().Marginmm.GetLongValue(0), mm);
  }
  // An area of the page in inches, in the front and the back window.
  void SetArea(SDKRatC x, SDKRatC y, SDKRatC w, SDKRatC l) {
    for (long window : {1L, -1L}) {
      D().SelectWindow(window);
      D().XPositionInch.SDKTagRatC::SetRat(0, x);
      D().YPositionInch.SDKTagRatC::SetRat(0, y);
      D().ImageWidthInch.SDKTagRatC::SetRat(0, w);
      D().ImageLengthInch.SDKTagRatC::SetRat(0, l);
    }
    D().SelectWindow(0);
  }
  // Sends the side's window, as the page set-up does before the scan. The
  // device scans at 300 and 600 dpi only; the window it refuses is still
  // the one the side's data were asked with.
  void SendWindow(bool front) {
    WindowCondition condition;
    condition.side = front ? 0 : 1;
    Thrown([&] { D().SetWindow(condition); });
  }
  // The record forwarded for the side, in the side's window as the page
  // loop selects it; the image tags are dropped.
  std::unique_ptr<ForwardTags, void (*)(ForwardTags*)> Forward(bool front) {
    M().m_bCurrentSideFront = front ? 1 : 0;
    D().SelectWindow(front ? 1 : -1);
    EXPECT_EQ(D().ScanForwardTagsProc(), 0);
    D().SelectWindow(0);
    std::unique_ptr<ForwardTags, void (*)(ForwardTags*)> record{nullptr, DeleteForwardTags};
    while (SDKMsgPtr msg = M().m_qScan.Get(0)) {
      if (msg->Kind() != SDKMsgKind::TagLong) continue;  // the resolutions
      auto* tag = static_cast<SDKMsgTagLongC*>(msg.get());
      if (tag->m_nTag == kTagPointerRecord) record.reset(reinterpret_cast<ForwardTags*>(tag->m_lValue));
    }
    return record;
  }
  const DriverMembersC::WindowImageRecord& Window(bool front) {
    return front ? M().m_FrontWindowImage : M().m_BackWindowImage;
  }
  // The page-size choice whose text starts with `name`.
  std::string PageSizeNamed(const std::string& name) {
    ChoicePtr choices = D().PageSize.BuildChoices();
    for (uint32_t i = 0; i < choices->Count(); ++i)
      if (choices->GetAscii(i).rfind(name, 0) == 0) return choices->GetAscii(i);
    ADD_FAILURE() << "no page size " << name;
    return name;
  }
  void SetPage(const char* page, long dpi) {
    D().PageSize.SetAsciiValue(page);
    SetResolution(dpi);
  }
  // The side's window and then its forwarded record, as a page goes.
  std::unique_ptr<ForwardTags, void (*)(ForwardTags*)> ScanSide(bool front) {
    SendWindow(front);
    return Forward(front);
  }
};

// The page territory in dots at the scan's resolution: where the window
// lies on the 5104/600-inch sensor (x, y) and the page's raster.
struct Territory {
  int32_t x, y, width, length;
};

// Every size and place below is the page geometry's, worked out by hand:
// a page narrower than the sensor is centred on it (half the difference in
// whole dots); the inch area that a page size lays out is a little larger
// than the page for A4 (4961/600 x 14032/1200 inches), so it is moved back
// by a dot to fit the page (a dot above the paper, and at 600 dpi a dot to
// the left); a margin of S = mm x r x 10 / 254 dots widens the area on
// every side, within the sensor, and above the paper only as far as the
// paper path's lead of 10 mm; a negative margin narrows it.
TEST_F(ForwardTerritoryTest, StandardPagesWithAndWithoutAMarginOnBothSides) {
  struct Case {
    const char* page;
    long dpi, marginMm;
    Territory t;
  };
  const Case cases[] = {
      {"A4 - 210 x 297 mm", 150, 0, {18, -1, 1240, 1754}},
      {"A4 - 210 x 297 mm", 300, 0, {36, -1, 2480, 3508}},
      {"A4 - 210 x 297 mm", 600, 0, {71, -1, 4961, 7016}},
      {"Letter - 8.5 x 11 in", 150, 0, {0, 0, 1275, 1650}},
      {"Letter - 8.5 x 11 in", 300, 0, {1, 0, 2550, 3300}},
      {"Letter - 8.5 x 11 in", 600, 0, {2, 0, 5100, 6600}},
      {"A5 - 148 x 210 mm", 150, 0, {201, 0, 874, 1240}},
      {"A5 - 148 x 210 mm", 300, 0, {402, 0, 1748, 2480}},
      {"A5 - 148 x 210 mm", 600, 0, {804, -1, 3496, 4961}},
      // 10 mm: 59, 118 and 236 dots. A4 and Letter reach the sensor's
      // edges; above the paper the lead (10 mm as well) cuts A4's dot.
      {"A4 - 210 x 297 mm", 300, 10, {0, -118, 2552, 3508 + 236 - 1}},
      {"Letter - 8.5 x 11 in", 300, 10, {0, -118, 2552, 3300 + 236}},
      {"A5 - 148 x 210 mm", 150, 10, {201 - 59, -59, 874 + 118, 1240 + 118}},
      {"A5 - 148 x 210 mm", 600, 10, {804 - 236, -236, 3496 + 472, 4961 + 472 - 1}},
      // -5 mm: 29, 59 and 118 dots taken off every side.
      {"A4 - 210 x 297 mm", 300, -5, {36 + 59, -1 + 59, 2480 - 118, 3508 - 118}},
      {"Letter - 8.5 x 11 in", 600, -5, {2 + 118, 118, 5100 - 236, 6600 - 236}},
      {"A5 - 148 x 210 mm", 150, -5, {201 + 29, 29, 874 - 58, 1240 - 58}},
  };
  for (const Case& c : cases) {
    for (bool front : {true, false}) {
      SCOPED_TRACE(std::string(c.page) + " " + std::to_string(c.dpi) + " dpi, margin " +
                   std::to_string(c.marginMm) + (front ? ", front" : ", back"));
      SetPage(c.page, c.dpi);
      SetMargin(c.marginMm);
      SendWindow(front);
      // The window frames exactly the page's territory: its data are the
      // page's lines.
      EXPECT_EQ(Window(front).pixelWidth, c.t.width);
      EXPECT_EQ(Window(front).pixelLength, c.t.length);
      const auto r = Forward(front);
      ASSERT_NE(r, nullptr);
      EXPECT_EQ(r->lImageWidth, RoundUp4(c.t.width));
      EXPECT_EQ(r->lImageLength, c.t.length);
      EXPECT_EQ(r->lTransferWidthSync, RoundUp4(c.t.width));  // 8-bit grey
      for (int32_t v : {r->lTrueImageWidth, r->lScanPageWidth, r->lAddScaleWidth})
        EXPECT_EQ(v, c.t.width);
      for (int32_t v : {r->lTrueImageLength, r->lScanPageLength, r->lAddScaleLength})
        EXPECT_EQ(v, c.t.length);
      EXPECT_EQ(r->lXPosition, 0) << "the data are the window";
      EXPECT_EQ(r->lAbsoluteXPosition, c.t.x);
      EXPECT_EQ(r->lYPosition, 0) << "no lines above the page";
      EXPECT_EQ(r->lAbsoluteYPosition, c.t.y);
      EXPECT_EQ(r->lMargin, c.marginMm * c.dpi * 10 / 254);
      EXPECT_EQ(r->lBorderMaginMM, c.marginMm);
    }
  }
}

TEST_F(ForwardTerritoryTest, CustomAreasOfAPage) {
  struct Case {
    SDKRatC x, y, w, l;
    long marginMm;
    Territory t;
  };
  // On Letter at 300 dpi: the page starts a dot into the sensor.
  const Case cases[] = {
      // 4 x 5 inches, 1 inch in and 2 down.
      {SDKRatC(1), SDKRatC(2), SDKRatC(4), SDKRatC(5), 0, {301, 600, 1200, 1500}},
      {SDKRatC(1), SDKRatC(2), SDKRatC(4), SDKRatC(5), 10, {301 - 118, 600 - 118, 1436, 1736}},
      // A card of 3.5 x 2 inches: the width is not a multiple of 4 dots.
      {SDKRatC(1, 4), SDKRatC(1, 2), SDKRatC(7, 2), SDKRatC(2), 0, {76, 150, 1050, 600}},
  };
  for (const Case& c : cases) {
    for (bool front : {true, false}) {
      SCOPED_TRACE(std::to_string(c.t.x) + "," + std::to_string(c.t.y) + " margin " +
                   std::to_string(c.marginMm) + (front ? ", front" : ", back"));
      SetPage("Letter - 8.5 x 11 in", 300);
      SetArea(c.x, c.y, c.w, c.l);
      SetMargin(c.marginMm);
      SendWindow(front);
      EXPECT_EQ(Window(front).pixelWidth, c.t.width);
      EXPECT_EQ(Window(front).pixelLength, c.t.length);
      const auto r = Forward(front);
      ASSERT_NE(r, nullptr);
      EXPECT_EQ(r->lImageWidth, RoundUp4(c.t.width));
      EXPECT_EQ(r->lImageLength, c.t.length);
      EXPECT_EQ(r->lTrueImageWidth, c.t.width);
      EXPECT_EQ(r->lTrueImageLength, c.t.length);
      EXPECT_EQ(r->lAddScaleWidth, c.t.width);
      EXPECT_EQ(r->lAddScaleLength, c.t.length);
      EXPECT_EQ(r->lAbsoluteXPosition, c.t.x);
      EXPECT_EQ(r->lAbsoluteYPosition, c.t.y);
    }
  }
}

// An area longer than the paper (the default area of the scanner's whole
// length on a Letter page) is moved back to fit the page, as far as the
// paper path's lead of 10 mm (118 dots at 300 dpi): the window's data hold
// the lead, the page does not, and the clip is told to drop it.
TEST_F(ForwardTerritoryTest, TheLeadAboveThePaperIsNoPartOfThePage) {
  for (long marginMm : {0L, 10L}) {
    SCOPED_TRACE("margin " + std::to_string(marginMm));
    SetPage("Letter - 8.5 x 11 in", 300);
    SetArea(SDKRatC(0), SDKRatC(0), SDKRatC(17, 2), SDKRatC(14));
    SetMargin(marginMm);
    const auto r = ScanSide(true);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->lImageLength, 3300 + 118 + (marginMm ? 118 : 0));
    EXPECT_EQ(r->lAbsoluteYPosition, -118);
    // The margin asked for stays; the rest of the lead goes.
    EXPECT_EQ(r->lYPosition, marginMm ? 0 : 118);
    EXPECT_EQ(r->lAddScaleLength, 3300 + (marginMm ? 236 : 0));
    EXPECT_EQ(r->lTrueImageLength, r->lAddScaleLength);
    EXPECT_EQ(r->lXPosition, 0);
  }
  // Across: an area of the sensor's whole width (5104/600 inches) on the
  // 2550 dots of Letter, a dot into the sensor.
  SetMargin(0);
  SetArea(SDKRatC(0), SDKRatC(0), SDKRatC(5104, 600), SDKRatC(11));
  const auto r = ScanSide(true);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->lAddScaleWidth, 2550);
  EXPECT_EQ(r->lXPosition, r->lAbsoluteXPosition == 0 ? 1 : 0);
  EXPECT_LE(r->lXPosition + r->lAddScaleWidth, r->lImageWidth);
}

TEST_F(ForwardTerritoryTest, TheLineFollowsTheImageWidthInEveryMode) {
  // Letter at 300 dpi: 2550 dots, announced as 2552.
  SetPage("Letter - 8.5 x 11 in", 300);
  struct Case {
    long samples, bits, deskew;
    int32_t width, sync, bitsForwarded;
  };
  const Case cases[] = {
      {1, 8, 0, 2552, 2552, 8},
      {1, 1, 0, 2552, 319, 1},
      // One sample line: the filter thread takes a colour line as three.
      {3, 8, 0, 2552, 2552, 8},
      // Deskew scans 1-bit pages as grey; its window has 10 mm about the
      // page, here as far as the sensor's edges.
      {1, 1, 1, 2552, 2552, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.samples) + "x" + std::to_string(c.bits) +
                 (c.deskew ? " deskew" : ""));
    D().SamplesPerPixel.SetLong(0, c.samples);
    D().BitsPerSample.SetLong(0, c.bits);
    SetLong(D().TovDeskew, c.deskew);
    const auto r = ScanSide(true);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->lImageWidth, c.width);
    EXPECT_EQ(r->lTransferWidthSync, c.sync);
    EXPECT_EQ(M().m_lTransferWidthSync, c.sync);
    EXPECT_EQ(r->lBitsPerSample, c.bitsForwarded);
    // The page itself is Letter whatever the room about it.
    EXPECT_EQ(r->lTrueImageWidth, 2550);
    EXPECT_EQ(r->lTrueImageLength, 3300);
  }
}

TEST_F(ForwardTerritoryTest, DeskewRoomIsInTheDataNotInThePage) {
  // A5 at 300 dpi with the 10 mm (118 dots) that deskew asks about it.
  SetPage("A5 - 148 x 210 mm", 300);
  SetLong(D().TovDeskew, 1);
  const auto r = ScanSide(true);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(Window(true).pixelWidth, 1748 + 236);
  EXPECT_EQ(r->lImageWidth, RoundUp4(1748 + 236));
  EXPECT_EQ(r->lImageLength, 2480 + 236);
  EXPECT_EQ(r->lTrueImageWidth, 1748);
  EXPECT_EQ(r->lTrueImageLength, 2480);
  EXPECT_EQ(r->lAddScaleWidth, 1748);
  // The window's place on the sensor.
  EXPECT_EQ(r->lAbsoluteXPosition, 402 - 118);
  EXPECT_EQ(r->lAbsoluteYPosition, -118);
}

// While the area cannot be edited (the text direction is recognised on
// the page, deskew) the area tags read as the scanner's whole area: on an
// A5 laid across the path (A5 Rotated, 2480 x 1748 dots at 300 dpi) the
// window reaches from the lead above the paper (118 dots) to the paper's
// end, with deskew 118 dots beyond it. The page is the paper all the same:
// the clip drops the lead, and the room below the paper is no part of it.
TEST_F(ForwardTerritoryTest, AWholeScannerAreaOnAFixedPageIsThePaper) {
  for (long deskew : {0L, 1L}) {
    SCOPED_TRACE(deskew ? "deskew" : "no deskew");
    SetPage(PageSizeNamed("A5 (Rotated)").c_str(), 300);
    SetLong(D().TovDeskew, deskew);
    SetArea(SDKRatC(0), SDKRatC(0), SDKRatC(5104, 600), SDKRatC(14));
    const auto r = ScanSide(true);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->lImageLength, 1748 + 118 + (deskew ? 118 : 0));
    EXPECT_EQ(r->lAbsoluteYPosition, -118);
    EXPECT_EQ(r->lYPosition, 118);
    EXPECT_EQ(r->lTrueImageLength, 1748);
    EXPECT_EQ(r->lAddScaleLength, 1748);
    EXPECT_EQ(r->lScanPageLength, 1748);
    EXPECT_EQ(r->lTrueImageWidth, 2480);
  }
}

TEST_F(ForwardTerritoryTest, EachSideTakesItsOwnMeasuredSize) {
  // The scanner measured a different paper on each side; each side's
  // window framed its paper, so the page starts where its data do, at the
  // paper's place on the scanner's area.
  SetLong(D().TagAutoSize, 1);
  SetLong(D().Margin, 0);
  SetResolution(300);
  M().m_HardPaperSizeDetect = {SDKRatC(0), SDKRatC(0), SDKRatC(17, 2), SDKRatC(14)};
  M().m_ScanArea[0] = {100, 20, 2000, 3000, 300, 300, 1};
  M().m_ScanArea[1] = {60, 10, 1501, 2000, 600, 600, 1};
  struct Case {
    bool front;
    int32_t width, length, x;
  };
  for (const Case& c : {Case{true, 2000, 3000, 100}, Case{false, 750, 1000, 30}}) {
    SCOPED_TRACE(c.front ? "front" : "back");
    const auto r = ScanSide(c.front);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(Window(c.front).pixelWidth, c.width);
    EXPECT_EQ(r->lImageWidth, RoundUp4(c.width));
    EXPECT_EQ(r->lImageLength, c.length);
    EXPECT_EQ(r->lTrueImageWidth, c.width);
    EXPECT_EQ(r->lTrueImageLength, c.length);
    EXPECT_EQ(r->lXPosition, 0);
    EXPECT_EQ(r->lYPosition, 0);
    EXPECT_EQ(r->lAbsoluteXPosition, c.x);
  }
}

TEST_F(ForwardTerritoryTest, AMeasuredPageIsCutFromTheWholeAreaItWasScannedIn) {
  // The side was scanned through the whole-area window, which starts 10 mm
  // (472/1200 inch) ahead of the paper; the scanner then measured the
  // paper at (ratX, ratY) with its size. The page is that paper in the
  // side's data: its place there and its size, to the nearest line.
  SetLong(D().TagAutoSize, 1);
  struct Case {
    long dpi;
    bool front;
    SDKRatC x, y, width, length;  // inches, as the scanner measured them
    int32_t dataX, dataY, pageWidth, pageLength;
  };
  const Case cases[] = {
      // A4 centred: 9912 x 14028 at 1200 dpi from x 144.
      {200, true, SDKRatC(144, 1200), SDKRatC(2, 1200), SDKRatC(9912, 1200), SDKRatC(14028, 1200), 24, 79,
       1652, 2338},
      {300, false, SDKRatC(144, 1200), SDKRatC(2, 1200), SDKRatC(9912, 1200), SDKRatC(14028, 1200), 36, 118,
       2478, 3507},
      // A5 off the centre, leading a little later.
      {300, true, SDKRatC(1608, 1200), SDKRatC(40, 1200), SDKRatC(6984, 1200), SDKRatC(9924, 1200), 402, 128,
       1746, 2481},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.dpi) + (c.front ? " front" : " back"));
    SetResolution(c.dpi);
    DriverMembersC::AutoSizeRecord& area = M().m_ScanArea[c.front ? 0 : 1];
    area = {};
    M().m_bCurrentSideFront = c.front ? 1 : 0;
    SendWindow(c.front);
    M().m_HardPaperSizeDetect = {c.x, c.y, c.width, c.length};
    M().m_NoticedArea = {SDKRatC(0), SDKRatC(0), c.width, c.length};
    area = {0, 0, static_cast<int32_t>(RatDotsAt(c.width, c.dpi)), static_cast<int32_t>(RatDotsAt(c.length, c.dpi)),
            static_cast<int32_t>(c.dpi), static_cast<int32_t>(c.dpi), 1};
    const auto r = Forward(c.front);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->lXPosition, c.dataX);
    EXPECT_EQ(r->lYPosition, c.dataY);
    EXPECT_EQ(r->lAddScaleWidth, c.pageWidth);
    EXPECT_EQ(r->lAddScaleLength, c.pageLength);
  }
}

TEST_F(ForwardTerritoryTest, UnmeasuredAutomaticSizeIsTheScannersWholeArea) {
  // 5104 x 8400 at 600 dpi: 8.507 x 14 inches; the data are the window,
  // which reaches 10 mm (472/1200 inch) before and after it.
  SetLong(D().TagAutoSize, 1);
  struct Case {
    long dpi;
    int32_t width, length, dataLength;
  };
  for (const Case& c : {Case{150, 1276, 2100, 2218}, Case{300, 2552, 4200, 4436}, Case{600, 5104, 8400, 8872}}) {
    SCOPED_TRACE(c.dpi);
    SetResolution(c.dpi);
    for (bool front : {true, false}) {
      M().m_ScanArea[front ? 0 : 1].bSizeNotice = 0;
      const auto r = ScanSide(front);
      ASSERT_NE(r, nullptr);
      EXPECT_EQ(r->lImageWidth, c.width);
      EXPECT_EQ(r->lImageLength, c.dataLength);
      EXPECT_EQ(r->lTrueImageWidth, c.width);
      EXPECT_EQ(r->lTrueImageLength, c.length);
      EXPECT_EQ(r->lAddScaleLength, c.length);
      EXPECT_EQ(r->lXPosition, 0);
      EXPECT_EQ(r->lAbsoluteYPosition, 0);
    }
  }
}

// Framing, the border method of the automatic size, tells the filter
// thread the sensor's whole width as the page's width (at 300 and 200 dpi,
// 5104 x r / 600 dots); the other methods the page's own, and the rest of
// the record is the same. Off, BorderMode switches the automatic size off.
TEST_F(ForwardTerritoryTest, BorderModeReportsTheSensorsWidth) {
  const struct {
    long dpi;
    int32_t sensor;
  } cases[] = {{300, 2552}, {200, 1701}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dpi);
    SetPage("A5 - 148 x 210 mm", c.dpi);
    D().BorderMode.SetLong(0, 2);
    ASSERT_EQ(D().TagAutoSize.GetLongValue(0), 1);
    const auto detected = ScanSide(true);
    D().BorderMode.SetLong(0, 1);
    ASSERT_EQ(D().TagAutoSize.GetLongValue(0), 1);
    const auto framed = ScanSide(true);
    ASSERT_NE(detected, nullptr);
    ASSERT_NE(framed, nullptr);
    EXPECT_EQ(framed->lScanPageWidth, c.sensor);
    EXPECT_EQ(detected->lScanPageWidth, detected->lTrueImageWidth);
    EXPECT_EQ(framed->lTrueImageWidth, detected->lTrueImageWidth);
    EXPECT_EQ(framed->lScanPageLength, detected->lScanPageLength);
    EXPECT_EQ(framed->lXPosition, detected->lXPosition);
    EXPECT_EQ(framed->lYPosition, detected->lYPosition);
    EXPECT_EQ(framed->lImageWidth, detected->lImageWidth);
  }
  D().BorderMode.SetLong(0, 0);
  EXPECT_EQ(D().TagAutoSize.GetLongValue(0), 0);
  const auto page = ScanSide(true);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->lScanPageWidth, 1165);  // A5 at 200 dpi: 3496 / 600 x 200
}

}  // namespace
