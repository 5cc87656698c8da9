/*
 * Turns the On and Off calls of the motor and LED elements into scanner commands. Each call
 * records the new state first and then goes through Send, which needs a scanner and ends any
 * CCmdError there. The LEDs have no command of their own per switch, so a change to one recomputes
 * the whole set of outputs.
 */
#include "ui/Mechanism.h"

#include "Scanner/CmdError.h"
#include "Scanner/Scanner.h"
#include "ui/ToolApp.h"

CScanner* FindScanner() {
  // The cast gives null both when no application is current and when the current one is of another
  // type.
  auto* app = dynamic_cast<CRuvaToolApp*>(ui::Application::Current());
  return app ? &app->GetScanner() : nullptr;
}

CMotor::CMotor(CScanner* scanner) : m_scanner(scanner) {}

// The body is defined here and not in the header, so only this file can instantiate it.
template <class F>
void CMotor::Send(F command) {
  if (!m_scanner) return;
  try {
    command(*m_scanner);
  } catch (CCmdError* e) {
    // Errors are thrown as pointers, so whoever catches one has to delete it.
    delete e;
  }
}

CMainMotor::CMainMotor(CScanner* scanner) : CMotor(scanner) { m_speed = 200; }

CMainMotor::~CMainMotor() {
  if (m_on == 1) CMainMotor::Off();
}

void CMainMotor::On() {
  m_on = 1;
  Send([this](CScanner& s) { s.MainMotorOn(static_cast<uint16_t>(m_speed), m_flagA != 0, m_flagB != 0); });
}

void CMainMotor::Off() {
  m_on = 0;
  Send([](CScanner& s) { s.MainMotorOff(); });
}

CPickMotor::CPickMotor(CScanner* scanner) : CMotor(scanner) {}

CPickMotor::~CPickMotor() { CPickMotor::Off(); }

void CPickMotor::On() {
  m_on = 1;
  Send([this](CScanner& s) { s.PickMotorOn(static_cast<uint16_t>(m_speed), m_flagA != 0, m_flagB != 0); });
}

void CPickMotor::Off() {
  m_on = 0;
  Send([](CScanner& s) { s.PickMotorOff(); });
}

CFlatBetMotor::CFlatBetMotor(CScanner* scanner) : CMotor(scanner) {}

CFlatBetMotor::~CFlatBetMotor() { CFlatBetMotor::Off(); }

void CFlatBetMotor::Off() {
  m_on = 0;
  Send([](CScanner& s) { s.FlatbedMotorOff(); });
}

CLED::CLED(CScanner* scanner) : m_scanner(scanner) {}

CLED::~CLED() { Send(false, false, false, false, false, false, false); }

void CLED::Apply() {
  const bool front = m_front != 0, back = m_back != 0;
  // With red and front on and back off, the front red output is true and the back red one false.
  Send(m_red && front, m_green && front, m_blue && front, m_red && back, m_green && back, m_blue && back,
       m_extra != 0);
}

void CLED::Send(bool fr, bool fg, bool fb, bool br, bool bg, bool bb, bool flag) {
  if (!m_scanner) return;
  try {
    m_scanner->SetDconOutputs(fr, fg, fb, br, bg, bb, flag);
  } catch (CCmdError* e) {
    delete e;
  }
}
