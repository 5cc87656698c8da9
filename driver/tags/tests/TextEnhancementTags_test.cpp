// Brightness proxies and text enhancement tags: rows, the text enhancement
// modes the model offers and the settings that are saved only where they
// stand for themselves.
#include "tags/TextEnhancementTags.h"

#include <gtest/gtest.h>

#include <vector>

#include "model/RuvaDriver.h"

namespace {

std::vector<long> Values(const SDKChoiceC& c) {
  std::vector<long> v;
  for (uint32_t i = 0; i < c.Count(); ++i) v.push_back(c.GetLong(i));
  return v;
}

TEST(TextEnhancementTags, Rows) {
  RuvaDriverC driver;
  BypassScope bypass(&driver);
  struct Row {
    const char* name;
    uint16_t number;
    uint32_t twain;
    uint32_t count;
    long def, disabled;
  };
  for (const Row& r : {Row{"FilterTextEnhancedEx", 4880, 0x8029, 2, 0, 0},
                       Row{"FilterEnhancedColor", 1828, 0x8033, 2, 0, 0},
                       Row{"FilterIncreaseThinLine", 5146, 0x8041, 2, 0, 0},
                       Row{"TextEnhanceBrightness", 1850, 0x8057, 255, 128, 128},
                       Row{"TextEnhanceContrast", 1902, 0x806B, 255, 128, 128},
                       Row{"TextEnhanceContrastExtended", 0, 0, 255, 128, 128},
                       Row{"FilterAsc", 5149, 0x8058, 2, 0, 0}}) {
    SDKTagBaseC* tag = driver.FindTagByName(r.name);
    ASSERT_NE(tag, nullptr) << r.name;
    EXPECT_EQ(tag->GetNumber(), r.number) << r.name;
    EXPECT_EQ(tag->GetTwainCapability(), r.twain) << r.name;
    EXPECT_EQ(tag->GetChoices()->Count(), r.count) << r.name;
    EXPECT_EQ(tag->GetDefaultLong(0), r.def) << r.name;
    EXPECT_EQ(tag->GetDisabledLong(), r.disabled) << r.name;
  }
}

TEST(TextEnhancementTags, ModesFollowTheModel) {
  struct Case {
    uint8_t hiSpeed, advanced2, hard0, hard2;
    std::vector<long> modes, dialog;
  };
  for (const Case& c :
       {Case{0, 0, 1, 1, {1}, {-1, 1}}, Case{0, 1, 0, 0, {1, 3}, {-1, 1, 3}},
        Case{1, 1, 1, 1, {1, 2, 3, 4}, {-1, 1, 3, 2}}, Case{1, 0, 1, 0, {1, 2}, {-1, 1, 2}}}) {
    RuvaDriverC driver;
    BypassScope bypass(&driver);
    ModelCapabilities& caps = driver.Members()->m_Caps;
    caps.textEnhancedModeDefault = 1;
    caps.hiSpeedSupported = c.hiSpeed;
    caps.advanced2Supported = c.advanced2;
    caps.hardMode[0] = c.hard0;
    caps.hardMode[2] = c.hard2;
    EXPECT_EQ(Values(*driver.FilterTextEnhancedMode.GetChoices()), c.modes);
    EXPECT_EQ(driver.FilterTextEnhancedMode.GetDefaultLong(0), 1);
    EXPECT_EQ(Values(*driver.FilterTextEnhancedModeDlg.GetChoices()), c.dialog);
    EXPECT_EQ(driver.FilterTextEnhancedModeDlg.GetDefaultLong(0), -1);
  }
}

TEST(TextEnhancementTags, ModeTexts) {
  RuvaDriverC driver;
  BypassScope bypass(&driver);
  ModelCapabilities& caps = driver.Members()->m_Caps;
  caps.textEnhancedModeDefault = 1;
  caps.hiSpeedSupported = caps.advanced2Supported = 1;
  EXPECT_EQ(driver.FilterTextEnhancedMode.ChoiceToText(0, 0), "Advanced Text Enhancement");
  EXPECT_EQ(driver.FilterTextEnhancedMode.ChoiceToText(1, 0), "Hi-Speed Text Enhancement");
  EXPECT_EQ(driver.FilterTextEnhancedModeDlg.ChoiceToText(0, 0), "None");
  EXPECT_EQ(driver.FilterTextEnhancedModeDlg.ChoiceToText(2, 0), "Advanced Text Enhancement II");
  // The stored mode alone still shows its name.
  caps.hiSpeedSupported = caps.advanced2Supported = 0;
  EXPECT_EQ(driver.FilterTextEnhancedMode.ChoiceToText(0, 0), "Advanced Text Enhancement");
}

TEST(TextEnhancementTags, SavedOnlyWhereTheModelKeepsThemApart) {
  struct Case {
    uint8_t textEnhance, autoBrightness, filterAsc;
    bool textSaved, ascSaved;
  };
  for (const Case& c : {Case{1, 0, 0, false, false}, Case{1, 1, 0, true, false},
                        Case{1, 0, 1, true, true}, Case{0, 1, 1, false, true}}) {
    RuvaDriverC driver;
    ModelCapabilities& caps = driver.Members()->m_Caps;
    caps.textEnhanceSupported = c.textEnhance;
    caps.autoBrightnessSupported = c.autoBrightness;
    caps.filterAscSupported = c.filterAsc;
    EXPECT_EQ(driver.FilterTextEnhancedEx.IsSaved(), c.textSaved);
    EXPECT_EQ(driver.FilterAsc.IsSaved(), c.ascSaved);
    EXPECT_EQ(driver.FilterAscBrightness.IsSaved(), c.ascSaved);
  }
}

}  // namespace
