// The message log for the user's support staff.
#include "core/MessageLog.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "core/LogStateReset.h"
#include "core/TraceLog.h"
#include "platform/folders.h"

namespace {

constexpr size_t kMessageTextSize = 1024;
// The message log is opened and closed for every line and never rotated:
// it only ever gets a few lines.
constexpr uint16_t kMessageLogMode = 1;
constexpr int kHoursPerHalfDay = 12;

LogFile& MessageFile() {
  static LogFile* file = new LogFile;
  return *file;
}

// The name becomes part of a path: it must stay a plain file name.
bool IsPlainFileName(const char* name) {
  return name && *name && !std::strchr(name, '/') && std::strcmp(name, ".") != 0 &&
         std::strcmp(name, "..") != 0;
}

}  // namespace

std::string MessageLogFolder() {
  std::filesystem::path base = platform::FolderPath(platform::Folder::LocalAppData);
  if (base.empty()) return platform::FolderText(platform::Folder::Temp);
  const std::filesystem::path folder = base / "Torvi Electronics" / "Driver";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  return folder.string() + "/";
}

std::string MessageLogStamp(const platform::LocalTime& t) {
  // The user's short date "M/d/yyyy" and the locale's time "h:mm:ss tt".
  const int hour12 = t.hour % kHoursPerHalfDay == 0 ? kHoursPerHalfDay : t.hour % kHoursPerHalfDay;
  const char* half = t.hour < kHoursPerHalfDay ? "AM" : "PM";
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%d/%d/%04d  %d:%02d:%02d %s  ", t.month, t.day, t.year,
                hour12, t.minute, t.second, half);
  return stamp;
}

void WriteMessageLog(const char* name, const char* text) {
  if (!IsPlainFileName(name)) return;
  const std::string folder = MessageLogFolder();
  if (folder.empty()) return;
  WriteLogLine(MessageFile(), folder, name, text, kMessageLogMode, LogStamp::Message, false);
}

void MessageLogFormat(const char* name, const char* format, ...) {
  char text[kMessageTextSize];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  WriteMessageLog(name, text);
}

void ResetMessageLogState() {
  LogFile& log = MessageFile();
  std::lock_guard<std::mutex> hold(log.lock);
  log.lineCount = 0;
}
