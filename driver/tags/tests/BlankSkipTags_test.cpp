// Blank-page skip tags: the detection methods, the threshold as a rational,
// in thousandths and as a slider position, and its per-cent text.
#include "tags/BlankSkipTags.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/ModelDescription.h"
#include "model/RuvaDriver.h"
#include "tag_test_support.h"

namespace {

using tagtest::Values;

class BlankSkipTagsTest : public tagtest::ModelDriver {
 protected:
  BlankSkipTagsTest() {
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
  for (const Case& c : {Case{1, 1, {0, 1}}, Case{0, 1, {1}}, Case{1, 0, {0}}, Case{0, 0, {0}}}) {
    Caps().blankSkipOldMethod = c.oldMethod;
    Caps().blankSkipNewMethod = c.newMethod;
    ChoicePtr choices = driver.TagBlankSkipMode.BuildChoices();
    EXPECT_EQ(Values(*choices), c.values) << int{c.oldMethod} << int{c.newMethod};
    EXPECT_EQ(choices->DefaultLong(), c.values.front());
  }
}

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
  EXPECT_TRUE(slice->DefaultRat() == SDKRatC(10, 1000));
  Caps().blankSkipNewMethod = 0;  // the old method's own rationals
  EXPECT_TRUE(driver.BlankSkipSlice.BuildChoices()->DefaultRat() == SDKRatC(2, 1000));
}

TEST_F(BlankSkipTagsTest, ThousandthsAndTheirPerCentText) {
  for (SDKTagBaseC* tag : {static_cast<SDKTagBaseC*>(&driver.BlankSkipSliceEx),
                           static_cast<SDKTagBaseC*>(&driver.BlankSkipSliceCompatible)}) {
    ChoicePtr range = tag->BuildChoices();
    EXPECT_EQ(range->Minimum().ToLong(), 0) << tag->GetName();
    EXPECT_EQ(range->Maximum().ToLong(), 200) << tag->GetName();
    EXPECT_EQ(range->DefaultLong(), 2) << tag->GetName();
    EXPECT_EQ(tag->ChoiceToText(25, 0), " 2.5 %") << tag->GetName();
  }
  EXPECT_EQ(driver.BlankSkipSliceCompatible.GetDisabledLong(), 2);
}

}  // namespace
