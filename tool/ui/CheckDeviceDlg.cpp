// The Check Device dialog.
#include "ui/CheckDeviceDlg.h"

#include <cstdio>
#include <memory>

#include "Scanner/CmdError.h"
#include "Scanner/LocText.h"
#include "Scanner/Profile.h"
#include "Scanner/Scanner.h"
#include "ui/CheckImprinterDlg.h"
#include "ui/LocDialog.h"
#include "ui/Login.h"
#include "ui/Resources.h"
#include "ui/SerialNumber.h"
#include "ui/controls.h"
#include "ui/input.h"
#include "ui/messagebox.h"

namespace {

// Ends the probe for units: numbers 0 to 99 are asked at most, even if no answer ever says that a
// unit is missing.
constexpr int kMaxUnits = 100;

}  // namespace

CCheckDeviceDlg::CCheckDeviceDlg(CScanner& scanner, int32_t userLevel)
    : ui::Dialog(LocalizedTemplate(CheckDeviceTemplate())), m_scanner(scanner), m_userLevel(userLevel) {}

// Each value serves as the list's label, as its item data and as the byte sent to the scanner, so
// a new one must lie between 1 and 255.
std::vector<int> CCheckDeviceDlg::SpeedValues(int32_t userLevel) {
  if (userLevel == kLevelAdministrator) return {20, 25, 30, 35, 40, 45, 50, 60};
  return {30, 40};
}

template <class F>
void CCheckDeviceDlg::Guarded(F step) {
  // Command errors are thrown as pointers made with new, so the handler takes ownership and frees
  // the error once its box has closed. Exceptions of other types pass through.
  try {
    step();
  } catch (CCmdError* e) {
    std::unique_ptr<CCmdError> error(e);
    ui::ShowMessageBox(window(), error->GetErrorMessage(), std::nullopt, ui::MessageBoxStyle{ui::Buttons::Ok});
  }
}

void CCheckDeviceDlg::OnInit(intptr_t param) {
  ui::Dialog::OnInit(param);
  LocalizeDialog(window());
  const ui::WindowId list = Item(kIdcDeviceList);
  int width = 0;
  if (std::optional<ui::Rect> r = ui::GetWindowRect(list)) width = r->right - r->left;
  ui::InsertColumn(list, 0, ui::Column{LocString("Device"), width / 2});
  // The second column takes what the halving leaves, so an odd width loses no pixel: 301 gives 150
  // and 151.
  ui::InsertColumn(list, 1, ui::Column{LocString("Version"), width - width / 2});
  FillDeviceList();
  Guarded([this] { ShowSerialNumber(); });
  const ui::WindowId speeds = Item(kIdcSpeedList);
  for (int value : SpeedValues(m_userLevel)) {
    char text[64];
    // The localized text is itself the format, so a translation must keep exactly one %d. Longer
    // texts are cut to 63 characters.
    std::snprintf(text, sizeof text, LocString("%d ppm").c_str(), value);
    const int index = ui::AddItem(speeds, text);
    // The number travels with the item, so selecting and writing a speed never parse the
    // translated label.
    ui::SetItemData(speeds, index, static_cast<uintptr_t>(value));
  }
  Guarded([this] { SelectCurrentSpeed(); });
}

// Reads all units first and fills the rows afterwards, so units read before a failure are still
// listed. The vectors grow together and share an index. The list control itself is not emptied
// here, so a second call would append its rows to the old ones.
void CCheckDeviceDlg::FillDeviceList() {
  m_names.clear();
  m_versions.clear();
  // A failed read ends the units as a missing one does.
  try {
    for (int unit = 0; unit < kMaxUnits; ++unit) {
      std::string name, version;
      if (!m_scanner.GetSubDeviceInfo(static_cast<uint16_t>(unit), name, version)) break;
      WriteToolLog("DeviceName = %s\n", name.c_str());
      WriteToolLog("Version = %s\n", version.c_str());
      m_names.push_back(name);
      m_versions.push_back(version);
    }
  } catch (CCmdError* e) {
    delete e;
  }
  const ui::WindowId list = Item(kIdcDeviceList);
  for (size_t i = 0; i < m_names.size(); ++i) {
    const int row = ui::AddItem(list, m_names[i]);
    ui::SetItemText(list, row, 1, m_versions[i]);
  }
}

void CCheckDeviceDlg::ShowSerialNumber() { ui::SetWindowText(Item(kIdcSerialEdit), m_scanner.GetSerialNumber()); }

// The leading :: reaches the free function; the member of the same name would hide it.
void CCheckDeviceDlg::WriteSerialNumber() { ::WriteSerialNumber(m_scanner, ui::GetWindowText(Item(kIdcSerialEdit))); }

void CCheckDeviceDlg::SelectCurrentSpeed() {
  const ui::WindowId speeds = Item(kIdcSpeedList);
  // Cleared first, so a mode that is not in the list leaves nothing selected: mode 50 has no item
  // at a level that is offered only 30 and 40.
  ui::SetCurSel(speeds, -1);
  const uint8_t mode = m_scanner.GetSpeedMode();
  for (int i = 0; i < ui::GetItemCount(speeds); ++i) {
    if (ui::GetItemData(speeds, i) == mode) {
      ui::SetCurSel(speeds, i);
      return;
    }
  }
}

void CCheckDeviceDlg::WriteSpeed() {
  const ui::WindowId speeds = Item(kIdcSpeedList);
  const int index = ui::GetCurSel(speeds);
  const uintptr_t value = index < 0 ? 0 : ui::GetItemData(speeds, index);
  // No selection arrives here as 0 and is refused with the same error. The upper bound keeps the
  // cast below from wrapping: 256 would be sent as 0.
  if (value < 1 || value > 255) throw new CCmdError(LocString("Invalid field in parameter list."));
  m_scanner.SetSpeedMode(static_cast<uint8_t>(value));
}

bool CCheckDeviceDlg::OnCommand(int id, uint16_t notification, ui::WindowId control) {
  switch (id) {
    case kIdcSerialSet:
      // Write and read back are guarded apart, so after a failed write the edit still returns to
      // the number the scanner reports. The speed below works the same way.
      Guarded([this] { WriteSerialNumber(); });
      Guarded([this] { ShowSerialNumber(); });
      return true;
    case kIdcSpeedSet:
      Guarded([this] { WriteSpeed(); });
      Guarded([this] { SelectCurrentSpeed(); });
      return true;
    case kIdcImprinterCheck: {
      CCheckImprinterDlg imprinter(m_scanner);
      imprinter.RunModal(window());
      return true;
    }
    case kIdcImprinterFlush:
      Guarded([this] { m_scanner.SetCheckMode(1); });
      return true;
    case kIdcCartridge:
      Guarded([this] { m_scanner.LoadPaper(); });
      return true;
    case kIdcClose:
      EndModal(ui::kIdCancel);
      return true;
    default:
      return ui::Dialog::OnCommand(id, notification, control);
  }
}

bool CCheckDeviceDlg::OnKey(uint32_t key) {
  // Return in the serial number's edit neither presses a button nor closes.
  if (key == ui::kKeyReturn && ui::GetFocus() == Item(kIdcSerialEdit)) return true;
  return ui::Dialog::OnKey(key);
}
