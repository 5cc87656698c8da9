// The service feed's measuring position, the calibration sheet, and what
// the person at the device puts into its paper path.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "device_support.h"
#include "devsim/operator.h"
#include "devsim/sheet.h"
#include "sensor_layout.h"

using namespace devtest;
using devsim::Direction;
using devsim::PathObject;
using devsim::Status;

namespace measuring_position_test {

constexpr uint8_t kFixedLit = 0xFD, kLit = 0xFE, kDark = 0xFF;
constexpr size_t kRowBytes = 2808;  // one side's 8-bit row of the whole sensor at 300 dpi
constexpr uint32_t kLines = 4;
const Bytes kFeedIn{0x31, 5, 0, 0, 0, 0, 0, 0, 0, 0};
const Bytes kLoad{0x31, 1, 0, 0, 0, 0, 0, 0, 0, 0};
const Bytes kEject{0x31, 4, 0, 0, 0, 0, 0, 0, 0, 0};

// Both sides lit at a working power for grey, which all three colours
// light: the reference well below the converter's top.
void LampsOn(devsim::Device& d) {
  Bytes block(32, 0);
  for (int side = 0; side < 2; ++side) {
    const size_t at = 16 * side;
    block[at] = 1;
    block[at + 2] = 1;
    for (int c = 0; c < 3; ++c) {
      PutBe(block, at + 4 + 2 * c, 230, 2);
      PutBe(block, at + 10 + 2 * c, 230, 2);
    }
  }
  ASSERT_EQ(Exec(d, {0xE1, 0, 0, 0, 0, 0, 0, 0, 32, 0}, Direction::ToDevice, &block).status,
            Status::Good);
}

// A two-sided grey adjustment frame of the window's kind, 8 bits.
Bytes Frame(devsim::Device& d, uint8_t window) {
  EXPECT_EQ(SetWindow(d, Window{0, 300, 300, 0, 0, 11232, kLines * 4, 2, 8}).status, Status::Good);
  EXPECT_EQ(Scan(d, {window, window}).status, Status::Good);
  return ReadData(d, 0x00, 0, uint32_t(kLines * 2 * kRowBytes));
}

// Per image pixel of each side, the mean over the frame's lines; the
// samples are placed by the device's own map of its raw row.
std::vector<double> PixelMeans(const Bytes& frame) {
  devsim::RawFormat format;
  format.duplex = true;
  format.pixelCount = 2808;
  const std::vector<int32_t> map = devsim::RawSampleMap(format);
  const uint32_t pixels = devsim::GeometryFor(300).pixels;
  std::vector<double> sum(2 * pixels, 0), count(2 * pixels, 0);
  for (uint32_t line = 0; line < kLines; ++line)
    for (size_t i = 0; i < map.size(); ++i) {
      if (map[i] < 0) continue;
      sum[size_t(map[i])] += frame[line * 2 * kRowBytes + i];
      count[size_t(map[i])] += 1;
    }
  for (size_t p = 0; p < sum.size(); ++p) sum[p] = count[p] > 0 ? sum[p] / count[p] : 0;
  return sum;
}

// The mean of pixels [from, to) of one side.
double Mean(const std::vector<double>& v, int side, uint32_t from, uint32_t to) {
  const uint32_t pixels = devsim::GeometryFor(300).pixels;
  const auto first = v.begin() + long(side * pixels + from);
  return std::accumulate(first, first + long(to - from), 0.0) / (to - from);
}

class MeasuringPosition : public ::testing::Test {
 protected:
  void SetUp() override { devsim::PutInPath(PathObject::None); }
  void TearDown() override { devsim::PutInPath(PathObject::None); }
};

TEST_F(MeasuringPosition, TheServiceFeedHoldsTheSheetForTheLitWindowsUntilItIsEjected) {
  auto d = OpenDevice("held");
  d->SetFeederSource("generate:2:7:kinds=calibration");
  LampsOn(*d);
  const Bytes reference = Frame(*d, kLit);
  const Bytes dark = Frame(*d, kDark);
  ASSERT_EQ(reference.size(), kLines * 2 * kRowBytes);

  ASSERT_EQ(Exec(*d, kFeedIn).status, Status::Good);
  const Bytes held = Frame(*d, kLit);
  const Bytes heldFixed = Frame(*d, kFixedLit);
  EXPECT_NE(held, reference);
  EXPECT_EQ(heldFixed, held);             // both lit windows read the sheet
  EXPECT_EQ(Frame(*d, kDark), dark);      // lamps off: nothing to see
  EXPECT_EQ(Frame(*d, kLit), held);       // still there, still held
  EXPECT_EQ(devsim::ReadFedSheets("held").size(), 0u);

  // Against the strip the sheet gets less light towards the sensor's ends:
  // the light curve, a share close to 1 in the middle.
  const std::vector<double> r = PixelMeans(reference), h = PixelMeans(held), k = PixelMeans(dark);
  const uint32_t n = devsim::GeometryFor(300).pixels;
  for (int side = 0; side < 2; ++side) {
    SCOPED_TRACE(side);
    auto share = [&](uint32_t from, uint32_t to) {
      return (Mean(h, side, from, to) - Mean(k, side, from, to)) /
             (Mean(r, side, from, to) - Mean(k, side, from, to));
    };
    EXPECT_NEAR(share(n / 2 - 100, n / 2 + 100), 1.0, 0.012);
    EXPECT_LT(share(0, 20), share(n / 2 - 100, n / 2 + 100) - 0.008);
    EXPECT_LT(share(n - 20, n), share(n / 2 - 100, n / 2 + 100) - 0.008);
  }

  ASSERT_EQ(Exec(*d, kEject).status, Status::Good);
  EXPECT_EQ(Frame(*d, kLit), reference);
  ASSERT_EQ(devsim::ReadFedSheets("held").size(), 1u);
  EXPECT_EQ(devsim::ReadFedSheets("held")[0].paper, "calibration");
}

TEST_F(MeasuringPosition, AnOrdinarySheetReadsDarkerThanTheStripAndALoadChangesNothing) {
  auto d = OpenDevice("held-plain");
  d->SetFeederSource("generate:3:7");
  LampsOn(*d);
  const Bytes reference = Frame(*d, kLit);
  const Bytes dark = Frame(*d, kDark);
  // A load puts the sheet at the scan position: the adjustment still reads
  // the strip.
  ASSERT_EQ(Exec(*d, kLoad).status, Status::Good);
  EXPECT_EQ(Frame(*d, kLit), reference);
  ASSERT_EQ(Exec(*d, kEject).status, Status::Good);

  ASSERT_EQ(Exec(*d, kFeedIn).status, Status::Good);
  const std::vector<double> r = PixelMeans(reference), h = PixelMeans(Frame(*d, kLit)),
                            k = PixelMeans(dark);
  const uint32_t mid = devsim::GeometryFor(300).pixels / 2;
  const double share = (Mean(h, 0, mid - 50, mid + 50) - Mean(k, 0, mid - 50, mid + 50)) /
                       (Mean(r, 0, mid - 50, mid + 50) - Mean(k, 0, mid - 50, mid + 50));
  EXPECT_NEAR(share, 0.88, 0.02);
}

TEST_F(MeasuringPosition, AServiceFeedFromAnEmptyHopperFailsAndHoldsNothing) {
  auto d = OpenDevice("held-empty");
  d->SetFeederSource("generate:1:7:kinds=calibration");
  LampsOn(*d);
  const Bytes reference = Frame(*d, kLit);
  ASSERT_EQ(Exec(*d, kFeedIn).status, Status::Good);
  // A second feed takes the held sheet out first; the hopper is empty.
  EXPECT_EQ(Exec(*d, kFeedIn).status, Status::CheckCondition);
  EXPECT_EQ(LastSense(*d), (Code{3, 0x3A, 0}));
  EXPECT_EQ(Frame(*d, kLit), reference);
  EXPECT_EQ(devsim::ReadFedSheets("held-empty").size(), 1u);
}

TEST_F(MeasuringPosition, TheOperatorsPlateReadsAsACalibrationSheetAndLeavesWhenTheyClearThePath) {
  auto d = OpenDevice("plate");
  d->SetFeederSource("generate:1:7:kinds=calibration");
  LampsOn(*d);
  const Bytes reference = Frame(*d, kLit);
  ASSERT_EQ(Exec(*d, kFeedIn).status, Status::Good);
  const Bytes calibration = Frame(*d, kLit);
  ASSERT_EQ(Exec(*d, kEject).status, Status::Good);

  EXPECT_FALSE(devsim::FollowInstruction("Insert the plate"));
  EXPECT_EQ(devsim::InPath(), PathObject::None);
  EXPECT_TRUE(devsim::FollowInstruction("白板を入れて"));
  EXPECT_EQ(devsim::InPath(), PathObject::WhitePlate);
  EXPECT_EQ(Frame(*d, kLit), calibration);
  EXPECT_EQ(Frame(*d, kFixedLit), calibration);
  EXPECT_TRUE(devsim::FollowInstruction("搬送路をクリアにして"));
  EXPECT_EQ(devsim::InPath(), PathObject::None);
  EXPECT_EQ(Frame(*d, kLit), reference);

  EXPECT_TRUE(devsim::FollowInstruction("set front shade sheet"));
  EXPECT_EQ(devsim::InPath(), PathObject::ShadingSheet);
  EXPECT_EQ(Frame(*d, kLit), calibration);
  EXPECT_TRUE(devsim::FollowInstruction("remove shading Sheet"));
  EXPECT_EQ(devsim::InPath(), PathObject::None);
  EXPECT_EQ(Frame(*d, kLit), reference);
}

TEST(CalibrationSheet, IsAsWideAsThePathAndAsWhiteAsTheStrip) {
  std::string error;
  auto feeder = devsim::Feeder::Create("generate:2:5:kinds=calibration", &error);
  ASSERT_TRUE(feeder) << error;
  for (uint32_t i = 0; i < 2; ++i) {
    std::optional<devsim::Sheet> s = feeder->Take();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->truth.paper, "calibration");
    EXPECT_EQ(s->truth.index, i);
    EXPECT_DOUBLE_EQ(s->truth.widthMm, devsim::SensorWidthMm());
    EXPECT_DOUBLE_EQ(s->truth.leftMm, 0);
    EXPECT_DOUBLE_EQ(s->paperWhite, devsim::kReferenceWhite);
    EXPECT_TRUE(s->truth.front.empty() && s->truth.back.empty());
  }
  EXPECT_TRUE(feeder->Empty());
  for (const char* bad : {"generate:2:5:holes=2:kinds=calibration", "generate:2:5:patches=1.1:kinds=calibration",
                          "generate:2:5:barcodes:kinds=calibration"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(devsim::Feeder::Create(bad, &error));
    EXPECT_NE(error.find("calibration"), std::string::npos) << error;
  }
}

}  // namespace measuring_position_test
