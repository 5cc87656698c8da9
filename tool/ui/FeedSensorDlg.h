// The feed sensor adjustment: the feed (document) sensor's initial value as
// the scanner stores it, and a new one written. Only "&Close" ends it with
// OK; Escape and the close box end it without writing anything.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ui/dialog.h"

class CScanner;

// The value "&Set" sends for the edit's text: 0 for no number, at most
// 255; nothing for a negative number, which is refused.
std::optional<uint16_t> FeedSensorValueToSend(const std::string& text);

class CFeedSensorAdjustmentDlg : public ui::Dialog {
 public:
  explicit CFeedSensorAdjustmentDlg(CScanner& scanner);

  static constexpr const char* kNegativeRefused = "Please enter a positive integer.";

 protected:
  void OnInit(intptr_t param) override;
  bool OnCommand(int id, uint16_t notification, ui::WindowId control) override;
  bool OnKey(uint32_t key) override;
  intptr_t Procedure(uint32_t message, uintptr_t wParam, intptr_t lParam) override;

 private:
  void ShowCurrentValue();
  void SetValue();

  CScanner& m_scanner;
};
