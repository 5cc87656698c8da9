// The firmware loader's dialog: the file, the boot command and the
// progress the loader's threads report.
#include "ui/FirmLoadDialog.h"

#include <atomic>
#include <cstdio>

#include "Scanner/CmdError.h"
#include "Scanner/LocText.h"
#include "Scanner/Scanner.h"
#include "adjust/FirmLoad.h"
#include "ui/LocDialog.h"
#include "ui/Login.h"
#include "ui/Resources.h"
#include "ui/WaitDeviceArrival.h"
#include "ui/controls.h"
#include "ui/filedialog.h"
#include "ui/messagebox.h"

namespace {

constexpr uintptr_t kProgressTimer = 100;
constexpr uint32_t kProgressMs = 100;
constexpr const char* kFilter = "MOT File(*.MOT)|*.mot|All Files(*.*)|*.*||";

// The range of both bars, which both counts show: the last total received.
std::atomic<int> g_range{0};

// Makes the text beside a bar, such as "512 / 4096". The total must have arrived first; until then
// it is 0, or the one left by an earlier load.
std::string Counts(int done) {
  char text[48];
  std::snprintf(text, sizeof text, "%d / %d", done, g_range.load());
  return text;
}

}  // namespace

CFirmLoadDialog::CFirmLoadDialog(CScanner& scanner, int32_t userLevel)
    : ui::Dialog(LocalizedTemplate(FirmLoadTemplate())), m_scanner(scanner), m_userLevel(userLevel) {}

// Defined here, where CFirmLoad is a complete type, as deleting m_load requires.
CFirmLoadDialog::~CFirmLoadDialog() = default;

intptr_t CFirmLoadDialog::Run(ui::WindowId owner) {
  const intptr_t result = RunModal(owner);
  // The wait for the device's restart opens only after the loader's dialog has closed, and only if
  // the write reported 1 with automatic reset on.
  if (m_writeResult == 1 && m_autoReset.Get() != 0) {
    CWaitDeviceArrival wait(m_scanner);
    wait.RunModal(owner);
  }
  // The section is filled in OnInit. While it is empty the setting was never loaded, so there is
  // nothing to save back.
  if (!m_section.empty()) SaveArchiveLong(m_autoReset);
  return result;
}

void CFirmLoadDialog::OnInit(intptr_t param) {
  ui::Dialog::OnInit(param);
  // The window's title serves as the profile section. It is read before LocalizeDialog, so that a
  // translated title can't move the settings to another section.
  m_section = ui::GetWindowText(window());
  LoadArchiveLong(m_autoReset, m_section, "AutoReset", 0);
  LoadArchiveString(m_lastFile, m_section, "LastFile", "");
  // Only an administrator gets to see the box, but the stored setting applies at every level,
  // since Run reads the value and not the box.
  if (m_userLevel == kLevelAdministrator) {
    ui::ShowWindow(Item(kIdcAutoReset), true);
    ui::EnableWindow(Item(kIdcAutoReset), true);
  }
  LocalizeDialog(window());

  ui::FileDialogRequest request;
  request.kind = ui::FileDialogKind::Open;
  request.owner = window();
  request.filters = ui::ParseFileFilter(LocString(kFilter));
  request.defaultExtension = "MOT";
  request.fileName = m_lastFile.Get();
  const std::optional<std::string> chosen = ui::ShowFileDialog(request);
  if (!chosen) {
    EndModal(ui::kIdOk);
    return;
  }
  m_path = *chosen;
  m_lastFile.SetValue(m_path);
  SaveArchiveString(m_lastFile);

  if (!m_scanner.IsBootMode()) {
    try {
      // The flag is set only if Boot didn't throw. A scanner already in boot mode skips both
      // calls.
      m_scanner.Boot();
      m_scanner.SetBootModeFlag();
    } catch (CCmdError* e) {
      std::unique_ptr<CCmdError> error(e);
      ui::ShowMessageBox(window(), error->GetErrorMessage(), std::nullopt, ui::MessageBoxStyle{});
      EndModal(ui::kIdOk);
      return;
    }
  }

  // Set before Start, so that the first timer tick finds the loader marked as running and both
  // counts at zero.
  m_running = true;
  m_written = m_compared = 0;
  const ui::WindowId owner = window();
  m_load = std::make_unique<CFirmLoad>(m_scanner, m_path, [owner](const std::string& text, const std::string* caption) {
    ui::ShowMessageBox(owner, text, caption ? std::optional<std::string_view>(*caption) : std::nullopt,
                       ui::MessageBoxStyle{});
  });
  if (!m_load->Start()) {
    // OnOk and OnCancel refuse to close while m_load is set, so a loader that didn't start must
    // not stay there.
    m_load.reset();
    EndModal(ui::kIdOk);
    return;
  }
  ui::SetTimer(window(), kProgressTimer, kProgressMs);
  ui::SetWindowText(Item(kIdcLoadingStatus), "");
  if (m_autoReset.Get() != 0) ui::SetCheck(Item(kIdcAutoReset), 1);
}

bool CFirmLoadDialog::OnCommand(int id, uint16_t notification, ui::WindowId control) {
  if (id == kIdcAutoReset && notification == ui::kNotifyClicked) {
    // Changes the value in memory only; Run writes it to the profile after the dialog has closed.
    m_autoReset.Set(ui::GetCheck(Item(kIdcAutoReset)));
    return true;
  }
  return ui::Dialog::OnCommand(id, notification, control);
}

// While the loader runs, neither Enter, Escape nor the close box ends the
// dialog: a half-written flash would be left behind.
void CFirmLoadDialog::OnOk() {
  if (!m_load) ui::Dialog::OnOk();
}

void CFirmLoadDialog::OnCancel() {
  if (!m_load) ui::Dialog::OnCancel();
}

// Each count is shown as its message comes, so that no status text
// ("... completed.") is on screen ahead of the counts that came before it.
void CFirmLoadDialog::TakeOutput() {
  std::unique_ptr<CMessage> message;
  // Empties the queue on each tick. m_running is tested first, so nothing is taken after the end
  // message.
  while (m_running && m_load->Output().TryGet(message)) {
    if (!message) continue;
    switch (message->GetType()) {
      case kMsgLong: {
        const auto& number = static_cast<const CMessageLong&>(*message);
        if (number.tag == kFirmWrittenTag) {
          // The message carries an increment, not a total: two messages of 256 bring the bar to
          // 512.
          m_written += number.value;
          ui::SetPos(Item(kIdcWriteBar), m_written);
          ui::SetWindowText(Item(kIdcWriteCount), Counts(m_written));
        } else if (number.tag == kFirmComparedTag) {
          m_compared += number.value;
          ui::SetPos(Item(kIdcCompareBar), m_compared);
          ui::SetWindowText(Item(kIdcCompareCount), Counts(m_compared));
        } else if (number.tag == kFirmRangeTag) {
          g_range = number.value;
          ui::SetRange(Item(kIdcWriteBar), 0, number.value);
          ui::SetRange(Item(kIdcCompareBar), 0, number.value);
        }
        break;
      }
      case kMsgEnd: m_running = false; break;
      case kMsgString: {
        const auto& text = static_cast<const CMessageString&>(*message);
        ui::SetWindowText(Item(text.id == kCompareTextId ? kIdcCompareStatus : kIdcLoadingStatus), text.text);
        break;
      }
      default: break;
    }
  }
}

void CFirmLoadDialog::OnTimer(uintptr_t timerId) {
  if (timerId != kProgressTimer || !m_load) return;
  TakeOutput();
  // The end message alone isn't enough: the exit code, result and error are fetched only once the
  // load has ended too. Until then the ticks go on.
  if (m_running || !m_load->LoadEnded()) return;
  ui::KillTimer(window(), kProgressTimer);
  const int exitCode = m_load->LoadExitCode();
  m_writeResult = m_load->WriteResult();
  std::unique_ptr<CCmdError> error = m_load->TakeError();
  // Everything needed has been copied out by now. Dropping the loader lets the dialog close again
  // and makes OnTimer ignore a late tick while the box below is open.
  m_load.reset();
  if (exitCode != 0) {
    EndModal(ui::kIdOk);
    return;
  }
  if (error) {
    ui::ShowMessageBox(window(), error->GetErrorMessage() + "\n\n" + LocString(kLoadAgainText), std::nullopt,
                       ui::MessageBoxStyle{});
  }
  // A load that ran through ends with the cancel id, even if it reported an error; the early ways
  // out end with OK.
  EndModal(ui::kIdCancel);
}
