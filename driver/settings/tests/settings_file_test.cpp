// The settings file "setscan.ini": where its copies are and the order in
// which they are read.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/folders.h"
#include "platform/profile.h"
#include "settings/SettingsFile.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using platform::Folder;
using platform::FolderPath;

constexpr const char* kSection = "Scanner";
// A bare name without a folder, unlike the full paths of the user and all-users copies.
constexpr const char* kWindowsCopy = "setscan.ini";

// The default "none" makes a key found in no copy visible. The buffer holds at most 63 characters
// and the terminator.
std::string ReadText(const char* key, const char* def = "none") {
  char buffer[64];
  ReadSetScanString(kSection, key, def, buffer, sizeof buffer);
  return buffer;
}

// A failed ASSERT returns from this helper only; the test that called it carries on, marked as
// failed.
void Put(const std::string& file, const char* key, const char* value) {
  ASSERT_TRUE(platform::profile::WriteString(file, kSection, key, value));
}

TEST(SettingsFile, CopiesLiveInTheDriversFolderOfUserAndAllUsersData) {
  const fs::path user = FolderPath(Folder::AppData) / "ISIS Drivers";
  const fs::path common = FolderPath(Folder::CommonAppData) / "ISIS Drivers";
  EXPECT_EQ(GetUserSetScanPath(), (user / "setscan.ini").string());
  EXPECT_EQ(GetCommonSetScanPath(), (common / "setscan.ini").string());
  EXPECT_TRUE(fs::is_directory(user));
  EXPECT_TRUE(fs::is_directory(common));
  // Built once: the same text for the life of the process.
  EXPECT_EQ(GetUserSetScanPath(), GetUserSetScanPath());
}

TEST(SettingsFile, WithoutTheSpecialFolderTheCopyGoesBelowTheWindowsFolder) {
  // A file where the folder should be: the folder cannot be had.
  vxtest::WriteFile(platform::VxHome() / "AppData", "in the way");
  const fs::path folder = FolderPath(Folder::Windows) / "daroved";
  fs::create_directories(folder);
  EXPECT_EQ(GetUserSetScanPath(), (folder / "ISIS Drivers" / "setscan.ini").string());
  // Writing and reading back shows that the fallback location is usable and not merely named.
  WriteSetScanString(kSection, "Key", "kept");
  EXPECT_EQ(ReadText("Key"), "kept");
}

TEST(SettingsFile, TextLookupTakesUserThenAllUsersThenWindowsCopy) {
  const std::string user = GetUserSetScanPath(), common = GetCommonSetScanPath();
  Put(user, "Both", "user");
  Put(common, "Both", "common");
  Put(common, "CommonOnly", "common");
  Put(kWindowsCopy, "WindowsOnly", "windows");
  Put(kWindowsCopy, "Both", "windows");
  // The absence sentinel, in any case, sends the lookup on.
  Put(user, "Sentinel", "err5435454142677");
  Put(common, "Sentinel", "ERR5435454142677");
  Put(kWindowsCopy, "Sentinel", "windows");
  const struct {
    const char* key;
    const char* expected;
  } cases[] = {{"Both", "user"},
               {"CommonOnly", "common"},
               {"WindowsOnly", "windows"},
               {"Sentinel", "windows"},
               {"Nowhere", "none"}};
  for (const auto& c : cases) EXPECT_EQ(ReadText(c.key), c.expected) << c.key;
  // Four bytes hold three characters and the terminator, so "user" is cut to "use" and the result
  // is the 3 characters copied.
  char cut[4];
  EXPECT_EQ(ReadSetScanString(kSection, "Both", "", cut, sizeof cut), 3u);
  EXPECT_STREQ(cut, "use");
}

TEST(SettingsFile, IntegerLookupKnowsTheAbsenceDefaultsAsStoredValues) {
  const std::string user = GetUserSetScanPath(), common = GetCommonSetScanPath();
  // 203 and 175 must count as real values where they are stored: A gives the user's 203 and not
  // the 1 behind it, and C gives the common 203 and not the Windows copy's 3. The caller's -7
  // comes back only for a key that no copy has.
  Put(user, "A", "203");
  Put(user, "B", "175");
  Put(common, "A", "1");
  Put(common, "B", "2");
  Put(common, "C", "203");
  Put(kWindowsCopy, "C", "3");
  Put(kWindowsCopy, "D", "4");
  const struct {
    const char* key;
    int32_t expected;
  } cases[] = {{"A", 203}, {"B", 175}, {"C", 203}, {"D", 4}, {"Nowhere", -7}};
  for (const auto& c : cases) EXPECT_EQ(ReadSetScanInt(kSection, c.key, -7), c.expected) << c.key;
}

TEST(SettingsFile, WritingGoesToTheUserCopyAndWinsOverTheOthers) {
  // Both other copies say 0, and so does the default passed below, so a 1 can only have come from
  // the user's copy.
  Put(GetCommonSetScanPath(), "UseStandardISISUI", "0");
  Put(kWindowsCopy, "UseStandardISISUI", "0");
  WriteSetScanString(kSection, "UseStandardISISUI", "1");
  EXPECT_EQ(ReadSetScanInt(kSection, "UseStandardISISUI", 0), 1);
  EXPECT_EQ(ReadText("UseStandardISISUI"), "1");
  EXPECT_EQ(platform::profile::GetString(GetUserSetScanPath(), kSection, "UseStandardISISUI", ""),
            "1");
  // The write must leave the Windows copy's own value alone.
  EXPECT_EQ(platform::profile::GetString(kWindowsCopy, kSection, "UseStandardISISUI", ""), "0");
}

}  // namespace
