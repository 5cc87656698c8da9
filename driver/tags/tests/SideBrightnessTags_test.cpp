// Per-side brightness and contrast tags: name-only rows, the user contrast
// range from the model's contrast maximum, and each side's links to the
// per-window settings it stands for.
#include "tags/SideBrightnessTags.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/RuvaDriver.h"
#include "tag_test_support.h"

namespace {

TEST(SideBrightnessTags, NameOnlyRowsAndTheSavedBackSettings) {
  RuvaDriverC driver;
  // Name-only: no number, no TWAIN capability.
  const auto row = [](bool saved) {
    return tagtest::Columns{.number = 0, .type = PIX_TYPE_LONG, .saved = saved, .twain = 0};
  };
  const tagtest::Row rows[] = {
      {"BrightnessManualFront", row(false)}, {"BrightnessAutoFront", row(false)},
      {"BrightnessFront", row(false)},       {"BrightnessBackEnabled", row(true)},
      {"BrightnessManualBack", row(true)},   {"BrightnessAutoBack", row(true)},
      {"BrightnessBack", row(false)},        {"ContrastManualFront", row(false)},
      {"ContrastAutoFront", row(false)},     {"ContrastFront", row(false)},
      {"ContrastBackEnabled", row(true)},    {"ContrastManualBack", row(true)},
      {"ContrastAutoBack", row(true)},       {"ContrastBack", row(false)},
      {"ContrastAutoUser", row(false)},      {"ContrastManualUser", row(false)},
      {"ContrastUser", row(false)},
  };
  tagtest::ExpectRows(driver, rows);
}

TEST(SideBrightnessTags, UserContrastRangeComesFromTheModel) {
  RuvaDriverC driver;
  driver.NewDriver();
  SDKTagBaseC& manual = *driver.FindTagByName("ContrastManualUser");
  ChoicePtr range = manual.BuildChoices();
  EXPECT_EQ(range->Minimum().ToLong(), 1);
  EXPECT_EQ(range->Maximum().ToLong(), 7);  // the model's contrast maximum
  EXPECT_EQ(range->DefaultLong(), 4);
  EXPECT_EQ(manual.GetDisabledLong(), 4);

  SDKTagBaseC& automatic = *driver.FindTagByName("ContrastAutoUser");
  EXPECT_EQ(automatic.GetDefaultLong(0), 0);
  EXPECT_EQ(automatic.GetDisabledLong(), 1);
}

}  // namespace

namespace {

// A started driver on a bi-level page, its sides alike.
class SideBrightnessLinks : public tagtest::StartedDriver {
 protected:
  void SetUp() override {
    StartedDriver::SetUp();
    BiLevel();
  }
  void BiLevel() {
    d.SamplesPerPixel.SetLongValue(0, 1);
    d.BitsPerSample.SetLongValue(0, 1);
  }
  void Grey() {
    d.SamplesPerPixel.SetLongValue(0, 1);
    d.BitsPerSample.SetLongValue(0, 8);
  }
  // The sides' own levels, whatever availability says of them.
  void Separate(long brightness, long contrast) {
    d.BrightnessBackEnabled.SDKTagLongC::SetLong(0, brightness);
    d.ContrastBackEnabled.SDKTagLongC::SetLong(0, contrast);
  }
  std::vector<SDKTagBaseC*> All() {
    return {&d.BrightnessManualFront, &d.BrightnessAutoFront, &d.BrightnessFront,
            &d.BrightnessBackEnabled, &d.BrightnessManualBack, &d.BrightnessAutoBack,
            &d.BrightnessBack,        &d.ContrastManualFront,  &d.ContrastAutoFront,
            &d.ContrastFront,         &d.ContrastBackEnabled,  &d.ContrastManualBack,
            &d.ContrastAutoBack,      &d.ContrastBack,         &d.ContrastAutoUser,
            &d.ContrastManualUser,    &d.ContrastUser};
  }
  // The availability of All(), one letter a tag: 1 available, 0 not.
  std::string Availability() {
    std::string s;
    for (SDKTagBaseC* tag : All()) s += tag->IsEnabled() ? '1' : '0';
    return s;
  }
};

// Each side's setting is offered while the window setting it stands for is;
// a back setting only while the back may differ from the front.
TEST_F(SideBrightnessLinks, AvailabilityFollowsTheWindowSettingsAndTheBackSwitches) {
  struct Case {
    const char* what;
    bool grey;
    long gamma, automatic, prescan, brightnessBack, contrastBack;
    // BrightnessManualFront, AutoFront, Front, BackEnabled, ManualBack,
    // AutoBack, Back; the same seven of contrast; ContrastAutoUser,
    // ContrastManualUser, ContrastUser.
    const char* available;
  };
  const Case cases[] = {
      {"sides alike", false, 0, 0, 0, 0, 0, "1111000" "1111000" "111"},
      {"sides separate", false, 0, 0, 0, 1, 1, "1111111" "1111111" "111"},
      // Automatic brightness is the text enhancement here: no manual
      // contrast on a bi-level page then.
      {"automatic brightness", false, 0, 1, 0, 1, 1, "0110000" "0110000" "101"},
      {"gamma", false, 1, 0, 0, 1, 1, "0110000" "0110000" "101"},
      {"grey has no automatic brightness", true, 0, 0, 0, 1, 1, "1011111" "1111111" "111"},
      // The prescan is the panel's: without the panel's window there is
      // none, and the back levels stay.
      {"a prescan without the panel", false, 0, 0, 1, 1, 1, "1111111" "1111111" "111"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.grey ? Grey() : BiLevel();
    d.Gamma.SDKTagLongC::SetLong(0, c.gamma);
    d.SetLongForWindowsRaw(d.BrightnessAuto, 0, c.automatic);
    d.TagPreScan.SDKTagLongC::SetLong(0, c.prescan);
    Separate(c.brightnessBack, c.contrastBack);
    EXPECT_EQ(Availability(), c.available);
    d.TagPreScan.SDKTagLongC::SetLong(0, 0);
    d.SetLongForWindowsRaw(d.BrightnessAuto, 0, 0);
    d.Gamma.SDKTagLongC::SetLong(0, 0);
    Separate(0, 0);
  }
}

// Each side offers what its window setting offers; unavailable, it reads
// what that setting reads then (a back, what the front reads).
TEST_F(SideBrightnessLinks, ChoicesAndDisabledValuesAreThoseOfTheSettingTheyStandFor) {
  using tagtest::Columns;
  const auto range = [](long min, long max, long def) {
    std::vector<long> v;
    for (long i = min; i <= max; ++i) v.push_back(i);
    return Columns{.built = true, .kind = ChoiceKind::Range, .values = v, .setDefault = def};
  };
  d.Brightness.SetLongValue(0, 150);
  d.Contrast.SetLongValue(0, 6);
  d.BrightnessFront.SetLongValue(0, 90);
  d.ContrastFront.SetLongValue(0, 5);
  Columns brightness = range(-3, 255, 128), manual = range(1, 255, 128),
          automatic = range(0, 1, 0), contrast = range(1, 7, 4), manualContrast = range(1, 7, 4),
          noAutomaticContrast = range(0, 0, 0);
  // Sides alike: the back reads the front.
  Columns manualBack = manual, autoBack = automatic, back = brightness;
  manualBack.disabled = 90;
  autoBack.disabled = 0;
  back.disabled = 90;
  Columns manualContrastBack = manualContrast, contrastBack = contrast;
  manualContrastBack.disabled = 5;
  contrastBack.disabled = 5;
  const tagtest::TagRow rows[] = {
      {d.BrightnessManualFront, manual},
      {d.BrightnessAutoFront, automatic},
      {d.BrightnessFront, brightness},
      {d.BrightnessManualBack, manualBack},
      {d.BrightnessAutoBack, autoBack},
      {d.BrightnessBack, back},
      {d.ContrastManualFront, manualContrast},
      {d.ContrastAutoFront, noAutomaticContrast},
      {d.ContrastFront, contrast},
      {d.ContrastManualBack, manualContrastBack},
      {d.ContrastBack, contrastBack},
      {d.ContrastManualUser, manualContrast},
      {d.ContrastUser, contrast},
  };
  tagtest::ExpectRows(rows);
  EXPECT_EQ(d.BrightnessManualBack.GetLongValue(0), 90);
  EXPECT_EQ(d.BrightnessBack.GetLongValue(0), 90);
  EXPECT_EQ(d.ContrastBack.GetLongValue(0), 5);

  // Unavailable fronts read what the window settings read unavailable.
  d.Gamma.SDKTagLongC::SetLong(0, 1);
  EXPECT_EQ(d.BrightnessManualFront.GetLongValue(0), 128);
  EXPECT_EQ(d.ContrastManualFront.GetLongValue(0), 4);
  EXPECT_EQ(d.ContrastManualUser.GetLongValue(0), 4);
  d.Gamma.SDKTagLongC::SetLong(0, 0);

  // With text enhancement on, a back that follows the front takes the
  // enhancement's brightness.
  d.FilterTextEnhanced.SetLongValue(0, 1);
  ASSERT_EQ(d.FilterTextEnhanced.GetLongValue(0), 1);
  d.TextEnhanceBrightness.SetLongValue(0, 77);
  EXPECT_EQ(d.BrightnessManualBack.GetLongValue(0), 77);
}

// A side's combined value is its automatic switch and its level, as
// Brightness and Contrast are a window's: presets become the model's levels.
TEST_F(SideBrightnessLinks, CombinedValuesSwitchAutomaticAndSetTheLevel) {
  Separate(1, 1);
  struct Side {
    const char* name;
    SDKTagBaseC &combined, &automatic, &manual;
  };
  const Side brightnessSides[] = {
      {"front", d.BrightnessFront, d.BrightnessAutoFront, d.BrightnessManualFront},
      {"back", d.BrightnessBack, d.BrightnessAutoBack, d.BrightnessManualBack},
  };
  struct Case {
    long set, reads, automatic, manual;
  };
  const Case brightness[] = {
      {200, 200, 0, 200}, {-3, -3, 1, 200}, {-1, 128, 0, 128},
      {-2, 160, 0, 160},  {0, 96, 0, 96},   {50, 50, 0, 50},
  };
  for (const Side& s : brightnessSides) {
    for (const Case& c : brightness) {
      SCOPED_TRACE(std::string(s.name) + " " + std::to_string(c.set));
      s.combined.SetLongValue(0, c.set);
      EXPECT_EQ(s.combined.GetLongValue(0), c.reads);
      EXPECT_EQ(s.automatic.GetLong(0), c.automatic);
      EXPECT_EQ(s.manual.GetLong(0), c.manual);
    }
  }
  // Brightness's windows are not the sides' business.
  EXPECT_EQ(d.BrightnessAuto.GetLongValue(0), 0);

  const Side contrastSides[] = {
      {"front", d.ContrastFront, d.ContrastAutoFront, d.ContrastManualFront},
      {"back", d.ContrastBack, d.ContrastAutoBack, d.ContrastManualBack},
  };
  const Case contrast[] = {
      {5, 5, 0, 5},
      // While a level is possible the switch reads off: the level stands.
      {0, 5, 1, 5},
      {2, 2, 0, 2},
  };
  for (const Side& s : contrastSides) {
    for (const Case& c : contrast) {
      SCOPED_TRACE(std::string(s.name) + " " + std::to_string(c.set));
      s.combined.SetLongValue(0, c.set);
      EXPECT_EQ(s.combined.GetLongValue(0), c.reads);
      EXPECT_EQ(s.automatic.GetLong(0), c.automatic);
      EXPECT_EQ(s.manual.GetLong(0), c.manual);
    }
  }
  // With a gamma curve only automatic contrast is left.
  d.ContrastFront.SetLongValue(0, 0);
  d.Gamma.SDKTagLongC::SetLong(0, 1);
  EXPECT_EQ(d.ContrastFront.GetLongValue(0), 0);
  EXPECT_EQ(d.ContrastFront.ValueToText(0, 0), "Auto");
  EXPECT_EQ(d.BrightnessFront.ValueToText(0, 0), "Auto");
  d.Gamma.SDKTagLongC::SetLong(0, 0);
  EXPECT_EQ(d.BrightnessFront.ValueToText(0, 0), "50");
}

// The user's contrast: 0 asks for automatic, which this model does not
// show (its model value 4101 is 0): the user's level stands.
TEST_F(SideBrightnessLinks, TheUsersContrastSetsTheUsersSwitchAndLevel) {
  struct Case {
    long set, reads, automatic, manual;
  };
  for (const Case& c : {Case{3, 3, 0, 3}, Case{0, 3, 1, 3}, Case{6, 6, 0, 6}}) {
    SCOPED_TRACE(c.set);
    d.ContrastUser.SetLongValue(0, c.set);
    EXPECT_EQ(d.ContrastUser.GetLongValue(0), c.reads);
    EXPECT_EQ(d.ContrastAutoUser.GetLongValue(0), c.automatic);
    EXPECT_EQ(d.ContrastManualUser.GetLongValue(0), c.manual);
    EXPECT_EQ(d.ContrastUser.ValueToText(0, 0), std::to_string(c.reads));
  }
  // The window contrast is left alone.
  EXPECT_EQ(d.ContrastAutoUser.GetLongValue(0), 0);
  EXPECT_NE(d.Contrast.GetLongValue(0), 6);
}

// A back that follows the front says what the front says: its brightness
// the front's text, its contrast the user's.
TEST_F(SideBrightnessLinks, AFollowingBackShowsTheFrontsTexts) {
  d.BrightnessFront.SetLongValue(0, 140);
  d.ContrastUser.SetLongValue(0, 2);
  d.ContrastFront.SetLongValue(0, 6);
  EXPECT_EQ(d.BrightnessBack.ValueToText(0, 0), "140");
  EXPECT_EQ(d.ContrastBack.GetLongValue(0), 6);
  EXPECT_EQ(d.ContrastBack.ValueToText(0, 0), "2");
  Separate(1, 1);
  d.BrightnessBack.SetLongValue(0, 30);
  d.ContrastBack.SetLongValue(0, 3);
  EXPECT_EQ(d.BrightnessBack.ValueToText(0, 0), "30");
  EXPECT_EQ(d.ContrastBack.ValueToText(0, 0), "3");
  EXPECT_EQ(d.BrightnessFront.ValueToText(0, 0), "140");
}

// A change of a side's setting drops the selected user preference; the
// same value, set or restored, keeps it.
TEST_F(SideBrightnessLinks, ChangesDropTheSelectedPreference) {
  Separate(1, 1);
  struct Step {
    const char* what;
    SDKTagBaseC& tag;
    long value;
    bool kept;
  };
  const Step steps[] = {
      {"front level", d.BrightnessManualFront, 99, false},
      {"same front level", d.BrightnessManualFront, 99, true},
      {"front brightness", d.BrightnessFront, 98, false},
      {"same front brightness", d.BrightnessFront, 98, true},
      {"back level", d.BrightnessManualBack, 20, false},
      {"back brightness", d.BrightnessBack, -3, false},
      {"same back brightness", d.BrightnessBack, -3, true},
      {"back switch", d.BrightnessBackEnabled, 0, false},
      {"front contrast", d.ContrastManualFront, 2, false},
      {"back contrast", d.ContrastManualBack, 6, false},
      {"user contrast", d.ContrastManualUser, 7, false},
      {"same user contrast", d.ContrastUser, 7, true},
      {"user contrast again", d.ContrastUser, 1, false},
  };
  for (const Step& step : steps) {
    SelectPreference();
    step.tag.SetLongValue(0, step.value);
    EXPECT_EQ(PreferenceKept(), step.kept) << step.what;
  }
  // Restores that bring back another value drop it too.
  struct Restore {
    SDKTagLongC& tag;
    long other;
  };
  for (const Restore& r : {Restore{d.BrightnessManualFront, 50}, Restore{d.ContrastManualUser, 5},
                           Restore{d.ContrastBackEnabled, 0}}) {
    SCOPED_TRACE(r.tag.GetName());
    r.tag.SaveValue();
    SelectPreference();
    r.tag.RestoreValue();
    EXPECT_TRUE(PreferenceKept());
    const long saved = r.tag.GetLongValue(0);
    ASSERT_NE(saved, r.other);
    r.tag.SaveValue();
    r.tag.SDKTagLongC::SetLong(0, r.other);
    SelectPreference();
    r.tag.RestoreValue();
    EXPECT_FALSE(PreferenceKept());
    EXPECT_EQ(r.tag.GetLongValue(0), saved);
  }
}

}  // namespace
