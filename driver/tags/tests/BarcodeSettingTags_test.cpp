// Barcode setting tags: rows and the search orientations the model offers.
#include "tags/BarcodeSettingTags.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/RuvaDriver.h"

namespace {

std::vector<long> Values(const SDKChoiceC& c) {
  std::vector<long> v;
  for (uint32_t i = 0; i < c.Count(); ++i) v.push_back(c.GetLong(i));
  return v;
}

TEST(BarcodeSettingTags, Rows) {
  RuvaDriverC driver;
  BypassScope bypass(&driver);  // the rows, whatever the availability
  struct Row {
    const char* name;
    uint16_t number;
    bool saved, forwarded;
    uint32_t twain;
    std::vector<long> choices;
    long def, disabled;
  };
  for (const Row& r : {Row{"BarcodeEnable", 1691, true, true, 0x701137, {0, 1}, 0, 0},
                       Row{"BarType",
                           1692,
                           true,
                           false,
                           0,
                           {0, 1, 2, 3, 4, 12, 13, 15, 18, 21, 22, 23, 27, 28},
                           23,
                           0},
                       Row{"BarcodeUpcA", 0, false, true, 0, {0, 1}, 1, 0},
                       Row{"BarcodeAddon5", 0, false, true, 0, {0, 1}, 0, 0},
                       Row{"BarOutputChecksumCodabar", 5353, true, true, 0, {0, 1}, 1, 1},
                       Row{"BarOutputStSpCode39", 5359, true, true, 0, {0, 1}, 0, 0},
                       Row{"BarSearchCount", 1695, true, true, 0, {1, 2, 3, 4}, 4, 0},
                       Row{"BarAutoReadBack", 1729, true, true, 0, {0, 1}, 1, 0}}) {
    SDKTagBaseC* tag = driver.FindTagByName(r.name);
    ASSERT_NE(tag, nullptr) << r.name;
    EXPECT_EQ(tag->GetNumber(), r.number) << r.name;
    EXPECT_EQ(tag->IsSaved(), r.saved) << r.name;
    EXPECT_EQ(tag->AcceptsForwardedValue(), r.forwarded) << r.name;
    EXPECT_EQ(tag->GetTwainCapability(), r.twain) << r.name;
    EXPECT_EQ(Values(*tag->GetChoices()), r.choices) << r.name;
    EXPECT_EQ(tag->GetDefaultLong(0), r.def) << r.name;
    EXPECT_EQ(tag->GetDisabledLong(), r.disabled) << r.name;
  }
}

TEST(BarcodeSettingTags, ChoiceTexts) {
  RuvaDriverC driver;
  BypassScope bypass(&driver);  // the rows, whatever the availability
  struct Case {
    const char* name;
    int n;
    const char* text;
  };
  for (const Case& c :
       {Case{"BarAddonUpc", 2, "Auto"}, Case{"BarAddonEan", 1, "On"},
        Case{"BarCodabarMethod", 0, "Modulus 16"}, Case{"BarCodabarMethod", 1, "7DR"},
        Case{"BarSearchOrientationEx", 2, "Both~orientation"}})
    EXPECT_EQ(driver.FindTagByName(c.name)->ChoiceToText(c.n, 0), c.text) << c.name;
}

TEST(BarcodeSettingTags, SearchOrientationsFollowTheModel) {
  struct Case {
    uint8_t at0, at90;
    long count;
    std::vector<long> orientations;
    long orientationDefault;
    std::vector<long> counts;
    long countDefault, exDefault, exDisabled;
  };
  for (const Case& c :
       {Case{1, 0, 1, {1}, 1, {1}, 1, 1, 1}, Case{0, 1, 1, {2}, 2, {1}, 1, 2, 2},
        Case{0, 0, 1, {0}, 0, {1}, 1, 2, 0}, Case{1, 1, 1, {1, 2}, 1, {1, 2}, 1, 1, 1},
        Case{1, 1, 2, {1, 2}, 1, {1, 2}, 2, 3, 1}}) {
    RuvaDriverC driver;
    BypassScope bypass(&driver);
    ModelCapabilities& caps = driver.Members()->m_Caps;
    caps.barcode0Degree = c.at0;
    caps.barcode90Degree = c.at90;
    caps.barcodeOrientationCount = c.count;
    SDKTagBaseC& orientation = *driver.FindTagByName("BarSearchOrientation");
    SDKTagBaseC& count = *driver.FindTagByName("BarOrientationCount");
    SDKTagBaseC& ex = *driver.FindTagByName("BarSearchOrientationEx");
    EXPECT_EQ(Values(*orientation.GetChoices()), c.orientations);
    EXPECT_EQ(orientation.GetDefaultLong(0), c.orientationDefault);
    EXPECT_EQ(Values(*count.GetChoices()), c.counts);
    EXPECT_EQ(count.GetDefaultLong(0), c.countDefault);
    EXPECT_EQ(Values(*ex.GetChoices()), (std::vector<long>{1, 2, 3}));
    EXPECT_EQ(ex.GetDefaultLong(0), c.exDefault);
    EXPECT_EQ(ex.GetDisabledLong(), c.exDisabled);
  }
}

}  // namespace
