// The feed sensor adjustment's glue.
#include "ui/FeedSensorDlg.h"

#include <cstdlib>

#include "Scanner/CmdError.h"
#include "Scanner/Scanner.h"
#include "ui/LocDialog.h"
#include "ui/MonitorResources.h"
#include "ui/input.h"
#include "ui/messagebox.h"

namespace feed_sensor_dlg {

// Larger numbers are lowered to this before they are sent.
constexpr long kMostValue = 255;

// The leading signed decimal number of the text, as the edit reads it; 0
// for none.
long LeadingNumber(const std::string& text) {
  const char* p = text.c_str();
  while (*p == ' ' || *p == '\t') ++p;
  char* end = nullptr;
  // Reading stops at the first character that is no digit, so "12abc" gives 12. If no number was
  // found, end still equals p, which tells empty text or plain words from a real number.
  const long n = std::strtol(p, &end, 10);
  return end == p ? 0 : n;
}

}  // namespace feed_sensor_dlg

std::optional<uint16_t> FeedSensorValueToSend(const std::string& text) {
  const long n = feed_sensor_dlg::LeadingNumber(text);
  // The sign is tested before the cast, which would turn -5 into 65531. "300" is sent as 255, and
  // a number too big for long is capped by strtol and so ends at 255 as well.
  if (n < 0) return std::nullopt;
  return static_cast<uint16_t>(n > feed_sensor_dlg::kMostValue ? feed_sensor_dlg::kMostValue : n);
}

// The template's font is the localized one; its texts stay English.
CFeedSensorAdjustmentDlg::CFeedSensorAdjustmentDlg(CScanner& scanner)
    : ui::Dialog(LocalizedTemplate(FeedSensorTemplate())), m_scanner(scanner) {}

void CFeedSensorAdjustmentDlg::OnInit(intptr_t param) {
  ui::Dialog::OnInit(param);
  ShowCurrentValue();
}

void CFeedSensorAdjustmentDlg::ShowCurrentValue() {
  // This 0 is what the edit shows if the read fails.
  int32_t value = 0;
  try {
    value = m_scanner.GetDocumentSensorValue();
  } catch (CCmdError* e) {
    delete e;
  }
  ui::SetWindowText(Item(kIdcFeedSensorValue), std::to_string(value));
}

void CFeedSensorAdjustmentDlg::SetValue() {
  const std::optional<uint16_t> value =
      FeedSensorValueToSend(ui::GetWindowText(Item(kIdcFeedSensorValue)));
  if (!value) {
    ui::ShowMessageBox(window(), kNegativeRefused, std::nullopt,
                       ui::MessageBoxStyle{ui::Buttons::Ok, ui::Icon::Warning});
    ui::SetFocus(Item(kIdcFeedSensorValue));
    return;
  }
  try {
    m_scanner.SetDocumentSensorValue(*value);
  } catch (CCmdError* e) {
    delete e;
  }
  // Reads the value back whether or not the write went through, so the edit shows what the scanner
  // holds instead of what was typed.
  ShowCurrentValue();
}

bool CFeedSensorAdjustmentDlg::OnCommand(int id, uint16_t notification, ui::WindowId control) {
  if (notification != ui::kNotifyClicked) return ui::Dialog::OnCommand(id, notification, control);
  switch (id) {
    case kIdcFeedSensorSet:
      SetValue();
      return true;
    case kIdcFeedSensorClose:
      EndModal(ui::kIdOk);
      return true;
    default:
      return ui::Dialog::OnCommand(id, notification, control);
  }
}

// "&Set" has the cancel id, so Escape would press it: it closes instead.
bool CFeedSensorAdjustmentDlg::OnKey(uint32_t key) {
  if (key != ui::kKeyEscape) return ui::Dialog::OnKey(key);
  EndModal(ui::kIdCancel);
  return true;
}

// The close message is caught before the base class sees it. A cancel command would carry the id
// of "&Set" and so write the value, while closing must write nothing.
intptr_t CFeedSensorAdjustmentDlg::Procedure(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (message == ui::kMsgClose) {
    EndModal(ui::kIdCancel);
    return 0;
  }
  return ui::Dialog::Procedure(message, wParam, lParam);
}
