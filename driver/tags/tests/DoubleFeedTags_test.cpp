// Double-feed detection tags: rows, and the band ranges the model gives.
#include "tags/DoubleFeedTags.h"

#include <gtest/gtest.h>

#include "model/RuvaDriver.h"
#include "tag_test_support.h"

namespace {

TEST(DoubleFeedTags, Rows) {
  RuvaDriverC driver;
  BypassScope bypass(&driver);
  const tagtest::Row rows[] = {
      {"DetectDoubleFeedThickness",
       {.number = 5318, .saved = true, .twain = 0x803e, .count = 2, .def = 0}},
      {"DetectDoubleFeedUltrasonic",
       {.number = 1844, .saved = true, .twain = 0x8040, .count = 2, .def = 0}},
      {"DetectStaple", {.number = 1845, .saved = true, .twain = 0x8042, .count = 2, .def = 0}},
      {"DetectDoubleFeedLength",
       {.number = 5319, .saved = true, .twain = 0x803f, .count = 2, .def = 0}},
      {"DetectDoubleFeedPosition", {.number = 0, .saved = true, .twain = 0, .count = 8, .def = 7}},
      {"VerifyCount", {.number = 5337, .saved = true, .twain = 0x8043, .count = 2, .def = 0}},
  };
  tagtest::ExpectRows(driver, rows);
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
