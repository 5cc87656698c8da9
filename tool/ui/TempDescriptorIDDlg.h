// A temporary descriptor id of at most eight characters.
#pragma once

#include <string>

#include "ui/dialog.h"

class CTempDescriptorIDDlg : public ui::Dialog {
 public:
  CTempDescriptorIDDlg();

  std::string m_id;

 protected:
  void DoDataExchange(ui::DataExchange& dx) override;
};
