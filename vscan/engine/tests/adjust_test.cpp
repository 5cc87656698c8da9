// The adjust data's light-power interpolation and the analog front end's
// offset and gain model.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/TovRegistry.h"
#include "emulated_device_fixture.h"
#include "engine/TovVSRuva.h"
#include "home_fixture.h"
#include "ruva_device_fixture.h"
#include "vscan/exports.h"

namespace adjust_test {

using Field = CTovAdjustData::Field;

// Measurement pairs by their place in the record.
constexpr int kTargetFront = 12, kTargetBack = 13;
// The dark pairs mirror the reference pairs eight places further on: 14 goes with 22 and 18 with
// 26. In each group the grey pair comes first, then red, green and blue, so a colour is reached by
// adding 0 to 2 to the red index.
constexpr int kReferenceFront = 14, kReferenceRedFront = 15, kReferenceGreenFront = 16, kReferenceBlueFront = 17;
constexpr int kReferenceBack = 18, kReferenceRedBack = 19, kReferenceGreenBack = 20, kReferenceBlueBack = 21;
constexpr int kReferenceDarkFront = 22, kReferenceDarkRedFront = 23;
constexpr int kReferenceDarkBack = 26;

// The front end's amplification for a gain code, as the emulated device
// applies it.
double AnalogGain(uint32_t g) { return (3.0 * g + 656.0) / (351.0 - g); }

// The power comes before the level. Swapping the two would still compile, as both are plain
// integers.
void SetPair(CTovAdjustData& d, int pair, int32_t power, int32_t level) { d.m_Measurements[pair] = {power, level}; }

void SetGeneral(const char* name, uint32_t value) {
  platform::RegKey general;
  // A failed ASSERT in a helper leaves only the helper; the calling test runs on with the value
  // unset.
  ASSERT_TRUE(OpenUserRegKey(GetRegKeyPath() + "\\" + kRegSubKeyGeneral, general));
  WriteRegDword(value, name, general);
}

// --- the front end's model ------------------------------------------------------

TEST(FrontEndModel, FeederOffsetMovesWithTheDarkLevelAndStaysACode) {
  struct Case {
    int64_t level, target, gain, offset;
    uint32_t expected;
  };
  // The factor 251 is 351 less the gain of 100. Raising gives 3915600 / 382400 = 10, so 80;
  // lowering by 46 levels gives 1801176 / 382400 = 4, so 66. The quotient is cut, not rounded.
  const Case cases[] = {
      {96, 96, 100, 70, 70},      // at the target the offset stays
      {196, 96, 100, 70, 70 + 100 * 251 * 156 / (1200 * 100 + 262400)},  // above: raised
      {50, 96, 100, 70, 70 - 46 * 251 * 156 / (1200 * 100 + 262400)},    // below: lowered
      {0, 4000, 1, 3, 0},         // never below 0
      {4095, 0, 1, 250, 255},     // never above 255
      // (65535 - 96) * 351 * 156 passes 32 bits; a 32-bit product would wrap.
      {65535, 96, 0, 0, 255},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CTovVSRuva::FeederOffsetStep(c.level, c.target, c.gain, c.offset), c.expected)
        << c.level << " " << c.target << " " << c.gain << " " << c.offset;
}

TEST(FrontEndModel, FlatbedOffsetFollowsItsOwnConstants) {
  EXPECT_EQ(CTovVSRuva::FlatbedOffsetStep(96, 96, 30, 40), 40u);
  // 51000000 / 1371825 is cut to 37, which makes 77. Ten times the distance would add 371 and is
  // held at 255 in the next check.
  EXPECT_EQ(CTovVSRuva::FlatbedOffsetStep(196, 96, 35, 40), 40u + 100 * 300 * 1700 / 1371825);
  EXPECT_EQ(CTovVSRuva::FlatbedOffsetStep(1096, 96, 35, 40), 255u);
  EXPECT_EQ(CTovVSRuva::FlatbedOffsetStep(0, 4095, 35, 40), 0u);
}

TEST(FrontEndModel, GainStepKeepsAtTargetAndReachesItOnTheDevicesFrontEnd) {
  // Gain 250 is close to the top on purpose: even there half the target must still raise the code,
  // with at most five codes left.
  for (const int gain : {1, 40, 100, 200, 250}) {
    EXPECT_EQ(CTovVSRuva::GainStep(3072, 3072, gain), static_cast<uint32_t>(gain)) << gain;
    const uint32_t raised = CTovVSRuva::GainStep(1536, 3072, gain);
    EXPECT_GT(raised, static_cast<uint32_t>(gain)) << "half the target raises gain " << gain;
  }
  // The emulated front end amplifies as (3g + 656) / (351 - g): one step
  // brings a white level to the target within what one code moves it.
  for (const int gain : {1, 60, 150}) {
    for (const int white : {1800, 2600}) {
      const uint32_t next = CTovVSRuva::GainStep(white, 3072, gain);
      ASSERT_LE(next, 255u);
      // The white level is rescaled by the ratio of the two amplifications, which predicts what
      // the device would measure with the new code.
      const double after = white * AnalogGain(next) / AnalogGain(gain);
      const double oneCode = white * AnalogGain(next + 1) / AnalogGain(gain) - after;
      // The step must round down. For gain 1 and white 1800 the exact code is about 75.95: code 75
      // gives 3051.6 and is right, while 76 would give 3073.1 and overshoot. The check below makes
      // sure that the next code does reach the target, so the step is not too small either.
      EXPECT_LE(after, 3072 + 0.5) << gain << " " << white;
      EXPECT_GT(after + oneCode, 3072 - 0.5) << gain << " " << white;
    }
  }
  // 351 x 65535 x 1421 passes 32 bits.
  EXPECT_EQ(CTovVSRuva::GainStep(65535, 65535, 255), 255u);
  EXPECT_EQ(CTovVSRuva::GainStep(0, 0, 17), 17u) << "nothing to aim at keeps the gain";
  // A level this far below its target asks for more than the front end has, so the code stops at
  // 255.
  EXPECT_EQ(CTovVSRuva::GainStep(10, 4095, 1), 255u);
}

TEST(FrontEndModel, TwoLevelsTakeEverySecondSampleCountedFromTheEnd) {
  // Positions 0, 2, 4 of five samples are an even distance from the last
  // and take no part.
  const uint16_t five[] = {1, 50, 2, 40, 3};
  uint32_t first = 0, second = 0;
  CTovVSRuva::TwoLevelsOfEverySecondSample(five, 5, true, first, second);
  EXPECT_EQ(first, 50u);
  EXPECT_EQ(second, 40u);
  // Minima start from samples 0 and 1; a sample lowers the second level
  // before it may lower the first.
  const uint16_t six[] = {900, 800, 300, 100, 900, 500};  // 100 and 500 take no part
  CTovVSRuva::TwoLevelsOfEverySecondSample(six, 6, false, first, second);
  EXPECT_EQ(first, 900u);
  EXPECT_EQ(second, 300u);
  // An empty line must set both results to 0; they still hold 900 and 300 from the call before, so
  // leaving them untouched would fail.
  CTovVSRuva::TwoLevelsOfEverySecondSample(six, 0, false, first, second);
  EXPECT_EQ(first, 0u);
  EXPECT_EQ(second, 0u);
}

// --- the light power ------------------------------------------------------------

TEST(LightPower, InterpolatesToTheTargetLevel) {
  struct Case {
    const char* what;
    int32_t powerA, levelA, powerB, levelB, target;
    int32_t power, levelZero;
  };
  // In the first row the power falls by 600 over 1500 levels, so 1250 needs 200 + 750 * 600 / 1500
  // = 500, and level 0 is met at power 0. In the second, 166.7 is cut to 166 and the level-zero
  // power 33.3 to 33. Equal levels would divide by zero, so that row expects the dark pair's power
  // and a level-zero power of 0.
  const Case cases[] = {
      {"on the line", 800, 2000, 200, 500, 1250, 500, 0},
      {"truncated toward zero", 700, 2000, 200, 500, 1000, 200 + 500 * 500 / 1500, (2000 * 200 - 500 * 700) / 1500},
      {"equal levels: the dark reference's power", 800, 700, 200, 700, 3000, 200, 0},
      // 8191 x 65535 passes 32 bits.
      {"large products", 8191, 65535, 0, 1, 65535, 8191, 0},
  };
  for (const Case& c : cases) {
    CTovAdjustData d;
    SetPair(d, kReferenceFront, c.powerA, c.levelA);
    SetPair(d, kReferenceDarkFront, c.powerB, c.levelB);
    SetPair(d, kTargetFront, 0, c.target);
    SetPair(d, kTargetBack, 0, 1);  // the back's target must not count for the front
    EXPECT_EQ(CTovVSRuva::GetLightPower(d, true, kReferenceFront, kReferenceDarkFront), c.power) << c.what;
    EXPECT_EQ(CTovVSRuva::GetLevelZeroPower(d, kReferenceFront, kReferenceDarkFront), c.levelZero) << c.what;
  }
}

TEST(LightPower, ConvertsToTheOriginalModesPower) {
  struct Case {
    const char* what;
    uint32_t mode, frontCode, backCode;
    TovSide side;
    int32_t power, zero, expected;
  };
  // Only the part above the level-zero power is shared out. Of 400 with a zero of 100, grey
  // without a filter takes 100 + 300 / 3 = 200, an emphasis colour 100 + 300 / 2 = 250, and colour
  // or a drop-out colour the full 400. A power below the level-zero power is raised to it.
  const Case cases[] = {
      {"grey without filter", 1, 0, 0, FRONT, 400, 100, 200},
      {"colour", 2, 0, 0, FRONT, 400, 100, 400},
      {"drop-out colour of the back", 1, 0, 2, BACK, 400, 100, 400},
      {"emphasis colour", 1, 5, 0, FRONT, 400, 100, 250},
      {"another side's filter", 1, 5, 0, BACK, 400, 100, 200},
      {"below the level-zero power", 2, 0, 0, FRONT, 50, 100, 100},
  };
  for (const Case& c : cases) {
    // Front first, then back; the handler picks the code by the side it is asked about, so a
    // filter on one side must not change the other.
    const uint32_t codes[2] = {c.frontCode, c.backCode};
    CLightAdjustModeHandler handler(c.mode, 300, codes);
    EXPECT_EQ(handler.ConvertPower(c.power, c.zero, c.side), c.expected) << c.what;
  }
  const uint32_t none[2] = {0, 0};
  EXPECT_EQ(CLightAdjustModeHandler(2, 300, none).GetPowerLimit(), 850);
  EXPECT_EQ(CLightAdjustModeHandler(2, 600, none).GetPowerLimit(), 1700);
  // 400 dpi has no limit of its own, and the answer is 0.
  EXPECT_EQ(CLightAdjustModeHandler(2, 400, none).GetPowerLimit(), 0);
}

TEST(LightPower, FilterCodeFromDropOutAndEmphasis) {
  struct Case {
    uint32_t dropOut, emphasis, code;
  };
  // Drop-out colours 1 to 3 keep their number, emphasis colours 1 to 3 become 4 to 6. Drop-out
  // goes first: with 3 and 2 the code is 3, and an unknown drop-out of 7 gives 0 even though the
  // emphasis of 2 is valid.
  const Case cases[] = {{0, 0, 0}, {1, 0, 1}, {3, 2, 3}, {0, 1, 4}, {0, 3, 6}, {7, 2, 0}, {0, 9, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(CLightAdjustModeHandler::FilterCode(c.dropOut, c.emphasis), c.code) << c.dropOut << " " << c.emphasis;
}

// References of one side that interpolate to `red`, `green` and `blue`.
void SetColourReferences(CTovAdjustData& d, bool front, int32_t red, int32_t green, int32_t blue) {
  const int reference = front ? kReferenceRedFront : kReferenceRedBack;
  // The back's dark red pair is 27, four places after the front's 23, since each side has four
  // dark pairs.
  const int dark = front ? kReferenceDarkRedFront : kReferenceDarkRedFront + 4;
  const int32_t powers[3] = {red, green, blue};
  // The target equals the level of the references and the dark pairs are 0 and 0, so the
  // interpolation returns each given power unchanged: 3400 * 2000 / 2000 = 3400.
  SetPair(d, front ? kTargetFront : kTargetBack, 0, 2000);
  for (int c = 0; c < 3; ++c) {
    SetPair(d, reference + c, powers[c], 2000);
    SetPair(d, dark + c, 0, 0);
  }
}

TEST(LightPower, ColourPowersAreLimitedPerSide) {
  const uint32_t none[2] = {0, 0};
  CTovAdjustData d;
  // The front's largest power is twice the 600 dpi limit, so the whole side is halved and the
  // colours keep their ratio. The back's largest is 1500 and stays as it is, which shows that one
  // side's scaling does not touch the other.
  SetColourReferences(d, true, 3400, 1700, 850);
  SetColourReferences(d, false, 1000, 1200, 1500);
  CLightAdjustModeHandler handler(2, 600, none);
  ASSERT_TRUE(CTovVSRuva::SetLedPowers(d, handler, true));
  const uint32_t front[] = {1700, 1700, 850, 850, 425, 425};  // halved to the 600 dpi limit
  const uint32_t back[] = {1000, 1000, 1200, 1200, 1500, 1500};  // within it
  for (int i = 0; i < 6; ++i) {
    // The expected values go in pairs, the LED and its opposite one for each colour. Index 3 is
    // the opposite green LED, where the front expects 850; the back's field lies 8 further on.
    const int field = (i % 2 == 0 ? Field::Feeder_Front_LED_Red : Field::Feeder_Front_OppositeLED_Red) + i / 2;
    EXPECT_EQ(d.GetAdjustField(field), front[i]) << field;
    EXPECT_EQ(d.GetAdjustField(field + 8), back[i]) << field + 8;
  }
  // A lamp that cannot reach its target is driven no further than its
  // LEDs go, then limited with the others; a power below zero is none.
  SetColourReferences(d, true, 70000, 2000, -50);
  CLightAdjustModeHandler limited(2, 300, none);
  ASSERT_TRUE(CTovVSRuva::SetLedPowers(d, limited, true));
  const uint32_t clamped[] = {850, 850, 850 * 2000 / 8191, 850 * 2000 / 8191, 0, 0};
  for (int i = 0; i < 6; ++i) {
    const int field = (i % 2 == 0 ? Field::Feeder_Front_LED_Red : Field::Feeder_Front_OppositeLED_Red) + i / 2;
    EXPECT_EQ(d.GetAdjustField(field), clamped[i]) << field;
  }
}

TEST(LightPower, GreyPowersAreOneConvertedPowerPerSideWithoutLimit) {
  const uint32_t none[2] = {0, 0};
  CTovAdjustData d;
  SetPair(d, kTargetFront, 0, 3000);
  SetPair(d, kTargetBack, 0, 2000);
  // The front's target of 3000 needs 6100, with a level-zero power of 100. The back's target of
  // 2000 needs 500, and its level-zero power is (2000 * 200 - 500 * 500) / 1500 = 100.
  SetPair(d, kReferenceFront, 6100, 3000);
  SetPair(d, kReferenceDarkFront, 100, 0);
  SetPair(d, kReferenceBack, 500, 2000);
  SetPair(d, kReferenceDarkBack, 200, 500);
  CLightAdjustModeHandler handler(1, 300, none);
  ASSERT_TRUE(CTovVSRuva::SetLedPowers(d, handler, false));
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(d.GetAdjustField(Field::Feeder_Front_LED_Red + i), 2100u);  // 100 + 6000 / 3, above 850
    EXPECT_EQ(d.GetAdjustField(Field::Feeder_Back_LED_Red + i), 233u);    // 100 + 400 / 3 (level zero 100)
  }
}

// --- the block ------------------------------------------------------------------

TEST(AdjustBlock, FieldRangeInEitherDirectionStopsAtAFieldThatDoesNotFit) {
  CTovAdjustData d;
  // The start may lie above the end; the range then runs downwards and includes both ends.
  ASSERT_TRUE(CTovVSRuva::SetAdjustFieldRange(d, Field::Feeder_Back_OppositeLED_Blue, Field::Feeder_Back_LED_Red, 4000));
  for (int f = Field::Feeder_Back_LED_Red; f <= Field::Feeder_Back_OppositeLED_Blue; ++f)
    EXPECT_EQ(d.GetAdjustField(f), 4000u);
  // The field just below the range still has its default of 1, so the run stopped where it should.
  EXPECT_EQ(d.GetAdjustField(Field::Feeder_Back_Gain), 1u);
  // The LED field takes 300; the gain byte after it cannot.
  EXPECT_FALSE(CTovVSRuva::SetAdjustFieldRange(d, Field::Feeder_Front_LED_Red, Field::Feeder_Front_Offset, 300));
  EXPECT_EQ(d.GetAdjustField(Field::Feeder_Front_LED_Red), 300u);
  EXPECT_EQ(d.GetAdjustField(Field::Feeder_Front_Offset), 1u);
}

class AdjustTargetsTest : public OwnHomeTest {};

TEST_F(AdjustTargetsTest, LightTargetsFollowTheRate) {
  CTovVSRuva s;
  CTovAdjustData d;
  SetPair(d, 8, 0, 100);     // Dark_Front
  SetPair(d, 9, 0, 200);     // Dark_Back
  SetPair(d, 10, 8191, 4100);  // Saturate_Front
  SetPair(d, 11, 8191, 3200);  // Saturate_Back
  // The target lies at 75 percent of the way from dark to saturation unless "LightTargetRate" says
  // otherwise: 100 + 3000 = 3100 for the front and 200 + 2250 = 2450 for the back.
  s.SetLightTargets(d);
  EXPECT_EQ(d.m_Measurements[kTargetFront].level, 100 + 4000 * 75 / 100);
  EXPECT_EQ(d.m_Measurements[kTargetBack].level, 200 + 3000 * 75 / 100);
  SetGeneral("LightTargetRate", 50);
  s.SetLightTargets(d);
  EXPECT_EQ(d.m_Measurements[kTargetFront].level, 2100);
  // Only the level is a target; the power of the pair stays 0.
  EXPECT_EQ(d.m_Measurements[kTargetFront].power, 0);
}

TEST_F(AdjustTargetsTest, OffsetTargetsFallBackToTheMoreGeneralValue) {
  CTovVSRuva s;
  CTovAdjustData d;
  ASSERT_TRUE(d.SetAdjustField(Field::Feeder_Front_Gain, 100));
  ASSERT_TRUE(d.SetAdjustField(Field::Feeder_Front_Offset, 70));
  // The method is given a dark level equal to the target expected to be in force. The offset then
  // stays at 70, and with a different target it would move, so an unchanged code proves which
  // value was taken.
  s.SetFeederOffset(d, FRONT, 96);
  EXPECT_EQ(d.GetAdjustField(Field::Feeder_Front_Offset), 70u) << "96 is the default target";
  SetGeneral("OffsetAdjTarget", 120);
  s.SetFeederOffset(d, FRONT, 120);
  EXPECT_EQ(d.GetAdjustField(Field::Feeder_Front_Offset), 70u);
  // The feeder's own value now wins over the general 120, which is still set.
  SetGeneral("OffsetAdjTarget.Feeder", 50);
  s.SetFeederOffset(d, FRONT, 50);
  EXPECT_EQ(d.GetAdjustField(Field::Feeder_Front_Offset), 70u);
  s.SetFeederOffset(d, BACK, 50);
  EXPECT_EQ(d.GetAdjustField(Field::Feeder_Back_Offset), 1u) << "the back's dark level was below target already";

  // Flatbed grey: both halves get the smaller of their two codes, each
  // from its own target.
  SetGeneral("OffsetAdjTarget.Flatbed.Gray.Even", 200);
  const uint16_t line[] = {0, 300, 0, 150};  // odd-distance samples: 300 (first level), 150 (second)
  s.SetFlatbedOffsets(d, line, 4, false);
  const uint32_t t = CTovVSRuva::FlatbedOffsetStep(300, 120, 1, 1);
  const uint32_t e = CTovVSRuva::FlatbedOffsetStep(150, 200, 1, 1);
  EXPECT_EQ(d.GetAdjustField(Field::Flatbed_Offset_Gray_Odd), std::min(t, e));
  EXPECT_EQ(d.GetAdjustField(Field::Flatbed_Offset_Gray_Even), std::min(t, e));
}

TEST_F(AdjustTargetsTest, FlatbedColourGainsTakeEachColoursLargestSample) {
  CTovVSRuva s;
  CTovAdjustData d;
  SetGeneral("GainAdjTarget.Flatbed.Color.Green", 2000);
  // The samples are interleaved by pixel, red, green, blue: the largest are 1536, 2000 and 3072.
  // Green meets its own target of 2000 and blue the default 3072, so both keep gain 1, while red
  // has to be raised.
  const uint16_t line[] = {1000, 2000, 3072, 1536, 100, 200};
  s.SetFlatbedGains(d, line, 6, true);
  EXPECT_EQ(d.GetAdjustField(Field::Flatbed_Gain_Red), CTovVSRuva::GainStep(1536, 3072, 1));
  EXPECT_EQ(d.GetAdjustField(Field::Flatbed_Gain_Green), CTovVSRuva::GainStep(2000, 2000, 1));
  EXPECT_EQ(d.GetAdjustField(Field::Flatbed_Gain_Blue), CTovVSRuva::GainStep(3072, 3072, 1));
}

TEST_F(AdjustTargetsTest, DumpWritesEveryFieldAndPair) {
  ASSERT_TRUE(CTovTraceLog::Instance().Open("adjust.log"));
  CTovAdjustData d;
  ASSERT_TRUE(d.SetAdjustField(Field::Feeder_Back_LED_Green, 1234));
  SetPair(d, 27, 200, 345);  // ReferenceDarkRed_Back
  CTovVSRuva::DumpAdjustData(d);
  const std::vector<std::string> lines = TraceTexts(Temp("adjust.log"));
  // The opening line, eight feeder lines, ten flatbed lines, "Result", thirty pairs and the
  // closing line. A new field or pair moves the fixed line numbers below.
  ASSERT_EQ(lines.size(), 1u + 8 + 10 + 1 + 30 + 1);
  EXPECT_EQ(lines.front(), "CTovAdjustData------------------------------------------->");
  EXPECT_EQ(lines[1], "\tFeeder_Front_Offset = 1");
  // One line shows the three colours of a group, so the green value stands in the middle.
  EXPECT_EQ(lines[7], "\tFeeder_Back_LED = (0, 1234, 0)");
  EXPECT_EQ(lines[9], "\tFlatbed_Offset_Red = 1");
  EXPECT_EQ(lines[19], "\tResult");
  EXPECT_EQ(lines[20], "\tCurrent_Front (Power = 0, Level = 0)");
  EXPECT_EQ(lines[21], "\tCurrent_Back (Power = 0, Level = 0)");
  EXPECT_EQ(lines[45], "\tReferenceDarkRed_Back (Power = 200, Level = 345)");
  EXPECT_EQ(lines.back(), "CTovAdjustData<-------------------------------------------");
}

// --- the measuring mode on the emulated device --------------------------------------

using Bytes = std::vector<uint8_t>;
using W = CTovWindowData;

class ModeHandlerDeviceTest : public RuvaOnDeviceTest {
 protected:
  void SetUp() override {
    RuvaOnDeviceTest::SetUp();
    SelectUnits();
  }
  void SendPage(const Bytes& page) { ASSERT_EQ(Write({0xD6, 0x10, 0, 0, 20, 0}, page), 0); }
  static Bytes Page(uint8_t code) {
    Bytes bytes(20, 0);
    bytes[4] = code;
    // The length counts the bytes after it: 20 less the first 6 is 14.
    bytes[5] = 14;
    return bytes;
  }
  // 0x25 is GET WINDOW, with the window's id in byte 5 of the command. Byte 33 of the 52 returned
  // is the image composition.
  uint8_t HeldComposition(uint8_t id) { return device_.Direct({0x25, 0, 0, 0, 0, id, 0, 0, 52, 0}, 52)[33]; }
  Bytes HeldPage(uint8_t code) { return device_.Direct({0xD5, 0, code, 0, 20, 0}, 20); }
};

TEST_F(ModeHandlerDeviceTest, GreyWithFiltersIsMeasuredInColourAndPutBack) {
  Bytes readControl = Page(0x32);
  readControl[6] = 2;  // duplex
  SendPage(readControl);
  SendWindow(0, 600, W::kCompositionGray);
  SendWindow(1, 600, W::kCompositionGray);
  Bytes filter = Page(0x36);
  filter[11] = 2;  // front: drop out green
  filter[14] = 1;  // back: emphasise red
  SendPage(filter);
  const Bytes heldFilter = HeldPage(0x36);
  // These two checks make the comparison at the end meaningful: had the device dropped the
  // filters, an empty page would equal an empty page.
  ASSERT_EQ(heldFilter[11], 2);
  ASSERT_EQ(heldFilter[14], 1);
  {
    // Building the handler switches the device to colour without filters, and its destructor puts
    // back what was there. The block around it ends its life before the checks that follow.
    CLightAdjustModeHandler handler(*scanner_);
    EXPECT_EQ(handler.m_orgColorMode, 1u);
    EXPECT_EQ(handler.GetPowerLimit(), 1700);
    for (const uint8_t id : {0, 1}) EXPECT_EQ(HeldComposition(id), W::kCompositionColor) << int(id);
    EXPECT_EQ(HeldPage(0x36), Page(0x36)) << "no colour filter while measuring";
    // The front drops out one colour, the back emphasises one: one LED
    // colour lights the first, two the second.
    EXPECT_EQ(handler.ConvertPower(700, 100, FRONT), 700);
    // Emphasis shares the part above the level-zero power between two colours: 100 + 600 / 2 =
    // 400.
    EXPECT_EQ(handler.ConvertPower(700, 100, BACK), 400);
  }
  for (const uint8_t id : {0, 1}) EXPECT_EQ(HeldComposition(id), W::kCompositionGray) << int(id);
  EXPECT_EQ(HeldPage(0x36), heldFilter);
  // The scanner's own copy must be grey again as well, or it would no longer match the device.
  EXPECT_EQ(scanner_->GetColorMode(SCANNER, FRONT), 1u);
}

TEST_F(ModeHandlerDeviceTest, ColourWithoutFiltersSendsNothing) {
  SendWindow(0, 300, W::kCompositionColor);
  // Cleared after the window is sent, so what the log holds later comes from the handler alone.
  device_.forwarded.clear();
  {
    CLightAdjustModeHandler handler(*scanner_);
    EXPECT_EQ(handler.m_orgColorMode, 2u);
    EXPECT_EQ(handler.GetPowerLimit(), 850);
  }
  // Checked after the block, so it covers the destructor too: a handler that changed nothing must
  // not put anything back.
  EXPECT_TRUE(device_.forwarded.empty());
  EXPECT_EQ(HeldComposition(0), W::kCompositionColor);
}

}  // namespace adjust_test
