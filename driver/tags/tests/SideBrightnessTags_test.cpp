// Per-side brightness and contrast tags: name-only rows and the user contrast
// range from the model's contrast maximum.
#include "tags/SideBrightnessTags.h"

#include <gtest/gtest.h>

#include "model/RuvaDriver.h"

namespace {

TEST(SideBrightnessTags, NameOnlyRowsAndTheSavedBackSettings) {
  RuvaDriverC driver;
  struct Row {
    const char* name;
    bool saved;
  };
  for (const Row& r :
       {Row{"BrightnessManualFront", false}, Row{"BrightnessAutoFront", false},
        Row{"BrightnessFront", false}, Row{"BrightnessBackEnabled", true},
        Row{"BrightnessManualBack", true}, Row{"BrightnessAutoBack", true},
        Row{"BrightnessBack", false}, Row{"ContrastManualFront", false},
        Row{"ContrastAutoFront", false}, Row{"ContrastFront", false},
        Row{"ContrastBackEnabled", true}, Row{"ContrastManualBack", true},
        Row{"ContrastAutoBack", true}, Row{"ContrastBack", false}, Row{"ContrastAutoUser", false},
        Row{"ContrastManualUser", false}, Row{"ContrastUser", false}}) {
    SDKTagBaseC* tag = driver.FindTagByName(r.name);
    ASSERT_NE(tag, nullptr) << r.name;
    EXPECT_EQ(tag->GetNumber(), 0) << r.name;
    EXPECT_EQ(tag->GetType(), PIX_TYPE_LONG) << r.name;
    EXPECT_EQ(tag->GetTwainCapability(), 0u) << r.name;
    EXPECT_EQ(tag->IsSaved(), r.saved) << r.name;
  }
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
