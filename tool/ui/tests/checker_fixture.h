// The checker wizard's tests on the emulated scanner: a settings file with
// short times, the operator's turn at the panel, and a check's worker run
// to its end with what it posted recorded.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "devsim/device.h"
#include "platform/folders.h"
#include "sti/sti.h"
#include "tests/adjust_fixture.h"
#include "test_support.h"
#include "adjust/Checker.h"
#include "ui/application.h"
#include "ui/messagebox.h"
#include "ui/testing.h"

namespace checkertest {

// Every check quick, the limits of a sound emulated scanner: its units'
// versions and its memory size.
inline const char* const kShortTimes =
    "[Sensor Check]\n"
    "WaitTime=20\nMonitoringTime=100\nChataCount=5\n"
    "[USS Check]\n"
    "WaitTime=20\nMonitoringTime=150\nChataCount=5\nNgMonitoringTime=300\nNgChataCount=10\n"
    "[Motor Check]\n"
    "WaitTime=20\n"
    "[CMOS Check]\n"
    "WaitTime=20\n"
    "[Firmware Version Check]\n"
    "MAIN=0.02\nDCON=1.03\nDFD SUB=1.01\nSDRAM size=134217728\n";

// The operator's elements in the order of the sensor page's rows (bits 31,
// 30, 29, 28, 26, 25, 24).
inline const devsim::PanelElement kRowElements[7] = {
    devsim::PanelElement::Start, devsim::PanelElement::Stop,   devsim::PanelElement::Down,
    devsim::PanelElement::Up,    devsim::PanelElement::Door,   devsim::PanelElement::Regist,
    devsim::PanelElement::Feed};

// A worker's end as its finished message told it.
struct Finished {
  std::atomic<bool> done{false};
  std::atomic<int> result{0};
  std::atomic<uint32_t> run{0};
  std::atomic<int> resultMessages{0};
};

// Waits until the sheet shows the page that holds `id`; that control.
inline ui::WindowId ShownControl(ui::WindowId sheet, int id) {
  ui::WindowId found = 0;
  EXPECT_TRUE(vxtest::WaitUntil([&] {
    found = ui::FindControl(sheet, id);
    return found && ui::IsWindowVisible(found);
  })) << id;
  return found;
}

class CheckerOnTheDevice : public tooltest::AdjustOnTheDevice {
 protected:
  void SetUp() override {
    app_.emplace("2200ATool");
    ui::ClearMessageBoxes();
    std::filesystem::create_directories(platform::VxHome() / "empty");
  }
  // The emulator with no paper on its hopper and `keys`.
  void ConnectEmpty(const std::string& keys = "") { Connect("feeder=empty " + keys); }
  std::filesystem::path WriteSettings(const std::string& text = kShortTimes) {
    const std::filesystem::path file = dir_.path() / "2200Tool.ini";
    vxtest::WriteFile(file, text);
    return file;
  }
  // Runs the worker's check to its end; its result.
  int RunToEnd(CCheckWorker& worker, Finished& f) {
    worker.SetNotify([&f](uint32_t message, uintptr_t wParam, intptr_t lParam) {
      if (message == kMsgCheckResults) ++f.resultMessages;
      if (message != kMsgCheckFinished) return;
      f.run = static_cast<uint32_t>(wParam);
      f.result = static_cast<int>(lParam);
      f.done = true;
    });
    worker.Start();
    EXPECT_TRUE(vxtest::WaitUntil([&] { return f.done.load(); }));
    worker.Wait();
    return f.result.load();
  }
  // The operator at the panel: once the first phase is over (`idleDone`)
  // and the second has begun (`nothingWorked`), holds each element until
  // `worked` says the check has seen it, then lets go.
  void WorkEachElement(const std::function<bool()>& idleDone, const std::function<bool()>& nothingWorked,
                       const std::function<bool(size_t row)>& worked) {
    EXPECT_TRUE(vxtest::WaitUntil(idleDone));
    EXPECT_TRUE(vxtest::WaitUntil(nothingWorked));
    for (size_t row = 0; row < 7; ++row) {
      Emulator().Hold(kRowElements[row]);
      EXPECT_TRUE(vxtest::WaitUntil([&] { return worked(row); })) << row;
    }
    Emulator().Hold(devsim::PanelElement::Idle);
  }
  // The emulator behind the listed device.
  devsim::Device& Emulator() {
    if (!peer_) peer_ = sti::Device::Create(sti::kDefaultInternalName);
    return peer_->Emulator();
  }
  vxtest::ScratchDir dir_;
  // Reset by a test whose program makes its own.
  std::optional<ui::Application> app_;
  std::unique_ptr<sti::Device> peer_;
};

}  // namespace checkertest
