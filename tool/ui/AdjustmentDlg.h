// The adjustment progress dialog: runs a long device operation on a worker
// thread and shows the newest status text of the scanner object while it
// runs; it closes itself when the worker ends, with OK, or with Cancel
// after a command failure (already shown in a box). The user cannot close
// it.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "ui/BitmapControls.h"
#include "ui/Mechanism.h"
#include "ui/dialog.h"

class CScanner;

class CAdjustmentDlg : public ui::Dialog {
 public:
  using Procedure = uint32_t (*)(void* argument);

  explicit CAdjustmentDlg(CScanner& scanner);
  ~CAdjustmentDlg() override;

  // Set before the dialog runs. Without a procedure the switched steps run
  // in their order: OBJECT POSITION 0, the sensor connection checks, the
  // registration adjustment, the counter reset.
  Procedure m_procedure = nullptr;
  void* m_argument = nullptr;
  uint32_t m_checkSensorA = 0;
  uint32_t m_checkSensorB = 0;
  uint32_t m_adjustRegist = 0;
  uint32_t m_resetCounters = 0;
  // Non-zero: every text shown starts with "No.<n>" and a blank line.
  int32_t m_jobNumber = 0;

  bool Failed() const { return m_failed.load() != 0; }
  // The worker's exit code: the procedure's answer, 1 after all steps, 0
  // after a command failure.
  uint32_t ExitCode() const { return m_exitCode.load(); }

 protected:
  void OnInit(intptr_t param) override;
  void OnTimer(uintptr_t timerId) override;
  void OnOk() override {}
  void OnCancel() override {}
  void OnDestroy() override;

 private:
  void Work();
  uint32_t RunSteps();
  void ShowText(const std::string& text);
  void ShowFailure(const std::string& text);
  void JoinWorker();

  CScanner& m_scanner;
  std::thread m_worker;
  std::atomic<bool> m_done{false};
  std::atomic<int32_t> m_failed{0};
  std::atomic<uint32_t> m_exitCode{0};
  CMainMotor m_mainMotor;
  CPickMotor m_pickMotor;
  CBitmapDraw m_bitmap;
};
