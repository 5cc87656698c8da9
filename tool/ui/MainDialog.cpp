// The main dialog's glue: levels, information line, accelerators, system
// menu and the job handlers.
#include "ui/MainDialog.h"

#include <cstdio>
#include <memory>

#include "Scanner/CmdError.h"
#include "Scanner/LocText.h"
#include "Scanner/Scanner.h"
#include "platform/clock.h"
#include "ui/LocDialog.h"
#include "ui/Login.h"
#include "ui/Resources.h"
#include "ui/application.h"
#include "ui/controls.h"
#include "ui/input.h"
#include "ui/messagebox.h"

namespace {

// The administrator's controls, in the order they are shown; ids the
// template lacks are passed over.
constexpr int kAdministratorIds[] = {1020, 1021, 1127, 1019, 1030, 1029, 1023, 1128, 1002, 1026, 1024, 1249, 1290, 1291};

// The buttons whose work is not in this build yet, and what they wait for.
const std::map<int, const char*>& Missing() {
  // One table serves twice: its ids are those Built checks for a handler, and its texts become the
  // tool tips of the buttons left disabled.
  static const std::map<int, const char*> missing = {
      {kIdcAllAdjustment, "Not in this build yet: the adjustment progress and light measurement dialogs"},
      {kIdcRegistration, "Not in this build yet: the adjustment progress dialog"},
      {kIdcLightAdjustment, "Not in this build yet: the light measurement"},
      {kIdcDocumentSensor, "Not in this build yet: the adjustment progress dialog"},
      {kIdcFirmLoad, "Not in this build yet: the firmware loader"},
      {kIdcLightByPlate, "Not in this build yet: the light measurement"},
      {kIdcAbout, "Not in this build yet: the About dialog"},
      {kIdcDconCheck, "Not in this build yet: the drive-controller check"},
      {kIdcCheckDevice, "Not in this build yet: the device check"},
      {kIdcBoardCheck, "Not in this build yet: the checker wizard"},
      {kIdcCmosMonitor, "Not in this build yet: the sensor monitor"},
      {kIdcAdcon, "Not in this build yet: the AD converter monitor"},
      {kIdcHardware, "Not in this build yet: the memory access dialog"},
      {kIdcTest, "Not in this build yet: the test dialog"},
      {kIdcTestScan, "Not in this build yet: the engineering setting dialog"},
      {kIdcInfrared, "Not in this build yet: the scanner configuration dialog"},
      {kIdcCounter, "Not in this build yet: the counters dialog"},
  };
  return missing;
}

constexpr const char* kLightWait = "Wait!\nA minute to complete for Light Adjustment.";
constexpr const char* kArrivalWait = "Wait!\nA little more.";
constexpr uint32_t kNodesChangedPauseMs = 1500;

}  // namespace

CRuvaToolDlg::CRuvaToolDlg(CScanner& scanner, int32_t userLevel, MainJobs jobs)
    : ui::Dialog(LocalizedTemplate(MainTemplate())), m_scanner(scanner), m_userLevel(userLevel),
      m_jobs(std::move(jobs)) {
  // Images are registered by name, so a second dialog finds the icon already there and does not
  // register it again.
  if (ui::FindImage(kIconTool).width == 0) ui::RegisterImage(kIconTool, ToolIcon());
  m_icon = ui::CreateIcon(kIconTool);
}

CRuvaToolDlg::~CRuvaToolDlg() {
  if (m_icon) ui::DestroyIcon(m_icon);
}

std::string CRuvaToolDlg::MissingText(int id) {
  auto it = Missing().find(id);
  return it == Missing().end() ? std::string() : it->second;
}

// Tells whether a button has the jobs it needs. Light adjustment needs two, the measurement and
// the wait for the device's return; the full sequence needs all that its three steps need. Any
// other id counts as built unless it is in Missing() without an entry in the dialogs map.
bool CRuvaToolDlg::Built(int id) const {
  switch (id) {
    case kIdcRegistration: return bool(m_jobs.registration);
    case kIdcLightAdjustment: return m_jobs.lightMeasure && m_jobs.deviceArrival;
    case kIdcLightByPlate: return bool(m_jobs.lightMeasure);
    case kIdcDocumentSensor: return bool(m_jobs.documentSensor);
    case kIdcAllAdjustment: return Built(kIdcRegistration) && Built(kIdcLightAdjustment) && Built(kIdcDocumentSensor);
    default: return !Missing().count(id) || m_jobs.dialogs.count(id);
  }
}

// Disables the buttons that have no job and gives them a tool tip with the reason. It never
// enables one, so a button the template disabled stays so.
void CRuvaToolDlg::EnableByJobs() {
  for (const auto& [id, text] : Missing()) {
    const ui::WindowId button = Item(id);
    if (!button || Built(id)) continue;
    ui::EnableWindow(button, false);
    ui::SetToolTip(button, text);
  }
}

void CRuvaToolDlg::OnInit(intptr_t param) {
  ui::Dialog::OnInit(param);
  if (ui::Application* app = ui::Application::Current()) app->SetMainWindow(window());
  if (m_userLevel == kLevelAdministrator) {
    // Runs before EnableByJobs, which may disable some of these controls again; the other way
    // round, the administrator could press buttons that have no job.
    for (int id : kAdministratorIds) {
      const ui::WindowId control = Item(id);
      if (!control) continue;
      ui::ShowWindow(control, true);
      ui::EnableWindow(control, true);
    }
  }
  EnableByJobs();
  // Keeps the caption as the template has it, before LocalizeDialog translates it.
  m_caption = ui::GetWindowText(window());
  LocalizeDialog(window());
  const std::string about = LocString(kStringAbout);
  if (!about.empty()) {
    ui::AppendSystemMenu(window(), 0, "");
    ui::AppendSystemMenu(window(), kIdmAbout, about);
  }
  ui::SetWindowIcon(window(), m_icon, true);
  ui::SetWindowIcon(window(), m_icon, false);
  ui::SetModalAccelerators(window(), MainAccelerators());
  UpdateInfo();
  // Nothing here depends on the answer; the log keeps it for the service person.
  const bool hasSerial = !m_scanner.IsBootMode() && m_scanner.HasSerialNumber();
  WriteToolLog("Serial number stored: %s\n", hasSerial ? "yes" : "no");
}

void CRuvaToolDlg::OnDestroy() {
  // The accelerators were set for this window in OnInit, so they are taken off while its handle is
  // still valid.
  ui::SetModalAccelerators(window(), {});
  ui::Dialog::OnDestroy();
}

// Shows the paper count and the identification, followed by the serial number when there is one.
// In boot mode neither count nor number is requested, so the count shows 0.
void CRuvaToolDlg::UpdateInfo() {
  int32_t count = 0;
  std::string serial;
  if (!m_scanner.IsBootMode()) {
    try {
      count = static_cast<int32_t>(m_scanner.GetPaperSupplyCount());
      const std::string number = m_scanner.GetSerialNumber();
      if (!number.empty()) serial = "Serial No : " + number;
    } catch (CCmdError* e) {
      // A failed request shows no message. If the count was read and only the serial number
      // failed, the count is kept and the number left out.
      delete e;
    }
  }
  ui::SetWindowText(Item(kIdcCount), std::to_string(count));
  std::string info = m_scanner.GetIdentification();
  if (!serial.empty()) info += std::string(8, ' ') + serial;
  ui::SetWindowText(Item(kIdcInfo), info);
}

// True means the command was dealt with here. Clicks and accelerators share the switch, so a key
// does the same work as its button.
bool CRuvaToolDlg::OnCommand(int id, uint16_t notification, ui::WindowId control) {
  if (notification != ui::kNotifyClicked && notification != ui::kNotifyAccelerator) return false;
  // A disabled button's accelerator does nothing, as its click does not.
  const ui::WindowId button = Item(id);
  if (notification == ui::kNotifyAccelerator && button && !ui::IsWindowEnabled(button)) return true;
  switch (id) {
    case ui::kIdCancel:
    case ui::kIdOk:
      if (notification == ui::kNotifyAccelerator) {
        // An accelerator for OK or Cancel is sent again as a command made of the id alone, so that
        // it takes the same path as the button. The button's own click returns false and is left
        // to the caller.
        Procedure(ui::kMsgCommand, static_cast<uintptr_t>(id), static_cast<intptr_t>(control));
        return true;
      }
      return false;
    case kIdcClose: OnClose(); return true;
    case kIdcAllAdjustment: OnAllAdjustment(); return true;
    case kIdcRegistration: OnRegistration(); return true;
    case kIdcLightAdjustment: OnLightAdjustment(); return true;
    case kIdcLightByPlate: OnLightByPlate(); return true;
    case kIdcDocumentSensor: OnDocumentSensor(); return true;
    default:
      if (m_jobs.dialogs.count(id)) {
        OnDialogButton(id);
        return true;
      }
      return notification == ui::kNotifyAccelerator;  // 1311-1313 are the factory dialog's
  }
}

intptr_t CRuvaToolDlg::OnMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  // The low four bits of a system command are for the system's own use and are masked off: F063
  // becomes F060. An id of this menu must therefore have them clear, or it would never match.
  if (message == ui::kMsgSysCommand && (wParam & 0xFFF0) == kIdmAbout) {
    OnDialogButton(kIdcAbout);
    return 0;
  }
  if (message == ui::kMsgDeviceChange) {
    // The pause holds up this window's message handling while the device list settles. Other
    // device events are answered at once.
    if (wParam == ui::kDeviceNodesChanged) platform::SleepScaled(kNodesChangedPauseMs);
    return 1;
  }
  return ui::Dialog::OnMessage(message, wParam, lParam);
}

// Saves the options first, then sends the Cancel command, so the dialog ends the way its Cancel
// button ends it.
void CRuvaToolDlg::OnClose() {
  m_scanner.SaveProfileOptions();
  Procedure(ui::kMsgCommand, ui::kIdCancel, static_cast<intptr_t>(Item(ui::kIdCancel)));
}

// Counts each call but returns a number only while OnAllAdjustment is running. A single job gets
// 0, which OnLightAdjustment takes as no number to show.
int CRuvaToolDlg::NextJobNumber() {
  ++m_jobCounter;
  return m_sequenceDepth.load() ? m_jobCounter : 0;
}

// The result tells OnAllAdjustment whether to go on: false when the job is absent or did not
// succeed.
bool CRuvaToolDlg::OnRegistration() {
  const int job = NextJobNumber();
  if (!m_jobs.registration || !m_jobs.registration(job)) return false;
  UpdateInfo();
  return true;
}

bool CRuvaToolDlg::OnLightAdjustment() {
  // Taken before the jobs are checked, so the count moves on even when nothing runs. As the second
  // step of the sequence the number is 2 and the text starts with "No.2" and an empty line.
  const int job = NextJobNumber();
  std::string message;
  if (job) {
    char number[32];
    std::snprintf(number, sizeof number, "No.%d\n\n", job);
    message = number;
  }
  message += kLightWait;
  if (!m_jobs.lightMeasure || !m_jobs.deviceArrival) return false;
  // Only a measurement that succeeded is followed by the wait for the device; a failed one ends
  // here and stops the sequence.
  if (!m_jobs.lightMeasure(message, true, 0)) return false;
  m_jobs.deviceArrival(kArrivalWait);
  return true;
}

void CRuvaToolDlg::OnLightByPlate() {
  if (m_jobs.lightMeasure) m_jobs.lightMeasure("", false, 1);
}

void CRuvaToolDlg::OnDocumentSensor() {
  if (m_jobs.documentSensor) m_jobs.documentSensor();
}

// Runs the three adjustments in turn and stops at the first of the first two that fails. The
// document sensor step reports no result, so the final message does not depend on it.
void CRuvaToolDlg::OnAllAdjustment() {
  struct Depth {
    std::atomic<int32_t>& depth;
    explicit Depth(std::atomic<int32_t>& d) : depth(d) { ++depth; }
    // The destructor lowers the depth on the early returns and on an exception as well; otherwise
    // later single jobs would be numbered as if in a sequence.
    ~Depth() { --depth; }
  } guard(m_sequenceDepth);
  // Starts the numbering afresh, so that registration is job 1 and light adjustment job 2 however
  // many single jobs ran before.
  m_jobCounter = 0;
  if (!OnRegistration()) return;
  if (!OnLightAdjustment()) return;
  OnDocumentSensor();
  UpdateInfo();
  if (m_userLevel == kLevelService) ui::ShowMessageBox(window(), "Completed", std::nullopt, ui::MessageBoxStyle{});
}

// Runs the handler registered for the id. An id without one does nothing, which matters for About,
// since the system menu calls this without checking the map.
void CRuvaToolDlg::OnDialogButton(int id) {
  auto it = m_jobs.dialogs.find(id);
  if (it == m_jobs.dialogs.end()) return;
  it->second();
  // The count and the identification on display are read again after these two dialogs; the others
  // leave them as they are.
  if (id == kIdcCounter || id == kIdcFirmLoad) UpdateInfo();
}
