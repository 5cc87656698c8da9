// The driver's trace log and the common line writer of both logs.
#include "core/TraceLog.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string_view>

#include "core/LogFileIo.h"
#include "core/LogStateReset.h"
#include "core/MessageLog.h"
#include "kit/pixerr.h"
#include "platform/folders.h"
#include "platform/thread.h"

namespace {

constexpr const char* kTraceBaseName = "Ruva_Driver";
constexpr const char* kUnnamedThread = "unknown ";
constexpr size_t kTraceTextSize = 1024;
// Mode 1 measures the file on every 101st line and rotates it from 512 KiB.
constexpr int kLinesBetweenSizeChecks = 100;
constexpr off_t kRotateSize = 0x80000;
// Older generations are numbered 0 (newest) to 10 (oldest).
constexpr int kOldestGeneration = 10;

std::atomic<uint16_t> g_writeLog{0};
std::atomic<uint16_t> g_logTimeMode{0};

thread_local std::unique_ptr<char[]> t_threadName;

// Written at page start on the scan thread while other threads stamp their
// lines; the lock keeps the counter and the local time a matching pair.
struct TimeReference {
  // Guards the fields below.
  std::mutex lock;
  platform::LocalTime local;
  int64_t counter = 0;
  int64_t frequency = 1;
};

// Never destroyed: a line may still be traced from another library's
// static destructor while this one unloads.
TimeReference& Reference() {
  static TimeReference* reference = new TimeReference;
  return *reference;
}

LogFile& TraceFile() {
  static LogFile* file = new LogFile;
  return *file;
}

// The reference is taken when the library loads.
struct TakeReferenceAtLoad {
  TakeReferenceAtLoad() { ResetTimeReference(); }
} g_takeReferenceAtLoad;

int32_t MillisecondsSince(int64_t counter, int64_t frequency) {
  if (frequency <= 0) return 0;
  const int64_t delta = platform::PerformanceCounter() - counter;
  // Split so that a long-running process cannot overflow delta * 1000.
  const int64_t ms = delta / frequency * 1000 + delta % frequency * 1000 / frequency;
  return static_cast<int32_t>(ms);
}

// "<folder><base>.LOG", or "<folder><base><generation>.LOG" for an older one.
std::string LogPath(const std::string& folder, const char* baseName, int generation = -1) {
  std::string path = folder + baseName;
  if (generation >= 0) path += std::to_string(generation);
  return path + ".LOG";
}

// The size of the log file, created when missing; -1 when it cannot be read.
off_t MeasureLogSize(const std::string& path) {
  int fd = OpenLogForAppend(path);
  if (fd < 0) return -1;
  struct stat st {};
  off_t size = fstat(fd, &st) == 0 ? st.st_size : -1;
  ::close(fd);
  return size;
}

// Shifts every generation one place older; the oldest is dropped. Steps on
// files that do not exist simply fail.
void RotateLogFiles(const std::string& folder, const char* baseName) {
  ::unlink(LogPath(folder, baseName, kOldestGeneration).c_str());
  for (int n = kOldestGeneration - 1; n >= 0; --n)
    std::rename(LogPath(folder, baseName, n).c_str(), LogPath(folder, baseName, n + 1).c_str());
  std::rename(LogPath(folder, baseName).c_str(), LogPath(folder, baseName, 0).c_str());
}

void CloseLogFile(LogFile& log) {
  if (log.fd >= 0) ::close(log.fd);
  log.fd = -1;
}

std::string TraceStamp() {
  char time[64];
  if (g_logTimeMode.load(std::memory_order_relaxed) == 0) {
    const platform::LocalTime t = CurrentLocalTime();
    std::snprintf(time, sizeof time, "%04d/%02d/%02d %02d:%02d:%02d.%03d", t.year, t.month,
                  t.day, t.hour, t.minute, t.second, t.milliseconds);
  } else {
    const int32_t ms = ElapsedMilliseconds();
    std::snprintf(time, sizeof time, "%8d.%03d", ms / 1000, ms % 1000);
  }
  return std::string(time) + "  [" + TraceThreadTag() + "]  ";
}

std::string Stamp(LogStamp kind) {
  switch (kind) {
    case LogStamp::Trace: return TraceStamp();
    case LogStamp::Message: return MessageLogStamp(platform::NowLocal());
    case LogStamp::None: break;
  }
  return {};
}

}  // namespace

void SetWriteLog(uint16_t value) { g_writeLog.store(value, std::memory_order_relaxed); }
uint16_t GetWriteLog() { return g_writeLog.load(std::memory_order_relaxed); }
void SetLogTimeMode(uint16_t value) { g_logTimeMode.store(value, std::memory_order_relaxed); }
uint16_t GetLogTimeMode() { return g_logTimeMode.load(std::memory_order_relaxed); }

void SetTraceThreadName(const char* name) {
  if (!name) {
    ClearTraceThreadName();
    return;
  }
  const std::string_view text(name);
  auto copy = std::make_unique<char[]>(text.size() + 1);
  text.copy(copy.get(), text.size());
  copy[text.size()] = '\0';
  t_threadName = std::move(copy);
  // Tools outside the process (profilers, the speed measurements) tell the
  // driver's threads apart by the same name.
  platform::SetCurrentThreadName(name);
}

void ClearTraceThreadName() { t_threadName.reset(); }

std::string TraceThreadTag() {
  char tag[32];
  std::snprintf(tag, sizeof tag, ":%08x", platform::CurrentThreadId());
  return (t_threadName ? t_threadName.get() : kUnnamedThread) + std::string(tag);
}

void ResetTimeReference() {
  TimeReference& ref = Reference();
  std::lock_guard<std::mutex> hold(ref.lock);
  ref.counter = platform::PerformanceCounter();
  ref.frequency = platform::PerformanceFrequency();
  ref.local = platform::NowLocal();
}

int32_t ElapsedMilliseconds() {
  TimeReference& ref = Reference();
  std::lock_guard<std::mutex> hold(ref.lock);
  return MillisecondsSince(ref.counter, ref.frequency);
}

platform::LocalTime CurrentLocalTime() {
  TimeReference& ref = Reference();
  std::lock_guard<std::mutex> hold(ref.lock);
  const int32_t elapsed = MillisecondsSince(ref.counter, ref.frequency);
  return AddElapsedToLocalTime(ref.local, elapsed > 0 ? static_cast<uint32_t>(elapsed) : 0);
}

platform::LocalTime AddElapsedToLocalTime(const platform::LocalTime& reference,
                                          uint32_t elapsedMs) {
  struct Field {
    uint16_t platform::LocalTime::*member;
    uint32_t modulus;
  };
  static constexpr Field kCarryOrder[] = {
      {&platform::LocalTime::milliseconds, 1000},
      {&platform::LocalTime::second, 60},
      {&platform::LocalTime::minute, 60},
      {&platform::LocalTime::hour, 24},
  };
  platform::LocalTime t = reference;
  uint64_t carry = elapsedMs;
  for (const Field& field : kCarryOrder) {
    if (carry == 0) break;
    const uint64_t value = t.*field.member + carry;
    t.*field.member = static_cast<uint16_t>(value % field.modulus);
    carry = value / field.modulus;
  }
  return t;
}

void WriteLogLine(LogFile& log, const std::string& folder, const char* baseName,
                  const char* text, uint16_t mode, LogStamp stamp, bool checkSize) {
  if (mode == 0) return;
  std::lock_guard<std::mutex> hold(log.lock);
  const std::string path = LogPath(folder, baseName);
  ++log.lineCount;
  if (mode == 1) {
    // A file still open from an earlier mode would otherwise leak here.
    CloseLogFile(log);
    if (checkSize && log.lineCount > kLinesBetweenSizeChecks) {
      log.lineCount = 0;
      if (MeasureLogSize(path) >= kRotateSize) RotateLogFiles(folder, baseName);
    }
  } else if (mode == 2 && log.fd < 0) {
    log.lineCount = 0;
    RotateLogFiles(folder, baseName);
  }
  if (log.fd < 0) log.fd = OpenLogForAppend(path);
  if (log.fd < 0) return;
  std::string line;
  if (text) line = Stamp(stamp) + text;
  line += "\r\n";
  WriteLogBytes(log.fd, line.data(), line.size());
  if (mode == 1) CloseLogFile(log);
}

int WriteTrace(const char* text) {
  const uint16_t mode = g_writeLog.load(std::memory_order_relaxed);
  if (mode == 0) return 0;
  const std::string folder = platform::FolderText(platform::Folder::Temp);
  if (folder.empty()) return 0;
  WriteLogLine(TraceFile(), folder, kTraceBaseName, text, mode, LogStamp::Trace, true);
  return 0;
}

int TraceFormat(const char* format, ...) {
  if (g_writeLog.load(std::memory_order_relaxed) == 0) return 0;
  char text[kTraceTextSize];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return WriteTrace(text);
}

void ThrowTraced(const char* unit, int line, int code, ThrowTrace trace) {
  const kit::PixErrRow* row = kit::FindPixErr(code);
  if (trace == ThrowTrace::Name && row)
    TraceFormat("%s(%d) : %s", unit, line, row->name);
  else
    TraceFormat("%s(%d) : throw %d", unit, line, code);
  throw code;
}

void CloseTraceLog() {
  LogFile& log = TraceFile();
  std::lock_guard<std::mutex> hold(log.lock);
  CloseLogFile(log);
}

void ResetTraceLogState() {
  LogFile& log = TraceFile();
  {
    std::lock_guard<std::mutex> hold(log.lock);
    CloseLogFile(log);
    log.lineCount = 0;
  }
  SetWriteLog(0);
  SetLogTimeMode(0);
  ResetTimeReference();
}

void ResetLogState() {
  ResetTraceLogState();
  ResetMessageLogState();
  ResetImageDumpState();
}
