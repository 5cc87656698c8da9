// The factory dialog's glue: the lamps, the keypad, the jobs and the
// hand-over of the scanner to another program.
#include "ui/FactoryDialog.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "Scanner/CmdError.h"
#include "Scanner/MsgBuffer.h"
#include "Scanner/Scanner.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "platform/sync.h"
#include "ui/AdjustmentDlg.h"
#include "ui/LocDialog.h"
#include "ui/PanelResources.h"
#include "ui/Resources.h"
#include "ui/application.h"
#include "ui/controls.h"
#include "ui/filedialog.h"
#include "ui/input.h"
#include "ui/messagebox.h"

namespace {

// OnTimer tells this dialog's two timers apart by these ids alone, so they must stay different.
// This one tries once a second to take the scanner back after a hand-over.
constexpr uintptr_t kFactoryReconnectTimer = 100;
constexpr uint32_t kFactoryReconnectMs = 1000;
// The lamp timer only fetches what m_monitor has read and paints it; the reading itself goes
// through the callback given to m_monitor.
constexpr uintptr_t kFactoryLampTimer = 200;
constexpr uint32_t kFactoryLampMs = 100;
// The pause between closing the transport and starting the program.
constexpr uint32_t kHandOverPauseMs = 100;

// The chosen program's path is kept under this section and key between runs: OnInit loads it and
// RunSelectedApplication saves it.
constexpr const char* kFactorySection = "Factory";
constexpr const char* kFactorySelectedKey = "Selected Application";
constexpr const char* kFactoryLightWait = "Wait!\nA minute to complete for Light Adjustment.";
constexpr const char* kFactoryArrivalWait = "Wait!\nA little more.";

// A command no control has: Enter and Escape are turned into it and
// dropped, so that neither presses a button nor closes the dialog.
constexpr uint16_t kCmdSwallowedKey = 0;

// The keypad's commands, offered before any control sees the key.
ui::AcceleratorTable FactoryKeys() {
  // OnCommand accepts kNotifyAccelerator beside kNotifyClicked, so a keypad digit takes the same
  // path as its button. Keypad 9 is the only key here that closes the dialog.
  return {
      {{ui::kKeyNumpad0 + 1, 0}, static_cast<uint16_t>(kIdcFactoryAllAdjustment)},
      {{ui::kKeyNumpad0 + 2, 0}, static_cast<uint16_t>(kIdcFactoryMotor)},
      {{ui::kKeyNumpad0 + 3, 0}, static_cast<uint16_t>(kIdcGoToApplication)},
      {{ui::kKeyNumpad0 + 7, 0}, static_cast<uint16_t>(kIdcSelectApp)},
      {{ui::kKeyNumpad9, 0}, static_cast<uint16_t>(ui::kIdCancel)},
      {{ui::kKeyReturn, 0}, kCmdSwallowedKey},
      {{ui::kKeyEscape, 0}, kCmdSwallowedKey},
  };
}

// The lamps by the bit of the sensor word that lights them.
struct FactoryLamp {
  int control;
  // A mask for the word ReadSensorWord builds, whose top byte is the first byte of the scanner's
  // reply. Bit 31 is therefore 0x80 of that byte, and bit 24 is its 0x01.
  uint32_t bit;
  int lit;
  int unlit;
};
// The panel keys, painted from the pictures the dialog hands them.
constexpr FactoryLamp kKeyLamps[4] = {
    {kIdcLampStart, 1u << 31, kIdbStartLit, kIdbStartUnlit},
    {kIdcLampStop, 1u << 30, kIdbStopLit, kIdbStopUnlit},
    {kIdcLampDown, 1u << 29, kIdbDownLit, kIdbDownUnlit},
    {kIdcLampUp, 1u << 28, kIdbUpLit, kIdbUpUnlit},
};
// The cover and the feed sensor, shown by their pictures' names.
constexpr FactoryLamp kSensorLamps[2] = {
    {kIdcLampDoor, 1u << 26, kIdbDoorLit, kIdbDoorUnlit},
    {kIdcLampFeed, 1u << 24, kIdbFeedLit, kIdbFeedUnlit},
};

constexpr int kLeftAlignedButtons[] = {kIdcFactoryAllAdjustment, kIdcFactoryMotor, kIdcGoToApplication, kIdcSelectApp,
                                       ui::kIdCancel};

// Runs as the procedure of a CAdjustmentDlg, which hands back m_argument untyped. The argument
// must be a CScanner pointer, since the cast can't check it.
uint32_t FactoryMotorCheckProc(void* scanner) {
  static_cast<CScanner*>(scanner)->MotorCheck();
  return 1;
}

}  // namespace

// The scanner is held by reference, both here and in the monitor's callback, so it must outlive
// the dialog. The jobs are moved in and belong to the dialog from then on.
CFactoryRUToolDlg::CFactoryRUToolDlg(CScanner& scanner, MainJobs jobs)
    : ui::Dialog(FactoryTemplate()), m_scanner(scanner), m_jobs(std::move(jobs)),
      m_monitor([&scanner] { return ReadSensorWord(scanner); }) {
  KeepTemplateFont(true);
  RegisterPanelBitmaps();
}

// OnDestroy has stopped the monitor already if the window was torn down; stopping it here covers a
// dialog that never got that far. The pictures go last, when no window of the dialog needs them.
CFactoryRUToolDlg::~CFactoryRUToolDlg() {
  m_monitor.Stop();
  FreeLampBitmaps();
}

uint32_t CFactoryRUToolDlg::ReadSensorWord(CScanner& scanner) {
  try {
    CMsgBuffer state;
    scanner.ReadSensorState(state);
    uint32_t word = 0;
    // A reply shorter than four bytes is filled with zeros on the right, so each byte keeps its
    // place. The two bytes 84 00 give 0x84000000, which lights the start lamp (bit 31) and the
    // door lamp (bit 26).
    for (uint32_t i = 0; i < 4; ++i) word = (word << 8) | (i < state.GetSize() ? state.GetByte(i) : 0u);
    return word;
  } catch (CCmdError* e) {
    // CCmdError is thrown as a pointer, so whoever catches it must delete it. The 0 returned then
    // shows every lamp unlit.
    delete e;
    return 0;
  }
}

std::string CFactoryRUToolDlg::ApplicationOfChosenPath(const std::string& path) {
  static constexpr char kExe[] = ".exe";
  constexpr size_t n = sizeof kExe - 1;
  // With "<=" a path that is nothing but ".exe" is returned whole, so cutting the ending never
  // leaves an empty name, which would mean that no program is chosen.
  if (path.size() <= n) return path;
  // The ending is compared without regard to case: "check.EXE" becomes "check". The cast to
  // unsigned char is needed because tolower is undefined for negative values, which bytes above
  // 127 can be.
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(path[path.size() - n + i])) != kExe[i]) return path;
  return path.substr(0, path.size() - n);
}

void CFactoryRUToolDlg::OnInit(intptr_t param) {
  ui::Dialog::OnInit(param);
  if (ui::Application* app = ui::Application::Current()) app->SetMainWindow(window());
  for (int id : kLeftAlignedButtons) {
    const ui::WindowId button = Item(id);
    // The style is read first and the new bit added, so the button keeps its other style bits.
    ui::SetStyle(button, ui::GetStyle(button) | ui::kStyleButtonLeft);
  }
  LocalizeDialog(window());
  m_allAdjustmentMark.SetBitmap(kIdbCheckMark);
  m_motorMark.SetBitmap(kIdbCheckMark);
  m_allAdjustmentMark.SubclassDlgItem(kIdcAllAdjustmentMark, window());
  m_motorMark.SubclassDlgItem(kIdcMotorMark, window());
  ShowMark(kIdcAllAdjustmentMark, false);
  ShowMark(kIdcMotorMark, false);
  m_connectionState = 2;
  // This load comes before any save: RunSelectedApplication saves through the same
  // m_selectedProfile and names no section or key there.
  m_selectedApplication = LoadArchiveString(m_selectedProfile, kFactorySection, kFactorySelectedKey, "");
  LoadLampBitmaps();
  ui::SetModalAccelerators(window(), FactoryKeys());
  // Started only after LoadLampBitmaps, because a lamp tick paints with the pictures loaded there.
  StartSensorMonitor();
  UpdateInfo();
}

// Both timers and the key table are tied to the window, so they are taken off while it still
// exists, before the base class finishes the teardown.
void CFactoryRUToolDlg::OnDestroy() {
  StopSensorMonitor();
  if (m_reconnectTimer) ui::KillTimer(window(), kFactoryReconnectTimer);
  m_reconnectTimer = false;
  ui::SetModalAccelerators(window(), {});
  ui::Dialog::OnDestroy();
}

// Rebuilds the whole info line from the scanner. In boot mode the serial number isn't asked for,
// and when reading it fails the string stays empty; either way the line shows the identification
// alone.
void CFactoryRUToolDlg::UpdateInfo() {
  std::string serial;
  if (!m_scanner.IsBootMode()) {
    try {
      serial = m_scanner.GetSerialNumber();
    } catch (CCmdError* e) {
      delete e;
    }
  }
  std::string info = m_scanner.GetIdentification();
  if (!serial.empty()) info += std::string(8, ' ') + "Serial No : " + serial;
  ui::SetWindowText(Item(kIdcFactoryInfo), info);
}

void CFactoryRUToolDlg::LoadLampBitmaps() {
  for (size_t i = 0; i < std::size(kKeyLamps); ++i) {
    // A picture already loaded is kept, so a second call would not leak the first handle.
    if (!m_keyLit[i]) m_keyLit[i] = ui::LoadBitmap(kKeyLamps[i].lit);
    if (!m_keyUnlit[i]) m_keyUnlit[i] = ui::LoadBitmap(kKeyLamps[i].unlit);
    m_keyLamps[i].SubclassDlgItem(kKeyLamps[i].control, window());
  }
  ShowSensorWord(0);
}

void CFactoryRUToolDlg::FreeLampBitmaps() {
  for (size_t i = 0; i < std::size(kKeyLamps); ++i) {
    if (m_keyLit[i]) ui::DeleteObject(m_keyLit[i]);
    if (m_keyUnlit[i]) ui::DeleteObject(m_keyUnlit[i]);
    // Clearing the handles makes a second call harmless, and lets LoadLampBitmaps load the
    // pictures afresh.
    m_keyLit[i] = m_keyUnlit[i] = 0;
  }
}

// Paints all six lamps from one word, each lit if its bit is set: 0x90000000 has bits 31 and 28,
// so start and up are lit and the other four unlit. The key lamps are handed bitmaps that stay the
// dialog's property, the sensor lamps a resource name.
void CFactoryRUToolDlg::ShowSensorWord(uint32_t word) {
  for (size_t i = 0; i < std::size(kKeyLamps); ++i) {
    const ui::WindowId lamp = Item(kKeyLamps[i].control);
    const ui::GdiObject picture = (word & kKeyLamps[i].bit) ? m_keyLit[i] : m_keyUnlit[i];
    ui::SendMessage(lamp, ui::kMsgSetImage, ui::kImageBitmap, static_cast<intptr_t>(picture));
    ui::InvalidateWindow(lamp);
  }
  for (const FactoryLamp& lamp : kSensorLamps)
    ui::SetImage(Item(lamp.control), ui::ResourceName((word & lamp.bit) ? lamp.lit : lamp.unlit));
}

void CFactoryRUToolDlg::StartSensorMonitor() {
  m_monitor.Start();
  // m_lampTimer records whether the timer is set, so starting twice sets it once and stopping
  // kills it only if it runs.
  if (!m_lampTimer) ui::SetTimer(window(), kFactoryLampTimer, kFactoryLampMs);
  m_lampTimer = true;
}

void CFactoryRUToolDlg::StopSensorMonitor() {
  m_monitor.Stop();
  if (m_lampTimer) ui::KillTimer(window(), kFactoryLampTimer);
  m_lampTimer = false;
}

void CFactoryRUToolDlg::ShowMark(int id, bool shown) {
  const ui::WindowId mark = Item(id);
  ui::EnableWindow(mark, shown);
  ui::ShowWindow(mark, shown);
  if (shown) ui::InvalidateWindow(mark);
}

void CFactoryRUToolDlg::OnTimer(uintptr_t timerId) {
  if (timerId == kFactoryLampTimer) {
    // Without a reading to take, the lamps stay as they were last painted.
    if (std::optional<uint32_t> word = m_monitor.TakeReading()) ShowSensorWord(*word);
  } else if (timerId == kFactoryReconnectTimer && m_reconnectTimer) {
    // A tick already on its way when the timer was stopped is dropped.
    OnReconnectTimer();
  }
}

bool CFactoryRUToolDlg::OnCommand(int id, uint16_t notification, ui::WindowId control) {
  if (notification != ui::kNotifyClicked && notification != ui::kNotifyAccelerator)
    return ui::Dialog::OnCommand(id, notification, control);
  switch (id) {
    case kCmdSwallowedKey: return true;
    case kIdcFactoryAllAdjustment: OnAllAdjustment(); return true;
    case kIdcFactoryMotor: OnMotor(); return true;
    case kIdcGoToApplication: RunSelectedApplication(); return true;
    case kIdcSelectApp: SelectApplication(); return true;
    case ui::kIdCancel: OnCancel(); return true;
    default: return ui::Dialog::OnCommand(id, notification, control);
  }
}

// Numbers the jobs of a complete adjustment. OnAllAdjustment sets the counter to 0 first, so
// registration gets 1 and the light adjustment 2; outside a sequence, where the depth is 0, the
// result is 0.
int CFactoryRUToolDlg::NextJobNumber() {
  ++m_jobCounter;
  return m_sequenceDepth.load() ? m_jobCounter : 0;
}

void CFactoryRUToolDlg::OnAllAdjustment() {
  // Counts the sequence as running for as long as the guard lives. The destructor takes the count
  // back on each way out, the early return included, so NextJobNumber can't go on numbering
  // afterwards.
  struct Depth {
    std::atomic<int32_t>& depth;
    explicit Depth(std::atomic<int32_t>& d) : depth(d) { ++depth; }
    ~Depth() { --depth; }
  } guard(m_sequenceDepth);
  m_jobCounter = 0;
  ui::InvalidateWindow(window());
  // The monitor reads through the same scanner the jobs are about to use, so it rests until they
  // are done. The old mark is hidden too, so that it can't be taken for the result of this run.
  StopSensorMonitor();
  ShowMark(kIdcAllAdjustmentMark, false);
  // A step that fails has said so in its own window; the sequence ends
  // there, with the lamps still and no mark.
  if (!RunAdjustments()) return;
  UpdateInfo();
  StartSensorMonitor();
  ShowMark(kIdcAllAdjustmentMark, true);
}

// Runs the steps in a fixed order: registration, light adjustment, document sensor, counter reset.
// A missing job counts as a failure and ends the sequence. The last two steps give no result that
// is checked, so once they are reached the answer is true.
bool CFactoryRUToolDlg::RunAdjustments() {
  const int registration = NextJobNumber();
  if (!m_jobs.registration || !m_jobs.registration(registration)) return false;
  UpdateInfo();
  if (!LightAdjustment(NextJobNumber())) return false;
  if (!m_jobs.documentSensor) return false;
  m_jobs.documentSensor();
  UpdateInfo();
  CAdjustmentDlg reset(m_scanner);
  reset.m_resetCounters = 1;
  reset.RunModal(window());
  return true;
}

// Measures the light, then waits for the device to come back. As second job its text starts
// "No.2", a blank line, then the wait message. Both jobs are checked before either runs, so a
// measurement is never begun without the wait that has to follow it.
bool CFactoryRUToolDlg::LightAdjustment(int job) {
  if (!m_jobs.lightMeasure || !m_jobs.deviceArrival) return false;
  char number[32];
  std::snprintf(number, sizeof number, "No.%d\n\n", job);
  if (!m_jobs.lightMeasure(std::string(number) + kFactoryLightWait, true, 0)) return false;
  m_jobs.deviceArrival(kFactoryArrivalWait);
  return true;
}

void CFactoryRUToolDlg::OnMotor() {
  ui::InvalidateWindow(window());
  CAdjustmentDlg check(m_scanner);
  check.m_procedure = &FactoryMotorCheckProc;
  check.m_argument = &m_scanner;
  check.RunModal(window());
  // The mark says the check was made; a failure has had its own box.
  ShowMark(kIdcMotorMark, true);
}

// Hands the scanner over: stop the monitor, close the transport, pause, run the program to its
// end, then set the timer that takes the scanner back. The monitor must stop before Close, since
// its callback reads through that connection. With no program chosen, the scanner is just closed
// and reconnected.
void CFactoryRUToolDlg::RunSelectedApplication() {
  ui::InvalidateWindow(window());
  StopSensorMonitor();
  m_scanner.Close();
  platform::SleepScaled(kHandOverPauseMs);
  if (!m_selectedApplication.empty()) {
    // The program file as chosen, without a shell between: its path is
    // never read as a command.
    platform::ProcessStart start;
    start.program = m_selectedApplication;
    // Start fills this with an errno value when it fails, which strerror turns into the text of
    // the box.
    int error = 0;
    if (std::unique_ptr<platform::Process> program = platform::Process::Start(start, &error)) {
      // The other program owns the scanner until it ends.
      program->Wait(platform::kInfinite);
    } else {
      ui::ShowMessageBox(window(),
                         "The program \"" + m_selectedApplication + "\" could not be started: " + std::strerror(error),
                         std::nullopt, ui::MessageBoxStyle{ui::Buttons::Ok, ui::Icon::Warning});
    }
  }
  // The choice is saved even if the program couldn't be started, and reconnection follows in
  // either case, because the transport has been closed by now.
  m_selectedProfile.SetValue(m_selectedApplication);
  SaveArchiveString(m_selectedProfile);
  m_reconnectPending = 1;
  if (!m_reconnectTimer) ui::SetTimer(window(), kFactoryReconnectTimer, kFactoryReconnectMs);
  m_reconnectTimer = true;
}

void CFactoryRUToolDlg::SelectApplication() {
  ui::InvalidateWindow(window());
  const std::string& ext = m_applicationExtension;
  // With the extension "exe" this makes "exe File(*.exe)|*.exe|All Files(*.*)|*.*||": pairs of
  // label and pattern, closed by a double bar.
  const std::string filter = ext + " File(*." + ext + ")|*." + ext + "|All Files(*.*)|*.*||";
  ui::FileDialogRequest request;
  request.kind = ui::FileDialogKind::Open;
  request.owner = window();
  request.filters = ui::ParseFileFilter(filter);
  request.defaultExtension = ext;
  const std::optional<std::string> chosen = ui::ShowFileDialog(request);
  // Cancelling leaves the earlier choice and the open connection as they were.
  if (!chosen) return;
  m_selectedApplication = ApplicationOfChosenPath(*chosen);
  RunSelectedApplication();
}

// Takes the scanner back only after two successful connects in a row within one tick. A failed
// first try sets state 0, a failed second leaves it at 1, and in both cases the timer stays on for
// another try a second later.
void CFactoryRUToolDlg::OnReconnectTimer() {
  auto connect = [this] {
    try {
      return m_scanner.Connect(0) != 0;
    } catch (CCmdError* e) {
      delete e;
      return false;
    }
  };
  if (!connect()) {
    m_connectionState = 0;
    return;
  }
  m_connectionState = 1;
  if (!m_reconnectPending || !connect()) return;
  // The timer is stopped before the scanner is used again, so no further tick connects anew while
  // the info line and the lamps are being refreshed.
  ui::KillTimer(window(), kFactoryReconnectTimer);
  m_reconnectTimer = false;
  m_connectionState = 2;
  m_reconnectPending = 0;
  // The program may have changed what the line shows (a serial number
  // written on the line): it shows the scanner as it came back.
  UpdateInfo();
  StartSensorMonitor();
}
