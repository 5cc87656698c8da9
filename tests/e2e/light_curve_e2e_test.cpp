// The light-curve measurement as a service person runs it, a script in the
// person's place: Light Adjustment with a calibration sheet in the feeder,
// by plate with the person answering the two requests, and with an empty
// feeder; the driver's next scan then takes the new curves from the
// device.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e_paths.h"
#include "platform/folders.h"
#include "service_tool_run.h"
#include "test_support.h"

namespace light_curve_e2e_test {

namespace fs = std::filesystem;

using e2etool::kAdministrator;
using e2etool::kIsisscan;
using e2etool::kService;
using e2etool::kTool;
using e2etool::Login;
using e2etool::Outcome;
// No screen; the device's restarts at a twentieth of their time.
const std::string kNoDisplay = e2etool::kNoDisplay + "VX_DELAY_SCALE=0.05 ";

Outcome RunTool(const std::string& feeder, const std::string& script) {
  return e2etool::RunToolScript(script, "VX_DELAY_SCALE=0.05 VX_FEEDER=" + feeder);
}

// A page scanned by the driver, which reads the device's light curves and
// keeps them in its cache.
Outcome ScanAPage() {
  Outcome r;
  r.status = vxtest::RunCommand(kNoDisplay + "VX_FEEDER=generate:1:5 '" + kIsisscan + "' --scan --out '" +
                                    (platform::VxHome() / "pages").string() + "' 2>&1",
                                &r.out);
  return r;
}

// The driver's cache of the curves with this time stamp; "" when there is none.
std::string CachedCurves(uint32_t stamp) {
  char name[32];
  std::snprintf(name, sizeof name, "TovRvaDkt%08X.dat", stamp);
  std::error_code ec;
  for (const auto& f : fs::recursive_directory_iterator(platform::VxHome(), ec))
    if (f.path().filename() == name) return vxtest::ReadFile(f.path());
  return "";
}

// The one cache there is before the tool ran: the factory's curves.
std::string FactoryCurves() {
  std::error_code ec;
  for (const auto& f : fs::recursive_directory_iterator(platform::VxHome(), ec))
    if (f.path().filename().string().rfind("TovRvaDkt", 0) == 0) return vxtest::ReadFile(f.path());
  return "";
}

uint32_t Le(const std::string& b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | uint8_t(b[at + size_t(i)]);
  return v;
}

struct Record {
  uint32_t side, samples, resolution;
  std::vector<uint32_t> values;
};

std::vector<Record> Records(const std::string& bytes) {
  std::vector<Record> out;
  if (bytes.size() < 12) return out;
  size_t at = 12;
  for (uint32_t i = 0; i < Le(bytes, 8, 4) && at + 34 <= bytes.size(); ++i) {
    Record r{Le(bytes, at + 2, 2), Le(bytes, at + 4, 2), Le(bytes, at + 24, 2), {}};
    const uint32_t n = Le(bytes, at + 20, 4) / 2;
    at += 34;
    for (uint32_t k = 0; k < n && at + 2 <= bytes.size(); ++k, at += 2) r.values.push_back(Le(bytes, at, 2));
    out.push_back(std::move(r));
  }
  return out;
}

// Twelve entries, each within 0.5 % of the factory's of the same
// resolution, mode and side, point for point.
void ExpectFactoryCurves(const std::string& data, const std::string& factoryData) {
  const std::vector<Record> made = Records(data), factory = Records(factoryData);
  ASSERT_EQ(made.size(), 12u);
  ASSERT_EQ(factory.size(), 12u);
  for (size_t i = 0; i < 12; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(made[i].side, factory[i].side);
    EXPECT_EQ(made[i].samples, factory[i].samples);
    EXPECT_EQ(made[i].resolution, factory[i].resolution);
    ASSERT_EQ(made[i].values.size(), factory[i].values.size());
    double worst = 0;
    for (size_t k = 0; k < made[i].values.size(); ++k)
      worst = std::max(worst, std::abs(double(made[i].values[k]) - factory[i].values[k]) / factory[i].values[k]);
    EXPECT_LE(worst, 0.005);
  }
}

std::string FlashLog() {
  std::string log;
  std::error_code ec;
  for (const auto& f : fs::directory_iterator(platform::FolderPath(platform::Folder::Devices), ec))
    if (f.path().extension() == ".flash") log += vxtest::ReadFile(f.path());
  return log;
}

const fs::path DataFile() { return platform::FolderPath(platform::Folder::Temp) / "Dokotai.dat"; }

TEST(LightCurveE2e, LightAdjustmentWithACalibrationSheetGoesIntoFlashAndTheDriversNextScanTakesIt) {
  const Outcome before = ScanAPage();
  ASSERT_EQ(before.status, 0) << before.out;
  const std::string factory = FactoryCurves();
  ASSERT_FALSE(factory.empty());
  const Outcome r = RunTool("generate:1:5:kinds=calibration",
                            Login(kService) + "click 1289\nuntil 1134 A little more.\nwait 2200Tool\nenabled 1289\nkey Escape\n");
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string data = vxtest::ReadFile(DataFile());
  ExpectFactoryCurves(data, factory);
  EXPECT_NE(FlashLog().find("write 0x10080000"), std::string::npos);
  // The driver's next scan caches the curves under their new stamp: the
  // cache starts with the data file, whole.
  const Outcome after = ScanAPage();
  ASSERT_EQ(after.status, 0) << after.out;
  const std::string cached = CachedCurves(Le(data, 0, 4));
  ASSERT_GE(cached.size(), data.size());
  EXPECT_TRUE(cached.compare(0, data.size(), data) == 0);
}

TEST(LightCurveE2e, AnEmptyFeederSaysNoPaperAndNothingReachesTheFlash) {
  const Outcome r = RunTool("generate:0", Login(kService) +
                                              "click 1289\nwait 2200ATool\ncontains 65535 No paper\nclick 1\n"
                                              "wait 2200Tool\nkey Escape\n");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_FALSE(fs::exists(DataFile()));
  EXPECT_EQ(FlashLog(), "");
}

// The administrator's Light Adjustment by Plate: the person answers the
// two requests and does what they say (the plate in, then the path clear).
TEST(LightCurveE2e, ByPlateThePersonsAnswersPlayThePlateAndTheCurvesAgree) {
  const Outcome before = ScanAPage();
  ASSERT_EQ(before.status, 0) << before.out;
  const std::string factory = FactoryCurves();
  const Outcome r = RunTool("generate:0", Login(kAdministrator) +
                                              "click 1290\nwait 2200ATool\nexpect 65535 白板を入れて\nclick 1\n"
                                              "wait 2200ATool\nexpect 65535 搬送路をクリアにして\nclick 1\n"
                                              "wait 2200Tool\nkey Escape\n");
  ASSERT_EQ(r.status, 0) << r.out;
  ExpectFactoryCurves(vxtest::ReadFile(DataFile()), factory);
  for (const char* name : {"300_BW_W_Near.log", "600_Color_B_Far.log"})
    EXPECT_TRUE(fs::exists(platform::FolderPath(platform::Folder::Temp) / name)) << name;
}

}  // namespace light_curve_e2e_test
