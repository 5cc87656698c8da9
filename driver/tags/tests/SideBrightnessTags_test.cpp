// Per-side brightness and contrast tags: name-only rows and the user contrast
// range from the model's contrast maximum.
#include "tags/SideBrightnessTags.h"

#include <gtest/gtest.h>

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
