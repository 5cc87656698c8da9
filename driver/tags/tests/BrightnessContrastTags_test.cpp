// Brightness and contrast tags: their windows, and the combined choices
// that follow the automatic-brightness record and the model's maxima.
#include "tags/BrightnessContrastTags.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "core/ModelDescription.h"
#include "model/RuvaDriver.h"
#include "tag_test_support.h"

namespace {

class BrightnessContrastTagsTest : public tagtest::ModelDriver {
 protected:
  std::vector<SDKTagBaseC*> All() {
    return {&driver.BrightnessAuto, &driver.BrightnessManual, &driver.Brightness,
            &driver.ContrastAuto,   &driver.ContrastManual,   &driver.Contrast};
  }
};

TEST_F(BrightnessContrastTagsTest, PerWindowWithTheFlagOrWithSubWindows) {
  Caps().perWindowBrightness = Caps().perWindowContrast = 0;
  Caps().frontWindowLimit = Caps().backWindowLimit = 1;
  for (SDKTagBaseC* tag : All()) {
    EXPECT_FALSE(tag->AcceptsForwardedValue()) << tag->GetName();
    EXPECT_TRUE(tag->GetIndexTags().empty()) << tag->GetName();
  }
  Caps().perWindowBrightness = 1;
  EXPECT_EQ(driver.Brightness.GetIndexTags().size(), 1u);
  EXPECT_TRUE(driver.Contrast.GetIndexTags().empty());
  Caps().perWindowBrightness = 0;
  Caps().frontWindowLimit = 2;  // sub-windows index every one of them
  for (SDKTagBaseC* tag : All()) EXPECT_EQ(tag->GetIndexTags().size(), 1u) << tag->GetName();
  EXPECT_EQ(driver.Brightness.GetNumber(), 1282);
  EXPECT_EQ(driver.Contrast.GetNumber(), 1281);
  EXPECT_TRUE(driver.BrightnessManual.IsSaved());
  EXPECT_FALSE(driver.Brightness.IsSaved());
}

TEST_F(BrightnessContrastTagsTest, BrightnessFollowsTheAutomaticRecord) {
  struct Case {
    AutoBrightnessRecord record;
    ChoiceKind autoKind;
    ChoiceKind kind;
    long min, def;
  };
  for (const Case& c : {
           Case{{0, 0, 0, 0}, ChoiceKind::One, ChoiceKind::Range, -2, 128},    // no automatic
           Case{{1, 0, 1, 0}, ChoiceKind::Range, ChoiceKind::Range, -3, 128},  // this model
           Case{{1, 0, 1, 1}, ChoiceKind::Range, ChoiceKind::Range, -3, -3},   // on by default
           Case{{1, 1, 1, 1}, ChoiceKind::Range, ChoiceKind::One, -3, -3},     // always automatic
       }) {
    Caps().autoBrightness[0] = c.record;
    EXPECT_EQ(driver.BrightnessAuto.BuildChoices()->Kind(), c.autoKind);
    ChoicePtr combined = driver.Brightness.BuildChoices();
    EXPECT_EQ(combined->Kind(), c.kind);
    if (c.kind == ChoiceKind::Range) {
      EXPECT_EQ(combined->Minimum().ToLong(), c.min);
      EXPECT_EQ(combined->Maximum().ToLong(), 255);
    }
    EXPECT_EQ(combined->DefaultLong(), c.def);
  }
  ChoicePtr manual = driver.BrightnessManual.BuildChoices();
  EXPECT_EQ(manual->Minimum().ToLong(), 1);
  EXPECT_EQ(manual->Maximum().ToLong(), 255);
  EXPECT_EQ(manual->DefaultLong(), 128);
  EXPECT_EQ(driver.BrightnessManual.GetDisabledLong(), 128);
}

TEST_F(BrightnessContrastTagsTest, ContrastRangeFromTheModelMaximum) {
  // Manual contrast offered on every page, as this model offers it.
  Caps().contrastBwAfterSecondDither = Caps().contrastBwAfterOtherDither = 1;
  for (SDKTagBaseC* tag : {static_cast<SDKTagBaseC*>(&driver.ContrastManual),
                           static_cast<SDKTagBaseC*>(&driver.Contrast)}) {
    ChoicePtr range = tag->BuildChoices();
    EXPECT_EQ(range->Minimum().ToLong(), 1) << tag->GetName();
    EXPECT_EQ(range->Maximum().ToLong(), 7) << tag->GetName();
    EXPECT_EQ(range->DefaultLong(), 4) << tag->GetName();
  }
  EXPECT_EQ(driver.ContrastManual.GetDisabledLong(), 4);
  EXPECT_EQ(driver.ContrastAuto.BuildChoices()->Maximum().ToLong(), 0);
}

}  // namespace

namespace {

// The operations on a started driver of this model: two windows a side.
class BrightnessContrastLinks : public tagtest::StartedDriver {
 protected:
  void BeforeStart() override {}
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
  long At(long window, SDKTagBaseC& tag) {
    return InWindow(window, [&] { return tag.GetLongValue(0); });
  }
};

// Brightness is the application's face of the switch and the level: a set
// switches BrightnessAuto, stores the level (presets mapped to the model's
// levels) in every window, and mirrors it into the per-side levels that the
// dialogs and the scan set-up read.
TEST_F(BrightnessContrastLinks, BrightnessSwitchesAutomaticAndSetsTheLevelInEveryWindow) {
  struct Case {
    const char* what;
    bool grey;
    long set;
    long reads, automatic, manual;
  };
  const Case cases[] = {
      {"a level", false, 200, 200, 0, 200},
      {"automatic keeps the level", false, -3, -3, 1, 200},
      {"a level again ends automatic", false, 50, 50, 0, 50},
      {"light preset", false, -2, 160, 0, 160},
      {"normal preset", false, -1, 128, 0, 128},
      {"dark preset", false, 0, 96, 0, 96},
      {"a grey page has no automatic", true, -3, 96, 0, 96},
      {"a grey level", true, 230, 230, 0, 230},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.grey ? Grey() : BiLevel();
    d.Brightness.SetLongValue(0, c.set);
    EXPECT_EQ(d.Brightness.GetLongValue(0), c.reads);
    for (long w : {1L, 2L, -1L, -2L}) {
      SCOPED_TRACE(w);
      EXPECT_EQ(At(w, d.Brightness), c.reads);
      EXPECT_EQ(At(w, d.BrightnessAuto), c.automatic);
      // The stored level, whatever availability says of it.
      EXPECT_EQ(InWindow(w, [&] { return d.BrightnessManual.GetLong(0); }), c.manual);
    }
    EXPECT_EQ(d.BrightnessAutoFront.GetLongValue(0), c.automatic);
    // The front keeps its level while automatic brightness leaves it
    // unused; the back, not separate, follows the front.
    EXPECT_EQ(d.BrightnessManualFront.GetLong(0), c.manual);
    EXPECT_EQ(d.BrightnessAutoBack.GetLongValue(0), c.automatic);
    EXPECT_EQ(d.BrightnessManualBack.GetLongValue(0), d.BrightnessManualFront.GetLongValue(0));
  }
}

// On this model the main window keeps its level out of the front mirror:
// only windows 1 and -1 mirror theirs, the back only while it is separate.
TEST_F(BrightnessContrastLinks, OnlyTheFirstWindowOfASideMirrorsItsLevel) {
  d.Brightness.SetLongValue(0, 100);
  struct Case {
    long window, level, front, back;
  };
  auto setIn = [&](long window, long level) {
    InWindow(window, [&] {
      d.BrightnessManual.SetLongValue(0, level);
      return 0;
    });
  };
  // Sides alike: the back reads the front's level.
  for (const Case& c : {Case{2, 150, 100, 100}, Case{-2, 60, 100, 100}, Case{1, 170, 170, 170},
                        Case{-1, 40, 170, 170}}) {
    SCOPED_TRACE(c.window);
    setIn(c.window, c.level);
    EXPECT_EQ(At(c.window, d.BrightnessManual), c.level);
    EXPECT_EQ(d.BrightnessManualFront.GetLongValue(0), c.front);
    EXPECT_EQ(d.BrightnessManualBack.GetLongValue(0), c.back);
  }
  // A separate back takes window -1's level, and a back window reads the
  // back's own level.
  d.BrightnessBackEnabled.SetLongValue(0, 1);
  ASSERT_EQ(d.BrightnessBackEnabled.GetLongValue(0), 1);
  setIn(-1, 45);
  EXPECT_EQ(d.BrightnessManualBack.GetLongValue(0), 45);
  EXPECT_EQ(d.BrightnessManualFront.GetLongValue(0), 170);
  d.BrightnessManualBack.SetLongValue(0, 33);
  EXPECT_EQ(At(-1, d.BrightnessManual), 33);
  EXPECT_EQ(At(-2, d.BrightnessManual), 33);
  EXPECT_EQ(At(1, d.BrightnessManual), 170);
  d.BrightnessBackEnabled.SetLongValue(0, 0);
  EXPECT_EQ(At(-1, d.BrightnessManual), 45);
  EXPECT_EQ(At(-2, d.BrightnessManual), 60);
}

TEST_F(BrightnessContrastLinks, ContrastSwitchesAutomaticAndMirrorsTheUsersContrast) {
  struct Case {
    const char* what;
    long gamma;
    long set;
    long reads, manual, user, autoUser;
  };
  // The user's switch takes what the application set, even where the
  // switch itself reads otherwise.
  const Case cases[] = {
      {"a level", 0, 5, 5, 5, 5, 0},
      {"0 while a level is possible keeps the level", 0, 0, 5, 5, 5, 1},
      {"another level", 0, 2, 2, 2, 2, 0},
      {"a gamma curve leaves only automatic", 1, 6, 0, 4, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    d.Gamma.SDKTagLongC::SetLong(0, c.gamma);
    d.Contrast.SetLongValue(0, c.set);
    EXPECT_EQ(d.Contrast.GetLongValue(0), c.reads);
    for (long w : {1L, 2L, -1L, -2L}) {
      EXPECT_EQ(At(w, d.Contrast), c.reads) << w;
      EXPECT_EQ(At(w, d.ContrastManual), c.manual) << w;
    }
    // The user's stored contrast, whatever availability says of it.
    EXPECT_EQ(d.ContrastManualUser.GetLong(0), c.user);
    EXPECT_EQ(d.ContrastAutoUser.GetLong(0), c.autoUser);
  }
}

// What each tag offers under the settings that decide it.
TEST_F(BrightnessContrastLinks, AvailabilityFollowsTheImageGammaAndHalftone) {
  struct Case {
    const char* what;
    bool grey;
    long gamma, automatic;
    const char* dither;
    long textEnhanced;
    bool brightnessAuto, brightnessManual, contrastManual;
    std::vector<long> contrastAuto, contrast;  // single values, or min and max
  };
  const Case cases[] = {
      {"bi-level", false, 0, 0, "None", 0, true, true, true, {0}, {1, 7}},
      {"error diffusion", false, 0, 0, "Error Diffusion", 0, true, true, true, {0}, {1, 7}},
      {"automatic brightness", false, 0, 1, "None", 1, true, false, false, {1}, {0}},
      {"gamma", false, 1, 0, "None", 0, true, false, false, {1}, {0}},
      {"grey", true, 0, 0, "None", 0, false, true, true, {0}, {1, 7}},
      {"grey with gamma", true, 1, 0, "None", 0, false, false, false, {1}, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.grey ? Grey() : BiLevel();
    d.Gamma.SDKTagLongC::SetLong(0, c.gamma);
    if (!c.grey) d.Dither.SetAsciiValue(c.dither);
    d.SetLongForWindowsRaw(d.BrightnessAuto, 0, c.automatic);
    EXPECT_EQ(d.BrightnessAuto.IsEnabled(), c.brightnessAuto);
    EXPECT_EQ(d.BrightnessManual.IsEnabled(), c.brightnessManual);
    EXPECT_EQ(d.ContrastManual.IsEnabled(), c.contrastManual);
    // On this model automatic brightness is the text enhancement.
    EXPECT_EQ(d.FilterTextEnhancedEx.GetLongValue(0), c.textEnhanced);
    ChoicePtr automatic = d.ContrastAuto.GetChoices();
    EXPECT_EQ(automatic->DefaultLong(), c.contrastAuto[0]);
    EXPECT_EQ(automatic->Maximum().ToLong(), c.contrastAuto[0]);
    ChoicePtr combined = d.Contrast.GetChoices();
    if (c.contrast.size() == 1) {
      EXPECT_EQ(combined->Kind(), ChoiceKind::One);
      EXPECT_EQ(combined->DefaultLong(), c.contrast[0]);
    } else {
      EXPECT_EQ(combined->Minimum().ToLong(), c.contrast[0]);
      EXPECT_EQ(combined->Maximum().ToLong(), c.contrast[1]);
      EXPECT_EQ(combined->DefaultLong(), 4);
    }
    d.SetLongForWindowsRaw(d.BrightnessAuto, 0, 0);
    d.Gamma.SDKTagLongC::SetLong(0, 0);
  }
  // The halftone's and text enhancement's permissions decide a bi-level
  // page's manual contrast.
  BiLevel();
  Caps().contrastBwAfterOtherDither = 0;
  EXPECT_FALSE(d.ContrastManual.IsEnabled());
  d.Dither.SetAsciiValue("Error Diffusion");
  EXPECT_TRUE(d.ContrastManual.IsEnabled());
  Caps().contrastBwAfterSecondDither = 0;
  EXPECT_FALSE(d.ContrastManual.IsEnabled());
  Caps().contrastOverride = 1;
  EXPECT_TRUE(d.ContrastManual.IsEnabled());
}

TEST_F(BrightnessContrastLinks, TextsSayAutoWhileTheLevelIsNotUsed) {
  d.Brightness.SetLongValue(0, 180);
  EXPECT_EQ(d.Brightness.ValueToText(0, 0), "180");
  d.Brightness.SetLongValue(0, -3);
  EXPECT_EQ(d.Brightness.ValueToText(0, 0), "Auto");
  d.Brightness.SetLongValue(0, 180);
  d.Gamma.SDKTagLongC::SetLong(0, 1);
  EXPECT_EQ(d.Brightness.ValueToText(0, 0), "Auto");
}

// A change drops the selected user preference; the same value, set or
// restored, keeps it.
TEST_F(BrightnessContrastLinks, ChangesDropTheSelectedPreference) {
  struct Step {
    const char* what;
    std::function<void()> change;
    bool kept;
  };
  d.Brightness.SetLongValue(0, 120);
  d.Contrast.SetLongValue(0, 3);
  const Step steps[] = {
      {"same brightness", [&] { d.Brightness.SetLongValue(0, 120); }, true},
      {"brightness", [&] { d.Brightness.SetLongValue(0, 121); }, false},
      {"automatic", [&] { d.Brightness.SetLongValue(0, -3); }, false},
      {"same automatic", [&] { d.Brightness.SetLongValue(0, -3); }, true},
      // No manual level while automatic: nothing changes.
      {"level while automatic", [&] { d.BrightnessManual.SetLongValue(0, 90); }, true},
      {"a level ends automatic", [&] { d.Brightness.SetLongValue(0, 120); }, false},
      {"level", [&] { d.BrightnessManual.SetLongValue(0, 90); }, false},
      {"same contrast", [&] { d.Contrast.SetLongValue(0, 3); }, true},
      {"contrast", [&] { d.Contrast.SetLongValue(0, 6); }, false},
      {"manual contrast", [&] { d.ContrastManual.SetLongValue(0, 2); }, false},
  };
  for (const Step& step : steps) {
    SelectPreference();
    step.change();
    EXPECT_EQ(PreferenceKept(), step.kept) << step.what;
  }
  // Restores that bring back another value drop it too.
  for (SDKTagBaseC* tag : {static_cast<SDKTagBaseC*>(&d.BrightnessManual),
                           static_cast<SDKTagBaseC*>(&d.ContrastManual)}) {
    SCOPED_TRACE(tag->GetName());
    tag->SaveValue();
    SelectPreference();
    tag->RestoreValue();
    EXPECT_TRUE(PreferenceKept());
    tag->SaveValue();
    d.SetLongForWindowsRaw(*tag, 0, 5);
    SelectPreference();
    tag->RestoreValue();
    EXPECT_FALSE(PreferenceKept());
    EXPECT_NE(tag->GetLongValue(0), 5);
  }
}

}  // namespace
