// The scanner configuration dialog and its value panel.
#include "ui/ScannerCfgDlg.h"

#include <memory>

#include "Scanner/CmdError.h"
#include "Scanner/Scanner.h"
#include "ui/LocDialog.h"
#include "ui/Resources.h"
#include "ui/input.h"
#include "ui/messagebox.h"

namespace {

// The combo box keeps its names in alphabetical order.
void cfgAddSorted(ui::WindowId combo, const std::string& text) {
  // Equal names are passed over, so a new one goes behind them: with "A" and "C" in the box, "B"
  // gets index 1. The comparison is by character code, so capitals come before small letters.
  const std::vector<std::string> items = ui::GetItems(combo);
  int at = 0;
  while (at < static_cast<int>(items.size()) && items[static_cast<size_t>(at)] <= text) ++at;
  ui::InsertItem(combo, at, text);
}

}  // namespace

CScannerCfgValueDlg::CScannerCfgValueDlg() : ui::Dialog(LocalizedTemplate(ScannerCfgValueTemplate())) {}

void CScannerCfgValueDlg::OnInit(intptr_t param) {
  ui::Dialog::OnInit(param);
  LocalizeDialog(window());
  // The marked button and m_hex must agree, since reading and showing the text go by m_hex alone.
  ui::CheckRadioButton(window(), kIdcCfgHex, kIdcCfgDec, kIdcCfgHex);
  m_hex = true;
}

void CScannerCfgValueDlg::ShowValue() { ui::SetWindowText(Item(kIdcCfgValue), CfgValueText(m_value, m_hex)); }

bool CScannerCfgValueDlg::ReadBack() {
  // The text is read in the base now chosen. When it cannot be read, m_value keeps the last good
  // number and only the return value tells of it.
  const std::optional<uint32_t> value = CfgParseValue(ui::GetWindowText(Item(kIdcCfgValue)), m_hex);
  if (value) m_value = *value;
  return value.has_value();
}

bool CScannerCfgValueDlg::OnCommand(int id, uint16_t notification, ui::WindowId control) {
  switch (id) {
    case kIdcCfgValue:
      if (notification == ui::kNotifyChanged) ReadBack();
      return true;
    case kIdcCfgHex:
    case kIdcCfgDec:
      if (notification != ui::kNotifyClicked) return true;
      // A text that is not a number leaves the last number read.
      ReadBack();
      // The text has to be read in the old base before this changes: hexadecimal "10" is kept as
      // 16 and shown again in decimal, while the other order would take it for ten.
      m_hex = id == kIdcCfgHex;
      ShowValue();
      return true;
    default: return ui::Dialog::OnCommand(id, notification, control);
  }
}

// Both own messages carry a raw address in lParam, so the sender's buffer must hold wParam bytes
// until the call returns. Only the number stays here, never the address.
intptr_t CScannerCfgValueDlg::OnMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  const auto count = static_cast<uint32_t>(wParam);
  auto* bytes = reinterpret_cast<uint8_t*>(lParam);
  if (message == kMsgSetBytes) {
    m_value = CfgValueOfBytes(bytes, count);
    ShowValue();
    return 0;
  }
  if (message == kMsgGetBytes) {
    // The text is read again instead of relying on m_value, which may still hold an earlier number
    // while the edit shows something unreadable.
    if (!ReadBack()) {
      ui::ShowMessageBox(ui::GetParent(window()), CfgRefusedText(m_hex), std::nullopt, ui::MessageBoxStyle{});
      ui::SetFocus(Item(kIdcCfgValue));
      return kBytesRefused;
    }
    CfgPutValue(m_value, bytes, count);
    return 0;
  }
  return ui::Dialog::OnMessage(message, wParam, lParam);
}

CScannerCfgDlg::CScannerCfgDlg(CScanner& scanner)
    : ui::Dialog(LocalizedTemplate(ScannerCfgTemplate())), m_scanner(scanner) {}

// The panel goes before the items.
CScannerCfgDlg::~CScannerCfgDlg() { m_panel.Destroy(); }

// Takes ownership of the caught error, which is thrown by pointer, and frees it once the box is
// closed.
void CScannerCfgDlg::ErrorBox(CCmdError* e) {
  std::unique_ptr<CCmdError> error(e);
  ui::ShowMessageBox(window(), error->GetErrorMessage(), std::nullopt, ui::MessageBoxStyle{});
}

void CScannerCfgDlg::OnInit(intptr_t param) {
  ui::Dialog::OnInit(param);
  LocalizeDialog(window());
  // Each item is read from the device once, in the loop below, so that choosing another item later
  // needs no device access. A failed read shows its box and the loop goes on with the next item.
  m_scanner.BuildConfigList(m_items);
  // The panel stays hidden until Show has bytes to give it.
  if (const ui::WindowId panel = m_panel.CreateChild(window(), kIdcCfgPanelPlace)) ui::ShowWindow(panel, false);
  const ui::WindowId combo = Item(kIdcCfgItems);
  for (const auto& item : m_items) {
    cfgAddSorted(combo, item->m_name);
    try {
      item->ReadFromDevice(m_scanner);
    } catch (CCmdError* e) {
      ErrorBox(e);
    }
  }
  ui::SetCurSel(combo, 0);
  Show(false);
}

// The combo is sorted while m_items keeps the order of BuildConfigList, so the index in one means
// nothing in the other and the name links them. Names must therefore be unique: of two equal ones
// the first item would be found for both.
CScannerCfg* CScannerCfgDlg::Current() {
  const ui::WindowId combo = Item(kIdcCfgItems);
  const int chosen = ui::GetCurSel(combo);
  if (chosen < 0) return nullptr;
  const std::string name = ui::GetItemText(combo, chosen);
  for (const auto& item : m_items)
    if (item->m_name == name) return item.get();
  return nullptr;
}

// With readFirst the item is refreshed from the device. If that fails, the return comes before the
// panel is touched, so the value shown before stays.
void CScannerCfgDlg::Show(bool readFirst) {
  CScannerCfg* item = Current();
  if (!item) return;
  try {
    if (readFirst) item->ReadFromDevice(m_scanner);
  } catch (CCmdError* e) {
    ErrorBox(e);
    return;
  }
  const ui::WindowId panel = m_panel.window();
  ui::EnableWindow(panel, true);
  ui::ShowWindow(panel, true);
  ui::SendMessage(panel, CScannerCfgValueDlg::kMsgSetBytes, item->m_bytes.GetSize(),
                  reinterpret_cast<intptr_t>(item->m_bytes.GetData()));
  ui::SetWindowText(Item(kIdcCfgItemLine), CfgItemLine(*item));
}

void CScannerCfgDlg::Set() {
  CScannerCfg* item = Current();
  if (!item) return;
  // A text the panel cannot read was named there; nothing is written.
  CByteArray edited(item->m_bytes.GetSize());
  // The panel fills a copy of the same size, so a refused text leaves the item's own bytes as they
  // were.
  if (ui::SendMessage(m_panel.window(), CScannerCfgValueDlg::kMsgGetBytes, edited.GetSize(),
                      reinterpret_cast<intptr_t>(edited.GetData())) != 0)
    return;
  // WriteToDevice is given no bytes, so the item must hold the edited ones before the call.
  item->m_bytes = edited;
  try {
    item->WriteToDevice(m_scanner);
  } catch (CCmdError* e) {
    ErrorBox(e);
    return;
  }
  // Shows the number again from the item's bytes, without reading the device back.
  Show(false);
}

bool CScannerCfgDlg::OnCommand(int id, uint16_t notification, ui::WindowId control) {
  switch (id) {
    case kIdcCfgItems:
      // A new choice shows the bytes already held; only the Get button asks the device again.
      if (notification == ui::kNotifySelChange) Show(false);
      return true;
    case kIdcCfgGet:
      if (notification == ui::kNotifyClicked) Show(true);
      return true;
    case kIdcCfgSet:
      if (notification == ui::kNotifyClicked) Set();
      return true;
    case kIdcCfgClose:
      if (notification == ui::kNotifyClicked) EndModal(ui::kIdCancel);
      return true;
    default: return ui::Dialog::OnCommand(id, notification, control);
  }
}

intptr_t CScannerCfgDlg::Procedure(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (message == ui::kMsgClose || (message == ui::kMsgKeyDown && wParam == ui::kKeyEscape)) {
    EndModal(ui::kIdCancel);
    return 0;
  }
  return ui::Dialog::Procedure(message, wParam, lParam);
}
