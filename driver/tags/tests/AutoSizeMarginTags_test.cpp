// Auto size, margin, border and spread tags: rows and the method and border
// lists the model allows.
#include "tags/AutoSizeMarginTags.h"

#include <gtest/gtest.h>

#include <vector>

#include "model/RuvaDriver.h"
#include "tag_test_support.h"

namespace {

using tagtest::Values;

TEST(AutoSizeMarginTags, Rows) {
  RuvaDriverC driver;
  BypassScope bypass(&driver);
  const tagtest::Row rows[] = {
      {"TagAutoSize", {.number = 1403, .saved = true, .twain = 0x8000}},
      {"TagAutoSizeMedthod", {.number = 1839, .saved = true, .twain = 0x803C}},
      {"TagAutoSizeMedthodEx", {.number = 0, .saved = false, .twain = 0}},
      {"TagAutoSizeOption", {.number = 1842, .saved = true, .twain = 0x804C}},
      {"Margin", {.number = 5316, .saved = true, .twain = 0x8006}},
      {"Marginmm", {.number = 5317, .saved = true, .twain = 0x8007}},
      {"MarginLengthEx", {.number = 0, .saved = false, .twain = 0}},
      {"BorderModeMethod", {.number = 0, .saved = true, .twain = 0}},
      {"BorderMarginMM", {.number = 0, .saved = true, .twain = 0}},
      {"BorderMode", {.number = 1811, .saved = false, .twain = 0x8031}},
      {"TagSpreadSize", {.number = 1831, .saved = true, .twain = 0x8037}},
  };
  tagtest::ExpectRows(driver, rows);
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
