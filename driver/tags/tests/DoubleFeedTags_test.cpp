// Double-feed detection tags: rows, and the band ranges the model gives.
#include "tags/DoubleFeedTags.h"

#include <gtest/gtest.h>

#include "model/RuvaDriver.h"

namespace {

TEST(DoubleFeedTags, Rows) {
  RuvaDriverC driver;
  BypassScope bypass(&driver);
  struct Row {
    const char* name;
    uint16_t number;
    uint32_t twain;
    uint32_t count;
    long def;
  };
  for (const Row& r :
       {Row{"DetectDoubleFeedThickness", 5318, 0x803e, 2, 0},
        Row{"DetectDoubleFeedUltrasonic", 1844, 0x8040, 2, 0},
        Row{"DetectStaple", 1845, 0x8042, 2, 0}, Row{"DetectDoubleFeedLength", 5319, 0x803f, 2, 0},
        Row{"DetectDoubleFeedPosition", 0, 0, 8, 7}, Row{"VerifyCount", 5337, 0x8043, 2, 0}}) {
    SDKTagBaseC* tag = driver.FindTagByName(r.name);
    ASSERT_NE(tag, nullptr) << r.name;
    EXPECT_EQ(tag->GetNumber(), r.number) << r.name;
    EXPECT_TRUE(tag->IsSaved()) << r.name;
    EXPECT_EQ(tag->GetTwainCapability(), r.twain) << r.name;
    EXPECT_EQ(tag->GetChoices()->Count(), r.count) << r.name;
    EXPECT_EQ(tag->GetDefaultLong(0), r.def) << r.name;
  }
}

// Each band tag reads its own four longs of the member block.
TEST(DoubleFeedTags, EachBandHasItsOwnRange) {
  RuvaDriverC driver;
  BypassScope bypass(&driver);
  RangeCapability(&bands)[3][2] = driver.Members()->m_Caps.doubleFeedBand;
  for (int b = 0; b < 3; ++b)
    for (int e = 0; e < 2; ++e) {
      const long base = 100 * (2 * b + e + 1);
      bands[b][e] = RangeCapability{1, base, base + 50, base + 10, 0, 5};
    }
  const char* names[3][2] = {{"DetectDoubleFeedIndifferentStartPositionY_Left",
                              "DetectDoubleFeedIndifferentEndPositionY_Left"},
                             {"DetectDoubleFeedIndifferentStartPositionY_Center",
                              "DetectDoubleFeedIndifferentEndPositionY_Center"},
                             {"DetectDoubleFeedIndifferentStartPositionY_Right",
                              "DetectDoubleFeedIndifferentEndPositionY_Right"}};
  for (int b = 0; b < 3; ++b)
    for (int e = 0; e < 2; ++e) {
      SDKTagBaseC& tag = *driver.FindTagByName(names[b][e]);
      ChoicePtr c = tag.GetChoices();
      const long base = 100 * (2 * b + e + 1);
      EXPECT_EQ(c->Minimum().ToLong(), base) << names[b][e];
      EXPECT_EQ(c->Maximum().ToLong(), base + 50) << names[b][e];
      EXPECT_EQ(c->Step().ToLong(), 5) << names[b][e];
      EXPECT_EQ(tag.GetDefaultLong(0), base + 10) << names[b][e];
    }
}

}  // namespace
