// The message log: always written, in the user's application-data folder.
#include "core/MessageLog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/TraceLog.h"
#include "log_test_support.h"
#include "platform/folders.h"

namespace fs = std::filesystem;
using logtest::FilesMatching;
using logtest::ReadLines;
using logtest::TempFolder;

namespace {

// Checks where a message line lands and how it is stamped. The cases write through
// MessageLogFormat or WriteMessageLog and read the files back from the folders under VxHome, which
// the base fixture empties before each case. The stamp is also tested alone, with fixed times.
class MessageLog : public logtest::LogTest {};

fs::path LogFolder() {
  return platform::VxHome() / "LocalAppData" / "Torvi Electronics" / "Driver";
}

}  // namespace

TEST_F(MessageLog, WrittenWhileTheTraceIsOff) {
  ASSERT_EQ(GetWriteLog(), 0);
  // %03X pads to three digits, so 0xA1 must read 0A1 in the file.
  MessageLogFormat("VX2200A", "Scanner hardware problem: %03X", 0xA1);
  WriteMessageLog("VX2200A", "second");

  auto lines = ReadLines(LogFolder() / "VX2200A.LOG");
  ASSERT_EQ(lines.size(), 2u);
  const std::string stamp = R"([0-9]{1,2}/[0-9]{1,2}/[0-9]{4}  [0-9]{1,2}:[0-9]{2}:[0-9]{2} [AP]M  )";
  EXPECT_THAT(lines[0], testing::MatchesRegex(stamp + "Scanner hardware problem: 0A1"));
  EXPECT_THAT(lines[1], testing::MatchesRegex(stamp + "second"));
  EXPECT_TRUE(FilesMatching(TempFolder(), ".*").empty()) << "no trace written";
}

TEST(MessageLogStamp, ShortDateAndTwelveHourTime) {
  struct Case {
    uint16_t year, month, day, hour, minute, second;
    const char* want;
  };
  // Hours 0 and 12 both show as 12 and differ only in AM and PM; 14 becomes 2.
  const Case cases[] = {
      {2024, 3, 7, 14, 5, 9, "3/7/2024  2:05:09 PM  "},
      {2024, 3, 7, 0, 0, 0, "3/7/2024  12:00:00 AM  "},
      {2024, 3, 7, 11, 59, 59, "3/7/2024  11:59:59 AM  "},
      {2024, 3, 7, 12, 30, 0, "3/7/2024  12:30:00 PM  "},
      {2023, 12, 31, 23, 59, 59, "12/31/2023  11:59:59 PM  "},
  };
  for (const Case& c : cases) {
    platform::LocalTime t;
    t.year = c.year;
    t.month = c.month;
    t.day = c.day;
    t.hour = c.hour;
    t.minute = c.minute;
    t.second = c.second;
    // Milliseconds must not round up: 23:59:59.999 stays 11:59:59 PM of the same day.
    t.milliseconds = 999;
    EXPECT_EQ(MessageLogStamp(t), c.want);
  }
}

TEST_F(MessageLog, FallsBackToTheTemporaryFolder) {
  // A file where the application-data folder should be: it cannot be had.
  vxtest::WriteFile(platform::VxHome() / "LocalAppData", "");
  // With a plain file in the folder's place, no log folder can be created beneath it.
  WriteMessageLog("VX2200A", "to temp");
  auto lines = ReadLines(TempFolder() / "VX2200A.LOG");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("  to temp"), std::string::npos);
}

TEST_F(MessageLog, NameMustBeAPlainFileName) {
  fs::create_directories(LogFolder());
  // Had "../escaped" been taken as a path, its file would lie in the parent folder, which is why
  // that is searched as well.
  for (const char* name : {"../escaped", "sub/name", "", ".."}) WriteMessageLog(name, "text");
  EXPECT_TRUE(FilesMatching(LogFolder(), ".*").empty());
  EXPECT_TRUE(FilesMatching(LogFolder().parent_path(), ".*\\.LOG").empty());
}
