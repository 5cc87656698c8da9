// The model's panel read into the panel key record with its stop-key rule,
// ScanReadPanel, and CHECK SCAN SIZE: the bytes at the recording library
// and the emulated device's answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../../core/tests/device_test_support.h"
#include "../../core/tests/model_panel_test_support.h"
#include "core/DeviceCommands.h"
#include "core/TraceLog.h"
#include "devsim/device.h"
#include "model/RuvaDriver.h"
#include "model_test_support.h"
#include "core/TovPanel.h"
#include "ui/window.h"
#include "vscan_test_support.h"

namespace {

using modeltest::Thrown;
using vstest::CallKind;
using Bytes = std::vector<uint8_t>;

using modeltest::Contains;

using PanelReadTest = paneltest::RoutedModelTest;

TEST_F(PanelReadTest, ThePanelPageFillsTheKeyRecord) {
  SetReadData(0x28, {0x80, 0x05, 0x01, 0x00, 0x00, 0x00, 0x00, 0x2A});
  PanelKeyState panel;
  panel.AE = 9;  // what the model does not read comes back 0
  EXPECT_EQ(driver.GetReadPanel(&panel), &panel);
  EXPECT_EQ(panel.StartKey, 1u);
  EXPECT_EQ(panel.StopKey, 0u);
  EXPECT_EQ(panel.MFKey, 1u);
  EXPECT_EQ(panel.CountOnlyKey, 0u);
  EXPECT_EQ(panel.NewFileKey, 1u);
  EXPECT_EQ(panel.StartLED, 1u);
  EXPECT_EQ(panel.PanelCounter, 42u);
  EXPECT_EQ(panel.AE, 0u);
  EXPECT_TRUE(M().m_PanelKeys.TakeStart());
  const auto calls = Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0]->kind, CallKind::Read);
  EXPECT_EQ(CdbOf(*calls[0]), (Bytes{0x28, 0, 0x84, 0, 0, 0, 0, 0, 8, 0}));
  const auto trace = TraceTexts();
  EXPECT_TRUE(Contains(trace, "GetReadPanel Start"));
  EXPECT_TRUE(Contains(trace, "GetReadPanel StartKey Check  StartKey ON"));
  EXPECT_EQ(trace.back(), "GetReadPanel End");

  // A failed read is passed on.
  SetResult(0x28, -4400);
  EXPECT_EQ(Thrown([&] { driver.GetReadPanel(&panel); }), -4400);
}

TEST_F(PanelReadTest, AStopKeyStopsTheScanOnItsThreadOrTheNextWait) {
  struct Case {
    const char* name;
    bool scanAhead, scanning;  // scanning: a scan runs on the calling thread
    uint8_t stop1, stop2;      // before
    uint8_t stop1After, stop2After;
  } cases[] = {
      {"scan ahead", true, false, 0, 1, 1, 1},
      {"scan on this thread", false, true, 0, 0, 1, 0},
      {"scan on this thread, second pending", false, true, 0, 1, 0, 1},
      {"no scan", false, false, 0, 0, 0, 1},
      {"no scan, first pending", false, false, 1, 0, 1, 0},
  };
  SetReadData(0x28, {0x40, 0, 0, 0, 0, 0, 0, 0});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    driver.ScanAhead.SDKTagLongC::SetLong(0, c.scanAhead ? 1 : 0);
    M().m_PanelKeys.ClearStops();
    if (c.stop1) M().m_PanelKeys.NoteStopNow();
    if (c.stop2) M().m_PanelKeys.NoteStopForNextWait();
    M().m_bKitBusy = c.scanning;
    M().m_bPageLoop = c.scanning;
    if (c.scanning) driver.BeginScanBank();
    PanelKeyState panel;
    driver.GetReadPanel(&panel);
    if (c.scanning) driver.EndScanBank();
    EXPECT_EQ(panel.StopKey, 1u);
    EXPECT_EQ(M().m_PanelKeys.StopNowPending(), c.stop1After != 0);
    EXPECT_EQ(M().m_PanelKeys.StopForNextWaitPending(), c.stop2After != 0);
  }
  M().m_bKitBusy = 0;
  M().m_bPageLoop = 0;
  EXPECT_TRUE(Contains(TraceTexts(), "GetReadPanel StopKey Check  StopKey ON"));

  // A scan flagged but run by another thread is no scan here.
  driver.ScanAhead.SDKTagLongC::SetLong(0, 0);
  M().m_PanelKeys.ClearStops();
  M().m_bKitBusy = M().m_bPageLoop = 1;
  driver.GetReadPanel(nullptr);
  EXPECT_FALSE(M().m_PanelKeys.StopNowPending());
  EXPECT_TRUE(M().m_PanelKeys.StopForNextWaitPending());
  M().m_bKitBusy = M().m_bPageLoop = 0;
}

TEST_F(PanelReadTest, ScanReadPanelClearsThePanelCopy) {
  M().m_PanelKeyState.StartKey = 1;
  M().m_PanelKeyState.PanelCounter = 5;
  EXPECT_EQ(driver.ScanReadPanel(), 0);
  EXPECT_EQ(M().m_PanelKeyState.StartKey, 0u);
  EXPECT_EQ(M().m_PanelKeyState.PanelCounter, 0u);
  const auto trace = TraceTexts();
  ASSERT_GE(trace.size(), 2u);
  EXPECT_EQ(trace[trace.size() - 2], "ScanReadPanel Start");
  EXPECT_EQ(trace.back(), "ScanReadPanel End");
}

TEST_F(PanelReadTest, CheckSizeSendsTheWindowsToCheck) {
  struct Case {
    const char* name;
    bool duplex, front;
    Bytes cdb, data;
  } cases[] = {
      {"duplex, back first", true, false, {0xC6, 0, 0, 0, 2, 0}, {1, 0}},
      {"duplex, front first", true, true, {0xC6, 0, 0, 0, 2, 0}, {0, 1}},
      {"simplex front", false, true, {0xC6, 0, 0, 0, 1, 0}, {0}},
      {"simplex back", false, false, {0xC6, 0, 0, 0, 1, 0}, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    EXPECT_EQ(driver.CheckSize(false, c.duplex, c.front), 0);
    const auto calls = Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0]->kind, CallKind::Write);
    EXPECT_EQ(CdbOf(*calls[0]), c.cdb);
    EXPECT_EQ(WrittenOf(*calls[0]), c.data);
    EXPECT_EQ(TraceTexts().back(), "CheckSize END");
  }
}

TEST_F(PanelReadTest, OnlyTheEndOfTheMediumIsASizeError) {
  SetResult(0xC6, -4700);
  EXPECT_EQ(driver.CheckSize(false, true, true), 1);
  auto trace = TraceTexts();
  EXPECT_EQ(trace[trace.size() - 2], "CheckSize Error");
  EXPECT_EQ(trace.back(), "CheckSize END");

  // The cached answer needs no command.
  Reset();
  EXPECT_EQ(driver.CheckSize(true, true, true), 1);
  EXPECT_EQ(Recorded().callCount, 0u);
  EXPECT_EQ(RuvaDriverC::LastSizeCheck(), 1);

  // A check that could not be made reads as no size error, and so does
  // the cached answer after it.
  SetResult(0xC6, -4400);
  EXPECT_EQ(driver.CheckSize(false, false, true), 0);
  EXPECT_EQ(TraceTexts().back(), "CheckSize Start");
  EXPECT_EQ(driver.CheckSize(true, false, true), 0);
}

// The model's texts on the floating panel.
using PanelTexts = paneltest::ModelPanelTest;

TEST_F(PanelTexts, TheStatusLineFollowsThePanelState) {
  const int scanning = 2;
  const uintptr_t window = MakePanel(&scanning);
  ASSERT_NE(window, 0u);
  EXPECT_EQ(ui::GetDlgItemText(window, 1026), "Scanning...");
  EXPECT_EQ(d.GetPanelState(2), 2u);
  // Without the job utility no job has a function: the buttons are blank.
  for (int id : {1023, 1024, 1025}) EXPECT_EQ(ui::GetDlgItemText(window, id), "") << id;

  struct Case {
    int state;
    const char* text;
  } cases[] = {{1, "Waiting for user operation..."}, {3, "Waiting for user operation..."},
               {4, "Waiting for user operation..."}, {6, "Scanning..."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    d.SetPanelState(c.state, false);
    EXPECT_EQ(ui::GetDlgItemText(window, 1026), c.text);
    EXPECT_EQ(d.GetPanelState(2), uint32_t(c.state));
  }
  // A panel that has its window already is not made again.
  EXPECT_EQ(d.CreateScanPanel(&scanning), 0);
}

// A batch's set-up (at its start and at each page load) shows the scan on
// the panel; its end shows the wait for the operator again.
TEST_F(PanelTexts, ABatchShowsTheScanUntilItEnds) {
  const int waiting = 1;
  const uintptr_t window = MakePanel(&waiting);
  ASSERT_NE(window, 0u);
  d.BatchStateSetup(2);
  EXPECT_EQ(ui::GetDlgItemText(window, 1026), "Scanning...");
  EXPECT_EQ(d.GetPanelState(2), 2u);
  d.ScanBatchFinishProc();
  EXPECT_EQ(ui::GetDlgItemText(window, 1026), "Waiting for user operation...");
  EXPECT_EQ(d.GetPanelState(2), 1u);
}

// The statuses a batch sets: waiting for the operator, or scanning; a
// panel readied for a page keeps its status, readied for a batch shows
// the scan.
TEST_F(PanelTexts, TheBatchSetsTheStatusLine) {
  const int waiting = 1;
  const uintptr_t window = MakePanel(&waiting);
  ASSERT_NE(window, 0u);
  struct Case {
    int flags;
    const char* text;
  } cases[] = {{2, "Scanning..."}, {1, "Waiting for user operation..."},
               {2, "Scanning..."}, {4, "Waiting for user operation..."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    d.SetPanelStatus(c.flags, 0);
    EXPECT_EQ(ui::GetDlgItemText(window, 1026), c.text);
  }
  d.PreparePanel(0);
  EXPECT_EQ(ui::GetDlgItemText(window, 1026), "Waiting for user operation...");
  d.PreparePanel(2);
  EXPECT_EQ(ui::GetDlgItemText(window, 1026), "Scanning...");
  // The job buttons are labelled again: without the job utility, blank.
  for (int id : {1023, 1024, 1025}) {
    ui::SetWindowText(ui::GetDlgItem(window, id), "stale");
  }
  d.PreparePanel(0);
  for (int id : {1023, 1024, 1025}) EXPECT_EQ(ui::GetDlgItemText(window, id), "") << id;
}

// The emulated device, with routing off.
class PanelReadDevice : public devtest::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    driver.Device().Open("STI - 0000");
  }
  RuvaDriverC driver;
};

TEST_F(PanelReadDevice, EachKeyPressIsReadOnce) {
  Emulator().PressKey(devsim::PanelKey::Stop);
  Emulator().PressKey(devsim::PanelKey::CountOnly);
  PanelKeyState panel;
  driver.GetReadPanel(&panel);
  EXPECT_EQ(panel.StopKey, 1u);
  EXPECT_EQ(panel.CountOnlyKey, 1u);
  EXPECT_EQ(panel.StartKey, 0u);
  driver.GetReadPanel(&panel);
  EXPECT_EQ(panel.StopKey, 0u);
  EXPECT_EQ(panel.CountOnlyKey, 0u);
}

TEST_F(PanelReadDevice, AClosedScannerIsNotRead) {
  RuvaDriverC closed;
  PanelKeyState panel;
  panel.StartKey = 1;
  Emulator().PressKey(devsim::PanelKey::Start);
  closed.GetReadPanel(&panel);
  EXPECT_EQ(panel.StartKey, 0u);
  EXPECT_FALSE(closed.Members()->m_PanelKeys.TakeStart());
  // The press is still there for the driver that has the scanner.
  driver.GetReadPanel(&panel);
  EXPECT_EQ(panel.StartKey, 1u);
}

// Scans one sheet through windows of `length` (1/1200 inch) and reads its
// data to the end.
void ScanOneSheet(RuvaDriverC& driver, uint32_t length) {
  for (uint8_t id : {0, 1}) {
    const Bytes w = devtest::RawWindowBlock(id, length);
    const uint8_t setWindow[10] = {0x24, 0, 0, 0, 0, 0, 0, 0, uint8_t(w.size()), 0};
    driver.ExecWriteRaw(setWindow, w.data(), static_cast<uint32_t>(w.size()));
  }
  ASSERT_EQ(driver.Scan(1, 1), 0);
  std::vector<uint8_t> buffer(1 << 20);
  for (int guard = 0; guard < 200; ++guard) {
    int error = 0;
    if (driver.ReadImageData(buffer.data(), static_cast<uint32_t>(buffer.size()), &error) != 0) {
      ASSERT_EQ(error, -4700);
      return;
    }
  }
  FAIL() << "the page never ended";
}

TEST_F(PanelReadDevice, TheDeviceReportsPaperOutsideTheWindow) {
  Emulator().SetFeederSource("generate:2");
  ScanOneSheet(driver, 1200);  // one inch: every sheet is longer
  EXPECT_EQ(driver.CheckSize(false, true, true), 1);
  ScanOneSheet(driver, 17 * 1200);
  EXPECT_EQ(driver.CheckSize(false, true, false), 0);
}

}  // namespace
