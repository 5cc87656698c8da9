// The checker as a checker runs it, a script in the person's place: the
// tool started through a link, its key file and checker settings file
// beside the link, the wizard walked to its verdict on a sound scanner and
// on one where every check fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e_paths.h"
#include "platform/folders.h"
#include "platform/registry.h"
#include "service_tool_run.h"
#include "test_support.h"

namespace checker_e2e_test {

namespace fs = std::filesystem;
using e2etool::Rot13;
using e2etool::Outcome;
using e2etool::ShotTaken;

const std::string kTool = std::string(VX_STAGE_DIR) + "/bin/2200Tool";
const std::string kEnvironment = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u VX_UI VX_DELAY_SCALE=0.05 ";
const char* kGeneral = "Software\\Torvi Electronics Inc.\\Ruva-ServiceTool\\2200ATool\\General";

const std::string kChecker = Rot13("tyvzcne");

// Short waits and the sound emulated scanner's versions and memory size.
std::string Settings(const std::string& dconVersion) {
  return "[Sensor Check]\nWaitTime=20\nMonitoringTime=100\nChataCount=5\n"
         "[USS Check]\nWaitTime=20\nMonitoringTime=150\nChataCount=5\nNgMonitoringTime=300\nNgChataCount=10\n"
         "[Motor Check]\nWaitTime=20\n[CMOS Check]\nWaitTime=20\n"
         "[Firmware Version Check]\nMAIN=0.02\nDCON=" + dconVersion + "\nDFD SUB=1.01\nSDRAM size=134217728\n";
}

// The tool through a link in a folder of its own, with its key file and
// settings file beside the link (names in the case a person might write).
Outcome RunChecker(const std::string& devices, const std::string& settings, const std::string& script,
                   const fs::path& shots) {
  vxtest::WriteFile(platform::VxHome() / "devices.conf", "Image\\0000 feeder=empty " + devices + "\n");
  fs::create_directories(platform::VxHome() / "empty");
  const fs::path folder = platform::VxHome() / "checker";
  fs::create_directories(folder);
  fs::create_symlink(kTool, folder / "2200Tool");
  vxtest::WriteFile(folder / "2200tool.KEY", kChecker + "\n");
  fs::permissions(folder / "2200tool.KEY", fs::perms::owner_read | fs::perms::owner_write);
  vxtest::WriteFile(folder / "2200Tool.ini", settings);
  fs::permissions(folder / "2200Tool.ini", fs::perms::owner_read | fs::perms::owner_write);
  platform::RegKey k;
  EXPECT_EQ(platform::RegKey::Open(platform::Hive::CurrentUser, kGeneral, true, k), platform::RegStatus::Ok);
  EXPECT_EQ(k.SetDword("WRITELOG", 1), platform::RegStatus::Ok);
  const fs::path file = platform::VxHome() / "checker.script";
  vxtest::WriteFile(file, script);
  Outcome r;
  const std::string command = kEnvironment + "'" + (folder / "2200Tool").string() + "' --script '" + file.string() +
                              "' --screenshots '" + shots.string() + "'";
  r.status = vxtest::RunCommand(command + " 2>&1", &r.out);
  return r;
}

std::string ToolLog() { return vxtest::ReadFile(platform::FolderPath(platform::Folder::Temp) / "RuvaTool.log"); }

// The operator leaves everything alone, then works each key and sensor;
// both motors move; every check passes and the verdict says OK.
TEST(CheckerE2e, ASoundScannerPassesEveryCheck) {
  const fs::path shots = platform::VxHome() / "shots";
  const Outcome r = RunChecker(
      "operator=idle:3000,start:2500,stop:2500,down:2500,up:2500,door:2500,regist:2500,feed:2500", Settings("1.03"),
      "wait QA7-2228 checker\nuntil 1298 Sensor Check I\nshot sensor_page\n"
      "wait Motor Check\nexpect 65535 Feed motor moving?\nclick 6\n"
      "wait Motor Check\nexpect 65535 Separation motor moving?\nclick 6\n"
      "wait QA7-2228 checker\nuntil 1305 OK!\nshot verdict\n"
      "contains 1020 Sensor Check.result=OK\ncontains 1020 USS Check.result=OK\n"
      "contains 1020 Motor Check.result=OK\ncontains 1020 CMOS Check.result=OK\n"
      "contains 1020 Firmware Version Check.result=OK\n"
      "click 12325\n",
      shots);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(ShotTaken(shots, "sensor_page"));
  EXPECT_TRUE(ShotTaken(shots, "verdict"));
  const std::string log = ToolLog();
  EXPECT_NE(log.find("User = CHECKER"), std::string::npos) << log;
  EXPECT_NE(log.find("DeviceName = DCON"), std::string::npos) << log;
}

// The door stays open and the checker skips the sensor page; the
// ultrasonic sensor is weak; the feed motor does not move; a channel of
// the front sensor is dead; the settings file expects another version.
TEST(CheckerE2e, EachFaultFailsItsCheckAndTheVerdictIsNg) {
  const fs::path shots = platform::VxHome() / "shots";
  const Outcome r = RunChecker(
      "operator=door:600000 uss=weak deadchannel=front:green", Settings("9.99"),
      "wait QA7-2228 checker\nuntil 1298 Sensor Check I\nclick 1165\n"
      "wait Motor Check\nclick 7\nwait Motor Check\nclick 6\n"
      "wait QA7-2228 checker\nuntil 1020 Motor Check.result=NG\nshown 1167\nshot motor_page\nclick 1165\n"
      "until 1305 NG!\nshot failed_verdict\n"
      "contains 1020 Sensor Check.result=NG\ncontains 1020 USS Check.result=NG\n"
      "contains 1020 Motor Check.result=NG\ncontains 1020 CMOS Check.result=NG\n"
      "contains 1020 Firmware Version Check.result=NG\n"
      "click 12325\n",
      shots);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(ShotTaken(shots, "failed_verdict"));
  const std::string log = ToolLog();
  EXPECT_NE(log.find("Front Green LED Response test - Front Green data : "), std::string::npos) << log;
}

}  // namespace checker_e2e_test
