// The engineers' shading-sheet test: reference levels with and without a
// shading sheet, optionally fixed adjustment values, then one scan
// corrected with the references and saved as a BMP, all on a worker
// thread behind a small status dialog.
#pragma once

#include <atomic>
#include <string>
#include <thread>

#include "Scanner/Message.h"
#include "adjust/SumBuf.h"
#include "ui/dialog.h"

class CScanner;

// The procedures the opener chooses.
enum ShadingProcedure : int {
  kShadingNoOption = 0,
  kShadingScanWithShading = 11,
  kShadingOnlyGetData = 22,
  kShadingHsotCorrection = 33,
  kShadingVarnel = 44,
};

class CScanningDlg : public ui::Dialog {
 public:
  // Posted by the worker when the procedure returned 0, or failed.
  static constexpr uint32_t kMsgWorkDone = 0x401;
  static constexpr uint32_t kMsgWorkFailed = 0x402;
  // The dialog's result when its worker could not start.
  static constexpr intptr_t kNoWorker = 3;

  explicit CScanningDlg(CScanner& scanner);
  ~CScanningDlg() override;

  // Shows the texts of the parameters, runs the dialog with its worker and
  // empties the data queue afterwards; the dialog's result.
  intptr_t DoModal(ui::WindowId owner = 0);
  // The worker's procedure: 0 when done, -1 after a command error (its
  // text in 1264).
  int RunProcedure();

  std::string m_colorText;
  std::string m_sidesText;
  int m_resolution = 100;
  int m_simplex = 0;
  int m_gray = 0;
  int m_procedure = kShadingNoOption;
  std::string m_bmpPath;
  CMessageQueue m_dataQueue{true};
  CSumBuf m_white, m_black, m_unused;
  CSumBuf m_whiteWithSheet, m_blackWithSheet, m_whiteAfterRemoval, m_blackAfterRemoval;

 protected:
  void OnInit(intptr_t param) override;
  bool OnCommand(int id, uint16_t notification, ui::WindowId control) override;
  intptr_t OnMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
  void OnOk() override {}
  void OnCancel() override {}

 private:
  void Work();
  void ShowText(const std::string& text);
  CSumBuf LevelOf(int32_t scanCode);
  void CaptureSheetLevels(bool toFiles);
  void CaptureReferences();
  void FixAdjustValues();
  void PrepareSettings();
  void SendScanSettings();
  void ReadScanData();
  void SaveResult();

  CScanner& m_scanner;
  std::thread m_worker;
};
