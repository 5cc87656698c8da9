// Status, panel, prescan, product, button and icon tags: rows and the panel
// choices the model's panel gives.
#include "tags/StatusPanelTags.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "kit/pixerr.h"
#include "model/RuvaDriver.h"
#include "tag_test_support.h"

namespace {

using tagtest::Values;

TEST(StatusPanelTags, Rows) {
  RuvaDriverC driver;
  BypassScope bypass(&driver);  // the rows, whatever the availability
  const tagtest::Row rows[] = {
      {"PrescanMode",
       {.number = 1806, .saved = true, .twain = 0x8017, .values = {{0, 1, 2, 3}}, .def = 1}},
      {"ScannerButton",
       {.number = 1818, .saved = false, .twain = 0x1802A, .values = {{0, 1, 2, 3}}, .def = 0}},
      {"LastError", {.number = 2120, .saved = false, .twain = 0x8012, .values = {{0}}, .def = 0}},
  };
  ASSERT_NO_FATAL_FAILURE(tagtest::ExpectRows(driver, rows));
  EXPECT_EQ(driver.FindTagByName("PrescanMode")->ChoiceToText(3, 0), "All");
  SDKTagBaseC& memory = *driver.FindTagByName("ScannerMemoryCheckComment");
  EXPECT_EQ(memory.GetType(), PIX_TYPE_ASCII);
  // The scanner's memory holds a page of any settings: no warning, and a
  // text set into the tag is not shown as one.
  memory.SetAscii("!!! With the present setting, it is not possible to scan. !!!");
  EXPECT_EQ(memory.GetAsciiValue(), "");
  // When the model finds its memory short, the comment warns, and the
  // finding is taken by the reading.
  driver.Members()->m_bScannerMemoryShort = 1;
  EXPECT_EQ(memory.GetAsciiValue(), "!!! With the present setting, it is not possible to scan. !!!");
  EXPECT_EQ(driver.Members()->m_bScannerMemoryShort, 0);
  EXPECT_EQ(memory.GetAsciiValue(), "");
}

TEST(StatusPanelTags, PanelChoicesFollowTheModelsPanel) {
  struct Case {
    uint8_t absent, normal, simple, never, automatic, always;
    std::vector<long> types;
    long typeDefault;
    std::vector<long> modes;
    long modeDefault;
  };
  for (const Case& c :
       {Case{0, 1, 1, 1, 1, 1, {1, 2}, 1, {0, 1, 2}, 1}, Case{0, 0, 1, 1, 1, 0, {2}, 2, {0, 1}, 1},
        Case{0, 0, 0, 1, 0, 1, {0}, 0, {0, 2}, 2}, Case{0, 1, 0, 0, 0, 0, {1}, 1, {0}, 0},
        Case{1, 1, 1, 1, 1, 1, {0}, 0, {0}, 0}}) {
    RuvaDriverC driver;  // the lists are kept once built
    BypassScope bypass(&driver);
    ModelCapabilities& caps = driver.Members()->m_Caps;
    caps.panelAbsent = c.absent;
    caps.panelNormal = c.normal;
    caps.panelSimple = c.simple;
    caps.panelModeNever = c.never;
    caps.panelModeAuto = c.automatic;
    caps.panelModeAlways = c.always;
    SDKTagBaseC& type = *driver.FindTagByName("PanelType");
    SDKTagBaseC& mode = *driver.FindTagByName("PanelMode");
    EXPECT_EQ(Values(*type.GetChoices()), c.types);
    EXPECT_EQ(type.GetDefaultLong(0), c.typeDefault);
    EXPECT_EQ(Values(*mode.GetChoices()), c.modes);
    EXPECT_EQ(mode.GetDefaultLong(0), c.modeDefault);
  }
}

TEST(StatusPanelTags, PanelTexts) {
  RuvaDriverC driver;
  BypassScope bypass(&driver);  // the rows, whatever the availability
  ModelCapabilities& caps = driver.Members()->m_Caps;
  caps.panelAbsent = 0;
  caps.panelNormal = caps.panelSimple = 1;
  caps.panelModeNever = caps.panelModeAuto = caps.panelModeAlways = 1;
  SDKTagBaseC& type = *driver.FindTagByName("PanelType");
  SDKTagBaseC& mode = *driver.FindTagByName("PanelMode");
  EXPECT_EQ(type.ChoiceToText(0, 0), "Normal");
  EXPECT_EQ(type.ChoiceToText(1, 0), "Simple");
  EXPECT_EQ(mode.ChoiceToText(0, 0), "Never show");
  EXPECT_EQ(mode.ChoiceToText(2, 0), "Always show");
}

TEST(StatusPanelTags, AvailabilityFollowsTheModel) {
  struct Case {
    long features;
    uint8_t button;
    bool prescanMode, scannerButton;
  };
  for (const Case& c : {Case{0, 1, true, true}, Case{0x1A, 1, true, true}, Case{0x04, 0, false, false},
                        Case{0x1E, 1, false, true}}) {
    SCOPED_TRACE(c.features);
    RuvaDriverC driver;
    ModelCapabilities& caps = driver.Members()->m_Caps;
    caps.panelFeatures = c.features;
    caps.buttonSupported = c.button;
    EXPECT_EQ(driver.PrescanMode.IsEnabled(), c.prescanMode);
    EXPECT_EQ(driver.ScannerButton.IsEnabled(), c.scannerButton);
  }
}

TEST(StatusPanelTags, WithoutAScannerTheProductIsEmptyAndNoKeyIsPressed) {
  RuvaDriverC driver;
  BypassScope bypass(&driver);
  EXPECT_EQ(driver.ScannerProductInfo.GetAscii(), "");
  EXPECT_EQ(driver.ScannerButton.GetLong(0), 0);
  // The panel mode reads 0 while it cannot be chosen.
  EXPECT_EQ(driver.PanelMode.GetDisabledLong(), 0);
}

}  // namespace

// A failure on the scan thread is the application's last error too, and the
// other way round, whichever window is read.
TEST(StatusPanelTags, LastErrorIsOneValueForBothBanksAndEveryWindow) {
  RuvaDriverC driver;
  BypassScope bypass(&driver);
  SDKTagBaseC& lastError = *driver.FindTagByName("LastError");
  lastError.SetLong(0, PIX_ERR_NOTAG);
  long seenOnScan = 0;
  std::thread scan([&] {
    driver.BeginScanBank();
    seenOnScan = lastError.GetLong(0);
    lastError.SetLong(0, PIX_ERR_ENDZONE);
  });
  scan.join();
  EXPECT_EQ(seenOnScan, PIX_ERR_NOTAG);
  EXPECT_EQ(lastError.GetLong(0), PIX_ERR_ENDZONE);
  EXPECT_EQ(lastError.GetLong(1), PIX_ERR_ENDZONE);
  driver.EndScanBank();
  EXPECT_EQ(lastError.GetLong(0), PIX_ERR_ENDZONE);
}
