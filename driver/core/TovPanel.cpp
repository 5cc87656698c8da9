// TovPanelC: binding of the panel library, the requests the driver sends,
// the callbacks it answers and the exchange of settings with the panel.
#include "core/TovPanel.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <list>
#include <string>

#include "core/DllLoader.h"
#include "core/SDK_DRIVERC.h"
#include "core/TraceLog.h"
#include "kit/pixerr.h"
#include "kit/translate.h"
#include "platform/clock.h"
#include "platform/debug.h"
#include "platform/keystate.h"
#include "platform/registry.h"
#include "ui/window.h"

namespace {

// Bits of a text request's flags. TextCallback tests the translation bit first, so a request that
// carries both is treated as a translation.
constexpr int kFlagTranslate = 1;
constexpr int kFlagErrorText = 2;
constexpr int kTovPanelPrimaryLanguageMask = 0x3FF;
constexpr int kTovPanelEnglish = 9;
constexpr size_t kVersionSize = 256;
constexpr size_t kCaptionSize = 256;
constexpr size_t kTextBufferSize = 2048;
// The two values that Prescan hands to Show: one to take a visible panel away for the prescan, the
// other to bring it back.
constexpr int kShowHide = 0;
constexpr int kShowNormal = 5;
constexpr int kStateAfterPrescan = 2;
constexpr int kStateWaiting = 4;
// When this bit is set in the driver's option word, WaitOperation accepts a press that its check
// function reports before it has ever reported idle.
constexpr uint32_t kOptionPendingPressCounts = 0x40000;
// Selectors for SendControlStates: one for a resend to an existing panel, the other for the first
// send straight after creation.
constexpr int kResendAll = 23;
constexpr int kSendOnCreate = 31;
// The command value of a dialog's OK button (IDOK in Windows), posted by AfterRequest.
constexpr uintptr_t kDialogOk = 1;
constexpr int32_t kDeviceNodesChanged = 7;
constexpr int kButtonRequest = 32;

// The library's exports as the driver calls them.
using CreatePanelAProc = uintptr_t (*)(const char* file);
using CreatePanelExAProc = uintptr_t (*)(const char* file, uintptr_t userData);
using DestroyPanelProc = int32_t (*)(uintptr_t panel);
using ShowPanelProc = int32_t (*)(uintptr_t window, int32_t type);
using PrescanAProc = int32_t (*)(uintptr_t window, PanelPrescanCallback callback);
using CancelPrescanProc = int32_t (*)(uintptr_t window);
using SetScannerInfoWProc = int32_t (*)(const PanelScannerInfo* info);
using DeleteScannerInfoProc = int32_t (*)(void* driver);
using SetPanelStateProc = int32_t (*)(uintptr_t window, int32_t state);
using GetPanelStateProc = uint32_t (*)(uintptr_t window, int32_t which);
using TovMemoryAllocProc = void* (*)(size_t size);
using TovMemoryFreeProc = void (*)(void* block);
using NotifyPanelProc = int32_t (*)(uintptr_t window, int32_t request, int32_t value, intptr_t data);
using GetVersionAProc = int32_t (*)(char* buffer, uint32_t size);
using GetWindowTypeProc = int32_t (*)(uintptr_t window);
using GetWindowHandleProc = uintptr_t (*)(int32_t which);
using SetScrollModeProc = int32_t (*)(uintptr_t window, int32_t mode);

// Every panel of the process; a callback finds its panel by its driver.
// PanelsLock guards the list.
std::mutex& PanelsLock() {
  // Allocated once and never deleted, as is the list below, so a panel destroyed during process
  // shutdown can still take the lock and leave the list.
  static std::mutex* lock = new std::mutex;
  return *lock;
}
std::list<TovPanelC*>& Panels() {
  static auto* panels = new std::list<TovPanelC*>;
  return *panels;
}

// UTF-8 to UTF-16 and back, as the panel's wide texts need.
std::u16string ToWide(const std::string& text) {
  // Each lead byte gives the number of continuation bytes, and each of those adds six bits: C3 A9
  // gives 3, then (3 << 6) | 0x29 = 0xE9.
  std::u16string out;
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    uint32_t cp = c;
    size_t extra = 0;
    if (c >= 0xF0) cp = c & 0x07, extra = 3;
    else if (c >= 0xE0) cp = c & 0x0F, extra = 2;
    else if (c >= 0xC0) cp = c & 0x1F, extra = 1;
    // The bound on i + k keeps a sequence cut off at the end of the text from reading past it.
    for (size_t k = 1; k <= extra && i + k < text.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += extra + 1;
    // Code points beyond 16 bits become a surrogate pair. For U+1F600 the remainder is 0xF600,
    // whose upper bits give D83D and whose low ten bits give DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

// The reverse of ToWide. A null text gives an empty string, and reading stops at the first zero
// character.
std::string FromWide(const char16_t* text) {
  std::string out;
  for (const char16_t* p = text; p && *p; ++p) {
    uint32_t cp = *p;
    // p[1] can be read here because *p is not the terminator; at the end of the text it is the
    // zero itself, which fails the range test. D83D DE00 joins to U+1F600, and the extra step of p
    // consumes the second half.
    if (cp >= 0xD800 && cp < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (p[1] - 0xDC00);
      ++p;
    }
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

// Copies a wide text into a buffer of `length` characters, cut and ended.
void CopyWide(const std::u16string& text, char16_t* buffer, uint32_t length) {
  // A zero length must leave here: length - 1 below is unsigned and would wrap to a huge count.
  // With length 4, "Start" is stored as "Sta" and its terminator.
  if (!buffer || length == 0) return;
  const size_t n = std::min<size_t>(text.size(), length - 1);
  std::copy_n(text.begin(), n, buffer);
  buffer[n] = u'\0';
}

// Cuts the text to fit and always ends it. The text is passed as an argument to "%s", so percent
// signs in it are copied as they are.
void TovPanelCopyText(const std::string& text, char* buffer, size_t size) {
  if (!buffer || size == 0) return;
  std::snprintf(buffer, size, "%s", text.c_str());
}

// Ties a control id to its English label. CaptionWithShortcut translates the label first and looks
// for the access key in the translation, so the key can differ from language to language.
struct CaptionLabel {
  int id;
  const char* text;
};
constexpr CaptionLabel kCaptionLabels[] = {
    {kPanelStart, "Start~button"},       {kPanelStop, "Stop~button"},
    {kPanelBatchSeparation, "Ba&tch Separation"}, {kPanelBrightnessLabel, "&Brightness :"},
    {kPanelBrightness, "Brightness"},    {kPanelScanningSide, "&Scanning Side :"},
    {kPanelContrastLabel, "&Contrast :"}, {kPanelContrast, "Contrast"},
    {kPanelPrescan, "Presca&n"},
};

// The position of the access key's "&" ("&&" is a plain ampersand); npos
// when the label has none.
size_t AccessKeyAt(const std::string& label) {
  // Stops one short of the end, so an ampersand that is returned always has a character after it.
  // In "A&&B &C" the pair at 1 and 2 is skipped and 5 is returned.
  for (size_t i = 0; i + 1 < label.size(); ++i) {
    if (label[i] != '&') continue;
    if (label[i + 1] == '&') {
      ++i;
      continue;
    }
    return i;
  }
  return std::string::npos;
}

// The bytes of the character at `at`: a UTF-8 sequence stays whole.
size_t CharLength(const std::string& text, size_t at) {
  const auto c = static_cast<unsigned char>(text[at]);
  // The lead byte alone decides the length; the minimum below keeps a sequence that is cut off
  // within the text's end.
  const size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
  return std::min(n, text.size() - at);
}

}  // namespace

// Entry points looked up once in the constructor. A pointer is null when the library or the export
// is absent, so each must be tested before a call; the wrappers then answer 0, null or
// PIX_ERR_NOTSUPPORTED.
struct TovPanelC::Exports {
  CreatePanelAProc createPanel = nullptr;
  CreatePanelExAProc createPanelEx = nullptr;
  DestroyPanelProc destroyPanel = nullptr;
  ShowPanelProc showPanel = nullptr;
  PrescanAProc prescan = nullptr;
  CancelPrescanProc cancelPrescan = nullptr;
  SetScannerInfoWProc setScannerInfo = nullptr;
  DeleteScannerInfoProc deleteScannerInfo = nullptr;
  SetPanelStateProc setPanelState = nullptr;
  GetPanelStateProc getPanelState = nullptr;
  TovMemoryAllocProc memoryAlloc = nullptr;
  TovMemoryFreeProc memoryFree = nullptr;
  NotifyPanelProc notifyPanel = nullptr;
  GetVersionAProc getVersion = nullptr;
  GetWindowTypeProc getWindowType = nullptr;
  GetWindowHandleProc getWindowHandle = nullptr;
  SetScrollModeProc setScrollMode = nullptr;
};

template <class Fn>
Fn TovPanelC::Bind(const char* name) const {
  return m_hModule ? m_hModule->Function<Fn>(name) : nullptr;
}

// A missing library does not fail construction: Bind then yields null pointers and the Notify
// calls below do nothing. The dialog file name must be copied first, because BuildHelpFile derives
// the help file's name from it.
TovPanelC::TovPanelC(SDK_DRIVERC* driver, const char* dialogFile)
    : m_pDriver(driver), m_pExports(std::make_unique<Exports>()) {
  TovPanelCopyText(dialogFile ? dialogFile : "", m_szDialogFile, sizeof m_szDialogFile);
  m_hModule = LoadSharedLibrary(kLibrary);
  Exports& e = *m_pExports;
  e.createPanel = Bind<CreatePanelAProc>("CreatePanelA");
  e.createPanelEx = Bind<CreatePanelExAProc>("CreatePanelExA");
  e.destroyPanel = Bind<DestroyPanelProc>("DestroyPanel");
  e.showPanel = Bind<ShowPanelProc>("ShowPanel");
  e.prescan = Bind<PrescanAProc>("PrescanA");
  e.cancelPrescan = Bind<CancelPrescanProc>("CancelPrescan");
  e.setScannerInfo = Bind<SetScannerInfoWProc>("SetScannerInfoW");
  e.deleteScannerInfo = Bind<DeleteScannerInfoProc>("DeleteScannerInfo");
  e.setPanelState = Bind<SetPanelStateProc>("SetPanelState");
  e.getPanelState = Bind<GetPanelStateProc>("GetPanelState");
  e.memoryAlloc = Bind<TovMemoryAllocProc>("TovMemoryAlloc");
  e.memoryFree = Bind<TovMemoryFreeProc>("TovMemoryFree");
  e.notifyPanel = Bind<NotifyPanelProc>("NotifyPanel");
  e.getVersion = Bind<GetVersionAProc>("GetVersionA");
  e.getWindowType = Bind<GetWindowTypeProc>("GetWindowType");
  e.getWindowHandle = Bind<GetWindowHandleProc>("GetWindowHandle");
  e.setScrollMode = Bind<SetScrollModeProc>("SetScrollMode");

  // These settings go out with window 0, as no panel has been created yet.
  Notify(0, 15, 0, kit::CurrentLanguage());
  BuildHelpFile();
  Notify(0, 13, 0, reinterpret_cast<intptr_t>("NORMALDIALOG"));
  Notify(0, 13, 0x100, reinterpret_cast<intptr_t>("NORMALICON"));
  Notify(0, 13, 1, reinterpret_cast<intptr_t>("PRESCANDIALOG"));
  Notify(0, 13, 0x101, reinterpret_cast<intptr_t>("PRESCANICON"));
  // No screen reader runs on this system.
  Notify(0, 12, 0, 1);
  struct ButtonLook {
    int id;
    const char* bitmap;
    uint32_t colours[4];
  };
  static constexpr ButtonLook kButtons[] = {
      {kPanelStart, "STARTBUTTON", {0x007F00, 0x0000FF, 0x00FF00, 0xFFFF00}},
      {kPanelStop, "STOPBUTTON", {0xFFFFFF, 0xFFFFFF, 0x0000FF, 0xC0C0C0}},
  };
  for (const ButtonLook& b : kButtons) {
    Notify(0, 12, b.id, reinterpret_cast<intptr_t>(b.bitmap));
    // The colour's position, counted from 1, goes in the upper half of the value and the button id
    // in the lower: the first colour is sent as 0x10000 + id, the fourth as 0x40000 + id.
    for (int k = 0; k < 4; ++k) Notify(0, 12, ((k + 1) << 16) + b.id, b.colours[k]);
  }
  Notify(0, 14, 0, 0);
  // Joining the list comes last. Until then FindPanel does not return this object, so a request
  // cannot reach a half-built panel.
  std::lock_guard guard(PanelsLock());
  Panels().push_back(this);
}

TovPanelC::~TovPanelC() {
  // No callback may reach a driver whose panel is going: new ones are
  // refused, and those in progress are waited for.
  LockNotificationMessage();
  // The library drops its record of the driver before the panel is destroyed and the object leaves
  // the list.
  if (m_pExports->deleteScannerInfo) m_pExports->deleteScannerInfo(m_pDriver);
  Destroy();
  {
    std::lock_guard guard(PanelsLock());
    Panels().remove(this);
  }
  m_pNotifyEvent.reset();
  // The library handle is released after the last call through the exports, since they point into
  // that library.
  m_hModule.reset();
}

TovPanelC* TovPanelC::FindPanel(const void* driver) {
  std::lock_guard guard(PanelsLock());
  for (TovPanelC* panel : Panels())
    if (panel->m_pDriver == driver) return panel;
  return nullptr;
}

// Starts from the bare name, such as "X.HLP" for a dialog file "X.dll", and replaces it with a
// full path only if an installed file is found. An early return therefore still leaves a usable
// name in m_szHelpFile.
void TovPanelC::BuildHelpFile() {
  std::string name = std::filesystem::path(m_szDialogFile).stem().string();
  if (name.empty()) name = m_szDialogFile;
  TovPanelCopyText(name + ".HLP", m_szHelpFile, sizeof m_szHelpFile);
  platform::RegKey key;
  if (platform::RegKey::Open(platform::Hive::LocalMachine,
                             "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", false,
                             key) != platform::RegStatus::Ok)
    return;
  std::optional<std::string> programFiles = key.GetString("ProgramFilesDir");
  if (!programFiles) return;
  programFiles->resize(std::strlen(programFiles->c_str()));  // the value's terminator
  const int language = kit::CurrentLanguage();
  // Tries the exact language, then its primary language, then English. For 0x0407 the folders are
  // 0407, 0007 and 0009, and the first regular file wins.
  for (int id : {language, language & kTovPanelPrimaryLanguageMask, kTovPanelEnglish}) {
    char path[kPathSize];
    std::snprintf(path, sizeof path, "%s/%s/Help/%04x/%s.HLP", programFiles->c_str(),
                  "Torvi Electronics", id, name.c_str());
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec)) {
      TovPanelCopyText(path, m_szHelpFile, sizeof m_szHelpFile);
      return;
    }
  }
}

// Returns 1 only when a new panel exists. An old panel is destroyed first, and if that reports
// failure no new one is made.
int TovPanelC::Create(const char* dialogFile, const int* state) {
  if (!m_pDriver->Started()) return 0;
  const Exports& e = *m_pExports;
  if (!e.createPanelEx && !e.createPanel) return 0;
  if (m_hPanel && !Destroy()) return 0;
  // The library may send requests while it is still creating the panel. With this flag up,
  // RunRequest answers request 6 with 0 and leaves the driver's settings alone.
  m_bCreating = 1;
  const uintptr_t handle =
      e.createPanelEx ? e.createPanelEx(dialogFile, m_nUserData) : e.createPanel(dialogFile);
  m_bCreating = 0;
  m_hPanel = handle;
  if (!handle) return 0;
  // No resend here, because the control states are sent just below in any case.
  if (state) SetState(*state, false);
  SendControlStates(0, kSendOnCreate);
  return 1;
}

// Having no panel counts as success. Once the library has been called the handle is forgotten
// whatever it answers, and clearing m_bInfoSent lets SendScannerInfo send again for the next
// panel.
int TovPanelC::Destroy() {
  if (!m_hPanel) return 1;
  if (!m_pExports->destroyPanel) return 0;
  const int result = m_pExports->destroyPanel(m_hPanel);
  m_hPanel = 0;
  m_bInfoSent = 0;
  return result;
}

uintptr_t TovPanelC::WindowHandle() {
  // A driver without a panel of its own has no window, whatever panel
  // another driver of the process shows.
  if (!m_hPanel || !m_pExports->getWindowHandle) return 0;
  return m_pExports->getWindowHandle(1);
}

int TovPanelC::Show(int type) {
  if (!m_pExports->showPanel) return 0;
  return m_pExports->showPanel(WindowHandle(), type);
}

int TovPanelC::Prescan(PanelPrescanCallback callback, bool hide) {
  const uintptr_t window = WindowHandle();
  if (!m_pExports->prescan || !window) return PIX_ERR_NOTSUPPORTED;
  // Visibility is read before hiding, so a panel that was already hidden is not brought up
  // afterwards.
  const bool wasVisible = ui::IsShown(window);
  if (hide && wasVisible) Show(kShowHide);
  m_bPrescanRunning = 1;
  const int result = m_pExports->prescan(window, callback);
  m_bPrescanRunning = 0;
  if (hide && wasVisible) Show(kShowNormal);
  // The state is set even when the prescan failed; the caller still gets the prescan's own result.
  SetState(kStateAfterPrescan, true);
  return result;
}

int TovPanelC::SetState(int state, bool resend) {
  if (!m_pExports->setPanelState) return 0;
  // Changing the state may bring the panel forward, so the window the user was working in is
  // remembered and given the foreground back.
  const ui::WindowId foreground = ui::GetForegroundWindow();
  const int result = m_pExports->setPanelState(WindowHandle(), state);
  if (foreground && ui::GetForegroundWindow() != foreground) ui::SetForegroundWindow(foreground);
  if (resend && result) SendControlStates(0, kResendAll);
  return result;
}

uint32_t TovPanelC::GetState(int which) {
  if (!m_pExports->getPanelState) return 0;
  return m_pExports->getPanelState(WindowHandle(), which);
}

int TovPanelC::Notify(uintptr_t window, int request, int32_t value, intptr_t data) {
  if (!m_pExports->notifyPanel) return PIX_ERR_NOTSUPPORTED;
  return m_pExports->notifyPanel(window, request, value, data);
}

// The text lives in one static buffer shared by all panels, so a later call overwrites what an
// earlier caller still points to.
const char* TovPanelC::Version() {
  static char buffer[kVersionSize];
  if (!m_pExports->getVersion) return nullptr;
  m_pExports->getVersion(buffer, sizeof buffer);
  return buffer;
}

// Only stores the values. They reach the library with the next SendScannerInfo, which after a
// first send means after a Destroy.
void TovPanelC::SetPanelColours(uint8_t red, uint8_t green, uint8_t blue, uint32_t word) {
  m_Colours[0] = red;
  m_Colours[1] = green;
  m_Colours[2] = blue;
  m_dwColourWord = word;
}

// Sends once per panel: m_bInfoSent blocks repeats until Destroy clears it. This is where the
// library learns the two callbacks and the driver pointer by which RequestCallback finds the panel
// again.
void TovPanelC::SendScannerInfo() {
  if (!m_pExports->setScannerInfo || m_bInfoSent) return;
  PanelScannerInfo info{};
  info.size = sizeof info;
  info.textCallback = &TextCallback;
  info.requestCallback = &RequestCallback;
  std::fill(std::begin(info.colours), std::end(info.colours), uint8_t{255});
  if (m_pDriver) {
    info.driver = m_pDriver;
    CopyWide(ToWide(m_szDialogFile), info.dialogFile, PanelScannerInfo::kNameChars);
    info.driverId = m_pDriver->ModuleWord();
    std::copy(std::begin(m_Colours), std::end(m_Colours), info.colours);
    info.waitSupport = m_pDriver->Members()->m_bPanelWaitSupport;
    info.extra = m_dwColourWord;
  }
  m_pExports->setScannerInfo(&info);
  m_bInfoSent = 1;
}

// Must not be called from inside a request of the same panel: once the event exists, the wait ends
// only when the last running request has finished, which would include the caller's own.
void TovPanelC::LockNotificationMessage() {
  {
    std::lock_guard guard(m_csNotify);
    m_nNotifyLocked = 1;
  }
  if (!m_pNotifyEvent) return;
  platform::DebugOutput("LockNotificationMessage start");
  // The wait happens after m_csNotify is released, because a finishing request needs that mutex to
  // lower the count and set the event.
  m_pNotifyEvent->Wait(platform::kInfinite);
  platform::DebugOutput("LockNotificationMessage finish");
}

void TovPanelC::UnlockNotificationMessage() {
  std::lock_guard guard(m_csNotify);
  // The event is made at the first unlock; before that, locking only raises the flag.
  if (!m_pNotifyEvent) m_pNotifyEvent = std::make_unique<platform::Event>(true, true);
  m_nNotifyLocked = 0;
}

int TovPanelC::ReceiveChangedSettings() {
  // Panels in the no-push or pull mode are not asked, and that counts as success.
  if (!WindowHandle() || (m_nUserData & (kPanelUserNoPush | kPanelUserPull))) return 0;
  m_bReceiving = 1;
  int result = 0;
  int32_t value = 0;
  // Takes one record per turn. With two changes waiting, the library is asked with value 0, then
  // 1, then 1 again, and the final PIX_ERR_ENDOFLIST becomes 0. An unknown record is passed over,
  // and any other error ends the loop and is returned.
  for (;;) {
    PanelChangedSetting record{};
    result = Notify(0, 11, value, reinterpret_cast<intptr_t>(&record));
    if (result == PIX_ERR_UNKNOWN) continue;
    if (result == PIX_ERR_ENDOFLIST) {
      result = 0;
      break;
    }
    if (result != 0) break;
    // The flag is up only while the library is being asked, and down while a record is applied.
    m_bReceiving = 0;
    ReceiveSettings(&record);
    m_bReceiving = 1;
    value = 1;
  }
  m_bReceiving = 0;
  return result;
}

// Blocks without a time limit until go or stop is seen. Pull mode needs a check function and the
// other modes need a window; otherwise it returns -1 at once.
int TovPanelC::WaitOperation(CheckOperation check, int state, uint32_t intervalMs) {
  if (!(m_nUserData & kPanelUserPull)) {
    if (!WindowHandle()) return -1;
  } else if (!check) {
    return -1;
  }
  DriverMembersC& m = *m_pDriver->Members();
  SetState(kStateWaiting, true);
  bool checkSeenIdle = false;
  uint32_t word = 0;
  for (;;) {
    word = GetState(1);
    if (check) {
      const uint32_t answer = check(m_pDriver);
      // A button already held on entry must not count as a new press. If check answers go, idle,
      // go, the first is dropped, the second sets checkSeenIdle and the third ends the wait. Bits
      // from GetState are not filtered this way.
      if (!(answer & (kPanelGo | kPanelStopRequest))) {
        word |= answer;
        checkSeenIdle = true;
      } else if (checkSeenIdle || (m.m_dwPanelOptionWord & kOptionPendingPressCounts)) {
        word |= answer;
      }
    }
    if (m.m_bPanelWaitSupport) {
      // Shift stands for stop and Control for go; with both held, stop is taken.
      if (platform::IsKeyDown(platform::Key::Shift)) word |= kPanelStopRequest;
      else if (platform::IsKeyDown(platform::Key::Control)) word |= kPanelGo;
    }
    if (word & (kPanelGo | kPanelStopRequest)) break;
    platform::SleepScaled(intervalMs);
  }
  // The panel's changes must be read before PutSettingToNextPage passes the settings on. A stop
  // without go skips all this and leaves the panel in the waiting state.
  if (word & kPanelGo) {
    if (!(m_nUserData & kPanelUserKeepSettings)) {
      ReceiveChangedSettings();
      m_pDriver->PutSettingToNextPage();
    }
    SetState(state, true);
  }
  return static_cast<int>(word & (kPanelGo | kPanelStopRequest | kPanelCheckBit));
}

int TovPanelC::CaptionWithShortcut(int id, char* buffer, size_t size) {
  const CaptionLabel* entry = nullptr;
  for (const CaptionLabel& c : kCaptionLabels)
    if (c.id == id) entry = &c;
  if (!entry) return PIX_ERR_SOFTWARE;
  std::string label = kit::TranslateText(entry->text);
  const std::string format = kit::TranslateText("(Alt+%s)");
  const size_t amp = AccessKeyAt(label);
  // Without an access key the translated label is copied unchanged, trailing colon included.
  if (amp == std::string::npos) {
    TovPanelCopyText(label, buffer, size);
    return 0;
  }
  const size_t keyLength = CharLength(label, amp + 1);
  std::string key = label.substr(amp + 1, keyLength);
  // Only a single-byte key is raised to upper case; a longer UTF-8 character would be damaged by
  // changing one of its bytes.
  if (key.size() == 1) key[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(key[0])));
  // Some translations append the key in brackets. "Start(&S) :" loses four bytes, the key plus
  // three signs, and leaves "Start :"; otherwise only the ampersand goes.
  if (amp > 0 && label[amp - 1] == '(' && amp + 1 + keyLength < label.size() &&
      label[amp + 1 + keyLength] == ')') {
    label.erase(amp - 1, keyLength + 3);
  } else {
    label.erase(amp, 1);
  }
  auto trimBlanks = [&label] {
    while (!label.empty() && label.back() == ' ') label.pop_back();
  };
  // Trimmed on both sides of the colon test: "&Brightness :" becomes "Brightness :", then
  // "Brightness ", then "Brightness", and the result is "Brightness (Alt+B)" if the format is
  // untranslated.
  trimBlanks();
  if (!label.empty() && label.back() == ':') label.pop_back();
  trimBlanks();
  char filled[kCaptionSize];
  std::snprintf(filled, sizeof filled, format.c_str(), key.c_str());
  TovPanelCopyText(label + " " + filled, buffer, size);
  return 0;
}

// Returns 1 when the buffer was filled and 0 otherwise. A request smaller than the structure is
// refused before its other fields are read. Translation works without a driver through the kit,
// but error texts need one.
int32_t TovPanelC::TextCallback(PanelTextRequest* request) {
  if (!request || request->size < sizeof(PanelTextRequest) || !request->buffer) return 0;
  auto* driver = static_cast<SDK_DRIVERC*>(request->driver);
  if (request->flags & kFlagTranslate) {
    if (!request->text) return 0;
    const std::string english = FromWide(request->text);
    const std::string text = driver ? driver->Translate(english) : kit::TranslateText(english);
    CopyWide(ToWide(text), request->buffer, request->length);
    return 1;
  }
  if (request->flags & kFlagErrorText) {
    if (!driver) return 0;
    char text[kTextBufferSize] = {};
    driver->GetErrorText(request->code, text, sizeof text);
    CopyWide(ToWide(text), request->buffer, request->length);
    return 1;
  }
  return 0;
}

int32_t TovPanelC::RequestCallback(void* driver, uintptr_t window, int32_t request, int32_t value,
                                   void* data) {
  TovPanelC* panel = FindPanel(driver);
  if (!panel) return PIX_ERR_NOTHANDLED;
  {
    // The test and the count share one lock, so a request is either refused or already counted
    // when LockNotificationMessage goes on to wait.
    std::lock_guard guard(panel->m_csNotify);
    if (panel->m_nNotifyLocked) return PIX_ERR_LOCKED;
    // Requests can nest or overlap. The first one in resets the event and the last one out sets
    // it, so the event stays unset while any is running.
    if (panel->m_nCallbacks++ == 0 && panel->m_pNotifyEvent) panel->m_pNotifyEvent->Reset();
  }
  int32_t result = PIX_ERR_NOTHANDLED;
  try {
    result = panel->RunRequest(window, request, value, data);
    panel->AfterRequest(request, value);
  } catch (int code) {
    result = code;
  }
  std::lock_guard guard(panel->m_csNotify);
  if (--panel->m_nCallbacks == 0 && panel->m_pNotifyEvent) panel->m_pNotifyEvent->Set();
  return result;
}

// Dispatches on the request number. Request 32 has no case and answers PIX_ERR_NOTHANDLED;
// AfterRequest still acts on it.
int TovPanelC::RunRequest(uintptr_t window, int32_t request, int32_t value, void* data) {
  SDK_DRIVERC& d = *m_pDriver;
  switch (request) {
    case 1:
      if (data) SDK_DRIVERC::TranslateDialog(window, &d);
      return 0;
    case 6: {
      if (m_bCreating) return 0;
      return ReceiveSettings(data);
    }
    case 7:
      SendControlStates(0, kResendAll);
      return 0;
    // A nonzero value refreshes the panel from the driver; zero passes the driver's settings on to
    // the next page.
    case 8:
      if (value != 0) SendControlStates(0, kResendAll);
      else d.PutSettingToNextPage();
      return 0;
    // The two flags exclude each other; a value other than 1 or 2 leaves both as they were.
    case 17:
      if (value == 1) {
        m_bNormalPanel = 1;
        m_bPrescanPanel = 0;
      } else if (value == 2) {
        m_bNormalPanel = 0;
        m_bPrescanPanel = 1;
      }
      return 0;
    case 19:
      if (data) {
        // Loaded once, so the pointer tested is the pointer called even if another thread replaces
        // it meanwhile.
        auto status = m_pfnStatus.load();
        *static_cast<uint32_t*>(data) = status ? status(&d) : 0;
      }
      return 0;
    case 5: case 9: case 20:
      // Help, the driver's window operation and the control subclassing
      // belong to the dialogs, which this driver does not show yet.
      return 0;
    case 21:
      // The model's idle panel read; a driver that has ended reads nothing.
      if (!d.Started()) return PIX_ERR_NOTSTARTED;
      if (d.Members()->m_bTerminated) return 0;
      return d.ReadPanelWhenIdle();
    case 22:
      // The caller's buffer must hold at least kCaptionSize bytes, since no size comes with the
      // request.
      return CaptionWithShortcut(value, static_cast<char*>(data), kCaptionSize);
    case 33:
      if (!d.Started()) return PIX_ERR_NOTSTARTED;
      // Other device events are acknowledged with 1 and change nothing.
      if (value == kDeviceNodesChanged) {
        WriteTrace("DBT_DEVNODES_CHANGED");
        d.RestartDriver();
      }
      return 1;
    default:
      return PIX_ERR_NOTHANDLED;
  }
}

// Turns a press of the Start button into OK on the driver's dialog, if automatic start is on and
// the dialog is open.
void TovPanelC::AfterRequest(int32_t request, int32_t value) {
  if (request != kButtonRequest || value != kPanelStart) return;
  DriverMembersC& m = *m_pDriver->Members();
  const ui::WindowId dialog = m.m_hDriverDialog;
  if (!m.m_bPanelAutoStart || !dialog) return;
  // An answer of 0 from the library holds the OK back. The command is posted rather than sent, so
  // this callback does not wait for the dialog to handle it.
  if (Notify(0, 25, 0, 0) != 0) ui::PostMessage(dialog, ui::kMsgCommand, kDialogOk, 0);
}
