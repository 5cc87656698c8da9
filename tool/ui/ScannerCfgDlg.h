// The scanner configuration dialog: one named configuration value chosen
// by name, read from the scanner, edited as one number in hexadecimal or
// decimal in a child panel, and written back.
#pragma once

#include <cstdint>

#include "Scanner/ScannerCfg.h"
#include "ui/dialog.h"

class CScanner;
class CCmdError;

// The panel that shows an item's bytes as one number. It takes the bytes
// with kMsgSetBytes and gives the edited number back with kMsgGetBytes
// (wParam the byte count, lParam the bytes); a text it cannot read is
// named in a box and answered with kBytesRefused, the bytes untouched.
class CScannerCfgValueDlg : public ui::Dialog {
 public:
  static constexpr uint32_t kMsgSetBytes = 0x8001;
  static constexpr uint32_t kMsgGetBytes = 0x8002;
  static constexpr intptr_t kBytesRefused = 1;

  CScannerCfgValueDlg();

  uint32_t Value() const { return m_value; }
  bool Hex() const { return m_hex; }

 protected:
  void OnInit(intptr_t param) override;
  bool OnCommand(int id, uint16_t notification, ui::WindowId control) override;
  intptr_t OnMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override;

 private:
  void ShowValue();
  // The edit's text into the value; false when it is not a number.
  bool ReadBack();

  uint32_t m_value = 0;
  bool m_hex = true;
};

class CScannerCfgDlg : public ui::Dialog {
 public:
  explicit CScannerCfgDlg(CScanner& scanner);
  ~CScannerCfgDlg() override;

  const CScannerCfgList& Items() const { return m_items; }

 protected:
  void OnInit(intptr_t param) override;
  bool OnCommand(int id, uint16_t notification, ui::WindowId control) override;
  // Escape and the close box close the dialog; only "&Set" writes.
  intptr_t Procedure(uint32_t message, uintptr_t wParam, intptr_t lParam) override;

 private:
  CScannerCfg* Current();
  void Show(bool readFirst);
  void Set();
  void ErrorBox(CCmdError* error);

  CScanner& m_scanner;
  CScannerCfgList m_items;
  CScannerCfgValueDlg m_panel;
};
