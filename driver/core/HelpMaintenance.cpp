// The driver's help, maintenance and locale exports: help by dialog context,
// the scanner-adjustment program started and watched until it ends, and the
// locale switch the runtime asks for.
#include "core/Maintenance.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "core/DialogWindowTable.h"
#include "core/DllLoader.h"
#include "core/SDK_DRIVERC.h"
#include "core/TovPanel.h"
#include "core/TraceLog.h"
#include "kit/pixerr.h"
#include "platform/folders.h"
#include "ui/messagebox.h"
#include "ui/window.h"

namespace {

constexpr size_t kProgramSize = 260;
constexpr size_t kArgumentsSize = 64;
constexpr size_t kHelpPathSize = 260;
// The watch polls the program this often (scaled by the ui's timers).
constexpr uint32_t kWatchIntervalMs = 500;
constexpr uintptr_t kWatchTimerId = 1;
// The controls of the driver's dialog that stay off while the program runs:
// OK, Cancel and 1098.
constexpr int kLockedControls[] = {1, 2, 1098};

constexpr const char* kHelpLibraryName = "tovhelp.dll";
constexpr const char* kHelpViewer = "pixhelp.exe";
constexpr const char* kBarcodeHelpFile = "barcode.hlp";

// The one driver whose adjustment program is watched, and the hidden
// window on the starting thread whose timer polls it.
struct Watch {
  // Guards the three fields below.
  std::mutex m;
  SDK_DRIVERC* driver = nullptr;
  const MaintenanceProcessInfo* info = nullptr;  // the watched driver's record
  ui::WindowId window = 0;
};
Watch& TheWatch() {
  static auto* watch = new Watch;
  return *watch;
}

void ShowAdjustmentBox(SDK_DRIVERC* driver, ui::WindowId owner, const char* text) {
  ui::MessageBoxStyle style;
  style.buttons = ui::Buttons::Ok;
  style.icon = ui::Icon::Warning;
  ui::ShowMessageBox(owner, driver->Translate(text), driver->Translate("Scanner Adjustment"),
                     style);
}

void EnableLockedControls(SDK_DRIVERC* driver, bool enable) {
  const ui::WindowId dialog = driver->Members()->m_hDriverDialog;
  if (!dialog) return;
  for (int id : kLockedControls)
    if (ui::WindowId control = ui::GetDlgItem(dialog, id)) ui::EnableWindow(control, enable);
}

void SetDisableTimer(SDK_DRIVERC* driver, long value) {
  try {
    driver->DisableTimer.SetLong(0, value);
  } catch (int code) {
    TraceFormat("DisableTimer = %ld throw %d", value, code);
  }
}

// The folder of a program path: cut before its last separator. A path
// without one is used whole. (Both '/' and '\' separate; in UTF-8 neither
// byte occurs inside a multibyte character.)
std::string ProgramFolder(const std::string& program) {
  const size_t cut = program.find_last_of("/\\");
  return cut == std::string::npos ? program : program.substr(0, cut);
}

// Ends the watch: the timer and its window go. The caller holds the
// watch's lock.
void EndWatchLocked(Watch& watch) {
  if (watch.window) {
    ui::KillTimer(watch.window, kWatchTimerId);
    ui::DestroyWindow(watch.window);
  }
  watch.window = 0;
  watch.driver = nullptr;
  watch.info = nullptr;
}

// Starts the poll on the calling thread: a hidden window whose timer
// message runs CheckMaintenanceAppProc from this thread's message loop.
bool StartWatch(SDK_DRIVERC* driver) {
  Watch& watch = TheWatch();
  std::lock_guard guard(watch.m);
  EndWatchLocked(watch);  // one watched program per process: the newest
  watch.driver = driver;
  watch.info = &driver->Members()->m_MaintenanceProcess;
  ui::WindowSpec spec;
  spec.text = "MaintenanceWatch";
  spec.visible = false;
  const ui::WindowId window = ui::CreateWindow(0, spec);
  if (!window) return false;
  ui::SetWindowProc(window, [](ui::WindowId w, uint32_t message, uintptr_t wParam, intptr_t) {
    if (message == ui::kMsgTimer) CheckMaintenanceAppProc(w, message, wParam, 0);
    return intptr_t{0};
  });
  if (!ui::SetTimer(window, kWatchTimerId, kWatchIntervalMs)) {
    ui::DestroyWindow(window);
    return false;
  }
  watch.window = window;
  return true;
}

}  // namespace

// ------------------------------------------------------------ dialog table

bool CDialogWindowTable::Register(ui::WindowId window, int dialogId) {
  if (!window) return false;
  std::lock_guard guard(m_cs);
  Entry* free = nullptr;
  for (Entry& e : m_Entries) {
    if (e.window == window) {
      e.dialogId = dialogId;
      return true;
    }
    if (!e.window && !free) free = &e;
  }
  if (!free) return false;
  *free = {window, dialogId};
  return true;
}

void CDialogWindowTable::Unregister(ui::WindowId window) {
  std::lock_guard guard(m_cs);
  for (Entry& e : m_Entries)
    if (e.window == window) e = {};
}

int CDialogWindowTable::GetDialogId(ui::WindowId window) const {
  if (!window) return 0;
  std::lock_guard guard(m_cs);
  for (const Entry& e : m_Entries)
    if (e.window == window) return e.dialogId;
  return 0;
}

ui::WindowId CDialogWindowTable::GetWindow(int dialogId) const {
  std::lock_guard guard(m_cs);
  for (const Entry& e : m_Entries)
    if (e.window && e.dialogId == dialogId) return e.window;
  return 0;
}

// -------------------------------------------------------------------- help

int SDK_DRIVERC::GetHelpContext(int dialogNumber) {
  struct Row {
    int dialog;
    int context;
  };
  static constexpr Row kContexts[] = {
      {2, 102},  {4, 201},  {5, 202},  {6, 203},  {7, 103},  {8, 104},  {10, 101},
      {12, 301}, {13, 302}, {14, 107}, {15, 108}, {17, 106}, {20, 105}, {22, 105},
      {25, 109}, {26, 111}, {27, 112}, {28, 110}, {30, 401}, {35, 401}, {31, 402},
      {32, 403}, {36, 403}, {33, 404}, {37, 404}, {34, 405},
  };
  for (const Row& row : kContexts)
    if (row.dialog == dialogNumber) return row.context;
  return 0;
}

CHelpLibrary& CHelpLibrary::Instance() {
  static auto* library = new CHelpLibrary;
  return *library;
}

CHelpLibrary::CHelpLibrary() : m_hModule(LoadSharedLibrary(kHelpLibraryName)) {
  if (m_hModule) m_pfnTovHelp = m_hModule->Function<TovHelpProc>("TovHelpA");
}

int CHelpLibrary::ShowHelp(ui::WindowId owner, const char* path, uint32_t command,
                           uintptr_t context) {
  if (m_pfnTovHelp) return m_pfnTovHelp(owner, path ? path : "", command, context);
  // The system's help: the viewer gets the file, the command and the
  // context as words of their own; it is never asked to wait for.
  platform::ProcessStart start;
  start.program = (platform::FolderPath(platform::Folder::StageBin) / kHelpViewer).string();
  switch (command) {
    case kHelpContext:
      start.arguments = {"-context", std::to_string(context)};
      break;
    case kHelpQuit:
      start.arguments = {"-quit"};
      break;
    default:
      start.arguments = {"-finder"};
      break;
  }
  start.arguments.push_back(path ? path : "");
  int error = 0;
  std::unique_ptr<platform::Process> viewer = platform::Process::Start(start, &error);
  if (!viewer) TraceFormat("Help viewer %s not started: error %d", start.program.c_str(), error);
  return viewer ? 0 : error;
}

int ShowDriverHelp(ui::WindowId owner, const HelpContextPair* pair) {
  if (!pair || !pair->driver) return -1;
  SDK_DRIVERC* driver = pair->driver;
  const int context = driver->GetHelpContext(pair->dialogId);
  DriverMembersC& m = *driver->Members();
  if (!m.m_pTovPanel) return 0;
  char path[kHelpPathSize] = {};
  std::snprintf(path, sizeof path, "%s", m.m_pTovPanel->HelpFile());
  uint32_t command = context != 0 ? kHelpContext : kHelpFinder;
  if (m.m_dwBarcodeVersion > 1 && context == kBarcodeHelpContext) {
    const std::string whole(path);
    const size_t cut = whole.find_last_of("/\\");
    const std::string barcode =
        cut == std::string::npos ? kBarcodeHelpFile : whole.substr(0, cut + 1) + kBarcodeHelpFile;
    std::snprintf(path, sizeof path, "%s", barcode.c_str());
    command = kHelpContext;
  }
  CHelpLibrary::Instance().ShowHelp(owner, path, command, static_cast<uintptr_t>(context));
  return 0;
}

int ShowPropertySheetHelp(SDK_DRIVERC* driver, ui::WindowId sheet) {
  const std::vector<ui::WindowId> pages = ui::GetChildren(sheet);
  const ui::WindowId page = pages.empty() ? 0 : pages.front();
  const HelpContextPair pair{driver, driver ? driver->Members()->m_DialogWindows.GetDialogId(page)
                                            : 0};
  return ShowDriverHelp(sheet, &pair);
}

// ------------------------------------------------------------- maintenance

MaintenanceProcessInfo::~MaintenanceProcessInfo() {
  // The member block goes with its driver: a watch of that driver must not
  // outlive it.
  Watch& watch = TheWatch();
  std::lock_guard guard(watch.m);
  if (watch.info == this) EndWatchLocked(watch);
}

void MaintenanceProcessInfo::Clear() {
  process.reset();
  processId = 0;
  threadId = 0;
}

void CheckMaintenanceAppProc(ui::WindowId, uint32_t, uintptr_t, uint32_t) {
  WriteTrace("CheckMaintenanceAppProc");
  Watch& watch = TheWatch();
  std::unique_lock guard(watch.m);
  SDK_DRIVERC* driver = watch.driver;
  if (!driver) return;
  MaintenanceProcessInfo& info = driver->Members()->m_MaintenanceProcess;
  if (!info.Running()) {
    EndWatchLocked(watch);
    guard.unlock();
    SetDisableTimer(driver, 0);
    return;
  }
  // The program's own state says whether it still runs: an exit code that
  // happens to equal the system's "still active" value is an end too.
  if (info.process->IsRunning()) return;
  EndWatchLocked(watch);
  guard.unlock();
  DriverMembersC& m = *driver->Members();
  driver->ReopenStiDevice();
  info.Clear();
  m.m_bKitBusy = 0;
  EnableLockedControls(driver, true);
  driver->SetPanelState(1, true);
  if (m.m_hMaintenanceFocus && ui::IsWindow(m.m_hMaintenanceFocus))
    ui::SetForegroundWindow(m.m_hMaintenanceFocus);
  SetDisableTimer(driver, 0);
}

extern "C" int SetLocaleEnable() { return 1; }

extern "C" int SDKHelpFunc(SDK_DRIVERC* driver, ui::WindowId dialog) {
  if (!driver) return ShowDriverHelp(dialog, nullptr);
  DriverMembersC& m = *driver->Members();
  // The dialog whose Help button this is, when it registered itself (the
  // engine calls with the button); else the settings window.
  int id = m.m_DialogWindows.GetDialogId(dialog);
  if (id == 0 && dialog) id = m.m_DialogWindows.GetDialogId(ui::GetParent(dialog));
  if (id == 0) id = m.m_DialogWindows.GetDialogId(m.m_hDriverDialog);
  const HelpContextPair pair{driver, id};
  return ShowDriverHelp(dialog, &pair);
}

extern "C" int SDKMaintenanceFunc(SDK_DRIVERC* driver, ui::WindowId owner) {
  if (!driver) return PIX_ERR_SOFTWARE;
  DriverMembersC& m = *driver->Members();
  if (m.m_bKitBusy) return PIX_ERR_SOFTWARE;

  char program[kProgramSize] = {};
  char arguments[kArgumentsSize] = {};
  if (!driver->MaintenanceCommand(program, sizeof program, arguments, sizeof arguments)) {
    ShowAdjustmentBox(driver, owner, "No scanner adjustment available.");
    return PIX_ERR_SOFTWARE;
  }
  m.m_hMaintenanceFocus = ui::GetForegroundWindow();

  // The program and its argument text as the system's programs read a
  // command line, handed over as a vector: nothing of it reaches a shell.
  platform::ProcessStart start;
  start.program = program;
  start.arguments = platform::SplitArgumentText(arguments);
  start.workingFolder = ProgramFolder(program);

  driver->CloseStiDevice();
  int error = 0;
  std::unique_ptr<platform::Process> process = platform::Process::Start(start, &error);
  if (!process) {
    TraceFormat("SDKMaintenanceFunc: %s not started: error %d", program, error);
    driver->ReopenStiDevice();
    ShowAdjustmentBox(driver, owner, "Could not execute scanner adjustment.");
    return PIX_ERR_SOFTWARE;
  }
  MaintenanceProcessInfo& info = m.m_MaintenanceProcess;
  info.processId = static_cast<uint32_t>(process->Id());
  info.threadId = info.processId;  // a process's first thread carries its id
  info.process = std::move(process);

  if (!StartWatch(driver)) return PIX_ERR_SOFTWARE;
  TraceFormat("SDKMaintenanceFunc: timer id = %d", static_cast<int>(kWatchTimerId));
  TraceFormat("hProcess = %#08x, hThread = %#08x, dwProcessId = %#08x, dwThreadId = %#08x",
              info.processId, info.threadId, info.processId, info.threadId);

  SetDisableTimer(driver, 1);
  m.m_bKitBusy = 1;
  EnableLockedControls(driver, false);
  driver->SetPanelState(8, true);
  return 0;
}
