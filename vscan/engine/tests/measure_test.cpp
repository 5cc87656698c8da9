// The measuring adjustments on the emulated device: light measurements that
// leave the block as it was, the light adjustment's measuring mode, and the
// switches and trace files of the offset and gain steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "emulated_device_fixture.h"
#include "engine/TovCdbData.h"
#include "engine/TovRegistry.h"
#include "engine/TovVSRuva.h"
#include "engine/TovVSRuvaMeasure.h"
#include "ruva_adjust_fixture.h"
#include "test_support.h"
#include "vscan/exports.h"

namespace measure_test {

using Bytes = std::vector<uint8_t>;
using W = CTovWindowData;
using Field = CTovAdjustData::Field;
using namespace ruva;

Bytes Get(const CTovCdbData& block) { return Bytes(block.Bytes().begin(), block.Bytes().end()); }

size_t Count(const Bytes& codes, uint8_t code) { return static_cast<size_t>(std::count(codes.begin(), codes.end(), code)); }

size_t Lines(const std::filesystem::path& file) {
  const std::string text = vxtest::ReadFile(file);
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// The pages and windows, then the one-line adjustment windows.
class MeasureTest : public RuvaAdjustTest {
 protected:
  void Prepare(uint32_t composition, bool duplex, uint8_t frontDropOut = 0) {
    Windows(300, composition, duplex, frontDropOut);
    ASSERT_EQ(scanner_->PrepareScanSettings(), 0);
    ASSERT_EQ(scanner_->PrepareAdjustOneline(), 0);
  }
};

TEST_F(MeasureTest, AMeasurementLeavesTheBlockAsItWas) {
  Prepare(W::kCompositionColor, true);
  CTovAdjustData data;
  data.SetAdjustField(Field::Feeder_Front_LED_Green, 1234);
  const Bytes before = Get(data);
  struct Case {
    int32_t power;
    uint32_t flags;
    int32_t recorded;
  };
  // Dark at 0, lit at 600, lit with the block's own LEDs.
  const Case cases[] = {{0, 0, 0}, {600, 1, 600}, {-1, 0x8001, -1}};
  int32_t levels[3] = {};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(scanner_->MeasureLight(data, cases[i].power, cases[i].flags), 0);
    EXPECT_EQ(Get(data), before);
    for (int pair = Current_Front; pair <= CurrentBlue_Back; ++pair)
      EXPECT_EQ(data.m_Measurements[pair].power, cases[i].recorded) << pair;
    levels[i] = data.m_Measurements[Current_Front].level;
    // The overall level is the brightest (lit) or darkest (dark) plane's.
    const auto& m = data.m_Measurements;
    const int32_t planes[] = {m[CurrentRed_Front].level, m[CurrentGreen_Front].level, m[CurrentBlue_Front].level};
    EXPECT_EQ(levels[i], cases[i].flags & 1 ? *std::max_element(planes, planes + 3)
                                             : *std::min_element(planes, planes + 3));
    EXPECT_GT(m[CurrentRed_Back].level, 0);
  }
  EXPECT_GT(levels[1], levels[0] + 500);
  // Only green lit in the last measurement.
  EXPECT_GT(data.m_Measurements[CurrentGreen_Front].level, data.m_Measurements[CurrentRed_Front].level + 500);

  // A reference copies the measurement with the powers that lit it.
  ASSERT_EQ(scanner_->MeasureReference(data), 0);
  EXPECT_EQ(data.m_Measurements[ReferenceGreen_Front].power, 1234);
  EXPECT_EQ(data.m_Measurements[ReferenceRed_Front].power, 0);
  EXPECT_EQ(data.m_Measurements[ReferenceGreen_Front].level, data.m_Measurements[CurrentGreen_Front].level);
  ASSERT_EQ(scanner_->MeasureReferenceDark(data, 200), 0);
  for (int pair = ReferenceDark_Front; pair <= ReferenceDarkBlue_Back; ++pair)
    EXPECT_EQ(data.m_Measurements[pair].power, 200) << pair;
}

TEST_F(MeasureTest, AFailedMeasurementRestoresTheBlock) {
  Prepare(W::kCompositionGray, false);
  CTovAdjustData data;
  const Bytes before = Get(data);
  device_->InjectFault(devsim::Fault::NotReady);
  EXPECT_NE(scanner_->MeasureLight(data, 700, 1), 0);
  device_->ClearFault(devsim::Fault::NotReady);
  EXPECT_EQ(Get(data), before);
}

TEST_F(MeasureTest, TheLightAdjustmentPutsTheScannerBack) {
  // Grey with a drop-out colour: measured in colour without the filter.
  Prepare(W::kCompositionGray, true, 2);
  const Bytes windows[2] = {Get(scanner_->m_WindowData[SCANNER][FRONT]), Get(scanner_->m_WindowData[SCANNER][BACK])};
  const Bytes filter = Get(scanner_->m_FilterControl[SCANNER]);
  CTovAdjustData data;
  ASSERT_EQ(scanner_->AdjustLight(data), 0);
  EXPECT_EQ(Get(scanner_->m_WindowData[SCANNER][FRONT]), windows[0]);
  EXPECT_EQ(Get(scanner_->m_WindowData[SCANNER][BACK]), windows[1]);
  EXPECT_EQ(Get(scanner_->m_FilterControl[SCANNER]), filter);
  // Measured in colour: a power per colour, within the 300 dpi limit.
  for (int side = 0; side < 2; ++side) {
    const int first = side == 0 ? Field::Feeder_Front_LED_Red : Field::Feeder_Back_LED_Red;
    for (int led = first; led < first + 6; ++led) {
      EXPECT_GT(data.GetAdjustField(led), 0u) << led;
      EXPECT_LE(data.GetAdjustField(led), 850u) << led;
    }
  }
  // The front keeps only green's light with its drop-out colour: its
  // powers are not cut to a third as the back's are.
  EXPECT_GT(data.GetAdjustField(Field::Feeder_Front_LED_Green), data.GetAdjustField(Field::Feeder_Back_LED_Green));
  // The target lies between the dark and the saturated level.
  const auto& m = data.m_Measurements;
  EXPECT_GT(m[Target_Front].level, m[Dark_Front].level);
  EXPECT_LT(m[Target_Front].level, m[Saturate_Front].level);
}

TEST_F(MeasureTest, TheFlatbedHasNoLightAdjustment) {
  Prepare(W::kCompositionColor, false);
  scanner_->m_ReadControl[DRIVER].SetModeField(CTovDefineScanModeData::Platen, 1);
  CTovAdjustData data;
  const Bytes before = Get(data);
  device_.forwarded.clear();
  ASSERT_EQ(scanner_->AdjustLight(data), 0);
  EXPECT_TRUE(device_.forwarded.empty());
  EXPECT_EQ(Get(data), before);
}

TEST_F(MeasureTest, DebugLightPowerWritesOneLinePerPower) {
  Prepare(W::kCompositionColor, false);
  SetValue("DebugLightPower", 2);
  CTovAdjustData data;
  ASSERT_EQ(scanner_->AdjustLight(data), 0);
  const std::string text = vxtest::ReadFile(Temp("DebugLightPower.log"));
  EXPECT_EQ(Lines(Temp("DebugLightPower.log")), 3u);
  // Powers 0, 1 and 2, each with six levels.
  EXPECT_EQ(text.rfind("0\t", 0), 0u);
  EXPECT_NE(text.find("\n1\t"), std::string::npos);
  EXPECT_NE(text.find("\n2\t"), std::string::npos);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\t'), 18);
}

TEST_F(MeasureTest, DisabledAnaproStepsNeitherSendNorScan) {
  Prepare(W::kCompositionGray, false);
  SetValue("EnableAnaproAdjustment", 0);
  CTovAdjustData data;
  const Bytes before = Get(data);
  device_.forwarded.clear();
  ASSERT_EQ(scanner_->AdjustAnaproOffset(data), 0);
  ASSERT_EQ(scanner_->AdjustAnaproGain(data), 0);
  EXPECT_TRUE(device_.forwarded.empty());
  EXPECT_EQ(Get(data), before);
  // The light adjustment still sends its own blocks.
  ASSERT_EQ(scanner_->AdjustLight(data), 0);
  EXPECT_GT(Count(device_.forwarded, 0xE1), 0u);
}

TEST_F(MeasureTest, OffsetAndGainStepsMoveTowardsTheirTargets) {
  Prepare(W::kCompositionGray, true);
  CTovAdjustData data;
  CTovVSRuva::SetAdjustFieldRange(data, Field::Feeder_Front_LED_Red, Field::Feeder_Back_OppositeLED_Blue, 300);
  data.SetAdjustField(Field::Feeder_Back_Offset, 1);
  data.SetAdjustField(Field::Feeder_Back_Gain, 1);
  ASSERT_EQ(scanner_->AdjustAnaproOffset(data), 0);
  const uint32_t offset = data.GetAdjustField(Field::Feeder_Front_Offset);
  ASSERT_EQ(scanner_->AdjustAnaproGain(data), 0);
  const uint32_t gain = data.GetAdjustField(Field::Feeder_Front_Gain);
  // Both move off the new block's 1, each side on its own.
  EXPECT_NE(offset, 1u);
  EXPECT_NE(gain, 1u);
  EXPECT_NE(data.GetAdjustField(Field::Feeder_Back_Gain), 1u);
}

TEST_F(MeasureTest, TraceAnaproDataWritesNumberedFilesInSimplex) {
  SetValue("TraceAnaproData", 1);
  Prepare(W::kCompositionGray, false);
  CTovAdjustData data;
  CTovVSRuva::SetAdjustFieldRange(data, Field::Feeder_Front_LED_Red, Field::Feeder_Back_OppositeLED_Blue, 300);
  ASSERT_EQ(scanner_->AdjustAnaproOffset(data), 0);
  ASSERT_EQ(scanner_->AdjustAnaproGain(data), 0);
  ASSERT_EQ(scanner_->AdjustAnaproOffset(data), 0);
  const std::filesystem::path temp = Temp("");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(temp)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("TraceAnapro", 0) == 0) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  // The offset and the gain count their own files: two of the one, one of
  // the other, each a line per pixel.
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[0].rfind("TraceAnaproGainData", 0), 0u);
  EXPECT_EQ(names[1].rfind("TraceAnaproOffsetData", 0), 0u);
  EXPECT_EQ(names[2].rfind("TraceAnaproOffsetData", 0), 0u);
  const uint32_t pixels = scanner_->GetImageWidth(SCANNER, FRONT);
  for (const std::string& name : names) EXPECT_EQ(Lines(temp / name), pixels) << name;
}

}  // namespace measure_test
