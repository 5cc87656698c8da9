// The main dialog: which scanner is connected, its serial number and paper
// count, and one button per maintenance job. The jobs sit behind one table
// (MainJobs); a job without an entry is not in this build, and its button
// stays disabled with a tooltip that says so.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <string>

#include "ui/dialog.h"
#include "ui/paint.h"

class CScanner;

struct MainJobs {
  // The adjustment progress dialog for registration with the job number:
  // true when it ended with OK.
  std::function<bool(int job)> registration;
  // The light-curve measurement in a wait dialog (mode 0 sheet, 1 plate):
  // true when it succeeded.
  std::function<bool(const std::string& message, bool blink, int mode)> lightMeasure;
  // The device-arrival wait: restarts the scanner and waits for it.
  std::function<void(const std::string& message)> deviceArrival;
  // The adjustment progress dialog for the document sensor.
  std::function<void()> documentSensor;
  // The other buttons' dialogs, by button id.
  std::map<int, std::function<void()>> dialogs;
};

class CRuvaToolDlg : public ui::Dialog {
 public:
  CRuvaToolDlg(CScanner& scanner, int32_t userLevel, MainJobs jobs = {});
  ~CRuvaToolDlg() override;

  void UpdateInfo();
  // What a disabled job button's tooltip says is missing; empty when built.
  static std::string MissingText(int id);

 protected:
  void OnInit(intptr_t param) override;
  bool OnCommand(int id, uint16_t notification, ui::WindowId control) override;
  intptr_t OnMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
  void OnDestroy() override;

 private:
  bool Built(int id) const;
  void EnableByJobs();
  void OnClose();
  bool OnRegistration();
  bool OnLightAdjustment();
  void OnLightByPlate();
  void OnDocumentSensor();
  void OnAllAdjustment();
  void OnDialogButton(int id);
  int NextJobNumber();

  CScanner& m_scanner;
  int32_t m_userLevel;
  MainJobs m_jobs;
  std::string m_caption;
  std::atomic<int32_t> m_sequenceDepth{0};
  int32_t m_jobCounter = 0;
  ui::IconHandle m_icon = 0;
};
