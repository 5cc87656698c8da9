// The device-arrival wait: makes the scanner start over (reselect), closes
// the transport and connects again once the device has come back and
// settled. OK when connected again, Cancel when the reselect failed. The
// user cannot close it.
#pragma once

#include <string>

#include "ui/dialog.h"
#include "ui/input.h"

class CScanner;

// The window message of the reconnect step.
inline constexpr uint32_t kMsgReconnect = 0x400 + 4;

class CWaitDeviceArrival : public ui::Dialog {
 public:
  explicit CWaitDeviceArrival(CScanner& scanner);
  ~CWaitDeviceArrival() override;

  // Empty: the firmware-upgrade warning.
  std::string m_message;
  // The warning's six lines, translated.
  static std::string UpgradeWarning();

 protected:
  void OnInit(intptr_t param) override;
  void OnTimer(uintptr_t timerId) override;
  void OnOk() override {}
  void OnCancel() override {}
  void OnDestroy() override;
  intptr_t OnMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
  virtual intptr_t OnDeviceChange(uintptr_t event);
  virtual void OnReconnect();

 private:
  CScanner& m_scanner;
  int m_mode = 2;
  ui::DeviceNotification m_notification{};
};
