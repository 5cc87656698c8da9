// The log of flash commands.
#include "flash_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "fed_log.h"

namespace devsim {
namespace {

// Appends one text line per flash command to a file named after the device. RecordFlashErase and
// RecordFlashWrite format the line and hand it to Append, which opens and closes the file for each
// line, so no descriptor is held between commands. A write interrupted before any byte went out is
// repeated; a short one, like an empty path, ends in the message on standard error.
void Append(const std::string& deviceName, const char* line, size_t length) {
  const std::filesystem::path file = FlashLogPath(deviceName);
  const int fd = file.empty() ? -1 : ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  bool written = false;
  if (fd >= 0) {
    ssize_t n;
    do {
      n = ::write(fd, line, length);
    } while (n < 0 && errno == EINTR);
    written = n == static_cast<ssize_t>(length);
    ::close(fd);
  }
  if (!written) std::fprintf(stderr, "devsim: the flash log %s cannot be written\n", file.c_str());
}

}  // namespace

std::filesystem::path FlashLogPath(const std::string& deviceName) {
  std::filesystem::path file = FedLogPath(deviceName);
  if (!file.empty()) file.replace_extension(".flash");
  return file;
}

void RecordFlashErase(const std::string& deviceName, uint32_t address) {
  char line[32];
  const int n = std::snprintf(line, sizeof line, "erase 0x%08X\n", address);
  Append(deviceName, line, static_cast<size_t>(n));
}

void RecordFlashWrite(const std::string& deviceName, uint32_t address, uint32_t length) {
  // The longest line, with a ten-digit length, takes 28 characters and its end mark.
  char line[48];
  const int n = std::snprintf(line, sizeof line, "write 0x%08X %u\n", address, length);
  Append(deviceName, line, static_cast<size_t>(n));
}

}  // namespace devsim
