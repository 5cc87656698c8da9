// User preferences: the registry store of named settings, the name list,
// the load's follow-ups and the callbacks of the preference controls.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/PixProfile.h"
#include "core/DriverStrings.h"
#include "core/DialogHost.h"
#include "kit/translate.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "settings/PreferenceDialog.h"
#include "settings_test_support.h"
#include "ui/messagebox.h"
#include "ui/window.h"

namespace {

using platform::Hive;
using platform::RegKey;
using platform::RegStatus;

// The callbacks look the name field up by this id, so the edit control built in
// PreferenceCallbacks::SetUp must carry the same one.
constexpr int kNameEdit = 1167;

// A dialog engine that records what the callbacks ask of it.
class RecordingHost final : public SDKDialogHostC {
 public:
  // Given back unchanged by CurrentFlags. The preference controls test its 0x1000 bit, and
  // SDKAddPreference derives the flags of its sub dialog from it.
  uint32_t flags = 0;
  std::vector<std::string> runs;
  std::vector<uint32_t> runFlags;
  int refreshes = 0;
  // Runs inside RunSubDialog, after the call has been recorded, in place of a user working in the
  // dialog. When it is empty the sub dialog simply ends with 0.
  std::function<void()> whileRunning;

  uint32_t CurrentFlags(const SDKDriverBaseC*) const override { return flags; }
  int RunSubDialog(SDKDriverBaseC*, const char* name, ui::WindowId, uint32_t f) override {
    runs.push_back(name);
    runFlags.push_back(f);
    if (whileRunning) whileRunning();
    return 0;
  }
  void RefreshControls(SDKDriverBaseC*, ui::WindowId) override { ++refreshes; }
  void RefreshDialogs(SDKDriverBaseC*) override { ++refreshes; }
};

// Fixture with a started driver and helpers that fill and check many tags at once. Calls such as
// SDKTagLongC::SetLong name the base class on purpose: a qualified call skips the override of the
// concrete tag, so a value is stored or read without that tag's own extra work.
class UserPreference : public settingstest::DriverTest {
 protected:
  void SetUp() override {
    // The second process of FreshProcessesShareTheStore works in the
    // first one's home, on the registry it left.
    if (const char* home = std::getenv("VX_PREFERENCE_HOME")) setenv("VX_HOME", home, 1);
    // VX_HOME has to be in place before the base fixture sets itself up. The list of shown boxes
    // is then emptied because it outlives a single test, and a failed Start is fatal here, so that
    // no test body runs on a driver that did not start.
    DriverTest::SetUp();
    ui::ClearMessageBoxes();
    ASSERT_TRUE(pref().Start());
  }
  void TearDown() override {
    // The host is installed by pointer and belongs to a test body or to the derived fixture, so it
    // must not stay installed for the next test.
    SetDialogHost(nullptr);
    DriverTest::TearDown();
  }
  UserPreferenceC& pref() { return d.UserPreference; }
  // Takes the key's spelling, not the preference's name: "a\b" is found as "a%5Cb". The false
  // argument opens without creating, so a preference that was not saved fails the expectation and
  // an unopened key is returned.
  RegKey PreferenceKey(const std::string& keyName) {
    RegKey key;
    EXPECT_EQ(RegKey::Open(Hive::CurrentUser, pref().KeyPath() + "\\" + keyName, false, key),
              RegStatus::Ok)
        << keyName;
    return key;
  }
  // Distinct values in every window of tags of each value type (a save
  // puts the brightness and contrast levels into every window: they are
  // left out here).
  void SetMany(long base) {
    // With base 40 the windows -2 to 2 get DropOutRange 38 to 42, XResolution 140, 240, 340, 440
    // and 540, and the texts "Dither 38" to "Dither 42". No two windows share a value, so one that
    // is saved or loaded into the wrong window shows up.
    for (long w = -2; w <= 2; ++w) {
      SetLongAt(d.DropOutRange, w, base + w);
      d.SelectWindow(w);
      d.XResolution.SDKTagRatC::SetRat(0, SDKRatC(static_cast<int32_t>(base + 100 * (w + 3)), 1));
      d.Dither.SDKTagAsciiC::SetAscii("Dither " + std::to_string(base + w));
    }
    // Window 0 is selected again because callers go on from there, for example by changing the
    // Dither of the current window. The two tags that follow hold one set of values for all
    // windows.
    d.SelectWindow(0);
    d.XPositionInch.SDKTagRatC::SetRat(0, SDKRatC(1, static_cast<int32_t>(base)));
    // The count is set before the entries are written. Base 40 gives the entries 40, 41 and 42,
    // the case of a tag with more than one value.
    d.BarType.SetCount(3);
    for (int i = 0; i < 3; ++i) d.BarType.SDKTagLongC::SetLong(i, base + i);
  }
  void ExpectMany(long base, bool window0Too) {
    for (long w = -2; w <= 2; ++w) {
      // A load leaves window 0 alone, so after a load callers pass false and check that window
      // separately if they need to. XPositionInch and BarType are not kept per window and are
      // compared in either case.
      if (w == 0 && !window0Too) continue;
      SCOPED_TRACE(w);
      EXPECT_EQ(LongAt(d.DropOutRange, w), base + w);
      d.SelectWindow(w);
      EXPECT_EQ(d.XResolution.SDKTagRatC::GetRat(0),
                SDKRatC(static_cast<int32_t>(base + 100 * (w + 3)), 1));
      EXPECT_EQ(d.Dither.SDKTagAsciiC::GetAscii(), "Dither " + std::to_string(base + w));
    }
    d.SelectWindow(0);
    EXPECT_EQ(d.XPositionInch.SDKTagRatC::GetRat(0), SDKRatC(1, static_cast<int32_t>(base)));
    ASSERT_EQ(d.BarType.GetCount(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(d.BarType.SDKTagLongC::GetLong(i), base + i);
  }
  std::vector<std::string> Names() { return pref().Names(); }
};

TEST(UserPreferenceNames, KeyNamesKeepEveryNameInsideItsOwnKey) {
  struct Case {
    const char* name;
    const char* key;
  } cases[] = {
      {"Mine", "Mine"},
      {"Letter colour 300 dpi", "Letter colour 300 dpi"},
      {"a\\b", "a%5Cb"},
      {"..\\..\\General", "..%5C..%5CGeneral"},
      {"50%", "50%25"},
      {"%5C", "%255C"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The backslash becomes %5C, as it would otherwise split the key path, and the percent sign
    // becomes %25 so that the coding can be undone. Without the second rule the names "\" and
    // "%5C" would share one key; with it the latter is stored as "%255C".
    EXPECT_EQ(UserPreferenceC::KeyName(c.name), c.key);
    EXPECT_EQ(UserPreferenceC::NameOfKey(c.key), std::optional<std::string>(c.name));
  }
  // Spellings the store never writes name no preference.
  for (const char* key : {"a%5cb", "50%", "50%2", "x%zz", "%"})
    EXPECT_EQ(UserPreferenceC::NameOfKey(key), std::nullopt) << key;
}

TEST_F(UserPreference, SaveWritesEveryPersistentTagPerWindowUnderTheDriversKey) {
  EXPECT_EQ(pref().KeyPath(),
            "Software\\Torvi Electronics Inc.\\" + d.DriverKey() + "\\UserPreference");
  SetMany(40);
  // SetMany leaves window 0 selected, so the long text goes into "Dither(0)" alone.
  d.Dither.SDKTagAsciiC::SetAscii(std::string(300, 'x'));
  ASSERT_EQ(pref().Save("Mine"), 0);
  RegKey key = PreferenceKey("Mine");
  for (long w = -2; w <= 2; ++w) {
    const std::string suffix = "(" + std::to_string(w) + ")";
    EXPECT_EQ(key.GetString("DropOutRange" + suffix), std::to_string(40 + w)) << w;
    // A rational whose denominator is 1 is written as a plain number: window 0 has 40 + 100 * 3,
    // stored as "340". Other rationals keep the slash, as "1/40" below shows.
    EXPECT_EQ(key.GetString("XResolution" + suffix), std::to_string(40 + 100 * (w + 3))) << w;
  }
  EXPECT_EQ(key.GetString("Dither(0)"), std::string(255, 'x')) << "texts are cut to 255";
  EXPECT_EQ(key.GetString("XPositionInch"), "1/40") << "one value for every window";
  EXPECT_EQ(key.GetString("XPositionInch(1)"), std::nullopt);
  EXPECT_EQ(key.GetString("BarType"), "40 41 42");
  // A separate count is written only for a tag with several values.
  EXPECT_EQ(key.GetDword("BarType.Length"), 3u);
  EXPECT_EQ(key.GetDword("DropOutRange(1).Length"), std::nullopt) << "one value: no count";
  EXPECT_EQ(key.GetString("Mode"), std::nullopt) << "not persistent";
  // The list begins with an empty name, which stands for no preference and is there even when
  // nothing is stored.
  EXPECT_EQ(Names(), (std::vector<std::string>{"", "Mine"}));
}

TEST_F(UserPreference, ASaveCarriesTheSideLevelsIntoEveryWindow) {
  for (long backEnabled : {0L, 1L}) {
    SCOPED_TRACE(backEnabled);
    // Other levels in the windows (a set in the first window of a side is
    // mirrored into that side's level, so they come first), then the
    // sides' levels as the dialogs and the bridge leave them.
    for (long w = -2; w <= 2; ++w) {
      // Automatic brightness is turned off in every window first, since the separate back level is
      // offered only without it. The check of GetLongValue after the setters makes sure the tag
      // really answers the value that was set.
      SetLongAt(d.BrightnessAuto, w, 0);
      SetLongAt(d.BrightnessManual, w, 20);
      SetLongAt(d.ContrastManual, w, 2);
    }
    // The side levels 170, 60 and 5 differ from the 20 and 2 put into the windows, so the stored
    // text tells which of the two the save used.
    d.BrightnessManualFront.SDKTagLongC::SetLong(0, 170);
    d.BrightnessManualBack.SDKTagLongC::SetLong(0, 60);
    d.ContrastManualUser.SDKTagLongC::SetLong(0, 5);
    d.BrightnessBackEnabled.SDKTagLongC::SetLong(0, backEnabled);
    ASSERT_EQ(d.BrightnessBackEnabled.GetLongValue(0), backEnabled) << "offered without automatic";
    ASSERT_EQ(pref().Save("Light"), 0);
    RegKey key = PreferenceKey("Light");
    for (long w = -2; w <= 2; ++w) {
      const std::string suffix = "(" + std::to_string(w) + ")";
      // The negative windows are the back side. They take 60 only while the back is separate,
      // otherwise the front's 170; window 0 follows the front in both rounds.
      const long level = w < 0 && backEnabled ? 60 : 170;
      EXPECT_EQ(key.GetString("BrightnessManual" + suffix), std::to_string(level)) << w;
      EXPECT_EQ(key.GetString("ContrastManual" + suffix), "5") << w;
    }
  }
}

TEST_F(UserPreference, LoadRestoresTheSubWindowsAndLeavesWindowZero) {
  SetMany(40);
  ASSERT_EQ(pref().Save("Mine"), 0);
  SetMany(70);
  // Empties the name without starting a load, so the name found afterwards can only come from the
  // SetAsciiValue call that follows.
  pref().SDKTagAsciiC::SetAscii("");
  d.UserPreference.SetAsciiValue("Mine");
  // The second SetMany left 70-based values everywhere. Finding the 40-based ones in the four
  // sub-windows, in XPositionInch and in BarType shows that the load replaced them.
  ExpectMany(40, false);
  EXPECT_EQ(LongAt(d.DropOutRange, 0), 70) << "window 0 is the application's";
  EXPECT_EQ(pref().GetAscii(), "Mine") << "the load's own setters keep the name";
  // After the load a change drops it again.
  pref().ClearName();
  EXPECT_EQ(pref().GetAscii(), "");
}

TEST_F(UserPreference, ANameSetBeforeTheDriverStartedIsOnlyKept) {
  SetMany(40);
  ASSERT_EQ(pref().Save("Mine"), 0);
  SetMany(70);
  // With this switch off SetAsciiValue stores the name and does nothing else, so all windows keep
  // their 70-based values, window 0 among them.
  pref().SetLoadOnSet(false);
  pref().SetAsciiValue("Mine");
  EXPECT_EQ(pref().GetAscii(), "Mine");
  ExpectMany(70, true);
}

TEST_F(UserPreference, LoadFailuresGiveTheRegistryCodeAndDropTheName) {
  // A null name is answered with the class's own code before any key can be looked up. A name
  // without a key gives 2, the same answer Delete gives for one.
  EXPECT_EQ(pref().Load(nullptr), UserPreferenceC::kErrorNoName);
  EXPECT_EQ(pref().Load("Nothing"), 2);
  pref().SetAsciiValue("Nothing");
  EXPECT_EQ(pref().GetAscii(), "");
  EXPECT_TRUE(ui::ShownMessageBoxes().empty()) << "no dialog open: no box";
  // With a dialog of the driver open the user is told.
  const ui::WindowId window = ui::CreateWindow(0, ui::WindowSpec{});
  // Having a window registered here is what makes the driver count as having a dialog open, and so
  // makes the failed load show a box.
  ASSERT_TRUE(d.Members()->m_DialogWindows.Register(window, 4));
  pref().SetAsciiValue("Nothing");
  // The window is unregistered and destroyed before the first fatal check, which would leave the
  // test early and keep a dead window in the driver's list.
  d.Members()->m_DialogWindows.Unregister(window);
  ui::DestroyWindow(window);
  const std::vector<ui::MessageBoxRecord> boxes = ui::ShownMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Could not load the specified setting. (Code 2)");
  EXPECT_EQ(boxes[0].style.icon, ui::Icon::Warning);
  EXPECT_EQ(pref().GetAscii(), "");
}

TEST_F(UserPreference, DamagedValuesLeaveTheirSettings) {
  SetMany(40);
  ASSERT_EQ(pref().Save("Mine"), 0);
  {
    RegKey key = PreferenceKey("Mine");
    key.SetDword("DropOutRange(1)", 5);                   // another type
    // A save cuts texts to 255 characters, so 256 is the first length that no longer fits.
    key.SetString("Dither(2)", std::string(256, 'y'));      // longer than its buffer
    key.SetDword("BarType.Length", 0xFFFFFFFFu);            // a count no tag holds
    key.SetString("XResolution(-1)", std::string(12, '1'));  // one value, 12 bytes: too long
    key.DeleteValue("DropOutRange(2)");                   // missing
  }
  // New values go in before the load, so a setting whose stored value is refused can be told from
  // a restored one: it still shows a value based on 70, while its neighbours show one based on 40.
  SetMany(70);
  // The load still succeeds. Each stored value is judged by itself, and a bad or missing one does
  // not stop the others.
  ASSERT_EQ(pref().Load("Mine"), 0);
  EXPECT_EQ(LongAt(d.DropOutRange, 1), 71);
  EXPECT_EQ(LongAt(d.DropOutRange, 2), 72);
  EXPECT_EQ(LongAt(d.DropOutRange, -1), 39) << "the others are loaded";
  d.SelectWindow(2);
  EXPECT_EQ(d.Dither.SDKTagAsciiC::GetAscii(), "Dither 72");
  d.SelectWindow(-1);
  // 70 + 100 * (-1 + 3) is 270, the value from before the load.
  EXPECT_EQ(d.XResolution.SDKTagRatC::GetRat(0), SDKRatC(270, 1));
  d.SelectWindow(0);
  ASSERT_EQ(d.BarType.GetCount(), 3);
  // The text "40 41 42" is still intact in the key, but the impossible count makes the load leave
  // the whole tag as it was.
  EXPECT_EQ(d.BarType.SDKTagLongC::GetLong(0), 70);
}

TEST_F(UserPreference, TheNameListFollowsTheRegistry) {
  EXPECT_EQ(Names(), std::vector<std::string>{""});
  for (const char* name : {"B", "a\\b", "50%"}) ASSERT_EQ(pref().Save(name), 0) << name;
  {
    RegKey base;
    ASSERT_EQ(RegKey::Open(Hive::CurrentUser, pref().KeyPath(), false, base), RegStatus::Ok);
    RegKey other;
    // Made outside the driver: one too long for the list, one in a form
    // the store never writes, one plain.
    RegKey::Open(Hive::CurrentUser, base.Path() + "\\" + std::string(34, 'n'), true, other);
    RegKey::Open(Hive::CurrentUser, base.Path() + "\\x%zz", true, other);
    // 33 characters is the longest name the list takes. The 34-character key made above is left
    // out.
    RegKey::Open(Hive::CurrentUser, base.Path() + "\\" + std::string(33, 'm'), true, other);
  }
  // Save and Delete bring the list up to date themselves. Keys made behind the driver's back need
  // this call.
  pref().RebuildNames();
  // The names stand in the order their keys were made and are not sorted, with the empty name
  // first. The choices offered to the control follow the same order, so an index means the same in
  // both.
  const std::vector<std::string> expected{"", "B", "a\\b", "50%", std::string(33, 'm')};
  EXPECT_EQ(Names(), expected);
  ChoicePtr choices = pref().GetChoices();
  ASSERT_EQ(choices->Count(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(choices->GetAscii(static_cast<uint32_t>(i)), expected[i]);
  EXPECT_EQ(pref().ChoiceToText(2, 0), "a\\b");
  // Five entries give the indexes 0 to 4. An index past the end or below zero yields an empty
  // text, not a failure.
  EXPECT_EQ(pref().ChoiceToText(9, 0), "");
  EXPECT_EQ(pref().ChoiceToText(-1, 0), "");
  // The escaped name is its own key, below the preferences, not above.
  RegKey escaped = PreferenceKey("a%5Cb");
  EXPECT_TRUE(escaped.IsOpen());

  // Delete takes the plain name and does the escaping itself. The second call finds no key any
  // more and answers 2.
  EXPECT_EQ(pref().Delete("a\\b"), 0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"", "B", "50%", std::string(33, 'm')}));
  EXPECT_EQ(pref().Delete("a\\b"), 2);
}

TEST_F(UserPreference, SavingIsOfferedBelowTheMaximumCount) {
  EXPECT_EQ(pref().GetMaxCount(), UserPreferenceC::kDefaultMaxCount);
  // The first GetMaxCount has already fixed the limit for the process. Without forgetting it, the
  // 2 written to the profile would go unread, just as the 5 does further down.
  ForgetUserPreferenceMaxCount();
  PixProfile().WriteProfileString(DriverSettingsSection().c_str(), "UserPreferenceMaxCount", "2");
  EXPECT_EQ(pref().GetMaxCount(), 2);
  PixProfile().WriteProfileString(DriverSettingsSection().c_str(), "UserPreferenceMaxCount", "5");
  EXPECT_EQ(pref().GetMaxCount(), 2) << "read once for the process";

  EXPECT_TRUE(d.AddUserPreferenceEnabled.IsEnabled());
  EXPECT_FALSE(d.UserPreferenceEnabled.IsEnabled()) << "no preference in use";
  ASSERT_EQ(pref().Save("One"), 0);
  // The empty entry does not count towards the limit: with "One" stored the list has two entries,
  // yet saving is still offered at a maximum of 2.
  EXPECT_TRUE(d.AddUserPreferenceEnabled.IsEnabled());
  ASSERT_EQ(pref().Save("Two"), 0);
  EXPECT_FALSE(d.AddUserPreferenceEnabled.IsEnabled());
  ASSERT_EQ(pref().Delete("One"), 0);
  EXPECT_TRUE(d.AddUserPreferenceEnabled.IsEnabled());
  pref().SDKTagAsciiC::SetAscii("Two");
  EXPECT_TRUE(d.UserPreferenceEnabled.IsEnabled());
}

TEST_F(UserPreference, TheDialogsFlagTakesThePreferenceControlsAway) {
  RecordingHost host;
  SetDialogHost(&host);
  // A name must be in use, or UserPreferenceEnabled would be off for that reason and the flag
  // would prove nothing.
  pref().SDKTagAsciiC::SetAscii("Two");
  // Only the bit 0x1000 matters: 0x1000 and 0x1FFF contain it and switch the controls off, while
  // 0xEFFF has nearly every other bit set and leaves them on.
  for (uint32_t flags : {0u, 0x1000u, 0x1FFFu, 0xEFFFu}) {
    host.flags = flags;
    const bool on = (flags & 0x1000) == 0;
    EXPECT_EQ(pref().IsEnabled(), on) << flags;
    EXPECT_EQ(d.AddUserPreferenceEnabled.IsEnabled(), on) << flags;
    EXPECT_EQ(d.UserPreferenceEnabled.IsEnabled(), on) << flags;
  }
  host.flags = 0x1000;
  EXPECT_EQ(pref().GetAsciiValue(), "") << "the disabled value";
}

TEST_F(UserPreference, LoadBringsDependentSettingsIntoLine) {
  ASSERT_EQ(pref().Save("Plain"), 0);
  {
    RegKey key = PreferenceKey("Plain");
    // The saved key is edited by hand, so that the load meets settings that conflict with what is
    // switched on below.
    key.SetString("TagBatchPartition", "1");
    key.SetString("DetectPageType", "0");
  }
  // The load does not restore window 0, so the zeros expected there afterwards come from its
  // follow-ups and not from the stored values.
  SetLongAt(d.PatchcodeEnable, 0, 1);
  d.Members()->m_bTwainBridge = 1;
  SetLongAt(d.DetectJobSep, 0, 1);
  ASSERT_EQ(pref().Load("Plain"), 0);
  EXPECT_EQ(LongAt(d.PatchcodeEnable, 0), 0) << "no patch codes with batch partition";
  EXPECT_EQ(LongAt(d.DetectJobSep, 0), 0) << "the bridge separates no jobs";
  EXPECT_EQ(d.WindowCountFront.GetLongValue(0), 1);
  EXPECT_EQ(d.WindowCountBack.GetLongValue(0), 1);
  // The load works through the sub-windows and has to leave the window selected that was current
  // before.
  EXPECT_EQ(d.CurrentWindow(), 0);
}

// ------------------------------------------------------------ callbacks

class PreferenceCallbacks : public UserPreference {
 protected:
  void SetUp() override {
    UserPreference::SetUp();
    SetDialogHost(&host);
    dialog = ui::CreateWindow(0, ui::WindowSpec{});
    ui::WindowSpec edit;
    edit.id = kNameEdit;
    edit.kind = ui::ControlKind::Edit;
    ui::CreateWindow(dialog, edit);
    page = ui::CreateWindow(0, ui::WindowSpec{});
    ui::WindowSpec button;
    button.kind = ui::ControlKind::Button;
    // The callbacks move the focus to a neighbour of the button they were called for. Tests use
    // the middle one, 11, so that there is a window before it (10) and one after it (12).
    for (int id : {10, 11, 12}) {
      button.id = id;
      ui::CreateWindow(page, button);
    }
  }
  void TearDown() override {
    ui::DestroyWindow(dialog);
    ui::DestroyWindow(page);
    UserPreference::TearDown();
  }
  // Types a name and confirms the dialog. The result is 0 when the preference was saved and
  // PIX_ERR_CANCEL when the name was refused or the user declined to overwrite.
  int Exit(const std::string& typed) {
    ui::SetDlgItemText(dialog, kNameEdit, typed);
    return PREFERENCEDIALOG_exit(&d, dialog);
  }
  RecordingHost host;
  ui::WindowId dialog = 0, page = 0;
};

TEST_F(PreferenceCallbacks, StartPreparesAnEmptyNameOfAtMost32Characters) {
  ui::SetDlgItemText(dialog, kNameEdit, "left over");
  EXPECT_EQ(PREFERENCEDIALOG_start(&d, dialog), 0);
  // One below the 33 characters the name list accepts, so a name typed here always fits the list.
  EXPECT_EQ(ui::GetTextLimit(ui::GetDlgItem(dialog, kNameEdit)), 32u);
  EXPECT_EQ(ui::GetDlgItemText(dialog, kNameEdit), "");
  EXPECT_EQ(PREFERENCEDIALOG_exitcancel(&d, dialog), 0);
  EXPECT_EQ(Names(), std::vector<std::string>{""});
}

TEST_F(PreferenceCallbacks, ExitSavesTheTrimmedNameAndShowsItWithoutLoading) {
  SetMany(40);
  // Blanks, tabs and control characters are cut from both ends, which leaves "Mine".
  EXPECT_EQ(Exit("  \tMine \x01"), 0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"", "Mine"}));
  EXPECT_EQ(pref().GetAscii(), "Mine");
  // Loading on set must be on after the callback; otherwise a name picked later would be kept
  // without its settings being loaded.
  EXPECT_TRUE(pref().LoadOnSet());
  EXPECT_TRUE(ui::ShownMessageBoxes().empty());
  ExpectMany(40, true);
}

TEST_F(PreferenceCallbacks, ExitRefusesAnEmptyNameOrABackslash) {
  // The first three entries trim down to nothing. The backslash is a rule of this dialog alone:
  // Save itself accepts "a\b" and escapes it.
  for (const char* typed : {"", "   ", "\t\r\n", "a\\b"}) {
    SCOPED_TRACE(typed);
    ui::ClearMessageBoxes();
    EXPECT_EQ(Exit(typed), PIX_ERR_CANCEL);
    const std::vector<ui::MessageBoxRecord> boxes = ui::ShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Invalid name.");
    EXPECT_EQ(boxes[0].caption, "Save User Preference");
  }
  EXPECT_EQ(Names(), std::vector<std::string>{""});
}

TEST_F(PreferenceCallbacks, AnExistingNameInOtherCaseIsReplacedOnlyWhenTheUserSaysYes) {
  SetMany(40);
  ASSERT_EQ(pref().Save("Mine"), 0);
  SetMany(70);
  // Answers are queued before the call because the box is shown and answered inside the callback.
  // "MINE" matches "Mine" regardless of case, and the question quotes the stored spelling, not the
  // typed one.
  ui::ScriptMessageBoxAnswers({ui::Answer::No});
  EXPECT_EQ(Exit("MINE"), PIX_ERR_CANCEL);
  ASSERT_EQ(ui::ShownMessageBoxes().size(), 1u);
  EXPECT_EQ(ui::ShownMessageBoxes()[0].text,
            "The 'Mine' setting already exists.\n\nDo you want to overwrite it?");
  EXPECT_EQ(ui::ShownMessageBoxes()[0].style.buttons, ui::Buttons::YesNo);
  EXPECT_EQ(Names(), (std::vector<std::string>{"", "Mine"}));

  ui::ScriptMessageBoxAnswers({ui::Answer::Yes});
  EXPECT_EQ(Exit("MINE"), 0);
  // After a yes the new spelling takes the place of the old one, so the two never stand side by
  // side. The values saved are the current ones, based on 70, which the load further down brings
  // back over those based on 10.
  EXPECT_EQ(Names(), (std::vector<std::string>{"", "MINE"}));
  EXPECT_EQ(pref().GetAscii(), "MINE");
  SetMany(10);
  ASSERT_EQ(pref().Load("MINE"), 0);
  ExpectMany(70, false);
}

TEST_F(PreferenceCallbacks, DeleteAsksAndDropsTheNameInUse) {
  const ui::WindowId button = ui::GetDlgItem(page, 11);
  EXPECT_EQ(SDKDeletePreference(&d, button), 0);
  EXPECT_TRUE(ui::ShownMessageBoxes().empty()) << "nothing to delete";
  ASSERT_EQ(pref().Save("Mine"), 0);
  // Puts the name in use without loading, which is all that deleting needs: the callback removes
  // the preference named by the tag, not one picked from a list.
  pref().SDKTagAsciiC::SetAscii("Mine");

  ui::ScriptMessageBoxAnswers({ui::Answer::No});
  EXPECT_EQ(SDKDeletePreference(&d, button), 0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"", "Mine"}));
  EXPECT_EQ(pref().GetAscii(), "Mine");
  ASSERT_EQ(ui::ShownMessageBoxes().size(), 1u);
  EXPECT_EQ(ui::ShownMessageBoxes()[0].text, "Are you sure you want to delete 'Mine'?");
  EXPECT_EQ(ui::ShownMessageBoxes()[0].caption, "Confirm User Preference Deletion");
  EXPECT_EQ(ui::ShownMessageBoxes()[0].owner, page);
  // The refresh and the move of the focus happen after a no as well, so both are already expected
  // here, before anything is deleted.
  EXPECT_EQ(host.refreshes, 1);
  EXPECT_EQ(ui::GetFocus(), ui::GetDlgItem(page, 10)) << "the window before the button";

  ui::ScriptMessageBoxAnswers({ui::Answer::Yes});
  EXPECT_EQ(SDKDeletePreference(&d, button), 0);
  EXPECT_EQ(Names(), std::vector<std::string>{""});
  EXPECT_EQ(pref().GetAscii(), "");
  EXPECT_EQ(host.refreshes, 2);
}

TEST_F(PreferenceCallbacks, AddRunsTheNameDialogAndGivesUpTheFocusAtTheMaximum) {
  ForgetUserPreferenceMaxCount();
  PixProfile().WriteProfileString(DriverSettingsSection().c_str(), "UserPreferenceMaxCount", "1");
  const ui::WindowId button = ui::GetDlgItem(page, 11);
  host.flags = 0x0F80;
  // SDKAddPreference only opens the dialog; the saving is done by the dialog's own exit callback.
  // This plays both callbacks while RunSubDialog is still active, so the name is in the list when
  // SDKAddPreference carries on.
  host.whileRunning = [this] {
    EXPECT_EQ(PREFERENCEDIALOG_start(&d, dialog), 0);
    EXPECT_EQ(Exit("First"), 0);
  };
  EXPECT_EQ(SDKAddPreference(&d, button), 0);
  EXPECT_EQ(host.runs, std::vector<std::string>{"PREFERENCEDIALOG"});
  // The bit 0x80 of the current flags is not handed on to the sub dialog: 0x0F80 becomes 0x0F00.
  EXPECT_EQ(host.runFlags, std::vector<uint32_t>{0x0F00});
  EXPECT_EQ(Names(), (std::vector<std::string>{"", "First"}));
  // One preference at a maximum of 1 means that adding is no longer offered. The controls are
  // refreshed and the focus leaves the button that is about to be disabled.
  EXPECT_EQ(host.refreshes, 1) << "the maximum is reached";
  EXPECT_EQ(ui::GetFocus(), ui::GetDlgItem(page, 12)) << "the window after the button";

  // Below the maximum nothing needs refreshing.
  ASSERT_EQ(pref().Delete("First"), 0);
  // This time the dialog ends without saving anything. The list is empty, below the maximum of 1,
  // so the refresh count stays where it was.
  host.whileRunning = nullptr;
  EXPECT_EQ(SDKAddPreference(&d, button), 0);
  EXPECT_EQ(host.refreshes, 1);
}

TEST_F(PreferenceCallbacks, MessagesTakeTheirTranslationButNeverAStrangeConversion) {
  const int language = kit::CurrentLanguage();
  kit::SetCurrentLanguage(1031);
  kit::AddTranslation(1031, "Are you sure you want to delete '%s'?", "'%s' wirklich loeschen?");
  // This translation asks for more than the one text the message supplies, and printing with it
  // would read arguments that were never passed. The English wording is used instead, while the
  // translation above, with its single %s, is accepted.
  kit::AddTranslation(1031, "The '%s' setting already exists.", "%s%s%n");
  ASSERT_EQ(pref().Save("Mine"), 0);
  pref().SDKTagAsciiC::SetAscii("Mine");
  ui::ScriptMessageBoxAnswers({ui::Answer::No, ui::Answer::No});
  SDKDeletePreference(&d, ui::GetDlgItem(page, 11));
  Exit("mine");
  // The language is set for the whole process, so it is put back before the fatal check below
  // could end the test early.
  kit::SetCurrentLanguage(language);
  const std::vector<ui::MessageBoxRecord> boxes = ui::ShownMessageBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "'Mine' wirklich loeschen?");
  // The first 34 characters are exactly the sentence with 'Mine' filled in; the question about
  // overwriting comes after it.
  EXPECT_EQ(boxes[1].text.substr(0, 34), "The 'Mine' setting already exists.");
}

// ------------------------------------------------------------ fresh process

// The second process: saves, lists, loads and deletes as a later run of
// the application would, on the registry the first one left. Runs only
// when the first process starts it.
TEST_F(UserPreference, FreshProcessStep) {
  const char* step = std::getenv("VX_PREFERENCE_STEP");
  // In an ordinary run the variable is not set and the step is skipped, so it neither saves nor
  // deletes anything on its own.
  if (!step) GTEST_SKIP() << "run by FreshProcessesShareTheStore";
  const std::string s = step;
  if (s == "save") {
    SetMany(40);
    ASSERT_EQ(pref().Save("Shared"), 0);
  } else if (s == "load") {
    // "Kept" was saved by the parent and "Shared" by the child that ran the save step, so this
    // list can only come from the registry.
    EXPECT_EQ(Names(), (std::vector<std::string>{"", "Kept", "Shared"}));
    SetMany(70);
    pref().SetAsciiValue("Shared");
    EXPECT_EQ(pref().GetAscii(), "Shared");
    ExpectMany(40, false);
    EXPECT_EQ(pref().Delete("Shared"), 0);
  }
}

TEST_F(UserPreference, FreshProcessesShareTheStore) {
  // Keeps a child from starting children of its own.
  if (std::getenv("VX_PREFERENCE_STEP")) GTEST_SKIP();
  ASSERT_EQ(pref().Save("Kept"), 0);
  // Runs one step in a new process and gives its exit code, 0 when the step passed. Negative
  // results mean that the child did not start (-error), that waiting for it failed (-1) or that it
  // left no exit code (-2).
  auto run = [](const char* step) {
    // The child runs the one step whatever shard of the program this is.
    unsetenv("GTEST_TOTAL_SHARDS");
    unsetenv("GTEST_SHARD_INDEX");
    // The variables are set in this process for the child to inherit and removed right after the
    // start, before any return, so that they do not reach later tests, which would skip themselves
    // or move to another home.
    setenv("VX_PREFERENCE_STEP", step, 1);
    setenv("VX_PREFERENCE_HOME", platform::VxHome().c_str(), 1);
    platform::ProcessStart start;
    // On Linux this link leads to the running program, so the child is the same test binary
    // wherever it was built.
    start.program = "/proc/self/exe";
    start.arguments = {"--gtest_filter=UserPreference.FreshProcessStep"};
    int error = 0;
    std::unique_ptr<platform::Process> child = platform::Process::Start(start, &error);
    unsetenv("VX_PREFERENCE_STEP");
    unsetenv("VX_PREFERENCE_HOME");
    if (!child) return -error;
    if (!child->Wait(120000)) return -1;
    return child->ExitCode().value_or(-2);
  };
  // Each list is read from the registry again, not kept from before.
  ASSERT_EQ(run("save"), 0);
  pref().RebuildNames();
  EXPECT_EQ(Names(), (std::vector<std::string>{"", "Kept", "Shared"}));
  ASSERT_EQ(run("load"), 0);
  pref().RebuildNames();
  // The load step ended by deleting "Shared", and this process sees that too.
  EXPECT_EQ(Names(), (std::vector<std::string>{"", "Kept"}));
}

}  // namespace
