// Start-up and shut-down of the service tool.
#include "ui/ToolApp.h"

#include <cstdio>
#include <memory>

#include "Scanner/LocText.h"
#include "adjust/ScanThreads.h"
#include "adjust/SensorChecks.h"
#include "platform/folders.h"
#include "platform/language.h"
#include "ui/ADConDlg.h"
#include "ui/AboutDlg.h"
#include "ui/AdjustmentDlg.h"
#include "ui/CheckDeviceDlg.h"
#include "ui/CheckerWizard.h"
#include "ui/Config.h"
#include "ui/CountersDlg.h"
#include "ui/DconCheckDlg.h"
#include "ui/FactoryDialog.h"
#include "ui/FirmLoadDialog.h"
#include "ui/HardwareDlg.h"
#include "ui/HollenSettingDlg.h"
#include "ui/LightCurveJob.h"
#include "ui/Login.h"
#include "ui/MoniSnsDlg.h"
#include "ui/PasswordDialog.h"
#include "ui/Resources.h"
#include "ui/ScannerCfgDlg.h"
#include "ui/TestDlg.h"
#include "ui/WaitDeviceArrival.h"
#include "ui/WaitDialog.h"
#include "ui/messagebox.h"

namespace {

// The image thread's word on a page that did not end on a whole line.
void ShowPartialLine(uint32_t bytes) {
  char text[64];
  std::snprintf(text, sizeof text, "pData->GetSize() = %d", static_cast<int>(bytes));
  ui::ShowMessageBox(0, text, std::nullopt, ui::MessageBoxStyle{});
}

// The document sensor adjustment as a progress dialog's procedure.
uint32_t AdjustDocumentSensorProc(void* scanner) {
  static_cast<CScanner*>(scanner)->AdjustDocumentSensor();
  return 0;
}

// The raw test scan's word when it cannot scan, in a box without a caption.
void ShowRawScanMessage(const char* text) {
  ui::ShowMessageBox(0, text, std::string_view(), ui::MessageBoxStyle{});
}

}  // namespace

const char* const CRuvaToolApp::kDeviceNames[2] = {"STI\\TORVI VX-2200A USB", "STI\\TORVI VX-2600A USB"};

// Fills the job table the dialogs draw on. The closures run later, when a job is started, so most
// capture this and read m_userLevel, m_programPath and mainWindow() at that moment; here the level
// is still 0 and is set by InitInstance. This object must therefore outlive each copy of the
// table, and a later SetMainJobs replaces the whole table.
CRuvaToolApp::CRuvaToolApp() : ui::Application("") {
  LocSetLanguage(platform::UserLanguageId());
  SetName(kProfileApplication);
  SetPartialLineReport(&ShowPartialLine);
  SetRawScanMessage(&ShowRawScanMessage);
  m_mainJobs.dialogs[kIdcFirmLoad] = [this] {
    CFirmLoadDialog dialog(m_scanner, m_userLevel);
    dialog.Run(mainWindow());
  };
  m_mainJobs.deviceArrival = [this](const std::string& message) {
    CWaitDeviceArrival wait(m_scanner);
    // An empty message is allowed: the wait then shows its own upgrade warning.
    wait.m_message = message;
    wait.RunModal(mainWindow());
  };
  m_mainJobs.lightMeasure = [](const std::string& message, bool blink, int mode) {
    CWaitDialog wait;
    wait.SetMessage(message, blink ? 1 : 0);
    // The worker thread gets the address of this local. That holds because Run joins the worker
    // before it returns.
    int32_t measureMode = mode;
    // Only a result of 0 counts as success. Run's -1, for a thread that could not start or a
    // command error, therefore comes out as false.
    return wait.Run(&DokotaiMeasureProc, &measureMode) == 0;
  };
  m_mainJobs.registration = [this](int job) {
    CAdjustmentDlg dialog(m_scanner);
    // The dialog is set up before it opens, and the caller learns only whether it ended with OK.
    dialog.m_checkSensorB = 1;
    dialog.m_adjustRegist = 1;
    dialog.m_jobNumber = job;
    return dialog.RunModal(mainWindow()) == ui::kIdOk;
  };
  m_mainJobs.documentSensor = [this] {
    CAdjustmentDlg dialog(m_scanner);
    dialog.m_procedure = &AdjustDocumentSensorProc;
    dialog.m_argument = &m_scanner;
    dialog.RunModal(mainWindow());
  };
  m_mainJobs.dialogs[kIdcAbout] = [this] {
    CAboutDlg dialog;
    dialog.RunModal(mainWindow());
  };
  m_mainJobs.dialogs[kIdcCheckDevice] = [this] {
    CCheckDeviceDlg dialog(m_scanner, m_userLevel);
    dialog.RunModal(mainWindow());
  };
  m_mainJobs.dialogs[kIdcBoardCheck] = [this] {
    CheckerLaunch launch;
    launch.userLevel = m_userLevel;
    launch.settings = CheckerSettingsBeside(m_programPath);
    // The wizard opened from here belongs to the main window, whereas RunChecker starts it with
    // topLevel set and no owner.
    launch.owner = mainWindow();
    RunCheckerWizard(m_scanner, launch);
  };
  m_mainJobs.dialogs[kIdcDconCheck] = [this] {
    CDCONCheckDlg dialog(m_scanner, m_userLevel);
    dialog.RunModal(mainWindow());
  };
  m_mainJobs.dialogs[kIdcAdcon] = [this] {
    CADConDlg dialog(m_scanner);
    dialog.RunModal(mainWindow());
  };
  m_mainJobs.dialogs[kIdcCmosMonitor] = [this] {
    CMoniSnsDlg dialog(m_scanner);
    dialog.RunModal(mainWindow());
  };
  m_mainJobs.dialogs[kIdcTest] = [this] {
    CTestDlg dialog(m_scanner);
    dialog.RunModal(mainWindow());
  };
  m_mainJobs.dialogs[kIdcCounter] = [this] {
    CCountersDlg dialog(m_scanner);
    dialog.RunModal(mainWindow());
  };
  m_mainJobs.dialogs[kIdcHardware] = [this] {
    CHardwareDlg dialog(m_scanner);
    dialog.RunModal(mainWindow());
  };
  m_mainJobs.dialogs[kIdcInfrared] = [this] {
    CScannerCfgDlg dialog(m_scanner);
    dialog.RunModal(mainWindow());
  };
  m_mainJobs.dialogs[kIdcTestScan] = [this] {
    CHollenSettingDlg dialog(m_scanner);
    dialog.RunModal(mainWindow());
  };
  RegisterToolBitmaps();
}

CRuvaToolApp::~CRuvaToolApp() = default;

void CRuvaToolApp::OpenLog() {
  // The section name must be set by now, which is why InitInstance assigns m_generalSection before
  // calling this. A missing WRITELOG entry reads as 0, and no log file is set.
  LoadArchiveLong(m_logSwitch, m_generalSection, "WRITELOG", 0);
  if (m_logSwitch.Get() != 0) SetLogFile(platform::FolderPath(platform::Folder::Temp) / kToolLogName);
}

// Gathers the places a login can come from and leaves the decision to the free function. The
// profile key and the password are callbacks, so neither is fetched unless that function asks for
// it.
int32_t CRuvaToolApp::Login() {
  LoginSources sources;
  sources.keyFile = SiblingFileAnyCase(m_programPath, ".KEY");
  sources.profileKey = [this] { return GetProfileString(m_generalSection, "Key", ""); };
  sources.askPassword = [](std::string& text) {
    CPasswordDialog dialog;
    // Leaving the dialog by anything but OK gives false, which tells a cancel from an empty entry.
    return dialog.RunModal(text) == ui::kIdOk;
  };
  // The leading :: is needed, since a plain Login would find this member, which takes no argument.
  return ::Login(sources);
}

int CRuvaToolApp::RunMainDialog() {
  CRuvaToolDlg dialog(m_scanner, m_userLevel, m_mainJobs);
  dialog.RunModal();
  // The dialog has closed, so its window must not remain as the owner for later boxes.
  SetMainWindow(0);
  return kExitDone;
}

int CRuvaToolApp::RunFactoryDialog() {
  CFactoryRUToolDlg dialog(m_scanner, m_mainJobs);
  dialog.RunModal();
  SetMainWindow(0);
  return kExitDone;
}

int CRuvaToolApp::RunChecker() {
  CheckerLaunch launch;
  launch.userLevel = m_userLevel;
  launch.settings = CheckerSettingsBeside(m_programPath);
  launch.topLevel = true;
  RunCheckerWizard(m_scanner, launch);
  return kExitDone;
}

// The order matters: the registry and profile keys come before the first profile read in OpenLog,
// the log switch is read before it is handed to the scanner, and the login decides whether the
// scanner is connected at all.
int CRuvaToolApp::InitInstance() {
  SetRegistryKey(kRegistryKey);
  SetProfileKey(ProfileKey());
  m_generalSection = kGeneralSection;
  OpenLog();
  m_userLevel = Login();
  // No level means no connection attempt; the exit status is the same as for a normal end.
  if (m_userLevel == kLevelNone) return kExitDone;
  m_scanner.SetLogSwitch(m_logSwitch.Get());
  m_scanner.LoadProfileOptions();
  auto config = std::make_unique<CConfig>(m_scanner);
  for (const char* name : kDeviceNames) config->AddDeviceName(name);
  // Without a connection the program leaves here, so the closing steps at the end run only after a
  // successful Connect.
  if (!config->Connect()) return kExitDone;
  int status = kExitDone;
  switch (m_userLevel) {
    case kLevelChecker: status = RunChecker(); break;
    case kLevelFactory: status = RunFactoryDialog(); break;
    // Each level other than checker and factory gets the main dialog.
    default: status = RunMainDialog(); break;
  }
  // Close comes last, after the wait for the panel and the profile options, which still use the
  // scanner object.
  m_scanner.WaitPanelReady();
  m_scanner.ProfileOptions(0);
  m_scanner.Close();
  return status;
}

// Casting to a reference throws std::bad_cast when the running application is of another type;
// GetUserLevel answers kLevelNone in that case.
CScanner& GetScanner() { return dynamic_cast<CRuvaToolApp&>(*ui::Application::Current()).GetScanner(); }

int32_t GetUserLevel() {
  auto* app = dynamic_cast<CRuvaToolApp*>(ui::Application::Current());
  return app ? app->GetUserLevel() : kLevelNone;
}
