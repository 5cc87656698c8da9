// The Check Imprinter dialog.
#include "ui/CheckImprinterDlg.h"

#include <memory>

#include "Scanner/CmdError.h"
#include "Scanner/LocText.h"
#include "ui/LocDialog.h"
#include "ui/PanelResources.h"
#include "ui/controls.h"
#include "ui/messagebox.h"
#include "ui/paint.h"

namespace {

// The timer's id and its period are independent values that happen to be equal.
constexpr uintptr_t kImprinterPollTimer = 100;
constexpr uint32_t kImprinterPollMs = 100;
constexpr uint8_t kImprinterDischargeMode = 15;

}  // namespace

CCheckImprinterDlg::CCheckImprinterDlg(CScanner& scanner)
    : ui::Dialog(LocalizedTemplate(CheckImprinterTemplate())), m_scanner(scanner) {
  // Done before the window exists, because the first poll in OnInit already sets lamp pictures by
  // name.
  RegisterPanelBitmaps();
}

void CCheckImprinterDlg::OnInit(intptr_t param) {
  ui::Dialog::OnInit(param);
  LocalizeDialog(window());
  // Polled once by hand, so the texts and lamps need not wait for the first tick.
  PollImprinter();
  ui::SetTimer(window(), kImprinterPollTimer, kImprinterPollMs);
}

void CCheckImprinterDlg::OnDestroy() {
  // Stopped before the base class takes the window down, so no poll is started for controls that
  // are going away.
  ui::KillTimer(window(), kImprinterPollTimer);
  ui::Dialog::OnDestroy();
}

void CCheckImprinterDlg::OnTimer(uintptr_t timerId) {
  if (timerId == kImprinterPollTimer) PollImprinter();
}

// The texts are rewritten only when a flag differs from m_shown, while the lamps are set at every
// good read. As m_shown starts empty, a first answer of false and false still writes "Not
// Detected" and "OFF".
void CCheckImprinterDlg::PollImprinter() {
  ImprinterState state;
  try {
    m_scanner.GetImprinterState(state);
  } catch (CCmdError* e) {
    // The texts and lamps keep what the last good read showed.
    delete e;
    return;
  }
  const bool head = state.first, supply = state.second;
  if (!m_shown || m_shown->first != head || m_shown->second != supply) {
    ui::SetWindowText(Item(kIdcImprinterHead), LocString(head ? "Detected" : "Not Detected"));
    ui::SetWindowText(Item(kIdcImprinterSupply), LocString(supply ? "ON" : "OFF"));
    m_shown = state;
  }
  ui::SetImage(Item(kIdcImprinterHeadLamp), ui::ResourceName(head ? kIdbLampLit : kIdbLampDark));
  ui::SetImage(Item(kIdcImprinterSupplyLamp), ui::ResourceName(supply ? kIdbLampLit : kIdbLampDark));
}

bool CCheckImprinterDlg::OnCommand(int id, uint16_t notification, ui::WindowId control) {
  // Other notifications of the same controls go to the base class, so a command runs only on a
  // click.
  if (notification != ui::kNotifyClicked) return ui::Dialog::OnCommand(id, notification, control);
  switch (id) {
    case kIdcImprinterDischarge:
      try {
        m_scanner.SetCheckMode(kImprinterDischargeMode);
      } catch (CCmdError* e) {
        // A refused discharge is dropped without a box, unlike the cartridge command below; the
        // dialog stays open in both cases.
        delete e;
      }
      return true;
    case kIdcImprinterCartridge:
      try {
        m_scanner.LoadPaper();
      } catch (CCmdError* e) {
        std::unique_ptr<CCmdError> error(e);
        ui::ShowMessageBox(window(), error->GetErrorMessage(), std::nullopt, ui::MessageBoxStyle{ui::Buttons::Ok});
      }
      return true;
    case kIdcImprinterClose: EndModal(ui::kIdCancel); return true;
    default: return ui::Dialog::OnCommand(id, notification, control);
  }
}
