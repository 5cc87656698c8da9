// The tool log and the profile section "Scanner" around a connected scanner.
#include <gtest/gtest.h>

#include <regex>

#include "platform/folders.h"
#include "platform/registry.h"
#include "scanner_fixture.h"
#include "test_support.h"

namespace {

const std::string kToolKey = "Software\\Torvi Electronics Inc.\\Ruva-ServiceTool\\2200ATool";

// A key that cannot be opened gives an empty list, so callers see "no key yet" and "key without
// values" as the same thing: nothing saved.
std::vector<std::string> ScannerValues() {
  platform::RegKey k;
  if (platform::RegKey::Open(platform::Hive::CurrentUser, kToolKey + "\\Scanner", false, k) !=
      platform::RegStatus::Ok)
    return {};
  return k.ValueNames();
}

// What the application does at start when WRITELOG is set.
void OpenLogAsTheApplicationDoes() {
  CTovArchiveLong writeLog;
  if (LoadArchiveLong(writeLog, "General", "WRITELOG", 0) != 0)
    SetLogFile(platform::FolderPath(platform::Folder::Temp) / kToolLogName);
}

TEST(ToolProfileLog, WriteLogGivesTheLogWithTheAdjustmentDump) {
  ASSERT_TRUE(WriteProfileInt("General", "WRITELOG", 1));
  OpenLogAsTheApplicationDoes();
  tooltest::RecordingScanner s;
  s.LoadProfileOptions();
  ASSERT_EQ(s.AddDeviceAndConnect(tooltest::kStiName), 1);
  // Four distinct values mark different places in the dump: 812 must come out in its opening
  // lines, 9 at the end of the last lamp group, 77 and 21 among the gain and offset lines after
  // it.
  s.group[kGroupGrayFront].w[0] = 812;
  s.group[kGroupEmbossBack].yg = 9;
  s.gain[kEntryGray].b[1] = 77;
  s.offset[kEntryEmboss].b[0] = 21;
  s.SaveAdjustmentData();
  s.SetResistData(5, 6);
  s.Close();
  // The log target is not the scanner's and outlives Close(), so it is reset here, before the file
  // is read back.
  SetLogFile({});
  const std::string log = vxtest::ReadFile(platform::FolderPath(platform::Folder::Temp) / kToolLogName);
  const std::regex prefix(R"([0-9]{4}/[ 0-9]{2}/[ 0-9]{2} [ 0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3}   ID\([ 0-9A-F]{8}\) : )");
  std::vector<std::string> lines;
  // Cuts the log at each CR LF and keeps what follows the prefix. Text left at the end without a
  // CR LF fails the test.
  for (size_t at = 0; at < log.size();) {
    const size_t end = log.find("\r\n", at);
    ASSERT_NE(end, std::string::npos);
    std::smatch m;
    const std::string line = log.substr(at, end - at);
    // regex_search would also accept a prefix further along, so the match has to sit at position
    // 0.
    ASSERT_TRUE(std::regex_search(line, m, prefix) && m.position(0) == 0) << line;
    lines.push_back(line.substr(m.length(0)));
    at = end + 2;
  }
  const std::vector<std::string> head = {"SAVE ADJUSTMENT DATA ----------------->", "\tGray", "\t\tFront",
                                         "\t\t\tRed = 812"};
  ASSERT_GE(lines.size(), 4u + 60u);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 4), head);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "\tGain Gray  Back  (77)"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "\tOffset Emboss Front (21)"), lines.end());
  const auto end = std::find(lines.begin(), lines.end(), "SAVE ADJUSTMENT DATA <-----------------");
  ASSERT_NE(end, lines.end());
  EXPECT_EQ(*(end - 15), "\t\t\tYG = 9");  // Emboss back, before the 14 gain and offset lines
  // The log line gives the second argument first: SetResistData(5, 6) reads "6 - 5".
  EXPECT_EQ(lines.back(), "Set Resist Data = 6 - 5");
}

TEST(ToolProfileLog, NoWriteLogNoFile) {
  const auto path = platform::FolderPath(platform::Folder::Temp) / kToolLogName;
  // The text put in beforehand shows both faults: a log that truncates the file and one that
  // appends to it.
  vxtest::WriteFile(path, "kept");
  OpenLogAsTheApplicationDoes();
  WriteToolLog("x\n");
  EXPECT_EQ(vxtest::ReadFile(path), "kept");
}

// Three sessions in a row on the same profile. The first two must leave the section empty, so what
// the third finds there is its own.
TEST(ToolProfileLog, ASaveRightAfterALoadWritesNothing) {
  {
    tooltest::RecordingScanner s;
    s.LoadProfileOptions();
    ASSERT_EQ(s.AddDeviceAndConnect(tooltest::kStiName), 1);
    s.SaveProfileOptions();
    s.Close();
  }
  EXPECT_TRUE(ScannerValues().empty());
  {
    tooltest::RecordingScanner s;
    s.LoadProfileOptions();
    ASSERT_EQ(s.AddDeviceAndConnect(tooltest::kStiName, kConnectBootGiven | kConnectBootMode), 1);
    EXPECT_TRUE(s.IsBootMode());
    // With 0 in the record here, a save that stored the record as it stands would write a
    // resolution of 0; the empty section below rules that out.
    EXPECT_EQ(s.xResolution, 0);  // the boot program's record holds no settings
    s.SaveProfileOptions();
    s.Close();
  }
  EXPECT_TRUE(ScannerValues().empty());
  {
    tooltest::RecordingScanner s;
    s.LoadProfileOptions();
    ASSERT_EQ(s.AddDeviceAndConnect(tooltest::kStiName), 1);
    s.SetResolution(300);
    s.SaveProfileOptions();
    s.Close();
  }
  const auto written = ScannerValues();
  EXPECT_NE(std::find(written.begin(), written.end(), "XResolution"), written.end());
  // Only the resolution was changed, so this untouched setting must stay out of the profile.
  EXPECT_EQ(std::find(written.begin(), written.end(), "Motor Check Wait Time"), written.end());
  EXPECT_EQ(GetProfileInt("Scanner", "XResolution", 0), 300);
}

TEST(ToolProfileLog, BootFlagsSkipTheIdentityAndEverythingAfterTheFlashMap) {
  tooltest::RecordingScanner s;
  s.LoadProfileOptions();
  s.AddDeviceName(tooltest::kStiName);
  ASSERT_EQ(s.Connect(kConnectBootGiven | kConnectBootMode), 1);
  ASSERT_NE(s.GetFlashMap(), nullptr);
  // TakeSent also empties the recording, so the second call below sees only what HasSerialNumber
  // sends.
  const auto sent = s.TakeSent();
  ASSERT_EQ(sent.size(), 1u);  // TEST UNIT READY alone
  EXPECT_EQ(sent[0].cdb[0], 0x00);
  EXPECT_TRUE(s.HasSerialNumber());  // in boot mode without asking
  EXPECT_TRUE(s.TakeSent().empty());
  s.Close();
}

}  // namespace
