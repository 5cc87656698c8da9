// CPixProfile: settings in "setscan.ini" when the panel library is absent,
// and through the panel library's functions when it is installed.
#include "core/PixProfile.h"

#include <gtest/gtest.h>

#include <string>

#include "core/DialogWindowTable.h"
#include "core/SDK_DRIVERC.h"
#include "library_test_support.h"
#include "platform/folders.h"
#include "platform/profile.h"

namespace fs = std::filesystem;
using libtest::kPanelLib;
using libtest::StagedTree;

namespace {

constexpr const char* kIni = "setscan.ini";
constexpr const char* kDriver = "VX2200A";

// Reads one string and checks the size contract on each call: the returned length leaves out the
// terminator and stays below the buffer size. The buffer starts filled with 0x7f rather than
// zeros, so the terminator check passes only if the call wrote one itself.
std::string Read(const CPixProfile& profile, const char* section, const char* key,
                 const char* def, uint32_t size = 64) {
  std::string buffer(size, '\x7f');
  const uint32_t length = profile.GetProfileString(section, key, def, buffer.data(), size);
  EXPECT_LT(length, size);
  EXPECT_EQ(buffer[length], '\0');
  return buffer.substr(0, length);
}

class PixProfileTest : public ::testing::Test {
 protected:
  // Removes the ini file so that settings written by one test don't reach the next. The error_code
  // overload keeps a missing file from throwing. gtest runs this before the fixture's members are
  // destroyed, so tree_ still exists while the path is resolved.
  void TearDown() override {
    std::error_code ec;
    fs::remove(platform::profile::ResolvePath(kIni), ec);
  }
  StagedTree tree_;
};

}  // namespace

TEST_F(PixProfileTest, WithoutPanelLibrarySettingsAreInTheWindowsFolder) {
  platform::profile::WriteString(kIni, kDriver, "WriteLog", "2");
  platform::profile::WriteString(kIni, kDriver, "SettingFileName", "  C:\\scan.ini ");
  platform::profile::WriteString(kIni, "Options", "BarcodeDropOutHue", "-7");
  CPixProfile profile;
  EXPECT_FALSE(profile.HasPanelLibrary());

  EXPECT_EQ(profile.GetProfileInt(kDriver, "WriteLog", 0), 2);
  // Section and key names match without regard to case.
  EXPECT_EQ(profile.GetProfileInt("vx2200a", "writelog", 0), 2);
  EXPECT_EQ(profile.GetProfileInt("Options", "BarcodeDropOutHue", -1), -7);
  EXPECT_EQ(profile.GetProfileInt(kDriver, "LockTimeout", 10000), 10000);
  EXPECT_EQ(profile.GetProfileInt("Other", "WriteLog", 0), 0);

  // The blanks written around the value are gone when it is read back.
  EXPECT_EQ(Read(profile, kDriver, "SettingFileName", ""), "C:\\scan.ini");
  EXPECT_EQ(Read(profile, kDriver, "Connection", "None"), "None");
  // A null default reads as an empty string when the key is missing.
  EXPECT_EQ(Read(profile, kDriver, "Connection", nullptr), "");
  // Truncation keeps room for the terminator: size 5 gives four characters, C, colon, backslash
  // and s.
  EXPECT_EQ(Read(profile, kDriver, "SettingFileName", "", 5), "C:\\s");

  profile.WriteProfileString(kDriver, "Connection", "STI - VX-2200A");
  // A null value deletes the key, so the later read falls back to its default.
  profile.WriteProfileString(kDriver, "WriteLog", nullptr);
  EXPECT_EQ(platform::profile::GetString(kIni, kDriver, "Connection", "?"), "STI - VX-2200A");
  EXPECT_EQ(platform::profile::GetString(kIni, kDriver, "WriteLog", "gone"), "gone");
  EXPECT_TRUE(fs::exists(platform::FolderPath(platform::Folder::Windows) / kIni));
  // A null key deletes the whole section with its keys.
  profile.WriteProfileString("Options", nullptr, nullptr);
  EXPECT_EQ(platform::profile::GetString(kIni, "Options", "BarcodeDropOutHue", "gone"), "gone");
}

TEST_F(PixProfileTest, PanelLibraryKeepsTheSettingsWhenInstalled) {
  libtest::SharedFilesKey().SetString("tovpanel.dll", kPanelLib.string());
  // This value is a decoy: reading 0 below, not 2, shows that the file was not consulted.
  platform::profile::WriteString(kIni, kDriver, "WriteLog", "2");
  CPixProfile profile;
  ASSERT_TRUE(profile.HasPanelLibrary());

  // The file is not read while the library answers.
  EXPECT_EQ(profile.GetProfileInt(kDriver, "WriteLog", 0), 0);
  profile.WriteProfileString(kDriver, "WriteLog", "1");
  profile.WriteProfileString(kDriver, "Connection", "STI - VX-2200A");
  EXPECT_EQ(profile.GetProfileInt(kDriver, "WriteLog", 0), 1);
  EXPECT_EQ(Read(profile, kDriver, "Connection", ""), "STI - VX-2200A");
  // Size 4 leaves three characters and the terminator, hence "STI".
  EXPECT_EQ(Read(profile, kDriver, "Connection", "", 4), "STI");
  EXPECT_EQ(Read(profile, kDriver, "Missing", "dflt"), "dflt");
  // The file still holds the decoy 2, so writes went to the library alone.
  EXPECT_EQ(platform::profile::GetString(kIni, kDriver, "WriteLog", ""), "2");
  EXPECT_EQ(platform::profile::GetString(kIni, kDriver, "Connection", "none"), "none");

  // What the driver wrote is the library's: it answers its own callers too.
  auto panel = platform::Module::LoadPath(kPanelLib);
  ASSERT_NE(panel, nullptr);
  auto getInt = panel->Function<CPixProfile::GetPixProfileIntProc>("GetPixProfileInt");
  ASSERT_NE(getInt, nullptr);
  EXPECT_EQ(getInt(kDriver, "WriteLog", -1), 1);

  // Deleting works through the library too. The default 5 differs from both the deleted 1 and the
  // file's 2, so it also shows there is no fallback to the file.
  profile.WriteProfileString(kDriver, "WriteLog", nullptr);
  EXPECT_EQ(profile.GetProfileInt(kDriver, "WriteLog", 5), 5);
}

TEST_F(PixProfileTest, DriverInstanceIsMadeOnce) {
  EXPECT_EQ(&PixProfile(), &PixProfile());
}

namespace {

// With its notification byte set, the driver tells the panel of each
// settings dialog that opens (with whether it is the extended dialog a scan
// follows) and closes; without it, nothing.
TEST_F(PixProfileTest, ThePanelHearsOfDialogsOnlyWhenAsked) {
  libtest::SharedFilesKey().SetString("tovpanel.dll", kPanelLib.string());
  auto panel = platform::Module::LoadPath(kPanelLib);
  ASSERT_NE(panel, nullptr);
  auto get = panel->Function<CPixProfile::GetPixProfileStringProc>("GetPixProfileString");
  ASSERT_NE(get, nullptr);
  // Reads back what the panel library recorded under "NotifyPanel"; an empty result means that
  // nothing was recorded for that key.
  auto heard = [&](const char* key) {
    char buffer[64] = {};
    get("NotifyPanel", key, "", buffer, sizeof buffer);
    return std::string(buffer);
  };
  SDK_DRIVERC d;
  d.CreatePanelObject("VX2200A.DLG");
  ASSERT_NE(d.Members()->m_pTovPanel, nullptr);
  constexpr int kExtended = 4, kSettings = 1;
  CDialogWindowTable& table = d.Members()->m_DialogWindows;
  table.OpenDialog(d, 0, kExtended);
  table.CloseDialog(d, 0, kExtended);
  EXPECT_EQ(heard("24.count"), "") << "not asked";
  // Notifications count from here; the open and close above left no record.
  d.Members()->m_bPanelNotification = 1;
  table.OpenDialog(d, 0, kExtended);
  EXPECT_EQ(heard("24"), "0:1") << "the extended dialog, a scan to follow";
  table.CloseDialog(d, 0, kExtended);
  EXPECT_EQ(heard("24"), "0:0") << "closed, no device";
  table.OpenDialog(d, 0, kSettings);
  // A settings dialog has no scan to follow, so the second field is 0 even on opening. The text
  // equals the previous one, and the count at the end shows that it was sent.
  EXPECT_EQ(heard("24"), "0:0");
  // With this flag set, even the extended dialog reports 0, as no scan will follow it.
  d.Members()->m_ScanFlag[3] = 1;  // settings only
  table.OpenDialog(d, 0, kExtended);
  EXPECT_EQ(heard("24"), "0:0");
  // Four notifications since the byte was set: extended open, its close, settings open, and
  // extended open with the flag.
  EXPECT_EQ(heard("24.count"), "4");
  d.DeletePanelObject();
}

}  // namespace
