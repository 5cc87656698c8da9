// The shading-sheet test's dialog and its worker.
#include "ui/ScanningDlg.h"

#include <memory>
#include <system_error>
#include <vector>

#include "Scanner/CmdError.h"
#include "Scanner/CommandRows.h"
#include "Scanner/Scanner.h"
#include "adjust/LightCurve.h"
#include "adjust/ShadingSheet.h"
#include "ui/LocDialog.h"
#include "ui/Resources.h"
#include "ui/messagebox.h"

namespace {

constexpr uint8_t kResultsDataType = 0x80;
constexpr uint32_t kResultsLength = 16;
// The level scans use the light and dark window codes instead; this one is set for the page scan
// that is saved.
constexpr int32_t kFinalScanCode = 0;
constexpr uint16_t kFinalBits = 8;
constexpr int32_t kFinalEdgeEmphasis = 3;

const char* const kSetSheet = "set front shade sheet";
const char* const kRemoveSheetText = "remove shading Sheet";
const char* const kRemoveSheet = "remove shading sheet";
const char* const kInvalidColorMode = "invalid color mode";

// The text files, in the current folder.
const char* const kWhiteWithSheetFile = "temaeshiro.txt";
const char* const kBlackWithSheetFile = "temaekuro.txt";
const char* const kWhiteAfterFile = "okushiro,txt";
const char* const kBlackAfterFile = "okukuro.txt";
const char* const kMatchedWhiteFile = "afterokushiro.txt";
const char* const kWhiteReferenceFile = "whtie.txt";
const char* const kBlackReferenceFile = "black.txt";
// Written outside the tool (the simplex grey save reads them).
const char* const kOutsideWhiteFile = "white.txt";
const char* const kOutsideBlackFile = "black.txt";

// A text file that cannot be written fails the procedure: its references
// would be missing from the engineer's set without a word.
void Save(const CSumBuf& values, const char* name) {
  // Thrown by pointer, as the command errors are, so that RunProcedure catches it, frees it and
  // shows its text.
  if (!SaveValuesText(values, name)) throw new CCmdError(std::string("cannot write ") + name);
}

}  // namespace

CScanningDlg::CScanningDlg(CScanner& scanner)
    : ui::Dialog(LocalizedTemplate(ScanningTemplate())), m_scanner(scanner) {}

CScanningDlg::~CScanningDlg() {
  // Destroying a std::thread that is still joinable would end the program.
  if (m_worker.joinable()) m_worker.join();
}

intptr_t CScanningDlg::DoModal(ui::WindowId owner) {
  // The texts must be ready before RunModal, because OnInit puts them into the window.
  m_colorText = m_gray ? "Gray" : "Color";
  m_sidesText = m_simplex ? "Simplex" : "Duplex";
  const intptr_t result = RunModal(owner);
  // The dialog can end while the worker is still leaving Work. The queue is emptied only after the
  // join, when nothing can add to it any more.
  if (m_worker.joinable()) m_worker.join();
  m_dataQueue.RemoveAll();
  return result;
}

void CScanningDlg::OnInit(intptr_t param) {
  ui::Dialog::OnInit(param);
  LocalizeDialog(window());
  ui::SetWindowText(Item(kIdcScanningResolution), std::to_string(m_resolution));
  ui::SetWindowText(Item(kIdcScanningSides), m_sidesText);
  ui::SetWindowText(Item(kIdcScanningColor), m_colorText);
  try {
    // The worker starts after the fields are filled. A thread that cannot be created throws
    // std::system_error, and the dialog then ends with kNoWorker and nothing to join.
    m_worker = std::thread(&CScanningDlg::Work, this);
  } catch (const std::system_error&) {
    EndModal(kNoWorker);
    return;
  }
  // Close stays off while the worker runs; kMsgWorkFailed turns it on again, and a success ends
  // the dialog without it.
  ui::EnableWindow(Item(kIdcScanningClose), false);
}

bool CScanningDlg::OnCommand(int id, uint16_t notification, ui::WindowId control) {
  if (id == kIdcScanningClose) {
    EndModal(ui::kIdOk);
    return true;
  }
  return ui::Dialog::OnCommand(id, notification, control);
}

intptr_t CScanningDlg::OnMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (message == kMsgWorkDone) {
    EndModal(ui::kIdOk);
    return 0;
  }
  if (message == kMsgWorkFailed) {
    // The dialog stays open after a failure so that the error text can be read; the user then ends
    // it with Close.
    ui::EnableWindow(Item(kIdcScanningClose), true);
    return 0;
  }
  return ui::Dialog::OnMessage(message, wParam, lParam);
}

// Runs on the worker thread. The outcome is posted, so that EndModal and the button change happen
// on the dialog's own thread.
void CScanningDlg::Work() {
  const int result = RunProcedure();
  ui::PostMessage(window(), result == 0 ? kMsgWorkDone : kMsgWorkFailed);
}

void CScanningDlg::ShowText(const std::string& text) { ui::SetWindowText(Item(kIdcScanningStatus), text); }

// The switch gathers the reference levels its procedure needs, then the common steps set up,
// start, read and save one page scan. A command error at any step skips the rest.
int CScanningDlg::RunProcedure() {
  try {
    switch (m_procedure) {
      case kShadingHsotCorrection:
        CaptureSheetLevels(false);
        // CaptureSheetLevels(false) leaves this matching to its caller. The matched white is what
        // SaveResult uses for a duplex scan.
        MatchBackToFront(m_whiteAfterRemoval, m_whiteWithSheet, m_blackAfterRemoval.GetSize());
        break;
      case kShadingVarnel:
        // The fixed values must reach the scanner before the references are taken, so that the
        // references are measured with them in force.
        FixAdjustValues();
        CaptureReferences();
        break;
      case kShadingScanWithShading:
        CaptureReferences();
        // The references are taken with the sheet still in place. The worker waits at this box
        // until the user has answered, and only then scans the page.
        ui::ShowMessageBox(window(), kRemoveSheet, std::string_view(kRemoveSheet), ui::MessageBoxStyle{});
        break;
      case kShadingOnlyGetData:
        CaptureSheetLevels(true);
        // This procedure only writes the level files: there is no page scan and no BMP.
        return 0;
      default:
        break;
    }
    PrepareSettings();
    SendScanSettings();
    ReadScanData();
    SaveResult();
    return 0;
  } catch (CCmdError* e) {
    std::unique_ptr<CCmdError> error(e);
    ShowText(error->GetErrorMessage());
    return -1;
  }
}

// Takes kShadingLevelScans raw scans under one scan code and averages them into one buffer. The
// scanner object keeps that scan code afterwards.
CSumBuf CScanningDlg::LevelOf(int32_t scanCode) {
  std::vector<CSumBuf> scans(kShadingLevelScans);
  m_scanner.scanCode = scanCode;
  for (CSumBuf& scan : scans) m_scanner.ScanRawLines(scan);
  return AverageLevelScans(scans);
}

// Measures light and dark with the sheet, asks for its removal, then measures both again. The
// order of boxes and scans matters, since each level belongs to the state the user was just asked
// to make.
void CScanningDlg::CaptureSheetLevels(bool toFiles) {
  ui::ShowMessageBox(window(), kSetSheet, std::string_view(kSetSheet), ui::MessageBoxStyle{});
  m_whiteWithSheet = LevelOf(kWindowLight);
  if (toFiles) Save(m_whiteWithSheet, kWhiteWithSheetFile);
  m_blackWithSheet = LevelOf(kWindowDark);
  if (toFiles) Save(m_blackWithSheet, kBlackWithSheetFile);
  ui::ShowMessageBox(window(), kRemoveSheetText, std::string_view(kRemoveSheet), ui::MessageBoxStyle{});
  m_whiteAfterRemoval = LevelOf(kWindowLight);
  if (toFiles) Save(m_whiteAfterRemoval, kWhiteAfterFile);
  m_blackAfterRemoval = LevelOf(kWindowDark);
  if (!toFiles) return;
  Save(m_blackAfterRemoval, kBlackAfterFile);
  // Matching changes m_whiteAfterRemoval, so the level as measured has to be saved above before
  // this call; the matched one then goes to a file of its own.
  MatchBackToFront(m_whiteAfterRemoval, m_whiteWithSheet, m_blackAfterRemoval.GetSize());
  Save(m_whiteAfterRemoval, kMatchedWhiteFile);
}

void CScanningDlg::CaptureReferences() {
  m_scanner.xResolution = static_cast<uint16_t>(m_resolution);
  // Zero in m_gray means colour with three samples per pixel; other values give one sample here.
  m_scanner.samplesPerPixel = m_gray ? 1 : 3;
  m_white = LevelOf(kWindowLight);
  Save(m_white, kWhiteReferenceFile);
  m_black = LevelOf(kWindowDark);
  Save(m_black, kBlackReferenceFile);
}

void CScanningDlg::FixAdjustValues() {
  SetFixedAdjustValues(m_scanner);
  // The call takes no values, so they must already be set in the scanner object.
  m_scanner.SendAdjustData();
}

void CScanningDlg::PrepareSettings() {
  CScanner& s = m_scanner;
  // The level scans leave scanCode at kWindowDark, so it has to be set again before the page scan.
  s.scanCode = kFinalScanCode;
  s.duplex = m_simplex ? 0 : 1;
  s.SetResolution(m_resolution);
  s.bitsPerPixel = kFinalBits;
  if (m_gray == 0) {
    s.samplesPerPixel = 3;
  } else if (m_gray == 1) {
    s.samplesPerPixel = 1;
  } else {
    ShowText(kInvalidColorMode);
    return;
  }
  // The whole sensor, without this model's narrower window: the lines are
  // put in order by their thirds, one per chip.
  s.SetWidth(s.CSetting::GetMaxWidth());
  s.SetLength(s.GetMaxLength());
  s.edgeEmphasis = kFinalEdgeEmphasis;
  s.rawWindow = 0;
}

// The modes and both windows go out before StartScan, which scans with what the device was told
// until then. Window 1 is sent for simplex too.
void CScanningDlg::SendScanSettings() {
  m_scanner.DefineScanMode();
  m_scanner.DefineDropOutScanMode();
  m_scanner.DefineAddonScanMode(1);
  m_scanner.SetWindow(0);
  m_scanner.SetWindow(1);
  m_scanner.StartScan();
}

void CScanningDlg::ReadScanData() {
  m_scanner.ReadImageToQueue(m_dataQueue);
  // The page's results are asked for as the device expects; what they say
  // does not matter here, nor whether it answers.
  try {
    // The command starts as the image read; byte 2 then selects the results, and the three bytes
    // from offset 6 ask for 16 bytes, the same length as the buffer below.
    CCDB_Read cdb(rows::kReadImage.bytes, rows::kReadImage.length);
    cdb.SetByte(2, kResultsDataType);
    cdb.SetTriple(6, kResultsLength);
    CMsgBuffer results(kResultsLength);
    m_scanner.ExecIn(cdb, results);
  } catch (CCmdError* e) {
    // The error came by pointer, so it must be freed even though it is ignored.
    delete e;
  }
}

// Chooses the references by case: simplex grey reads them from files, duplex
// kShadingHsotCorrection takes the levels after the sheet's removal, and the rest use m_white and
// m_black.
void CScanningDlg::SaveResult() {
  const bool colour = m_gray == 0;
  const bool duplex = !m_simplex;
  CMsgBuffer data;
  m_dataQueue.CollectData(data);
  const std::vector<uint8_t> bytes(data.GetData(), data.GetData() + data.GetSize());
  ShadingReferences references{&m_white, &m_black};
  // Declared outside the branch because references may point at them until SaveShadingImage
  // returns.
  CSumBuf outsideWhite, outsideBlack;
  if (!duplex && !colour) {
    // Read from files the engineer keeps: what is there, or nothing.
    const size_t most = 2 * 5616;
    const bool read = ReadReferenceText(kOutsideBlackFile, outsideBlack, most) &&
                      ReadReferenceText(kOutsideWhiteFile, outsideWhite, most);
    // Both files must be readable; if one fails, the pair stays empty, so a white is never used
    // without its black.
    references = read ? ShadingReferences{&outsideWhite, &outsideBlack} : ShadingReferences{};
  } else if (duplex && m_procedure == kShadingHsotCorrection) {
    references = ShadingReferences{&m_whiteAfterRemoval, &m_blackAfterRemoval};
  }
  SaveShadingImage(m_bmpPath, bytes, m_scanner, colour, duplex, references);
}
