// The page geometry: rational normalisation, the orientation helpers, and
// the page's rectangles as the model computes them on the emulated scanner.
#include "flow/PageGeometry.h"

#include <gtest/gtest.h>

#include <thread>
#include <utility>

#include "batch_flow_fixture.h"
#include "core/ReadRecords.h"
#include "model/ModelInquiry.h"
#include "model/RuvaDriver.h"

namespace {

using flowtest::BatchFlowTest;
using modeltest::Thrown;

TEST(NormalizeRationalTest, TakesValuesToTwelveThousandthsWithinSixteenBits) {
  struct Case {
    int32_t n, d, numerator, denominator;
  };
  const Case cases[] = {
      {1, 3, 4000, 12000},     // fits: no halving
      {5, 1, 30000, 6000},     // 60000 / 12000 halved once
      {-5, 1, -30000, 6000},   // rounded away from zero: the lower bound counts too
      {0, 7, 0, 7},            // zero is left alone
      {2, 3, 8000, 12000},     // 7999.99... rounded by the half-thousandth
      {1100, 100, 16500, 1500},  // 132000 / 12000 halved three times
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.n) + "/" + std::to_string(c.d));
    const GeoRational g = NormalizeRational(c.n, c.d);
    EXPECT_EQ(g.numerator, c.numerator);
    EXPECT_EQ(g.denominator, c.denominator);
  }
}

TEST(OrientationTest, AnglesAndTurns) {
  EXPECT_EQ(OrientationAngle(1), 0);
  EXPECT_EQ(OrientationAngle(2), 90);
  EXPECT_EQ(OrientationAngle(3), 180);
  EXPECT_EQ(OrientationAngle(4), 270);
  EXPECT_EQ(OrientationAngle(5), 0);
  EXPECT_EQ(OrientationAngle(0), 0);
  EXPECT_EQ(AngleBetween(4, 1), 90);
  EXPECT_EQ(AngleBetween(1, 4), 270);
  EXPECT_EQ(AngleBetween(2, 3), 90);
  EXPECT_EQ(AngleBetween(5, 3), 180);
  EXPECT_EQ(AngleBetween(3, 3), 0);
}

TEST(OrientationTest, RotatesPointsAndRectanglesInsideTheExtent) {
  // A 10 x 20 extent; the point (1, 2).
  struct Case {
    int angle;
    GeoPoint expected;
  };
  for (const Case& c : {Case{0, {1, 2}}, Case{90, {18, 1}}, Case{180, {9, 18}},
                        Case{270, {2, 9}}, Case{45, {0, 0}}}) {
    SCOPED_TRACE(c.angle);
    const GeoPoint p = RotatePoint(10, 20, {1, 2}, c.angle);
    EXPECT_EQ(p.x, c.expected.x);
    EXPECT_EQ(p.y, c.expected.y);
  }
  // Corners come back ordered whatever the turn.
  const GeoRect r = RotateRect(10, 20, {1, 2, 4, 8}, 90);
  EXPECT_EQ(r.left, 12);
  EXPECT_EQ(r.top, 1);
  EXPECT_EQ(r.right, 18);
  EXPECT_EQ(r.bottom, 4);
  const RationalRect q = RotateRationalRect(SDKRatC(10), SDKRatC(20),
                                            {SDKRatC(1, 2), SDKRatC(2), SDKRatC(4), SDKRatC(8)}, 180);
  EXPECT_EQ(q.left, SDKRatC(6));
  EXPECT_EQ(q.top, SDKRatC(12));
  EXPECT_EQ(q.right, SDKRatC(19, 2));
  EXPECT_EQ(q.bottom, SDKRatC(18));
}

class PageGeometryTest : public BatchFlowTest {
 protected:
  void SetUp() override {
    BatchFlowTest::SetUp();
    SetLong(D().TagAutoSize, 0);
  }
  InquiryInformation Inquiry() {
    InquiryInformation i;
    D().Inquiry(&i, false);
    return i;
  }
  void SetArea(SDKRatC x, SDKRatC y, SDKRatC w, SDKRatC l) {
    D().XPositionInch.SDKTagRatC::SetRat(0, x);
    D().YPositionInch.SDKTagRatC::SetRat(0, y);
    D().ImageWidthInch.SDKTagRatC::SetRat(0, w);
    D().ImageLengthInch.SDKTagRatC::SetRat(0, l);
  }
};

TEST_F(PageGeometryTest, TheLengthIsCappedUpTo600DpiOnly) {
  // The page is longer than 65500 dots at both resolutions; only 600 and
  // below keep to the cap.
  SetLong(D().TagAutoSize, 1);
  InquiryInformation inquiry = Inquiry();
  inquiry.maximumLength = 200000;
  for (long r : {600L, 601L}) {
    SCOPED_TRACE(r);
    const ScanExtentRecord extent{2000, 70000, 2000, 70000};
    ImageTerritoryRecord t;
    D().TrueImageTerritory(&t, &extent, inquiry, r, 0, false);
    EXPECT_EQ(t.TrueImageLengthPLUS, r == 600 ? 65500 : 70000);
  }
}

TEST_F(PageGeometryTest, AnAreaPassingTheExtentIsMovedLeftNotCut) {
  // A 4-inch area at 3 inches on a 5-inch page: moved to 1 inch.
  SetArea(SDKRatC(3), SDKRatC(0), SDKRatC(4), SDKRatC(5));
  const long r = 100;
  const int32_t maxW = 5104 * r / 600;  // 850
  ScanExtentRecord extent{500, 1400, 500, 1400};
  ImageTerritoryRecord t;
  D().ImageTerritoryPLUS_Ex(&t, &extent, false, r);
  EXPECT_EQ(t.TrueImageWidthPLUS, 400);
  EXPECT_EQ(t.ImageWidthPLUS, 400);
  // The page is centred on the sensor, the area 1 inch into it.
  EXPECT_EQ(t.TrueImageXPositionPLUS, (maxW - 500) / 2 + 100);
  EXPECT_EQ(t.TrueImageLengthPLUS, 500);
  // The caller reads the common width back from the extent.
  EXPECT_EQ(extent.extentWidth, 400);
  EXPECT_EQ(extent.pageWidth, 400);
}

TEST_F(PageGeometryTest, TheMarginWidensTheAreaInsideTheSensor) {
  // A5 (5.8268 in) at 100 dpi: 582 dots centred on the 850-dot sensor.
  SetArea(SDKRatC(0), SDKRatC(0), SDKRatC(1480, 254), SDKRatC(2100, 254));
  ScanExtentRecord extent{582, 826, 582, 826};
  ImageTerritoryRecord t;
  D().ImageTerritoryPLUS_Margin(&t, &extent, 10, false, 100, 0);
  // Margin 10 mm = 39 dots; centring offset (850 - 582) / 2 = 134.
  EXPECT_EQ(t.TrueImageXPositionPLUS, 134 - 39);
  EXPECT_EQ(t.TrueImageWidthPLUS, 582 + 2 * 39);
  // Above the paper the margin may reach the length margin (10 mm).
  EXPECT_EQ(t.TrueImageYPositionPLUS, -39);
  EXPECT_EQ(t.TrueImageLengthPLUS, 826 + 2 * 39);
  // The image rectangle is the same area relative to the paper's edge.
  EXPECT_EQ(t.ImageXPositionPLUS, -39);
  EXPECT_EQ(t.ImageWidthPLUS, 582 + 2 * 39);
  // At the sensor's edge the margin is cut there.
  SetArea(SDKRatC(0), SDKRatC(0), SDKRatC(17, 2), SDKRatC(2100, 254));
  ScanExtentRecord wide{850, 826, 850, 826};
  D().ImageTerritoryPLUS_Margin(&t, &wide, 10, false, 100, 0);
  EXPECT_EQ(t.TrueImageXPositionPLUS, 0);
  EXPECT_EQ(t.TrueImageWidthPLUS, 850);
  EXPECT_EQ(t.ImageWidthPLUS, 850);
}

TEST_F(PageGeometryTest, AMissingRecordIsABadArgument) {
  ScanExtentRecord extent{};
  EXPECT_EQ(Thrown([&] { D().ImageTerritoryPLUS_Ex(nullptr, &extent, false, 300); }), -4523);
  EXPECT_EQ(Thrown([&] { D().ImageTerritoryPLUS_Margin(nullptr, &extent, 0, false, 300, 0); }),
            -4523);
}

TEST_F(PageGeometryTest, BackSideOrientationTurnsTheOtherWayWithDuplexOrientation1) {
  struct Case {
    long duplexOrientation, code;
    bool back;
    long expected;
  };
  const Case cases[] = {
      {1, 2, true, 4}, {1, 4, true, 2}, {1, 3, true, 3}, {1, 1, true, 1},
      {1, 2, false, 2}, {2, 2, true, 2}, {2, 4, true, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.duplexOrientation) + " " + std::to_string(c.code) +
                 (c.back ? " back" : " front"));
    D().DuplexOrientation.SDKTagLongC::SetLong(0, c.duplexOrientation);
    EXPECT_EQ(D().BackSideOrientation(c.code, c.back), c.expected);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Every territory the page geometry computes, worked out by hand at 100 dpi
// unless a case says otherwise. The emulated scanner's sensor is 5104 dots
// at 600 dpi and 14 inches long; its smallest page is 64/600 inch a side.
// At 100 dpi that is: maxW 850, maxL 1400, minW = minL = 10.

namespace {

constexpr long kDpi = 100;
constexpr int64_t kMaxW100 = 850, kMaxL100 = 1400;

// The state a case sets before the computation.
struct GeometrySetup {
  bool autoSize = false;
  bool noticed = false;  // the side's size notice is done
  long marginMm = 0;     // Marginmm
  // TovScanOrientation; the page's DataOrientation turns the other way
  // with it (2 and 4 exchanged).
  long scanOrientation = 1;
  SDKRatC area[4] = {SDKRatC(0), SDKRatC(0), SDKRatC(0), SDKRatC(0)};  // inch tags
  DriverMembersC::AutoSizeRecord scanArea{};
  DriverMembersC::NoticedArea noticedArea{};
  SDKRatC hardX{0, 1}, hardY{0, 1}, hardWidth{0, 1}, hardLength{0, 1};
  bool recognizeDirection = false;
  bool directionDone = false;
  int32_t pageRotation = 0;
};

struct Rect4 {
  int32_t x, y, width, length;
};

}  // namespace

class PageTerritoryTest : public PageGeometryTest {
 protected:
  // The set-up `s` with the inch tags' area (x, y, width, length).
  static GeometrySetup WithArea(GeometrySetup s, SDKRatC x, SDKRatC y, SDKRatC w, SDKRatC l) {
    s.area[0] = x, s.area[1] = y, s.area[2] = w, s.area[3] = l;
    return s;
  }
  void Apply(const GeometrySetup& s) {
    SetLong(D().TagAutoSize, s.autoSize ? 1 : 0);
    SetLong(D().TagAutoSizeMedthod, 1);
    SetLong(D().Marginmm, s.marginMm);
    SetLong(D().RecognizeDirection, 0);
    D().TovScanOrientation.SetLong(0, s.scanOrientation);
    ASSERT_EQ(D().DataOrientation.GetLongValue(0),
              s.scanOrientation == 2 ? 4 : s.scanOrientation == 4 ? 2 : s.scanOrientation);
    SetLong(D().RecognizeDirection, s.recognizeDirection ? 1 : 0);
    SetLong(D().TovDeskew, 0);
    SetArea(s.area[0], s.area[1], s.area[2], s.area[3]);
    M().m_ScanArea[0] = s.scanArea;
    M().m_ScanArea[0].bSizeNotice = s.noticed ? 1 : 0;
    M().m_NoticedArea = s.noticedArea;
    M().m_HardPaperSizeDetect.ratX = s.hardX;
    M().m_HardPaperSizeDetect.ratY = s.hardY;
    M().m_HardPaperSizeDetect.ratWidth = s.hardWidth;
    M().m_HardPaperSizeDetect.ratLength = s.hardLength;
    M().m_bDirectionDone = s.directionDone ? 1 : 0;
    M().m_bDirectionRecognized = 0;
    M().m_nPageRotation = s.pageRotation;
    M().m_bSizeGuide[0] = 0;
  }
};

// The image rectangle: the output raster. Its place is always 0; its size
// is the area (or the scanner's, or the noticed paper) centred on the
// sensor, widened by the margin, within the sensor and no smaller than the
// smallest page.
TEST_F(PageTerritoryTest, TheImageRectangleOfEveryArea) {
  GeometrySetup off;
  GeometrySetup withMargin = off;
  withMargin.marginMm = 10;
  GeometrySetup turned = off;
  turned.scanOrientation = 2;
  GeometrySetup whole;
  whole.autoSize = true;
  whole.marginMm = 10;  // the automatic size takes no margin
  GeometrySetup noticed = whole;
  noticed.noticed = true;
  noticed.noticedArea = {SDKRatC(1, 2), SDKRatC(1, 4), SDKRatC(6), SDKRatC(9)};
  struct Case {
    const char* name;
    GeometrySetup setup;
    ScanExtentRecord extent;
    int32_t width, length;
  };
  const Case cases[] = {
      // 4 x 5 inches 1 inch in on a 5-inch page: 400 x 500, centred
      // (850 - 500) / 2 = 175 dots in.
      {"the window's area",
       WithArea(off, SDKRatC(1), SDKRatC(2), SDKRatC(4), SDKRatC(5)),
       {500, 1400, 500, 1400},
       400,
       500},
      // Passing the page's right edge: moved back to 1 inch, not cut.
      {"an area past the page",
       WithArea(off, SDKRatC(3), SDKRatC(2), SDKRatC(4), SDKRatC(5)),
       {500, 1400, 500, 1400},
       400,
       500},
      // 10 mm = 100 x 100 / 254 = 39 dots on every side.
      {"a margin",
       WithArea(withMargin, SDKRatC(1), SDKRatC(2), SDKRatC(4), SDKRatC(5)),
       {500, 1400, 500, 1400},
       400 + 78,
       500 + 78},
      // Smaller than the smallest page: the inch tags already hold it at
      // 64 dots of their own resolution (300 dpi), 21 dots at 100 dpi,
      // above the page's least 10.
      {"a tiny area",
       WithArea(off, SDKRatC(1), SDKRatC(2), SDKRatC(1, 100), SDKRatC(1, 100)),
       {500, 1400, 500, 1400},
       21,
       21},
      // Scan orientation 2 turns the area by 270 degrees inside the
      // extent: (200, 0)-(700, 400); the right edge 700 + 175 passes the
      // sensor and is cut at 850.
      {"a turned scan",
       WithArea(turned, SDKRatC(1), SDKRatC(2), SDKRatC(4), SDKRatC(5)),
       {500, 1400, 500, 1400},
       850 - 375,
       400},
      // The scanner's whole area, no margin.
      {"automatic size before the notice", whole, {850, 1400, 850, 1400}, 850, 1400},
      // The noticed paper, 6 x 9 inches, no margin.
      {"automatic size after the notice", noticed, {850, 1400, 850, 1400}, 600, 900},
  };
  const InquiryInformation inquiry = Inquiry();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Apply(c.setup);
    ImageTerritoryRecord t;
    t.ImageXPositionPLUS = t.ImageYPositionPLUS = 7;
    EXPECT_EQ(D().ImageTerritory(&t, &c.extent, inquiry, kDpi, 0, false), c.width);
    EXPECT_EQ(t.ImageXPositionPLUS, 0);
    EXPECT_EQ(t.ImageYPositionPLUS, 0);
    EXPECT_EQ(t.ImageWidthPLUS, c.width);
    EXPECT_EQ(t.ImageLengthPLUS, c.length);
  }
}

// The true-image rectangle: where the paper lies in the sensor's frame.
TEST_F(PageTerritoryTest, TheTrueImageRectangleOfEveryArea) {
  GeometrySetup off;
  GeometrySetup withMargin = off;
  withMargin.marginMm = 10;
  GeometrySetup sideways = off;
  sideways.scanOrientation = 4;  // DataOrientation 2
  GeometrySetup whole;
  whole.autoSize = true;
  whole.marginMm = 10;  // the automatic size takes no margin
  // Measured at 300 dpi: 30, 60, 1200 x 1500 dots, the paper 1/10 inch
  // right and 1/5 inch down from the sensor's corner.
  GeometrySetup measured = whole;
  measured.noticed = true;
  measured.scanArea = {30, 60, 1200, 1500, 300, 300, 1};
  measured.hardX = SDKRatC(1, 10);
  measured.hardY = SDKRatC(1, 5);
  measured.noticedArea = {SDKRatC(1, 2), SDKRatC(1, 4), SDKRatC(6), SDKRatC(9)};
  // The direction is still to be recognised: the noticed area, turned
  // with the page.
  GeometrySetup pending = measured;
  pending.recognizeDirection = true;
  GeometrySetup pendingTurned = pending;
  pendingTurned.pageRotation = 90;
  GeometrySetup recognised = pending;
  recognised.directionDone = true;
  // Near the sensor's right edge and end: moved back to hold the smallest
  // page.
  GeometrySetup edge = whole;
  edge.noticed = true;
  edge.scanArea = {2530, 4185, 30, 3, 300, 300, 1};
  struct Case {
    const char* name;
    GeometrySetup setup;
    ScanExtentRecord extent;
    Rect4 expected;
  };
  const Case cases[] = {
      // 1 inch in, 2 down, on a 5-inch page centred 175 dots in.
      {"the window's area",
       WithArea(off, SDKRatC(1), SDKRatC(2), SDKRatC(4), SDKRatC(5)),
       {500, 1400, 500, 1400},
       {275, 200, 400, 500}},
      {"an area past the page",
       WithArea(off, SDKRatC(3), SDKRatC(2), SDKRatC(4), SDKRatC(5)),
       {500, 1400, 500, 1400},
       {275, 200, 400, 500}},
      // 39 dots about it; above the paper too.
      {"a margin",
       WithArea(withMargin, SDKRatC(1), SDKRatC(2), SDKRatC(4), SDKRatC(5)),
       {500, 1400, 500, 1400},
       {236, 161, 478, 578}},
      // Data orientation 2 on an 8 x 6 inch page: the 2 x 3 inch area at
      // (1, 1) of the upright page is turned by 90 degrees inside 6 x 8
      // inches to (4, 1)-(7, 3); centred (850 - 800) / 2 = 25 dots in.
      {"a sideways page",
       WithArea(sideways, SDKRatC(1), SDKRatC(1), SDKRatC(2), SDKRatC(3)),
       {800, 600, 800, 600},
       {425, 100, 300, 200}},
      // The page of the extent, centred.
      {"automatic size before the notice", whole, {800, 1100, 800, 1100}, {25, 0, 800, 1100}},
      // (30 / 300 + 1/10) x 100 = 20, (60 / 300 + 1/5) x 100 = 40; 1200 and
      // 1500 dots at 300 dpi are 400 and 500 here.
      {"the measured side", measured, {850, 1400, 850, 1400}, {20, 40, 400, 500}},
      {"the measured side, direction done", recognised, {850, 1400, 850, 1400}, {20, 40, 400, 500}},
      // (1/2 + 1/10) x 100 = 60, (1/4 + 1/5) x 100 = 45, 6 x 9 inches.
      {"the noticed area, direction pending", pending, {850, 1400, 850, 1400}, {60, 45, 600, 900}},
      // Turned by 90: (1/4 + 1/10) x 100 = 35, (1/2 + 1/5) x 100 = 70, 9 x 6
      // inches, cut at the sensor's edge: 850 - 35.
      {"the noticed area turned, direction pending",
       pendingTurned,
       {850, 1400, 850, 1400},
       {35, 70, 815, 600}},
      // 2530 / 3 = 843 and 4185 / 3 = 1395: the smallest page (10 dots)
      // no longer fits, so the place moves back to 840 and 1390.
      {"at the sensor's far corner", edge, {850, 1400, 850, 1400}, {840, 1390, 10, 10}},
  };
  const InquiryInformation inquiry = Inquiry();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Apply(c.setup);
    ImageTerritoryRecord t;
    EXPECT_EQ(D().TrueImageTerritory(&t, &c.extent, inquiry, kDpi, 0, false), c.expected.width);
    EXPECT_EQ(t.TrueImageXPositionPLUS, c.expected.x);
    EXPECT_EQ(t.TrueImageYPositionPLUS, c.expected.y);
    EXPECT_EQ(t.TrueImageWidthPLUS, c.expected.width);
    EXPECT_EQ(t.TrueImageLengthPLUS, c.expected.length);
  }
}

TEST_F(PageTerritoryTest, ASecondResolutionRoundsTheMarginThroughIt) {
  // 10 mm at 100 dpi is 39 dots; through 300 dpi 117, which are 39 at
  // 100 again; through 30 dpi 11, which are 36 at 100.
  GeometrySetup s;
  s.marginMm = 10;
  s.area[0] = SDKRatC(1), s.area[1] = SDKRatC(2), s.area[2] = SDKRatC(4), s.area[3] = SDKRatC(5);
  Apply(s);
  const InquiryInformation inquiry = Inquiry();
  const ScanExtentRecord extent{500, 1400, 500, 1400};
  for (const auto& [r2, margin] : {std::pair{0L, 39}, std::pair{300L, 39}, std::pair{30L, 36}}) {
    SCOPED_TRACE(r2);
    ImageTerritoryRecord t;
    D().ImageTerritory(&t, &extent, inquiry, kDpi, r2, false);
    D().TrueImageTerritory(&t, &extent, inquiry, kDpi, r2, false);
    EXPECT_EQ(t.ImageWidthPLUS, 400 + 2 * margin);
    EXPECT_EQ(t.TrueImageXPositionPLUS, 275 - margin);
    EXPECT_EQ(t.TrueImageYPositionPLUS, 200 - margin);
    EXPECT_EQ(t.TrueImageWidthPLUS, 400 + 2 * margin);
  }
}

TEST_F(PageTerritoryTest, The600DpiCapHoldsForWidthAndLengthOfBothRectangles) {
  // A sensor 170 inches wide (5104 dots at a basic resolution of 30) and
  // 200000 / 600 inches long: above 65500 dots at 600 and 601 dpi alike.
  GeometrySetup s;
  s.autoSize = true;
  Apply(s);
  InquiryInformation inquiry = Inquiry();
  inquiry.basicXResolution = 30;
  inquiry.maximumLength = 200000;
  for (long r : {600L, 601L}) {
    SCOPED_TRACE(r);
    const int32_t maxW = static_cast<int32_t>(int64_t{5104} * r / 30);
    const int32_t maxL = static_cast<int32_t>(int64_t{200000} * r / 600);
    const ScanExtentRecord extent{maxW, maxL, maxW, maxL};
    ImageTerritoryRecord t;
    EXPECT_EQ(D().ImageTerritory(&t, &extent, inquiry, r, 0, false), maxW) << "before the cap";
    EXPECT_EQ(D().TrueImageTerritory(&t, &extent, inquiry, r, 0, false), maxW);
    const int32_t width = r == 600 ? 65500 : maxW, length = r == 600 ? 65500 : maxL;
    EXPECT_EQ(t.ImageWidthPLUS, width);
    EXPECT_EQ(t.ImageLengthPLUS, length);
    EXPECT_EQ(t.TrueImageWidthPLUS, width);
    EXPECT_EQ(t.TrueImageLengthPLUS, length);
  }
}

TEST_F(PageTerritoryTest, TheCommonTerritoryTakesTheSmallerOfTheTwoWithoutAutomaticSize) {
  // Scan orientation 2 makes the image 475 x 400 (see above). The page's
  // data orientation is then 4: the paper's area, turned by 270 degrees
  // inside 14 x 5 inches, is (2, 9)-(7, 13), moved back to 0 on the
  // 5-inch page: 500 x 400 at (175, 900). Both become 475 x 400, and the
  // caller reads the width back from the extent.
  GeometrySetup s;
  s.scanOrientation = 2;
  s.area[0] = SDKRatC(1), s.area[1] = SDKRatC(2), s.area[2] = SDKRatC(4), s.area[3] = SDKRatC(5);
  Apply(s);
  ScanExtentRecord extent{500, 1400, 500, 1400};
  ImageTerritoryRecord t;
  D().ImageTerritoryPLUS_Ex(&t, &extent, false, kDpi);
  EXPECT_EQ(t.ImageWidthPLUS, 475);
  EXPECT_EQ(t.ImageLengthPLUS, 400);
  EXPECT_EQ(t.TrueImageWidthPLUS, 475);
  EXPECT_EQ(t.TrueImageLengthPLUS, 400);
  EXPECT_EQ(t.TrueImageXPositionPLUS, 175);
  EXPECT_EQ(t.TrueImageYPositionPLUS, 900);
  EXPECT_EQ(t.reserved, 0);
  EXPECT_EQ(extent.extentWidth, 475);
  EXPECT_EQ(extent.extentLength, 1400);
  EXPECT_EQ(extent.pageWidth, 475);
  // With the automatic size each keeps its own: the scanner's whole area
  // as the image (moved 25 dots in with the 800-dot page and cut at the
  // sensor's edge), the extent's page as the paper.
  s.autoSize = true;
  s.scanOrientation = 1;
  Apply(s);
  extent = {850, 1400, 800, 1100};
  D().ImageTerritoryPLUS_Ex(&t, &extent, false, kDpi);
  EXPECT_EQ(t.ImageWidthPLUS, 825);
  EXPECT_EQ(t.ImageLengthPLUS, 1400);
  EXPECT_EQ(t.TrueImageWidthPLUS, 800);
  EXPECT_EQ(t.TrueImageLengthPLUS, 1100);
  EXPECT_EQ(extent.extentWidth, 825);
  EXPECT_EQ(extent.pageWidth, 800);
}

TEST_F(PageTerritoryTest, TheCachedTerritoryOfTheScanThread) {
  GeometrySetup s;
  s.area[0] = SDKRatC(1), s.area[1] = SDKRatC(2), s.area[2] = SDKRatC(4), s.area[3] = SDKRatC(5);
  Apply(s);
  auto territory = [&] {
    ScanExtentRecord extent{500, 1400, 500, 1400};
    ImageTerritoryRecord t;
    D().ImageTerritory(&t, &extent, false, kDpi);
    return t;
  };
  auto setWidth = [&](SDKRatC w) {
    s.area[2] = w;
    Apply(s);
  };
  // Off the scan thread every call computes.
  EXPECT_EQ(territory().TrueImageWidthPLUS, 400);
  setWidth(SDKRatC(3));
  EXPECT_EQ(territory().TrueImageWidthPLUS, 300);

  const std::thread::id before = D().ExchangeScanThread(std::this_thread::get_id());
  D().BeginScanBank();
  ASSERT_TRUE(D().IsScanThread());
  D().m_bScanning = true;
  D().AllReset(kStateScanSent, 0);
  M().m_ReSamplingState.decided = 1;
  M().m_ReSamplingState.on = 0;
  M().m_bTerritoryCacheValid = 0;
  EXPECT_EQ(territory().TrueImageWidthPLUS, 300);
  setWidth(SDKRatC(2));
  EXPECT_EQ(territory().TrueImageWidthPLUS, 300) << "the page's territory is kept";
  // A re-sampled page computes its own.
  M().m_ReSamplingState.on = 1;
  EXPECT_EQ(territory().TrueImageWidthPLUS, 200);
  // and keeps it for the calls after it.
  M().m_ReSamplingState.on = 0;
  setWidth(SDKRatC(1));
  EXPECT_EQ(territory().TrueImageWidthPLUS, 200);
  // Before the next sheet's SCAN the cache goes.
  D().AllReset(0, kStateScanSent);
  EXPECT_EQ(territory().TrueImageWidthPLUS, 100);
  D().m_bScanning = false;
  D().EndScanBank();
  D().ExchangeScanThread(before);
}

TEST_F(PageTerritoryTest, DeskewAndTheNoticedSizeShapeTheCachedTerritory) {
  GeometrySetup s;
  s.autoSize = true;
  s.noticed = true;
  s.scanArea = {30, 60, 1200, 1500, 300, 300, 1};
  s.noticedArea = {SDKRatC(0), SDKRatC(0), SDKRatC(7), SDKRatC(10)};
  Apply(s);
  ImageTerritoryRecord t;
  // The extent is written back: each computation takes a fresh one.
  auto territory = [&] {
    ScanExtentRecord extent{850, 1400, 850, 1400};
    D().ImageTerritory(&t, &extent, false, kDpi);
  };
  // The image is the noticed 700 x 1000; the paper measured 400 x 500.
  territory();
  EXPECT_EQ(t.ImageWidthPLUS, 400) << "method 1: the image is the paper";
  EXPECT_EQ(t.ImageLengthPLUS, 500);
  EXPECT_EQ(t.TrueImageXPositionPLUS, 10);
  EXPECT_EQ(t.TrueImageYPositionPLUS, 20);
  SetLong(D().TagAutoSizeMedthod, 2);
  territory();
  EXPECT_EQ(t.ImageWidthPLUS, 700);
  EXPECT_EQ(t.ImageLengthPLUS, 1000);
  // Deskew cuts the page itself: every place is 0.
  SetLong(D().TovDeskew, 1);
  territory();
  EXPECT_EQ(t.ImageXPositionPLUS, 0);
  EXPECT_EQ(t.ImageYPositionPLUS, 0);
  EXPECT_EQ(t.TrueImageXPositionPLUS, 0);
  EXPECT_EQ(t.TrueImageYPositionPLUS, 0);
  EXPECT_EQ(t.TrueImageWidthPLUS, 400);
}

// The territory with a margin, as the image parameters and the window take
// it: both rectangles widened and then held inside the paper (a measured
// page) or inside the sensor and the paper path's lead (any other).
TEST_F(PageTerritoryTest, TheTerritoryWithAMargin) {
  // The measured paper: 6 x 9 inches at (1/2, 1/4) of the sensor, the
  // side's record 600 x 900 at 100 dpi.
  GeometrySetup sized;
  sized.autoSize = true;
  sized.noticed = true;
  sized.scanArea = {0, 0, 600, 900, 100, 100, 1};
  sized.noticedArea = {SDKRatC(0), SDKRatC(0), SDKRatC(6), SDKRatC(9)};
  sized.hardX = SDKRatC(1, 2);
  sized.hardY = SDKRatC(1, 4);
  sized.hardWidth = SDKRatC(6);
  sized.hardLength = SDKRatC(9);
  GeometrySetup sizedTurned = sized;
  sizedTurned.pageRotation = 90;
  GeometrySetup a5;
  a5.area[0] = SDKRatC(0), a5.area[1] = SDKRatC(0);
  a5.area[2] = SDKRatC(1480, 254), a5.area[3] = SDKRatC(2100, 254);
  struct Case {
    const char* name;
    GeometrySetup setup;
    long method;
    bool guide;
    ScanExtentRecord extent;
    long marginMm, r2;
    Rect4 image, paper;
  };
  const Case cases[] = {
      // The paper is (50, 25)-(650, 925); the image 600 x 900 at 0 widened
      // by 39 is cut at the paper's left and top.
      {"measured", sized, 1, false, {850, 1400, 850, 1400}, 10, 0, {50, 25, 600, 900},
       {50, 25, 600, 900}},
      // The guide's paper starts at the image's corner.
      {"measured by the guide", sized, 1, true, {850, 1400, 850, 1400}, 10, 0, {0, 0, 600, 900},
       {50, 25, 600, 900}},
      {"measured, method 2", sized, 2, false, {850, 1400, 850, 1400}, 10, 0, {0, 0, 600, 900},
       {50, 25, 600, 900}},
      // The page turned by 90 degrees: the paper's rectangle turned inside
      // 600 x 900 is (-25, 50)-(875, 650), and the widened image is cut to
      // its corner; its width to the paper's.
      {"measured, page turned", sizedTurned, 1, false, {850, 1400, 850, 1400}, 10, 0,
       {-25, 50, 600, 900}, {50, 25, 600, 900}},
      // A5 on the sensor (see TheMarginWidensTheAreaInsideTheSensor).
      {"A5", a5, 1, false, {582, 826, 582, 826}, 10, 0, {-39, -39, 660, 904}, {95, -39, 660, 904}},
      // 20 mm (78 dots) reaches above the paper only as far as the paper
      // path's lead of 10 mm (39 dots).
      {"A5, a margin past the lead", a5, 1, false, {582, 826, 582, 826}, 20, 0,
       {-78, -39, 738, 943}, {56, -39, 738, 943}},
      // Computed at 300 dpi and scaled back: the image -118, -118, 1984 x
      // 2716, the paper 283, -118, 1984 x 2714 at 300 dpi.
      {"A5 through 300 dpi", a5, 1, false, {582, 826, 582, 826}, 10, 300, {-39, -39, 661, 905},
       {94, -39, 661, 904}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Apply(c.setup);
    SetLong(D().TagAutoSizeMedthod, c.method);
    M().m_bSizeGuide[0] = c.guide ? 1 : 0;
    ScanExtentRecord extent = c.extent;
    ImageTerritoryRecord t;
    D().ImageTerritoryPLUS_Margin(&t, &extent, c.marginMm, false, kDpi, c.r2);
    EXPECT_EQ(t.ImageXPositionPLUS, c.image.x);
    EXPECT_EQ(t.ImageYPositionPLUS, c.image.y);
    EXPECT_EQ(t.ImageWidthPLUS, c.image.width);
    EXPECT_EQ(t.ImageLengthPLUS, c.image.length);
    EXPECT_EQ(t.TrueImageXPositionPLUS, c.paper.x);
    EXPECT_EQ(t.TrueImageYPositionPLUS, c.paper.y);
    EXPECT_EQ(t.TrueImageWidthPLUS, c.paper.width);
    EXPECT_EQ(t.TrueImageLengthPLUS, c.paper.length);
  }
}
