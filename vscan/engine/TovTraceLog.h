// The virtual scanner's trace log: one text file in the user's temporary
// folder, written line by line from every thread of the library, but only
// once it has been opened (the "WriteLog" switch).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

class CTovImageRaster;
class CTovMsg;

// Above this size the log is moved aside before the next line.
constexpr uint64_t kTraceLogSizeLimit = 0x80000;
// How many moved-aside logs are kept besides the current one.
constexpr int kTraceLogOldFiles = 10;
// At most this many characters of a formatted line.
constexpr size_t kTraceLineMax = 1023;
// The raw dump's head: text, zero-filled to this size, then the data.
constexpr size_t kRawImageHeadSize = 256;

class CTovTraceLog {
 public:
  // The process's log, created (closed) on the first call.
  static CTovTraceLog& Instance();
  // Deletes the log at the library's unload; a later Instance makes a new one.
  static void DeleteInstance();

  // The log file is `fileName` in the temporary folder; from now on lines
  // are written. False for a null name or without a temporary folder.
  bool Open(const char* fileName);
  bool IsEnabled() const { return enabled_.load(std::memory_order_acquire); }
  std::string Path() const;

  bool Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // One line: the prefix, the text and "\r\n". The file is opened and
  // closed for every line so that it can be read while the library runs.
  bool Write(const char* text);
  // One line with the label and the bytes in hexadecimal; more than 64
  // bytes show only the first and the last 32.
  bool Dump(const void* bytes, const char* label, size_t length);
  // A command block (as many bytes as its operation code has) and, when
  // given, its data on a second line.
  bool TraceCommand(const char* label, const void* block, const void* data, size_t length);
  // A pipeline message as the queues hand it on ("Push", "PushTop", "Pop"):
  // its name and what it carries, and for an error a dump of its sense data.
  bool TraceMsg(const char* label, const CTovMsg* message);

  // The file the raw page data go to from now on: `name` in the folder of
  // the log (the temporary folder while the log is off). Null forgets it.
  void SetRawImageName(const char* name);
  std::string RawImagePath() const;
  // Appends the raster's bytes to the raw dump and brings the dump's head
  // (its total height and the rasters' geometry) up to date. False for an
  // empty raster or a dump that cannot be written; nothing else depends on
  // it.
  bool AppendRawImage(CTovImageRaster& raster);

  // The calling thread's name in the log (at most 8 characters show in the
  // column; a thread without one shows "VUSK").
  static void SetThreadName(const char* name);
  static void ReleaseThreadName();
  static const char* ThreadName();

 private:
  CTovTraceLog() = default;
  void RotateIfFull();

  std::atomic<bool> enabled_{false};
  std::string path_;
  std::string rawImageName_;
  // Guards the path, the raw image name and the file's rotation: one line
  // written at a time.
  mutable std::mutex lock_;
};

// The path of the old log numbered `number`: the number goes before the
// extension of the file name ("x.log" -> "x0.log"), or at the end when the
// name has none.
std::string TraceLogNumberedPath(const std::string& path, int number);

// The command's name and how many bytes of its block the trace shows.
const char* TraceCommandName(uint8_t opcode);
size_t TraceCommandLength(uint8_t opcode);
