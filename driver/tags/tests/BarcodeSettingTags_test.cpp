// Barcode setting tags: rows and the search orientations the model offers.
#include "tags/BarcodeSettingTags.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "model/RuvaDriver.h"
#include "tag_test_support.h"

namespace {

using tagtest::Values;

TEST(BarcodeSettingTags, Rows) {
  RuvaDriverC driver;
  BypassScope bypass(&driver);  // the rows, whatever the availability
  const auto row = [](uint16_t number, bool saved, bool forwarded, uint32_t twain,
                      std::vector<long> choices, long def, long disabled) {
    return tagtest::Columns{.number = number,
                            .saved = saved,
                            .forwarded = forwarded,
                            .twain = twain,
                            .values = std::move(choices),
                            .def = def,
                            .disabled = disabled};
  };
  const tagtest::Row rows[] = {
      {"BarcodeEnable", row(1691, true, true, 0x701137, {0, 1}, 0, 0)},
      {"BarType",
       row(1692, true, false, 0, {0, 1, 2, 3, 4, 12, 13, 15, 18, 21, 22, 23, 27, 28}, 23, 0)},
      {"BarcodeUpcA", row(0, false, true, 0, {0, 1}, 1, 0)},
      {"BarcodeAddon5", row(0, false, true, 0, {0, 1}, 0, 0)},
      {"BarOutputChecksumCodabar", row(5353, true, true, 0, {0, 1}, 1, 1)},
      {"BarOutputStSpCode39", row(5359, true, true, 0, {0, 1}, 0, 0)},
      {"BarSearchCount", row(1695, true, true, 0, {1, 2, 3, 4}, 4, 0)},
      {"BarAutoReadBack", row(1729, true, true, 0, {0, 1}, 1, 0)},
  };
  tagtest::ExpectRows(driver, rows);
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
