// The checker wizard: a wizard sheet of up to six pages, five that each
// check one part of the scanner and one that shows the verdict. Every page
// shows the one result set; a page's check runs on its worker (sensor,
// ultrasonic, CMOS) or on the user-interface thread (motor, firmware).
// The pages only glue: the checks live in adjust/Checker.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "adjust/Checker.h"
#include "ui/property_sheet.h"

class CScanner;

// What one run of the wizard shares.
struct CheckerContext {
  CScanner& scanner;
  CResultSet results;
  CCheckerSettings settings;
  int32_t userLevel = 0;
};

// The base of the six pages.
class CCheckTemplatePropertyPage : public ui::PropertyPage {
 public:
  CCheckTemplatePropertyPage(CheckerContext& context, ui::DialogTemplate t, std::unique_ptr<CCheckWorker> worker,
                             bool autoAdvance, int markFirst);
  ~CCheckTemplatePropertyPage() override;

  CCheckWorker& Worker() { return *m_worker; }
  const CCheckWorker& Worker() const { return *m_worker; }
  // Run once the page's window is made, before it is first shown.
  std::function<void()> m_onFirstInit;
  const std::string& GetCheckName() const { return m_worker->CheckName(); }

 protected:
  void OnInit(intptr_t param) override;
  bool OnSetActive() override;
  bool OnKillActive() override;
  void OnDestroy() override;
  bool OnCommand(int id, uint16_t notification, ui::WindowId control) override;
  intptr_t OnMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override;

  // Makes the next page of the sheet active; nothing on the last one.
  void GoToNextPage();
  // Shows a command error's text in a box over the page.
  void ShowError(const std::string& text);
  CheckerContext& Context() { return m_context; }

 private:
  void OnCheckFinished(uint32_t run);
  void OnStatusText();
  void OnResultsChanged();
  void OnSkip();
  void OnRetryAll();

  CheckerContext& m_context;
  std::unique_ptr<CCheckWorker> m_worker;
  const bool m_autoAdvance;
  const int m_markFirst;
  // The window error boxes are shown over, read by the worker: the page's
  // window while it is shown.
  std::atomic<ui::WindowId> m_boxOwner{0};
};

class CPspSensorCheckDlg : public CCheckTemplatePropertyPage {
 public:
  explicit CPspSensorCheckDlg(CheckerContext& context);

 protected:
  void OnInit(intptr_t param) override;
  void OnTimer(uintptr_t timerId) override;
};

class CPspUssCheckDlg : public CCheckTemplatePropertyPage {
 public:
  explicit CPspUssCheckDlg(CheckerContext& context);

 protected:
  void OnInit(intptr_t param) override;
  void OnTimer(uintptr_t timerId) override;
};

class CPspMotorCheckDlg : public CCheckTemplatePropertyPage {
 public:
  explicit CPspMotorCheckDlg(CheckerContext& context);

 protected:
  bool OnSetActive() override;
  void OnTimer(uintptr_t timerId) override;

 private:
  void RunMotorCheck();
};

class CPspCmosCheckDlg : public CCheckTemplatePropertyPage {
 public:
  explicit CPspCmosCheckDlg(CheckerContext& context);
};

class CPspFirmwareVersionCheckDlg : public CCheckTemplatePropertyPage {
 public:
  explicit CPspFirmwareVersionCheckDlg(CheckerContext& context);
  // Whether the scanner is the model with the ultrasonic sensor.
  uint8_t m_model = 1;

 protected:
  bool OnSetActive() override;
};

class CPspFinalPageDlg : public CCheckTemplatePropertyPage {
 public:
  explicit CPspFinalPageDlg(CheckerContext& context);

 protected:
  void OnInit(intptr_t param) override;
  bool OnSetActive() override;
};

// How the wizard runs: as the checker level's top-level window (its caption
// the board part number and " checker", the application's main window), or
// from the main dialog over `owner`.
struct CheckerLaunch {
  int32_t userLevel = 0;
  CCheckerSettings settings;
  bool topLevel = false;
  ui::WindowId owner = 0;
};

// The checker settings file beside the program as it was started: its name
// with ".INI" in place of its extension, matched without regard to case, as
// the key file is found; none when there is no such file.
CCheckerSettings CheckerSettingsBeside(const std::filesystem::path& program);

// Asks for the model page, builds the pages, runs the sheet and drains the
// operation panel after it; the sheet's answer.
intptr_t RunCheckerWizard(CScanner& scanner, const CheckerLaunch& launch);
