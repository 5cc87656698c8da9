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

namespace {

// This model's detectors: by length and ultrasonic; no thickness, staple
// or count verification.
class DoubleFeedAvailability : public tagtest::ModelDriver {
 protected:
  void SetUp() override {
    ModelCapabilities& c = Caps();
    c.doubleFeedThickness = 0, c.doubleFeedLength = 1, c.doubleFeedUltrasonic = 1;
    c.doubleFeedStaple = 0, c.verifyCount = 0;
  }
  // The band tags: left start and end, centre, right.
  SDKTagLongC* Bands(int i) {
    SDKTagLongC* bands[] = {&driver.DetectDoubleFeedIndifferentStartPositionY_Left,
                            &driver.DetectDoubleFeedIndifferentEndPositionY_Left,
                            &driver.DetectDoubleFeedIndifferentStartPositionY_Center,
                            &driver.DetectDoubleFeedIndifferentEndPositionY_Center,
                            &driver.DetectDoubleFeedIndifferentStartPositionY_Right,
                            &driver.DetectDoubleFeedIndifferentEndPositionY_Right};
    return bands[i];
  }
};

TEST_F(DoubleFeedAvailability, DetectorsTheModelLacksOfferOnlyZeroAndIgnoreSets) {
  struct Case {
    const char* name;
    SDKTagLongC& tag;
    bool enabled;
  } cases[] = {
      {"thickness", driver.DetectDoubleFeedThickness, false},
      {"staple", driver.DetectStaple, false},
      {"count verification", driver.VerifyCount, false},
      {"length", driver.DetectDoubleFeedLength, true},
      {"ultrasonic", driver.DetectDoubleFeedUltrasonic, true},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.tag.IsEnabled(), c.enabled);
    ChoicePtr choices = c.tag.GetChoices();
    EXPECT_EQ(choices->Count(), c.enabled ? 2u : 1u);
    c.tag.SetLongValue(0, 1);
    EXPECT_EQ(c.tag.GetLongValue(0), c.enabled ? 1 : 0);
    c.tag.SetLongValue(0, 0);
  }
  // The spread scan has no ultrasonic detection.
  driver.TagSpreadSize.SDKTagLongC::SetLong(0, 1);
  EXPECT_FALSE(driver.DetectDoubleFeedUltrasonic.IsEnabled());
}

TEST_F(DoubleFeedAvailability, TheSensorsPlaceAndBandsFollowTheUltrasonicDetection) {
  // Off: the place and every band are unavailable and read 0.
  driver.DetectDoubleFeedUltrasonic.SetLongValue(0, 0);
  EXPECT_FALSE(driver.DetectDoubleFeedPosition.IsEnabled());
  EXPECT_EQ(driver.DetectDoubleFeedPosition.GetLongValue(0), 0);
  for (int i = 0; i < 6; ++i) {
    EXPECT_FALSE(Bands(i)->IsEnabled()) << i;
    EXPECT_EQ(Bands(i)->GetLongValue(0), 0) << i;
  }
  // On: the sensors that listen have their bands, left and right of 5.
  driver.DetectDoubleFeedUltrasonic.SetLongValue(0, 1);
  ASSERT_TRUE(driver.DetectDoubleFeedPosition.IsEnabled());
  driver.DetectDoubleFeedPosition.SetLongValue(0, 7);
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(Bands(i)->IsEnabled()) << i;
  driver.DetectDoubleFeedPosition.SetLongValue(0, 5);
  const bool listens[] = {true, true, false, false, true, true};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Bands(i)->IsEnabled(), listens[i]) << i;
  // This model's bands hold the single value 0.
  for (int i = 0; i < 6; ++i)
    if (listens[i]) {
      EXPECT_EQ(Bands(i)->GetChoices()->Count(), 1u) << i;
    }
}

}  // namespace
