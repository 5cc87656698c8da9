// The live sensor monitor beneath its dialog: a worker that scans a few
// raw lines again and again, one line ahead of the display that takes
// them; the device lock that keeps the settings record still while a line
// is scanned; what a line shows (its curves and statistics); the step of a
// scroll bar; the LED values as the text file "ledAdjustment.txt"; and the
// raw scan saved as text.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Scanner/Setting.h"
#include "Scanner/SumBuf.h"
#include "platform/sync.h"
#include "platform/thread_annotations.h"

class CScanner;

// The window id the monitor scans with: the adjust data go before each scan.
inline constexpr int32_t kMonitorWindow = 253;
// The profile section of the monitor and its switch for the 64-line scan.
inline constexpr const char* kMonitorSection = "MoniSns";
inline constexpr const char* kMonitorLongScanKey = "Ugoke";

class CSensorMonitor {
 public:
  explicit CSensorMonitor(CScanner& scanner);
  ~CSensorMonitor();  // stops the worker
  CSensorMonitor(const CSensorMonitor&) = delete;
  CSensorMonitor& operator=(const CSensorMonitor&) = delete;

  // Held around every change the ui makes to the scanner's settings record
  // while the worker may scan with it, and by the worker around each scan.
  platform::Mutex& DeviceLock() RETURN_CAPABILITY(m_deviceLock) { return m_deviceLock; }

  // What the worker copies into the settings record before its next scan.
  void SetPendingResolution(uint16_t dpi) { m_pendingResolution = dpi; }
  void SetPendingSamples(uint16_t samples) { m_pendingSamples = samples; }
  void SetPendingWindow(int32_t window) { m_pendingWindow = window; }

  // Starts the worker (its first scan follows at once); false when it
  // could not start. Stop ends it and waits for it.
  bool Start();
  void Stop();
  bool Running() const { return m_worker.joinable(); }

  // The display's side: when a scanned line is waiting, copies it (with
  // the shading applied when asked and possible), lets the worker scan
  // the next and answers true. `samples` is what the line was scanned
  // with (3 colour, 1 grey).
  bool TakeLine(CSumBuf& line, uint16_t& samples, bool applyShading) EXCLUDES(m_deviceLock);

  // The scanner holds shading arrays of the size a line has at the
  // current settings (computed again by the worker when they change).
  void UpdateShadingAvailable() REQUIRES(m_deviceLock);
  bool ShadingAvailable() const { return m_shadingAvailable.load() != 0; }

  // One raw scan with the monitor's window id, under the device lock; a
  // command error passes.
  void ScanRaw(CSumBuf& out) EXCLUDES(m_deviceLock);

 private:
  void Work();
  void ScanOnce() REQUIRES(m_deviceLock);

  CScanner& m_scanner;
  platform::Mutex m_deviceLock;
  // The line the worker scanned last and the samples it had: written by
  // the worker before it counts the line ready, read by the display only
  // after it took the count and before it wakes the worker again.
  CSumBuf m_line;
  uint16_t m_lineSamples = 1;
  std::atomic<int32_t> m_ready{0};
  std::atomic<int32_t> m_stop{0};
  std::atomic<int32_t> m_shadingAvailable{0};
  std::atomic<uint16_t> m_pendingResolution{200};
  std::atomic<uint16_t> m_pendingSamples{1};
  std::atomic<int32_t> m_pendingWindow{kMonitorWindow};
  platform::Event m_wake{false, false};
  std::thread m_worker;
};

// The values of a line a sensor shows at a resolution: each sample plane
// of each side keeps this many pixels (0: no scan at that resolution).
int MonitorPlanePixels(uint16_t dpi);

// What one line shows: the curves (the whole line for grey; red, green
// and blue for colour, none for an empty colour line) and the statistics
// of the front and of the back.
struct MonitorDisplay {
  std::vector<CSumBuf> curves;
  std::string front;
  std::string back;
};
MonitorDisplay ComposeMonitorDisplay(const CSumBuf& line, uint16_t samples);

// Where a scroll bar goes for a scroll code, from the position it had
// before the move; nothing for a code that moves nothing (the end of a
// scroll). A page is a tenth of the range, at least 1.
std::optional<int> ScrollBarTarget(uint16_t code, int previous, int thumb, int minimum,
                                   int maximum);
int ScrollBarPage(int minimum, int maximum);

// The LED text file: 18 pairs of a key line and a decimal value line.
inline constexpr const char* kLedFileName = "ledAdjustment.txt";
std::string LedFileText(const tagSETTING& record);
// Writes the file whole under a name made exclusively beside it, renamed
// over it when complete (a link in its place is replaced, never written
// through): 0, or the system's error number.
int WriteLedFile(const std::filesystem::path& path, const tagSETTING& record);
struct LedFileResult {
  bool found = false;      // the file could be read
  std::string refusedKey;  // a value outside its field: nothing was changed
  std::string refusedValue;
};
// Reads the file's 18 keys into the record, other keys and lines passed
// over; a value that is not a number of its field (0-255, LEDs 0-8191)
// refuses the whole file, the record unchanged.
LedFileResult ReadLedFile(const std::filesystem::path& path, tagSETTING& record);

// The raw scan as text, one value a line; for the file names "cwhite.txt"
// and "cblack.txt" the three consecutive thirds become triples (third,
// second, first part), the order the plane-ordered sheet files take.
CSumBuf RawScanForFile(const CSumBuf& scan, const std::string& fileName);
