// The scanner-adjustment program and the driver's help: the running
// program that the member block keeps, the help context pair, and the help
// library through which help is shown.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/module.h"
#include "platform/process.h"
#include "ui/types.h"

class SDK_DRIVERC;

// The adjustment program while it runs: its process and the ids the trace
// shows. Empty when none runs. A driver object that goes while its program
// is watched stops the watch first.
struct MaintenanceProcessInfo {
  std::unique_ptr<platform::Process> process;
  uint32_t processId = 0;
  uint32_t threadId = 0;

  MaintenanceProcessInfo() = default;
  ~MaintenanceProcessInfo();
  MaintenanceProcessInfo(const MaintenanceProcessInfo&) = delete;
  MaintenanceProcessInfo& operator=(const MaintenanceProcessInfo&) = delete;
  bool Running() const { return process != nullptr; }
  void Clear();
};

// {driver object, dialog number}: what a help button hands to the help.
struct HelpContextPair {
  SDK_DRIVERC* driver;
  int32_t dialogId;
};

// The help commands.
inline constexpr uint32_t kHelpContext = 0x0001;
inline constexpr uint32_t kHelpQuit = 0x0002;
inline constexpr uint32_t kHelpFinder = 0x000B;

// The help context the barcode dialog's help opens in its own file.
inline constexpr int kBarcodeHelpContext = 106;

// The process's help library: the maker's tovhelp.dll when the shared-files
// search finds it, else the system's help viewer (the runtime's pixhelp.exe
// beside the host programs, started with the file, the command and the
// context as its arguments).
class CHelpLibrary {
 public:
  static CHelpLibrary& Instance();
  bool HasLibrary() const { return m_hModule != nullptr; }
  // 0 when shown (or handed to the viewer), else the library's answer or
  // an errno of the viewer's start.
  int ShowHelp(ui::WindowId owner, const char* path, uint32_t command, uintptr_t context);

 private:
  CHelpLibrary();
  std::unique_ptr<platform::Module> m_hModule;
  using TovHelpProc = int (*)(uintptr_t owner, const char* path, uint32_t command,
                              uintptr_t context);
  TovHelpProc m_pfnTovHelp = nullptr;
};

// The help of a driver dialog: -1 when the pair holds no driver; 0
// otherwise (also when the driver has no panel object, whose help file it
// uses, and then without help).
int ShowDriverHelp(ui::WindowId owner, const HelpContextPair* pair);

// The help of the driver's property sheet: the page shown is its first
// child window.
int ShowPropertySheetHelp(SDK_DRIVERC* driver, ui::WindowId sheet);

// The adjustment program's watch: a 500 ms poll on the thread that started
// the program, run from that thread's message loop.
void CheckMaintenanceAppProc(ui::WindowId window, uint32_t message, uintptr_t timerId,
                             uint32_t time);

// The driver's exports.
extern "C" {
__attribute__((visibility("default"))) int SetLocaleEnable();
__attribute__((visibility("default"))) int SDKHelpFunc(SDK_DRIVERC* driver, ui::WindowId dialog);
__attribute__((visibility("default"))) int SDKMaintenanceFunc(SDK_DRIVERC* driver,
                                                              ui::WindowId owner);
}
