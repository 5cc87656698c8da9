// Blank-page skip tags: the detection methods, the threshold as a rational,
// in thousandths and as a slider position, and its per-cent text.
#include "tags/BlankSkipTags.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "core/DialogSetup.h"
#include "core/ModelDescription.h"
#include "kit/translate.h"
#include "model/RuvaDriver.h"
#include "tag_test_support.h"

namespace {

using tagtest::Values;

// Describes a model with the new detection method alone, a slider from 0 to 100 and a threshold
// from 0 to 200 thousandths. The two defaults differ on purpose of the checks below: 10 on the
// slider against 2 thousandths shows which source a tag takes its default from.
class BlankSkipTagsTest : public tagtest::ModelDriver {
 protected:
  BlankSkipTagsTest() {
    // Caps() gives access to the driver's own capabilities, so a test can change a field midway
    // and the next BuildChoices call follows it.
    ModelCapabilities& caps = Caps();
    caps.blankSkipOldMethod = 0;
    caps.blankSkipNewMethod = 1;
    caps.blankSkipSliderMin = 0;
    caps.blankSkipSliderMax = 100;
    caps.blankSkipSliderDefault = 10;
    caps.blankSkipSliderStep = 1;
    caps.blankSkipThresholdMin = SDKRatC(0, 1000);
    caps.blankSkipThresholdMax = SDKRatC(200, 1000);
    caps.blankSkipThresholdDefault = SDKRatC(2, 1000);
  }
};

TEST_F(BlankSkipTagsTest, Rows) {
  const tagtest::TagRow rows[] = {
      {driver.TagBlankSkip, {.number = 5440, .saved = true, .twain = 0x8001}},
      {driver.TagBlankSkipMode, {.number = 1916, .saved = true, .twain = 0x8075}},
      {driver.BlankSkipCompatible, {.number = 1793, .saved = false, .twain = 0}},
      {driver.BlankSkipSlice, {.number = 5441, .saved = true, .twain = 0x801a}},
      {driver.BlankSkipSliceEx, {.number = 0, .saved = false, .twain = 0}},
      {driver.BlankSkipSliceCompatible, {.number = 1794, .saved = false, .twain = 0x8002}},
      {driver.BlankSkipSliceNew, {.number = 1917, .saved = true, .twain = 0x8076}},
  };
  tagtest::ExpectRows(rows);
  EXPECT_EQ(driver.BlankSkipSlice.GetType(), PIX_TYPE_RATIONAL);
  EXPECT_EQ(Values(*driver.TagBlankSkip.BuildChoices()), (std::vector<long>{0, 1}));
}

TEST_F(BlankSkipTagsTest, MethodChoicesFollowTheModelFlags) {
  struct Case {
    uint8_t oldMethod, newMethod;
    std::vector<long> values;
  };
  // Value 0 is the old method and 1 the new one. With neither flag set the list still holds 0, so
  // `values.front()` is valid in each case, and with both set the old method is the default.
  for (const Case& c : {Case{1, 1, {0, 1}}, Case{0, 1, {1}}, Case{1, 0, {0}}, Case{0, 0, {0}}}) {
    Caps().blankSkipOldMethod = c.oldMethod;
    Caps().blankSkipNewMethod = c.newMethod;
    ChoicePtr choices = driver.TagBlankSkipMode.BuildChoices();
    EXPECT_EQ(Values(*choices), c.values) << int{c.oldMethod} << int{c.newMethod};
    EXPECT_EQ(choices->DefaultLong(), c.values.front());
  }
}

// Up to 50 a slider step is one thousandth, above that it is three. So 60 gives 50 + 10 * 3 = 80
// and 100 gives 50 + 50 * 3 = 200 thousandths.
TEST_F(BlankSkipTagsTest, SliderRangeMapsOntoTheRationalThreshold) {
  ChoicePtr slider = driver.BlankSkipSliceNew.BuildChoices();
  EXPECT_EQ(slider->Maximum().ToLong(), 100);
  EXPECT_EQ(slider->DefaultLong(), 10);
  struct Case {
    long sliderMax;
    SDKRatC threshold;
  };
  for (const Case& c :
       {Case{50, SDKRatC(50, 1000)}, Case{60, SDKRatC(80, 1000)}, Case{100, SDKRatC(200, 1000)}}) {
    Caps().blankSkipSliderMax = c.sliderMax;
    EXPECT_TRUE(driver.BlankSkipSlice.BuildChoices()->Maximum() == c.threshold) << c.sliderMax;
  }
  ChoicePtr slice = driver.BlankSkipSlice.BuildChoices();
  EXPECT_TRUE(slice->Step() == SDKRatC(1, 1000));
  // With the new method the threshold's default comes from the slider's, 10 becoming 10/1000.
  // Clearing the new-method flag switches it to blankSkipThresholdDefault, 2/1000.
  EXPECT_TRUE(slice->DefaultRat() == SDKRatC(10, 1000));
  Caps().blankSkipNewMethod = 0;  // the old method's own rationals
  EXPECT_TRUE(driver.BlankSkipSlice.BuildChoices()->DefaultRat() == SDKRatC(2, 1000));
}

TEST_F(BlankSkipTagsTest, ThousandthsAndTheirPerCentText) {
  // The casts give the list one element type; pointers to two different tag classes could not be
  // deduced as one.
  for (SDKTagBaseC* tag : {static_cast<SDKTagBaseC*>(&driver.BlankSkipSliceEx),
                           static_cast<SDKTagBaseC*>(&driver.BlankSkipSliceCompatible)}) {
    ChoicePtr range = tag->BuildChoices();
    EXPECT_EQ(range->Minimum().ToLong(), 0) << tag->GetName();
    EXPECT_EQ(range->Maximum().ToLong(), 200) << tag->GetName();
    // These two tags take the model's threshold default of 2 even under the new method, where
    // BlankSkipSlice itself defaults to 10/1000.
    EXPECT_EQ(range->DefaultLong(), 2) << tag->GetName();
    // A thousandth is a tenth of a per cent, so 25 reads as 2.5; the leading blank is part of the
    // text.
    EXPECT_EQ(tag->ChoiceToText(25, 0), " 2.5 %") << tag->GetName();
  }
  EXPECT_EQ(driver.BlankSkipSliceCompatible.GetDisabledLong(), 2);
}

// --- The link of the slider and the threshold, and availability.

class StartedBlankSkip : public tagtest::StartedDriver {
 protected:
  void BeforeStart() override {}
  // Brings the driver to the state where the slider and the thousandths are offered. Both settings
  // count: the views are withheld without the switch, and scan type 4 withholds BlankSkipSliceEx.
  void SkipOn() {
    d.ScanType.SetLongValue(0, 3);
    d.TagBlankSkip.SetLongValue(0, 1);
  }
};

TEST_F(StartedBlankSkip, TheModelsMethodAndSlider) {
  EXPECT_EQ(Values(*d.TagBlankSkipMode.GetChoices()), (std::vector<long>{1}));
  ChoicePtr slider = d.BlankSkipSliceNew.BuildChoices();
  EXPECT_EQ(slider->Minimum().ToLong(), 0);
  EXPECT_EQ(slider->Maximum().ToLong(), 100);
  EXPECT_EQ(slider->DefaultLong(), 10);
  EXPECT_TRUE(d.BlankSkipSlice.BuildChoices()->DefaultRat() == SDKRatC(10, 1000));
}

// The slider, the rational and the two thousandths tags are views of one threshold, so a set on
// one must show in the others. Each set updates its counterpart, whose own update would come back
// to the first tag; the link flags stop that echo.
TEST_F(StartedBlankSkip, TheSliderSetsTheThresholdAndTheThresholdTheSlider) {
  SkipOn();
  struct Case {
    long slider;
    SDKRatC threshold;
    long thousandths;
  } sliders[] = {{0, SDKRatC(0, 1000), 0},     {7, SDKRatC(7, 1000), 7},       {50, SDKRatC(50, 1000), 50},
                 {51, SDKRatC(53, 1000), 53}, {60, SDKRatC(80, 1000), 80}, {100, SDKRatC(200, 1000), 200}};
  // 51 is the first position on the steeper part: 50 + 1 * 3 = 53 thousandths.
  for (const Case& c : sliders) {
    d.BlankSkipSliceNew.SetLongValue(0, c.slider);
    EXPECT_TRUE(d.BlankSkipSlice.GetRatValue(0) == c.threshold) << c.slider;
    EXPECT_EQ(d.BlankSkipSliceEx.GetLongValue(0), c.thousandths) << c.slider;
    EXPECT_EQ(d.BlankSkipSliceCompatible.GetLongValue(0), c.thousandths) << c.slider;
    EXPECT_EQ(d.BlankSkipSliceNew.GetLongValue(0), c.slider) << "the echo is dropped";
  }
  struct Back {
    SDKRatC threshold;
    long slider;
  } thresholds[] = {{SDKRatC(7, 1000), 7}, {SDKRatC(51, 1000), 50}, {SDKRatC(53, 1000), 51},
                    {SDKRatC(200, 1000), 100}, {SDKRatC(0, 1), 0}};
  // Going back, the part above 50 is divided by 3 and the rest dropped, so 51/1000 lands on slider
  // 50. Slider 50 means 50/1000, so an echo that got through would change the stored 51/1000; the
  // second check catches that.
  for (const Back& c : thresholds) {
    d.BlankSkipSlice.SetRatValue(0, c.threshold);
    EXPECT_EQ(d.BlankSkipSliceNew.GetLongValue(0), c.slider) << c.threshold.Numerator();
    EXPECT_TRUE(d.BlankSkipSlice.GetRatValue(0) == c.threshold) << "the slider's echo is dropped";
  }
  d.BlankSkipSliceEx.SetLongValue(0, 25);
  // 25/1000 and 1/40 compare equal, as the rationals are compared by value and not by their terms.
  EXPECT_TRUE(d.BlankSkipSlice.GetRatValue(0) == SDKRatC(1, 40));
  EXPECT_EQ(d.BlankSkipSliceNew.GetLongValue(0), 25);
  d.BlankSkipSliceCompatible.SetLongValue(0, 110);
  EXPECT_TRUE(d.BlankSkipSlice.GetRatValue(0) == SDKRatC(110, 1000));
  // 110 thousandths is 50 + 60 / 3 = 70 on the slider.
  EXPECT_EQ(d.BlankSkipSliceNew.GetLongValue(0), 70);
  // A flag left at 1 would make later sets on its tag disappear, so both must be back at 0 once
  // the sets are done.
  EXPECT_EQ(d.Members()->m_abBlankSkipLink[0], 0);
  EXPECT_EQ(d.Members()->m_abBlankSkipLink[1], 0);
}

// Raises the link flags by hand to stand in for an update under way. Entry 1 blocks sets on the
// slider, entry 0 sets on the threshold; each is lowered again so that the halves do not mix. The
// threshold expected at the end, 20/1000, is the one slider 20 produced at the start.
TEST_F(StartedBlankSkip, ASetMadeWhileItsOwnLinkRunsIsDropped) {
  SkipOn();
  d.BlankSkipSliceNew.SetLongValue(0, 20);
  d.Members()->m_abBlankSkipLink[1] = 1;
  d.BlankSkipSliceNew.SetLongValue(0, 90);
  EXPECT_EQ(d.BlankSkipSliceNew.GetLongValue(0), 20);
  d.Members()->m_abBlankSkipLink[1] = 0;
  d.Members()->m_abBlankSkipLink[0] = 1;
  d.BlankSkipSlice.SetRatValue(0, SDKRatC(90, 1000));
  EXPECT_TRUE(d.BlankSkipSlice.GetRatValue(0) == SDKRatC(20, 1000));
  d.Members()->m_abBlankSkipLink[0] = 0;
}

TEST_F(StartedBlankSkip, WhenTheSwitchAndItsViewsAreOffered) {
  d.ScanType.SetLongValue(0, 3);
  d.TagBlankSkip.SetLongValue(0, 0);
  // The rational threshold stays available with the switch off, unlike the slider and the
  // thousandths checked next.
  EXPECT_TRUE(d.TagBlankSkip.IsEnabled());
  EXPECT_TRUE(d.BlankSkipCompatible.IsEnabled());
  EXPECT_TRUE(d.BlankSkipSlice.IsEnabled());
  for (SDKTagBaseC* view : {static_cast<SDKTagBaseC*>(&d.BlankSkipSliceNew), static_cast<SDKTagBaseC*>(&d.BlankSkipSliceEx),
                            static_cast<SDKTagBaseC*>(&d.BlankSkipSliceCompatible)})
    EXPECT_FALSE(view->IsEnabled()) << view->GetName() << " without the switch";
  d.TagBlankSkip.SetLongValue(0, 1);
  for (SDKTagBaseC* view : {static_cast<SDKTagBaseC*>(&d.BlankSkipSliceNew), static_cast<SDKTagBaseC*>(&d.BlankSkipSliceEx),
                            static_cast<SDKTagBaseC*>(&d.BlankSkipSliceCompatible)})
    EXPECT_TRUE(view->IsEnabled()) << view->GetName() << " with the switch";
  // The older number reads and sets the switch.
  EXPECT_EQ(d.BlankSkipCompatible.GetLongValue(0), 1);
  d.BlankSkipCompatible.SetLongValue(0, 0);
  EXPECT_EQ(d.TagBlankSkip.GetLongValue(0), 0);
  // The switch is on again before the dialog opens, so the 0 read below comes from the missing
  // availability and not from the stored value.
  d.BlankSkipCompatible.SetLongValue(0, 1);
  // The scan-area dialog open: the switch is not offered and reads 0.
  const ui::WindowId window = 0x5005;
  // An ASSERT, because the checks that follow mean nothing unless the window is registered.
  ASSERT_TRUE(d.Members()->m_DialogWindows.Register(window, kDialogIdExtendedArea));
  EXPECT_FALSE(d.TagBlankSkip.IsEnabled());
  EXPECT_EQ(d.TagBlankSkip.GetLongValue(0), 0);
  d.Members()->m_DialogWindows.Unregister(window);
  EXPECT_TRUE(d.TagBlankSkip.IsEnabled());
  // A folio: neither.
  d.TagSpreadSize.SDKTagLongC::SetLong(0, 1);
  EXPECT_FALSE(d.TagBlankSkip.IsEnabled());
  d.TagSpreadSize.SDKTagLongC::SetLong(0, 0);
  // Without the model's blank skip nothing is.
  Caps().blankSkipSupported = 0;
  for (SDKTagBaseC* tag : {static_cast<SDKTagBaseC*>(&d.TagBlankSkip), static_cast<SDKTagBaseC*>(&d.BlankSkipCompatible),
                           static_cast<SDKTagBaseC*>(&d.BlankSkipSlice), static_cast<SDKTagBaseC*>(&d.BlankSkipSliceNew)})
    EXPECT_FALSE(tag->IsEnabled()) << tag->GetName();
  Caps().blankSkipSupported = 1;
  // Both sides read as a duplex scan: the thousandths are not offered.
  d.ScanType.SetLongValue(0, 4);
  EXPECT_FALSE(d.BlankSkipSliceEx.IsEnabled());
}

TEST_F(StartedBlankSkip, AChangeDropsTheSelectedPreference) {
  SkipOn();
  struct Case {
    const char* name;
    std::function<void()> set;
    bool kept;
  } cases[] = {
      {"the switch unchanged", [&] { d.TagBlankSkip.SetLongValue(0, 1); }, true},
      {"the switch", [&] { d.TagBlankSkip.SetLongValue(0, 0); }, false},
      {"the slider", [&] { d.BlankSkipSliceNew.SetLongValue(0, 33); }, false},
      {"the threshold", [&] { d.BlankSkipSlice.SetRatValue(0, SDKRatC(3, 1000)); }, false},
  };
  for (const Case& c : cases) {
    // The previous case may have turned the switch off, which would withhold the slider. This has
    // to come before SelectPreference, since switching back on is itself a change that drops the
    // preference.
    SkipOn();
    SelectPreference();
    c.set();
    EXPECT_EQ(PreferenceKept(), c.kept) << c.name;
  }
}

TEST_F(StartedBlankSkip, TheThresholdInTheLanguagesDecimalForm) {
  SkipOn();
  constexpr int kItalian = 1040;
  // The language is set outside the driver and would carry over into later tests, so it is put
  // back to the default before the last check.
  kit::SetCurrentLanguage(kItalian);
  d.BlankSkipSliceEx.SetLongValue(0, 25);
  EXPECT_EQ(d.BlankSkipSliceEx.ChoiceToText(25, 0), " 2,5 %");
  EXPECT_EQ(d.BlankSkipSliceCompatible.ChoiceToText(7, 0), " 0,7 %");
  kit::SetCurrentLanguage(kit::kDefaultLanguage);
  EXPECT_EQ(d.BlankSkipSliceEx.ChoiceToText(25, 0), " 2.5 %");
}

}  // namespace
