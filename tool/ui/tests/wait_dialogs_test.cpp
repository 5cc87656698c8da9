// The wait dialogs: the worker's result and its command error, the keys
// that do nothing, the blinking message, and the device-arrival wait
// against the emulator's restart after a reselect.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <string>

#include "Scanner/CmdError.h"
#include "platform/clock.h"
#include "platform/folders.h"
#include "sti/device_pages.h"
#include "tests/scanner_fixture.h"
#include "test_support.h"
#include "ui/Resources.h"
#include "ui/WaitDeviceArrival.h"
#include "ui/WaitDialog.h"
#include "ui/application.h"
#include "ui/device_events.h"
#include "ui/dialog.h"
#include "ui/messagebox.h"
#include "ui/testing.h"

namespace {

using ui::DialogScript;

int ReturnSeven(void*) { return 7; }

int ThrowMotorError(void*) {
  throw new CCmdError(std::string("Scanner hardware problem."));
}

// Waits until the flag is set (bounded), then answers 0.
int WaitForFlag(void* flag) {
  vxtest::WaitUntil([&] { return static_cast<std::atomic<bool>*>(flag)->load(); });
  return 0;
}

// The scanner connected as the callers have it, its arrivals passed on to the windows.
class WaitDialogs : public tooltest::ConnectedScanner {
 protected:
  void SetUp() override {
    ui::ClearMessageBoxes();
    forwarding_ = ui::ForwardDeviceEvents();
    tooltest::ConnectedScanner::SetUp();
  }
  void TearDown() override {
    tooltest::ConnectedScanner::TearDown();
    ui::StopForwardingDeviceEvents(forwarding_);
    platform::SetDelayScale(scale_);
  }
  intptr_t RunArrival(const std::string& message, std::string* shown) {
    // At the tests' usual scale the first try comes 12 ms after the dialog
    // shows and may end it before the script, on a busy machine, has seen
    // it: a twentieth of real time gives the script 600 ms.
    platform::SetDelayScale(kArrivalScale);
    CWaitDeviceArrival dialog(scanner_);
    dialog.m_message = message;
    return DialogScript::Run([&] { return static_cast<int32_t>(dialog.RunModal()); }, [&](DialogScript& s) {
      const ui::WindowId w = s.WaitForWindowWith(kIdcWaitMessage, "device-arrival wait");
      *shown = ui::GetWindowText(DialogScript::Control(w, kIdcWaitMessage));
      for (const char* key : {"Enter", "Escape"}) ui::PressKey(w, *ui::ParseKey(key));
    });
  }
  static constexpr double kArrivalScale = 0.05;
  const double scale_ = platform::DelayScale();
  uint64_t forwarding_ = 0;
  ui::Application app_{"2200ATool"};
};

TEST_F(WaitDialogs, AnOperationsResultIsTheDialogsAndACommandErrorIsShownOnce) {
  CWaitDialog quick;
  EXPECT_EQ(quick.Run(&ReturnSeven, nullptr), 7);
  EXPECT_TRUE(ui::ShownMessageBoxes().empty());
  CWaitDialog failing;
  EXPECT_EQ(failing.Run(&ThrowMotorError, nullptr), -1);
  const std::vector<ui::MessageBoxRecord> boxes = ui::ShownMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text.find("Scanner hardware problem."), 0u) << boxes[0].text;
  EXPECT_EQ(boxes[0].caption, "2200ATool");
  EXPECT_EQ(boxes[0].style.buttons, ui::Buttons::Ok);
}

TEST_F(WaitDialogs, EnterAndEscapeDoNothingAndTheMessageBlinks) {
  std::atomic<bool> release{false};
  CWaitDialog dialog;
  dialog.SetMessage("Wait!", 1);
  const int32_t result = DialogScript::Run([&] { return dialog.Run(&WaitForFlag, &release); }, [&](DialogScript& s) {
    const ui::WindowId w = s.WaitForWindowWith(kIdcWaitMessage, "wait dialog");
    const ui::WindowId text = DialogScript::Control(w, kIdcWaitMessage);
    for (const char* key : {"Enter", "Escape"}) ASSERT_TRUE(ui::PressKey(w, *ui::ParseKey(key)));
    // Blank for one tick in four, the message otherwise.
    EXPECT_TRUE(vxtest::WaitUntil([&] { return ui::GetWindowText(text).empty(); }));
    EXPECT_TRUE(vxtest::WaitUntil([&] { return ui::GetWindowText(text) == "Wait!"; }));
    EXPECT_TRUE(ui::IsWindowVisible(w));
    EXPECT_EQ(ui::GetWindowText(w), "");
    // A wait dialog has nothing to tab to; everything else is checked.
    for (const std::string& p : ui::CheckDialog(w))
      if (p.find("no control the Tab key stops at") == std::string::npos) ADD_FAILURE() << p;
    release = true;
  });
  EXPECT_EQ(result, 0);
}

TEST_F(WaitDialogs, TheScannerRestartsAndIsConnectedAgain) {
  std::string shown;
  EXPECT_EQ(RunArrival("Wait!\nA little more.", &shown), ui::kIdOk);
  EXPECT_EQ(shown, "Wait!\nA little more.");
  // Connected again: the device answers.
  EXPECT_NO_THROW(scanner_.TestUnitReady());
  EXPECT_EQ(RunArrival("", &shown), ui::kIdOk);
  EXPECT_EQ(shown, CWaitDeviceArrival::UpgradeWarning());
  EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 5);
  EXPECT_EQ(shown.substr(0, 12), "<Attention>\n");
  EXPECT_EQ(shown.substr(shown.size() - 48), "Avoid going into stand-by mode during upgrading.");
}

TEST_F(WaitDialogs, AScannerSlowerThanTheFirstTryIsReconnectedAfterItsArrival) {
  scanner_.Close();
  vxtest::WriteFile(platform::FolderPath(platform::Folder::Home) / "devices.conf", "Image\\0000 restart=15000\n");
  ASSERT_EQ(scanner_.AddDeviceAndConnect(tooltest::kStiName), 1);
  std::string shown;
  EXPECT_EQ(RunArrival("Wait!", &shown), ui::kIdOk);
  EXPECT_NO_THROW(scanner_.TestUnitReady());
}

TEST_F(WaitDialogs, AReselectTheScannerRefusesEndsTheWaitWithCancelAtOnce) {
  // Closed, the scanner cannot take the reselect: there is nothing to wait for.
  scanner_.Close();
  CWaitDeviceArrival dialog(scanner_);
  auto run = std::async(std::launch::async, [&] { return dialog.RunModal(); });
  bool ended = false;
  ui::WindowId seen = 0;
  vxtest::WaitUntil([&] {
    for (ui::WindowId w : ui::TopLevelWindows())
      if (ui::GetDlgItem(w, kIdcWaitMessage)) seen = w;
    ended = run.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
    return ended;
  });
  // Ended from here only so that a hang is reported rather than kept.
  if (!ended && seen) ui::EndModal(seen, -1);
  EXPECT_TRUE(ended);
  EXPECT_EQ(run.get(), ui::kIdCancel);
}

}  // namespace
