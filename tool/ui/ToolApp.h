// The service tool's application object: profile, tool log, login,
// connection, the one top-level dialog the user level calls for, and the
// shut-down. It owns the scanner object and the user level every dialog
// reaches through GetScanner and GetUserLevel.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "Scanner/Profile.h"
#include "Scanner/Scanner.h"
#include "ui/MainDialog.h"
#include "ui/application.h"

// How the program ends.
inline constexpr int kExitDone = 0;         // ended as it should (a cancel too)

inline constexpr const char* kGeneralSection = "General";
inline constexpr const char* kRegistryKey = "Torvi Electronics Inc.\\Ruva-ServiceTool";

class CRuvaToolApp : public ui::Application {
 public:
  CRuvaToolApp();
  ~CRuvaToolApp() override;

  // The program from login to shut-down; the exit status.
  int InitInstance();

  CScannerRuva& GetScanner() { return m_scanner; }
  int32_t GetUserLevel() const { return m_userLevel; }

  // The program's path as it was started: the key file is looked up beside it.
  void SetProgramPath(std::filesystem::path path) { m_programPath = std::move(path); }
  // The jobs the main dialog offers.
  void SetMainJobs(MainJobs jobs) { m_mainJobs = std::move(jobs); }

  // The accepted device names, in the order they are tried.
  static const char* const kDeviceNames[2];

 protected:
  virtual void OpenLog();
  virtual int32_t Login();
  virtual int RunMainDialog();
  virtual int RunFactoryDialog();
  virtual int RunChecker();

 private:
  CScannerRuva m_scanner;
  std::string m_generalSection;
  CTovArchiveLong m_logSwitch;
  int32_t m_userLevel = 0;
  std::filesystem::path m_programPath;
  MainJobs m_mainJobs;
};

// The running application's scanner and user level.
CScanner& GetScanner();
int32_t GetUserLevel();
