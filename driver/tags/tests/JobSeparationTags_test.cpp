// Job separation, batch partition and counter tags: rows and the partition
// combinations the model allows.
#include "tags/JobSeparationTags.h"

#include <gtest/gtest.h>

#include <vector>

#include "model/RuvaDriver.h"
#include "tag_test_support.h"

namespace {

using tagtest::Values;

TEST(JobSeparationTags, Rows) {
  RuvaDriverC driver;
  BypassScope bypass(&driver);
  const tagtest::Row rows[] = {
      {"JobSepDetected", {.number = 1448, .saved = false, .twain = 0x8013, .count = 2, .def = 0}},
      {"DetectJobSep", {.number = 1447, .saved = true, .twain = 0, .count = 3, .def = 0}},
      {"AutoNewFile", {.number = 5336, .saved = false, .twain = 0, .def = 0}},
      {"TagScannedPageCount",
       {.number = 1829, .saved = false, .twain = 0x8035, .count = 0x7FFF, .def = 0}},
      {"TagFeedCount",
       {.number = 1830, .saved = false, .twain = 0x8036, .count = 0x7FFF, .def = 0}},
  };
  ASSERT_NO_FATAL_FAILURE(tagtest::ExpectRows(driver, rows));
  EXPECT_EQ(driver.FindTagByName("TagFeedCount")->GetChoices()->Maximum().ToLong(), 2147483647);
}

TEST(JobSeparationTags, PartitionChoicesFollowTheModel) {
  struct Case {
    uint8_t panel, automatic, free;
    long panelState;
    std::vector<long> partition, combined;
  };
  for (const Case& c :
       {Case{1, 1, 0, 0x04, {0, 1, 2}, {0, 1, 2, 0x10000}},
        Case{1, 1, 0, 0x00, {0, 1}, {0, 1, 0x10000}}, Case{0, 0, 0, 0x04, {0}, {0, 0x10000}},
        Case{1, 0, 1, 0x04, {0, 2}, {0, 2, 0x10000, 0x10002}},
        Case{1, 1, 1, 0x04, {0, 1, 2}, {0, 1, 2, 0x10000, 0x10001, 0x10002}}}) {
    RuvaDriverC driver;
    BypassScope bypass(&driver);
    ModelCapabilities& caps = driver.Members()->m_Caps;
    caps.panelPartitionSupported = c.panel;
    caps.autoPartitionSupported = c.automatic;
    caps.partitionFreeCombination = c.free;
    caps.panelStateWord = c.panelState;
    EXPECT_EQ(Values(*driver.TagBatchPartition.GetChoices()), c.partition);
    EXPECT_EQ(Values(*driver.AutoNewFile.GetChoices()), c.partition);
    EXPECT_EQ(Values(*driver.TagBatchPartitionEx.GetChoices()), c.combined);
  }
}

TEST(JobSeparationTags, PartitionTexts) {
  RuvaDriverC driver;
  BypassScope bypass(&driver);
  ModelCapabilities& caps = driver.Members()->m_Caps;
  caps.panelPartitionSupported = caps.autoPartitionSupported = caps.partitionFreeCombination = 1;
  caps.panelStateWord = 0x04;
  EXPECT_EQ(driver.TagBatchPartition.ChoiceToText(2, 0), "Panel");
  const std::vector<const char*> texts{
      "None", "Auto", "Panel", "Patchcode", "Auto and Patchcode", "Panel and Patchcode"};
  for (size_t i = 0; i < texts.size(); ++i)
    EXPECT_EQ(driver.TagBatchPartitionEx.ChoiceToText(static_cast<int>(i), 0), texts[i]);
}

}  // namespace
