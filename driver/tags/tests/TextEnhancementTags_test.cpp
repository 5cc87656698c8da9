// Brightness proxies and text enhancement tags: rows, the text enhancement
// modes the model offers and the settings that are saved only where they
// stand for themselves.
#include "tags/TextEnhancementTags.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "../../core/tests/model_panel_test_support.h"
#include "core/DriverStrings.h"
#include "core/PixProfile.h"
#include "model/RuvaDriver.h"
#include "tag_test_support.h"

namespace {

using tagtest::Values;

TEST(TextEnhancementTags, Rows) {
  RuvaDriverC driver;
  BypassScope bypass(&driver);
  const tagtest::Row rows[] = {
      {"FilterTextEnhancedEx",
       {.number = 4880, .twain = 0x8029, .count = 2, .def = 0, .disabled = 0}},
      {"FilterEnhancedColor",
       {.number = 1828, .twain = 0x8033, .count = 2, .def = 0, .disabled = 0}},
      {"FilterIncreaseThinLine",
       {.number = 5146, .twain = 0x8041, .count = 2, .def = 0, .disabled = 0}},
      {"TextEnhanceBrightness",
       {.number = 1850, .twain = 0x8057, .count = 255, .def = 128, .disabled = 128}},
      {"TextEnhanceContrast",
       {.number = 1902, .twain = 0x806B, .count = 255, .def = 128, .disabled = 128}},
      {"TextEnhanceContrastExtended",
       {.number = 0, .twain = 0, .count = 255, .def = 128, .disabled = 128}},
      {"FilterAsc", {.number = 5149, .twain = 0x8058, .count = 2, .def = 0, .disabled = 0}},
  };
  tagtest::ExpectRows(driver, rows);
}

TEST(TextEnhancementTags, ModesFollowTheModel) {
  struct Case {
    uint8_t hiSpeed, advanced2, hard0, hard2;
    std::vector<long> modes, dialog;
  };
  for (const Case& c :
       {Case{0, 0, 1, 1, {1}, {-1, 1}}, Case{0, 1, 0, 0, {1, 3}, {-1, 1, 3}},
        Case{1, 1, 1, 1, {1, 2, 3, 4}, {-1, 1, 3, 2}}, Case{1, 0, 1, 0, {1, 2}, {-1, 1, 2}}}) {
    RuvaDriverC driver;
    BypassScope bypass(&driver);
    ModelCapabilities& caps = driver.Members()->m_Caps;
    caps.textEnhancedModeDefault = 1;
    caps.hiSpeedSupported = c.hiSpeed;
    caps.advanced2Supported = c.advanced2;
    caps.hardMode[0] = c.hard0;
    caps.hardMode[2] = c.hard2;
    EXPECT_EQ(Values(*driver.FilterTextEnhancedMode.GetChoices()), c.modes);
    EXPECT_EQ(driver.FilterTextEnhancedMode.GetDefaultLong(0), 1);
    EXPECT_EQ(Values(*driver.FilterTextEnhancedModeDlg.GetChoices()), c.dialog);
    EXPECT_EQ(driver.FilterTextEnhancedModeDlg.GetDefaultLong(0), -1);
  }
}

TEST(TextEnhancementTags, ModeTexts) {
  RuvaDriverC driver;
  BypassScope bypass(&driver);
  ModelCapabilities& caps = driver.Members()->m_Caps;
  caps.textEnhancedModeDefault = 1;
  caps.hiSpeedSupported = caps.advanced2Supported = 1;
  EXPECT_EQ(driver.FilterTextEnhancedMode.ChoiceToText(0, 0), "Advanced Text Enhancement");
  EXPECT_EQ(driver.FilterTextEnhancedMode.ChoiceToText(1, 0), "Hi-Speed Text Enhancement");
  EXPECT_EQ(driver.FilterTextEnhancedModeDlg.ChoiceToText(0, 0), "None");
  EXPECT_EQ(driver.FilterTextEnhancedModeDlg.ChoiceToText(2, 0), "Advanced Text Enhancement II");
  // The stored mode alone still shows its name.
  caps.hiSpeedSupported = caps.advanced2Supported = 0;
  EXPECT_EQ(driver.FilterTextEnhancedMode.ChoiceToText(0, 0), "Advanced Text Enhancement");
}

TEST(TextEnhancementTags, SavedOnlyWhereTheModelKeepsThemApart) {
  struct Case {
    uint8_t textEnhance, autoBrightness, filterAsc;
    bool textSaved, ascSaved;
  };
  for (const Case& c : {Case{1, 0, 0, false, false}, Case{1, 1, 0, true, false},
                        Case{1, 0, 1, true, true}, Case{0, 1, 1, false, true}}) {
    RuvaDriverC driver;
    ModelCapabilities& caps = driver.Members()->m_Caps;
    caps.textEnhanceSupported = c.textEnhance;
    caps.autoBrightnessSupported = c.autoBrightness;
    caps.filterAscSupported = c.filterAsc;
    EXPECT_EQ(driver.FilterTextEnhancedEx.IsSaved(), c.textSaved);
    EXPECT_EQ(driver.FilterAsc.IsSaved(), c.ascSaved);
    EXPECT_EQ(driver.FilterAscBrightness.IsSaved(), c.ascSaved);
  }
}

}  // namespace

namespace {

// The operations on a started driver of this model, on a bi-level page.
class TextEnhancementLinks : public tagtest::StartedDriver {
 protected:
  void SetUp() override {
    StartedDriver::SetUp();
    d.SamplesPerPixel.SetLongValue(0, 1);
    d.BitsPerSample.SetLongValue(0, 1);
    BrightnessExC::ForgetDecision();
  }
  void TearDown() override { BrightnessExC::ForgetDecision(); }
  long At(long window, SDKTagBaseC& tag) {
    return InWindow(window, [&] { return tag.GetLongValue(0); });
  }
};

// This model keeps no switch of its own for text enhancement: it is the
// bi-level page's automatic brightness.
TEST_F(TextEnhancementLinks, TheSwitchIsTheBiLevelAutomaticBrightness) {
  d.FilterTextEnhancedEx.SetLongValue(0, 1);
  for (long w : {1L, 2L, -1L, -2L}) {
    EXPECT_EQ(At(w, d.BrightnessAuto), 1) << w;
    EXPECT_EQ(At(w, d.FilterTextEnhancedEx), 1) << w;
    EXPECT_EQ(At(w, d.Brightness), -3) << w;
  }
  d.Brightness.SetLongValue(0, 140);
  EXPECT_EQ(d.FilterTextEnhancedEx.GetLongValue(0), 0);
  d.Brightness.SetLongValue(0, -3);
  EXPECT_EQ(d.FilterTextEnhancedEx.GetLongValue(0), 1);
  // A grey page has no automatic brightness, so no text enhancement.
  d.BitsPerSample.SetLongValue(0, 8);
  EXPECT_EQ(d.FilterTextEnhancedEx.GetLongValue(0), 0);
}

TEST_F(TextEnhancementLinks, TheDialogsControlSwitchesAndChoosesTheMode) {
  struct Step {
    const char* what;
    const char* tag;
    long set;
    long dialog, ex, mode, simple;
  };
  const Step steps[] = {
      {"off at first", nullptr, 0, -1, 0, 1, 0},
      {"Advanced II", "FilterTextEnhancedModeDlg", 3, 3, 1, 3, 1},
      {"off keeps the mode", "FilterTextEnhancedModeDlg", -1, -1, 0, 3, 0},
      {"the simple switch takes the stored mode", "FilterTextEnhanced", 1, 1, 1, 1, 1},
      {"the mode while on", "FilterTextEnhancedMode", 3, 3, 1, 3, 1},
      {"the simple switch off", "FilterTextEnhanced", 0, -1, 0, 3, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    if (s.tag) d.FindTagByName(s.tag)->SetLongValue(0, s.set);
    EXPECT_EQ(d.FilterTextEnhancedModeDlg.GetLongValue(0), s.dialog);
    EXPECT_EQ(d.FilterTextEnhancedEx.GetLongValue(0), s.ex);
    EXPECT_EQ(d.FilterTextEnhanced.GetLongValue(0), s.simple);
    for (long w : {1L, 2L, -1L, -2L}) EXPECT_EQ(At(w, d.FilterTextEnhancedMode), s.mode) << w;
  }
  EXPECT_EQ(d.FilterTextEnhancedModeDlg.ChoiceToText(0, 0), "None");
  EXPECT_EQ(d.FilterTextEnhancedModeDlg.ChoiceToText(2, 0), "Advanced Text Enhancement II");
}

TEST_F(TextEnhancementLinks, HiSpeedIsNoSimpleEnhancementAndHardModeNeedsAllThreeBytes) {
  Caps().hiSpeedSupported = 1;
  Caps().hardMode[0] = Caps().hardMode[2] = 1;
  d.FilterTextEnhancedModeDlg.SetLongValue(0, 2);
  EXPECT_EQ(d.FilterTextEnhancedEx.GetLongValue(0), 1);
  EXPECT_EQ(d.FilterTextEnhanced.GetLongValue(0), 0);
  EXPECT_TRUE(d.FilterTextEnhancedEx.IsModeTwo());
  d.FilterTextEnhancedMode.SetLongValue(0, 4);
  EXPECT_EQ(d.FilterTextEnhancedMode.GetLongValue(0), 3);
  Caps().hardMode[1] = 1;
  EXPECT_EQ(d.FilterTextEnhancedMode.GetLongValue(0), 4);
  EXPECT_TRUE(d.FilterTextEnhancedEx.IsModeTwoToFour());
  EXPECT_FALSE(d.FilterTextEnhancedEx.IsModeTwo());
}

// The enhancement's own brightness and contrast are offered in the modes
// that use them; a gamma curve leaves only the Advanced II modes theirs.
TEST_F(TextEnhancementLinks, ItsBrightnessAndContrastFollowTheModeAndGamma) {
  Caps().hiSpeedSupported = 1;
  Caps().hardMode[0] = Caps().hardMode[1] = Caps().hardMode[2] = 1;
  struct Case {
    long ex, mode, gamma;
    bool brightness, contrast;
  };
  const Case cases[] = {
      {0, 1, 0, false, false}, {1, 1, 0, true, false}, {1, 2, 0, true, true},
      {1, 3, 0, true, true},   {1, 4, 0, true, true},  {1, 1, 1, false, false},
      {1, 2, 1, false, false}, {1, 3, 1, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "ex " << c.ex << " mode " << c.mode << " gamma " << c.gamma);
    d.Gamma.SDKTagLongC::SetLong(0, 0);
    d.FilterTextEnhancedMode.SetLongValue(0, c.mode);
    d.FilterTextEnhancedEx.SetLongValue(0, c.ex);
    d.Gamma.SDKTagLongC::SetLong(0, c.gamma);
    EXPECT_EQ(d.TextEnhanceBrightness.IsEnabled(), c.brightness);
    EXPECT_EQ(d.TextEnhanceContrast.IsEnabled(), c.contrast);
  }
}

// What the scanner is given: in the first mode the brightness as a step
// about the neutral 128, in the others the value; the contrast as it is.
TEST_F(TextEnhancementLinks, TheFirstModesBrightnessGoesToTheScannerAsAStep) {
  Caps().hiSpeedSupported = 1;
  Caps().hardMode[0] = Caps().hardMode[1] = Caps().hardMode[2] = 1;
  d.FilterTextEnhancedEx.SetLongValue(0, 1);
  struct Case {
    long mode, value, device;
  };
  for (const Case& c : {Case{1, 1, 50}, Case{1, 2, 50}, Case{1, 4, 49}, Case{1, 128, 0}, Case{1, 129, 0},
                        Case{1, 130, -1}, Case{1, 255, -50}, Case{2, 1, 1}, Case{2, 255, 255},
                        Case{3, 128, 128}, Case{4, 200, 200}}) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " value " << c.value);
    d.FilterTextEnhancedMode.SetLongValue(0, c.mode);
    ASSERT_EQ(d.FilterTextEnhancedMode.GetLongValue(0), c.mode);
    d.TextEnhanceBrightness.SDKTagLongC::SetLong(0, c.value);
    d.TextEnhanceContrast.SDKTagLongC::SetLong(0, c.value);
    EXPECT_EQ(d.TextEnhanceBrightness.GetDeviceValue(), c.device);
    EXPECT_EQ(d.TextEnhanceContrast.GetDeviceValue(), c.value);
  }
}

// The binarisers count the enhancement's contrast in the scanner's seven
// steps: each step's device value (the window's scaling) comes back as the
// step, the default 128 as the neutral 4.
TEST(TextEnhanceContrastFilterLevel, IsTheStepOfTheNearestDeviceValue) {
  struct Case {
    long value, level;
  };
  for (const Case& c : {Case{-5, 0}, Case{0, 0}, Case{1, 1}, Case{22, 1}, Case{23, 2}, Case{43, 2},
                        Case{85, 3}, Case{128, 4}, Case{170, 5}, Case{212, 6}, Case{233, 6},
                        Case{234, 7}, Case{255, 7}, Case{300, 7}}) {
    EXPECT_EQ(TextEnhanceContrastC::FilterLevel(c.value), c.level) << c.value;
  }
  for (long step = 1; step <= 7; ++step)
    EXPECT_EQ(TextEnhanceContrastC::FilterLevel((step * 254 - 254) / 6 + 1), step) << step;
}

TEST(BrightnessExDecision, StandsForTwoHundredMillisecondsOnAClockThatDidNotWrap) {
  struct Case {
    uint32_t last, now;
    bool stands;
  };
  for (const Case& c : {Case{0, 10, false}, Case{1000, 1000, true}, Case{1000, 1200, true},
                        Case{1000, 1201, false}, Case{0xFFFFFF00u, 0x10, false}}) {
    EXPECT_EQ(BrightnessExC::DecisionStands(c.last, c.now), c.stands) << c.last << " " << c.now;
  }
}

// One control for the brightness and one for the contrast that matter
// now: the front's manual level, or the text enhancement's own.
TEST_F(TextEnhancementLinks, TheProxiesEditTheTagTheModeSelects) {
  d.Brightness.SetLongValue(0, 100);
  d.Contrast.SetLongValue(0, 3);
  EXPECT_TRUE(d.BrightnessEx.IsEnabled());
  EXPECT_EQ(d.BrightnessEx.CurrentMode(), BrightnessExC::kManual);
  EXPECT_EQ(d.BrightnessEx.GetLongValue(0), 100);
  d.BrightnessEx.SetLongValue(0, 150);
  EXPECT_EQ(d.BrightnessManualFront.GetLongValue(0), 150);
  EXPECT_EQ(d.TextEnhanceBrightness.GetLong(0), 128);
  EXPECT_EQ(d.ContrastEx.GetLongValue(0), 3);
  d.ContrastEx.SetLongValue(0, 6);
  EXPECT_EQ(d.ContrastManualUser.GetLongValue(0), 6);

  // Advanced II: the enhancement's own brightness and contrast.
  d.FilterTextEnhancedModeDlg.SetLongValue(0, 3);
  BrightnessExC::ForgetDecision();
  EXPECT_TRUE(d.BrightnessEx.IsEnabled());
  EXPECT_EQ(d.BrightnessEx.CurrentMode(), BrightnessExC::kTextEnhanced);
  d.BrightnessEx.SetLongValue(0, 90);
  EXPECT_EQ(d.TextEnhanceBrightness.GetLongValue(0), 90);
  // The front's levels keep what they held, unused while the text
  // enhancement decides.
  EXPECT_EQ(d.BrightnessManualFront.GetLong(0), 150);
  d.ContrastEx.SetLongValue(0, 200);
  EXPECT_EQ(d.TextEnhanceContrast.GetLongValue(0), 200);
  EXPECT_EQ(d.ContrastManualUser.GetLong(0), 6);
  EXPECT_EQ(d.ContrastEx.GetLongValue(0), 200);
  // The panel hears of a proxy's change; the proxy's quiet spell ends.
  EXPECT_EQ(d.m_bPanelSendAllowed, 1);

  // Advanced Text Enhancement under a gamma curve: its brightness means
  // nothing, and the control says so.
  d.FilterTextEnhancedModeDlg.SetLongValue(0, 1);
  d.Gamma.SDKTagLongC::SetLong(0, 1);
  BrightnessExC::ForgetDecision();
  EXPECT_FALSE(d.BrightnessEx.IsEnabled());
  EXPECT_EQ(d.BrightnessEx.CurrentMode(), BrightnessExC::kTextEnhanced);
  EXPECT_EQ(d.BrightnessEx.ValueToText(0, 0), "Auto");
}

// While the operation panel's prescan runs, the proxies' manual targets are
// the plain Brightness and Contrast that the prescan scans with; otherwise
// the user's front levels, which leave those alone.
TEST_F(TextEnhancementLinks, DuringThePanelsPrescanTheProxiesEditThePlainLevels) {
  for (const uint8_t prescan : {uint8_t{0}, uint8_t{1}}) {
    SCOPED_TRACE(int{prescan});
    d.BrightnessManualFront.SetLongValue(0, 100);
    d.Brightness.SetLongValue(0, 100);
    d.ContrastManualUser.SetLongValue(0, 3);
    d.Contrast.SetLongValue(0, 3);
    BrightnessExC::ForgetDecision();
    ASSERT_TRUE(d.BrightnessEx.IsEnabled());
    ASSERT_EQ(d.BrightnessEx.CurrentMode(), BrightnessExC::kManual);
    d.Members()->m_bPanelPrescan = prescan;
    d.BrightnessEx.SetLongValue(0, 170);
    d.ContrastEx.SetLongValue(0, 5);
    d.Members()->m_bPanelPrescan = 0;
    for (long w : {1L, -2L}) {
      EXPECT_EQ(At(w, d.Brightness), prescan ? 170 : 100) << w;
      EXPECT_EQ(At(w, d.Contrast), prescan ? 5 : 3) << w;
      EXPECT_EQ(At(w, d.BrightnessManualFront), 170) << w;
      EXPECT_EQ(At(w, d.ContrastManualUser), 5) << w;
    }
  }
  // The enhancement's own levels stay its targets in a prescan too.
  d.FilterTextEnhancedModeDlg.SetLongValue(0, 3);
  BrightnessExC::ForgetDecision();
  ASSERT_TRUE(d.BrightnessEx.IsEnabled());
  d.Members()->m_bPanelPrescan = 1;
  d.BrightnessEx.SetLongValue(0, 60);
  d.ContrastEx.SetLongValue(0, 70);
  d.Members()->m_bPanelPrescan = 0;
  EXPECT_EQ(d.TextEnhanceBrightness.GetLongValue(0), 60);
  EXPECT_EQ(d.TextEnhanceContrast.GetLongValue(0), 70);
}

// The first mode offered is the one the driver settings keep, the model's
// default without one.
TEST_F(TextEnhancementLinks, TheStoredModeComesFromTheDriverSettings) {
  EXPECT_EQ(d.GetTextEnhancedMode(), 1);
  EXPECT_EQ(d.FilterTextEnhancedMode.GetChoices()->DefaultLong(), 1);
  PixProfile().WriteProfileString(DriverSettingsSection().c_str(), "TextEnhancedMode", "0");
  EXPECT_EQ(d.GetTextEnhancedMode(), 0);
  ChoicePtr modes = d.FilterTextEnhancedMode.GetChoices();
  EXPECT_EQ(modes->DefaultLong(), 0);
  EXPECT_EQ(modes->GetLong(0), 0);
  EXPECT_EQ(tagtest::Values(*d.FilterTextEnhancedModeDlg.BuildChoices()).at(1), 0);
  // Switched on, the simple enhancement takes the stored mode.
  d.FilterTextEnhanced.SetLongValue(0, 1);
  EXPECT_EQ(d.FilterTextEnhancedMode.GetLongValue(0), 0);
  PixProfile().WriteProfileString(DriverSettingsSection().c_str(), "TextEnhancedMode", "1");
}

// What the dialogs' brightness and contrast controls edit, and which of the
// text enhancement's controls are offered, under the settings that decide
// it. A model without its own automatic brightness keeps the enhancement's
// switch in BrightnessAuto.
TEST_F(TextEnhancementLinks, TheProxiesTargetsAndAvailabilityFollowTheSettings) {
  using M = BrightnessExC::Mode;
  // What ContrastEx reads tells its target: the levels each target holds,
  // and the user contrast's value while it is not offered.
  constexpr long kUser = 3, kText = 200, kUserUnavailable = 4;
  constexpr int kSetDialog = 1;
  struct Case {
    const char* what;
    bool grey;
    uint8_t ownAutomatic;  // the model has automatic brightness of its own
    long automatic, ex, mode, gamma;
    int dialog;
    M brightness;
    bool brightnessAvailable;
    long contrastReads;
    bool contrastAvailable, exAvailable, simpleAvailable;
  };
  const Case cases[] = {
      {"manual", false, 0, 0, 0, 1, 0, 0, M::kManual, true, kUser, true, true, true},
      {"Advanced", false, 0, 0, 1, 1, 0, 0, M::kTextEnhanced, true, kUserUnavailable, false, true,
       true},
      {"Advanced II", false, 0, 0, 1, 3, 0, 0, M::kTextEnhanced, true, kText, true, true, true},
      {"Advanced under a gamma curve", false, 0, 0, 1, 1, 1, 0, M::kTextEnhanced, false,
       kUserUnavailable, false, true, true},
      {"Advanced II under a gamma curve", false, 0, 0, 1, 3, 1, 0, M::kTextEnhanced, true, kText,
       true, true, true},
      {"manual under a gamma curve", false, 0, 0, 0, 1, 1, 0, M::kManual, false, kUserUnavailable,
       false, true, true},
      {"bi-level in the basic dialog", false, 0, 0, 1, 3, 0, kSetDialog, M::kTextEnhanced, true,
       kText, true, true, true},
      {"grey", true, 0, 0, 0, 1, 0, 0, M::kManual, true, kUser, true, true, true},
      // The basic dialog offers the enhancement with bi-level pages only.
      {"grey in the basic dialog", true, 0, 0, 0, 1, 0, kSetDialog, M::kManual, true, kUser, true,
       false, false},
      // Automatic brightness of the model's own: the proxy edits its
      // exposure, and the text enhancement, off, leaves the contrast.
      {"automatic exposure", false, 1, 1, 0, 1, 0, 0, M::kAutoExposure, true, kUser, true, true,
       true},
      {"own switch, enhancement on", false, 1, 0, 1, 3, 0, 0, M::kTextEnhanced, true, kText, true,
       true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Caps().autoBrightnessSupported = c.ownAutomatic;
    d.Members()->m_nDialogKind = 0;
    d.Gamma.SDKTagLongC::SetLong(0, 0);
    d.SetLongForWindowsRaw(d.FilterTextEnhancedEx, 0, 0);
    d.SamplesPerPixel.SetLongValue(0, 1);
    d.BitsPerSample.SetLongValue(0, c.grey ? 8 : 1);
    d.SetLongForWindowsRaw(d.BrightnessAuto, 0, c.automatic);
    d.FilterTextEnhancedMode.SetLongValue(0, c.mode);
    if (c.ex) d.FilterTextEnhancedEx.SetLongValue(0, c.ex);
    d.Gamma.SDKTagLongC::SetLong(0, c.gamma);
    d.ContrastManualUser.SDKTagLongC::SetLong(0, kUser);
    d.TextEnhanceContrast.SDKTagLongC::SetLong(0, kText);
    d.Members()->m_nDialogKind = c.dialog;
    ASSERT_EQ(d.FilterTextEnhancedEx.GetLongValue(0), c.ex);

    BrightnessExC::ForgetDecision();
    EXPECT_EQ(d.BrightnessEx.IsEnabled(), c.brightnessAvailable);
    EXPECT_EQ(d.BrightnessEx.CurrentMode(), c.brightness);
    EXPECT_EQ(d.ContrastEx.GetLongValue(0), c.contrastReads);
    EXPECT_EQ(d.ContrastEx.IsEnabled(), c.contrastAvailable);
    EXPECT_EQ(d.FilterTextEnhancedEx.IsEnabled(), c.exAvailable);
    EXPECT_EQ(d.FilterTextEnhanced.IsEnabled(), c.simpleAvailable);
  }
  d.Members()->m_nDialogKind = 0;
  Caps().autoBrightnessSupported = 0;
}

// The further filters are offered only where the model has them and the
// page can use them, one letter a tag (1 available): the enhanced-colour
// switches of the feeder and the flatbed, the switch of the current place,
// its copy for the dialogs (below 600 dpi), thin lines, FilterAsc and its
// brightness, and the extended name of the enhancement's contrast.
TEST_F(TextEnhancementLinks, TheFurtherFiltersAreOfferedWhereTheModelHasThem) {
  constexpr int kMoreDialog = 2;
  const std::vector<std::string> dithers = tagtest::Texts(*d.Dither.BuildChoices());
  ASSERT_GE(dithers.size(), 2u);
  SDKTagBaseC* const tags[] = {&d.FilterEnhancedColorFeeder, &d.FilterEnhancedColorFlatbed,
                               &d.FilterEnhancedColor,       &d.FilterEnhancedColorInternal,
                               &d.FilterIncreaseThinLine,    &d.FilterAsc,
                               &d.FilterAscBrightness,       &d.TextEnhanceContrastExtended};
  enum Page { kBiLevel, kGrey, kColour };
  struct Case {
    const char* what;
    uint8_t colour, thin, asc;  // the model's enhanced colour, thin lines and FilterAsc
    Page page;
    long dpi;
    int dialog;
    size_t dither;
    long gamma, ex, mode;
    const char* available;
  };
  const Case cases[] = {
      {"this model", 0, 0, 0, kColour, 300, kMoreDialog, 0, 0, 0, 1, "00000000"},
      {"enhanced colour, grey page", 1, 0, 0, kGrey, 300, 0, 0, 0, 0, 1, "00110000"},
      {"enhanced colour, colour page", 1, 0, 0, kColour, 300, 0, 0, 0, 0, 1, "11110000"},
      {"enhanced colour at 600 dpi", 1, 0, 0, kColour, 600, 0, 0, 0, 0, 1, "11100000"},
      {"enhanced colour in the detailed dialog", 1, 0, 0, kGrey, 300, kMoreDialog, 0, 0, 0, 1,
       "11110000"},
      {"thin lines", 0, 1, 0, kBiLevel, 300, 0, 0, 0, 0, 1, "00001000"},
      {"FilterAsc", 0, 0, 1, kBiLevel, 300, 0, 0, 0, 0, 1, "00000110"},
      {"FilterAsc with the second dither", 0, 0, 1, kBiLevel, 300, 0, 1, 0, 0, 1, "00000000"},
      {"FilterAsc under a gamma curve", 0, 0, 1, kBiLevel, 300, 0, 0, 1, 0, 1, "00000000"},
      {"FilterAsc with text enhancement", 0, 0, 1, kBiLevel, 300, 0, 0, 0, 1, 1, "00000000"},
      {"FilterAsc on a grey page", 0, 0, 1, kGrey, 300, 0, 0, 0, 0, 1, "00000000"},
      {"the enhancement's contrast", 0, 0, 0, kBiLevel, 300, 0, 0, 0, 1, 3, "00000001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Caps().enhancedColorFeeder = c.colour;
    Caps().thinLineSupported = c.thin;
    Caps().filterAscSupported = c.asc;
    d.Members()->m_nDialogKind = 0;
    d.Gamma.SDKTagLongC::SetLong(0, 0);
    d.SetLongForWindowsRaw(d.FilterTextEnhancedEx, 0, 0);
    d.SetLongForWindowsRaw(d.BrightnessAuto, 0, 0);
    d.SamplesPerPixel.SetLongValue(0, c.page == kColour ? 3 : 1);
    d.BitsPerSample.SetLongValue(0, c.page == kBiLevel ? 1 : 8);
    d.XResolution.SetRatValue(0, SDKRatC(c.dpi));
    ASSERT_EQ(d.XResolution.GetRatValue(0).ToLong(), c.dpi);
    if (c.page == kBiLevel) {
      d.Dither.SetAsciiValue(dithers[c.dither]);
      ASSERT_EQ(d.Dither.GetAsciiValue(), dithers[c.dither]);
    }
    d.FilterTextEnhancedMode.SetLongValue(0, c.mode);
    if (c.ex) d.FilterTextEnhancedEx.SetLongValue(0, c.ex);
    ASSERT_EQ(d.FilterTextEnhancedEx.GetLongValue(0), c.ex);
    d.Gamma.SDKTagLongC::SetLong(0, c.gamma);
    d.Members()->m_nDialogKind = c.dialog;
    std::string available;
    for (SDKTagBaseC* tag : tags) available += tag->IsEnabled() ? '1' : '0';
    EXPECT_EQ(available, c.available);
  }
  d.Members()->m_nDialogKind = 0;
  Caps().enhancedColorFeeder = Caps().thinLineSupported = Caps().filterAscSupported = 0;
}

// What the further filters' sets reach: the place's colour switch, the
// window's BrightnessAuto for FilterAsc, the enhancement's contrast for its
// extended name; each change drops the selected preference.
TEST_F(TextEnhancementLinks, TheFurtherFiltersSetWhatTheyStandFor) {
  Caps().enhancedColorFeeder = Caps().enhancedColorFlatbed = 1;
  d.SamplesPerPixel.SetLongValue(0, 3);
  d.BitsPerSample.SetLongValue(0, 8);
  SelectPreference();
  d.FilterEnhancedColor.SetLongValue(0, 1);
  EXPECT_EQ(d.FilterEnhancedColorFeeder.GetLongValue(0), 1);
  EXPECT_EQ(d.FilterEnhancedColorFlatbed.GetLongValue(0), 0);
  EXPECT_EQ(d.FilterEnhancedColorInternal.GetLongValue(0), 1);
  d.FilterEnhancedColorInternal.SetLongValue(0, 0);
  EXPECT_EQ(d.FilterEnhancedColorFeeder.GetLongValue(0), 0);
  d.FilterEnhancedColorInternal.SetLongValue(0, 1);
  EXPECT_EQ(d.FilterEnhancedColorFeeder.GetLongValue(0), 1);
  // The place switches' restore is a change like any other.
  d.FilterEnhancedColorFeeder.SaveValue();
  d.FilterEnhancedColorFeeder.SetLongValue(0, 0);
  SelectPreference();
  d.FilterEnhancedColorFeeder.RestoreValue();
  EXPECT_EQ(d.FilterEnhancedColorFeeder.GetLongValue(0), 1);
  EXPECT_FALSE(PreferenceKept());
  Caps().enhancedColorFeeder = Caps().enhancedColorFlatbed = 0;

  Caps().filterAscSupported = 1;
  d.SamplesPerPixel.SetLongValue(0, 1);
  d.BitsPerSample.SetLongValue(0, 1);
  d.Dither.SetAsciiValue(tagtest::Texts(*d.Dither.BuildChoices()).at(0));
  ASSERT_TRUE(d.FilterAsc.IsEnabled());
  d.FilterAsc.SetLongValue(0, 1);
  for (long w : {0L, 1L, 2L, -1L, -2L}) {
    EXPECT_EQ(At(w, d.BrightnessAuto), 1) << w;
    EXPECT_EQ(At(w, d.FilterAsc), 1) << w;
  }
  SelectPreference();
  d.FilterAscBrightness.SetLongValue(0, 9);
  EXPECT_EQ(At(-2, d.FilterAscBrightness), 9);
  EXPECT_FALSE(PreferenceKept());
  SelectPreference();
  d.FilterAscBrightness.SetLongValue(0, 9);
  EXPECT_TRUE(PreferenceKept());
  // The proxy edits the filter's brightness while the filter is on.
  BrightnessExC::ForgetDecision();
  EXPECT_TRUE(d.BrightnessEx.IsEnabled());
  EXPECT_EQ(d.BrightnessEx.CurrentMode(), BrightnessExC::kFilterAsc);
  d.BrightnessEx.SetLongValue(0, 3);
  EXPECT_EQ(d.FilterAscBrightness.GetLongValue(0), 3);
  d.FilterAsc.SetLongValue(0, 0);
  Caps().filterAscSupported = 0;

  d.FilterTextEnhancedModeDlg.SetLongValue(0, 3);
  d.TextEnhanceContrastExtended.SetLongValue(0, 40);
  EXPECT_EQ(d.TextEnhanceContrast.GetLongValue(0), 40);
  EXPECT_EQ(d.TextEnhanceContrastExtended.GetLongValue(0), 40);
  d.FilterTextEnhancedModeDlg.SetLongValue(0, -1);
  EXPECT_FALSE(d.TextEnhanceContrastExtended.IsEnabled());
}

// The operation panel's gate over the brightness and text enhancement
// controls: busy (2) and ended (8) grey them all; while the panel waits for
// the user (4) the levels stay usable and the switches grey; ready (1) and
// any other state leave each as its tag allows.
using TextEnhancementPanelGates = paneltest::ModelPanelTest;

TEST_F(TextEnhancementPanelGates, FollowTheStateOfTheOperationPanel) {
  ASSERT_NE(MakePanel(nullptr), 0u);
  DriverMembersC& m = *d.Members();
  m.m_Caps.enhancedColorFeeder = m.m_Caps.thinLineSupported = m.m_Caps.filterAscSupported = 1;
  d.SamplesPerPixel.SetLongValue(0, 1);
  d.BitsPerSample.SetLongValue(0, 1);
  struct Gate {
    const char* name;
    SDKTagBaseC& tag;
    std::function<bool()> open;
    bool waitKeeps;
  };
  const Gate gates[] = {
      {"BrightnessEx", d.BrightnessEx, [&] { return d.BrightnessEx.IsPanelEnabled(); }, true},
      {"ContrastEx", d.ContrastEx, [&] { return d.ContrastEx.IsPanelEnabled(); }, true},
      {"TextEnhanceBrightness", d.TextEnhanceBrightness,
       [&] { return d.TextEnhanceBrightness.IsPanelEnabled(); }, true},
      {"TextEnhanceContrast", d.TextEnhanceContrast,
       [&] { return d.TextEnhanceContrast.IsPanelEnabled(); }, true},
      {"FilterAscBrightness", d.FilterAscBrightness,
       [&] { return d.FilterAscBrightness.IsPanelEnabled(); }, true},
      {"FilterTextEnhancedMode", d.FilterTextEnhancedMode,
       [&] { return d.FilterTextEnhancedMode.IsPanelEnabled(); }, false},
      {"FilterEnhancedColorFeeder", d.FilterEnhancedColorFeeder,
       [&] { return d.FilterEnhancedColorFeeder.IsPanelEnabled(); }, false},
      {"FilterEnhancedColorFlatbed", d.FilterEnhancedColorFlatbed,
       [&] { return d.FilterEnhancedColorFlatbed.IsPanelEnabled(); }, false},
      {"FilterEnhancedColorInternal", d.FilterEnhancedColorInternal,
       [&] { return d.FilterEnhancedColorInternal.IsPanelEnabled(); }, false},
      {"FilterIncreaseThinLine", d.FilterIncreaseThinLine,
       [&] { return d.FilterIncreaseThinLine.IsPanelEnabled(); }, false},
      {"BrightnessAuto", d.BrightnessAuto, [&] { return d.BrightnessAuto.IsPanelAdjustable(); },
       true},
      {"BrightnessManual", d.BrightnessManual,
       [&] { return d.BrightnessManual.IsPanelAdjustable(); }, true},
      {"Brightness", d.Brightness, [&] { return d.Brightness.IsPanelAdjustable(); }, true},
      {"ContrastAuto", d.ContrastAuto, [&] { return d.ContrastAuto.IsPanelAdjustable(); }, true},
      {"ContrastManual", d.ContrastManual, [&] { return d.ContrastManual.IsPanelAdjustable(); },
       true},
      {"Contrast", d.Contrast, [&] { return d.Contrast.IsPanelAdjustable(); }, true},
  };
  struct State {
    int state;
    bool open, openWhereWaitKeeps;
  };
  const State states[] = {{1, true, true},  {2, false, false}, {4, false, true},
                          {8, false, false}, {3, true, true},   {0x14, false, true}};
  // Two settings: the filters (FilterAsc's brightness on error diffusion)
  // and text enhancement on with its own levels.
  for (const bool textEnhanced : {false, true}) {
    SCOPED_TRACE(textEnhanced ? "text enhancement" : "FilterAsc");
    d.FilterTextEnhancedMode.SetLongValue(0, 3);
    d.FilterTextEnhancedEx.SetLongValue(0, textEnhanced ? 1 : 0);
    BrightnessExC::ForgetDecision();
    size_t offered = 0;
    for (const Gate& g : gates) offered += g.tag.IsEnabled();
    EXPECT_GE(offered, 10u) << "too few tags offered to tell the gates apart";
    for (const State& s : states) {
      d.SetPanelState(s.state, false);
      for (const Gate& g : gates) {
        BrightnessExC::ForgetDecision();
        const bool enabled = g.tag.IsEnabled();
        EXPECT_EQ(g.open(), enabled && (g.waitKeeps ? s.openWhereWaitKeeps : s.open))
            << g.name << " in state " << s.state << ", offered " << enabled;
      }
    }
  }
  // Without a panel object the tags' own availability decides.
  d.SetPanelState(2, false);
  d.DeletePanelObject();
  for (const Gate& g : gates) {
    BrightnessExC::ForgetDecision();
    EXPECT_EQ(g.open(), g.tag.IsEnabled()) << g.name;
  }
  m.m_Caps.enhancedColorFeeder = m.m_Caps.thinLineSupported = m.m_Caps.filterAscSupported = 0;
}

}  // namespace
