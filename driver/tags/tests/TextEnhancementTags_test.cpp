// Brightness proxies and text enhancement tags: rows, the text enhancement
// modes the model offers and the settings that are saved only where they
// stand for themselves.
#include "tags/TextEnhancementTags.h"

#include <gtest/gtest.h>

#include <vector>

#include "model/RuvaDriver.h"
#include "tag_test_support.h"

namespace {

using tagtest::Values;

TEST(TextEnhancementTags, Rows) {
  RuvaDriverC driver;
  BypassScope bypass(&driver);
  const tagtest::Row rows[] = {
      {"FilterTextEnhancedEx",
       {.number = 4880, .twain = 0x8029, .count = 2, .def = 0, .disabled = 0}},
      {"FilterEnhancedColor",
       {.number = 1828, .twain = 0x8033, .count = 2, .def = 0, .disabled = 0}},
      {"FilterIncreaseThinLine",
       {.number = 5146, .twain = 0x8041, .count = 2, .def = 0, .disabled = 0}},
      {"TextEnhanceBrightness",
       {.number = 1850, .twain = 0x8057, .count = 255, .def = 128, .disabled = 128}},
      {"TextEnhanceContrast",
       {.number = 1902, .twain = 0x806B, .count = 255, .def = 128, .disabled = 128}},
      {"TextEnhanceContrastExtended",
       {.number = 0, .twain = 0, .count = 255, .def = 128, .disabled = 128}},
      {"FilterAsc", {.number = 5149, .twain = 0x8058, .count = 2, .def = 0, .disabled = 0}},
  };
  tagtest::ExpectRows(driver, rows);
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
