// The driver's save and restore hooks: the keys' parts, the per-program
// settings file of the TWAIN bridge, the values that take effect as they
// are restored and the settings brought into line after a restore.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/DriverStrings.h"
#include "core/PixProfile.h"
#include "platform/folders.h"
#include "platform/registry.h"
#include "settings/SaveRestoreHooks.h"
#include "settings/TagFileWalk.h"
#include "settings_test_support.h"

namespace {

namespace fs = std::filesystem;
using Entries = std::map<std::string, std::string>;

// What the application's callbacks saw, and the values a restore answers.
struct Walk {
  Entries values;
  std::vector<void*> contexts;
};
// The callbacks are plain functions, so they share this global rather than their context argument,
// which is itself under test.
Walk g_walk;

int32_t Save(void*, const char* key, const char* value, void* context) {
  g_walk.values[key] = value;
  g_walk.contexts.push_back(context);
  return 0;
}

// A key absent from the values answers with the default the driver passed in, as a file without
// that entry would.
int32_t Restore(void*, const char* key, const char* def, char* buffer, uint32_t size,
                void* context) {
  g_walk.contexts.push_back(context);
  const auto found = g_walk.values.find(key);
  const std::string value = found == g_walk.values.end() ? def : found->second;
  // Leaves room for the terminator: a value of 5 characters with size 4 stores 3 and returns 3.
  // The size must be at least 1, since size - 1 is unsigned and would wrap.
  const size_t n = std::min<size_t>(value.size(), size - 1);
  value.copy(buffer, n);
  buffer[n] = '\0';
  return static_cast<int32_t>(n);
}

TEST(SettingsKeys, KeysSplitIntoNameIndexAndCountMark) {
  // A key without an index reads as index 0. The count mark matches in either case but must be the
  // whole suffix: .LENGTH counts, .Lengths does not, yet its name and index are still split off.
  struct Case {
    const char* key;
    const char* name;
    long index;
    bool count;
  } cases[] = {
      {"XPositionInch(0)(0)", "XPositionInch", 0, false},
      {"BrightnessAuto(2)", "BrightnessAuto", 2, false},
      {"BrightnessAuto(-2)", "BrightnessAuto", -2, false},
      {"ColorMap.Length", "ColorMap", 0, true},
      {"BarType(-1).LENGTH", "BarType", -1, true},
      {"GammaGrayFront(1).Lengths", "GammaGrayFront", 1, false},
      {"PageSize", "PageSize", 0, false},
  };
  for (const Case& c : cases) {
    const SettingsKeyParts p = ParseSettingsKey(c.key);
    EXPECT_EQ(p.name, c.name) << c.key;
    EXPECT_EQ(p.index, c.index) << c.key;
    EXPECT_EQ(p.countKey, c.count) << c.key;
  }
}

class SaveRestoreHooks : public settingstest::DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    g_walk = {};
    SetSwitch("1");
    d.UserPreference.Start();
  }
  void TearDown() override {
    SetSwitch(nullptr);
    d.Members()->m_bTwainBridge = 0;
    DriverTest::TearDown();
  }
  static void SetSwitch(const char* value) {
    PixProfile().WriteProfileString(DriverSettingsSection().c_str(), "TwainSettingFile", value);
  }
  static fs::path ProgramFile() {
    // Built from the running executable's own name through /proc/self/exe, so the expected path
    // follows whatever the test binary is called.
    return platform::FolderPath(platform::Folder::LocalAppData) / "Torvi Electronics" / "Twain" /
           (fs::read_symlink("/proc/self/exe").stem().string() + ".ini");
  }
  // The walk's keys and values of the driver as it is now.
  Entries Saved() {
    // Clearing first keeps the keys of an earlier walk out of the result. The context is not null,
    // so the per-program file stays out of play even with the bridge on.
    g_walk = {};
    EXPECT_EQ(d.TagSaveFileEx(&Save, &g_walk), 0);
    return g_walk.values;
  }
  void RestoreFrom(const Entries& values) {
    g_walk = {};
    g_walk.values = values;
    // A fatal assertion in a helper ends only the helper; the calling test runs on.
    ASSERT_EQ(d.TagRestoreFileEx(&Restore, &g_walk), 0);
  }
};

TEST_F(SaveRestoreHooks, TheBridgeWithoutAContextGetsTheProgramsOwnFile) {
  EXPECT_EQ(GetPerProgramSettingsFile(d), ProgramFile().string());
  EXPECT_TRUE(fs::is_directory(ProgramFile().parent_path()));
  SetSwitch("0");
  EXPECT_EQ(GetPerProgramSettingsFile(d), nullptr);
  SetSwitch("1");

  struct Case {
    bool bridge;
    void* context;
    std::string expected;  // "" for a null context
  } cases[] = {
      {false, nullptr, ""},
      {true, nullptr, ProgramFile().string()},
      {true, &g_walk, "given"},
  };
  for (const Case& c : cases) {
    d.Members()->m_bTwainBridge = c.bridge ? 1 : 0;
    for (int restore = 0; restore < 2; ++restore) {
      g_walk.contexts.clear();
      if (restore)
        d.TagRestoreFileEx(&Restore, c.context);
      else
        d.TagSaveFileEx(&Save, c.context);
      ASSERT_FALSE(g_walk.contexts.empty());
      // The path is read through this pointer after the walk has returned, so the driver's string
      // must outlive the call.
      void* seen = g_walk.contexts.front();
      if (c.expected.empty())
        EXPECT_EQ(seen, nullptr) << c.bridge << restore;
      else if (c.context)
        EXPECT_EQ(seen, c.context) << c.bridge << restore;
      else
        EXPECT_EQ(static_cast<const char*>(seen), c.expected) << restore;
    }
  }
}

TEST_F(SaveRestoreHooks, RestoredLevelsActInTheirOwnWindowOnly) {
  for (long w = -2; w <= 2; ++w) SetLongAt(d.ContrastManual, w, 3);
  Entries values = Saved();
  // Windows -2 to 2 get 4, 5, 6, 4, 5. All differ from the 3 stored before, so a window left out
  // of the restore shows, and 6 belongs to window 0 alone, so a spill from it shows too.
  for (long w = -2; w <= 2; ++w)
    values["ContrastManual(" + std::to_string(w) + ")"] = std::to_string(4 + (w + 2) % 3);
  d.SelectWindow(1);
  RestoreFrom(values);
  EXPECT_EQ(d.CurrentWindow(), 1) << "the current window stays";
  for (long w = -2; w <= 2; ++w)
    EXPECT_EQ(LongAt(d.ContrastManual, w), 4 + (w + 2) % 3)
        << "window " << w << ": window 0's value reaches no other window";
}

TEST_F(SaveRestoreHooks, ARestoredPreferenceNameIsShownNotLoaded) {
  SetLongAt(d.ContrastManual, 1, 2);
  ASSERT_EQ(d.UserPreference.Save("Mine"), 0);
  // The preference holds 2 and the section 6, so the value read after the restore tells whether
  // the name caused a load.
  SetLongAt(d.ContrastManual, 1, 6);
  Entries values = Saved();
  values["UserPreference"] = "Mine";
  RestoreFrom(values);
  EXPECT_EQ(d.UserPreference.GetAscii(), "Mine");
  EXPECT_EQ(LongAt(d.ContrastManual, 1), 6) << "the section's value, not the preference's";
  EXPECT_TRUE(d.UserPreference.LoadOnSet()) << "loading is on again after the restore";
  d.UserPreference.Delete("Mine");
}

TEST_F(SaveRestoreHooks, EmptyOrMissingValuesKeepTheirSettings) {
  const std::string size = d.PageSize.GetAscii();
  d.ScanType.SetLongValue(0, d.ScanType.GetLongValue(0));
  const long scanType = d.ScanType.GetLongValue(0);
  Entries values = Saved();
  values["PageSize"] = "";
  values["ScanType"] = "";
  // Neither this value nor the missing brightness below is compared afterwards; for them the test
  // asks just that the restore still returns 0.
  values["TagPreScan"] = "x";
  values.erase("BrightnessAuto(1)");
  RestoreFrom(values);
  EXPECT_EQ(d.PageSize.GetAscii(), size);
  EXPECT_EQ(d.ScanType.GetLongValue(0), scanType);
}

TEST_F(SaveRestoreHooks, TheRestoredAreaIsNotMovedByThePageSize) {
  // The page size lays out the area as its first value is restored; every
  // area value the section holds is stored after that.
  Entries values = Saved();
  int changed = 0;
  for (auto& [key, value] : values) {
    // rfind with position 0 can match only at the start, so this is a prefix test. The .Length
    // keys are left alone because they carry a count, not a position.
    if (key.rfind("XPositionInch", 0) == 0 && key.find(".Length") == std::string::npos) {
      value = "1/4";
      ++changed;
    }
    if (key.rfind("ImageWidthInch", 0) == 0 && key.find(".Length") == std::string::npos) {
      value = "3/4";
      ++changed;
    }
  }
  // Guards against a loop that matched nothing, after which the comparison below would prove
  // nothing about the new values.
  ASSERT_GE(changed, 2);
  RestoreFrom(values);
  const Entries after = Saved();
  for (const auto& [key, value] : after) {
    const bool area = key.rfind("XPositionInch", 0) == 0 || key.rfind("ImageWidthInch", 0) == 0;
    if (area && key.find(".Length") == std::string::npos) {
      EXPECT_EQ(value, values.at(key)) << key;
    }
  }
}

TEST_F(SaveRestoreHooks, TheAreaIsCheckedAtTheRestoredResolutionsWhichStay) {
  Entries values = Saved();
  std::vector<std::string> widthKeys;
  for (auto& [key, value] : values)
    if (key.rfind("ImageWidthInch", 0) == 0 && key.find(".Length") == std::string::npos) {
      value = "100";
      widthKeys.push_back(key);
    }
  ASSERT_FALSE(widthKeys.empty());
  // A resolution the device does not list is the application's to keep.
  d.SelectWindow(-1);
  ChoicePtr resolutions = d.XResolution.GetChoices();
  d.SelectWindow(0);
  ASSERT_TRUE(resolutions);
  ASSERT_LT(resolutions->FindRat(SDKRatC(75)), 0) << "a resolution the device lacks";
  values["XResolution(-1)"] = "75";
  RestoreFrom(values);
  d.SelectWindow(-1);
  // The class-qualified call passes by any override in a derived class and reads through
  // SDKTagRatC itself.
  EXPECT_EQ(d.XResolution.SDKTagRatC::GetRat(0), SDKRatC(75));
  d.SelectWindow(0);
  const Entries after = Saved();
  ChoicePtr widths = d.ImageWidthInch.GetChoices();
  ASSERT_EQ(widths->Kind(), ChoiceKind::Range);
  const SDKRatC widest = widths->Maximum();
  // Were 100 within the range, the restore could rightly keep it and the check on each width key
  // would mean nothing.
  ASSERT_LT(widest, SDKRatC(100));
  for (const std::string& key : widthKeys) {
    SCOPED_TRACE(key);
    EXPECT_NE(after.at(key), "100") << "held to the area the scanner reads";
  }
  // Held to the scanner's width, and then to the page's, to which the scan
  // cuts the area.
  SDKRatC pageWidth, pageLength;
  d.PageSize.GetSizeInches(&pageWidth, &pageLength);
  // The smaller of the two is expected: with a page 8.5 inches wide and a range up to 12, that is
  // 8.5.
  EXPECT_EQ(d.ImageWidthInch.GetRatValue(0), pageWidth < widest ? pageWidth : widest);
}

TEST_F(SaveRestoreHooks, DependentSettingsAreBroughtIntoLineAfterARestore) {
  // Settings that the restored ones rule out, saved as they are.
  for (long w = -2; w <= 2; ++w) {
    SetLongAt(d.PatchcodeEnable, w, 1);
    SetLongAt(d.DetectJobSep, w, 1);
  }
  // The qualified call stores 2 through the base class, past any override that might hold the
  // count down.
  d.WindowCountFront.SDKTagLongC::SetLong(0, 2);
  d.WindowCountBack.SDKTagLongC::SetLong(0, 2);
  Entries values = Saved();
  values["DetectPageType"] = "0";
  values["TagBatchPartition"] = "1";
  // The scanner separates batches only while the feeding pauses.
  values["FeedOption"] = "3";
  // Set after Saved(), so only the restore runs as the bridge; TearDown clears it again.
  d.Members()->m_bTwainBridge = 1;
  RestoreFrom(values);
  // The partition must itself have survived the restore; were it dropped, the checks below would
  // run on another combination than the one set up here.
  ASSERT_NE(d.TagBatchPartition.GetLongValue(0), 0);
  for (long w = -2; w <= 2; ++w) {
    EXPECT_EQ(LongAt(d.PatchcodeEnable, w), 0) << w;
    EXPECT_EQ(LongAt(d.DetectJobSep, w), 0) << w;
  }
  EXPECT_EQ(d.WindowCountFront.SDKTagLongC::GetLong(0), 1);
  EXPECT_EQ(d.WindowCountBack.SDKTagLongC::GetLong(0), 1);
  EXPECT_EQ(d.CurrentWindow(), 0);
}

}  // namespace
