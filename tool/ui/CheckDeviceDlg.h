// The Check Device dialog: the scanner's units with their firmware
// versions, its serial number and its speed mode, read and written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/dialog.h"

class CScanner;

class CCheckDeviceDlg : public ui::Dialog {
 public:
  CCheckDeviceDlg(CScanner& scanner, int32_t userLevel);

  // The speed modes offered at a user level, in list order.
  static std::vector<int> SpeedValues(int32_t userLevel);

 protected:
  void OnInit(intptr_t param) override;
  bool OnCommand(int id, uint16_t notification, ui::WindowId control) override;
  bool OnKey(uint32_t key) override;

 private:
  void FillDeviceList();
  void ShowSerialNumber();
  void WriteSerialNumber();
  void SelectCurrentSpeed();
  void WriteSpeed();
  // Runs a step; a command error is shown in a box and the dialog stays.
  template <class F>
  void Guarded(F step);

  CScanner& m_scanner;
  int32_t m_userLevel;
  std::vector<std::string> m_names;
  std::vector<std::string> m_versions;
};
