// Job separation, batch partition and counter tags: rows and the partition
// combinations the model allows.
#include "tags/JobSeparationTags.h"

#include <gtest/gtest.h>

#include <vector>

#include "model/RuvaDriver.h"

namespace {

std::vector<long> Values(const SDKChoiceC& c) {
  std::vector<long> v;
  for (uint32_t i = 0; i < c.Count(); ++i) v.push_back(c.GetLong(i));
  return v;
}

TEST(JobSeparationTags, Rows) {
  RuvaDriverC driver;
  BypassScope bypass(&driver);
  struct Row {
    const char* name;
    uint16_t number;
    bool saved;
    uint32_t twain;
    uint32_t count;
  };
  for (const Row& r : {Row{"JobSepDetected", 1448, false, 0x8013, 2},
                       Row{"DetectJobSep", 1447, true, 0, 3}, Row{"AutoNewFile", 5336, false, 0, 0},
                       Row{"TagScannedPageCount", 1829, false, 0x8035, 0x7FFF},
                       Row{"TagFeedCount", 1830, false, 0x8036, 0x7FFF}}) {
    SDKTagBaseC* tag = driver.FindTagByName(r.name);
    ASSERT_NE(tag, nullptr) << r.name;
    EXPECT_EQ(tag->GetNumber(), r.number) << r.name;
    EXPECT_EQ(tag->IsSaved(), r.saved) << r.name;
    EXPECT_EQ(tag->GetTwainCapability(), r.twain) << r.name;
    if (r.count) {
      EXPECT_EQ(tag->GetChoices()->Count(), r.count) << r.name;
    }
    EXPECT_EQ(tag->GetDefaultLong(0), 0) << r.name;
  }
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
