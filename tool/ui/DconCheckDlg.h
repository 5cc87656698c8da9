// The drive-controller check: the feed and separation motors started and
// stopped with a chosen speed, colour mode and direction, the front and
// back LEDs switched by colour, and live lamps for the panel keys and the
// door, registration and feed sensors. It opens the ultrasonic monitor
// and, for the administrator, the feed sensor adjustment.
#pragma once

#include <cstdint>

#include "ui/Mechanism.h"
#include "ui/Polling.h"
#include "ui/dialog.h"

class CScanner;

// A lamp of the dialog: the bit of the sensor word that lights it and its
// two pictures.
struct DconLamp {
  int control;
  int bit;  // 0 = least significant
  int lit;
  int dark;
};
inline constexpr DconLamp kDconLamps[] = {
    {1250, 31, 137, 138}, {1251, 30, 158, 157}, {1192, 29, 221, 219}, {1193, 28, 220, 222},
    {1023, 26, 142, 141}, {1024, 25, 144, 139}, {1025, 24, 143, 140},
};
// The picture a lamp shows for a sensor word.
int DconLampPicture(const DconLamp& lamp, uint32_t word);

// The motor speeds the lists offer, in list order; an index outside them
// gives the first.
inline constexpr int kDconSpeeds[] = {100, 200, 300, 400, 600};

class CDCONCheckDlg : public ui::Dialog {
 public:
  CDCONCheckDlg(CScanner& scanner, int32_t userLevel);
  ~CDCONCheckDlg() override;

  // The timer that shows the sensor word.
  static constexpr uintptr_t kLampTimer = 100;
  static constexpr uint32_t kLampPeriodMs = 100;

 protected:
  void OnInit(intptr_t param) override;
  bool OnCommand(int id, uint16_t notification, ui::WindowId control) override;
  void OnTimer(uintptr_t timerId) override;
  void OnDestroy() override;

 private:
  void ToggleMotor(CMotor& motor, int button, const char* startText, const char* stopText);
  void ChangeMotor(CMotor& motor, int list);
  void ToggleLed(int id);
  void ShowLamps();

  CScanner& m_scanner;
  int32_t m_userLevel;
  CMainMotor m_feedMotor;
  CPickMotor m_pickMotor;
  CFlatBetMotor m_flatbedMotor;
  CLED m_led;
  CSensorPoller m_poller;
};
