// The generic driver's device queries and panel hooks: the colour-mode
// result of the page, the paper-presence test, the value hooks of
// StartButtonColor and PanelStatusText and the start-lamp exchange.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/DeviceQueries.h"
#include "core/TovPanel.h"
#include "core/TraceLog.h"
#include "device_test_support.h"
#include "model_panel_test_support.h"
#include "devsim/device.h"
#include "kit/pixerr.h"
#include "model/RuvaDriver.h"
#include "platform/keystate.h"
#include "ui/window.h"

namespace {

using modeltest::Thrown;
using vstest::CallKind;
using Bytes = std::vector<uint8_t>;

using DeviceQueriesTest = paneltest::RoutedModelTest;

TEST_F(DeviceQueriesTest, TheColourModeOfThePageIsItsSidesResult) {
  struct Case {
    const char* name;
    long window;
    Bytes result;
    bool colour;
  } cases[] = {
      {"front page, front colour", 1, {2, 0, 0, 0, 0, 0, 0, 0}, true},
      {"back page looks at the back only", -1, {2, 0, 0, 0, 0, 0, 0, 0}, false},
      {"back page, back colour", -2, {0, 0, 0, 0, 1, 0, 0, 0}, true},
      {"front page, back colour", 1, {0, 0x12, 0x34, 0, 1, 0, 0, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    SetReadData(0x28, c.result);
    driver.SelectWindow(c.window);
    EXPECT_EQ(driver.GetColorMode(), c.colour);
    driver.SelectWindow(0);
    const auto calls = Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0]->kind, CallKind::Read);
    EXPECT_EQ(calls[0]->length, 8u);
    EXPECT_EQ(CdbOf(*calls[0]), (Bytes{0x28, 0, 0xA0, 0, 0, 0, 0, 0, 8, 0}));
    EXPECT_EQ(TraceTexts().back(), c.colour ? "This page is color" : "This page is binary");
  }
}

TEST_F(DeviceQueriesTest, NoPaperReadsAsBinaryOtherFailuresAreThrown) {
  SetResult(0x28, PIX_ERR_NOPAGE);
  EXPECT_FALSE(driver.GetColorMode());
  SetResult(0x28, -4400);
  EXPECT_EQ(Thrown([&] { driver.GetColorMode(); }), -4400);
  EXPECT_NE(TraceTexts().back().find("throw -4400"), std::string::npos);
}

TEST_F(DeviceQueriesTest, PaperIsPresentUnlessTheLoadFindsNone) {
  struct Case {
    const char* name;
    int loadResult;
    bool present;
    size_t commands;
  } cases[] = {
      {"both moves succeed", 0, true, 2},
      {"no paper", PIX_ERR_NOPAGE, false, 1},
      {"another failure", -4400, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    SetResult(0x31, c.loadResult);
    EXPECT_EQ(driver.IsPaperPresent(), c.present);
    const auto calls = Calls();
    ASSERT_EQ(calls.size(), c.commands);
    EXPECT_EQ(CdbOf(*calls[0]), (Bytes{0x31, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
    if (c.commands == 2) {
      EXPECT_EQ(CdbOf(*calls[1]), (Bytes{0x31, 2, 0, 0, 0, 0, 0, 0, 0, 0}));
    }
  }
}

TEST_F(DeviceQueriesTest, TheExchangePutsTheLampWordAndKeepsTheRest) {
  SetReadData(0x28, {0x80, 0x05, 0x01, 0, 0, 0, 0, 0x2A});
  EXPECT_EQ(driver.ExchangePanelValue(0), 1u);
  const auto calls = Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(CdbOf(*calls[0]), (Bytes{0x28, 0, 0x84, 0, 0, 0, 0, 0, 8, 0}));
  EXPECT_EQ(CdbOf(*calls[1]), (Bytes{0x2A, 0, 0x84, 0, 0, 0, 0, 0, 8, 0}));
  EXPECT_EQ(WrittenOf(*calls[1]), (Bytes{0, 0x05, 0, 0, 0, 0, 0, 0x2A}));

  // A failed send is passed on, with the panel lock given back.
  SetResult(0x2A, -4400);
  EXPECT_EQ(Thrown([&] { driver.ExchangePanelValue(1); }), -4400);
  EXPECT_TRUE(driver.Members()->m_csPanel.try_lock());
  driver.Members()->m_csPanel.unlock();
}

TEST_F(DeviceQueriesTest, PanelStatusTextIsAlwaysEmpty) {
  const char* text = driver.GetPanelStatusText();
  EXPECT_STREQ(text, "");
  driver.SetPanelStatusText("Scanning");
  EXPECT_EQ(driver.GetPanelStatusText(), text);
}

// The generic driver has no panel page and no model commands of its own.
TEST(GenericPanelHooks, AnswerNothingOrRefuse) {
  SDK_DRIVERC generic;
  OperationPanelData record;
  record.StartLED = 3;
  generic.ReadOperationPanel(&record);
  EXPECT_EQ(record.StartLED, 3u);
  EXPECT_EQ(generic.ReadPanelEvents(256), 0u);
  EXPECT_EQ(generic.PollPanelWait(), 0u);
  EXPECT_EQ(generic.ReadPanelWhenIdle(), 0);
  EXPECT_EQ(generic.ExchangePanelValue(1), 0u);
  uint32_t flags = 7;
  EXPECT_EQ(generic.PrescanStopCheck(&flags), 0);
  EXPECT_EQ(flags, 7u);
  generic.Members()->m_bTerminated = 1;
  EXPECT_EQ(generic.PrescanStopCheck(&flags), -4526);
  EXPECT_EQ(flags, kPanelEventStop);
  EXPECT_EQ(Thrown([&] { generic.CheckSize(false, true, true); }), -4501);
  // Without the model's OBJECT POSITION nothing says the feeder is empty.
  EXPECT_TRUE(generic.IsPaperPresent());
}

// The emulated device and the simulated connection, with routing off.
class DeviceQueriesDevice : public devtest::DeviceTest {};

TEST_F(DeviceQueriesDevice, ASimulatedPageIsColourWhileControlIsHeld) {
  for (long window : {1L, -1L}) {
    SCOPED_TRACE(window);
    RuvaDriverC driver;
    driver.SDKDriverBaseC::NewDriver();
    driver.Device().Open("None");
    driver.SelectWindow(window);
    EXPECT_FALSE(driver.GetColorMode());
    platform::SetKeyDown(platform::Key::Control, true);
    EXPECT_TRUE(driver.GetColorMode());
    platform::SetKeyDown(platform::Key::Control, false);
  }
}

TEST_F(DeviceQueriesDevice, TheFeederAnswersThePaperTest) {
  RuvaDriverC driver;
  driver.Device().Open("STI - 0000");
  Emulator().SetFeederSource("generate:3");
  EXPECT_TRUE(driver.IsPaperPresent());
  // The test left a sheet at the scan position, where it still counts as
  // paper; once discharged, an empty feeder has none.
  EXPECT_TRUE(driver.IsPaperPresent());
  driver.ObjectPosition(0);
  Emulator().InjectFault(devsim::Fault::NoPaper);
  EXPECT_FALSE(driver.IsPaperPresent());
}

// The start button's colour on a driver with its panel.
using StartButtonColour = paneltest::ModelPanelTest;

TEST_F(StartButtonColour, ReadsZeroWhilePanelModeIsZero) {
  const uintptr_t window = MakePanel(nullptr);
  ASSERT_NE(window, 0u);

  d.PanelMode.SDKTagLongC::SetLong(0, 0);
  EXPECT_EQ(d.GetStartButtonColor(), 0);
  d.SetStartButtonColor(2);  // nothing happens
  EXPECT_EQ(d.GetPanelState(2), 0u);

  d.PanelMode.SDKTagLongC::SetLong(0, 1);
  EXPECT_EQ(d.GetStartButtonColor(), 1);
  d.SetStartButtonColor(2);
  EXPECT_EQ(d.GetPanelState(2), 4u);
  EXPECT_EQ(d.GetStartButtonColor(), 2);
  EXPECT_EQ(ui::GetDlgItemText(window, 1026), "Waiting for user operation...");
  d.SetStartButtonColor(1);
  EXPECT_EQ(d.GetPanelState(2), 1u);
  d.SetStartButtonColor(3);  // no such colour
  EXPECT_EQ(d.GetPanelState(2), 1u);

  // Waiting raises a panel that comes up by itself; pressed does not.
  ui::ShowWindow(window, false);
  d.SetStartButtonColor(2);
  EXPECT_FALSE(ui::IsShown(window));
  d.SetStartButtonColor(1);
  EXPECT_TRUE(ui::IsShown(window));

  d.DeletePanelObject();
  EXPECT_EQ(d.GetStartButtonColor(), 0);
}

}  // namespace
