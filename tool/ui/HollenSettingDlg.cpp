// The engineering settings dialog.
#include "ui/HollenSettingDlg.h"

#include <memory>
#include <vector>

#include "Scanner/CmdError.h"
#include "Scanner/LocText.h"
#include "Scanner/Profile.h"
#include "Scanner/Scanner.h"
#include "ui/AdjustmentDlg.h"
#include "ui/LocDialog.h"
#include "ui/Resources.h"
#include "ui/ScanningDlg.h"
#include "ui/filedialog.h"
#include "ui/messagebox.h"

namespace {

constexpr uint8_t kHollenFeeder = 16;
constexpr int32_t kHollenGrey = 2;
constexpr int32_t kHollenColour = 5;
// The resolution box's positions, and what no choice means.
constexpr uint16_t kHollenResolutions[] = {100, 200, 300, 600};
constexpr uint16_t kHollenUnchosenResolution = 600;
// The sides box sorts its two names: "Duplex" comes first.
constexpr int kHollenDuplexPosition = 0;
constexpr int kHollenSimplexPosition = 1;

constexpr const char* kHollenTiffFilter = "Tiff File(*.TIF)|*.tif|All Files(*.*)|*.*||";
constexpr const char* kHollenBmpFilter = "Bmp File(*.bmp)|*.bmp|All Files(*.*)|*.*||";
// The section without a name.
const std::string kHollenNoSection;

// The names stay English: the positions follow their order.
void hollenAddSorted(ui::WindowId combo, const std::string& text) {
  // The new text goes behind every item that is not greater, compared by character code. "Simplex"
  // enters the empty box at 0; "Duplex" is then smaller than the first item, so it takes 0 and
  // moves "Simplex" to 1.
  const std::vector<std::string> items = ui::GetItems(combo);
  int at = 0;
  while (at < static_cast<int>(items.size()) && items[static_cast<size_t>(at)] <= text) ++at;
  ui::InsertItem(combo, at, text);
}

void hollenBox(ui::WindowId owner, const std::string& text) {
  ui::ShowMessageBox(owner, text, std::nullopt, ui::MessageBoxStyle{ui::Buttons::Ok});
}

}  // namespace

CHollenSettingDlg::CHollenSettingDlg(CScanner& scanner)
    : ui::Dialog(LocalizedTemplate(HollenSettingTemplate())), m_scanner(scanner) {}

// Frees an error that TestScanProc left and RawTestScan did not take over; deleting null does
// nothing.
CHollenSettingDlg::~CHollenSettingDlg() { delete m_testScanError; }

// UpdateData runs this exchange. The methods here call it with true, which copies the controls
// into the three choice members.
void CHollenSettingDlg::DoDataExchange(ui::DataExchange& dx) {
  dx.Radio(kIdcHollenColor, m_colorChoice);
  dx.Choice(kIdcHollenResolution, m_resolutionChoice);
  dx.Choice(kIdcHollenSides, m_sidesChoice);
}

void CHollenSettingDlg::OnInit(intptr_t param) {
  ui::Dialog::OnInit(param);
  LocalizeDialog(window());
  ShowColorMode();
  FillResolutions();
  FillSides();
  // Has to come after the three fill steps: it takes the positions they selected into the members,
  // which would otherwise still hold their defaults.
  UpdateData(true);
  // The shading option has no member in the data exchange; ShadingProcedure asks the buttons
  // themselves when a scan needs it.
  ui::CheckRadioButton(window(), kIdcHollenScanWithShading, kIdcHollenVarnel, kIdcHollenNoOption);
}

// Shows any composition other than kHollenColour as grey.
void CHollenSettingDlg::ShowColorMode() {
  const int chosen = m_scanner.composition == kHollenColour ? kIdcHollenColor : kIdcHollenGray;
  ui::CheckRadioButton(window(), kIdcHollenColor, kIdcHollenGray, chosen);
}

void CHollenSettingDlg::FillResolutions() {
  const ui::WindowId box = Item(kIdcHollenResolution);
  // The first position stands for a resolution the box does not offer: 300 selects position 2,
  // while 240 matches nothing and shows 100.
  int chosen = 0;
  for (int i = 0; i < static_cast<int>(std::size(kHollenResolutions)); ++i) {
    ui::InsertItem(box, i, std::to_string(kHollenResolutions[i]));
    if (i > 0 && m_scanner.xResolution == kHollenResolutions[i]) chosen = i;
  }
  ui::SetCurSel(box, chosen);
}

void CHollenSettingDlg::FillSides() {
  const ui::WindowId box = Item(kIdcHollenSides);
  // The order of these two calls does not matter, but the texts do: the selection below and Apply
  // rely on the positions the sorting gives them.
  hollenAddSorted(box, "Simplex");
  hollenAddSorted(box, "Duplex");
  if (m_scanner.windowMode == kHollenFeeder) {
    ui::EnableWindow(box, true);
    ui::SetCurSel(box, m_scanner.duplex == 1 ? kHollenDuplexPosition : kHollenSimplexPosition);
  } else {
    m_scanner.duplex = 0;
    ui::SetCurSel(box, 0);
    ui::EnableWindow(box, false);
  }
}

// What the controls show now, not what they showed when last read.
void CHollenSettingDlg::Apply() {
  UpdateData(true);
  CScanner& s = m_scanner;
  // Feeder mode is set whatever mode the record held before, and the front side's drop-out,
  // emphasis and emboss settings are cleared with it.
  s.windowMode = kHollenFeeder;
  s.frontDropOutColor = 0;
  s.frontEmphasisColor = 0;
  s.frontEmbossFlag = 0;
  const bool grey = m_colorChoice == 1;
  // Composition and samples per pixel must change together: grey goes with one sample, colour with
  // three.
  s.composition = grey ? kHollenGrey : kHollenColour;
  s.samplesPerPixel = grey ? 1 : 3;
  // The position is -1 without a choice, so it is checked before it indexes the table. Position 1
  // gives 200; no choice gives 600.
  const bool chosen = m_resolutionChoice >= 0 && m_resolutionChoice < static_cast<int>(std::size(kHollenResolutions));
  s.xResolution = chosen ? kHollenResolutions[m_resolutionChoice] : kHollenUnchosenResolution;
  s.duplex = m_sidesChoice == kHollenDuplexPosition ? 1 : 0;
}

void CHollenSettingDlg::OnOk() {
  Apply();
  EndModal(ui::kIdOk);
}

// Runs one of the static procedures below in a modal progress dialog. The argument travels as
// void* and each procedure casts it back to CHollenSettingDlg, so it must be this object.
void CHollenSettingDlg::RunInProgress(uint32_t (*procedure)(void*)) {
  CAdjustmentDlg progress(m_scanner);
  progress.m_procedure = procedure;
  progress.m_argument = this;
  progress.RunModal(window());
}

// Static because the progress dialog takes a plain function pointer. This procedure and the next
// four catch nothing, so a command error passes to whoever called them; TestScanProc is the
// exception.
uint32_t CHollenSettingDlg::AdjustSensorsProc(void* d) {
  static_cast<CHollenSettingDlg*>(d)->m_scanner.AdjustSensors();
  return 0;
}
uint32_t CHollenSettingDlg::AdjustLedProc(void* d) {
  static_cast<CHollenSettingDlg*>(d)->m_scanner.AdjustLED();
  return 0;
}
uint32_t CHollenSettingDlg::AdjustAnaproProc(void* d) {
  static_cast<CHollenSettingDlg*>(d)->m_scanner.AdjustAnapro();
  return 0;
}
uint32_t CHollenSettingDlg::CheckShadingProc(void* d) {
  static_cast<CHollenSettingDlg*>(d)->m_scanner.CheckShadingLevels();
  return 0;
}
uint32_t CHollenSettingDlg::ConnectCheckProc(void* d) {
  static_cast<CHollenSettingDlg*>(d)->m_scanner.CheckSensorConnection();
  return 0;
}

// A command error is kept for the dialog to show once the progress dialog
// has closed.
uint32_t CHollenSettingDlg::TestScanProc(void* d) {
  auto* dialog = static_cast<CHollenSettingDlg*>(d);
  try {
    dialog->m_scanner.TestScanRaw(dialog->m_testScanPath);
  } catch (CCmdError* e) {
    // The pointer's ownership moves to the dialog here; RawTestScan shows and frees it, or else
    // the destructor frees it.
    dialog->m_testScanError = e;
  }
  return 0;
}

// The resolution box is dealt with first because it reports selection changes, not clicks. The
// adjustment buttons only pick a procedure and share the steps after the switch; the other cases
// return by themselves, so the procedure is set when those steps run.
bool CHollenSettingDlg::OnCommand(int id, uint16_t notification, ui::WindowId control) {
  if (id == kIdcHollenResolution) {
    if (notification == ui::kNotifySelChange) UpdateData(true);
    return true;
  }
  if (notification != ui::kNotifyClicked) return ui::Dialog::OnCommand(id, notification, control);
  uint32_t (*procedure)(void*) = nullptr;
  switch (id) {
    case kIdcHollenAllAdjust: procedure = &AdjustSensorsProc; break;
    case kIdcHollenLightAdjust: procedure = &AdjustLedProc; break;
    case kIdcHollenAnaproAdjust: procedure = &AdjustAnaproProc; break;
    case kIdcHollenShadingAdjust: procedure = &CheckShadingProc; break;
    case kIdcHollenConnectCheck:
      // With the settings as they are: nothing of the dialog is applied.
      RunInProgress(&ConnectCheckProc);
      return true;
    case kIdcHollenTestScan: RawTestScan(); return true;
    case kIdcHollenTestScan2: ShadingSheetTestScan(); return true;
    default: return ui::Dialog::OnCommand(id, notification, control);
  }
  // The adjustments work from the scanner's settings record, so the dialog's choices have to be in
  // it before the procedure starts.
  Apply();
  RunInProgress(procedure);
  return true;
}

// Both test scans share one profile value, so a path chosen for a TIFF is also the next suggestion
// for a bitmap.
std::string CHollenSettingDlg::ChooseFile(const char* extension, const char* filter) {
  CTovArchiveString file;
  LoadArchiveString(file, kHollenNoSection, kFileKey, "");
  ui::FileDialogRequest request;
  request.kind = ui::FileDialogKind::Save;
  request.owner = window();
  request.defaultExtension = extension;
  request.fileName = file.Get();
  request.filters = ui::ParseFileFilter(LocString(filter));
  const std::optional<std::string> chosen = ui::ShowFileDialog(request);
  // Cancelling returns before the profile is touched, and both callers take the empty path as the
  // sign to stop.
  if (!chosen) return {};
  file.SetValue(*chosen);
  SaveArchiveString(file);
  return *chosen;
}

void CHollenSettingDlg::RawTestScan() {
  // The duplex test below looks at the record, not at the box, so the choices are applied first.
  Apply();
  if (m_scanner.duplex == 1) {
    hollenBox(window(), "Duplex is not support");
    return;
  }
  m_scanner.duplex = 0;
  const std::string path = ChooseFile("tif", kHollenTiffFilter);
  if (path.empty()) return;
  m_testScanPath = path;
  // Drops any earlier error, so that the test after the run sees only what this scan reported.
  delete m_testScanError;
  m_testScanError = nullptr;
  RunInProgress(&TestScanProc);
  if (m_testScanError) {
    // The local pointer takes the error over and the member is cleared before the box opens, so
    // the destructor cannot free it a second time.
    std::unique_ptr<CCmdError> error(m_testScanError);
    m_testScanError = nullptr;
    hollenBox(window(), error->GetErrorMessage());
  }
}

// Goes through the option buttons in the table's order and returns the shading procedure of the
// first one that is checked. With none checked the result is the same as for the no-option button.
int CHollenSettingDlg::ShadingProcedure() const {
  struct Option {
    int id;
    int procedure;
  };
  static constexpr Option kOptions[] = {
      {kIdcHollenScanWithShading, kShadingScanWithShading}, {kIdcHollenOnlyShadingData, kShadingOnlyGetData},
      {kIdcHollenNoOption, kShadingNoOption},               {kIdcHollenHsot, kShadingHsotCorrection},
      {kIdcHollenVarnel, kShadingVarnel},
  };
  for (const Option& o : kOptions)
    if (ui::GetCheck(Item(o.id)) == 1) return o.procedure;
  return kShadingNoOption;
}

// Does not call Apply: colour, sides, resolution and shading procedure go to the capture dialog's
// own members. Only fullLength is set in the scanner's record here.
void CHollenSettingDlg::ShadingSheetTestScan() {
  m_scanner.fullLength = 1;
  UpdateData(true);
  const std::string path = ChooseFile("bmp", kHollenBmpFilter);
  if (path.empty()) return;
  CScanningDlg capture(m_scanner);
  capture.m_bmpPath = path;
  capture.m_gray = m_colorChoice;
  capture.m_procedure = ShadingProcedure();
  // Without a choice this scan is refused, where Apply would fall back to simplex and 600.
  if (m_sidesChoice < 0) {
    hollenBox(window(), "select side");
    return;
  }
  capture.m_simplex = m_sidesChoice == kHollenDuplexPosition ? 0 : 1;
  if (m_resolutionChoice < 0 || m_resolutionChoice >= static_cast<int>(std::size(kHollenResolutions))) {
    hollenBox(window(), "select resolution");
    return;
  }
  capture.m_resolution = kHollenResolutions[m_resolutionChoice];
  capture.DoModal(window());
}
