// Orientation, deskew, background and page-type tags: rows, the reversed
// page-type scale and the deskew methods the model offers.
#include "tags/OrientationPageTypeTags.h"

#include <gtest/gtest.h>

#include <vector>

#include "model/RuvaDriver.h"
#include "tag_test_support.h"

namespace {

using tagtest::Values;

TEST(OrientationPageTypeTags, Rows) {
  RuvaDriverC driver;
  BypassScope bypass(&driver);
  const tagtest::Row rows[] = {
      {"DuplexOrientation", {.number = 1843, .saved = true, .twain = 0x803d, .values = {{1, 2}}}},
      {"TovScanOrientation", {.number = 0, .saved = true, .twain = 0, .values = {{1, 2, 3, 4}}}},
      {"BackgroundColor", {.number = 0, .saved = true, .twain = 0, .values = {{0}}}},
      {"TwainDetectPageType",
       {.number = 1924, .saved = false, .twain = 0x806c, .values = {{0, 1}}}},
  };
  // ExpectRows reports through fatal assertions, and those return only from the helper itself. The
  // wrapper stops this test too when a row fails.
  ASSERT_NO_FATAL_FAILURE(tagtest::ExpectRows(driver, rows));
  // The first argument is a position in the list, not a value: position 2 of {1, 2, 3, 4} is the
  // value 3, the half turn.
  EXPECT_EQ(driver.TovScanOrientation.ChoiceToText(2, 0), "180 degrees");
  EXPECT_EQ(driver.BackgroundColor.ChoiceToText(0, 0), "White");
}

// The driver's orientation is the data orientation with the two quarter
// turns exchanged, both ways; the text's direction takes it over.
TEST(OrientationPageTypeTags, TovScanOrientationIsTheDataOrientationWithTheQuarterTurnsExchanged) {
  RuvaDriverC driver;
  BypassScope bypass(&driver);
  // A model that offers the four data orientations.
  driver.SetModelId(kRuvaModelId);
  driver.Members()->m_Caps.dataOrientationList = 1;
  // Exchanging 2 and 4 while 1 and 3 stay put is its own inverse, so this one table serves both
  // directions.
  const struct {
    long tov, data;
  } cases[] = {{1, 1}, {2, 4}, {3, 3}, {4, 2}};
  for (const auto& c : cases) {
    driver.TovScanOrientation.SetLong(0, c.tov);
    EXPECT_EQ(driver.DataOrientation.GetLongValue(0), c.data) << c.tov;
    EXPECT_EQ(driver.TovScanOrientation.GetLongValue(0), c.tov) << c.tov;
  }
  // Now the data orientation is written and the driver's view must follow. The first loop left the
  // data at 2, so each write here changes the value.
  for (const auto& c : cases) {
    driver.DataOrientation.SetLong(0, c.data);
    EXPECT_EQ(driver.TovScanOrientation.GetLongValue(0), c.tov) << c.data;
  }
  EXPECT_TRUE(driver.TovScanOrientation.IsEnabled());
  // The qualified call skips any override of SetLong in the tag's own class and runs the base
  // version directly.
  driver.RecognizeDirection.SDKTagLongC::SetLong(0, 1);
  EXPECT_FALSE(driver.TovScanOrientation.IsEnabled());
}

TEST(OrientationPageTypeTags, PageTypeSettingsFollowTheModel) {
  RuvaDriverC driver;
  BypassScope bypass(&driver);
  // A reference, not a copy: the changes below reach the driver's own capabilities, and the tags
  // must answer from them on the next query.
  ModelCapabilities& caps = driver.Members()->m_Caps;
  caps.pageTypeMin = 1;
  caps.pageTypeMax = 7;
  caps.pageTypeStep = 1;
  caps.pageTypeDefault = caps.pageTypeDisabled = 2;
  for (SDKTagBaseC* tag : {static_cast<SDKTagBaseC*>(&driver.DetectPageTypeAmount),
                           static_cast<SDKTagBaseC*>(&driver.DetectPageTypeThreshold)}) {
    // From 1 to 7 in steps of 1 makes seven choices.
    EXPECT_EQ(tag->GetChoices()->Count(), 7u);
    EXPECT_EQ(tag->GetDefaultLong(0), 2);
    EXPECT_EQ(tag->GetDisabledLong(), 2);
  }
  // The reversed scale: maximum - default + 1.
  EXPECT_EQ(driver.DispDetectPageTypeAmount.GetDefaultLong(0), 6);
  // With a maximum of 7 and a default of 2, that is 7 - 2 + 1 = 6.
  EXPECT_EQ(driver.DispDetectPageTypeThreshold.GetDefaultLong(0), 6);
  for (uint8_t saved : {0, 1}) {
    caps.pageTypeSupported = caps.pageTypeSaved = saved;
    EXPECT_EQ(driver.DetectPageType.IsSaved(), saved != 0);
    EXPECT_EQ(driver.DetectPageTypeAmount.IsSaved(), saved != 0);
  }
}

TEST(OrientationPageTypeTags, DeskewMethodsAndTheAutomaticDeskewCapability) {
  // Method 0 is offered in every case, 1 needs the roller capability, 2 the image capability, and
  // 3, which is both together, needs both. The TWAIN capability of AutoDeskew depends on the
  // roller alone.
  struct Case {
    uint8_t roller, image;
    std::vector<long> methods;
    uint32_t twain;
  };
  for (const Case& c : {Case{0, 0, {0}, 0}, Case{0, 1, {0, 2}, 0}, Case{1, 0, {0, 1}, 0x8056},
                        Case{1, 1, {0, 1, 2, 3}, 0x8056}}) {
    // A new driver for each case, so no list or value from the previous capabilities carries over.
    RuvaDriverC driver;
    BypassScope bypass(&driver);
    ModelCapabilities& caps = driver.Members()->m_Caps;
    caps.autoDeskewSupported = c.roller;
    caps.deskewSupported = c.image;
    EXPECT_EQ(Values(*driver.DeskewEx.GetChoices()), c.methods);
    EXPECT_EQ(driver.AutoDeskew.GetTwainCapability(), c.twain);
  }
}

// DeskewEx sets both methods and reads them back; the reversed page-type
// scales are the underlying values turned end for end.
TEST(OrientationPageTypeTags, CombinedAndReversedViewsSetWhatTheyShow) {
  RuvaDriverC driver;
  BypassScope bypass(&driver);
  ModelCapabilities& caps = driver.Members()->m_Caps;
  caps.autoDeskewSupported = 1;
  caps.deskewSupported = 1;
  // The combined value is a sum: 1 for the roller method plus 2 for the image method, so 3
  // switches both on and 2 only the image one.
  const struct {
    long set, roller, image;
  } deskews[] = {{3, 1, 1}, {2, 0, 1}, {1, 1, 0}, {0, 0, 0}};
  for (const auto& c : deskews) {
    driver.DeskewEx.SetLongValue(0, c.set);
    EXPECT_EQ(driver.AutoDeskew.GetLongValue(0), c.roller) << c.set;
    EXPECT_EQ(driver.TovDeskew.GetLongValue(0), c.image) << c.set;
    EXPECT_EQ(driver.DeskewEx.GetLongValue(0), c.set);
  }
  // The reversed views mirror within this range, so it must be set before any value is written: 7
  // becomes 7 - 7 + 1 = 1, and 2 becomes 6.
  caps.pageTypeMin = 1;
  caps.pageTypeMax = 7;
  driver.DispDetectPageTypeAmount.SetLongValue(0, 7);
  EXPECT_EQ(driver.DetectPageTypeAmount.GetLongValue(0), 1);
  // The amount was written through its reversed view; the threshold goes the other way, written
  // directly and read reversed.
  driver.DetectPageTypeThreshold.SetLongValue(0, 2);
  EXPECT_EQ(driver.DispDetectPageTypeThreshold.GetLongValue(0), 6);
  // Switching detection off disables the settings that depend on it, the direct and the reversed
  // ones alike.
  driver.DetectPageType.SetLongValue(0, 0);
  EXPECT_FALSE(driver.DetectPageTypeAmount.IsEnabled());
  EXPECT_FALSE(driver.DispDetectPageTypeThreshold.IsEnabled());
  driver.DetectPageType.SetLongValue(0, 1);
  EXPECT_TRUE(driver.DetectPageTypeAmount.IsEnabled());
  // The value is still 1 here, so it is the missing capability alone that disables the tag.
  caps.pageTypeSupported = 0;
  EXPECT_FALSE(driver.DetectPageType.IsEnabled());
}

}  // namespace
