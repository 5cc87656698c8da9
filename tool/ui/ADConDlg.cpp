// The AD converter monitor's glue.
#include "ui/ADConDlg.h"

#include <cstdio>
#include <cstdlib>

#include "Scanner/CmdError.h"
#include "Scanner/Scanner.h"
#include "ui/LocDialog.h"
#include "ui/MonitorResources.h"

// Polls the scanner's AD converter and shows averaged channel values. A timer started in OnInit
// drives ReadOnce, which adds each reply to m_history and writes the averages into the channel
// controls. m_depth links the parts: it is loaded from the profile, changed by OnDepthTyped,
// applied at the next reading when the history is trimmed, and saved in OnDestroy. Command
// failures arrive as CCmdError pointers, which the catching method must delete.
void CAdHistory::Add(const uint8_t* reply, size_t length, int32_t depth) {
  const uint32_t old = m_bytes.GetSize();
  m_bytes.SetSize(old + static_cast<uint32_t>(length));
  for (size_t i = 0; i < length; ++i) m_bytes[old + static_cast<uint32_t>(i)] = reply[i];
  // A negative depth counts as 0 and keeps nothing. With 16-byte replies and depth 3, keep is 48,
  // so a fourth reply makes 64 bytes and the oldest 16 are dropped.
  const size_t keep = static_cast<size_t>(depth < 0 ? 0 : depth) * length;
  if (m_bytes.GetSize() <= keep) return;
  const uint32_t drop = m_bytes.GetSize() - static_cast<uint32_t>(keep);
  // The tail to keep lies inside m_bytes itself, so it is copied out before m_bytes is
  // overwritten.
  CMsgBuffer kept;
  kept.Assign(m_bytes.GetData() + drop, static_cast<uint32_t>(keep));
  m_bytes.Assign(kept.GetData(), kept.GetSize());
}

std::vector<uint8_t> CAdHistory::Averages() const {
  if (m_bytes.GetSize() < kAdChannels) return {};
  CByteArray out(kAdChannels);
  m_bytes.AverageColumns(out);
  return std::vector<uint8_t>(out.GetData(), out.GetData() + out.GetSize());
}

std::string AdChannelText(uint8_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02Xh", value);
  return text;
}

CADConDlg::CADConDlg(CScanner& scanner)
    : ui::Dialog(LocalizedTemplate(AdConTemplate())), m_scanner(scanner) {}

void CADConDlg::OnInit(intptr_t param) {
  ui::Dialog::OnInit(param);
  // The profile section is the English caption, whatever the language.
  m_caption = ui::GetWindowText(window());
  // Must come after the caption is stored, since translating the window may change the text that
  // names the profile section.
  LocalizeDialog(window());
  const int32_t depth = LoadArchiveLong(m_depth, m_caption, kDepthKey, kDepthDefault);
  // A profile value outside the range would show nothing or average too far.
  if (depth < kDepthLeast || depth > kDepthMost) m_depth.Set(kDepthDefault);
  const ui::WindowId spin = Item(kIdcAdConDepthSpin);
  ui::SetBuddy(spin, Item(kIdcAdConDepth));
  ui::SetRange(spin, kDepthLeast, kDepthMost);
  ui::SetPos(spin, m_depth.Get());
  ui::SetWindowText(Item(kIdcAdConDepth), std::to_string(m_depth.Get()));
  ui::SetTimer(window(), kReadingTimer, kReadingPeriodMs);
}

void CADConDlg::OnDestroy() {
  // The timer goes first, so no further reading is started while the dialog closes.
  ui::KillTimer(window(), kReadingTimer);
  SaveArchiveLong(m_depth);
  if (m_monitor) {
    // The scanner is not left in monitor mode after the dialog. A failure is dropped here so that
    // the base class still gets its OnDestroy.
    try {
      m_scanner.EnableAdMonitor(false);
    } catch (CCmdError* e) {
      delete e;
    }
  }
  ui::Dialog::OnDestroy();
}

void CADConDlg::OnTimer(uintptr_t timerId) {
  if (timerId == kReadingTimer) ReadOnce();
}

void CADConDlg::ReadOnce() {
  CMsgBuffer reply;
  try {
    m_scanner.ReadAdConverter(reply);
  } catch (CCmdError* e) {
    delete e;
    // A failed reading adds nothing to the history and leaves the shown values; the next tick
    // tries again.
    return;
  }
  m_history.Add(reply.GetData(), reply.GetSize(), m_depth.Get());
  const std::vector<uint8_t> averages = m_history.Averages();
  for (size_t n = 0; n < averages.size(); ++n) {
    // The channel controls must have consecutive ids, in channel order.
    const ui::WindowId text = Item(kIdcAdConFirstChannel + static_cast<int>(n));
    const std::string shown = AdChannelText(averages[n]);
    if (ui::GetWindowText(text) != shown) ui::SetWindowText(text, shown);
  }
}

// A number outside the range, or none, puts the depth back into the edit.
void CADConDlg::OnDepthTyped() {
  const ui::WindowId edit = Item(kIdcAdConDepth);
  const std::string text = ui::GetWindowText(edit);
  char* end = nullptr;
  const long n = std::strtol(text.c_str(), &end, 10);
  // The whole text must be a number: for "12x" end stops at the x, and for an empty text it stays
  // at the start. A number too large for long is clamped by strtol and then fails the range test.
  const bool number = end != text.c_str() && *end == '\0';
  if (!number || n < kDepthLeast || n > kDepthMost) {
    ui::SetWindowText(edit, std::to_string(m_depth.Get()));
    return;
  }
  m_depth.Set(static_cast<int32_t>(n));
  ui::SetPos(Item(kIdcAdConDepthSpin), m_depth.Get());
}

// The check box shows the switch as it stands after the command: when the
// command fails the switch, and so the box, stays as it was.
void CADConDlg::ToggleMonitor() {
  const bool on = m_monitor == 0;
  try {
    m_scanner.EnableAdMonitor(on);
    m_monitor = on ? 1 : 0;
  } catch (CCmdError* e) {
    delete e;
  }
  ui::SetCheck(Item(kIdcAdConSwitch), m_monitor);
}

bool CADConDlg::OnCommand(int id, uint16_t notification, ui::WindowId control) {
  switch (id) {
    case kIdcAdConDepth:
      if (notification == ui::kNotifyChanged) OnDepthTyped();
      return true;
    case kIdcAdConSwitch:
      if (notification == ui::kNotifyClicked) ToggleMonitor();
      return true;
    case kIdcAdConClose:
      if (notification == ui::kNotifyClicked) EndModal(ui::kIdCancel);
      return true;
    default:
      return ui::Dialog::OnCommand(id, notification, control);
  }
}
