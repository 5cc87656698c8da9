// TovPanelC: the driver's side of the floating operation panel that the
// maker's panel library draws and runs. It binds the library's exports,
// sends the driver's requests and answers the library's callbacks.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/module.h"
#include "platform/sync.h"

class SDK_DRIVERC;

// The records the driver and the library exchange. Those that carry an
// address hold it whole; the size word gives the size on this platform.
struct PanelTextRequest {
  uint32_t size;
  uint32_t flags;  // 1 translate `text`, 2 the error text of `code`
  void* driver;
  const char16_t* text;
  int32_t code;
  char16_t* buffer;
  uint32_t length;  // of buffer, in characters
};
using PanelTextCallback = int32_t (*)(PanelTextRequest* request);
using PanelRequestCallback = int32_t (*)(void* driver, uintptr_t window, int32_t request,
                                         int32_t value, void* data);
// The prescan: the library calls the driver once per phase of its
// prescan view (on the panel's thread), with the phase's value and data.
using PanelPrescanCallback = int32_t (*)(void* driver, int32_t phase, intptr_t value, void* data, int32_t* out);
enum PanelPrescanPhase : int32_t {
  TOV_PRESCAN_READIMAGE = 1001,
  TOV_PRESCAN_FILTERIMAGE = 1002,
  TOV_PRESCAN_TIMER = 1003,
  TOV_PRESCAN_VIEWFINISH = 1004,
};
// Phase TOV_PRESCAN_VIEWFINISH's value: the user took the page.
inline constexpr intptr_t kPrescanViewAccepted = 0x02;
// The image the prescan view shows: the 52-byte image header with the
// data address whole; its size word is the library's.
struct PanelPrescanImage {
  uint32_t size;
  const void* data;
  uint32_t reserved[2];
  int32_t width;
  int32_t lines;
  int32_t bytesPerLine;
  uint32_t dataSize;
  int32_t bitsPerSample;
  int32_t samplesPerPixel;
  int32_t lineSequential;
  int32_t xResolution;
  int32_t yResolution;
};

struct PanelScannerInfo {
  static constexpr size_t kNameChars = 260;
  uint32_t size;
  void* driver;
  char16_t dialogFile[kNameChars];
  uint32_t driverId;
  PanelTextCallback textCallback;
  PanelRequestCallback requestCallback;
  uint8_t colours[3];
  uint8_t reserved;
  uint32_t waitSupport;
  uint32_t extra;
};

inline constexpr uint32_t kPanelTextValue = 0x80000000u;  // textOrValue holds a text
struct PanelRange {
  uint32_t size;  // 28
  int32_t minimum, maximum, step, page, reserved[2];
};
static_assert(sizeof(PanelRange) == 28);
struct PanelControlState {
  uint32_t size;
  int32_t id;
  uint32_t flags;
  int32_t current;
  intptr_t textOrValue;
  int32_t enabled;
  const char* label;
  const PanelRange* range;
};

// A setting changed on the panel: 32 bytes, filled by the library.
struct PanelChangedSetting {
  static constexpr uint32_t kSize = 32;
  uint32_t size;
  int32_t id;
  uint32_t flags;
  int32_t value;   // byte 12
  int32_t value2;  // byte 16: the page size's second value
  uint32_t reserved[3];
};
static_assert(sizeof(PanelChangedSetting) == PanelChangedSetting::kSize);

// The panel's control ids.
enum PanelControl : int {
  kPanelStart = 1000,
  kPanelStop = 1001,
  kPanelBatchSeparation = 1002,
  kPanelBrightnessLabel = 1004,
  kPanelBrightness = 1005,
  kPanelScanningSide = 1006,
  kPanelPageSize = 1007,
  kPanelResolution = 1008,
  kPanelBrightnessManual = 1009,
  kPanelBrightnessAuto = 1010,
  kPanelContrastLabel = 1011,
  kPanelContrast = 1012,
  kPanelContrastManual = 1013,
  kPanelContrastAuto = 1014,
  kPanelPrescan = 1015,
};

// Bits of the panel user data (the word the library gets at creation):
// changes are not pushed to the driver, the driver pulls them when a wait
// ends (and waits on its own check), the panel keeps its settings to itself.
inline constexpr uint32_t kPanelUserNoPush = 2;
inline constexpr uint32_t kPanelUserPull = 4;
inline constexpr uint32_t kPanelUserKeepSettings = 8;

// The panel state words of GetState(1).
inline constexpr uint32_t kPanelGo = 0x10000;
inline constexpr uint32_t kPanelStopRequest = 0x20000;
inline constexpr uint32_t kPanelCheckBit = 0x40000;

class TovPanelC {
 public:
  static constexpr const char* kLibrary = "tovpanel.dll";
  static constexpr size_t kPathSize = 260;
  static constexpr const char* kClassVersion = "0.008";

  // Binds the library (through the shared-files search; its absence leaves
  // every export unbound) and sends the panel's initialisation requests.
  // `dialogFile` names the driver's dialog file.
  TovPanelC(SDK_DRIVERC* driver, const char* dialogFile);
  ~TovPanelC();
  TovPanelC(const TovPanelC&) = delete;
  TovPanelC& operator=(const TovPanelC&) = delete;

  bool HasLibrary() const { return m_hModule != nullptr; }
  SDK_DRIVERC* Driver() const { return m_pDriver; }
  uintptr_t PanelHandle() const { return m_hPanel.load(); }

  // The library's calls. Each answers 0 when its export is missing unless
  // said otherwise.
  int Create(const char* dialogFile, const int* state);
  int Destroy();
  int Show(int type);
  // PIX_ERR_NOTSUPPORTED without the export or a panel window.
  int Prescan(PanelPrescanCallback callback, bool hide);
  int SetState(int state, bool resend);
  uint32_t GetState(int which);
  // PIX_ERR_NOTSUPPORTED without the export.
  int Notify(uintptr_t window, int request, int32_t value, intptr_t data);
  uintptr_t WindowHandle();
  // The library's version text; null without it.
  const char* Version();
  void SendScannerInfo();
  // The three bytes and the word the scanner information carries at its
  // byte 540 and 548; the driver's start puts the device's address there
  // (host adapter, target, logical unit; whether a Still Image device is
  // open).
  void SetPanelColours(uint8_t red, uint8_t green, uint8_t blue, uint32_t word);
  void GetPanelColours(uint8_t out[3], uint32_t* word) const {
    for (int i = 0; i < 3; ++i) out[i] = m_Colours[i];
    *word = m_dwColourWord;
  }
  const char* HelpFile() const { return m_szHelpFile; }

  // Notifications: a lock waits for the callbacks in progress; while
  // locked, callbacks answer PIX_ERR_LOCKED without touching the driver.
  void LockNotificationMessage();
  void UnlockNotificationMessage();
  bool NotificationsLocked() const { return m_nNotifyLocked.load() != 0; }

  // Request 11 until the library has no more changes; 0 or its error.
  int ReceiveChangedSettings();
  // The page flow's wait for the user: 0x10000 go, 0x20000 stop, 0x40000
  // as the check reported; -1 when it cannot wait.
  using CheckOperation = uint32_t (*)(SDK_DRIVERC* driver);
  int WaitOperation(CheckOperation check, int state, uint32_t intervalMs);

  // Sends the panel the controls' states for a tag (0: all).
  int SendControlStates(uint16_t tag, int flags);
  // Applies one changed setting of the panel (record of at least 32 bytes).
  int ReceiveSettings(const void* record);

  // The panel kind: normal (1/0) or prescan (0/1).
  bool IsPrescanKind() const { return m_bPrescanPanel != 0; }
  bool IsPrescanRunning() const { return m_bPrescanRunning.load() != 0; }
  bool IsCreating() const { return m_bCreating.load() != 0; }
  bool IsReceiving() const { return m_bReceiving.load() != 0; }
  // Keeps the panel from updating its controls from the tags (they answer
  // PIX_ERR_DRIVERBUSY) while a list they read is rebuilt; answers what it
  // was, to be put back.
  bool SetBusy(bool busy) { return m_bReceiving.exchange(busy ? 1 : 0) != 0; }
  void SetUserData(uintptr_t data) { m_nUserData = data; }
  uintptr_t UserData() const { return m_nUserData; }
  // The optional answer to the panel's status query (request 19).
  void SetStatusOperation(uint32_t (*status)(SDK_DRIVERC*)) { m_pfnStatus = status; }

  // The library's callbacks (also reached by tests).
  static int32_t TextCallback(PanelTextRequest* request);
  static int32_t RequestCallback(void* driver, uintptr_t window, int32_t request, int32_t value,
                                 void* data);
  // The caption with its access key of a control (request 22): 0, or PIX_ERR_SOFTWARE
  // for a control without one.
  static int CaptionWithShortcut(int id, char* buffer, size_t size);
  // The panel of a driver from the process's list; null when none.
  static TovPanelC* FindPanel(const void* driver);

 private:
  int RunRequest(uintptr_t window, int32_t request, int32_t value, void* data);
  void AfterRequest(int32_t request, int32_t value);
  void BuildHelpFile();
  template <class Fn>
  Fn Bind(const char* name) const;

  SDK_DRIVERC* m_pDriver;
  std::unique_ptr<platform::Module> m_hModule;

  // The library's exports, null when missing.
  struct Exports;
  std::unique_ptr<Exports> m_pExports;

  std::atomic<uintptr_t> m_hPanel{0};
  std::atomic<uint8_t> m_bCreating{0};
  std::atomic<uint8_t> m_bNormalPanel{1}, m_bPrescanPanel{0};
  uint8_t m_bInfoSent = 0;
  std::atomic<uintptr_t> m_nUserData{0};
  std::atomic<uint32_t (*)(SDK_DRIVERC*)> m_pfnStatus{nullptr};
  std::atomic<uint8_t> m_bPrescanRunning{0};
  // Busy: the panel's changes are being received, or a list its controls
  // read is being rebuilt.
  std::atomic<uint8_t> m_bReceiving{0};

  char m_szDialogFile[kPathSize] = {};
  char m_szHelpFile[kPathSize] = {};
  uint8_t m_Colours[3] = {0, 0, 0};
  uint32_t m_dwColourWord = 0;

  // Guards the notification lock (m_nNotifyLocked), the count of running
  // callbacks and the creation of their event: the panel's thread calls
  // back while the application locks.
  std::mutex m_csNotify;
  std::unique_ptr<platform::Event> m_pNotifyEvent;
  std::atomic<int> m_nNotifyLocked{1};
  std::atomic<int> m_nCallbacks{0};
};
