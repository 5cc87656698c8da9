// The complete adjustment before a scan on the emulated device: it reaches
// its targets for every mode and side, is reused while it may be, and ends
// within its limits with a weak lamp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "emulated_device_fixture.h"
#include "engine/TovCdbData.h"
#include "engine/TovRegistry.h"
#include "engine/TovVSRuva.h"
#include "test_support.h"
#include "ui/filedialog.h"
#include "ui/messagebox.h"
#include "ruva_adjust_fixture.h"
#include "vscan/exports.h"

namespace adjust_image_sensor_test {

using Bytes = std::vector<uint8_t>;
using W = CTovWindowData;
using Field = CTovAdjustData::Field;

// Levels the finished shading lines are held against: the darkest black sample must lie within 24
// of 96, so 72 to 120, and the brightest white one within 6 percent of 3072, so 2888 to 3256.
constexpr uint16_t kOffsetTarget = 96;
constexpr uint16_t kGainTarget = 3072;

// The samples of one plane (0 for a grey line) of an averaged line.
std::vector<uint16_t> Plane(CTovImageRaster& line, int plane) {
  const TovImageInfo& info = line.ImageInfo();
  const size_t width = static_cast<size_t>(info.width);
  // A sample takes two bytes, so the raster's byte size is halved to get the sample count.
  std::vector<uint16_t> all(line.GetSize() / 2);
  std::memcpy(all.data(), line.GetBuffer(), all.size() * 2);
  // A colour line holds its three planes one after the other, not pixel by pixel: at a width of 5,
  // plane 2 starts at sample 10.
  const size_t start = info.samplesPerPixel == 3 ? width * plane : 0;
  // A line too short for the plane gives an empty vector. Min and Max turn that into 0, which
  // misses both targets, so the test fails instead of reading past the end.
  if (all.size() < start + width) return {};
  return std::vector<uint16_t>(all.begin() + start, all.begin() + start + width);
}

uint16_t Min(const std::vector<uint16_t>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }
uint16_t Max(const std::vector<uint16_t>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

// Reads the adjust block from two ends: DeviceAdjustData asks the device for its 32 bytes, Stored
// takes the copy kept in the scanner's record. Stored dereferences the record, so it may be called
// only after an adjustment that succeeded; a failed one leaves no record.
class AdjustImageSensorTest : public RuvaAdjustTest {
 protected:
  // The adjust data the device holds now.
  Bytes DeviceAdjustData() { return device_.Direct({0xE0, 0, 0, 0, 0, 0, 0, 0, 32, 0}, 32); }
  CTovAdjustData& Stored(int slot = 0) { return scanner_->m_AdjustRecord->slot[slot].data; }

};

TEST_F(AdjustImageSensorTest, ReachesItsTargetsForEveryModeAndSide) {
  struct Case {
    uint32_t resolution, composition;
    bool duplex;
  };
  // Both compositions, both resolutions and both duplex settings occur, though not in every
  // combination.
  const Case cases[] = {{300, W::kCompositionColor, false},
                        {300, W::kCompositionGray, false},
                        {300, W::kCompositionColor, true},
                        {600, W::kCompositionGray, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.resolution << " dpi, composition " << c.composition << ", duplex "
                                    << c.duplex);
    Windows(c.resolution, c.composition, c.duplex);
    ASSERT_EQ(scanner_->PrepareScanSettings(), 0);
    ASSERT_EQ(scanner_->AdjustImageSensor(), 0);
    // The scanner is back to the windows the driver asked for, 8 bits a
    // sample.
    EXPECT_EQ(scanner_->m_WindowData[SCANNER][FRONT].GetDataContent(W::BitsPerPixel), 8u);
    EXPECT_EQ(scanner_->m_WindowData[SCANNER][FRONT].GetDataContent(W::ImageComposition), c.composition);
    const CTovAdjustData& data = Stored();
    EXPECT_EQ(DeviceAdjustData(), Bytes(data.Bytes().begin(), data.Bytes().end()));
    // The highest LED power in colour depends on the resolution: 850 at 300 dpi and 1700 at 600
    // dpi.
    const int32_t limit = c.resolution == 300 ? 850 : 1700;
    for (int side = FRONT; side < (c.duplex ? 2 : 1); ++side) {
      SCOPED_TRACE(side == FRONT ? "front" : "back");
      const int base = side == FRONT ? Field::Feeder_Front_Offset : Field::Feeder_Back_Offset;
      // Each side's fields are its offset, its gain and then six LED powers, so the LEDs are base
      // + 2 to base + 7.
      for (int led = base + 2; led < base + 8; ++led) {
        EXPECT_GT(data.GetAdjustField(led), 0u) << led;
        // The limit is checked for colour alone, because a grey power is converted from the
        // measurement without being limited and may lie above it.
        if (c.composition == W::kCompositionColor) {
          EXPECT_LE(data.GetAdjustField(led), static_cast<uint32_t>(limit)) << led;
        }
      }
      // The dark line sits at the offset target, the white reference's
      // brightest pixel at the gain target, every colour lit alike.
      const std::vector<uint16_t> black = Plane(scanner_->m_ShadingBlack[side], 0);
      EXPECT_NEAR(Min(black), kOffsetTarget, 24);
      const int planes = c.composition == W::kCompositionColor ? 3 : 1;
      // Started at opposite ends so that the first plane sets both.
      uint16_t brightest = 0, dimmest = UINT16_MAX;
      for (int p = 0; p < planes; ++p) {
        const uint16_t m = Max(Plane(scanner_->m_ShadingWhite[side], p));
        brightest = std::max(brightest, m);
        dimmest = std::min(dimmest, m);
      }
      EXPECT_NEAR(brightest, kGainTarget, kGainTarget * 6 / 100);
      // With the brightest plane at 3072, the dimmest must exceed 2457. A grey line has one plane,
      // so there the check holds as soon as the line is not black.
      EXPECT_GT(dimmest, brightest * 80 / 100) << "colours lit alike";
    }
  }
}

TEST_F(AdjustImageSensorTest, ReusedWithinItsTimeSpanWithOneBlock) {
  Windows(300, W::kCompositionColor, true);
  ASSERT_EQ(scanner_->PrepareScanSettings(), 0);
  ASSERT_EQ(scanner_->AdjustImageSensor(), 0);
  const Bytes adjusted = DeviceAdjustData();
  const size_t blackBytes = scanner_->m_ShadingBlack[BACK].GetSize();

  // Another block on the device: the reuse must send the stored one.
  CTovAdjustData other;
  // Sends a default block straight to the device, past the record. Without this step the device
  // would still hold the right block and a reuse that sent nothing would go unnoticed.
  ASSERT_EQ(scanner_->SetAdjustData(other), 0);
  device_.forwarded.clear();
  ASSERT_EQ(scanner_->AdjustImageSensor(), 0);
  // A reuse forwards exactly one command, 0xE1, which writes the block. The later tests recognise
  // a reuse by this same one-entry log.
  EXPECT_EQ(device_.forwarded, Bytes{0xE1});
  EXPECT_EQ(DeviceAdjustData(), adjusted);
  // The shading lines are part of what is reused: no scan was made, and the back's line is still
  // there at its old size.
  EXPECT_EQ(scanner_->m_ShadingBlack[BACK].GetSize(), blackBytes);

  // A span of 0 seconds: every scan adjusts.
  SetValue("ReAdjustmentTimeSpan", 0);
  device_.forwarded.clear();
  ASSERT_EQ(scanner_->AdjustImageSensor(), 0);
  // 0x1B is SCAN. More than five of them means that the measuring scans ran again, not just the
  // two shading frames that manual values need.
  EXPECT_GT(std::count(device_.forwarded.begin(), device_.forwarded.end(), 0x1B), 5);
}

TEST_F(AdjustImageSensorTest, TheSpanIsCountedInSecondsFromTheAdjustment) {
  // Static, so that the lambda without captures can read it while the test moves the time on.
  static uint64_t now = 1000000;
  scanner_->m_AdjustClock = [] { return now; };
  Windows(300, W::kCompositionGray, false);
  ASSERT_EQ(scanner_->PrepareScanSettings(), 0);
  ASSERT_EQ(scanner_->AdjustImageSensor(), 0);
  struct Step {
    uint64_t later;
    bool reused;
  };
  // Each full adjustment starts the span again.
  const Step steps[] = {{299, true}, {300, false}, {0, true}, {301, false}};
  for (const Step& s : steps) {
    now += s.later;
    device_.forwarded.clear();
    ASSERT_EQ(scanner_->AdjustImageSensor(), 0);
    EXPECT_EQ(device_.forwarded == Bytes{0xE1}, s.reused) << s.later;
  }
  // A clock set back makes the record old.
  now -= 10;
  device_.forwarded.clear();
  ASSERT_EQ(scanner_->AdjustImageSensor(), 0);
  EXPECT_NE(device_.forwarded, Bytes{0xE1});
}

TEST_F(AdjustImageSensorTest, AChangedGeometryOrColourAdjustsAgain) {
  struct Change {
    const char* what;
    uint32_t resolution, composition;
    uint32_t dropOut;
  };
  // From grey 300 dpi without drop-out colour.
  const Change changes[] = {{"same", 300, W::kCompositionGray, 0},
                            {"resolution", 600, W::kCompositionGray, 0},
                            {"colour", 300, W::kCompositionColor, 0},
                            {"drop-out colour in grey", 300, W::kCompositionGray, 2}};
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    Windows(300, W::kCompositionGray, false);
    // The last row leaves a drop-out colour behind, so the starting state is set again here and
    // does not depend on the order of the rows.
    scanner_->m_FilterControl[SCANNER].SetDropOutColor(FRONT, 0);
    ASSERT_EQ(scanner_->PrepareScanSettings(), 0);
    // Brings the record to the starting geometry. Whether this call measures or reuses depends on
    // the row before, so its commands are not checked and the log is cleared further down.
    ASSERT_EQ(scanner_->AdjustImageSensor(), 0);
    Windows(c.resolution, c.composition, false);
    ASSERT_EQ(scanner_->PrepareScanSettings(), 0);
    // Put directly into the scanner's copy after the preparation, so the adjustment meets it
    // whatever the driver's page says.
    scanner_->m_FilterControl[SCANNER].SetDropOutColor(FRONT, c.dropOut);
    device_.forwarded.clear();
    ASSERT_EQ(scanner_->AdjustImageSensor(), 0);
    // The name is turned into a std::string because comparing two char pointers would compare
    // addresses, not text.
    EXPECT_EQ(device_.forwarded == Bytes{0xE1}, std::string(c.what) == "same");
  }
}

TEST_F(AdjustImageSensorTest, AWeakLampEndsWithinItsLimitsAndShows) {
  // So weak that its target lies beyond the LEDs' range.
  device_->InjectFault(devsim::Fault::WeakLed, devsim::LampFault{0, 1, 0.05});
  Windows(300, W::kCompositionColor, true);
  ASSERT_EQ(scanner_->PrepareScanSettings(), 0);
  ASSERT_EQ(scanner_->AdjustImageSensor(), 0);
  const CTovAdjustData& data = Stored();
  for (int led = Field::Feeder_Front_LED_Red; led <= Field::Feeder_Back_OppositeLED_Blue; ++led) {
    // The back's offset and gain lie between the front's LEDs and the back's, so a loop over both
    // sides has to step over them.
    if (led == Field::Feeder_Back_Offset || led == Field::Feeder_Back_Gain) continue;
    EXPECT_LE(data.GetAdjustField(led), 850u) << led;
  }
  // The weak green is driven hardest and still falls short of the others.
  EXPECT_EQ(data.GetAdjustField(Field::Feeder_Front_LED_Green), 850u);
  const uint16_t green = Max(Plane(scanner_->m_ShadingWhite[FRONT], 1));
  const uint16_t red = Max(Plane(scanner_->m_ShadingWhite[FRONT], 0));
  // Green stays visibly darker in the white line, so a worn lamp shows in the result even though
  // the adjustment reports success. With red at 3000, green must stay below 2700.
  EXPECT_LT(green, red * 90 / 100);

  // The back was not hit.
  EXPECT_LT(data.GetAdjustField(Field::Feeder_Back_LED_Green), 850u);
}

TEST_F(AdjustImageSensorTest, ManualValuesReplaceTheMeasurements) {
  struct Case {
    const char* what;
    uint32_t composition;
    uint32_t feederOffset, frontGain;  // registry values; 0 leaves them unset
    uint32_t led;
  };
  // Colour with only "FeederColorLight" set; grey with the feeder's offset
  // for both sides and a gain for the front only.
  const Case cases[] = {{"colour feeder", W::kCompositionColor, 0, 0, 3000},
                        {"grey feeder", W::kCompositionGray, 7, 9, 1000}};
  SetValue("ManualAdjustAnaproSwitchOn", 1);
  SetValue("FeederColorLight", 3000);
  // With a span of 0 no pass can be answered by the record of the one before.
  SetValue("ReAdjustmentTimeSpan", 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A zero is not written at all, so the colour row runs with the value absent, not with a
    // stored 0.
    if (c.feederOffset != 0) SetValue("FeederOffset", c.feederOffset);
    if (c.frontGain != 0) SetValue("FeederGain.Front", c.frontGain);
    Windows(300, c.composition, true);
    ASSERT_EQ(scanner_->PrepareScanSettings(), 0);
    device_.forwarded.clear();
    ASSERT_EQ(scanner_->AdjustImageSensor(), 0);
    const CTovAdjustData& data = Stored();
    // The six LED fields of the front and of the back; 0 and 1, 8 and 9 are the offsets and gains
    // checked below.
    for (int led : {2, 3, 4, 5, 6, 7, 10, 11, 12, 13, 14, 15}) EXPECT_EQ(data.GetAdjustField(led), c.led) << led;
    EXPECT_EQ(data.GetAdjustField(Field::Feeder_Front_Offset), c.feederOffset);
    EXPECT_EQ(data.GetAdjustField(Field::Feeder_Back_Offset), c.feederOffset);
    EXPECT_EQ(data.GetAdjustField(Field::Feeder_Front_Gain), c.frontGain);
    // "FeederGain.Front" counts for the front alone, while "FeederOffset" without a side counts
    // for both.
    EXPECT_EQ(data.GetAdjustField(Field::Feeder_Back_Gain), 0u);
    EXPECT_EQ(DeviceAdjustData(), Bytes(data.Bytes().begin(), data.Bytes().end()));
    // No measuring scans: the two shading frames only.
    EXPECT_EQ(std::count(device_.forwarded.begin(), device_.forwarded.end(), 0x1B), 2);
    EXPECT_GT(scanner_->m_ShadingWhite[BACK].GetSize(), 0u);
  }
}

TEST_F(AdjustImageSensorTest, ManualFlatbedTakesItsOwnOffsetAndGain) {
  SetValue("ManualAdjustAnaproSwitchOn", 1);
  Windows(300, W::kCompositionGray, false);
  // The platen is chosen in the driver's copy, and SetManualAdjustData is called by itself, so no
  // scan is needed here.
  scanner_->m_ReadControl[DRIVER].SetModeField(CTovDefineScanModeData::Platen, 1);
  CTovAdjustData data;
  scanner_->SetManualAdjustData(data);
  // With no flatbed values set, the defaults are 109 and 100 instead of the feeder's 0, and they
  // land in the front feeder fields.
  EXPECT_EQ(data.GetAdjustField(Field::Feeder_Front_Offset), 109u);
  EXPECT_EQ(data.GetAdjustField(Field::Feeder_Front_Gain), 100u);
  for (int led : {2, 3, 4, 5, 6, 7, 10, 11, 12, 13, 14, 15}) EXPECT_EQ(data.GetAdjustField(led), 1000u) << led;
}

TEST_F(AdjustImageSensorTest, CancelledAdjustmentEmptiesTheShadingAndSendsNothing) {
  Windows(300, W::kCompositionGray, false);
  ASSERT_EQ(scanner_->PrepareScanSettings(), 0);
  ASSERT_EQ(scanner_->AdjustImageSensor(), 0);
  // Makes sure there is something to empty; otherwise the checks at the end would hold without the
  // cancel doing anything.
  ASSERT_GT(scanner_->m_ShadingWhite[FRONT].GetSize(), 0u);
  SetValue("CancelAdjustImageSensor", 1);
  device_.forwarded.clear();
  // Cancelling counts as success, so the scan goes on without shading lines.
  ASSERT_EQ(scanner_->AdjustImageSensor(), 0);
  EXPECT_TRUE(device_.forwarded.empty());
  for (int side = FRONT; side <= BACK; ++side) {
    EXPECT_EQ(scanner_->m_ShadingBlack[side].GetSize(), 0u);
    EXPECT_EQ(scanner_->m_ShadingWhite[side].GetSize(), 0u);
  }
}

TEST_F(AdjustImageSensorTest, ADeviceErrorEndsTheAdjustmentAndTheNextScanSendsItsWindowsAgain) {
  Windows(300, W::kCompositionGray, false);
  ASSERT_EQ(scanner_->PrepareScanSettings(), 0);
  // Set only after the preparation has succeeded, so that the adjustment itself is what meets the
  // error.
  device_->InjectFault(devsim::Fault::NotReady);
  EXPECT_NE(scanner_->AdjustImageSensor(), 0);
  device_->ClearFault(devsim::Fault::NotReady);
  // A failed adjustment leaves no record behind, so there is nothing a later scan could reuse.
  EXPECT_FALSE(scanner_->m_AdjustRecord);
  device_.forwarded.clear();
  ASSERT_EQ(scanner_->PrepareScanSettings(), 0);
  // The scanner's copy still holds the one-line window's depth.
  EXPECT_EQ(std::count(device_.forwarded.begin(), device_.forwarded.end(), 0x24), 1);
}

// The filter's references as it took them.
struct FilterReferences : CTovRuvaFilter {
  // Naming the protected member through the derived struct is allowed and gives a pointer to a
  // member of the base, which can then be applied to a plain CTovRuvaFilter.
  static CTovImageRaster& Black(CTovRuvaFilter& f, int side) { return (f.*&FilterReferences::m_BlackLevel)[side]; }
  static CTovImageRaster& Gains(CTovRuvaFilter& f, int side) { return (f.*&FilterReferences::m_GainTable)[side]; }
};

std::vector<uint16_t> Samples(CTovImageRaster& raster) {
  std::vector<uint16_t> s(raster.GetSize() / 2);
  // An empty raster is skipped, so no copy is made from a buffer that may not exist.
  if (!s.empty()) std::memcpy(s.data(), raster.GetBuffer(), s.size() * 2);
  return s;
}

TEST_F(AdjustImageSensorTest, ASideWithoutShadingLinesMayTakeThemFromFiles) {
  // No adjustment has run in this test yet, so the front has no shading lines and the files may
  // stand in for them.
  Windows(300, W::kCompositionGray, false);
  const std::string black = (home_.path() / "black.log").string();
  const std::string white = (home_.path() / "white.log").string();
  // The first number is the count, the samples follow one to a line.
  std::ofstream(black) << "3\r\n10\r\n11\r\n12\r\n";
  // Fewer values than counted, one beyond 16 bits.
  std::ofstream(white) << "4\r\n3000\r\n70000\r\n";

  // Off: no dialog.
  ui::ClearFileDialogs();
  ASSERT_NE(scanner_->CreateFilterObject(), nullptr);
  EXPECT_TRUE(ui::ShownFileDialogs().empty());

  SetValue("ShadingFromFile", 1);
  // The answers are used in the order the dialogs appear: black first, then white.
  ui::ScriptFileDialogAnswers({black, white});
  std::unique_ptr<CTovRuvaFilter> filter = scanner_->CreateFilterObject();
  ASSERT_NE(filter, nullptr);
  const std::vector<ui::FileDialogRecord> shown = ui::ShownFileDialogs();
  // Two dialogs, black and white of the front; the back takes no part in a simplex scan.
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].request.title, "Select ShadingBlack data");
  EXPECT_EQ(shown[0].request.fileName, "ShadingBlackData.log");
  EXPECT_EQ(shown[1].request.title, "Select ShadingWhite data");
  EXPECT_EQ(shown[1].request.fileName, "ShadingWhiteData.log");
  EXPECT_EQ(shown[0].request.filters, (std::vector<ui::FileFilter>{{"log files", "*.log"}, {"All files", "*.*"}}));
  EXPECT_EQ(Samples(FilterReferences::Black(*filter, FRONT)), (std::vector<uint16_t>{10, 11, 12}));
  // The two samples found are kept although the file announces four, and 70000 is held at 65535
  // instead of wrapping to 4464.
  EXPECT_EQ(Samples(FilterReferences::Gains(*filter, FRONT)), (std::vector<uint16_t>{3000, 65535}));

  // A file that cannot be read is shown and skipped; a cancelled dialog
  // skips its file.
  ui::ClearFileDialogs();
  ui::ClearMessageBoxes();
  ui::ScriptFileDialogAnswers({(home_.path() / "missing.log").string(), ui::kFileDialogCancel});
  ASSERT_NE(scanner_->CreateFilterObject(), nullptr);
  // One box, for the missing file; the cancelled dialog is passed over silently, and the filter is
  // made all the same.
  EXPECT_EQ(ui::ShownMessageBoxes().size(), 1u);

  // With the scanner's own lines no file is asked for.
  ASSERT_EQ(scanner_->PrepareScanSettings(), 0);
  // "ShadingFromFile" is still on, so it is the lines measured here that keep the dialogs away.
  ASSERT_EQ(scanner_->AdjustImageSensor(), 0);
  ui::ClearFileDialogs();
  ASSERT_NE(scanner_->CreateFilterObject(), nullptr);
  EXPECT_TRUE(ui::ShownFileDialogs().empty());
}

}  // namespace adjust_image_sensor_test
