// The Check Imprinter dialog: the imprinter's head and 16 V supply read
// every 100 ms and shown in words and lamps, and the discharge command.
#pragma once

#include <cstdint>
#include <optional>

#include "Scanner/Scanner.h"
#include "ui/dialog.h"

class CCheckImprinterDlg : public ui::Dialog {
 public:
  explicit CCheckImprinterDlg(CScanner& scanner);

 protected:
  void OnInit(intptr_t param) override;
  void OnTimer(uintptr_t timerId) override;
  bool OnCommand(int id, uint16_t notification, ui::WindowId control) override;
  void OnDestroy() override;

 private:
  void PollImprinter();

  CScanner& m_scanner;
  // The state the texts show; nothing before the first good read.
  std::optional<ImprinterState> m_shown;
};
