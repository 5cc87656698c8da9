// The page geometry: rational normalisation, the orientation helpers, and
// the page's rectangles as the model computes them on the emulated scanner.
#include "flow/PageGeometry.h"

#include <gtest/gtest.h>

#include "batch_flow_fixture.h"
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
