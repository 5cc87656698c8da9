// Profile values written only when changed, and the tool log's lines.
#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "Scanner/Profile.h"
#include "platform/folders.h"
#include "platform/registry.h"
#include "platform/thread.h"
#include "test_support.h"

namespace {

const std::string kScannerKey = "Software\\Torvi Electronics Inc.\\Ruva-ServiceTool\\2200ATool\\Scanner";

// Looks in the registry directly, because a load that falls back to its default cannot tell a
// missing value from one equal to the default. A missing key counts as a missing value.
bool ValueExists(const std::string& name) {
  platform::RegKey k;
  if (platform::RegKey::Open(platform::Hive::CurrentUser, kScannerKey, false, k) != platform::RegStatus::Ok)
    return false;
  platform::RegValue v;
  return k.GetValue(name, v) == platform::RegStatus::Ok;
}

// Saving compares the present value with the one loaded and does not go by whether Set was called.
// Going to 300 and back to 70 therefore writes nothing, while 71 is written and then wins over the
// default of 70.
TEST(ToolProfileLog, AValueNeverChangedIsNeverWritten) {
  CTovArchiveLong target;
  EXPECT_EQ(LoadArchiveLong(target, "Scanner", "OffsetTarget", 70), 70);
  SaveArchiveLong(target);
  EXPECT_FALSE(ValueExists("OffsetTarget"));
  target.Set(300);
  target.Set(70);
  SaveArchiveLong(target);
  EXPECT_FALSE(ValueExists("OffsetTarget"));
  target.Set(71);
  SaveArchiveLong(target);
  platform::RegKey k;
  ASSERT_EQ(platform::RegKey::Open(platform::Hive::CurrentUser, kScannerKey, false, k), platform::RegStatus::Ok);
  EXPECT_EQ(k.GetDword("OffsetTarget"), 71u);  // a number is a DWORD
  CTovArchiveLong again;
  EXPECT_EQ(LoadArchiveLong(again, "Scanner", "OffsetTarget", 70), 71);
}

TEST(ToolProfileLog, TextValuesLikewise) {
  CTovArchiveString s;
  EXPECT_EQ(LoadArchiveString(s, "Scanner", "Name", "abc"), "abc");
  SaveArchiveString(s);
  EXPECT_FALSE(ValueExists("Name"));
  // Differs from the loaded text in case alone, which must still count as a change.
  s.SetValue("ABC");
  SaveArchiveString(s);
  EXPECT_EQ(GetProfileString("Scanner", "Name", ""), "ABC");
}

TEST(ToolProfileLog, CarriageReturnsOnlyWhereMissing) {
  EXPECT_EQ(ConvertLfToCrLf("a\r\nb\nc"), "a\r\nb\r\nc");
  EXPECT_EQ(ConvertLfToCrLf("\n\n"), "\r\n\r\n");
}

TEST(ToolProfileLog, LinesCarryThePrefixOnceAndLogOffWritesNothing) {
  const auto path = platform::FolderPath(platform::Folder::Temp) / kToolLogName;
  SetLogFile({});
  // The result is the length of the formatted text, "nothing 1" and its newline, even while the
  // log is off.
  EXPECT_EQ(WriteToolLog("nothing %d\n", 1), 10);
  EXPECT_FALSE(std::filesystem::exists(path));
  vxtest::WriteFile(path, "old");
  SetLogFile(path);
  EXPECT_FALSE(std::filesystem::exists(path));  // a new log starts empty
  WriteToolLog("Set Resist Data = %d - %d\n", 5, -3);
  // A second thread gives the log a line from another thread id. It is joined at once so that its
  // write is over before the log is closed.
  std::thread([] { WriteToolLog("two\nlines\r\n"); }).join();
  SetLogFile({});
  const std::string log = vxtest::ReadFile(path);
  // Month, day and hour are padded with blanks, minutes and seconds with zeros. The fifth group is
  // the thread id, eight places of upper-case hex padded with blanks.
  const std::regex line(
      R"(([0-9]{4})/([ 1][0-9])/([ 123][0-9]) ([ 12][0-9]):[0-5][0-9]:[0-5][0-9]\.[0-9]{3}   ID\(([ 0-9A-F]{8})\) : )");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(log, m, line)) << log;
  EXPECT_EQ(m.position(0), 0);
  char id[16];
  std::snprintf(id, sizeof id, "%8X", platform::CurrentThreadId());
  EXPECT_EQ(m[5].str(), id);
  const std::string rest = log.substr(m.length(0));
  // The 26 characters are the 24 of the text plus the carriage return and newline, so the search
  // for the next prefix starts right behind them.
  EXPECT_EQ(rest.substr(0, 26), "Set Resist Data = 5 - -3\r\n");
  const size_t second = rest.find("ID(", 26);
  ASSERT_NE(second, std::string::npos);
  // The comparison runs to the end of the log, so a second prefix before "lines" would fail it.
  // The newline that already had its carriage return gets no other.
  EXPECT_EQ(rest.substr(rest.find(" : ", second) + 3), "two\r\nlines\r\n");
}

// The cut at 1023 characters is made before the carriage returns are added. Text made only of
// newlines is the worst case, since it doubles to 2046 bytes in the file, while the result still
// counts 1023.
TEST(ToolProfileLog, AnOverlongLineIsCutNotOverrun) {
  const auto path = platform::FolderPath(platform::Folder::Temp) / kToolLogName;
  SetLogFile(path);
  const std::string feeds(2000, '\n');
  EXPECT_EQ(WriteToolLog("%s", feeds.c_str()), 1023);
  SetLogFile({});
  const std::string log = vxtest::ReadFile(path);
  std::string want;
  for (int i = 0; i < 1023; ++i) want += "\r\n";
  EXPECT_EQ(log.substr(log.find(" : ") + 3), want);
}

}  // namespace
