// Configuration, scan control and window tags: rows, choices from the
// model's feed capabilities and window limits, and their texts.
#include "tags/ConfigurationTags.h"

#include <gtest/gtest.h>

#include <vector>

#include "kit/translate.h"
#include "model/ModelDescription.h"
#include "model/RuvaDriver.h"

namespace {

std::vector<long> Values(const SDKChoiceC& c) {
  std::vector<long> v;
  for (uint32_t i = 0; i < c.Count(); ++i) v.push_back(c.GetLong(i));
  return v;
}

class ConfigurationTagsTest : public ::testing::Test {
 protected:
  ConfigurationTagsTest() {
    driver.SetModelId(kRuvaModelId);
    driver.Members()->m_Caps.frontWindowLimit = 2;
    driver.Members()->m_Caps.backWindowLimit = 2;
  }
  RuvaDriverC driver;
};

TEST_F(ConfigurationTagsTest, RowsAndChoicesOfThisModel) {
  struct Case {
    SDKTagBaseC& tag;
    uint16_t number;
    bool saved;
    uint32_t twain;
    ChoiceKind kind;
    std::vector<long> values;
    long def;
  };
  const Case cases[] = {
      {driver.Rescan, 0, false, 0, ChoiceKind::Range, {0, 1}, 0},
      {driver.Feeder, 1283, false, 0, ChoiceKind::One, {0x200005}, 0x200005},
      {driver.ScanType, 1300, true, 0, ChoiceKind::List, {0, 3, 4}, 0},  // no flatbed
      {driver.ManualTimeout, 0, true, 0, ChoiceKind::List, {0, -1}, -1},
      {driver.MaxPages, 1284, false, 0, ChoiceKind::List, {50}, 50},
      {driver.ScanAhead, 1293, true, 0, ChoiceKind::List, {0, 1}, 0},
      {driver.Window, 1690, false, 0x8034, ChoiceKind::Range, {-2, -1, 0, 1, 2}, 0},
      {driver.SubWindow, 1709, false, 0, ChoiceKind::List, {0}, 0},
      {driver.SubWindowCount, 1711, true, 0, ChoiceKind::Range, {0}, 0},
      {driver.WindowCountFront, 1708, true, 0x8049, ChoiceKind::Range, {1, 2}, 1},
      {driver.WindowCountBack, 1707, true, 0x804A, ChoiceKind::Range, {1, 2}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag.GetName());
    EXPECT_EQ(c.tag.GetNumber(), c.number);
    EXPECT_EQ(c.tag.IsSaved(), c.saved);
    EXPECT_EQ(c.tag.GetTwainCapability(), c.twain);
    ChoicePtr choices = c.tag.BuildChoices();
    EXPECT_EQ(choices->Kind(), c.kind);
    EXPECT_EQ(Values(*choices), c.values);
    EXPECT_EQ(choices->DefaultLong(), c.def);
  }
  ChoicePtr range = driver.NopageTimeout.BuildChoices();
  EXPECT_EQ(range->Minimum().ToLong(), 100);
  EXPECT_EQ(range->Maximum().ToLong(), 32000);
  EXPECT_EQ(range->DefaultLong(), 250);
  EXPECT_EQ(driver.NopageTimeout.GetTwainCapability(), 0x18019u);
  EXPECT_EQ(driver.ScanAheadMaxPages.BuildChoices()->Maximum().ToLong(), 50);
  EXPECT_EQ(driver.ScanType.GetDisabledLong(), 3);
  EXPECT_EQ(driver.ManualTimeout.GetDisabledLong(), 0);  // the model has no 0x10000 flag
  EXPECT_EQ(driver.Configurations.BuildChoices()->DefaultAscii(), "Select Device");
  EXPECT_EQ(driver.Config_1.GetNumber(), 1537);
  EXPECT_EQ(driver.ScannerID.GetNumber(), 1290);
}

TEST_F(ConfigurationTagsTest, WindowTextsFollowTheWindowLimits) {
  const char* texts[] = {"Back Window 2", "Back", "Both", "Front", "Front Window 2"};
  for (int n = 0; n < 5; ++n) EXPECT_EQ(driver.Window.ChoiceToText(n, 0), texts[n]) << n;
  EXPECT_EQ(driver.Window.ValueToText(0, 0), " ");

  driver.Members()->m_Caps.frontWindowLimit = 1;
  driver.Members()->m_Caps.backWindowLimit = 1;
  EXPECT_EQ(Values(*driver.Window.BuildChoices()), (std::vector<long>{-1, 0, 1}));  // duplex
  EXPECT_EQ(Values(*driver.WindowCountFront.BuildChoices()), std::vector<long>{1});
}

TEST_F(ConfigurationTagsTest, TwainScanModeOffersPageModeToTheTwainBridgeOnly) {
  ChoicePtr isis = driver.TwainScanMode.BuildChoices();
  EXPECT_EQ(isis->Kind(), ChoiceKind::One);
  EXPECT_EQ(driver.TwainScanMode.ChoiceToText(0, 0), "Batch");
  driver.Members()->m_bTwainBridge = 1;
  EXPECT_EQ(Values(*driver.TwainScanMode.BuildChoices()), (std::vector<long>{0, 1}));
  EXPECT_EQ(driver.TwainScanMode.ChoiceToText(1, 0), "Page");
}

TEST_F(ConfigurationTagsTest, TranslatedTextsAndTheLanguageOfThePageSize) {
  EXPECT_EQ(driver.DefaultPageSize.GetDisabledAscii(), "Letter - 8.5 x 11 in");
  kit::SetCurrentLanguage(1031);
  kit::AddTranslation(1031, "Front Window %d", "Vorderseite, Fenster %d");
  kit::AddTranslation(1031, "Back Window %d", "Rueckseite %s");  // not trusted: other conversion
  EXPECT_EQ(driver.DefaultPageSize.GetDisabledAscii(), "A4 - 210 x 297 mm");
  EXPECT_EQ(driver.Window.ChoiceToText(4, 0), "Vorderseite, Fenster 2");
  EXPECT_EQ(driver.Window.ChoiceToText(0, 0), "Back Window 2");
  kit::SetCurrentLanguage(4105);
  EXPECT_EQ(driver.DefaultPageSize.GetDisabledAscii(), "Letter - 8.5 x 11 in");
  kit::SetCurrentLanguage(kit::kDefaultLanguage);
}

}  // namespace
