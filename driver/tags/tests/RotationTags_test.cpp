// Rotation and direction tags: rows.
#include "tags/RotationTags.h"

#include <gtest/gtest.h>

#include "model/RuvaDriver.h"
#include "tag_test_support.h"

namespace {

TEST(RotationTags, Rows) {
  RuvaDriverC driver;
  BypassScope bypass(&driver);
  const tagtest::Row rows[] = {
      {"TagRotationPage", {.number = 0, .saved = true, .twain = 0, .count = 2, .def = 0}},
      {"RecognizeDirection",
       {.number = 1840, .saved = true, .twain = 0x803B, .count = 2, .def = 0}},
      {"RecognizedAngle", {.number = 1841, .saved = false, .twain = 0, .count = 5, .def = 1}},
      {"LastPageSide", {.number = 1791, .saved = false, .twain = 0x18063, .count = 2, .def = 0}},
  };
  tagtest::ExpectRows(driver, rows);
}

// Switching the recognition on turns the data orientation to the model's
// recognition orientation; switching it off brings back the driver's own
// orientation. A model that forbids automatic size offers no recognition.
TEST(RotationTags, RecognitionTakesTheOrientationOverAndGivesItBack) {
  RuvaDriverC driver;
  BypassScope bypass(&driver);
  // A model that offers the four data orientations.
  driver.SetModelId(kRuvaModelId);
  ModelCapabilities& caps = driver.Members()->m_Caps;
  caps.dataOrientationList = 1;
  caps.recognitionOrientation = 1;
  driver.TovScanOrientation.SetLongValue(0, 2);
  ASSERT_EQ(driver.DataOrientation.GetLongValue(0), 4);
  driver.RecognizeDirection.SetLongValue(0, 1);
  EXPECT_EQ(driver.DataOrientation.GetLongValue(0), 1);
  driver.RecognizeDirection.SetLongValue(0, 0);
  EXPECT_EQ(driver.DataOrientation.GetLongValue(0), 4);
  EXPECT_EQ(driver.TovScanOrientation.GetLongValue(0), 2);
  caps.recognitionOrientation = 3;
  driver.RecognizeDirection.SetLongValue(0, 1);
  EXPECT_EQ(driver.DataOrientation.GetLongValue(0), 3);
  EXPECT_TRUE(driver.RecognizeDirection.IsEnabled());
  caps.autoSizeProhibited = 1;
  EXPECT_FALSE(driver.RecognizeDirection.IsEnabled());
}

// The page-size rotation switch is offered with OptionUnit's rotation bit
// (the scanner's image memory) and reads 0 without it.
TEST(RotationTags, RotationPageFollowsTheOptionUnit) {
  RuvaDriverC driver;
  BypassScope bypass(&driver);
  driver.Members()->m_Caps.pageSizeRotationPermitted = 0;
  EXPECT_FALSE(driver.OptionUnit.HasRotation()) << "no scanner";
  EXPECT_FALSE(driver.TagRotationPage.IsEnabled());
  EXPECT_EQ(driver.TagRotationPage.GetLongValue(0), 0);
  driver.Device().Open("None");
  ASSERT_TRUE(driver.OptionUnit.HasRotation());
  EXPECT_TRUE(driver.TagRotationPage.IsEnabled());
}

}  // namespace
