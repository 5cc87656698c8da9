// Clean-up, deskew, crop, edge and image-quality tags: rows and the ranges
// the model gives.
#include "tags/CleanUpTags.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "model/RuvaDriver.h"
#include "tag_test_support.h"

namespace {

using tagtest::Values;

TEST(CleanUpTags, Rows) {
  RuvaDriverC driver;
  BypassScope bypass(&driver);
  const auto row = [](uint16_t number, bool saved, uint32_t twain, std::vector<long> choices,
                      long def, long disabled) {
    return tagtest::Columns{.number = number,
                            .saved = saved,
                            .twain = twain,
                            .values = std::move(choices),
                            .def = def,
                            .disabled = disabled};
  };
  const tagtest::Row rows[] = {
      {"TagGomiErase", row(5144, true, 0x800B, {0, 1}, 0, 0)},
      {"TovDeskew", row(4176, true, 0x800D, {0, 1}, 0, 0)},
      {"DeskewCompatible", row(2166, false, 0x701151, {0, 1}, 0, 0)},
      {"CropDetect", row(1821, true, 0x8025, {0, 2}, 0, 0)},
      {"CropMethod", row(4194, true, 0x8026, {0}, 0, 0)},
      {"TagDeleteHole", row(1891, true, 0x8065, {0, 1}, 0, 0)},
      {"TagImageQuality", row(4737, true, 0x8079, {0, 1}, 0, 0)},
      {"TagMoireRemove", row(4189, true, 0x8070, {1, 2, 3}, 1, 1)},
      {"TransparentAndGroundColorRemoveManual",
       row(1919, true, 0x8078, {1, 2, 3, 4, 5, 6, 7}, 4, 0)},
  };
  ASSERT_NO_FATAL_FAILURE(tagtest::ExpectRows(driver, rows));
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
