// The engineering settings dialog: the colour mode, resolution and sides
// of the scanner's settings record, and with them the sensor adjustments in
// the progress dialog, a raw test scan to a TIFF file and the shading-sheet
// test scan to a bitmap file.
#pragma once

#include <cstdint>
#include <string>

#include "ui/dialog.h"

class CScanner;
class CCmdError;

class CHollenSettingDlg : public ui::Dialog {
 public:
  explicit CHollenSettingDlg(CScanner& scanner);
  ~CHollenSettingDlg() override;

  // The profile value that remembers the last test-scan file, in the
  // section without a name.
  static constexpr const char* kFileKey = "HollenFile";

  // The chosen values: 0 colour, 1 grey; the boxes' positions (-1: none).
  int m_colorChoice = 0;
  int m_resolutionChoice = -1;
  int m_sidesChoice = -1;

 protected:
  void OnInit(intptr_t param) override;
  bool OnCommand(int id, uint16_t notification, ui::WindowId control) override;
  void OnOk() override;
  void DoDataExchange(ui::DataExchange& dx) override;

 private:
  void ShowColorMode();
  void FillResolutions();
  void FillSides();
  void Apply();
  // The progress dialog running `procedure` with this dialog.
  void RunInProgress(uint32_t (*procedure)(void*));
  void RawTestScan();
  void ShadingSheetTestScan();
  // The save-file dialog for a test scan, started at the profile's file;
  // the chosen path is kept in the profile. Empty when cancelled.
  std::string ChooseFile(const char* extension, const char* filter);
  int ShadingProcedure() const;

  static uint32_t AdjustSensorsProc(void* dialog);
  static uint32_t AdjustLedProc(void* dialog);
  static uint32_t AdjustAnaproProc(void* dialog);
  static uint32_t CheckShadingProc(void* dialog);
  static uint32_t ConnectCheckProc(void* dialog);
  static uint32_t TestScanProc(void* dialog);

  CScanner& m_scanner;
  std::string m_testScanPath;
  CCmdError* m_testScanError = nullptr;
};
