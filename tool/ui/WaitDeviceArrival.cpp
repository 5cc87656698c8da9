// The device-arrival wait.
#include "ui/WaitDeviceArrival.h"

#include <memory>

#include "Scanner/CmdError.h"
#include "Scanner/LocText.h"
#include "Scanner/Scanner.h"
#include "ui/LocDialog.h"
#include "ui/Resources.h"

namespace {

// Restarts the scanner and waits in a modal dialog until it can be connected again. Opening the
// dialog reselects the scanner, closes the transport, starts a timer and asks for device
// notifications. A device arrival restarts that timer with the shorter settling time. When it
// fires, a posted message leads to one connection attempt, which either ends the dialog with OK or
// starts the long timer again.
constexpr uintptr_t kReconnectTimer = 100;
// The first try, for when no arrival is reported at all.
constexpr uint32_t kFirstTryMs = 12000;
// How long the device is given to settle after its last arrival.
constexpr uint32_t kSettleMs = 4000;

}  // namespace

CWaitDeviceArrival::CWaitDeviceArrival(CScanner& scanner)
    : ui::Dialog(LocalizedTemplate(WaitDeviceArrivalTemplate())), m_scanner(scanner) {}

CWaitDeviceArrival::~CWaitDeviceArrival() = default;

std::string CWaitDeviceArrival::UpgradeWarning() {
  static const char* const lines[] = {
      "<Attention>",
      "Do not turn off your computer and scanner or do not disconnect cable.",
      "If you turn off your computer and scanner or disconnect cable while upgrading, the scanner will not work "
      "properly and you may need to call a service person for replacing parts.",
      "Do not run any applications.",
      "When you use a laptop computer, the power source should be taken via AC adapter, not via battery.",
      "Avoid going into stand-by mode during upgrading.",
  };
  std::string text;
  for (const char* line : lines) {
    // The line break goes only between lines, so the text has none at either end.
    if (!text.empty()) text += '\n';
    text += LocString(line);
  }
  return text;
}

void CWaitDeviceArrival::OnInit(intptr_t param) {
  ui::Dialog::OnInit(param);
  ui::SetWindowText(Item(kIdcWaitMessage), m_message.empty() ? UpgradeWarning() : m_message);
  if (m_mode != 2) return;
  try {
    m_scanner.Reselect();
    m_scanner.Close();
  } catch (CCmdError* e) {
    // Command errors are thrown as pointers, so the catcher owns the object and must delete it.
    std::unique_ptr<CCmdError> discard(e);
    EndModal(ui::kIdCancel);
    return;
  }
  ui::SetTimer(window(), kReconnectTimer, kFirstTryMs);
  m_notification = ui::RegisterDeviceNotification(window(), ui::kImagingDeviceClass);
}

void CWaitDeviceArrival::OnDestroy() {
  if (m_notification) ui::UnregisterDeviceNotification(m_notification);
  // Cleared so that a second call cannot unregister the same handle again.
  m_notification = {};
  ui::Dialog::OnDestroy();
}

intptr_t CWaitDeviceArrival::OnMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (message == ui::kMsgDeviceChange) return OnDeviceChange(wParam);
  if (message == kMsgReconnect) {
    OnReconnect();
    return 0;
  }
  return ui::Dialog::OnMessage(message, wParam, lParam);
}

intptr_t CWaitDeviceArrival::OnDeviceChange(uintptr_t event) {
  // The same timer id is used, so each arrival starts the wait afresh. Arrivals 3 and 5 seconds
  // after opening lead to an attempt at about 9 seconds, not at 12.
  if (event == ui::kDeviceArrival) ui::SetTimer(window(), kReconnectTimer, kSettleMs);
  return 1;
}

void CWaitDeviceArrival::OnTimer(uintptr_t timerId) {
  if (timerId != kReconnectTimer) return;
  // Window timers repeat, so this one is stopped before the attempt; OnReconnect starts it again
  // if needed.
  ui::KillTimer(window(), kReconnectTimer);
  ui::PostMessage(window(), kMsgReconnect, 0, 0);
}

void CWaitDeviceArrival::OnReconnect() {
  int connected = 0;
  try {
    connected = m_scanner.Connect(0);
  } catch (CCmdError* e) {
    std::unique_ptr<CCmdError> discard(e);
  }
  if (connected) {
    EndModal(ui::kIdOk);
    return;
  }
  // A missed arrival must not strand the wait: the first-try timer runs again.
  ui::SetTimer(window(), kReconnectTimer, kFirstTryMs);
}
