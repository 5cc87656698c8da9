// The About box: which service tool this is, with the program file's
// version.
#pragma once

#include "ui/dialog.h"

class CAboutDlg : public ui::Dialog {
 public:
  CAboutDlg();

 protected:
  void OnInit(intptr_t param) override;
};
