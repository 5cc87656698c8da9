// tovpanel's panel log: one file per host program in the temporary folder,
// kept below a maximum size by moving the full file aside, plus the names
// of error codes and a dump of the process's memory map.
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include "extlibs/export.h"
#include "extlibs/tovpanel.h"
#include "platform/folders.h"

namespace {

// In bytes: 0x80000 is 524288, or 512 KiB.
constexpr uint32_t kDefaultMaxSize = 0x80000;
constexpr int32_t kKindErrorCode = 4;
constexpr size_t kLineSize = 1024;
constexpr uint32_t kDumpBytes = 64;

struct LogState {
  // Guards the name and the size limit, and the writing of a line.
  std::mutex lock;
  // Becomes the middle of the file name, so the default gives TovPanel_tovpanel.LOG.
  std::string name = "tovpanel";
  uint32_t maxSize = kDefaultMaxSize;
};

LogState& S() {
  static LogState state;
  return state;
}

// Reads the name without locking, so the caller must hold the lock.
std::filesystem::path LogPath(const LogState& s) {
  return platform::FolderPath(platform::Folder::Temp) / ("TovPanel_" + s.name + ".LOG");
}

// Appends one line; the file is moved aside to ".bak" first when the line
// would take it past the maximum.
int32_t Append(const std::string& line) {
  LogState& s = S();
  std::lock_guard guard(s.lock);
  const std::filesystem::path path = LogPath(s);
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  // The 2 is the line's "\r\n". With a limit of 524288 and a file of 524280 bytes, a line of 6
  // just fits, while a line of 7 makes 524289 and moves the file. A file that does not exist yet
  // sets ec and skips this. A line longer than the limit is still written whole.
  if (!ec && size + line.size() + 2 > s.maxSize) {
    std::filesystem::path aside = path;
    aside += ".bak";
    // Replaces an earlier ".bak", so one old file is kept at most. If the rename fails, the line
    // below still goes to the full file.
    std::filesystem::rename(path, aside, ec);
  }
  std::ofstream out(path, std::ios::binary | std::ios::app);
  if (!out) return -1;
  out << line << "\r\n";
  return out ? 0 : -1;
}

struct ErrorName {
  int32_t code;
  const char* name;
};
constexpr ErrorName kErrorNames[] = {
    {-4400, "PIX_ERR_NOTREADY"},  {-4401, "PIX_ERR_NOPAGE"},     {-4403, "PIX_ERR_NOTHANDLED"},
    {-4407, "PIX_ERR_ENDOFLIST"}, {-4431, "PIX_ERR_HARDWARE"},   {-4433, "PIX_ERR_SOFTWARE"},
    {-4464, "PIX_ERR_BATCHSEP"},  {-4500, "PIX_ERR_NOMEM"},      {-4501, "PIX_ERR_NOTSUPPORTED"},
    {-4502, "PIX_ERR_NOTAG"},     {-4514, "PIX_ERR_NOTFOUND"},   {-4515, "PIX_ERR_OPEN"},
    {-4519, "PIX_ERR_NOTSTARTED"}, {-4522, "PIX_ERR_ENDZONE"},   {-4523, "PIX_ERR_UNKNOWN"},
    {-4526, "PIX_ERR_STOP"},      {-4539, "PIX_ERR_DRIVERBUSY"},
};

}  // namespace

VX_EXTLIB_EXPORT uint32_t GetLogMaxSize(void) {
  std::lock_guard guard(S().lock);
  return S().maxSize;
}

// Takes effect at the next line written. A size of 0 moves an existing file aside before each
// line.
VX_EXTLIB_EXPORT int32_t SetLogMaxSize(uint32_t size) {
  std::lock_guard guard(S().lock);
  S().maxSize = size;
  return 1;
}

// A path too long for the buffer is cut to size - 1 characters, and the result is the length of
// what was stored, not of the full path.
VX_EXTLIB_EXPORT uint32_t GetLogFileA(char* buffer, uint32_t size) {
  if (!buffer || size == 0) return 0;
  std::string path;
  {
    std::lock_guard guard(S().lock);
    path = LogPath(S()).string();
  }
  std::snprintf(buffer, size, "%s", path.c_str());
  return static_cast<uint32_t>(std::strlen(buffer));
}

// Refusing both separators keeps the log inside the temporary folder. A refused name returns 0 and
// leaves the earlier one in use.
VX_EXTLIB_EXPORT int32_t SetLogFileA(const char* name) {
  if (!name || !*name || std::strchr(name, '/') || std::strchr(name, '\\')) return 0;
  std::lock_guard guard(S().lock);
  S().name = name;
  return 1;
}

VX_EXTLIB_EXPORT int32_t WriteLogA(const char* text) { return Append(text ? text : ""); }

// The line gives the full size but at most kDumpBytes bytes: for 100 bytes it reads "memory 100:"
// followed by the first 64 in hex.
VX_EXTLIB_EXPORT int32_t WriteMemoryLog(const void* data, uint32_t size) {
  if (!data) return -1;
  std::string line = "memory " + std::to_string(size) + ":";
  const auto* bytes = static_cast<const uint8_t*>(data);
  for (uint32_t i = 0; i < size && i < kDumpBytes; ++i) {
    // Room for a space, two hex digits and the terminator.
    char hex[4];
    std::snprintf(hex, sizeof hex, " %02X", bytes[i]);
    line += hex;
  }
  return Append(line);
}

// Returns the length stored, or 0 with an empty buffer for another kind or an unlisted code. For
// -4431 a large buffer gets "PIX_ERR_HARDWARE" and 16; one of 8 bytes gets "PIX_ERR" and 7.
VX_EXTLIB_EXPORT int32_t GetConstantStringA(int32_t value, char* buffer, uint32_t size,
                                            int32_t kind, uint32_t /*flags*/) {
  if (!buffer || size == 0) return -1;
  buffer[0] = '\0';
  if (kind != kKindErrorCode) return 0;
  for (const ErrorName& e : kErrorNames) {
    if (e.code == value) {
      std::snprintf(buffer, size, "%s", e.name);
      return static_cast<int32_t>(std::strlen(buffer));
    }
  }
  return 0;
}

VX_EXTLIB_EXPORT int32_t WriteHandleMessageLog(void* instance, uint32_t message, uint32_t value,
                                               void* pointer, const int32_t* result) {
  char line[kLineSize];
  // A null result marks the line as a message coming in; otherwise it is logged as going out, with
  // the result as a last column.
  if (result) {
    std::snprintf(line, sizeof line, "\tout\t%p\t0x%04x\t0x%08x\t%p\t%d", instance, message, value,
                  pointer, *result);
  } else {
    std::snprintf(line, sizeof line, "\tin\t%p\t0x%04x\t0x%08x\t%p", instance, message, value,
                  pointer);
  }
  return Append(line);
}

// Process id 0 means the calling process. Returns the number of lines handed to the callback, or
// -1 without a callback or when the map cannot be opened.
VX_EXTLIB_EXPORT int32_t VMMap(TovPanelMapCallback callback, uint32_t processId, void* argument) {
  if (!callback) return -1;
  const std::string path =
      "/proc/" + (processId ? std::to_string(processId) : std::string("self")) + "/maps";
  std::ifstream maps(path);
  if (!maps) return -1;
  int32_t lines = 0;
  // The text belongs to the loop's string, which the next read overwrites, so a callback that
  // needs it later must copy it.
  for (std::string line; std::getline(maps, line); ++lines) callback(line.c_str(), argument);
  return lines;
}
