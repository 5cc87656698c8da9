// The scanner's two image-registration values, shown only.
#pragma once

#include <cstdint>

#include "ui/dialog.h"

class CScanner;

class CRegistDataDlg : public ui::Dialog {
 public:
  explicit CRegistDataDlg(CScanner& scanner);

  uint32_t m_first = 0;
  uint32_t m_second = 0;

 protected:
  void OnInit(intptr_t param) override;
  void DoDataExchange(ui::DataExchange& dx) override;

 private:
  CScanner& m_scanner;
  bool m_read = false;  // the values came from the device
};
