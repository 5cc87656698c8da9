// The connect dialog: the device names the tool accepts and the loop that
// connects the scanner, showing "No Devices Found." with a rescan button
// while none answers.
#pragma once

#include <string>
#include <vector>

#include "ui/dialog.h"

class CScanner;

class CConfig : public ui::Dialog {
 public:
  explicit CConfig(CScanner& scanner);
  void AddDeviceName(const std::string& name) { m_deviceNames.push_back(name); }
  const std::vector<std::string>& DeviceNames() const { return m_deviceNames; }
  // True once the scanner is connected; false when the user closed the window.
  bool Connect();

 protected:
  void OnInit(intptr_t param) override;
  bool OnCommand(int id, uint16_t notification, ui::WindowId control) override;

 private:
  void OnRescan();

  CScanner& m_scanner;
  std::vector<std::string> m_deviceNames;
};
