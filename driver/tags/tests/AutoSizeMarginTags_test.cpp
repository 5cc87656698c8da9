// Auto size, margin, border and spread tags: rows and the method and border
// lists the model allows.
#include "tags/AutoSizeMarginTags.h"

#include <gtest/gtest.h>

#include <vector>

#include "model/RuvaDriver.h"

namespace {

std::vector<long> Values(const SDKChoiceC& c) {
  std::vector<long> v;
  for (uint32_t i = 0; i < c.Count(); ++i) v.push_back(c.GetLong(i));
  return v;
}

TEST(AutoSizeMarginTags, Rows) {
  RuvaDriverC driver;
  BypassScope bypass(&driver);
  struct Row {
    const char* name;
    uint16_t number;
    bool saved;
    uint32_t twain;
  };
  for (const Row& r :
       {Row{"TagAutoSize", 1403, true, 0x8000}, Row{"TagAutoSizeMedthod", 1839, true, 0x803C},
        Row{"TagAutoSizeMedthodEx", 0, false, 0}, Row{"TagAutoSizeOption", 1842, true, 0x804C},
        Row{"Margin", 5316, true, 0x8006}, Row{"Marginmm", 5317, true, 0x8007},
        Row{"MarginLengthEx", 0, false, 0}, Row{"BorderModeMethod", 0, true, 0},
        Row{"BorderMarginMM", 0, true, 0}, Row{"BorderMode", 1811, false, 0x8031},
        Row{"TagSpreadSize", 1831, true, 0x8037}}) {
    SDKTagBaseC* tag = driver.FindTagByName(r.name);
    ASSERT_NE(tag, nullptr) << r.name;
    EXPECT_EQ(tag->GetNumber(), r.number) << r.name;
    EXPECT_EQ(tag->IsSaved(), r.saved) << r.name;
    EXPECT_EQ(tag->GetTwainCapability(), r.twain) << r.name;
  }
}

TEST(AutoSizeMarginTags, MethodListFollowsTheModel) {
  struct Case {
    uint8_t supported;
    long disabled;
    std::vector<long> methods;
  };
  for (const Case& c : {Case{1, 1, {0, 1, 2}}, Case{0, 1, {0, 1}}, Case{0, 2, {0, 2}}}) {
    RuvaDriverC driver;
    BypassScope bypass(&driver);
    ModelCapabilities& caps = driver.Members()->m_Caps;
    caps.autoSizeMethodSupported = c.supported;
    caps.autoSizeMethodDisabled = c.disabled;
    EXPECT_EQ(Values(*driver.TagAutoSizeMedthodEx.GetChoices()), c.methods);
    EXPECT_EQ(driver.TagAutoSizeMedthodEx.GetDefaultLong(0), 0);
    EXPECT_EQ(driver.TagAutoSizeMedthod.GetDisabledLong(), c.disabled);
  }
}

TEST(AutoSizeMarginTags, MarginRangesComeFromTheModel) {
  RuvaDriverC driver;
  BypassScope bypass(&driver);
  ModelCapabilities& caps = driver.Members()->m_Caps;
  caps.marginMinMm = -10;
  caps.marginMaxMm = 10;
  caps.marginDefaultMm = 3;
  caps.marginDisabled = 0;
  for (SDKTagBaseC* tag : {static_cast<SDKTagBaseC*>(&driver.Marginmm),
                           static_cast<SDKTagBaseC*>(&driver.MarginLengthEx)}) {
    EXPECT_EQ(tag->GetChoices()->Count(), 21u);
    EXPECT_EQ(tag->GetDefaultLong(0), 3);
  }
  caps.borderMarginMin = 0;
  caps.borderMarginMax = 4;
  caps.borderMarginDefault = 2;
  EXPECT_EQ(driver.BorderMarginMM.GetChoices()->Count(), 5u);
  EXPECT_EQ(driver.BorderMarginMM.GetDefaultLong(0), 2);
}

// With automatic size prohibited only framing is left, and BorderMode names
// the other methods "unknown".
TEST(AutoSizeMarginTags, BorderMethodsAndTheirTexts) {
  RuvaDriverC driver;
  BypassScope bypass(&driver);
  ModelCapabilities& caps = driver.Members()->m_Caps;
  caps.autoSizeProhibited = 0;
  EXPECT_EQ(Values(*driver.BorderModeMethod.GetChoices()), (std::vector<long>{1, 2, 3}));
  EXPECT_EQ(driver.BorderModeMethod.ChoiceToText(2, 0), "Auto-detect with Margin");
  const std::vector<const char*> open{"Standard Page Size", "Framing", "Auto-detection",
                                      "Auto-detect with Margin"};
  for (int n = 0; n < 4; ++n) EXPECT_EQ(driver.BorderMode.ChoiceToText(n, 0), open[n]);
  caps.autoSizeProhibited = 1;
  ChoicePtr methods = driver.BorderModeMethod.GetChoices();
  EXPECT_EQ(methods->Kind(), ChoiceKind::One);
  EXPECT_EQ(methods->GetLong(0), 1);
  EXPECT_EQ(driver.BorderModeMethod.ChoiceToText(0, 0), "Framing");
  EXPECT_EQ(driver.BorderMode.ChoiceToText(1, 0), "Framing");
  EXPECT_EQ(driver.BorderMode.ChoiceToText(2, 0), "unknown");
  EXPECT_EQ(driver.BorderModeMethod.GetDisabledLong(), 1);
}

}  // namespace
