// The firmware loader's dialog (146): asks for an S-record file, switches
// the scanner into its boot program and shows the loader's progress until
// it ends; it cannot be closed while it loads.
#pragma once

#include <memory>
#include <string>

#include "Scanner/Profile.h"
#include "ui/dialog.h"

class CScanner;
class CFirmLoad;

class CFirmLoadDialog : public ui::Dialog {
 public:
  CFirmLoadDialog(CScanner& scanner, int32_t userLevel);
  ~CFirmLoadDialog() override;

  // Runs the dialog, then, after a successful load with "AutoReset" set,
  // restarts the scanner and waits for it; saves "AutoReset".
  intptr_t Run(ui::WindowId owner);

  // The text that follows a failed write's error: what is left in the
  // scanner will not start, so the firmware must be loaded again.
  static constexpr const char* kLoadAgainText =
      "The firmware in the scanner is incomplete. Load a firmware file again.";

 protected:
  void OnInit(intptr_t param) override;
  void OnTimer(uintptr_t timerId) override;
  bool OnCommand(int id, uint16_t notification, ui::WindowId control) override;
  void OnOk() override;
  void OnCancel() override;

 private:
  void TakeOutput();

  CScanner& m_scanner;
  int32_t m_userLevel;
  std::string m_section;
  int m_written = 0;
  int m_compared = 0;
  int m_writeResult = 0;
  bool m_running = false;
  CTovArchiveLong m_autoReset;
  CTovArchiveString m_lastFile;
  std::string m_path;
  std::unique_ptr<CFirmLoad> m_load;
};
