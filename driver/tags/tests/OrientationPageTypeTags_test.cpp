// Orientation, deskew, background and page-type tags: rows, the reversed
// page-type scale and the deskew methods the model offers.
#include "tags/OrientationPageTypeTags.h"

#include <gtest/gtest.h>

#include <vector>

#include "model/RuvaDriver.h"

namespace {

std::vector<long> Values(const SDKChoiceC& c) {
  std::vector<long> v;
  for (uint32_t i = 0; i < c.Count(); ++i) v.push_back(c.GetLong(i));
  return v;
}

TEST(OrientationPageTypeTags, Rows) {
  RuvaDriverC driver;
  BypassScope bypass(&driver);
  struct Row {
    const char* name;
    uint16_t number;
    bool saved;
    uint32_t twain;
    std::vector<long> choices;
  };
  for (const Row& r : {Row{"DuplexOrientation", 1843, true, 0x803d, {1, 2}},
                       Row{"TovScanOrientation", 0, true, 0, {1, 2, 3, 4}},
                       Row{"BackgroundColor", 0, true, 0, {0}},
                       Row{"TwainDetectPageType", 1924, false, 0x806c, {0, 1}}}) {
    SDKTagBaseC* tag = driver.FindTagByName(r.name);
    ASSERT_NE(tag, nullptr) << r.name;
    EXPECT_EQ(tag->GetNumber(), r.number) << r.name;
    EXPECT_EQ(tag->IsSaved(), r.saved) << r.name;
    EXPECT_EQ(tag->GetTwainCapability(), r.twain) << r.name;
    EXPECT_EQ(Values(*tag->GetChoices()), r.choices) << r.name;
  }
  EXPECT_EQ(driver.TovScanOrientation.ChoiceToText(2, 0), "180 degrees");
  EXPECT_EQ(driver.BackgroundColor.ChoiceToText(0, 0), "White");
}

TEST(OrientationPageTypeTags, PageTypeSettingsFollowTheModel) {
  RuvaDriverC driver;
  BypassScope bypass(&driver);
  ModelCapabilities& caps = driver.Members()->m_Caps;
  caps.pageTypeMin = 1;
  caps.pageTypeMax = 7;
  caps.pageTypeStep = 1;
  caps.pageTypeDefault = caps.pageTypeDisabled = 2;
  for (SDKTagBaseC* tag : {static_cast<SDKTagBaseC*>(&driver.DetectPageTypeAmount),
                           static_cast<SDKTagBaseC*>(&driver.DetectPageTypeThreshold)}) {
    EXPECT_EQ(tag->GetChoices()->Count(), 7u);
    EXPECT_EQ(tag->GetDefaultLong(0), 2);
    EXPECT_EQ(tag->GetDisabledLong(), 2);
  }
  // The reversed scale: maximum - default + 1.
  EXPECT_EQ(driver.DispDetectPageTypeAmount.GetDefaultLong(0), 6);
  EXPECT_EQ(driver.DispDetectPageTypeThreshold.GetDefaultLong(0), 6);
  for (uint8_t saved : {0, 1}) {
    caps.pageTypeSupported = caps.pageTypeSaved = saved;
    EXPECT_EQ(driver.DetectPageType.IsSaved(), saved != 0);
    EXPECT_EQ(driver.DetectPageTypeAmount.IsSaved(), saved != 0);
  }
}

TEST(OrientationPageTypeTags, DeskewMethodsAndTheAutomaticDeskewCapability) {
  struct Case {
    uint8_t roller, image;
    std::vector<long> methods;
    uint32_t twain;
  };
  for (const Case& c : {Case{0, 0, {0}, 0}, Case{0, 1, {0, 2}, 0}, Case{1, 0, {0, 1}, 0x8056},
                        Case{1, 1, {0, 1, 2, 3}, 0x8056}}) {
    RuvaDriverC driver;
    BypassScope bypass(&driver);
    ModelCapabilities& caps = driver.Members()->m_Caps;
    caps.autoDeskewSupported = c.roller;
    caps.deskewSupported = c.image;
    EXPECT_EQ(Values(*driver.DeskewEx.GetChoices()), c.methods);
    EXPECT_EQ(driver.AutoDeskew.GetTwainCapability(), c.twain);
  }
}

}  // namespace
