// The adjustment progress dialog.
#include "ui/AdjustmentDlg.h"

#include <memory>
#include <system_error>

#include "Scanner/CmdError.h"
#include "Scanner/LocText.h"
#include "Scanner/Message.h"
#include "Scanner/Scanner.h"
#include "ui/LocDialog.h"
#include "ui/Resources.h"
#include "ui/messagebox.h"

namespace {

// Keeps a progress window alive while a worker thread operates the scanner. OnInit starts Work,
// which runs the caller's procedure or RunSteps and leaves its outcome in atomics; OnTimer polls
// m_done and, until it is set, shows the newest status text. The worker reads the public options
// without a lock, so they must not change once the dialog runs.
constexpr uintptr_t kWatchTimer = 100;
constexpr uint32_t kWatchMs = 100;

}  // namespace

CAdjustmentDlg::CAdjustmentDlg(CScanner& scanner)
    : ui::Dialog(LocalizedTemplate(AdjustmentTemplate())), m_scanner(scanner), m_mainMotor(&scanner),
      m_pickMotor(&scanner) {}

CAdjustmentDlg::~CAdjustmentDlg() { JoinWorker(); }

// Called from both OnDestroy and the destructor; after the first join the thread is no longer
// joinable and the second call does nothing. Destroying a thread that is still joinable would
// terminate the program.
void CAdjustmentDlg::JoinWorker() {
  if (m_worker.joinable()) m_worker.join();
}

void CAdjustmentDlg::ShowText(const std::string& text) {
  std::string shown;
  if (m_jobNumber != 0) shown = "No." + std::to_string(m_jobNumber) + "\n\n";
  shown += text;
  ui::SetWindowText(Item(kIdcAdjustmentStatus), shown);
}

void CAdjustmentDlg::ShowFailure(const std::string& text) {
  m_failed = 1;
  ui::ShowMessageBox(window(), text, std::nullopt, ui::MessageBoxStyle{ui::Buttons::Ok});
}

uint32_t CAdjustmentDlg::RunSteps() {
  m_scanner.ObjectPosition(0);
  // Both switches lead to the same check, so with both set it runs twice.
  for (uint32_t check : {m_checkSensorA, m_checkSensorB}) {
    if (!check) continue;
    ShowText(LocString("Check Sensor Connected..."));
    m_scanner.CheckSensorConnection();
  }
  if (m_adjustRegist) m_scanner.AdjustRegist();
  if (m_resetCounters) m_scanner.ResetCounters();
  return 1;
}

void CAdjustmentDlg::Work() {
  uint32_t code = 0;
  try {
    code = m_procedure ? m_procedure(m_argument) : RunSteps();
  } catch (CCmdError* e) {
    // The error is thrown as a pointer and owned from here on; its text is copied out before it is
    // freed.
    std::unique_ptr<CCmdError> error(e);
    const std::string text = error->GetErrorMessage();
    error.reset();
    // A caller's procedure gets its text translated; the steps' texts are
    // shown as the command layer gave them.
    ShowFailure(m_procedure ? LocString(text.c_str()) : text);
    code = 0;
  }
  m_exitCode = code;
  // Set last: once OnTimer sees m_done, m_failed and m_exitCode already hold their final values.
  m_done = true;
}

void CAdjustmentDlg::OnInit(intptr_t param) {
  ui::Dialog::OnInit(param);
  LocalizeDialog(window());
  m_bitmap.SubclassDlgItem(kIdcAdjustmentBitmap, window());
  ui::ShowWindow(Item(kIdcAdjustmentBitmap), false);
  // Reset before the thread starts, or a result left from an earlier run could close the dialog at
  // once.
  m_done = false;
  m_failed = 0;
  try {
    m_worker = std::thread(&CAdjustmentDlg::Work, this);
  } catch (const std::system_error&) {
    EndModal(ui::kIdCancel);
    return;
  }
  ui::SetTimer(window(), kWatchTimer, kWatchMs);
}

void CAdjustmentDlg::OnTimer(uintptr_t timerId) {
  if (timerId != kWatchTimer) return;
  if (m_done) {
    ui::KillTimer(window(), kWatchTimer);
    EndModal(m_failed ? ui::kIdCancel : ui::kIdOk);
    return;
  }
  // Only the newest status counts; older ones and other messages go.
  std::unique_ptr<CMessage> newest;
  while (std::unique_ptr<CMessage> m = m_scanner.StatusQueue().Get(false)) newest = std::move(m);
  // The type is tested before the cast. If the newest message is not a string, the shown text
  // stays, even when an older string was dropped.
  if (newest && newest->GetType() == kMsgString) ShowText(static_cast<CMessageString*>(newest.get())->text);
}

void CAdjustmentDlg::OnDestroy() {
  ui::Dialog::OnDestroy();
  JoinWorker();
}
