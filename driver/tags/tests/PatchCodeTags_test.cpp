// Patch code tags: rows, orientation texts and disabled values.
#include "tags/PatchCodeTags.h"

#include <gtest/gtest.h>

#include "model/RuvaDriver.h"

namespace {

TEST(PatchCodeTags, Rows) {
  RuvaDriverC driver;
  BypassScope bypass(&driver);
  struct Row {
    const char* name;
    uint16_t number;
    uint32_t twain;
    ChoiceKind kind;
    long def, disabled;
  };
  for (const Row& r : {Row{"PatchcodeEnable", 5314, 0x801B, ChoiceKind::List, 0, 0},
                       Row{"PatchOrientation", 1813, 0x801C, ChoiceKind::List, 1, 1},
                       Row{"DetectPatchType", 1814, 0x8024, ChoiceKind::Any, 63, 0}}) {
    SDKTagBaseC& tag = *driver.FindTagByName(r.name);
    EXPECT_EQ(tag.GetNumber(), r.number) << r.name;
    EXPECT_TRUE(tag.IsSaved()) << r.name;
    EXPECT_EQ(tag.GetTwainCapability(), r.twain) << r.name;
    EXPECT_EQ(tag.BuildChoices()->Kind(), r.kind) << r.name;
    EXPECT_EQ(tag.GetDefaultLong(0), r.def) << r.name;
    EXPECT_EQ(tag.GetDisabledLong(), r.disabled) << r.name;
  }
  SDKTagBaseC& orientation = *driver.FindTagByName("PatchOrientation");
  const char* texts[] = {"0 degrees", "90 degrees", "180 degrees", "270 degrees"};
  for (int n = 0; n < 4; ++n) EXPECT_EQ(orientation.ChoiceToText(n, 0), texts[n]);
}

}  // namespace
