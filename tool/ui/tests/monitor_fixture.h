// The drive-controller check and the monitors on the emulated scanner,
// each opened from the main dialog: a scanner that keeps the readings it
// made and can fail chosen service commands, and the run of the main
// dialog with the jobs the program gives these buttons.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Scanner/CmdError.h"
#include "test_support.h"
#include "tests/scanner_fixture.h"
#include "ui/ADConDlg.h"
#include "ui/DconCheckDlg.h"
#include "ui/Login.h"
#include "ui/MainDialog.h"
#include "ui/Resources.h"
#include "ui/application.h"
#include "ui/input.h"
#include "ui/messagebox.h"
#include "ui/testing.h"

namespace monitortest {

using tooltest::Bytes;
using ui::DialogScript;

inline constexpr uint8_t kServiceCommand = 0xFF;
inline constexpr uint8_t kAnalogRead = 0x29, kAdRead = 0x55, kAdMonitor = 0xC9,
                         kDocSensorRead = 0x4D;

// Keeps every analog block and AD reading it made, in order, and fails
// the service sub-commands it is told to, as a device that refuses them.
class ReadingScanner : public tooltest::RecordingScanner {
 public:
  using tooltest::RecordingScanner::ExecIn;
  using tooltest::RecordingScanner::ExecOut;
  int ExecIn(const CCDB& cdb, void* data, uint32_t length) override {
    FailIfTold(cdb);
    const int result = tooltest::RecordingScanner::ExecIn(cdb, data, length);
    const uint8_t sub = SubCode(cdb);
    if (sub == kAnalogRead || sub == kAdRead) {
      const auto* p = static_cast<const uint8_t*>(data);
      std::lock_guard lock(mutex_);
      readings_[sub].emplace_back(p, p + length);
    }
    return result;
  }
  int ExecOut(const CCDB& cdb, const void* data, uint32_t length) override {
    FailIfTold(cdb);
    return tooltest::RecordingScanner::ExecOut(cdb, data, length);
  }
  void Fail(uint8_t sub, bool fail) {
    std::lock_guard lock(mutex_);
    if (fail)
      failing_.insert(sub);
    else
      failing_.erase(sub);
  }
  // The commands of the sub-code tried, refused ones too.
  int Attempts(uint8_t sub) {
    std::lock_guard lock(mutex_);
    return attempts_[sub];
  }
  std::vector<Bytes> Readings(uint8_t sub) {
    std::lock_guard lock(mutex_);
    return readings_[sub];
  }

 private:
  static uint8_t SubCode(const CCDB& cdb) {
    return cdb.GetSize() == 10 && cdb.GetData()[0] == kServiceCommand ? cdb.GetData()[2] : 0;
  }
  void FailIfTold(const CCDB& cdb) {
    std::lock_guard lock(mutex_);
    const uint8_t sub = SubCode(cdb);
    ++attempts_[sub];
    if (failing_.count(sub)) throw new CCmdError(std::string("refused"));
  }
  std::mutex mutex_;  // guards failing_ and readings_
  std::set<uint8_t> failing_;
  std::map<uint8_t, std::vector<Bytes>> readings_;
  std::map<uint8_t, int> attempts_;
};

class MonitorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::ClearMessageBoxes();
    scanner_.LoadProfileOptions();
    ASSERT_EQ(scanner_.AddDeviceAndConnect(tooltest::kStiName), 1);
    scanner_.TakeSent();
  }
  void TearDown() override { scanner_.Close(); }
  devsim::Device& Emulator() {
    if (!peer_) peer_ = sti::Device::Create(sti::kDefaultInternalName);
    return peer_->Emulator();
  }
  // The jobs the program gives the main dialog's Dcon Check and ADCon.
  MainJobs Jobs(int32_t level) {
    MainJobs jobs;
    jobs.dialogs[kIdcDconCheck] = [this, level] {
      CDCONCheckDlg dialog(scanner_, level);
      dialog.RunModal(ui::Application::Current()->mainWindow());
    };
    jobs.dialogs[kIdcAdcon] = [this] {
      CADConDlg dialog(scanner_);
      dialog.RunModal(ui::Application::Current()->mainWindow());
    };
    return jobs;
  }
  // Runs the main dialog at `level`, opens the dialog of `button` (one
  // holding a control `id`) and lets `script` act on it; the script ends
  // the dialog (and any it opened), the main dialog is closed after it.
  void FromMainDialog(int32_t level, int button, int id,
                      const std::function<void(DialogScript&, ui::WindowId)>& script) {
    CRuvaToolDlg main(scanner_, level, Jobs(level));
    DialogScript::Run([&] { return static_cast<int32_t>(main.RunModal()); },
                      [&](DialogScript& s) {
                        const ui::WindowId w = s.WaitForWindowWith(kIdcInfo, "main dialog");
                        const ui::WindowId button_ = DialogScript::Control(w, button);
                        EXPECT_TRUE(ui::IsWindowEnabled(button_));
                        script(s,
                               s.ClickOpening(button_, id, "dialog of " + std::to_string(button)));
                        s.FinishOpened();
                        ASSERT_TRUE(ui::PressKey(w, *ui::ParseKey("Escape")));
                      });
  }
  static void ExpectLaidOut(ui::WindowId w) {
    for (const std::string& p : ui::CheckDialog(w))
      ADD_FAILURE() << ui::GetWindowText(w) << ": " << p;
  }
  ui::Application app_{"2200ATool"};
  ReadingScanner scanner_;
  std::unique_ptr<sti::Device> peer_;
};

}  // namespace monitortest
