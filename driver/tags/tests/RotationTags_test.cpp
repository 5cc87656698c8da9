// Rotation and direction tags: rows.
#include "tags/RotationTags.h"

#include <gtest/gtest.h>

#include "model/RuvaDriver.h"

namespace {

TEST(RotationTags, Rows) {
  RuvaDriverC driver;
  BypassScope bypass(&driver);
  struct Row {
    const char* name;
    uint16_t number;
    bool saved;
    uint32_t twain;
    uint32_t count;
    long def;
  };
  for (const Row& r : {Row{"TagRotationPage", 0, true, 0, 2, 0},
                       Row{"RecognizeDirection", 1840, true, 0x803B, 2, 0},
                       Row{"RecognizedAngle", 1841, false, 0, 5, 1},
                       Row{"LastPageSide", 1791, false, 0x18063, 2, 0}}) {
    SDKTagBaseC* tag = driver.FindTagByName(r.name);
    ASSERT_NE(tag, nullptr) << r.name;
    EXPECT_EQ(tag->GetNumber(), r.number) << r.name;
    EXPECT_EQ(tag->IsSaved(), r.saved) << r.name;
    EXPECT_EQ(tag->GetTwainCapability(), r.twain) << r.name;
    EXPECT_EQ(tag->GetChoices()->Count(), r.count) << r.name;
    EXPECT_EQ(tag->GetDefaultLong(0), r.def) << r.name;
  }
}

}  // namespace
