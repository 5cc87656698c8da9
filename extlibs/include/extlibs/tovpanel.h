// tovpanel: the maker's operation-panel library. It runs the floating
// panel window (on a thread of its own, through the ui layer), keeps the
// drivers' settings file and writes the panel log.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// --- Records the driver and the panel exchange. Records that carry an
// address hold it whole; their size word gives their size on this platform.

// What the panel asks the driver to do with a text (the text callback).
enum : uint32_t {
  kTovPanelTranslate = 1,  // translate `text` into `buffer`
  kTovPanelErrorText = 2,  // the driver's text of error `code` into `buffer`
};
struct TovPanelTextRequest {
  uint32_t size;
  uint32_t flags;
  void* driver;
  const char16_t* text;
  int32_t code;
  char16_t* buffer;
  uint32_t length;  // of buffer, in characters
};
// Answers 1 when the buffer was filled, 0 otherwise.
typedef int32_t (*TovPanelTextCallback)(TovPanelTextRequest* request);
// The driver's answer to one panel request (see the request numbers below).
typedef int32_t (*TovPanelRequestCallback)(void* driver, uintptr_t window, int32_t request,
                                           int32_t value, void* data);
// The prescan: PrescanA shows the prescan view and calls the driver back
// on the panel's thread, once per phase:
//   kTovPrescanReadImage    the view opens;
//   kTovPrescanFilterImage  the driver scans the page and describes the
//                           image to show in `data` (TovPanelImageInfo);
//                           asked again after the user changed a setting;
//   kTovPrescanTimer        while the view is open, every
//                           kTovPrescanTimerMs: `data` gets the driver's
//                           status word (kTovPanelStop ends the view);
//   kTovPrescanViewFinish   the view closes; `value` has
//                           kTovPrescanAccepted when the user took the page.
// A phase's non-zero answer ends the prescan with it. PrescanA answers 0
// (the page taken), kTovPrescanNewScan (the user asked for a new scan),
// kTovPrescanStopped (the user stopped) or the driver's code.
enum : int32_t {
  kTovPrescanReadImage = 1001,
  kTovPrescanFilterImage = 1002,
  kTovPrescanTimer = 1003,
  kTovPrescanViewFinish = 1004,
  kTovPrescanNewScan = -4704,
  kTovPrescanStopped = -4526,
};
enum : uint32_t { kTovPrescanTimerMs = 100, kTovPrescanAccepted = 0x02 };
typedef int32_t (*TovPanelPrescanCallback)(void* driver, int32_t phase, intptr_t value, void* data,
                                           int32_t* out);

// The image the prescan view shows (the driver's 52-byte image header;
// the data address is whole). `size` is set by the panel.
struct TovPanelImageInfo {
  uint32_t size;
  const void* data;
  uint32_t reserved[2];
  int32_t width;
  int32_t lines;
  int32_t bytesPerLine;
  uint32_t dataSize;
  int32_t bitsPerSample;
  int32_t samplesPerPixel;
  int32_t lineSequential;  // one plane per colour per line
  int32_t xResolution;
  int32_t yResolution;
};

// The scanner information a driver hands over before it creates a panel.
struct TovPanelScannerInfo {
  uint32_t size;
  void* driver;
  char16_t dialogFile[260];
  uint32_t driverId;
  TovPanelTextCallback textCallback;
  TovPanelRequestCallback requestCallback;
  uint8_t colours[3];
  uint8_t reserved;
  uint32_t waitSupport;
  uint32_t extra;
};

// A control's state (request 6 from the driver). `textOrValue` holds a
// text's address when `flags` has kTovPanelTextValue, else a number.
enum : uint32_t { kTovPanelTextValue = 0x80000000u };
struct TovPanelRange {
  uint32_t size;  // 28
  int32_t minimum, maximum, step, page, reserved[2];
};
struct TovPanelControlState {
  uint32_t size;
  int32_t id;
  uint32_t flags;
  int32_t current;  // the choice shown, or 1 when the control is selected
  intptr_t textOrValue;
  int32_t enabled;
  const char* label;
  const TovPanelRange* range;
};

// A setting the user changed on the panel (request 6 to the driver, and
// request 11's answer): 32 bytes.
struct TovPanelChangedSetting {
  uint32_t size;  // 32
  int32_t id;
  uint32_t flags;
  int32_t value;
  int32_t value2;
  uint32_t reserved[3];
};

// The panel's state words (GetPanelState with 1): what the user asked for
// since the panel was last set to wait.
enum : uint32_t { kTovPanelGo = 0x10000, kTovPanelStop = 0x20000 };

// Answers of NotifyPanel and of the driver's callback.
enum : int32_t {
  kTovPanelNotHandled = -4403,
  kTovPanelEndOfList = -4407,
  kTovPanelNoPanel = -4501,
};

// --- The panel.
uintptr_t CreatePanelA(const char* dialogFile);
uintptr_t CreatePanelExA(const char* dialogFile, uintptr_t userData);
int32_t DestroyPanel(uintptr_t panel);
int32_t ShowPanel(uintptr_t window, int32_t type);
int32_t PrescanA(uintptr_t window, TovPanelPrescanCallback callback);
int32_t CancelPrescan(uintptr_t window);
int32_t SetScannerInfoW(const TovPanelScannerInfo* info);
int32_t DeleteScannerInfo(void* driver);
int32_t SetPanelState(uintptr_t window, int32_t state);
uint32_t GetPanelState(uintptr_t window, int32_t which);
void* TovMemoryAlloc(size_t size);
void TovMemoryFree(void* block);
int32_t NotifyPanel(uintptr_t window, int32_t request, int32_t value, intptr_t data);
int32_t GetVersionA(char* buffer, uint32_t size);
int32_t GetWindowType(uintptr_t window);
uintptr_t GetWindowHandle(int32_t which);
int32_t SetScrollMode(uintptr_t window, int32_t mode);

// --- The settings file.
uint32_t GetPixProfileName(char* buffer, uint32_t size);
int32_t GetPixProfileInt(const char* section, const char* key, int32_t def);
uint32_t GetPixProfileString(const char* section, const char* key, const char* def,
                             char* buffer, uint32_t size);
int32_t WritePixProfileString(const char* section, const char* key, const char* value);

// --- The panel log.
typedef int32_t (*TovPanelMapCallback)(const char* text, void* argument);
uint32_t GetLogMaxSize(void);
int32_t SetLogMaxSize(uint32_t size);
uint32_t GetLogFileA(char* buffer, uint32_t size);
int32_t SetLogFileA(const char* name);
int32_t WriteLogA(const char* text);
int32_t WriteMemoryLog(const void* data, uint32_t size);
int32_t GetConstantStringA(int32_t value, char* buffer, uint32_t size, int32_t kind,
                           uint32_t flags);
int32_t WriteHandleMessageLog(void* instance, uint32_t message, uint32_t value, void* pointer,
                              const int32_t* result);
int32_t VMMap(TovPanelMapCallback callback, uint32_t processId, void* argument);
}
