// The checker wizard's sheet and pages.
#include "ui/CheckerWizard.h"

#include <atomic>
#include <cstdio>

#include "Scanner/LocText.h"
#include "Scanner/Scanner.h"
#include "platform/clock.h"
#include "ui/CheckerResources.h"
#include "ui/LocDialog.h"
#include "ui/Login.h"
#include "ui/application.h"
#include "ui/controls.h"
#include "ui/messagebox.h"
#include "ui/paint.h"

namespace {

// One id serves all pages: the sensor and ultrasonic pages let it repeat for drawing, the motor
// page uses it once as a delay. The base class kills it in OnDestroy.
constexpr uintptr_t kPageTimer = 100;
constexpr uint32_t kDrawMs = 100;        // the sensor and ultrasonic pages' pictures
constexpr uint32_t kMotorDelayMs = 1000;  // the motor check begins this long after activation

// The motor check's speeds and modes: the feed motor at 600 with its
// second mode bit, the separation motor at 300 with its first.
constexpr uint16_t kFeedSpeed = 600;
constexpr uint16_t kSeparationSpeed = 300;

// The verdict's type: 27 points bold.
constexpr int kVerdictPoints = 27;
constexpr int kScreenDpi = 96;
constexpr const char* kVerdictFace = "MS UI Gothic";

// The marks in the order of their ids.
constexpr const char* kMarkChecks[kMarkCount] = {kFirmwareCheck, kUssCheck, kSensorCheck, kCmosCheck, kMotorCheck};

// One motor check at a time in the program: its boxes keep the message
// loop running, and the timer must not start another meanwhile.
std::atomic<bool> g_motorCheckBusy{false};

std::string HexByte(uint8_t v) {
  // Room for two digits and the terminator; 10 becomes "0A".
  char text[3];
  std::snprintf(text, sizeof text, "%02X", v);
  return text;
}

// Comparing first spares the control a repaint when a timer or a results message brings the same
// text again.
void SetTextIfChanged(ui::WindowId control, const std::string& text) {
  if (control && ui::GetWindowText(control) != text) ui::SetWindowText(control, text);
}

void ShowBitmap(ui::WindowId control, int bitmap) {
  if (control) ui::SetImage(control, ui::ResourceName(bitmap));
}

}  // namespace

// ------------------------------------------------------------------- base

CCheckTemplatePropertyPage::CCheckTemplatePropertyPage(CheckerContext& context, ui::DialogTemplate t,
                                                       std::unique_ptr<CCheckWorker> worker, bool autoAdvance,
                                                       int markFirst)
    : ui::PropertyPage(LocalizedTemplate(std::move(t))),
      m_context(context),
      m_worker(std::move(worker)),
      m_autoAdvance(autoAdvance),
      m_markFirst(markFirst) {
  // The callback holds this page, so the worker must be at rest before the page goes; the
  // destructor waits for that.
  m_worker->SetShowError([this](const std::string& text) { ShowError(text); });
}

CCheckTemplatePropertyPage::~CCheckTemplatePropertyPage() { m_worker->Wait(); }

void CCheckTemplatePropertyPage::ShowError(const std::string& text) {
  // The owner is the window stored at the last activation, or 0 once the page's window is
  // destroyed. It is atomic, so it can be read from another thread than the one that stores it.
  ui::ShowMessageBox(m_boxOwner.load(), text, std::nullopt, ui::MessageBoxStyle{ui::Buttons::Ok});
}

void CCheckTemplatePropertyPage::OnInit(intptr_t param) {
  ui::PropertyPage::OnInit(param);
  LocalizeDialog(window());
  // Runs when the window exists but before any picture or text is set; RunCheckerWizard uses it on
  // the first page to name the main window.
  if (m_onFirstInit) m_onFirstInit();
  for (int i = 0; i < kMarkCount; ++i) ShowBitmap(Item(m_markFirst + i), kIdbCheckNg);
  OnResultsChanged();
}

// Prepares everything the check relies on before starting it: the box owner and the notification
// must be in place, since a check may report as soon as it runs. The page's earlier result is
// cleared and the display refreshed before Start, so a repeated visit begins without its old mark.
bool CCheckTemplatePropertyPage::OnSetActive() {
  ui::PropertySheet* s = sheet();
  // Only the last page gets a wizard button, Finish. The others move on through their results,
  // Skip or Retry All.
  const bool last = s && s->IndexOf(this) == s->PageCount() - 1;
  if (s) s->SetWizardButtons(last ? ui::kWizardFinish : 0);
  const ui::WindowId page = window();
  m_boxOwner.store(page);
  // Captures the window's id by value and posts, so the check never touches the controls itself;
  // the messages are handled in OnMessage by the window's own thread.
  m_worker->SetNotify([page](uint32_t message, uintptr_t wParam, intptr_t lParam) {
    ui::PostMessage(page, message, wParam, lParam);
  });
  m_worker->ClearOwnResult();
  OnResultsChanged();
  m_worker->Start();
  return true;
}

bool CCheckTemplatePropertyPage::OnKillActive() {
  // The next page starts its check on the same scanner, so this one has to be over first.
  m_worker->Wait();
  return true;
}

void CCheckTemplatePropertyPage::OnDestroy() {
  // The check goes first, while the window it posts to still exists; only then are the box owner
  // and the timer withdrawn.
  m_worker->Wait();
  m_boxOwner.store(0);
  ui::KillTimer(window(), kPageTimer);
  ui::PropertyPage::OnDestroy();
}

void CCheckTemplatePropertyPage::GoToNextPage() {
  ui::PropertySheet* s = sheet();
  if (!s) return;
  const int index = s->IndexOf(this);
  // On the last page, or for a page the sheet does not know, nothing happens.
  if (index >= 0 && index + 1 < s->PageCount()) s->SetActivePage(index + 1);
}

bool CCheckTemplatePropertyPage::OnCommand(int id, uint16_t notification, ui::WindowId control) {
  switch (id) {
    case kIdcSkip: OnSkip(); return true;
    case kIdcRetryAll: OnRetryAll(); return true;
    case kIdcRetry:
      // Retry activates the page that is already active: OnSetActive then clears its result and
      // starts the check again.
      if (sheet()) sheet()->SetActivePage(sheet()->ActiveIndex());
      return true;
    default: return ui::PropertyPage::OnCommand(id, notification, control);
  }
}

void CCheckTemplatePropertyPage::OnSkip() {
  // Raised before the wait, so that a running check can see it and end early, and lowered at the
  // end so that a later run on this page is not skipped too.
  m_worker->SetSkip(true);
  if (m_worker->HasWorker()) {
    // The stopped check records NG; its finished message moves an
    // auto-advancing page on. A page that stays moves on here.
    m_worker->Wait();
    if (!m_autoAdvance) GoToNextPage();
  } else {
    GoToNextPage();
  }
  m_worker->SetSkip(false);
}

void CCheckTemplatePropertyPage::OnRetryAll() {
  // The check that runs stops first, so that what it records is cleared too.
  m_worker->Wait();
  m_worker->ClearAllResults();
  if (sheet()) sheet()->SetActivePage(0);
}

intptr_t CCheckTemplatePropertyPage::OnMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  switch (message) {
    case kMsgCheckFinished: OnCheckFinished(static_cast<uint32_t>(wParam)); return 0;
    case kMsgCheckStatus: OnStatusText(); return 0;
    case kMsgCheckResults: OnResultsChanged(); return 0;
    default: return ui::PropertyPage::OnMessage(message, wParam, lParam);
  }
}

void CCheckTemplatePropertyPage::OnCheckFinished(uint32_t run) {
  // A run that was stopped by leaving the page, or one before a Retry, has
  // nothing more to say: only the page's current run moves it on.
  if (run != m_worker->Run() || !sheet() || sheet()->ActivePage() != this) return;
  // The finished message is sent by the run itself, so its worker may still be winding up; this
  // waits for it before the next page starts.
  m_worker->Wait();
  if (m_autoAdvance) GoToNextPage();
}

void CCheckTemplatePropertyPage::OnStatusText() {
  // Takes all texts that have gathered and shows only the newest. Later messages for texts already
  // taken find the list empty and leave the control as it is.
  const std::vector<std::string> texts = m_worker->TakeStatusTexts();
  if (!texts.empty()) SetTextIfChanged(Item(kIdcCheckStatus), texts.back());
}

// The results are shared by all pages through the context, so each page shows the marks of all
// five checks and not only its own. Whatever is not kResultOk shows as NG.
void CCheckTemplatePropertyPage::OnResultsChanged() {
  SetTextIfChanged(Item(kIdcResultList), m_context.results.FormatText());
  for (int i = 0; i < kMarkCount; ++i)
    ShowBitmap(Item(m_markFirst + i), m_context.results.GetResult(kMarkChecks[i]) == kResultOk ? kIdbCheckOk
                                                                                             : kIdbCheckNg);
}

// ----------------------------------------------------------------- sensor

CPspSensorCheckDlg::CPspSensorCheckDlg(CheckerContext& context)
    : CCheckTemplatePropertyPage(context, SensorCheckTemplate(),
                                 std::make_unique<CSensorCheck>(context.scanner, context.results, context.settings),
                                 true, kIdcSensorMarkFirst) {}

void CPspSensorCheckDlg::OnInit(intptr_t param) {
  CCheckTemplatePropertyPage::OnInit(param);
  // Draws once at once instead of leaving the pictures empty until the first tick.
  OnTimer(kPageTimer);
  ui::SetTimer(window(), kPageTimer, kDrawMs);
}

void CPspSensorCheckDlg::OnTimer(uintptr_t timerId) {
  if (timerId != kPageTimer) return;
  // The cast holds because this page's constructor made the worker as a CSensorCheck; changing one
  // means changing the other.
  const CSensorCheck& check = static_cast<const CSensorCheck&>(Worker());
  const uint32_t live = check.LiveWord();
  const uint32_t detected = check.DetectedMask();
  for (const SensorRow& row : kSensorRows) {
    // The unsigned 1 matters for the first row: bit 31 gives 0x80000000, which a signed int cannot
    // hold.
    const uint32_t bit = 1u << row.bit;
    ShowBitmap(Item(row.liveId), (live & bit) ? row.setBitmap : row.clearBitmap);
    ShowBitmap(Item(row.detectId), (detected & bit) ? kIdbCheckOk : kIdbCheckNg);
  }
}

// ------------------------------------------------------------- ultrasonic

CPspUssCheckDlg::CPspUssCheckDlg(CheckerContext& context)
    : CCheckTemplatePropertyPage(context, UssCheckTemplate(),
                                 std::make_unique<CUssCheck>(context.scanner, context.results, context.settings), true,
                                 kIdcMarkFirst) {}

void CPspUssCheckDlg::OnInit(intptr_t param) {
  CCheckTemplatePropertyPage::OnInit(param);
  // Level and noise are single bytes, so the bars take their values without scaling.
  ui::SetRange(Item(kIdcUssLevelBar), 0, 255);
  ui::SetRange(Item(kIdcUssNoiseBar), 0, 255);
  ShowBitmap(Item(kIdcUssByLevelLamp), kIdbLampDark);
  ShowBitmap(Item(kIdcUssDetectLamp), kIdbLampDark);
  ui::SetTimer(window(), kPageTimer, kDrawMs);
}

void CPspUssCheckDlg::OnTimer(uintptr_t timerId) {
  if (timerId != kPageTimer) return;
  const std::vector<uint8_t> r = static_cast<const CUssCheck&>(Worker()).LastReading();
  // While no complete reading is there, the bars, texts and lamps stay as they are; the indexes
  // below rely on this length.
  if (r.size() < CUssCheck::kReadingSize) return;
  const uint8_t level = r[CUssCheck::kLevelAt], noise = r[CUssCheck::kNoiseAt], flags = r[CUssCheck::kFlagsAt];
  ui::SetPos(Item(kIdcUssLevelBar), level);
  SetTextIfChanged(Item(kIdcUssLevelText), HexByte(level));
  ui::SetPos(Item(kIdcUssNoiseBar), noise);
  SetTextIfChanged(Item(kIdcUssNoiseText), HexByte(noise));
  // The detector's flags: 0x08 found by level, 0x80 a double feed.
  ShowBitmap(Item(kIdcUssByLevelLamp), (flags & CUssCheck::kFlagByLevel) ? kIdbLampLit : kIdbLampDark);
  ShowBitmap(Item(kIdcUssDetectLamp), (flags & CUssCheck::kFlagDoubleFeed) ? kIdbLampLit : kIdbLampDark);
}

// ------------------------------------------------------------------ motor

CPspMotorCheckDlg::CPspMotorCheckDlg(CheckerContext& context)
    : CCheckTemplatePropertyPage(
          context, MotorCheckTemplate(),
          std::make_unique<CCheckWorker>(context.scanner, context.results, context.settings, kMotorCheck, false),
          false, kIdcMarkFirst) {}

bool CPspMotorCheckDlg::OnSetActive() {
  if (!CCheckTemplatePropertyPage::OnSetActive()) return false;
  // The check waits for a timer instead of running here, so activation returns before its boxes
  // open.
  ui::SetTimer(window(), kPageTimer, platform::ScaledDelay(kMotorDelayMs));
  return true;
}

void CPspMotorCheckDlg::OnTimer(uintptr_t timerId) {
  // The id is tested first, so a foreign timer never sets the flag. The exchange tests and sets in
  // one step; a tick that finds it set leaves its timer running and tries again at the next one.
  // Killing the timer below makes the check run once per activation.
  if (timerId != kPageTimer || g_motorCheckBusy.exchange(true)) return;
  ui::KillTimer(window(), kPageTimer);
  RunMotorCheck();
  g_motorCheckBusy.store(false);
}

// Runs each motor while a box asks whether it moves. A No does not end the check: the second motor
// is still tried, and the &= keeps the first answer, so No and then Yes gives a failure. A command
// error ends it at once as failed.
void CPspMotorCheckDlg::RunMotorCheck() {
  CScanner& s = Context().scanner;
  CCheckWorker& w = Worker();
  const ui::MessageBoxStyle yesNo{ui::Buttons::YesNo};
  const std::string caption = LocString(kMotorCheck);
  w.PostStatusText(LocString("Feed motor check."));
  bool passed = true;
  try {
    s.MainMotorOn(kFeedSpeed, false, true);
    passed &= ui::ShowMessageBox(window(), LocString("Feed motor moving?"), caption, yesNo) == ui::Answer::Yes;
    s.MainMotorOff();
    s.DrivePickMotor(kSeparationSpeed, true, false);
    passed &= ui::ShowMessageBox(window(), LocString("Separation motor moving?"), caption, yesNo) == ui::Answer::Yes;
    s.PickMotorOff();
  } catch (CCmdError* e) {
    std::unique_ptr<CCmdError> owned(e);
    ShowError(owned->GetErrorMessage());
    w.SetFailed();
    return;
  }
  w.WaitInterval();
  if (passed) {
    w.SetPassed();
    // This page does not advance by itself, so a pass moves on here, while a failure stays and
    // leaves Retry to the user.
    GoToNextPage();
  } else {
    w.SetFailed();
  }
}

// ------------------------------------------------------------------- CMOS

CPspCmosCheckDlg::CPspCmosCheckDlg(CheckerContext& context)
    : CCheckTemplatePropertyPage(context, CmosCheckTemplate(),
                                 std::make_unique<CCmosCheck>(context.scanner, context.results, context.settings),
                                 true, kIdcMarkFirst) {}

// --------------------------------------------------------------- firmware

CPspFirmwareVersionCheckDlg::CPspFirmwareVersionCheckDlg(CheckerContext& context)
    : CCheckTemplatePropertyPage(
          context, FirmwareCheckTemplate(),
          std::make_unique<CCheckWorker>(context.scanner, context.results, context.settings, kFirmwareCheck, false),
          true, kIdcMarkFirst) {}

bool CPspFirmwareVersionCheckDlg::OnSetActive() {
  // The base class comes first because it clears this page's result; called later, it would wipe
  // the one set below.
  const bool shown = CCheckTemplatePropertyPage::OnSetActive();
  // The ultrasonic sensor's own unit counts only on its model, and not for
  // the checker level.
  const bool dfdSub = m_model != 0 && Context().userLevel != kLevelChecker;
  // The report is composed right here, during the activation, and not by a worker's check. An
  // error is shown in a box before the result is recorded.
  const FirmwareReport report = ComposeFirmwareReport(Context().scanner, Context().settings, dfdSub);
  if (!report.error.empty()) ShowError(report.error);
  if (report.failed) Worker().SetFailed();
  else Worker().SetPassed();
  Worker().PostStatusText(report.text);
  return shown;
}

// ------------------------------------------------------------------ final

CPspFinalPageDlg::CPspFinalPageDlg(CheckerContext& context)
    : CCheckTemplatePropertyPage(
          context, FinalPageTemplate(),
          std::make_unique<CCheckWorker>(context.scanner, context.results, context.settings, "", false), false,
          kIdcMarkFirst) {}

void CPspFinalPageDlg::OnInit(intptr_t param) {
  CCheckTemplatePropertyPage::OnInit(param);
  ui::Font font;
  font.face = kVerdictFace;
  // Points to pixels: 27 * 96 / 72 is 36. The product must come first, since 27 / 72 is 0 in
  // integers.
  font.height = kVerdictPoints * kScreenDpi / 72;
  font.weight = 700;
  ui::SetFont(Item(kIdcVerdict), font);
}

bool CPspFinalPageDlg::OnSetActive() {
  const bool shown = CCheckTemplatePropertyPage::OnSetActive();
  // Composed at each activation: after Retry All the verdict is the new run's.
  const FinalVerdict verdict = ComposeVerdict(Context().scanner, Context().results);
  if (!verdict.error.empty()) ShowError(verdict.error);
  // The scanner's identification appears in the status text only with a passed verdict; the
  // verdict itself is set either way.
  if (verdict.passed) Worker().PostStatusText(Context().scanner.GetIdentification());
  ui::SetWindowText(Item(kIdcVerdict), verdict.text);
  return shown;
}

// ----------------------------------------------------------------- launch

CCheckerSettings CheckerSettingsBeside(const std::filesystem::path& program) {
  return CCheckerSettings::FromFile(SiblingFileAnyCase(program, ".INI"));
}

// Builds the pages, runs them in one modal sheet and returns its result. The bitmaps are
// registered before any page names them, and the model is asked first because it decides on the
// ultrasonic page. The context stands before the pages, which keep a reference to it, so it is
// destroyed after them.
intptr_t RunCheckerWizard(CScanner& scanner, const CheckerLaunch& launch) {
  RegisterCheckerBitmaps();
  const ModelAnswer model = InquireModel(scanner);
  if (!model.error.empty()) ui::ShowMessageBox(0, model.error, std::nullopt, ui::MessageBoxStyle{ui::Buttons::Ok});
  CheckerContext context{scanner, {}, launch.settings, launch.userLevel};
  CPspSensorCheckDlg sensor(context);
  std::unique_ptr<CPspUssCheckDlg> uss;
  // Without the ultrasonic sensor the pointer stays empty and the sheet has five pages instead of
  // six.
  if (model.ultrasonic) uss = std::make_unique<CPspUssCheckDlg>(context);
  CPspMotorCheckDlg motor(context);
  CPspCmosCheckDlg cmos(context);
  CPspFirmwareVersionCheckDlg firmware(context);
  // Has to be set before the sheet runs, as the firmware page reads it when it is activated.
  firmware.m_model = model.ultrasonic ? 1 : 0;
  CPspFinalPageDlg finalPage(context);
  intptr_t result = 0;
  {
    // The sheet only gets pointers to the pages. Its own block ends its life before theirs, and
    // before the wait for the panel below.
    ui::PropertySheet sheet(launch.topLevel ? scanner.GetBoardPartNumber() + " checker" : std::string(), true);
    sheet.AddPage(&sensor);
    if (uss) sheet.AddPage(uss.get());
    sheet.AddPage(&motor);
    sheet.AddPage(&cmos);
    sheet.AddPage(&firmware);
    sheet.AddPage(&finalPage);
    ui::Application* app = ui::Application::Current();
    if (launch.topLevel && app) {
      // The sheet's window is made inside its run: the first page's
      // initialisation names it the main window.
      sensor.m_onFirstInit = [app, &sheet] { app->SetMainWindow(sheet.window()); };
    }
    result = sheet.RunModal(launch.owner);
    // The sheet's window is gone once the run returns, so the application must not keep it as its
    // main window.
    if (launch.topLevel && app) app->SetMainWindow(0);
  }
  scanner.WaitPanelReady();
  return result;
}
