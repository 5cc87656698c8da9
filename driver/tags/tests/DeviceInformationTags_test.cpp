// Panel, counter and device information tags: rows and the counters'
// ranges from the model.
#include "tags/DeviceInformationTags.h"

#include <gtest/gtest.h>

#include <vector>

#include "../../core/tests/model_panel_test_support.h"
#include "model/RuvaDriver.h"
#include "tag_test_support.h"
#include "ui/window.h"

namespace {

TEST(DeviceInformationTags, Rows) {
  RuvaDriverC driver;
  BypassScope bypass(&driver);
  // None is saved; the count is of a built set, the default only of a long.
  const auto row = [](uint16_t number, int type, uint32_t twain, uint32_t choices, long def) {
    tagtest::Columns is{.number = number,
                        .type = type,
                        .saved = false,
                        .twain = twain,
                        .built = true,
                        .count = choices};
    if (type == PIX_TYPE_LONG) is.def = def;
    return is;
  };
  const tagtest::Row rows[] = {
      {"StartButtonColor", row(2152, PIX_TYPE_LONG, 0x8044, 2, 1)},
      {"ScannerConnected", row(5928, PIX_TYPE_LONG, 0, 2, 1)},
      {"LongPaperMode", row(1937, PIX_TYPE_LONG, 0x718086, 2, 0)},
      {"SerialNumber", row(5927, PIX_TYPE_ASCII, 0x11024, 1, 0)},
      {"ScannerVersion", row(1941, PIX_TYPE_ASCII, 0x1808A, 1, 0)},
  };
  ASSERT_NO_FATAL_FAILURE(tagtest::ExpectRows(driver, rows));
  EXPECT_EQ(driver.FindTagByName("StartButtonColor")->BuildChoices()->GetLong(0), 1);
}

TEST(DeviceInformationTags, CountersTakeRangeDefaultAndDisabledValueFromTheModel) {
  RuvaDriverC driver;
  ModelCapabilities& caps = driver.Members()->m_Caps;
  caps.panelCounter = {0, 1, 9999, 5, 7, 1};
  caps.totalCounter = {1, 0, 2147483647, 0, 0, 1};
  struct Case {
    const char* name;
    long min, max, def, disabled;
  };
  for (const Case& c : {Case{"ScannerPanelCounter", 1, 9999, 5, 7},
                        Case{"ScannerTotalCounter", 0, 2147483647, 0, 0}}) {
    SDKTagBaseC& tag = *driver.FindTagByName(c.name);
    ChoicePtr range = tag.BuildChoices();
    ASSERT_EQ(range->Kind(), ChoiceKind::Range) << c.name;
    EXPECT_EQ(range->Minimum().ToLong(), c.min) << c.name;
    EXPECT_EQ(range->Maximum().ToLong(), c.max) << c.name;
    EXPECT_EQ(range->Step().ToLong(), 1) << c.name;
    EXPECT_EQ(range->DefaultLong(), c.def) << c.name;
    EXPECT_EQ(tag.GetDisabledLong(), c.disabled) << c.name;
  }
}

// The application's calls of StartButtonColor and PanelStatusText reach
// the operation panel, not a stored value.
using PanelValueTags = paneltest::ModelPanelTest;

TEST_F(PanelValueTags, StartButtonColorIsThePanelsAndSetsItsStatus) {
  const uintptr_t window = MakePanel(nullptr);
  ASSERT_NE(window, 0u);
  SDKTagBaseC& colour = d.StartButtonColor;

  d.PanelMode.SDKTagLongC::SetLong(0, 0);
  EXPECT_EQ(colour.GetLongValue(0), 0);  // outside its choices, as the panel is off
  colour.SetLongValue(0, 2);
  EXPECT_EQ(d.GetPanelState(2), 0u);

  d.PanelMode.SDKTagLongC::SetLong(0, 1);
  EXPECT_EQ(colour.GetLongValue(0), 1);
  colour.SetLongValue(0, 2);
  EXPECT_EQ(d.GetPanelState(2), 4u);
  EXPECT_EQ(colour.GetLongValue(0), 2);  // the panel's state word 0 shows the status
  EXPECT_EQ(ui::GetDlgItemText(window, 1026), "Waiting for user operation...");
  colour.SetLongValue(0, 1);
  EXPECT_EQ(d.GetPanelState(2), 1u);
  // The set stored nothing: the read is still the panel's.
  EXPECT_EQ(colour.GetLongValue(0), 1);

  d.DeletePanelObject();
  EXPECT_EQ(colour.GetLongValue(0), 0);
  colour.SetLongValue(0, 2);  // no panel: dropped
}

TEST_F(PanelValueTags, PanelStatusTextIsAlwaysEmpty) {
  SDKTagBaseC& text = d.PanelStatusText;
  text.SetAsciiValue("Scanning");
  EXPECT_EQ(text.GetAsciiValue(), "");
  d.PanelMode.SDKTagLongC::SetLong(0, 1);
  text.SetAsciiValue("Ready");
  EXPECT_EQ(text.GetAsciiValue(), "");
}

}  // namespace
