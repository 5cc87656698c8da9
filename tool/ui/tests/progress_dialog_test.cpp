// The adjustment progress dialog: the worker's two paths, the newest status
// text with the job number, the keys that do nothing, and a command failure
// closing it with Cancel after its box.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "Scanner/CmdError.h"
#include "Scanner/LocText.h"
#include "tests/adjust_fixture.h"
#include "test_support.h"
#include "ui/AdjustmentDlg.h"
#include "ui/Resources.h"
#include "ui/application.h"
#include "ui/messagebox.h"
#include "ui/testing.h"

namespace {

using tooltest::Sent;
using ui::DialogScript;

struct Job {
  CScanner* scanner = nullptr;
  std::atomic<bool> release{false};
  std::atomic<bool> posted{false};
};

// Posts three status texts, then waits (bounded) until the test lets it go.
uint32_t PostAndWait(void* argument) {
  Job& job = *static_cast<Job*>(argument);
  for (const char* text : {"first", "second", "Third step"}) job.scanner->ShowStatus(text);
  job.posted = true;
  vxtest::WaitUntil([&] { return job.release.load(); });
  return 77;
}

uint32_t ThrowHardware(void*) { throw new CCmdError(std::string("Adjustment failed.")); }

const char* const kBackText = "Back Image sensor connect check error.\n Please check connector and sensor glass.";

class ProgressDialog : public tooltest::AdjustOnTheDevice {
 protected:
  void SetUp() override { ui::ClearMessageBoxes(); }
  ui::Application app_{"2200ATool"};
};

TEST_F(ProgressDialog, ShowsOnlyTheNewestTextWithTheJobNumberAndIgnoresEnterAndEscape) {
  Connect();
  Job job;
  job.scanner = &scanner_;
  CAdjustmentDlg dialog(scanner_);
  dialog.m_procedure = &PostAndWait;
  dialog.m_argument = &job;
  dialog.m_jobNumber = 3;
  const int32_t result = DialogScript::Run([&] { return static_cast<int32_t>(dialog.RunModal()); }, [&](DialogScript& s) {
    const ui::WindowId w = s.WaitForWindowWith(kIdcAdjustmentStatus, "adjustment progress");
    EXPECT_EQ(ui::GetWindowText(w), "Adjustment");
    // Nothing in it takes the focus; everything else is checked.
    for (const std::string& p : ui::CheckDialog(w))
      if (p.find("no control the Tab key stops at") == std::string::npos) ADD_FAILURE() << p;
    const ui::WindowId text = DialogScript::Control(w, kIdcAdjustmentStatus);
    ASSERT_TRUE(vxtest::WaitUntil([&] { return job.posted.load(); }));
    EXPECT_TRUE(vxtest::WaitUntil([&] { return ui::GetWindowText(text) == "No.3\n\nThird step"; }))
        << ui::GetWindowText(text);
    EXPECT_FALSE(ui::IsWindowVisible(DialogScript::Control(w, kIdcAdjustmentBitmap)));
    for (const char* key : {"Enter", "Escape"}) ui::PressKey(w, *ui::ParseKey(key));
    EXPECT_TRUE(ui::IsWindowVisible(w));
    job.release = true;
  });
  EXPECT_EQ(result, ui::kIdOk);
  EXPECT_EQ(dialog.ExitCode(), 77u);
  EXPECT_FALSE(dialog.Failed());
  EXPECT_TRUE(ui::ShownMessageBoxes().empty());
}

TEST_F(ProgressDialog, AProceduresCommandErrorIsShownTranslatedAndEndsWithCancel) {
  Connect();
  CAdjustmentDlg dialog(scanner_);
  dialog.m_procedure = &ThrowHardware;
  EXPECT_EQ(dialog.RunModal(), ui::kIdCancel);
  EXPECT_TRUE(dialog.Failed());
  EXPECT_EQ(dialog.ExitCode(), 0u);
  const std::vector<ui::MessageBoxRecord> boxes = ui::ShownMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text.find(LocString("Adjustment failed.")), 0u) << boxes[0].text;
  EXPECT_EQ(boxes[0].style.buttons, ui::Buttons::Ok);
}

// Without a procedure the dialog positions the transport first, then runs
// only the switched steps: the counter reset sends what the scanner's own
// reset sends, and nothing more.
TEST_F(ProgressDialog, TheStepsBeginWithTheObjectPositionAndRunOnlyWhatIsSwitchedOn) {
  Connect();
  scanner_.ResetCounters();
  const std::vector<Sent> reset = scanner_.TakeSent();
  ASSERT_FALSE(reset.empty());
  CAdjustmentDlg dialog(scanner_);
  dialog.m_resetCounters = 1;
  EXPECT_EQ(dialog.RunModal(), ui::kIdOk);
  EXPECT_EQ(dialog.ExitCode(), 1u);
  std::vector<Sent> sent = scanner_.TakeSent();
  ASSERT_GE(sent.size(), 1 + reset.size());
  EXPECT_EQ(sent[0].cdb[0], 0x31);
  EXPECT_EQ(sent[0].cdb[1], 0);
  for (size_t i = 0; i < reset.size(); ++i) {
    EXPECT_EQ(sent[1 + i].cdb, reset[i].cdb) << i;
    EXPECT_EQ(sent[1 + i].data, reset[i].data) << i;
  }
  EXPECT_TRUE(ui::ShownMessageBoxes().empty());
}

// A dead back channel: the numbered check text shows while the check runs,
// the failure's text comes untranslated in a box, the later steps are
// skipped and the dialog ends with Cancel.
TEST_F(ProgressDialog, AFailedSensorCheckShowsItsTextSkipsTheRestAndEndsWithCancel) {
  Connect("deadchannel=back:green");
  CAdjustmentDlg dialog(scanner_);
  dialog.m_checkSensorB = 1;
  dialog.m_resetCounters = 1;
  dialog.m_jobNumber = 3;
  scanner_.ResetCounters();
  const Sent resetWrite = scanner_.TakeSent().back();
  std::string seen;
  std::vector<ui::MessageBoxRecord> boxes;
  const int32_t result = DialogScript::Run([&] { return static_cast<int32_t>(dialog.RunModal()); }, [&](DialogScript& s) {
    const ui::WindowId w = s.WaitForWindowWith(kIdcAdjustmentStatus, "adjustment progress");
    const ui::WindowId text = DialogScript::Control(w, kIdcAdjustmentStatus);
    vxtest::WaitUntil([&] {
      seen = ui::GetWindowText(text);
      return !seen.empty() || !ui::IsWindow(w);
    });
    // The box comes from the worker; the run forgets boxes when it ends.
    vxtest::WaitUntil([&] { return !(boxes = ui::ShownMessageBoxes()).empty(); });
  });
  EXPECT_EQ(result, ui::kIdCancel);
  EXPECT_EQ(seen, "No.3\n\n" + LocString("Check Sensor Connected..."));
  EXPECT_TRUE(dialog.Failed());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, LocString(kBackText));
  // No counter reset after the failure.
  for (const Sent& s : scanner_.TakeSent()) EXPECT_NE(s.cdb, resetWrite.cdb);
}

}  // namespace
