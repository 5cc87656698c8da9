// The two adjustment sequences on the emulated device, each checked as an
// engineer checks it: a dark and a light scan at the values it left.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "Scanner/Profile.h"
#include "adjust_fixture.h"
#include "devsim/device.h"
#include "sti/sti.h"

namespace {

using tooltest::AdjustOnTheDevice;
using tooltest::Failure;
using tooltest::Measurement;
using tooltest::MeasureAsEngineer;

constexpr int kGainTarget = 3000;      // the lamp adjustment's white target
constexpr int kFeederGainTarget = 3685;  // the iterative gain loop's

// The SCAN commands among the commands sent.
int Scans(tooltest::RecordingScanner& s) {
  int n = 0;
  for (const auto& sent : s.TakeSent()) n += sent.cdb[0] == 0x1B;
  return n;
}

class AdjustLamp : public AdjustOnTheDevice {};

TEST_F(AdjustLamp, AWeakGreenLedIsDrivenHarderAndEveryWhiteMeetsTheTarget) {
  Connect("weakled=front:green:0.5");
  struct Case {
    int dpi, samples;
  };
  for (const Case c : {Case{300, 1}, Case{300, 3}, Case{600, 1}, Case{600, 3}}) {
    SCOPED_TRACE(c.dpi * 10 + c.samples);
    scanner_.xResolution = uint16_t(c.dpi);
    scanner_.samplesPerPixel = uint16_t(c.samples);
    scanner_.duplex = 0;
    ASSERT_EQ(scanner_.AdjustLampAnapro(), 1);
    EXPECT_EQ(scanner_.duplex, 0);  // given back
    // The device's copies carry each side's values.
    for (int side = 0; side < 2; ++side)
      for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(scanner_.gain[kEntryCurrent].b[3 + 3 * side + i], scanner_.gain[kEntryCurrent].b[side]);
        EXPECT_EQ(scanner_.offset[kEntryCurrent].b[3 + 3 * side + i], scanner_.offset[kEntryCurrent].b[side]);
      }
    const Measurement m = MeasureAsEngineer(scanner_);
    SCOPED_TRACE(::testing::PrintToString(m));
    for (int side = 0; side < 2; ++side)
      for (int p = 0; p < m.planes; ++p) {
        const tooltest::PlaneMeasure& q = m.side[side][p];
        EXPECT_NEAR(double(q.mostLightLessDark), kGainTarget, kGainTarget * 0.04) << side << p;
        EXPECT_GE(q.leastDark, 10u) << side << p;
        EXPECT_LE(q.leastDark, 25u) << side << p;
        EXPECT_EQ(q.saturated, 0u) << side << p;
      }
    EXPECT_GE(m.led[0][1], 1.2 * m.led[1][1]);
  }
  // Each step's result block is in the log, in the order of the steps.
  const std::string log = Log();
  const std::regex steps(
      "\tOffsetAdjustment result------------------->[^]*\tLightAdjustment result------------------->[^]*"
      "\tGainAdjustment result------------------->[^]*\tOffsetAdjustment result------------------->");
  EXPECT_TRUE(std::regex_search(log, steps));
  EXPECT_NE(log.find("AdjustLampAnapro       (Mode : Color   600DPI)"), std::string::npos);
  EXPECT_NE(log.find("AdjustLampAnapro       (Mode : Gray   300DPI)"), std::string::npos);
}

TEST_F(AdjustLamp, ADeviceErrorPassesWithTheDuplexFieldGivenBack) {
  Connect();
  scanner_.xResolution = 300;
  scanner_.duplex = 0;
  auto peer = sti::Device::Create(sti::kDefaultInternalName);
  peer->Emulator().InjectFault(devsim::Fault::NotReady);
  const auto error = Failure([&] { scanner_.AdjustLampAnapro(); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->GetSenseKey(), 2);
  EXPECT_EQ(scanner_.duplex, 0);
  peer->Emulator().ClearFault(devsim::Fault::NotReady);
}

TEST_F(AdjustLamp, TheLightAdjustmentWeighsTheColoursByTheDropOutCodes) {
  Connect();
  struct Case {
    int samples, onlyCode, pairCode;
    bool lit[3];
  };
  const Case cases[] = {{3, 0, 0, {true, true, true}},    // colour: every LED
                        {1, 0, 0, {true, true, true}},    // grey: a third each
                        {1, 2, 0, {false, true, false}},  // one LED only: green
                        {1, 0, 1, {false, true, true}},   // the further pair's red out, half each
                        {1, 0, 3, {true, true, false}}};
  std::vector<int> green;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.samples * 100 + c.onlyCode * 10 + c.pairCode);
    scanner_.xResolution = 300;
    scanner_.samplesPerPixel = uint16_t(c.samples);
    scanner_.ApplyMessage(kTagDropOutFront, c.onlyCode);
    scanner_.ApplyMessage(kTagEmbossFront, c.pairCode);
    // As the lamp adjustment runs it: gains 0, the dark brought down first.
    scanner_.ApplyMessage(kTagGainAll, 0);
    scanner_.ApplyMessage(kTagOffsetAll, 0);
    ASSERT_EQ(scanner_.OffsetAdjustment(), 1);
    ASSERT_EQ(scanner_.LightAdjustment(), 1);
    EXPECT_EQ(scanner_.samplesPerPixel, c.samples);
    for (int side = 0; side < 2; ++side)
      for (int colour = 0; colour < 3; ++colour) {
        const uint16_t power = scanner_.group[side ? kGroupCurrentBack : kGroupCurrentFront].w[colour];
        if (c.lit[colour]) {
          EXPECT_GT(power, 0) << side << colour;
          EXPECT_LE(power, 850) << side << colour;
        } else {
          EXPECT_EQ(power, 0) << side << colour;
        }
      }
    green.push_back(scanner_.group[kGroupCurrentFront].w[1]);
  }
  // In grey green aims at a third of the target with no code, at half of it
  // with the further pair's red out, at all of it alone.
  EXPECT_LT(green[1], green[3]);
  EXPECT_LE(green[3], green[2]);
  // A grey target is a third of the colour one per colour: the powers are
  // lower.
  EXPECT_NE(Log().find("\tTarget(Gray) Front : "), std::string::npos);
  EXPECT_NE(Log().find("\tTarget(Color) Front : "), std::string::npos);
}

class AdjustSensors : public AdjustOnTheDevice {
 protected:
  void Mode(int samples) {
    scanner_.xResolution = 600;
    scanner_.samplesPerPixel = uint16_t(samples);
    scanner_.composition = samples == 3 ? 5 : 2;
  }
};

TEST_F(AdjustSensors, OnTheFirstGenerationFrontEndColourWhitesMeetTheTargetAndTheBitAdjustmentPasses) {
  Connect("frontend=1");
  Mode(3);
  const auto error = Failure([&] { scanner_.AdjustSensors(); });
  ASSERT_FALSE(error) << error->GetErrorMessage();
  const Measurement m = MeasureAsEngineer(scanner_);
  SCOPED_TRACE(::testing::PrintToString(m));
  for (int side = 0; side < 2; ++side) {
    // The gain loop brings each side's brightest colour to the target; the
    // LED channels keep the others within their range of it.
    uint32_t raw = 0;
    for (int p = 0; p < 3; ++p) {
      const tooltest::PlaneMeasure& q = m.side[side][p];
      raw = std::max(raw, q.mostLight);
      EXPECT_NEAR(double(q.mostLight), kFeederGainTarget, kFeederGainTarget * 0.03) << side << p;
      EXPECT_EQ(q.saturated, 0u) << side << p;
      EXPECT_GE(q.leastDark, 1u) << side << p;
    }
    EXPECT_NEAR(double(raw), kFeederGainTarget, kFeederGainTarget * 0.02) << side;
  }
  // The adjusted blocks are what the current ones hold now.
  EXPECT_EQ(std::memcmp(scanner_.gain[kEntrySaved].b, scanner_.gain[kEntryCurrent].b, 9), 0);
  EXPECT_EQ(std::memcmp(scanner_.offset[kEntrySaved].b, scanner_.offset[kEntryCurrent].b, 9), 0);
  EXPECT_EQ(scanner_.group[kGroupCurrentFront].w[1], scanner_.group[kGroupSavedFront].w[1]);
  // The bit adjustment's arrays: the black scan, the white less black, and
  // the shading gains that scale it to 4094.
  const CSumBuf& black = scanner_.ValueArrays(kArrayBlack);
  const CSumBuf& difference = scanner_.ValueArrays(kArrayWhiteCopy);
  const CSumBuf& gains = scanner_.ValueArrays(kArrayWhite);
  ASSERT_EQ(black.GetSize(), 2 * 3 * 5104);
  ASSERT_EQ(gains.GetSize(), black.GetSize());
  for (int i = 0; i < gains.GetSize(); i += 97) {
    ASSERT_GT(difference[i], 100u);
    EXPECT_EQ(gains[i], 4094u * 256 / difference[i]) << i;
  }
  EXPECT_EQ(scanner_.ValueArrays(kArrayWhitePlane2).GetSize(), 2 * 5104);
  // The statuses in their order.
  std::vector<std::string> statuses;
  while (auto s = scanner_.GetStatusMessage()) statuses.push_back(s->text);
  const std::vector<std::string> want = {"Sensor Adjustment Start...", "LED Adjustment...", "Offset Adjustment ...",
                                         "LED Adjustment...",          "Anapro Adjustment...", "Offset Adjustment ...",
                                         "Gain Adjustment...",         "Offset Adjustment ...", "Bit Adjustment..."};
  EXPECT_EQ(statuses, want);
}

TEST_F(AdjustSensors, OnTheFirstGenerationFrontEndGreyEndsWithoutError) {
  Connect("frontend=1");
  Mode(1);
  const auto error = Failure([&] { scanner_.AdjustSensors(); });
  EXPECT_FALSE(error) << error->GetErrorMessage();
  const Measurement m = MeasureAsEngineer(scanner_);
  for (int side = 0; side < 2; ++side) EXPECT_EQ(m.side[side][0].saturated, 0u) << m;
}

TEST_F(AdjustSensors, OnTodaysFrontEndItEndsWithTheBlackLevelErrorOrWhitesNearTheTarget) {
  Connect();
  for (int samples : {3, 1}) {
    SCOPED_TRACE(samples);
    Mode(samples);
    const auto error = Failure([&] { scanner_.AdjustSensors(); });
    if (error) {
      // The iterative formulas do not invert this front end: the black
      // level check says so in words.
      EXPECT_EQ(error->GetErrorMessage(), "Black Level Error - Front");
      continue;
    }
    const Measurement m = MeasureAsEngineer(scanner_);
    for (int side = 0; side < 2; ++side)
      for (int p = 0; p < m.planes; ++p) {
        EXPECT_NEAR(double(m.side[side][p].mostLight), kFeederGainTarget, kFeederGainTarget * 0.05) << m;
        EXPECT_EQ(m.side[side][p].saturated, 0u) << m;
      }
  }
}

TEST_F(AdjustSensors, WithoutTheLevelChecksTheBitAdjustmentStillMakesTheShadingGains) {
  WriteProfileInt(kScannerSection, "BlackDataLevelCheck", 0);
  WriteProfileInt(kScannerSection, "WhiteDataLevelCheck", 0);
  Connect();
  Mode(1);
  const auto error = Failure([&] { scanner_.AdjustSensors(); });
  ASSERT_FALSE(error) << error->GetErrorMessage();
  const CSumBuf& difference = scanner_.ValueArrays(kArrayWhiteCopy);
  const CSumBuf& gains = scanner_.ValueArrays(kArrayWhite);
  ASSERT_EQ(gains.GetSize(), 2 * 5104);
  int zeros = 0;
  for (int i = 0; i < gains.GetSize(); ++i) {
    if (difference[i] == 0) {
      ++zeros;
      EXPECT_EQ(gains[i], 0u) << i;
    } else {
      EXPECT_EQ(gains[i], 4094u * 256 / difference[i]) << i;
    }
  }
  // The black scan on this front end reads 0 where the check would fail.
  EXPECT_EQ(scanner_.ValueArrays(kArrayBlack).GetMin(), 0u);
  EXPECT_EQ(Log().find("Black Level Error"), std::string::npos);
}

TEST_F(AdjustSensors, AGainLoopThatNeverSettlesFailsAfterThirtyTwoPasses) {
  // Bounds no gain can meet: every pass is capped below the lower bound.
  WriteProfileInt(kScannerSection, "GrayGainMin", 100);
  WriteProfileInt(kScannerSection, "Gain Max", 50);
  Connect("frontend=1");
  Mode(1);
  scanner_.AdjustOffsetDark();
  scanner_.TakeSent();
  const auto error = Failure([&] { scanner_.AdjustGainWhite(); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->GetErrorMessage(), "Adjustment failed.");
  EXPECT_EQ(Scans(scanner_), 32);
  EXPECT_LE(scanner_.gain[kEntryCurrent].b[0], 50);
}

TEST_F(AdjustSensors, ADarkLevelInTheBandKeepsTheOffsetAndOneAboveIsCorrectedByTheFormula) {
  Connect("frontend=1");
  Mode(1);
  // At offset 10 the dark reads some hundreds: above the band.
  const int g = scanner_.gain[kEntryCurrent].b[0];
  scanner_.AdjustOffsetDark();
  const int front = scanner_.ChannelLevel(0);
  ASSERT_GT(front, 200);
  const int corrected = scanner_.offset[kEntryCurrent].b[0];
  EXPECT_EQ(corrected, (335 - g) * (front - 10) * 2000 / 2743650);
  EXPECT_EQ(scanner_.offset[kEntryCurrent].b[3], corrected);  // and its colour copies
  EXPECT_EQ(scanner_.offset[kEntrySaved].b[0], corrected);
  // Within a band that takes it in, VBOffsetMin stays.
  WriteProfileInt(kScannerSection, "Offset ADJ Max Data", 2000);
  WriteProfileInt(kScannerSection, "VBOffsetMin", 12);
  scanner_.AdjustOffsetDark();
  EXPECT_EQ(scanner_.offset[kEntryCurrent].b[0], 12);
  EXPECT_EQ(scanner_.offset[kEntryCurrent].b[1], 12);
  EXPECT_EQ(scanner_.offset[kEntryCurrent].b[2], 0);  // no third channel from the feeder
  // A dark below the band's lower edge on the front fails.
  WriteProfileInt(kScannerSection, "Offset ADJ Min Data", 3000);
  const auto error = Failure([&] { scanner_.AdjustOffsetDark(); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->GetErrorMessage(), "Adjustment failed.");
}

TEST_F(AdjustSensors, ADeadChannelsLedRunsToFullPowerAndTheOthersStayWithinReach) {
  Connect("frontend=1 deadchannel=front:green");
  Mode(3);
  scanner_.AdjustLED();
  // Without light the first pass divides by 1: start level x target, at
  // most 8191, where the channel stops.
  EXPECT_EQ(scanner_.group[kGroupSavedFront].w[1], 8191);
  EXPECT_LT(scanner_.group[kGroupSavedBack].w[1], 4000);
  EXPECT_LT(scanner_.group[kGroupSavedFront].w[0], 4000);
  EXPECT_GT(scanner_.group[kGroupSavedFront].w[0], 1);
  // The current block holds channel 0's (red) result, the others cleared.
  EXPECT_EQ(scanner_.group[kGroupCurrentFront].w[0], scanner_.group[kGroupSavedFront].w[0]);
  EXPECT_EQ(scanner_.group[kGroupCurrentFront].w[1], 0);
}

TEST_F(AdjustSensors, TheLedAdjustmentLeavesTheFlatbedAlone) {
  Connect();
  Mode(3);
  scanner_.windowMode = kSourceFlatbed;
  for (int tag = 23; tag <= 34; ++tag) scanner_.ApplyMessage(tag, 77);
  const CSetting before(scanner_);
  scanner_.AdjustLED();
  EXPECT_TRUE(scanner_.TakeSent().empty());
  EXPECT_EQ(std::memcmp(&before.Record(), &scanner_.Record(), sizeof(tagSETTING)), 0);
}

}  // namespace
