// The memory access dialog.
#include "ui/HardwareDlg.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>

#include "Scanner/CmdError.h"
#include "Scanner/HexField.h"
#include "Scanner/LocText.h"
#include "Scanner/Scanner.h"
#include "ui/DumpDialog.h"
#include "ui/LocDialog.h"
#include "ui/Resources.h"
#include "ui/messagebox.h"

namespace {

// Counts the rows of the table that drives loading, reading, writing and saving below. A row added
// there needs its profile key in kAddressKeys as well.
constexpr size_t kMemoryRowCount = std::size(kMemoryRows);

// The profile strings in the dialog's order; the rows use "Address BYTE(0)",
// "Address WORD(1)" to "(4)" and "Address DWORD(1)" to "(4)".
constexpr const char* kAddressKeys[] = {
    "Address BYTE(0)",  "Address WORD(0)",  "Address WORD(1)",  "Address WORD(2)",
    "Address WORD(3)",  "Address WORD(4)",  "Address DWORD(0)", "Address DWORD(1)",
    "Address DWORD(2)", "Address DWORD(3)", "Address DWORD(4)",
};

// Finds a row's place in m_addresses by its profile key, so the rows may stand in another order
// than the stored strings. The key "Address WORD(1)" gives 2. A key that is not listed gives 0,
// the place of "Address BYTE(0)", so each row's key has to be in the list.
size_t StringOfRow(size_t row) {
  for (size_t i = 0; i < std::size(kAddressKeys); ++i)
    if (std::string_view(kAddressKeys[i]) == kMemoryRows[row].profileKey) return i;
  return 0;
}

}  // namespace

CHardwareDlg::CHardwareDlg(CScanner& scanner)
    : ui::Dialog(LocalizedTemplate(HardwareTemplate())), m_scanner(scanner) {}

void CHardwareDlg::ShowText(const std::string& text) {
  ui::ShowMessageBox(window(), text, std::nullopt, ui::MessageBoxStyle{ui::Buttons::Ok});
}

void CHardwareDlg::OnInit(intptr_t param) {
  ui::Dialog::OnInit(param);
  // The section keeps the template's caption in every language.
  m_section = ui::GetWindowText(window());
  // Must follow the reading of m_section, since it replaces the caption that names the section.
  LocalizeDialog(window());
  // Loads the strings no row shows too, "Address WORD(0)" and "Address DWORD(0)", so that OnOk can
  // save the whole array and leave them unchanged.
  for (size_t i = 0; i < m_addresses.size(); ++i) LoadArchiveString(m_addresses[i], m_section, kAddressKeys[i], "");
  for (size_t row = 0; row < kMemoryRowCount; ++row)
    ui::SetWindowText(Item(kMemoryRows[row].address), m_addresses[StringOfRow(row)].Get());
}

// Reads as many bytes as the row stands for and shows them in its value field. After an invalid
// address or a command error a box appears and the field keeps its old text.
void CHardwareDlg::ReadRow(size_t row) {
  const MemoryRow& r = kMemoryRows[row];
  // An empty address is 0 for a read, as it always was.
  const std::optional<uint32_t> address =
      ParseHexField(ui::GetWindowText(Item(r.address)), HexMarks::None, EmptyField::Zero);
  if (!address) return ShowText(LocString(kInvalidParam));
  try {
    uint32_t value = 0;
    switch (r.bytes) {
      case 1: value = m_scanner.ReadMemoryByte(*address); break;
      case 2: value = m_scanner.ReadMemoryWord(*address); break;
      default: value = m_scanner.ReadMemoryLong(*address); break;
    }
    char text[16];
    // Two hex digits for each byte, padded with zeros: 1F in a word row shows as 001F. A long word
    // takes eight digits and the end mark, which fits the buffer.
    std::snprintf(text, sizeof text, "%0*X", r.bytes * 2, value);
    ui::SetWindowText(Item(r.value), text);
  } catch (CCmdError* e) {
    // The error is thrown as a pointer, so the handler owns it and frees it once its text has been
    // shown.
    std::unique_ptr<CCmdError> error(e);
    ShowText(error->GetErrorMessage());
  }
}

// Writes the typed value at the typed address. ReadRow's rule that an empty address is 0 is not
// asked for here: both fields follow ParseHexField's default for empty text.
void CHardwareDlg::WriteRow(size_t row) {
  const MemoryRow& r = kMemoryRows[row];
  const std::optional<uint32_t> address = ParseHexField(ui::GetWindowText(Item(r.address)), HexMarks::None);
  const std::optional<uint32_t> value = ParseHexField(ui::GetWindowText(Item(r.value)), HexMarks::None);
  if (!address || !value) return ShowText(LocString(kInvalidParam));
  try {
    // A value wider than the row is cut to it.
    switch (r.bytes) {
      // For example, 1234 typed in a byte row writes 34.
      case 1: m_scanner.WriteMemoryByte(*address, static_cast<uint8_t>(*value)); break;
      case 2: m_scanner.WriteMemoryWord(*address, static_cast<uint16_t>(*value)); break;
      default: m_scanner.WriteMemoryLong(*address, *value); break;
    }
  } catch (CCmdError* e) {
    std::unique_ptr<CCmdError> error(e);
    ShowText(error->GetErrorMessage());
  }
}

// Stores the addresses as typed, without parsing them, so text that ReadRow would refuse is kept
// too. Typed addresses reach the profile only through here; a read or write does not save them.
void CHardwareDlg::OnOk() {
  for (size_t row = 0; row < kMemoryRowCount; ++row)
    m_addresses[StringOfRow(row)].SetValue(ui::GetWindowText(Item(kMemoryRows[row].address)));
  for (const CTovArchiveString& a : m_addresses) SaveArchiveString(a);
  EndModal(ui::kIdOk);
}

bool CHardwareDlg::OnCommand(int id, uint16_t notification, ui::WindowId control) {
  if (notification == ui::kNotifyClicked) {
    for (size_t row = 0; row < kMemoryRowCount; ++row) {
      if (id == kMemoryRows[row].read) {
        ReadRow(row);
        return true;
      }
      if (id == kMemoryRows[row].write) {
        WriteRow(row);
        return true;
      }
    }
    if (id == kIdcHardwareMemory) {
      CDumpDialog dump(m_scanner);
      dump.RunModal(window());
      return true;
    }
  }
  return ui::Dialog::OnCommand(id, notification, control);
}
