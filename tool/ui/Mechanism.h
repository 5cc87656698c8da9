// Single parts of the scanner's mechanism that a service dialog switches on
// and off for a test: the feed, pickup and flatbed motors and the LEDs.
// Each element sends its command through the scanner it was given (the
// application's one by default) and switches its part off when it is
// destroyed, so that closing a dialog leaves no motor running and no lamp lit.
// A failed command is swallowed and the element keeps the state it was set
// to; without a scanner nothing is sent. User-interface thread only.
#pragma once

#include <cstdint>

class CScanner;

// The application's scanner, or null when no tool application runs.
CScanner* FindScanner();

class CMotor {
 public:
  explicit CMotor(CScanner* scanner);
  virtual ~CMotor() = default;
  CMotor(const CMotor&) = delete;
  CMotor& operator=(const CMotor&) = delete;

  virtual void On() { m_on = 1; }
  virtual void Off() { m_on = 0; }
  // The flags only take effect at the next On: a running motor is switched
  // off, changed and switched on again.
  virtual void FlagAOn() { m_flagA = 1; }
  virtual void FlagAOff() { m_flagA = 0; }
  virtual void FlagBOn() { m_flagB = 1; }
  virtual void FlagBOff() { m_flagB = 0; }

  int32_t m_on = 0;
  int32_t m_flagA = 0;  // mode byte value 2
  int32_t m_speed = 0;
  int32_t m_flagB = 1;  // mode byte value 1

 protected:
  // Runs one command of the element, swallowing its command error.
  template <class F>
  void Send(F command);

 private:
  CScanner* m_scanner;
};

// The feed motor; left running it is stopped when destroyed.
class CMainMotor : public CMotor {
 public:
  explicit CMainMotor(CScanner* scanner = FindScanner());
  ~CMainMotor() override;
  void On() override;
  void Off() override;
};

// The pickup motor; its speed is set by the owner before the first start.
// Destroying it always sends the stop.
class CPickMotor : public CMotor {
 public:
  explicit CPickMotor(CScanner* scanner = FindScanner());
  ~CPickMotor() override;
  void On() override;
  void Off() override;
};

// The flatbed motor is only ever switched off; destroying it always sends
// the stop.
class CFlatBetMotor : public CMotor {
 public:
  explicit CFlatBetMotor(CScanner* scanner = FindScanner());
  ~CFlatBetMotor() override;
  void Off() override;
};

// The LED light sources: a colour lights on a side only while that side's
// lamp is switched on. Every switch sends the whole output at once.
class CLED {
 public:
  explicit CLED(CScanner* scanner = FindScanner());
  ~CLED();
  CLED(const CLED&) = delete;
  CLED& operator=(const CLED&) = delete;

  void RedOn() { m_red = 1, Apply(); }
  void RedOff() { m_red = 0, Apply(); }
  void GreenOn() { m_green = 1, Apply(); }
  void GreenOff() { m_green = 0, Apply(); }
  void BlueOn() { m_blue = 1, Apply(); }
  void BlueOff() { m_blue = 0, Apply(); }
  void FrontOn() { m_front = 1, Apply(); }
  void FrontOff() { m_front = 0, Apply(); }
  void BackOn() { m_back = 1, Apply(); }
  void BackOff() { m_back = 0, Apply(); }
  void Apply();

  int32_t m_red = 0;
  int32_t m_green = 0;
  int32_t m_blue = 0;
  int32_t m_unused[3] = {0, 0, 0};  // switches that reach no output
  int32_t m_extra = 0;              // sent as the flag byte
  int32_t m_front = 1;
  int32_t m_back = 1;
  int32_t m_reserved = 0;

 private:
  void Send(bool fr, bool fg, bool fb, bool br, bool bg, bool bb, bool flag);
  CScanner* m_scanner;
};
