// Clean-up, deskew, crop, edge and image-quality tags: rows and the ranges
// the model gives.
#include "tags/CleanUpTags.h"

#include <gtest/gtest.h>

#include <vector>

#include "model/RuvaDriver.h"

namespace {

std::vector<long> Values(const SDKChoiceC& c) {
  std::vector<long> v;
  for (uint32_t i = 0; i < c.Count(); ++i) v.push_back(c.GetLong(i));
  return v;
}

TEST(CleanUpTags, Rows) {
  RuvaDriverC driver;
  BypassScope bypass(&driver);
  struct Row {
    const char* name;
    uint16_t number;
    bool saved;
    uint32_t twain;
    std::vector<long> choices;
    long def, disabled;
  };
  for (const Row& r : {Row{"TagGomiErase", 5144, true, 0x800B, {0, 1}, 0, 0},
                       Row{"TovDeskew", 4176, true, 0x800D, {0, 1}, 0, 0},
                       Row{"DeskewCompatible", 2166, false, 0x701151, {0, 1}, 0, 0},
                       Row{"CropDetect", 1821, true, 0x8025, {0, 2}, 0, 0},
                       Row{"CropMethod", 4194, true, 0x8026, {0}, 0, 0},
                       Row{"TagDeleteHole", 1891, true, 0x8065, {0, 1}, 0, 0},
                       Row{"TagImageQuality", 4737, true, 0x8079, {0, 1}, 0, 0},
                       Row{"TagMoireRemove", 4189, true, 0x8070, {1, 2, 3}, 1, 1},
                       Row{"TransparentAndGroundColorRemoveManual",
                           1919,
                           true,
                           0x8078,
                           {1, 2, 3, 4, 5, 6, 7},
                           4,
                           0}}) {
    SDKTagBaseC* tag = driver.FindTagByName(r.name);
    ASSERT_NE(tag, nullptr) << r.name;
    EXPECT_EQ(tag->GetNumber(), r.number) << r.name;
    EXPECT_EQ(tag->IsSaved(), r.saved) << r.name;
    EXPECT_EQ(tag->GetTwainCapability(), r.twain) << r.name;
    EXPECT_EQ(Values(*tag->GetChoices()), r.choices) << r.name;
    EXPECT_EQ(tag->GetDefaultLong(0), r.def) << r.name;
    EXPECT_EQ(tag->GetDisabledLong(), r.disabled) << r.name;
  }
  EXPECT_EQ(driver.TagMoireRemove.ChoiceToText(1, 0), "High Speed Moire Reduction");
  EXPECT_EQ(driver.TagImageQuality.ChoiceToText(1, 0), "Image quality priority");
}

TEST(CleanUpTags, IntensityAndExposureRangesComeFromTheModel) {
  RuvaDriverC driver;
  BypassScope bypass(&driver);
  ModelCapabilities& caps = driver.Members()->m_Caps;
  caps.edgeIntensityMin = 1;
  caps.edgeIntensityMax = 5;
  caps.edgeIntensityDefault = 3;
  caps.aeMin = -2;
  caps.aeMax = 2;
  caps.aeDefault = 1;
  for (SDKTagBaseC* tag : {static_cast<SDKTagBaseC*>(&driver.EdgeEmphasisIntensity),
                           static_cast<SDKTagBaseC*>(&driver.EdgeEmphasisEx)}) {
    EXPECT_EQ(Values(*tag->GetChoices()), (std::vector<long>{1, 2, 3, 4, 5}));
    EXPECT_EQ(tag->GetDefaultLong(0), 3);
    EXPECT_EQ(tag->GetDisabledLong(), 3);
  }
  EXPECT_EQ(Values(*driver.AEAdjustment.GetChoices()), (std::vector<long>{-2, -1, 0, 1, 2}));
  EXPECT_EQ(driver.AEAdjustment.GetDefaultLong(0), 1);
  EXPECT_EQ(driver.AEAdjustment.GetDisabledLong(), 1);
}

}  // namespace
