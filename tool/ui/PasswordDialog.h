// The password dialog: one hidden edit field, OK and Cancel.
#pragma once

#include <string>

#include "ui/dialog.h"

class CPasswordDialog : public ui::Dialog {
 public:
  CPasswordDialog();
  ~CPasswordDialog() override;
  // Runs the dialog; with OK the entered text is copied to `text`. The
  // dialog's result.
  intptr_t RunModal(std::string& text, ui::WindowId owner = 0);

 protected:
  void OnInit(intptr_t param) override;
  void OnOk() override;

 private:
  std::string m_text;
};
