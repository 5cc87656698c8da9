// The driver's panel operations: the panel's life, its state, and the
// settings that travel between the tags and the panel's controls.
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "core/MakerFolders.h"
#include "core/SDK_DRIVERC.h"
#include "core/TovPanel.h"
#include "core/TraceLog.h"
#include "kit/pixerr.h"
#include "kit/translate.h"
#include "platform/clock.h"
#include "ui/window.h"

namespace {

// Stands for every tag in SendSettingsToPanel and SendControlStates, so a single tag numbered 0
// cannot be asked for.
constexpr uint16_t kAllTags = 0;
constexpr uint16_t kScanPanelTagBrightness = 1282;
constexpr uint16_t kScanPanelTagContrast = 1281;
constexpr uint16_t kTagScanningSide = 2122;
constexpr uint16_t kTagPageSize = 1294;
constexpr uint16_t kTagResolution = 282;
constexpr uint16_t kTagPreScan = 1807;
constexpr int kRequestControlState = 6;
constexpr int kRequestReset = 16;
constexpr int kRequestWaitingForPaper = 18;
constexpr int kRequestBeforeDestroy = 24;
constexpr int kSendAll = 23;
constexpr int kShowNoActivate = 8;
// The PanelMode values.
constexpr long kPanelModeNever = 0;
constexpr long kPanelModeAuto = 1;
// Serves twice in ShowScanPanel: as the distance at which the cursor counts as near the panel, and
// as the gap left between the two after the move.
constexpr int kMoveMargin = 64;
constexpr long kFrontWindow = 1;

// The values index the table in LabelText, so a new label must go in at the same position in both
// lists.
enum Label { kLabelBrightness, kLabelContrast, kLabelManual, kLabelAutomatic, kLabelPaperSource,
             kLabelPageSize, kLabelResolution, kLabelPrescan };

const std::string& LabelText(Label label) {
  // The table is built on the first call and kept for the life of the process. A later change of
  // the translation therefore does not reach it, and the c_str pointers taken from it stay valid.
  static const std::vector<std::string> labels = [] {
    const char* const english[] = {"Brightness", "Contrast", "Manual", "Automatic",
                                   "Paper source", "Page Size", "Dots per inch", "Prescan"};
    std::vector<std::string> out;
    for (const char* e : english) out.push_back(kit::TranslateText(e));
    return out;
  }();
  return labels[label];
}

constexpr const char* kBrightnessNames[] = {"Brightness", "BrightnessEx", "BrightnessFront",
                                            "BrightnessBack", "BrightnessManual",
                                            "BrightnessManualFront", "BrightnessManualBack"};
constexpr const char* kContrastNames[] = {"Contrast", "ContrastEx", "ContrastFront",
                                          "ContrastBack", "ContrastManual",
                                          "ContrastManualFront", "ContrastManualBack"};

template <size_t N>
bool NameIn(const std::string& name, const char* const (&names)[N]) {
  // The match is exact, case included. An empty name, which SendControlStates uses for a tag it
  // could not name, matches none of the entries.
  for (const char* n : names)
    if (name == n) return true;
  return false;
}

// Runs with Window at `window`, and back at what it was afterwards.
class WindowScope {
 public:
  // The current window is read before the new one is selected. The destructor also runs when a tag
  // call throws, so an error inside the scope still restores the former window.
  WindowScope(SDK_DRIVERC& d, long window) : d_(d), previous_(d.CurrentWindow()) {
    d_.SelectWindow(window);
  }
  ~WindowScope() { d_.SelectWindow(previous_); }
  WindowScope(const WindowScope&) = delete;
  WindowScope& operator=(const WindowScope&) = delete;

 private:
  SDK_DRIVERC& d_;
  long previous_;
};

// The control states of one send, built from the tags and handed to the
// panel one request at a time.
class ControlSender {
 public:
  ControlSender(TovPanelC& panel, int flags) : panel_(panel), flags_(flags) {}

  void Value(int id, long value, bool enabled, const std::string* label) {
    Send(id, 0, static_cast<intptr_t>(value), false, enabled, label);
  }
  // The text crosses as a pointer in the field that otherwise holds a number. The caller's string
  // has to outlive the call, which a temporary in the argument list does.
  void Text(int id, int current, const std::string& text, bool enabled, const std::string* label) {
    Send(id, current, reinterpret_cast<intptr_t>(text.c_str()), true, enabled, label);
  }
  // A control that shows one value of a tag: checked when the tag has it.
  void Choice(int id, bool checked, bool enabled, const std::string& label) {
    Send(id, checked ? 1 : 0, checked ? 1 : 0, false, enabled, &label);
  }

 private:
  void Send(int id, int current, intptr_t textOrValue, bool isText, bool enabled,
            const std::string* label) {
    PanelControlState state{};
    state.size = sizeof state;
    state.id = id;
    // The text bit tells the receiver how to read textOrValue: as a string pointer when set, as a
    // plain number when clear. The flags of the whole send are kept beside it.
    state.flags = static_cast<uint32_t>(flags_) | (isText ? kPanelTextValue : 0);
    state.current = current;
    state.textOrValue = textOrValue;
    state.enabled = enabled ? 1 : 0;
    state.label = label ? label->c_str() : nullptr;
    // The state is a local record passed by address, so it is valid only until Notify returns.
    panel_.Notify(0, kRequestControlState, 0, reinterpret_cast<intptr_t>(&state));
  }
  TovPanelC& panel_;
  int flags_;
};

// The tag that holds the brightness or contrast value the panel shows, and
// whether the panel may offer it now (the tag's own panel gate).
struct LevelSource {
  SDKTagBaseC& tag;
  bool panelEnabled;
};

// Picks the first usable tag in a fixed order: the Ex tag, then the manual tag, then the front
// one, which is returned even when disabled so that the panel has something to show greyed.
// ReceiveSettings follows the same order of preference, which keeps a change going to the tag
// whose value is on display.
template <class Ex, class Manual>
LevelSource ValueSource(Ex& ex, Manual& manual, SDKTagBaseC& front) {
  if (ex.IsEnabled()) return {ex, ex.IsPanelEnabled()};
  if (manual.IsEnabled()) return {manual, manual.IsPanelAdjustable()};
  return {front, front.IsEnabled()};
}

// A tag's value read for the panel; a tag that cannot answer shows 0.
long LongOf(SDKTagBaseC& tag) {
  try {
    return tag.GetLongValue(0);
  } catch (int) {
    return 0;
  }
}

// Sends the four controls of one level: label, value, and the manual and automatic choices.
// Exactly one of the two choices is checked. While automatic is on, the value control gets the
// word for it instead of a number, and the source tag is not read.
template <class Auto>
void SendLevel(ControlSender& send, LevelSource source, Auto& autoTag, int labelId, int valueId,
               int manualId, int autoId, Label label) {
  const bool automatic = LongOf(autoTag) != 0;
  // The two choices follow the automatic tag's own gate, not the level's, so the user can still
  // switch modes while the value control is disabled.
  const bool autoEnabled = autoTag.IsPanelAdjustable();
  send.Value(labelId, 0, source.panelEnabled, &LabelText(label));
  if (automatic) {
    send.Text(valueId, 0, kit::TranslateText("Auto"), source.panelEnabled, &LabelText(label));
  } else {
    send.Value(valueId, LongOf(source.tag), source.panelEnabled, &LabelText(label));
  }
  send.Choice(manualId, !automatic, autoEnabled, LabelText(kLabelManual));
  send.Choice(autoId, automatic, autoEnabled, LabelText(kLabelAutomatic));
}

// The number a tag message carries for a tag: its cached number once the
// driver has started, else its own.
uint16_t MessageNumber(const SDK_DRIVERC& d, const SDKTagBaseC& tag) {
  // Tags are matched by address, not by number. A cached number of 0 counts as none, and the tag's
  // own number is used then.
  for (size_t i = 0; i < d.TagCount(); ++i)
    if (d.TagAt(i) == &tag && d.CachedNumberAt(i) != 0) return d.CachedNumberAt(i);
  return tag.GetNumber();
}

// The message class follows the tag's type: rational and ASCII have their own, and all other types
// travel as a long. A read that throws passes through to the caller, which skips the tag.
SDKMsgPtr TagMessage(uint16_t number, SDKTagBaseC& tag) {
  switch (tag.GetType()) {
    case PIX_TYPE_RATIONAL: return std::make_unique<SDKMsgTagRatC>(number, tag.GetRatValue(0));
    case PIX_TYPE_ASCII: return std::make_unique<SDKMsgTagAsciiC>(number, tag.GetAsciiValue());
    default: return std::make_unique<SDKMsgTagLongC>(number, tag.GetLongValue(0));
  }
}

}  // namespace

void DriverMembersC::PanelDeleter::operator()(TovPanelC* panel) const { delete panel; }

void SDK_DRIVERC::CreatePanelObject(const char* dialogFile) {
  DriverMembersC& m = *m_pMembers;
  // The plain pointer is cleared first because the other methods test it to see whether there is a
  // panel. While the old object is being replaced, they find none rather than one that is going
  // away.
  m.m_pTovPanel = nullptr;
  m.m_pTovPanelOwner.reset(new TovPanelC(this, dialogFile));
  m.m_pTovPanel = m.m_pTovPanelOwner.get();
}

void SDK_DRIVERC::DeletePanelObject() {
  DriverMembersC& m = *m_pMembers;
  m.m_pTovPanel = nullptr;
  m.m_pTovPanelOwner.reset();
}

// Opens the window of an existing panel object and returns what Create answered. With no panel
// object, or with a window already open, it does nothing and returns 0.
int SDK_DRIVERC::CreateScanPanel(const int* state) {
  DriverMembersC& m = *m_pMembers;
  TovPanelC* panel = m.m_pTovPanel;
  if (!panel) {
    WriteTrace("CreateScanPanel skipped");
    return 0;
  }
  if (panel->WindowHandle()) return 0;
  panel->SendScannerInfo();
  WriteTrace("CreateScanPanel");
  std::string section;
  GetDriverModuleBaseName(section);
  panel->SetUserData(m.m_nPanelUserData);
  const int created = panel->Create((section + ".DLG").c_str(), state);
  // The new window has no values yet, so all settings are sent before it may be shown. The result
  // is ignored: a send refused by the gates does not change the return value.
  SendSettingsToPanel(kAllTags, kSendAll);
  // DestroyScanPanel left a nonzero tick if the window was visible when it was closed. The panel
  // then reappears without an activating show type and without the move away from the cursor.
  if (m.m_dwPanelVisibleTick) ShowScanPanel(kShowNoActivate, false);
  NotifyPanelFlag18(0);
  return created;
}

int SDK_DRIVERC::DestroyScanPanel() {
  DriverMembersC& m = *m_pMembers;
  TovPanelC* panel = m.m_pTovPanel;
  if (!panel) {
    WriteTrace("DestroyScanPanel skipped");
    return 0;
  }
  WriteTrace("DestroyScanPanel");
  // The handle is taken and the notice sent while the window still exists. Visibility must also be
  // read before Destroy, since CreateScanPanel relies on it later.
  const uintptr_t window = panel->WindowHandle();
  panel->Notify(window, kRequestBeforeDestroy, 0, 0);
  // A tick count of 0 would read as "not visible".
  m.m_dwPanelVisibleTick = window && ui::IsShown(window) ? std::max(platform::TickCount(), 1u) : 0;
  return panel->Destroy();
}

// Shows the panel with the given type, first moving it off the cursor if asked. The move needs one
// of three show types, an open window, and either the TWAIN bridge or the move-away option.
// Whatever becomes of the move, Show is still called.
int SDK_DRIVERC::ShowScanPanel(int type, bool move) {
  DriverMembersC& m = *m_pMembers;
  TovPanelC* panel = m.m_pTovPanel;
  if (!panel) return 0;
  WriteTrace("ShowScanPanel");
  const uintptr_t window = panel->WindowHandle();
  const bool movingType = type == 1 || type == 5 || type == kShowNoActivate;
  if (move && movingType && window && (IsTwainBridge() || m.m_bPanelMoveAway)) {
    const std::optional<ui::Rect> placed = ui::GetWindowRect(window);
    const ui::Point cursor = ui::GetCursorPos();
    if (placed) {
      const ui::Rect r = *placed;
      TraceFormat("ShowScanPanel: cursor=(%d, %d), panel=(%d, %d)-(%d, %d)", cursor.x, cursor.y,
                  r.left, r.top, r.right, r.bottom);
      const bool near = cursor.x >= r.left - kMoveMargin && cursor.x <= r.right + kMoveMargin &&
                        cursor.y >= r.top - kMoveMargin && cursor.y <= r.bottom + kMoveMargin;
      if (near) {
        const ui::Rect desktop = ui::GetDesktopRect();
        ui::Rect to = r;
        // Only the vertical position changes, towards the half of the desktop with more room. On a
        // desktop from 0 to 1080 with a panel 200 high, a cursor at 500 puts the panel at 564 to
        // 764, and a cursor at 900 puts it at 636 to 836.
        if (cursor.y < (desktop.top + desktop.bottom) / 2) {
          to.top = cursor.y + kMoveMargin;
          to.bottom = to.top + r.Height();
        } else {
          to.bottom = cursor.y - kMoveMargin;
          to.top = to.bottom - r.Height();
        }
        const bool moved = ui::MoveWindow(window, to);
        TraceFormat("ShowScanPanel: movepanel=(%d, %d) return %d", to.left, to.top, moved ? 1 : 0);
      }
    }
  }
  return panel->Show(type);
}

uint32_t SDK_DRIVERC::GetPanelState(int which) {
  TovPanelC* panel = m_pMembers->m_pTovPanel;
  return panel ? panel->GetState(which) : 0;
}

int SDK_DRIVERC::SetPanelState(int state, bool resend) {
  TraceFormat("SetPanelState(0x%08x)", static_cast<unsigned>(state));
  TovPanelC* panel = m_pMembers->m_pTovPanel;
  return panel ? panel->SetState(state, resend) : 0;
}

// Turns status flags into one panel state, and shows the panel where PanelMode allows it. Waiting
// is tested first, so it wins when both flags are set; with neither, the state is to wait again.
void SDK_DRIVERC::SetPanelStatus(int flags, int /*value*/) {
  if (!m_pMembers->m_pTovPanel) return;
  long mode = 0;
  // A PanelMode that cannot be read leaves mode at 0, which equals kPanelModeNever, so the panel
  // is not brought up here but its state is still set.
  try {
    mode = PanelMode.GetLongValue(0);
  } catch (int) {
  }
  int state = kPanelStatusWaitAgain;
  if (flags & kPanelStatusWaiting) {
    if (mode == kPanelModeAuto) ShowScanPanel(1, true);
    state = kPanelStatusWaiting;
  } else if (flags & kPanelStatusScanning) {
    // A panel the operator never wants to see stays hidden while pages go.
    if (mode != kPanelModeNever) ShowScanPanel(5, true);
    state = kPanelStatusScanning;
  }
  SetPanelState(state, true);
}

void SDK_DRIVERC::PreparePanel(int mode) {
  if (mode != 0) SetPanelStatus(mode, 0);
}

int SDK_DRIVERC::NotifyPanelFlag16(int32_t value) {
  TovPanelC* panel = m_pMembers->m_pTovPanel;
  return panel ? panel->Notify(0, kRequestReset, value, 0) : 0;
}

int SDK_DRIVERC::NotifyPanelFlag18(int32_t value) {
  TovPanelC* panel = m_pMembers->m_pTovPanel;
  return panel ? panel->Notify(0, kRequestWaitingForPaper, value, 0) : 0;
}

// Sends one tag, or all for kAllTags, once every gate is passed: a panel, sending allowed, a
// started driver and a device that is set up. A closed gate gives 0, the same answer as a
// successful send.
int SDK_DRIVERC::SendSettingsToPanel(uint16_t number, int code) {
  DriverMembersC& m = *m_pMembers;
  TovPanelC* panel = m.m_pTovPanel;
  if (!panel || !m_bPanelSendAllowed || !Started() || !m_pDevice->IsSetUp()) return 0;
  // Either user flag stops the settings from being pushed, unless the option that makes settings
  // follow the panel overrides both.
  if ((m.m_nPanelUserData & (kPanelUserPull | kPanelUserKeepSettings)) && !m.m_bSettingsFollowPanel)
    return 0;
  const long window = CurrentWindow();
  if (window != 0 && window != 1) return 0;
  // While this is set, ReceiveSettings drops incoming changes, so controls that report the values
  // just sent to them do not write those values back into the tags.
  m_bSendingToPanel = 1;
  // The name is looked up only for the log. A number without a name is written in hexadecimal: 282
  // becomes 0000011a.
  if (GetWriteLog()) {
    char name[256] = {};
    if (number == kAllTags) std::snprintf(name, sizeof name, "All Tags");
    else if (TagNumberToName(number, name, sizeof name) < 0)
      std::snprintf(name, sizeof name, "%08x", number);
    TraceFormat("SendSettingsToPanel %s", name);
  }
  const int result = panel->SendControlStates(number, code);
  m_bSendingToPanel = 0;
  TraceFormat("SendSettingsToPanel return %d", result);
  return result;
}

// Copies the manual brightness and contrast to both sides, then hands the level tags on as
// messages for a following page. The values are first read in the front window, where
// ReceiveSettings puts them under the same option.
int SDK_DRIVERC::PutSettingToNextPage() {
  DriverMembersC& m = *m_pMembers;
  // Only the option asks for it: the kit's queue has no request of its own.
  if (!m.m_bSettingsFollowPanel) return 0;
  WriteTrace("PutSettingToNextPage");
  {
    WindowScope front(*this, kFrontWindow);
    const long brightness = BrightnessManual.GetLongValue(0);
    const long contrast = ContrastManual.GetLongValue(0);
    BrightnessManualFront.SetLongValue(0, brightness);
    BrightnessManualBack.SetLongValue(0, brightness);
    ContrastManualFront.SetLongValue(0, contrast);
    ContrastManualBack.SetLongValue(0, contrast);
  }
  // Runs after the scope has closed, so it acts on the window that was current on entry, as do the
  // tag reads in the loop below.
  PutBrightnessContrastToCurrentWindow();
  SDKTagBaseC* const tags[] = {&AEAdjustment,         &TextEnhanceBrightness, &TextEnhanceContrast,
                               &FilterAscBrightness,  &BrightnessManual,      &BrightnessManualFront,
                               &BrightnessManualBack, &ContrastManual,        &ContrastManualFront,
                               &ContrastManualBack};
  for (SDKTagBaseC* tag : tags) {
    SDKMsgPtr message;
    try {
      message = TagMessage(MessageNumber(*this, *tag), *tag);
    } catch (int) {
      continue;  // a tag the model does not offer has nothing to pass on
    }
    // The scan thread posts the message directly; any other thread puts it into the queue.
    // Ownership moves with the message either way.
    if (IsScanThread()) PostTagMessage(std::move(message));
    else QueuePutBuffer(&m.m_qExtInfo, std::move(message));
  }
  return 0;
}

// Reads the tags and sends the states of the controls that depend on the given tag. It refuses
// while the panel is receiving. A tag that cannot be read shows an empty text or 0 and does not
// stop the rest.
int TovPanelC::SendControlStates(uint16_t tag, int flags) {
  if (m_bReceiving) return PIX_ERR_DRIVERBUSY;
  SDK_DRIVERC& d = *m_pDriver;
  if (!d.Started()) return PIX_ERR_NOTSTARTED;
  char nameBuffer[256] = {};
  std::string name;
  if (tag != kAllTags && d.TagNumberToName(tag, nameBuffer, sizeof nameBuffer) == 0) name = nameBuffer;
  auto wants = [&](uint16_t number) { return tag == kAllTags || tag == number; };
  ControlSender send(*this, flags);
  // The level controls also match by name because several tags feed one control: a change of
  // BrightnessBack has to refresh the same slider as Brightness.
  if (wants(kScanPanelTagBrightness) || NameIn(name, kBrightnessNames)) {
    SendLevel(send, ValueSource(d.BrightnessEx, d.BrightnessManual, d.BrightnessManualFront),
              d.BrightnessAuto, kPanelBrightnessLabel, kPanelBrightness, kPanelBrightnessManual,
              kPanelBrightnessAuto, kLabelBrightness);
  }
  if (wants(kScanPanelTagContrast) || NameIn(name, kContrastNames)) {
    SendLevel(send, ValueSource(d.ContrastEx, d.ContrastManual, d.ContrastManualFront),
              d.ContrastAuto, kPanelContrastLabel, kPanelContrast, kPanelContrastManual,
              kPanelContrastAuto, kLabelContrast);
  }
  if (wants(kTagScanningSide)) {
    std::string text;
    try {
      text = d.Translate(d.ScanningSide.ValueToText(0, 0));
    } catch (int) {
    }
    send.Text(kPanelScanningSide, static_cast<int>(LongOf(d.ScanningSide)), text,
              d.ScanningSide.IsPanelEnabled(), &LabelText(kLabelPaperSource));
  }
  if (wants(kTagPageSize)) {
    std::string text;
    int current = 0;
    try {
      text = d.PageSizeEx.GetAsciiValue();
      // The lookup needs the untranslated name, so translation comes after it. A size that is not
      // in the list gives a negative index, which is raised to 0.
      if (ChoicePtr choices = d.PageSizeEx.GetChoices()) current = std::max(choices->FindAscii(text), 0);
      text = d.Translate(text);
    } catch (int) {
    }
    send.Text(kPanelPageSize, current, text, d.PageSizeEx.IsPanelEnabled(),
              &LabelText(kLabelPageSize));
  }
  if (wants(kTagResolution)) {
    int dpi = 0;
    try {
      dpi = static_cast<int>(d.XResolution.GetRatValue(0).ToLong());
    } catch (int) {
    }
    send.Text(kPanelResolution, dpi, std::to_string(dpi), d.XResolution.IsPanelEnabled(),
              &LabelText(kLabelResolution));
  }
  if (wants(kTagPreScan)) {
    send.Choice(kPanelPrescan, LongOf(d.TagPreScan) != 0, d.TagPreScan.IsEnabled(),
                LabelText(kLabelPrescan));
  }
  return 0;
}

// Applies one control change from the panel to the tags under the panel lock. Tag errors arrive as
// thrown int codes and become the return value. A change that is dropped on purpose returns 0,
// just as an applied one does.
int TovPanelC::ReceiveSettings(const void* record) {
  const auto* change = static_cast<const PanelChangedSetting*>(record);
  // The size is checked before any other field is read, so a null or short record is turned away
  // first.
  if (!change || change->size < PanelChangedSetting::kSize) return PIX_ERR_NOTSUPPORTED;
  SDK_DRIVERC& d = *m_pDriver;
  DriverMembersC& m = *d.Members();
  std::lock_guard guard(m.m_csPanel);
  if (!d.Started()) return PIX_ERR_NOTSTARTED;
  const bool follow = m.m_bSettingsFollowPanel != 0;
  if (!follow && (m.m_nPanelUserData & (kPanelUserNoPush | kPanelUserKeepSettings))) return 0;
  if (d.m_bSendingToPanel) return 0;
  // The flag is static and so shared by all panels. A change that comes in while another is being
  // applied is dropped, not queued.
  static std::atomic<bool> busy{false};
  if (busy.exchange(true)) return 0;
  WriteTrace("_ReceiveSettings start");
  int result = 0;
  try {
    // Under the follow option the change goes to the front window, where PutSettingToNextPage
    // picks it up; otherwise it goes to window 0.
    WindowScope scope(d, follow ? kFrontWindow : 0);
    const long v = change->value;
    // An enabled Ex tag takes the value alone. Otherwise the manual, front and back tags all get
    // it, so both sides stay equal whichever of them the panel displays.
    auto level = [&](SDKTagBaseC& ex, SDKTagBaseC& manual, SDKTagBaseC& front, SDKTagBaseC& back) {
      if (ex.IsEnabled()) {
        d.SetLongForWindows(ex, 0, v);
        return;
      }
      for (SDKTagBaseC* tag : {&manual, &front, &back}) d.SetLongForWindows(*tag, 0, v);
    };
    switch (change->id) {
      case kPanelBrightnessLabel: case kPanelBrightness:
        level(d.BrightnessEx, d.BrightnessManual, d.BrightnessManualFront, d.BrightnessManualBack);
        break;
      case kPanelContrastLabel: case kPanelContrast:
        level(d.ContrastEx, d.ContrastManual, d.ContrastManualFront, d.ContrastManualBack);
        break;
      case kPanelScanningSide: d.ScanSide.SetLongValue(0, v); break;
      case kPanelPageSize: {
        // The panel reports an index into the choice list, the same kind SendControlStates sends
        // as the current one. With five choices, 0 to 4 pass, while -1 and 5 are refused.
        ChoicePtr choices = d.PageSizeEx.GetChoices();
        if (!choices || v < 0 || static_cast<uint32_t>(v) >= choices->Count())
          throw int{PIX_ERR_NOTSUPPORTED};
        d.PageSizeEx.SetAsciiValue(choices->GetAscii(static_cast<uint32_t>(v)));
        break;
      }
      case kPanelResolution: d.XResolution.SetRatValue(0, SDKRatC(static_cast<int32_t>(v))); break;
      // For the four manual and automatic choices the control's id alone decides the setting; the
      // value in the record is not looked at.
      case kPanelBrightnessManual: d.SetLongForWindows(d.BrightnessAuto, 0, 0); break;
      case kPanelBrightnessAuto: d.SetLongForWindows(d.BrightnessAuto, 0, 1); break;
      case kPanelContrastManual: d.SetLongForWindows(d.ContrastAuto, 0, 0); break;
      case kPanelContrastAuto: d.SetLongForWindows(d.ContrastAuto, 0, 1); break;
      case kPanelPrescan: d.TagPreScan.SetLongValue(0, v); break;
      default:
        throw int{PIX_ERR_NOTSUPPORTED};
    }
    // Reached only when the tag calls went through, so a refused or unknown change does not mark
    // the settings as changed by the panel.
    m.m_bChangedByPanel = 1;
  } catch (int code) {
    result = code;
  }
  WriteTrace("_ReceiveSettings end");
  busy = false;
  return result;
}
