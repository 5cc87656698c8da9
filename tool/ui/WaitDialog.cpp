// The wait dialog.
#include "ui/WaitDialog.h"

#include <memory>
#include <system_error>

#include "Scanner/CmdError.h"
#include "ui/LocDialog.h"
#include "ui/Resources.h"
#include "ui/messagebox.h"

namespace {

// Runs an operation on a worker thread while a modal dialog keeps the user interface alive. Run
// starts the thread and opens the dialog, whose poll timer closes it once the worker has set
// m_done; Run then joins the thread and returns m_result. The mutex and condition variable let the
// worker wait for the window before it shows an error box on it.
constexpr uintptr_t kPollTimer = 100;
constexpr uintptr_t kBlinkTimer = 101;
constexpr uint32_t kPollMs = 100;
constexpr uint32_t kBlinkMs = 250;

// One for every wait dialog of the program, never reset.
std::atomic<uint32_t> blinkTicks{0};

}  // namespace

CWaitDialog::CWaitDialog() : ui::Dialog(LocalizedTemplate(WaitTemplate())) {}

CWaitDialog::~CWaitDialog() {
  // Destroying a std::thread that is still joinable would end the program.
  if (m_worker.joinable()) m_worker.join();
}

ui::WindowId CWaitDialog::OwnerWhenShown() {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_shownChanged.wait(lock, [this] { return m_shown; });
  return m_owner;
}

void CWaitDialog::Work(Operation operation, void* argument) {
  m_result = -1;
  try {
    m_result = operation(argument);
  } catch (CCmdError* e) {
    std::unique_ptr<CCmdError> error(e);
    // The box is shown before m_done is set, so the wait dialog that owns it stays open until the
    // user has answered.
    ui::ShowMessageBox(OwnerWhenShown(), error->GetErrorMessage(), std::nullopt, ui::MessageBoxStyle{});
    m_result = -1;
  }
  m_done = true;
}

int CWaitDialog::Run(Operation operation, void* argument) {
  // A worker that has not been joined yet means a run is still going on, and a second one is
  // refused.
  if (m_worker.joinable()) return -1;
  m_done = false;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_shown = false;
    m_owner = 0;
  }
  try {
    m_worker = std::thread(&CWaitDialog::Work, this, operation, argument);
  } catch (const std::system_error&) {
    return -1;
  }
  ui::Dialog::RunModal();
  {
    // A dialog that could not be built still lets the worker finish.
    std::lock_guard<std::mutex> lock(m_mutex);
    // Without this, a worker reporting an error would wait for ever in OwnerWhenShown and the join
    // below would never return. The owner then stays 0.
    m_shown = true;
  }
  m_shownChanged.notify_all();
  m_worker.join();
  return m_result;
}

void CWaitDialog::OnInit(intptr_t param) {
  ui::Dialog::OnInit(param);
  ui::SetTimer(window(), kPollTimer, kPollMs);
  if (m_blink) ui::SetTimer(window(), kBlinkTimer, kBlinkMs);
  LocalizeDialog(window());
  ui::SetWindowText(Item(kIdcWaitMessage), m_message);
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_shown = true;
    m_owner = window();
  }
  m_shownChanged.notify_all();
}

void CWaitDialog::OnTimer(uintptr_t timerId) {
  if (timerId == kPollTimer) {
    if (!m_done) return;
    ui::KillTimer(window(), kPollTimer);
    ui::KillTimer(window(), kBlinkTimer);
    EndModal(0);
  } else if (timerId == kBlinkTimer) {
    const uint32_t tick = ++blinkTicks;
    // One tick in four blanks the text: about 750 ms shown, then 250 ms empty.
    ui::SetWindowText(Item(kIdcWaitMessage), tick % 4 == 0 ? std::string() : m_message);
  }
}
