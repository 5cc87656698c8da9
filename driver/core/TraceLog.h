// The driver's trace log: one stamped line per step, written only while
// the WriteLog setting asks for it, and the common line writer of both logs.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "platform/clock.h"

// Process-wide switches, taken from the settings file when the driver
// starts. WriteLog 0: no trace; 1: open and close per line, size checked
// every 101st line; 2: kept open, older files rotated once at the first
// open; any other value: kept open, never rotated. LogTimeMode not 0: lines
// carry the time since the page started instead of the time of day.
void SetWriteLog(uint16_t value);
uint16_t GetWriteLog();
void SetLogTimeMode(uint16_t value);
uint16_t GetLogTimeMode();

// One trace line. Both return 0 at once while WriteLog is 0, so callers
// may trace freely; a formatted text is cut at 1023 characters.
int WriteTrace(const char* text);
int TraceFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

// How a throw's trace line ends: " : throw <number>", or " : <name>" with
// the code's name from the error list.
enum class ThrowTrace { Number, Name };

// The driver's one way to raise an error: writes the throw trace line
// "<unit>(<line>) : throw <code>" and throws `code` as an int. The unit and
// line are the call's own (__FILE__, __LINE__), or, where a trace is known
// by a fixed unit and line whatever the source's layout, those given
// explicitly. A rethrow after clean-up raises the caught code the same way.
[[noreturn]] void ThrowTraced(const char* unit, int line, int code,
                              ThrowTrace trace = ThrowTrace::Number);

// The calling thread's name in trace lines (eight characters by habit).
// A thread that names itself clears its name before it ends.
void SetTraceThreadName(const char* name);
void ClearTraceThreadName();
// "<name>:<thread id in 8 hex digits>", "unknown " for an unnamed thread.
std::string TraceThreadTag();

// The time reference: a local time taken together with a counter reading.
// Taken when the library loads and again at each page start while
// LogTimeMode is set.
void ResetTimeReference();
// Milliseconds since the reference.
int32_t ElapsedMilliseconds();
// The reference's local time advanced by the elapsed milliseconds, so the
// trace's time of day follows the counter, not later clock changes.
platform::LocalTime CurrentLocalTime();
// `reference` plus `elapsedMs`, carried field by field up to the hours
// (modulo 24); the date is left as it is.
platform::LocalTime AddElapsedToLocalTime(const platform::LocalTime& reference,
                                          uint32_t elapsedMs);

// One log file: its handle while kept open, the lock held for the whole of
// each line, and the line counter that paces the size check.
struct LogFile {
  int fd = -1;
  // Guards the descriptor and the line counter: one line written at a time.
  std::mutex lock;
  int lineCount = 0;
};

enum class LogStamp {
  None = 0,
  Trace = 1,    // time of day or time since page start, and the thread tag
  Message = 2,  // the user's short date and the locale's time of day
};

// Appends one line to "<folder><baseName>.LOG" (folder ends in '/'): the
// stamp and `text`, then "\r\n"; a null `text` writes an empty line without
// stamp. `mode` is the WriteLog value that governs opening and rotation.
// Failures lose the line and are not reported.
void WriteLogLine(LogFile& log, const std::string& folder, const char* baseName,
                  const char* text, uint16_t mode, LogStamp stamp, bool checkSize);

// Closes the trace file kept open by WriteLog 2 and above.
void CloseTraceLog();
