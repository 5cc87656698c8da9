// Profile values and the tool log.
#include "Scanner/Profile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "platform/clock.h"
#include "platform/module.h"
#include "platform/registry.h"
#include "platform/thread.h"
#include "platform/version.h"

namespace {

// Keeps the tool's settings in the current user's registry hive and appends time-stamped lines to
// an optional log file. Every profile call opens its section afresh under the shared base key, so
// a changed key takes effect at the next call. Loading an archive value records its name and makes
// its current and loaded values equal; saving later compares the two. Log writers take g_logMutex
// before they call AppendLogLineLocked, which opens and closes the file for each line. The key and
// the log path have separate mutexes.
constexpr size_t kLogLineBuffer = 1024;

std::mutex g_profileKeyMutex;  // guards g_profileKey
std::string g_profileKey = std::string(kProfileCompanyKey) + "\\" + kProfileApplication;

std::mutex g_logMutex;  // guards g_logPath and serialises every log write
std::filesystem::path g_logPath;

// GetProfileKey hands back a copy, so its mutex is free again before the registry is opened. Reads
// pass false for create and writes pass true.
bool OpenSection(const std::string& section, bool create, platform::RegKey& key) {
  return platform::RegKey::Open(platform::Hive::CurrentUser, GetProfileKey() + "\\" + section, create, key) ==
         platform::RegStatus::Ok;
}

// The caller must hold g_logMutex. The text goes out as given: a line end has to be in it already.
void AppendLogLineLocked(const std::string& text) {
  if (g_logPath.empty()) return;
  // O_APPEND puts each write at the current end of the file, even when another process has added
  // lines. O_NOFOLLOW makes the open fail when the last path component is a symbolic link, and the
  // line is then dropped silently.
  const int fd = ::open(g_logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  // Other writers wait while this line goes out.
  if (::flock(fd, LOCK_EX) == 0) {
    // The prefix is built once the file lock is held, so its time is that of the line's turn and
    // not of the wait before it.
    const std::string line = LogLinePrefix() + text;
    size_t done = 0;
    // write may take only part of the line, so the loop goes on from the bytes already done.
    while (done < line.size()) {
      const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
  }
  ::close(fd);
}

}  // namespace

// Archive values remember only section and key, so values loaded before this call are saved under
// the new base key.
void SetProfileKey(const std::string& key) {
  std::lock_guard<std::mutex> lock(g_profileKeyMutex);
  g_profileKey = key;
}

std::string GetProfileKey() {
  std::lock_guard<std::mutex> lock(g_profileKeyMutex);
  return g_profileKey;
}

// A missing section and a missing value both give def. The stored DWORD is unsigned: 0xFFFFFFFF
// comes back as -1.
int32_t GetProfileInt(const std::string& section, const std::string& key, int32_t def) {
  platform::RegKey k;
  if (!OpenSection(section, false, k)) return def;
  const auto v = k.GetDword(key);
  return v ? static_cast<int32_t>(*v) : def;
}

bool WriteProfileInt(const std::string& section, const std::string& key, int32_t value) {
  platform::RegKey k;
  return OpenSection(section, true, k) && k.SetDword(key, static_cast<uint32_t>(value)) == platform::RegStatus::Ok;
}

std::string GetProfileString(const std::string& section, const std::string& key, const std::string& def) {
  platform::RegKey k;
  if (!OpenSection(section, false, k)) return def;
  const auto v = k.GetString(key);
  return v ? *v : def;
}

bool WriteProfileString(const std::string& section, const std::string& key, const std::string& value) {
  platform::RegKey k;
  return OpenSection(section, true, k) && k.SetString(key, value) == platform::RegStatus::Ok;
}

// Since both values are set alike, a default that was used counts as unmodified and is not written
// until someone changes it.
int32_t LoadArchiveLong(CTovArchiveLong& target, const std::string& section, const std::string& key, int32_t def) {
  const int32_t v = GetProfileInt(section, key, def);
  target.SetName(section, key);
  target.Set(v);
  target.SetLoaded(v);
  return v;
}

std::string LoadArchiveString(CTovArchiveString& target, const std::string& section, const std::string& key,
                              const std::string& def) {
  const std::string v = GetProfileString(section, key, def);
  target.SetName(section, key);
  target.SetValue(v);
  target.SetLoaded(v);
  return v;
}

// The loaded value is not updated here, so a value that differs from it is written again at each
// save.
void SaveArchiveLong(const CTovArchiveLong& value) {
  if (value.IsModified()) WriteProfileInt(value.GetSection(), value.GetKey(), value.Get());
}

void SaveArchiveString(const CTovArchiveString& value) {
  if (value.IsModified()) WriteProfileString(value.GetSection(), value.GetKey(), value.Get());
}

// The address of a static in this code identifies the module to look up, the one this function is
// linked into.
std::string GetModuleFileNameString() {
  static const int anchor = 0;
  return platform::ModulePathOf(&anchor).string();
}

std::string GetFileVersionText(const std::string& path) {
  char text[260] = {};
  if (!platform::ReadFileVersionString(path.c_str(), "FileVersion", text, sizeof text)) return {};
  return text;
}

// The lock is held across the removal, so no line of this process lands in the file between the
// change of path and the deletion. The error code keeps a file that does not exist from throwing.
// The new file appears with the first line written.
void SetLogFile(const std::filesystem::path& path) {
  std::lock_guard<std::mutex> lock(g_logMutex);
  g_logPath = path;
  if (!path.empty()) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
  }
}

std::filesystem::path GetLogFile() {
  std::lock_guard<std::mutex> lock(g_logMutex);
  return g_logPath;
}

// The check looks at the input, not the output: "a\nb" becomes "a\r\nb", while "a\r\nb" stays as
// it is. A line feed at index 0 has no predecessor and gets its carriage return too.
std::string ConvertLfToCrLf(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

std::string LogLinePrefix() {
  const platform::LocalTime t = platform::NowLocal();
  char prefix[96];
  // Month, day and hour are padded with spaces, minutes and seconds with zeros, so hour 9 and
  // minute 5 print as " 9:05".
  std::snprintf(prefix, sizeof prefix, "%4d/%2d/%2d %2d:%02d:%02d.%03d   ID(%8X) : ", t.year, t.month, t.day, t.hour,
                t.minute, t.second, t.milliseconds, platform::CurrentThreadId());
  return prefix;
}

int WriteToolLog(const char* format, ...) {
  char buffer[kLogLineBuffer];
  va_list args;
  va_start(args, format);
  // n is the length the whole text would have had, not what fitted. A text of 2000 characters
  // leaves 1023 in the buffer, and the return below answers 1023. Carriage returns and prefix are
  // not counted.
  const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n < 0) return 0;
  std::lock_guard<std::mutex> lock(g_logMutex);
  // The carriage returns go into a string of its own, so that a line near
  // the buffer's size cannot run past it.
  AppendLogLineLocked(ConvertLfToCrLf(buffer));
  return n < static_cast<int>(kLogLineBuffer) ? n : static_cast<int>(kLogLineBuffer) - 1;
}

// Unlike WriteToolLog, this neither limits the length nor converts line feeds.
void AppendLogLine(const std::string& text) {
  std::lock_guard<std::mutex> lock(g_logMutex);
  AppendLogLineLocked(text);
}
