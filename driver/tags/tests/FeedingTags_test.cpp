// Feeding tags: rows, the feeding choices of the model's capability word,
// the scan wait and the rows that follow the model's support flags.
#include "tags/FeedingTags.h"

#include <gtest/gtest.h>

#include <vector>

#include "kit/translate.h"
#include "model/RuvaDriver.h"
#include "tag_test_support.h"

namespace {

using tagtest::Values;

class FeedingTagsTest : public tagtest::ModelDriver {};

TEST_F(FeedingTagsTest, RowsAndChoices) {
  const tagtest::TagRow rows[] = {
      {driver.ManualFeedEx,
       tagtest::Built(2140, false, 0x8003, ChoiceKind::List, {0, 2, 3})},  // no button
      {driver.ManualFeedDlg, tagtest::Built(0, false, 0, ChoiceKind::List, {0, 2, 3})},
      {driver.FeedOption, tagtest::Built(0, true, 0, ChoiceKind::List, {0, 2, 3})},
      {driver.NotSeparateButton, tagtest::Built(0, true, 0, ChoiceKind::List, {0, 1})},
      {driver.DocumentDetected, tagtest::Built(1837, false, 0x18051, ChoiceKind::List, {0, 1})},
      // No scanner yet: the model's standard 8.5 x 14 inches, the length
      // with 10 mm at each end.
      {driver.FeederMaxWidth, tagtest::Built(1887, false, 0x1805f, ChoiceKind::One, {216})},
      {driver.FeederMaxLength, tagtest::Built(5045, false, 0x18060, ChoiceKind::One, {376})},
      {driver.FeederPauseType, tagtest::Built(5284, false, 0, ChoiceKind::One, {1})},
      {driver.NonSeparationFeed, tagtest::Built(0, true, 0, ChoiceKind::List, {0, 1})},
  };
  tagtest::ExpectRows(rows);
  const char* texts[] = {"Standard Feeding", "Panel-Feeding", "Automatic Feeding"};
  for (int n = 0; n < 3; ++n) EXPECT_EQ(driver.ManualFeedEx.ChoiceToText(n, 0), texts[n]);
}

// Across and along the feed in millimetres plus 1; a scan turned a
// quarter exchanges the two.
TEST_F(FeedingTagsTest, FeederMaximaFollowTheScanOrientation) {
  struct Case {
    long orientation, width, length;
  };
  for (const Case& c : {Case{1, 216, 376}, Case{2, 376, 216}, Case{3, 216, 376},
                        Case{4, 376, 216}}) {
    driver.TovScanOrientation.SDKTagLongC::SetLong(0, c.orientation);
    EXPECT_EQ(driver.FeederMaxWidth.GetChoices()->GetLong(0), c.width) << c.orientation;
    EXPECT_EQ(driver.FeederMaxLength.GetChoices()->GetLong(0), c.length) << c.orientation;
  }
  Caps().feederLengthAllowanceMm = 0;
  Caps().standardMaxLength = SDKRatC(11, 1);
  driver.TovScanOrientation.SDKTagLongC::SetLong(0, 1);
  EXPECT_EQ(driver.FeederMaxLength.GetChoices()->GetLong(0), 280);  // 279.4 mm
}

TEST_F(FeedingTagsTest, ScanWaitRangeAndText) {
  Caps().scanWaitMin = 0;
  Caps().scanWaitMax = 60;
  Caps().scanWaitDefault = 0;
  for (SDKTagBaseC* tag : {static_cast<SDKTagBaseC*>(&driver.TagScanWait),
                           static_cast<SDKTagBaseC*>(&driver.TagScanWaitDlg)}) {
    ChoicePtr range = tag->BuildChoices();
    EXPECT_EQ(range->Maximum().ToLong(), 60) << tag->GetName();
    EXPECT_EQ(range->DefaultLong(), 0) << tag->GetName();
    EXPECT_EQ(tag->ChoiceToText(5, 0), "5 sec") << tag->GetName();
  }
  kit::SetCurrentLanguage(1031);
  kit::AddTranslation(1031, "%d sec", "%d s");
  EXPECT_EQ(driver.TagScanWait.ChoiceToText(30, 0), "30 s");
  kit::SetCurrentLanguage(kit::kDefaultLanguage);
  EXPECT_EQ(driver.TagScanWait.GetNumber(), 1792);
  EXPECT_EQ(driver.TagScanWait.GetTwainCapability(), 0x8004u);
}

TEST_F(FeedingTagsTest, SupportFlagsDecideSavingAndTheTwainAnswer) {
  for (uint8_t supported : {0, 1}) {
    Caps().mixedScanSupported = Caps().jamlessSupported = Caps().transferModeSupported = supported;
    EXPECT_EQ(driver.ScanMixture.IsSaved(), supported != 0);
    EXPECT_EQ(driver.ScanMixture.GetTwainCapability(), supported ? 0x805bu : 0u);
    EXPECT_EQ(driver.FeederJamless.IsSaved(), supported != 0);
    EXPECT_EQ(driver.TransferMode.IsSaved(), supported != 0);
  }
  Caps().mixedScanDefault = 1;
  Caps().mixedScanDisabled = 1;
  EXPECT_EQ(driver.ScanMixture.BuildChoices()->DefaultLong(), 1);
  EXPECT_EQ(driver.ScanMixture.GetDisabledLong(), 1);
  EXPECT_EQ(Values(*driver.FeederJamless.BuildChoices()), (std::vector<long>{0, 1, 2}));
  EXPECT_EQ(driver.FeederJamless.GetTwainCapability(), 0x8068u);
  EXPECT_EQ(driver.TransferMode.GetTwainCapability(), 0x806au);
}

}  // namespace
