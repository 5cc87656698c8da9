// The light-curve measurement on the emulated scanner: with a calibration
// sheet it holds, or a white plate the person puts in, the data file
// reproduces the curves the device's factory measured, and goes into its
// flash.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "Scanner/AddressData.h"
#include "Scanner/Scanner.h"
#include "adjust/LightCurveMeasure.h"
#include "devsim/operator.h"
#include "platform/clock.h"
#include "platform/folders.h"
#include "scanner_fixture.h"
#include "test_support.h"
#include "ui/messagebox.h"

namespace light_curve_scan_test {

constexpr uint32_t kCurveArea = 0x10080000;

// A connected scanner whose feeder holds `feeder`, the data files going to
// a scratch folder.
class OnTheDevice {
 public:
  OnTheDevice(const std::string& name, const std::string& feeder) {
    vxtest::WriteFile(platform::FolderPath(platform::Folder::Home) / "devices.conf",
                      std::string(sti::kDefaultInternalName) + "\n");
    ::setenv("VX_FEEDER", feeder.c_str(), 1);
    // The data goes into flash after a switch to the boot program: the
    // device restarts (3 s) and the tool waits for it at most 15 s. At the
    // tests' usual scale, 3 ms against 15 ms, a busy machine's late timer
    // thread overruns the wait; at this one the margin is 600 ms.
    scale_ = platform::DelayScale();
    platform::SetDelayScale(0.05);
    folder_ = platform::FolderPath(platform::Folder::Temp) / name;
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    devsim::PutInPath(devsim::PathObject::None);
    ui::ClearMessageBoxes();
    scanner_.LoadProfileOptions();
    connected_ = scanner_.AddDeviceAndConnect(tooltest::kStiName) == 1;
    // A lamp adjustment as an engineer would leave it: the white well
    // inside the converter's range, grey lit by all three colours.
    steps_.adjustLamp = [this] {
      const int power = scanner_.samplesPerPixel == 3 ? 700 : 230;
      for (int tag : {23, 25, 27, 24, 26, 28}) scanner_.ApplyMessage(tag, power);
      return 1;
    };
    steps_.ask = [](const std::string& text) { ui::ShowMessageBox(0, text, std::nullopt, ui::MessageBoxStyle{}); };
  }
  ~OnTheDevice() {
    scanner_.Close();
    ::unsetenv("VX_FEEDER");
    devsim::PutInPath(devsim::PathObject::None);
    ui::ClearMessageBoxes();
    platform::SetDelayScale(scale_);
  }

  // The curve area of the device's memory: head and records.
  std::string CurveArea() {
    std::string area;
    auto read = [&](uint32_t length) {
      while (length > 0) {
        const uint32_t n = std::min<uint32_t>(length, 0x8000);
        CMsgBuffer piece(n);
        scanner_.ReadMemory(kCurveArea + uint32_t(area.size()), piece);
        area.append(reinterpret_cast<const char*>(piece.GetData()), n);
        length -= n;
      }
    };
    read(12);
    const uint32_t records = Le(area, 8, 4);
    for (uint32_t r = 0; r < records; ++r) {
      read(34);
      read(Le(area, area.size() - 34 + 20, 4));
    }
    return area;
  }

  static uint32_t Le(const std::string& b, size_t at, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | uint8_t(b[at + size_t(i)]);
    return v;
  }

  double scale_ = 0;
  bool connected_ = false;
  std::filesystem::path folder_;
  tooltest::RecordingScanner scanner_;
  DokotaiSteps steps_;
};

struct Record {
  uint32_t side, samples, perPlane, resolution, smoothed, ledOnly, ledOff;
  std::vector<uint32_t> values;
};

std::vector<Record> Records(const std::string& bytes, uint32_t* stamp) {
  std::vector<Record> out;
  *stamp = OnTheDevice::Le(bytes, 0, 4);
  size_t at = 12;
  for (uint32_t i = 0; i < OnTheDevice::Le(bytes, 8, 4) && at + 34 <= bytes.size(); ++i) {
    Record r{OnTheDevice::Le(bytes, at + 2, 2),  OnTheDevice::Le(bytes, at + 4, 2), OnTheDevice::Le(bytes, at + 12, 4),
             OnTheDevice::Le(bytes, at + 24, 2), OnTheDevice::Le(bytes, at + 28, 4), uint32_t(uint8_t(bytes[at + 32])),
             uint32_t(uint8_t(bytes[at + 33])), {}};
    const uint32_t n = OnTheDevice::Le(bytes, at + 20, 4) / 2;
    at += 34;
    for (uint32_t k = 0; k < n && at + 2 <= bytes.size(); ++k, at += 2) r.values.push_back(OnTheDevice::Le(bytes, at, 2));
    out.push_back(std::move(r));
  }
  return out;
}

// Each of the twelve entries against the factory's of the same resolution,
// mode and side, point for point.
void ExpectFactoryCurves(const std::vector<Record>& made, const std::vector<Record>& factory, double tolerance) {
  ASSERT_EQ(made.size(), 12u);
  ASSERT_EQ(factory.size(), 12u);
  for (size_t i = 0; i < 12; ++i) {
    SCOPED_TRACE(i);
    const Record& m = made[i];
    const Record& f = factory[i];
    EXPECT_EQ(m.side, f.side);
    EXPECT_EQ(m.samples, f.samples);
    EXPECT_EQ(m.perPlane, f.perPlane);
    EXPECT_EQ(m.resolution, f.resolution);
    EXPECT_EQ(m.ledOnly, f.ledOnly);
    EXPECT_EQ(m.ledOff, f.ledOff);
    ASSERT_EQ(m.values.size(), f.values.size());
    double worst = 0;
    size_t at = 0;
    for (size_t k = 0; k < m.values.size(); ++k) {
      const double d = std::abs(double(m.values[k]) - f.values[k]) / f.values[k];
      if (d > worst) worst = d, at = k;
    }
    EXPECT_LE(worst, tolerance) << "value " << at << ": " << m.values[at] << " against " << f.values[at];
  }
}

// The run's command error, as its text; "" when it ran through.
std::string Measure(OnTheDevice& device, int mode, bool* done = nullptr) {
  try {
    const bool ran = RunDokotaiMeasurement(device.scanner_, mode, device.steps_, device.folder_);
    if (done) *done = ran;
  } catch (CCmdError* e) {
    CCmdErrorPtr owned(e);
    return e->GetErrorMessage();
  }
  return "";
}

// No flash command reached any device.
bool FlashUntouched() {
  std::error_code ec;
  for (const auto& f : std::filesystem::directory_iterator(platform::FolderPath(platform::Folder::Devices), ec))
    if (f.path().extension() == ".flash" && std::filesystem::file_size(f.path(), ec) > 0) return false;
  return true;
}

TEST(LightCurve, ACalibrationSheetReproducesTheFactoryCurvesSideForSideAndGoesIntoFlash) {
  OnTheDevice device("lca-sheet", "generate:2:5:kinds=calibration");
  ASSERT_TRUE(device.connected_);
  uint32_t stamp = 0;
  const std::vector<Record> factory = Records(device.CurveArea(), &stamp);
  bool done = false;
  ASSERT_EQ(Measure(device, 0, &done), "");
  ASSERT_TRUE(done);
  uint32_t madeStamp = 0;
  const std::string data = vxtest::ReadFile(device.folder_ / kDokotaiFileName);
  const std::vector<Record> made = Records(data, &madeStamp);
  EXPECT_NE(madeStamp, stamp);
  ExpectFactoryCurves(made, factory, 0.005);
  for (const Record& r : made) EXPECT_EQ(r.smoothed, 1u);
  // The unsmoothed file beside it, the same entries.
  uint32_t rawStamp = 0;
  const std::vector<Record> raw = Records(vxtest::ReadFile(device.folder_ / kDokotaiRawFileName), &rawStamp);
  EXPECT_EQ(rawStamp, madeStamp);
  ASSERT_EQ(raw.size(), 12u);
  EXPECT_EQ(raw[3].smoothed, 0u);
  // The device's curve area is the file now (read as the boot program the
  // flash write left running answers: by flash reads).
  CAddressData area(kCurveArea, reinterpret_cast<const uint8_t*>(data.data()), uint32_t(data.size()));
  std::fill(area.GetData(), area.GetData() + area.GetDataSize(), 0);
  ASSERT_EQ(tooltest::Failure([&] { device.scanner_.ReadFlash(area); }), nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(area.GetData()), area.GetDataSize()), data);
  EXPECT_FALSE(FlashUntouched());
}

// The tool's own lamp and analog adjustment before each mode's
// measurement, as the main dialog runs it: the curves do not depend on
// where it sets the lamps.
TEST(LightCurve, WithTheToolsLampAdjustmentTheSheetGivesTheFactoryCurvesToo) {
  OnTheDevice device("lca-anapro", "generate:1:9:kinds=calibration");
  ASSERT_TRUE(device.connected_);
  uint32_t stamp = 0;
  const std::vector<Record> factory = Records(device.CurveArea(), &stamp);
  device.steps_.adjustLamp = [&device] { return device.scanner_.AdjustLampAnapro(); };
  bool done = false;
  ASSERT_EQ(Measure(device, 0, &done), "");
  ASSERT_TRUE(done);
  uint32_t madeStamp = 0;
  ExpectFactoryCurves(Records(vxtest::ReadFile(device.folder_ / kDokotaiFileName), &madeStamp), factory, 0.005);
}

TEST(LightCurve, AnEmptyFeederGivesNoPaperAndLeavesTheFlashAlone) {
  OnTheDevice device("lca-empty", "generate:0");
  ASSERT_TRUE(device.connected_);
  EXPECT_EQ(Measure(device, 0), "No paper");
  EXPECT_FALSE(std::filesystem::exists(device.folder_ / kDokotaiFileName));
  EXPECT_TRUE(FlashUntouched());
}

// The person answers the two boxes and does what they ask: the plate in
// for the first measurement, the path cleared for the second.
TEST(LightCurve, APlateThePersonPutsInAgreesWithTheFactoryCurvesToo) {
  OnTheDevice device("lca-plate", "generate:0");
  ASSERT_TRUE(device.connected_);
  uint32_t stamp = 0;
  const std::vector<Record> factory = Records(device.CurveArea(), &stamp);
  ui::ScriptMessageBoxAnswers({ui::Answer::Ok, ui::Answer::Ok});
  bool done = false;
  ASSERT_EQ(Measure(device, 1, &done), "");
  ASSERT_TRUE(done);
  const std::vector<ui::MessageBoxRecord> boxes = ui::ShownMessageBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, kInsertPlate);
  EXPECT_EQ(boxes[1].text, kClearPath);
  EXPECT_EQ(devsim::InPath(), devsim::PathObject::None);
  uint32_t madeStamp = 0;
  ExpectFactoryCurves(Records(vxtest::ReadFile(device.folder_ / kDokotaiFileName), &madeStamp), factory, 0.005);
  // Both measurements of each resolution and mode as text.
  for (const char* name : {"300_BW_W_Near.log", "300_BW_B_Near.log", "600_Color_W_Far.log", "600_Color_B_Far.log"})
    EXPECT_TRUE(std::filesystem::exists(device.folder_ / name)) << name;
}

}  // namespace light_curve_scan_test
