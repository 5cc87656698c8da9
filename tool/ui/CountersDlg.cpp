// The counters dialog.
#include "ui/CountersDlg.h"

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "Scanner/CmdError.h"
#include "Scanner/CounterPage.h"
#include "Scanner/HexField.h"
#include "Scanner/LocText.h"
#include "ui/LocDialog.h"
#include "ui/Resources.h"
#include "ui/messagebox.h"

namespace {

// Reads the device's counters into one edit field per row and writes back one row or all of them.
// OnCommand turns a button id into row indexes, SetRows parses those fields and passes them to
// SetCounters, and the roller count that comes back refreshes its display. The edit fields are the
// only store between reading and writing, so a set sends whatever they hold at that moment.
constexpr int kMostCounterSpin = 2147483647;
// Rows from index 4 on are read again after a roller reset; the rows before it keep whatever the
// user has typed.
constexpr size_t kFirstReplacementRow = 4;

static_assert(std::size(kCounterRows) == kShownCounters);

// A row's label as a name in a message: without its mnemonic and colon.
std::string CounterNameOf(const CounterRow& row) {
  // Drops every '&' and then trailing colons and spaces, so a label like "&Jams: " would become
  // "Jams".
  std::string name;
  for (const char* p = row.label; *p; ++p)
    if (*p != '&') name += *p;
  while (!name.empty() && (name.back() == ':' || name.back() == ' ')) name.pop_back();
  return name;
}

}  // namespace

CCountersDlg::CCountersDlg(CScanner& scanner)
    : ui::Dialog(LocalizedTemplate(CountersTemplate())), m_scanner(scanner) {}

void CCountersDlg::ShowError(CCmdError* error) {
  // Takes ownership of the thrown pointer, so the error is freed once the box has closed.
  std::unique_ptr<CCmdError> owned(error);
  ui::ShowMessageBox(window(), owned->GetErrorMessage(), std::nullopt, ui::MessageBoxStyle{ui::Buttons::Ok});
}

void CCountersDlg::ShowRollerCount(uint32_t count) { ui::SetWindowText(Item(kIdcRollerCount), std::to_string(count)); }

void CCountersDlg::OnInit(intptr_t param) {
  ui::Dialog::OnInit(param);
  LocalizeDialog(window());
  for (const CounterRow& row : kCounterRows) {
    // The spin stops at 2147483647, the largest signed 32-bit value; larger counts up to
    // 4294967295 have to be typed.
    ui::SetRange(Item(row.spin), 0, kMostCounterSpin);
    ui::SetBuddy(Item(row.spin), Item(row.edit));
    ui::SetWindowText(Item(row.edit), "");
  }
  // Without the page nothing is shown: zeros would be written over every
  // counter by the next Set.
  try {
    const CounterValues values = ReadCounters(m_scanner);
    for (size_t i = 0; i < kShownCounters; ++i)
      ui::SetWindowText(Item(kCounterRows[i].edit), std::to_string(values.counters[i]));
    ShowRollerCount(values.rollerCount);
  } catch (CCmdError* e) {
    ShowError(e);
  }
}

void CCountersDlg::SetRows(const std::vector<size_t>& rows) {
  // An empty entry means "do not write this counter". Rows that were not asked for and rows that
  // did not parse both stay empty.
  std::array<std::optional<uint32_t>, kShownCounters> values;
  std::string refused;
  bool any = false;
  for (size_t i : rows) {
    values[i] = ParseDecimalField(ui::GetWindowText(Item(kCounterRows[i].edit)));
    if (values[i])
      any = true;
    else
      refused += "\n" + LocString(CounterNameOf(kCounterRows[i]).c_str());
  }
  if (!refused.empty())
    ui::ShowMessageBox(window(), LocString("Not a number from 0 to 4294967295; the counter was kept:") + refused,
                       std::nullopt, ui::MessageBoxStyle{ui::Buttons::Ok});
  // A refused row does not hold back the others; the write is skipped only when no row parsed.
  if (!any) return;
  try {
    ShowRollerCount(SetCounters(m_scanner, values).rollerCount);
  } catch (CCmdError* e) {
    ShowError(e);
  }
}

void CCountersDlg::ResetRollers() {
  try {
    // Shown before the second read, so the new roller count is on screen even if that read fails.
    ShowRollerCount(ResetRollerCounts(m_scanner).rollerCount);
    // The hidden replacement counts changed on the device: "&Set" must not
    // write the old ones back.
    const CounterValues now = ReadCounters(m_scanner);
    for (size_t i = kFirstReplacementRow; i < kShownCounters; ++i)
      ui::SetWindowText(Item(kCounterRows[i].edit), std::to_string(now.counters[i]));
  } catch (CCmdError* e) {
    ShowError(e);
  }
}

bool CCountersDlg::OnCommand(int id, uint16_t notification, ui::WindowId control) {
  for (size_t i = 0; i < kShownCounters; ++i) {
    if (id == kCounterRows[i].set) {
      SetRows({i});
      return true;
    }
  }
  switch (id) {
    // These indexes are written out by hand: a row added to kCounterRows must be added here too,
    // as the static_assert does not cover this list.
    case kIdcCountersSetAll: SetRows({0, 1, 2, 3, 4, 5, 6}); return true;
    case kIdcCountersReset: ResetRollers(); return true;
    default: return ui::Dialog::OnCommand(id, notification, control);
  }
}
