// The counters dialog: the counter page's total, jam and roller base
// counts, each set on its own or all at once, and the roller count reset.
#pragma once

#include <cstddef>
#include <vector>

#include "ui/dialog.h"

class CScanner;
class CCmdError;

class CCountersDlg : public ui::Dialog {
 public:
  explicit CCountersDlg(CScanner& scanner);

 protected:
  void OnInit(intptr_t param) override;
  bool OnCommand(int id, uint16_t notification, ui::WindowId control) override;

 private:
  void SetRows(const std::vector<size_t>& rows);
  void ResetRollers();
  void ShowRollerCount(uint32_t count);
  void ShowError(CCmdError* error);

  CScanner& m_scanner;
};
