// Brightness and contrast tags: their windows, and the combined choices
// that follow the automatic-brightness record and the model's maxima.
#include "tags/BrightnessContrastTags.h"

#include <gtest/gtest.h>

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
