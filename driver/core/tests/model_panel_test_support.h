// Helpers of the panel tests: the model's driver routed to the recording
// library, and the model's driver started on the emulated device with its
// panel object, ready to make its panel window.
#pragma once

#include <gtest/gtest.h>

#include "../../model/tests/vscan_test_support.h"
#include "core/TovPanel.h"
#include "core/TraceLog.h"
#include "device_test_support.h"
#include "model/RuvaDriver.h"

namespace paneltest {

// Every command of the model's driver reaches the recording library; the
// connection is the simulated one.
class RoutedModelTest : public vstest::VirtualScanTest {
 protected:
  void SetUp() override {
    VirtualScanTest::SetUp();
    Plant(vstest::kRecorderLib);
    // The kit's part of the start: the model chosen, the Window tag found.
    driver.SDKDriverBaseC::NewDriver();
    StartRouted(driver, "None");
    SetWriteLog(1);
  }
  void Reset() { Control<vstest::ResetFn>("VsTestReset")(); }
  DriverMembersC& M() { return *driver.Members(); }

  RuvaDriverC driver;
};

class ModelPanelTest : public devtest::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    d.NewDriver();
    d.StartDriver();
    d.CreatePanelObject("VX2200A.DLG");
    d.m_bPanelSendAllowed = 1;
    d.Members()->m_pTovPanel->UnlockNotificationMessage();
  }
  void TearDown() override {
    d.DeletePanelObject();
    DeviceTest::TearDown();
  }
  // Makes the panel window in `state` (none: the library's own) and
  // answers it.
  uintptr_t MakePanel(const int* state) {
    TovPanelC& panel = *d.Members()->m_pTovPanel;
    EXPECT_TRUE(panel.HasLibrary());
    EXPECT_EQ(d.CreateScanPanel(state), 1);
    const uintptr_t window = panel.WindowHandle();
    EXPECT_NE(window, 0u);
    return window;
  }

  RuvaDriverC d;
};

}  // namespace paneltest
