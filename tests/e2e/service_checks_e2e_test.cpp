// The service tool's checks run as a service person runs them, a script in
// the person's place: the About box at the administrator's level, the
// registration and document sensor adjustments through the adjustment
// window, and Check Device writing the serial number and the speed mode.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "devsim/sheet.h"
#include "e2e_paths.h"
#include "platform/folders.h"
#include "platform/registry.h"
#include "service_tool_run.h"
#include "test_support.h"

namespace service_checks_e2e_test {

namespace fs = std::filesystem;

using e2etool::kAdministrator;
using e2etool::kIsisscan;
using e2etool::kService;
using e2etool::kTool;
using e2etool::Login;
using e2etool::Outcome;
using e2etool::ShotTaken;
const std::string kEnvironment = e2etool::kNoDisplay + "VX_DELAY_SCALE=0.05 ";
const char* kProfile = "Software\\Torvi Electronics Inc.\\Ruva-ServiceTool\\2200ATool\\";

Outcome RunTool(const std::string& script, const fs::path& shots = {}) {
  return e2etool::RunToolScript(script, "VX_DELAY_SCALE=0.05",
                                e2etool::ScreenshotsArgument(shots));
}

// The button and the system menu's entry both open it; its title carries
// the version the program's file holds, the one --version prints.
TEST(ServiceChecksE2e, TheAboutBoxNamesTheToolWithItsFilesVersion) {
  std::string version;
  ASSERT_EQ(vxtest::RunCommand("'" + kTool + "' --version", &version), 0);
  version = version.substr(version.find(' ') + 1);
  version.erase(version.find_last_not_of("\r\n") + 1);
  ASSERT_FALSE(version.empty());
  const fs::path shots = platform::VxHome() / "shots";
  const std::string title = "Service Tool for VX-2200A " + version;
  const Outcome r = RunTool(Login(kAdministrator) +
                                "click 1143\nuntil 1111 " + title + "\nexpect 1111 " + title + "\n"
                                "shot about\nclick 1\nwait 2200Tool\n"
                                "sysmenu 16\nuntil 1111 " + title + "\nkey Escape\nwait 2200Tool\nkey Escape\n",
                            shots);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(ShotTaken(shots, "about"));
}

// The adjustment window runs the ten readings and closes itself; the main
// dialog is usable again after it.
TEST(ServiceChecksE2e, TheDocumentSensorAdjustmentRunsInTheAdjustmentWindow) {
  platform::RegKey k;
  ASSERT_EQ(platform::RegKey::Open(platform::Hive::CurrentUser, std::string(kProfile) + "General", true, k),
            platform::RegStatus::Ok);
  ASSERT_EQ(k.SetDword("WRITELOG", 1), platform::RegStatus::Ok);
  const Outcome r = RunTool(Login(kService) + "click 1030\nwait 2200Tool\nenabled 1030\nkey Escape\n");
  EXPECT_EQ(r.status, 0) << r.out;
  const std::string log = vxtest::ReadFile(platform::FolderPath(platform::Folder::Temp) / "RuvaTool.log");
  const std::regex reading("\t\t\t\t[0-9]+\t\t[0-9]+\r?\n");
  EXPECT_EQ(std::distance(std::sregex_iterator(log.begin(), log.end(), reading), std::sregex_iterator()), 10) << log;
}

// Where the paper's leading edge lay in the frame of the page isisscan
// scans now from one registration test sheet, on the device that
// devices.conf describes with `keys` (the log of fed sheets says).
double LeadOfTheDriversPage(const std::string& keys) {
  vxtest::WriteFile(platform::VxHome() / "devices.conf", "Image\\0000 " + keys + "\n");
  vxtest::ScratchDir out;
  std::string output;
  EXPECT_EQ(vxtest::RunCommand(kEnvironment + "'" + kIsisscan + "' --scan --out '" + out.path().string() +
                                   "' --dpi 300 --page-size A4 --format png --mode gray 2>&1",
                               &output),
            0)
      << output;
  const std::vector<devsim::SheetTruth> fed = devsim::ReadFedSheets("Image\\0000");
  if (fed.empty() || fed.back().source != "generated registration") {
    ADD_FAILURE() << "no registration sheet fed";
    return 0;
  }
  return fed.back().leadMm;
}

// A device whose paper comes 2 mm late: the driver's pages start 2 mm off
// an error-free device's until Registration Adjustment has run in the
// adjustment window on the registration test sheet; after it the driver's
// next page starts within 0.15 mm of the error-free device's.
TEST(ServiceChecksE2e, RegistrationAdjustmentBringsTheDriversPageToAnErrorFreeDevicesStart) {
  setenv("VX_FEEDER", "generate:1:0:kinds=registration", 1);
  const double errorFree = LeadOfTheDriversPage("");
  const double late = LeadOfTheDriversPage("registration-error=2");
  EXPECT_NEAR(late - errorFree, 2.0, 1e-6);
  const Outcome r = RunTool(Login(kService) + "click 1028\nwait 2200Tool\nenabled 1028\nkey Escape\n");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NEAR(LeadOfTheDriversPage("registration-error=2"), errorFree, 0.15);
  unsetenv("VX_FEEDER");
  fs::remove(platform::VxHome() / "devices.conf");
}

// The serial number and the speed mode written are what the device holds:
// isisscan reads the serial number after the run, and the dialog opened
// again finds 45 ppm selected.
TEST(ServiceChecksE2e, CheckDeviceListsTheUnitsAndWritesTheSerialNumberAndTheSpeed) {
  const fs::path shots = platform::VxHome() / "shots";
  const Outcome r = RunTool(Login(kAdministrator) +
                                "click 1031\nwait Check Device\nexpect 1320 " + e2etool::SerialOfIsisscan("VX_DELAY_SCALE=0.05") + "\n"
                                "type 1320 VX22-0123456789XYZ\nclick 1321\nexpect 1320 VX22-0123456789\n"
                                "choose 1234 5\nclick 1322\nshot check_device\nclick 8\nwait 2200Tool\n"
                                "click 1031\nwait Check Device\nexpect 1234 45 ppm\nclick 8\nwait 2200Tool\nkey Escape\n",
                            shots);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(ShotTaken(shots, "check_device"));
  EXPECT_EQ(e2etool::SerialOfIsisscan("VX_DELAY_SCALE=0.05"), "VX22-0123456789");
}

}  // namespace service_checks_e2e_test
