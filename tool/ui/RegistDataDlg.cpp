#include "ui/RegistDataDlg.h"

#include <memory>

#include "Scanner/CmdError.h"
#include "Scanner/Scanner.h"
#include "ui/LocDialog.h"
#include "ui/Resources.h"
#include "ui/messagebox.h"

CRegistDataDlg::CRegistDataDlg(CScanner& scanner)
    : ui::Dialog(LocalizedTemplate(RegistDataTemplate())), m_scanner(scanner) {}

void CRegistDataDlg::OnInit(intptr_t param) {
  ui::Dialog::OnInit(param);
  try {
    uint16_t first = 0, second = 0;
    m_scanner.GetResistData(first, second);
    m_first = first;
    m_second = second;
    m_read = true;
  } catch (CCmdError* e) {
    // The values were not read: the box says why and the edits stay empty.
    std::unique_ptr<CCmdError> error(e);
    ui::ShowMessageBox(window(), error->GetErrorMessage(), std::nullopt, ui::MessageBoxStyle{});
    return;
  }
  UpdateData(false);
}

void CRegistDataDlg::DoDataExchange(ui::DataExchange& dx) {
  if (dx.saving() || !m_read) return;
  // The device's words are signed offsets.
  int first = static_cast<int16_t>(m_first), second = static_cast<int16_t>(m_second);
  dx.Int(kIdcRegistFirst, first);
  dx.Int(kIdcRegistSecond, second);
}
