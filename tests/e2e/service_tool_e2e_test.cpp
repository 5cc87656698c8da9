// The service tool run as a service person runs it, a script in the
// person's place: the login, the main dialog by level, its information
// line against what isisscan reads, the keys that close it, the profile
// it leaves, the key file beside a link, and no device at all.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "e2e_paths.h"
#include "platform/folders.h"
#include "platform/registry.h"
#include "service_tool_run.h"
#include "test_support.h"

namespace service_tool_e2e_test {

namespace fs = std::filesystem;

using e2etool::kAdministrator;
using e2etool::kIsisscan;
using e2etool::kService;
using e2etool::kTool;
using e2etool::Login;
using e2etool::Outcome;
using e2etool::kNoDisplay;


bool ScannerSectionWritten() {
  platform::RegKey k;
  return platform::RegKey::Open(platform::Hive::CurrentUser,
                                "Software\\Torvi Electronics Inc.\\Ruva-ServiceTool\\2200ATool\\Scanner", false,
                                k) == platform::RegStatus::Ok &&
         !k.ValueNames().empty();
}

TEST(ServiceToolE2e, AWrongCodeOpensThePasswordDialogAgainEmpty) {
  const Outcome r = e2etool::RunToolScript("wait Password\ntype 1019 wrong\nclick 1\nwait Password\nexpect 1019\n"
                               "type 1019 " + kService + "\nclick 1\nwait 2200Tool\nkey Escape\n");
  EXPECT_EQ(r.status, 0) << r.out;
}

TEST(ServiceToolE2e, TheServiceCodeShowsTenButtonsAndTheAdministratorsEightMore) {
  const char* levelOne[] = {"1029", "1028", "1289", "1030", "1025", "8", "1143", "1003", "1031", "1138"};
  const char* more[] = {"1020", "1127", "1002", "1026", "1024", "1249", "1290", "1291"};
  for (const std::string& code : {kService, kAdministrator}) {
    std::string script = Login(code);
    for (const char* id : levelOne) script += std::string("shown ") + id + "\n";
    for (const char* id : more) script += std::string(code == kService ? "hidden " : "shown ") + id + "\n";
    for (const char* id : {"9", "1137", "1032", "10", "1165", "2500", "1250"}) script += std::string("hidden ") + id + "\n";
    script += "enabled 8\nkey Escape\n";
    const Outcome r = e2etool::RunToolScript(script);
    EXPECT_EQ(r.status, 0) << r.out;
  }
}

TEST(ServiceToolE2e, TheInformationLineAndCountAreWhatIsisscanReadsAndSets) {
  std::string info;
  ASSERT_EQ(vxtest::RunCommand(kNoDisplay + "'" + kIsisscan + "' --set-counter total 4321 2>&1", &info), 0) << info;
  ASSERT_EQ(vxtest::RunCommand(kNoDisplay + "'" + kIsisscan + "' --info 2>&1", &info), 0) << info;
  const size_t at = info.find("Serial number:");
  ASSERT_NE(at, std::string::npos) << info;
  std::string serial = info.substr(info.find_first_not_of(' ', at + 14));
  serial = serial.substr(0, serial.find('\n'));
  // The 28 characters of the inquiry: vendor, product and revision.
  const std::string identification = "TORVI   VX-2200A        0.02";
  ASSERT_NE(info.find("Firmware:          0.02"), std::string::npos) << info;
  const Outcome r = e2etool::RunToolScript(Login(kService) + "expect 1119 " + identification + "        Serial No : " + serial +
                                   "\nexpect 1139 4321\nkey Ctrl+Numpad9\n");
  EXPECT_EQ(r.status, 0) << r.out;
}

TEST(ServiceToolE2e, EscapeSavesNoKeyAndThereIsNoLogWithoutTheSwitch) {
  // The system menu's entry opens the About box, which Escape closes first.
  const Outcome r = e2etool::RunToolScript(Login(kService) + "sysmenu 16\nuntil 1111\nkey Escape\nwait 2200Tool\nkey Escape\n");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_FALSE(ScannerSectionWritten());
  EXPECT_FALSE(fs::exists(platform::FolderPath(platform::Folder::Temp) / "RuvaTool.log"));
  // The system menu's entry is the one the script chose; a missing entry fails the line.
  const Outcome missing = e2etool::RunToolScript(Login(kService) + "sysmenu 17\n");
  EXPECT_EQ(missing.status, 1) << missing.out;
}

TEST(ServiceToolE2e, AKeyFileBesideALinkInAnotherCaseLogsInWithoutTheDialog) {
  const fs::path folder = platform::VxHome() / "linked";
  fs::create_directories(folder);
  fs::create_symlink(kTool, folder / "2200Tool");
  vxtest::WriteFile(folder / "2200tool.Key", kAdministrator + "\n");
  fs::permissions(folder / "2200tool.Key", fs::perms::owner_read | fs::perms::owner_write);
  const Outcome r = e2etool::RunToolScript("wait 2200Tool\nshown 1291\nkey Escape\n", "", "",
                                                 (folder / "2200Tool").string());
  EXPECT_EQ(r.status, 0) << r.out;
}

TEST(ServiceToolE2e, WithoutADeviceTheConfigWindowAndEscapeEndsSavingNothing) {
  vxtest::WriteFile(platform::VxHome() / "devices.conf", "");
  const Outcome r = e2etool::RunToolScript(Login(kService).substr(0, Login(kService).find("wait 2200Tool")) +
                                   "wait Config\nshown 1000\nkey Escape\n");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_FALSE(ScannerSectionWritten());
}

// The restarts are over at once and the pauses last a twentieth of their
// time, so that the reconnections meet the device back.
const std::string kTestPageEnvironment = kNoDisplay + "VX_DELAY_SCALE=0.05 ";

TEST(ServiceToolE2e, TheTestPageAnswersEachButtonAsTheDeviceDoes) {
  vxtest::WriteFile(platform::VxHome() / "devices.conf", "Image\\0000 restart=0\n");
  const std::string serial = e2etool::SerialOfIsisscan();
  const fs::path wave = platform::VxHome() / "wave.dat";
  vxtest::WriteFile(wave, std::string(3000, 'x'));
  const fs::path shots = platform::VxHome() / "shots";
  const std::string script = Login(kAdministrator) +
                             "click 1020\nwait Test\n"
                             "expect 1320 " + serial + "\n"
                             "click 9\nexpect 1088 OK\n"
                             "click 10\nexpect 1089 TORVI   VX-2200A        0.02\n"
                             "type 1161 4096\ntype 1163 3\nclick 11\n"
                             "wait ReadBuffer 4096[Bytes] x 3\ncontains 65535 [msec]\nkey Enter\nwait Test\n"
                             "click 1319\nexpect 1320 " + serial + "\n"
                             "type 1320 ABCDEFGHIJKLMNOPQRST\nclick 1321\n"
                             "click 1281\nwait Test\n"
                             // In the boot program the counter page is refused, in words.
                             "click 1022\nwait Test\nclick 1319\n"
                             "wait 2200ATool\ncontains 65535 Invalid operation code\nkey Enter\nwait Test\n"
                             "click 1021\nwait Test\nclick 1319\nexpect 1320 ABCDEFGHIJKLMNO\n"
                             "click 1020\nwait Test\nexpect 1138 9\n"
                             "click 12\nwait Temp Descriptor ID\ntype 1166 ABCDEFGHI\nexpect 1166 ABCDEFGH\n"
                             "shot descriptor\nclick 2\nwait Test\n"
                             "click 13\nwait RuvaTool\nshot regist\nclick 2\nwait Test\n"
                             "shot test\nclick 8\nwait 2200Tool\nkey Escape\n";
  const fs::path file = platform::VxHome() / "test.script";
  vxtest::WriteFile(file, script);
  std::string out;
  const int status = vxtest::RunCommand(kTestPageEnvironment + "VX_UI_FILES='" + wave.string() + "' '" + kTool +
                                            "' --script '" + file.string() + "' --screenshots '" + shots.string() +
                                            "' 2>&1",
                                        &out);
  EXPECT_EQ(status, 0) << out;
  // The first fifteen characters are stored; isisscan reads them from the device.
  EXPECT_EQ(e2etool::SerialOfIsisscan(), "ABCDEFGHIJKLMNO");
  // The wave replaced the longer file whole: no feed yet, so the device's zeros.
  std::ifstream in(wave, std::ios::binary);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
  EXPECT_EQ(bytes, std::vector<char>(1024, 0));
  for (const char* name : {"descriptor", "regist", "test"}) {
    bool found = false;
    for (const auto& e : fs::directory_iterator(shots))
      found = found || e.path().filename().string().find(std::string("-") + name + ".png") != std::string::npos;
    EXPECT_TRUE(found) << name;
  }
}

TEST(ServiceToolE2e, TheTestPagesReconnectionCountsDownWhileTheDeviceIsAway) {
  // Away 450 ms; the first try comes after 300 ms, the next every 50 or more.
  vxtest::WriteFile(platform::VxHome() / "devices.conf", "Image\\0000 restart=9000\n");
  const fs::path file = platform::VxHome() / "count.script";
  vxtest::WriteFile(file, Login(kAdministrator) + "click 1020\nwait Test\nclick 1020\nwait Test\nexpect 1138 9\n");
  std::string out;
  const int status =
      vxtest::RunCommand(kTestPageEnvironment + "'" + kTool + "' --script '" + file.string() + "' 2>&1", &out);
  // The countdown left a smaller number, which the line that expects 9 names.
  EXPECT_EQ(status, 1) << out;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(out, m, std::regex("line 9: .*holds \"([0-9])\", not \"9\""))) << out;
  EXPECT_LT(m[1].str(), "9");
}

TEST(ServiceToolE2e, WithoutADisplayOrScriptItSaysSoAndEndsWithTwo) {
  std::string out;
  EXPECT_EQ(vxtest::RunCommand(kNoDisplay + "'" + kTool + "' 2>&1", &out), 2);
  EXPECT_NE(out.find("no display"), std::string::npos) << out;
  EXPECT_EQ(vxtest::RunCommand(kNoDisplay + "'" + kTool + "' --screenshots x 2>&1", &out), 2);
  EXPECT_NE(out.find("--screenshots needs --script"), std::string::npos) << out;
}

}  // namespace service_tool_e2e_test
