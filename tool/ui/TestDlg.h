// The engineering test page: reselect and boot with reconnection, closing
// and reopening the transport, TEST UNIT READY and INQUIRY, timed memory
// reads, the power lamp's blinking, the double-feed wave saved to a file,
// the serial number and two small dialogs. Its texts stay as they are.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ui/dialog.h"

class CScanner;
class CCmdError;

class CTestDlg : public ui::Dialog {
 public:
  explicit CTestDlg(CScanner& scanner);

  // Whether the power lamp was last told to blink, for the whole program.
  static bool PowerLedBlinking();

  // The largest sizes the spins offer.
  static constexpr uint32_t kMostBytes = 2097152;
  static constexpr uint32_t kMostReads = 10000;
  // Where the timed reads read.
  static constexpr uint32_t kReadAddress = 0x10000000;

 protected:
  void OnInit(intptr_t param) override;
  bool OnCommand(int id, uint16_t notification, ui::WindowId control) override;

 private:
  void Reconnect(bool boot, bool pause, const char* box);
  void Unload();
  void ResetAndProbe();
  void TestUnitReady();
  void Inquiry();
  void OnReadBuffer();
  void OnDfdWave();
  void BlinkPowerLed();
  void ShowSerialNumber();
  void WriteSerialNumber();
  void RunTestInWaitDialog();
  static int RunTestSequence(void* dialog);
  // A number of the edit within 0..most, or nothing (the range box shown).
  std::optional<uint32_t> EditNumber(int id, uint32_t most);
  void ErrorBox(CCmdError* error);

  CScanner& m_scanner;
};
