// The checker wizard's work below its windows: the result set every page
// shares, the checker settings file, the debounce and judge records of the
// sensor and ultrasonic checks, and the worker that runs one page's check
// on a thread of its own and reports to the page only by posted messages.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/thread_annotations.h"

class CScanner;
class CCmdError;

// The check names, which are also the settings file's sections.
inline constexpr const char* kSensorCheck = "Sensor Check";
inline constexpr const char* kUssCheck = "USS Check";
inline constexpr const char* kMotorCheck = "Motor Check";
inline constexpr const char* kCmosCheck = "CMOS Check";
inline constexpr const char* kFirmwareCheck = "Firmware Version Check";

inline constexpr const char* kResultOk = "OK";
inline constexpr const char* kResultNg = "NG";

// The messages a page posts to itself.
inline constexpr uint32_t kMsgCheckFinished = 0x8003;  // wParam: the run, lParam: the check's result
inline constexpr uint32_t kMsgCheckStatus = 0x8004;
inline constexpr uint32_t kMsgCheckResults = 0x8005;

// The results of one run of the wizard: entries "NAME.result=VALUE", NAME a
// check name or a check name, a full stop and a sub-key.
class CResultSet {
 public:
  // Removes every entry that begins with `name`, then adds NAME.result=VALUE.
  void SetResult(const std::string& name, const std::string& value);
  // The value of the first entry that begins with NAME.result=; empty when none.
  std::string GetResult(const std::string& name) const;
  // Removes every entry whose first bytes are `prefix` (nothing for an empty one).
  void RemoveByPrefix(const std::string& prefix);
  void RemoveAll();
  // False as soon as one entry's value after its first "=" is NG; true for none.
  bool AllPassed() const;
  // Every entry followed by a line feed.
  std::string FormatText() const;
  std::vector<std::string> Entries() const;

 private:
  void RemoveByPrefixLocked(const std::string& prefix) REQUIRES(m_lock);

  mutable platform::Mutex m_lock;  // guards m_entries
  std::vector<std::string> m_entries GUARDED_BY(m_lock);
};

// The checker settings file beside the program (read only). Without a file
// every value is its default.
class CCheckerSettings {
 public:
  CCheckerSettings() = default;
  explicit CCheckerSettings(std::filesystem::path file) : m_file(std::move(file)) {}
  // The settings in `file` (none for an empty path); a file that is not a
  // regular file, or that others may write, counts as none: its limits
  // decide what passes.
  static CCheckerSettings FromFile(const std::filesystem::path& file);

  int32_t ReadInt(const std::string& section, const std::string& key, int32_t def) const;
  // At most kMaxText characters.
  std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;
  const std::filesystem::path& File() const { return m_file; }

  static constexpr uint32_t kMaxText = 1023;

 private:
  std::filesystem::path m_file;
};

// Debounce over the 32 bits of a word: a bit counts as detected once it has
// been set without a break for longer than the time threshold and in more
// readings than the count threshold.
class CChatterFilter {
 public:
  CChatterFilter(uint32_t timeMs, uint32_t count);
  // The detected bits after this reading; `now` is a millisecond tick.
  uint32_t Update(uint32_t bits, uint32_t now);
  uint32_t Update(uint32_t bits);
  // Forgets the time and count of the bits given.
  void Reset(uint32_t bits);

 private:
  struct Bit {
    uint32_t firstSeen = 0;  // 0: not seen
    uint32_t hits = 0;
  };
  const uint32_t m_timeMs;
  const uint32_t m_count;
  platform::Mutex m_lock;  // guards m_bits
  Bit m_bits[32] GUARDED_BY(m_lock);
};

// The ultrasonic check's judge: passes once level and noise have stayed in
// their windows long enough, fails once they have stayed out too long.
class CUssJudge {
 public:
  struct Limits {
    int32_t passMs = 2000, passCount = 10, failMs = 5000, failCount = 50;
    int32_t levelMin = 118, levelMax = 255, noiseMin = 0, noiseMax = 40;
  };
  explicit CUssJudge(const Limits& limits);
  static constexpr int kPass = 0, kFail = -1, kGoOn = 1;
  int Update(uint8_t level, uint8_t noise, uint32_t now);

 private:
  uint32_t m_start = 0;
  uint64_t m_total = 0;
  uint32_t m_inWindowStart = 0;
  uint32_t m_inWindowCount = 0;
  uint32_t m_passMs, m_passCount, m_failMs, m_failCount;
  uint8_t m_levelMin, m_levelMax, m_noiseMin, m_noiseMax;
};

// A page's check: started on a worker thread at the page's activation,
// stopped and waited for when the page is left. What it finds goes into the
// result set; the page hears of it through messages posted by `notify`.
class CCheckWorker {
 public:
  using Notify = std::function<void(uint32_t message, uintptr_t wParam, intptr_t lParam)>;
  // Shows a command error's text to the operator (from the worker thread).
  using ShowError = std::function<void(const std::string& text)>;

  CCheckWorker(CScanner& scanner, CResultSet& results, const CCheckerSettings& settings, std::string checkName,
               bool passOnZero);
  virtual ~CCheckWorker();
  CCheckWorker(const CCheckWorker&) = delete;
  CCheckWorker& operator=(const CCheckWorker&) = delete;

  void SetNotify(Notify notify) { m_notify = std::move(notify); }
  void SetShowError(ShowError show) { m_showError = std::move(show); }

  // Starts the check unless a worker is there already; answers the run's
  // number, which its finished message carries.
  uint32_t Start();
  // Asks the running check to stop and waits for it (at once when none
  // runs, or when called from inside a wait).
  void Wait();
  bool HasWorker() const { return m_worker.joinable(); }
  uint32_t Run() const { return m_run.load(); }
  void SetSkip(bool skip) { m_skip.store(skip); }

  const std::string& CheckName() const { return m_checkName; }
  bool IsStopRequested() const { return m_stop.load(); }
  // Sleeps the section's WaitTime (1000 ms by default), scaled as every
  // delay is; a stop request ends it early.
  void WaitInterval();
  int32_t ReadIniInt(const std::string& key, int32_t def) const { return m_settings.ReadInt(m_checkName, key, def); }
  std::string ReadIniString(const std::string& key, const std::string& def) const {
    return m_settings.ReadString(m_checkName, key, def);
  }

  // The result set, each change announced to the page.
  void SetPassed();
  void SetFailed();
  void SetSubResult(const std::string& subKey, const std::string& value);
  void ClearOwnResult();
  void ClearAllResults();
  bool IsFailed() const { return m_results.GetResult(m_checkName) == kResultNg; }
  CResultSet& Results() { return m_results; }

  // Status texts for the page's status field.
  void PostStatusText(const std::string& text);
  // Each English text translated and followed by CR LF, the growing text
  // sent after each line.
  void SendLines(const std::vector<const char*>& lines);
  // The texts posted since the last call, oldest first.
  std::vector<std::string> TakeStatusTexts();

 protected:
  // The check itself, on the worker: 0 passed, else failed (-1 also when
  // stopped).
  virtual int DoCheck() { return 0; }
  // A command error of the check: shown to the operator, then deleted.
  void ReportError(CCmdError* error);
  CScanner& Scanner() { return m_scanner; }

 private:
  void ThreadProc(uint32_t run);
  void Post(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0);

  CScanner& m_scanner;
  CResultSet& m_results;
  const CCheckerSettings& m_settings;
  const std::string m_checkName;
  const bool m_passOnZero;
  Notify m_notify;
  ShowError m_showError;
  std::thread m_worker;  // the user-interface thread alone starts and joins it
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_skip{false};
  std::atomic<uint32_t> m_run{0};
  std::mutex m_waitLock;  // guards nothing but the interval's wake-up
  std::condition_variable m_wake;
  platform::Mutex m_statusLock;  // guards m_status
  std::vector<std::string> m_status GUARDED_BY(m_statusLock);
};

// The sensor check: phase I waits until every key and sensor has stayed
// idle, phase II until each has been worked once.
class CSensorCheck : public CCheckWorker {
 public:
  CSensorCheck(CScanner& scanner, CResultSet& results, const CCheckerSettings& settings);
  ~CSensorCheck() override { Wait(); }
  // The seven monitored bits (keys 31-28, door 26, registration 25, feed 24).
  static constexpr uint32_t kMonitored = 0xF7000000;
  // The last sensor word read, and the bits detected in the running phase.
  uint32_t LiveWord() const { return m_live.load(); }
  uint32_t DetectedMask() const { return m_detected.load(); }
  // The sensor state as one big-endian word.
  static uint32_t ReadSensorWord(CScanner& scanner);

 protected:
  int DoCheck() override;

 private:
  std::atomic<uint32_t> m_live{0};
  std::atomic<uint32_t> m_detected{0};
};

// The ultrasonic check: reads the analog block until the judge decides.
class CUssCheck : public CCheckWorker {
 public:
  CUssCheck(CScanner& scanner, CResultSet& results, const CCheckerSettings& settings);
  ~CUssCheck() override { Wait(); }
  static constexpr size_t kReadingSize = 128;
  static constexpr size_t kLevelAt = 7, kNoiseAt = 8, kFlagsAt = 42;
  // The detector's flags: a double feed, found by level.
  static constexpr uint8_t kFlagDoubleFeed = 0x80, kFlagByLevel = 0x08;
  // The last whole reading; empty before the first.
  std::vector<uint8_t> LastReading() const;

 protected:
  int DoCheck() override;

 private:
  mutable platform::Mutex m_readingLock;  // guards m_reading
  std::vector<uint8_t> m_reading GUARDED_BY(m_readingLock);
};

// The CMOS check: each LED colour of each side lit alone, and every pixel of
// the six channels judged against the lit or the dark range.
class CCmosCheck : public CCheckWorker {
 public:
  CCmosCheck(CScanner& scanner, CResultSet& results, const CCheckerSettings& settings);
  ~CCmosCheck() override { Wait(); }
  // "Front Red", "Back Red", "Front Green", ... (side + 2 x colour).
  static const char* const kChannelNames[6];
  // The failing count of n pixels at a rate in percent.
  static bool ChannelFails(uint32_t count, uint32_t n, int32_t rate) {
    return count > n * static_cast<uint32_t>(rate) / 100;
  }

 protected:
  int DoCheck() override;

 private:
  int RunChannels();
};

// The firmware-version report: every unit's version against the settings
// file's, and the memory size. `dfdSub` says whether the unit "DFD SUB" is
// compared.
struct FirmwareReport {
  std::string text;
  bool failed = false;
  std::string error;  // a failed read of the memory size: its text (the line is NG)
};
FirmwareReport ComposeFirmwareReport(CScanner& scanner, const CCheckerSettings& settings, bool dfdSub);

// The final page's verdict: revision, memory size and board part number,
// then " OK!" or " NG!". A memory size that cannot be read shows as "?" and
// makes the verdict NG.
struct FinalVerdict {
  std::string text;
  bool passed = false;
  std::string error;  // the failed read's text
};
FinalVerdict ComposeVerdict(CScanner& scanner, const CResultSet& results);

// The launch's question: INQUIRY of the model page (48 bytes, not used) and
// whether the scanner's identity names the model with the ultrasonic
// sensor. A failed inquiry leaves that page out and gives its text.
struct ModelAnswer {
  bool ultrasonic = false;
  std::string error;
};
ModelAnswer InquireModel(CScanner& scanner);
