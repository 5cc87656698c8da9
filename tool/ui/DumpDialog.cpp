// The memory dump dialog and the saved range.
#include "ui/DumpDialog.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <utility>

#include "Scanner/CmdError.h"
#include "Scanner/HexField.h"
#include "Scanner/LocText.h"
#include "Scanner/MemoryDump.h"
#include "Scanner/MsgBuffer.h"
#include "Scanner/Scanner.h"
#include "ui/LocDialog.h"
#include "ui/Resources.h"
#include "ui/controls.h"
#include "ui/filedialog.h"
#include "ui/input.h"
#include "ui/messagebox.h"

namespace {

// Shows a block of scanner memory as text and saves an address range to a file the user picks.
// CDumpDialog takes its size and address from the profile, reads once on opening and again on each
// request, and stores both values when it is destroyed. CDumpSaveDlg runs modally over it on the
// same scanner but keeps its own addresses and folder, which it stores only when Save runs to its
// end. Addresses are entered in hexadecimal in both.
constexpr const char* kDumpSection = "DumpDialog";
// The read is one command, whose length field holds 24 bits.
constexpr int32_t kMostDumpSize = 0xFFFFFF;
// The dump's font: 14 points at the screen's 96 dots per inch.
constexpr int kDumpFontPoints = 14;
constexpr int kDumpScreenDpi = 96;
constexpr int kDumpPointsPerInch = 72;

std::string DumpAddressProblem(const char* field) {
  return LocString(field) + ": " + LocString("not a hexadecimal address of at most eight digits");
}

}  // namespace

CDumpDialog::CDumpDialog(CScanner& scanner) : ui::Dialog(LocalizedTemplate(DumpTemplate())), m_scanner(scanner) {}

void CDumpDialog::OnInit(intptr_t param) {
  ui::Dialog::OnInit(param);
  LoadArchiveLong(m_dumpSize, kDumpSection, "Dump Memory Size", kDefaultDumpSize);
  LoadArchiveString(m_startAddress, kDumpSection, "Start Address", "");
  LocalizeDialog(window());
  ui::SetWindowText(Item(kIdcDumpAddress), m_startAddress.Get());
  ui::SetStyle(window(), ui::GetStyle(window()) | ui::kStyleResizable);
  // The starting size against which OnSize measures growth. Until m_sized is set, OnSize does
  // nothing.
  if (std::optional<ui::Rect> r = ui::GetWindowRect(window())) {
    m_width = r->Width();
    m_height = r->Height();
    m_sized = true;
  }
  ui::Font font;
  font.face = "FixedSys";
  // Points to pixels, rounded to nearest by adding half the divisor: (14 * 96 + 36) / 72 = 1380 /
  // 72 gives 19, where plain division would give 18.
  font.height = (kDumpFontPoints * kDumpScreenDpi + kDumpPointsPerInch / 2) / kDumpPointsPerInch;
  font.fixedPitch = true;
  ui::SetFont(Item(kIdcDumpText), font);
  // Comes last because it reads the address field filled above and writes into the dump control.
  Load(false);
}

// The address comes from the edit field, not from m_startAddress. `asked` silences only the
// complaint about the address; a failed read is reported either way.
void CDumpDialog::Load(bool asked) {
  const ui::WindowId dump = Item(kIdcDumpText);
  const std::optional<uint32_t> address =
      ParseHexField(ui::GetWindowText(Item(kIdcDumpAddress)), HexMarks::Allowed);
  if (!address) {
    ui::SetWindowText(dump, "");
    // Opened without an address kept from before: nothing to say yet.
    if (asked) ui::ShowMessageBox(window(), DumpAddressProblem("Address"), std::nullopt, ui::MessageBoxStyle{ui::Buttons::Ok});
    return;
  }
  // A size the profile holds that no read can have is the usual one.
  int32_t size = m_dumpSize.Get();
  // 16777215 is still accepted, while 0 or 16777216 falls back to the default. Only the local copy
  // is changed, so m_dumpSize keeps the stored value.
  if (size < 1 || size > kMostDumpSize) size = kDefaultDumpSize;
  CMsgBuffer bytes(static_cast<uint32_t>(size));
  try {
    m_scanner.ReadMemory(*address, bytes);
  } catch (CCmdError* e) {
    // The dump keeps what it showed; the box says that this read failed.
    std::unique_ptr<CCmdError> error(e);
    ui::ShowMessageBox(window(), error->GetErrorMessage(), std::nullopt, ui::MessageBoxStyle{ui::Buttons::Ok});
    return;
  }
  ui::SetWindowText(dump, FormatDump(bytes.GetData(), bytes.GetSize()));
  // Reached only after a successful read, so the address kept for the next opening is the last one
  // that worked, as it was typed.
  m_startAddress.SetValue(ui::GetWindowText(Item(kIdcDumpAddress)));
}

// The base handler is not called: confirming the dialog loads the dump again instead of ending it.
void CDumpDialog::OnOk() { Load(true); }

bool CDumpDialog::OnCommand(int id, uint16_t notification, ui::WindowId control) {
  if (notification == ui::kNotifyClicked) {
    switch (id) {
      case kIdcDumpLoad: Load(true); return true;
      case kIdcDumpSave: {
        CDumpSaveDlg save(m_scanner);
        save.RunModal(window());
        return true;
      }
      case kIdcDumpClose: OnCancel(); return true;
      default: break;
    }
  }
  return ui::Dialog::OnCommand(id, notification, control);
}

void CDumpDialog::OnSize(int width, int height) {
  const ui::WindowId dump = Item(kIdcDumpText);
  if (!m_sized || !dump) return;
  if (std::optional<ui::Rect> r = ui::GetWindowRect(dump)) {
    ui::Rect grown = *r;
    // Only the right and bottom edges move, by as much as the dialog has changed since the last
    // call; a width going from 600 to 650 widens the dump by 50.
    grown.right += width - m_width;
    grown.bottom += height - m_height;
    ui::MoveWindow(dump, grown);
  }
  m_width = width;
  m_height = height;
}

void CDumpDialog::OnDestroy() {
  SaveArchiveLong(m_dumpSize);
  SaveArchiveString(m_startAddress);
  ui::Dialog::OnDestroy();
}

CDumpSaveDlg::CDumpSaveDlg(CScanner& scanner)
    : ui::Dialog(LocalizedTemplate(DumpSaveTemplate())), m_scanner(scanner) {}

void CDumpSaveDlg::ShowText(const std::string& text) {
  ui::ShowMessageBox(window(), text, std::nullopt, ui::MessageBoxStyle{ui::Buttons::Ok});
}

void CDumpSaveDlg::OnInit(intptr_t param) {
  ui::Dialog::OnInit(param);
  // The window's caption serves as the profile section, so it must be read before the values are
  // loaded, and a different caption leads to a different section.
  m_section = ui::GetWindowText(window());
  LoadArchiveString(m_start, m_section, "StartAddress", "");
  LoadArchiveString(m_end, m_section, "EndAddress", "");
  ui::SetWindowText(Item(kIdcSaveStart), m_start.Get());
  ui::SetWindowText(Item(kIdcSaveEnd), m_end.Get());
}

void CDumpSaveDlg::Save() {
  const std::optional<uint32_t> first = ParseHexField(ui::GetWindowText(Item(kIdcSaveStart)), HexMarks::Allowed);
  if (!first) return ShowText(DumpAddressProblem("Start address"));
  const std::optional<uint32_t> last = ParseHexField(ui::GetWindowText(Item(kIdcSaveEnd)), HexMarks::Allowed);
  if (!last) return ShowText(DumpAddressProblem("End address"));
  uint32_t start = *first, end = *last;
  // The two ends may be typed in either order: 2000 and 1000 become the range 1000 to 2000.
  if (start > end) std::swap(start, end);
  const std::string name = RangeFileName(start, end);
  // The key must stay spelled this way, or folders already stored under it would no longer be
  // found.
  LoadArchiveString(m_folder, m_section, "InitalDir", "");
  ui::FileDialogRequest request;
  request.kind = ui::FileDialogKind::Save;
  request.owner = window();
  request.filters = ui::ParseFileFilter(LocString(kFilter));
  request.defaultExtension = "DAT";
  request.initialFolder = m_folder.Get();
  // Plain joining works because the stored folder keeps its trailing slash; with no folder stored,
  // this is just the file name.
  request.fileName = m_folder.Get() + name;
  const std::optional<std::string> path = ui::ShowFileDialog(request);
  // Cancelling the file dialog stores nothing and leaves this dialog open, as does a failed save
  // below.
  if (!path) return;
  if (end != start) {
    std::string reason;
    if (!SaveMemoryRange(m_scanner, start, end, *path, &reason)) return ShowText(reason);
  }
  const size_t slash = path->find_last_of("/\\");
  // "C:/dumps/a.dat" gives "C:/dumps/". A path whose only slash is its first character leaves the
  // folder as it was.
  if (slash != std::string::npos && slash > 0) m_folder.SetValue(path->substr(0, slash + 1));
  char text[16];
  // Stored in a fixed form rather than as typed, and after any swap: 1f00 becomes 00001F00. Eight
  // digits and the terminator fit the 16 bytes.
  std::snprintf(text, sizeof text, "%08X", start);
  m_start.SetValue(text);
  std::snprintf(text, sizeof text, "%08X", end);
  m_end.SetValue(text);
  SaveArchiveString(m_start);
  SaveArchiveString(m_end);
  SaveArchiveString(m_folder);
  EndModal(ui::kIdOk);
}

void CDumpSaveDlg::OnOk() { Save(); }

bool CDumpSaveDlg::OnCommand(int id, uint16_t notification, ui::WindowId control) {
  if (id == kIdcSaveRange && notification == ui::kNotifyClicked) {
    Save();
    return true;
  }
  return ui::Dialog::OnCommand(id, notification, control);
}
