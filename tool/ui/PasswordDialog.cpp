// The password dialog. The entered text lives only until the login has
// compared it: the dialog wipes its copy as it goes.
#include "ui/PasswordDialog.h"

#include "ui/LocDialog.h"
#include "ui/Login.h"
#include "ui/Resources.h"

CPasswordDialog::CPasswordDialog() : ui::Dialog(LocalizedTemplate(PasswordTemplate())) {}

CPasswordDialog::~CPasswordDialog() { WipeText(m_text); }

void CPasswordDialog::OnInit(intptr_t param) {
  ui::Dialog::OnInit(param);
  LocalizeDialog(window());
}

void CPasswordDialog::OnOk() {
  WipeText(m_text);
  m_text = ui::GetWindowText(Item(kIdcPassword));
  ui::SetWindowText(Item(kIdcPassword), "");
  EndModal(ui::kIdOk);
}

intptr_t CPasswordDialog::RunModal(std::string& text, ui::WindowId owner) {
  const intptr_t result = ui::Dialog::RunModal(owner);
  if (result == ui::kIdOk) text = m_text;
  WipeText(m_text);
  return result;
}
