/*
 * Formats device bytes as dump text and copies a range of device memory to a file. The save loop
 * reads a piece through the scanner, writes it to a temporary file and moves on; the first failure
 * sets the reason and ends the loop. The temporary file is then synced, closed and renamed in that
 * order, or removed if any step failed.
 */
#include "Scanner/MemoryDump.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "Scanner/CmdError.h"
#include "Scanner/MsgBuffer.h"
#include "Scanner/Scanner.h"

namespace {

constexpr size_t kBytesPerLine = 16;
constexpr size_t kBytesPerHalf = 8;

std::string RangeFileProblem(const std::string& what, const std::string& path, int error) {
  return what + " " + path + ": " + std::strerror(error);
}

// Continues after short writes and interrupted calls until all bytes are out. On false errno still
// describes the failure, and the caller reads it right away.
bool WriteRangeBytes(int fd, const uint8_t* bytes, size_t count) {
  while (count > 0) {
    const ssize_t n = ::write(fd, bytes, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string FormatDump(const uint8_t* bytes, size_t count) {
  std::string text;
  text.reserve(count * 3 + count / kBytesPerLine * 2);
  for (size_t i = 0; i < count; ++i) {
    char digits[4];
    std::snprintf(digits, sizeof digits, "%02X ", bytes[i]);
    text += digits;
    if ((i + 1) % kBytesPerLine == 0) {
      // The sixteenth byte's blank becomes CR, so a full line takes 16 * 3 + 1 = 49 characters.
      text.back() = '\r';
      text += '\n';
    } else if ((i + 1) % kBytesPerHalf == 0) {
      text.back() = '-';
    }
  }
  return text;
}

std::string RangeFileName(uint32_t start, uint32_t end) {
  char name[32];
  std::snprintf(name, sizeof name, "%08X_%08X.dat", start, end);
  return name;
}

bool SaveMemoryRange(CScanner& scanner, uint32_t start, uint32_t end, const std::string& path, std::string* reason) {
  namespace fs = std::filesystem;
  const fs::path target(path);
  fs::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  // Placed in the target's own folder because rename cannot cross file systems. mkstemp replaces
  // the X's in this string, so it holds the real name afterwards.
  std::string hidden = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(hidden.data());
  if (fd < 0) {
    *reason = RangeFileProblem("Cannot create a file in", folder.string(), errno);
    return false;
  }
  bool whole = true;
  uint32_t address = start;
  // Expects start <= end, as a smaller end would wrap to a huge count.
  uint32_t remaining = end - start;
  while (whole && remaining > 0) {
    const uint32_t wanted = std::min(remaining, kRangePiece);
    // Rounds the read up to a whole unit while only the wanted bytes are written. With 40 bytes
    // left, 64 are read and 40 are saved.
    const uint32_t piece = (wanted + kRangeReadUnit - 1) / kRangeReadUnit * kRangeReadUnit;
    CMsgBuffer buffer(piece);
    try {
      scanner.ReadMemory(address, buffer);
    } catch (CCmdError* e) {
      // The error is thrown as a pointer, and this takes ownership so that it is deleted once its
      // text has been copied.
      std::unique_ptr<CCmdError> error(e);
      char at[16];
      std::snprintf(at, sizeof at, "%08X", address);
      *reason = std::string("Reading memory at ") + at + " failed: " + error->GetErrorMessage();
      whole = false;
      break;
    }
    if (!WriteRangeBytes(fd, buffer.GetData(), wanted)) {
      *reason = RangeFileProblem("Cannot write", path, errno);
      whole = false;
    }
    address += piece;
    remaining -= wanted;
  }
  // Synced before the rename, so the final name is not given to data that has yet to reach the
  // disk.
  if (whole && ::fsync(fd) != 0) {
    *reason = RangeFileProblem("Cannot write", path, errno);
    whole = false;
  }
  // The file is closed in every case, but a close error is reported only if nothing failed
  // earlier, which keeps the first reason.
  if (::close(fd) != 0 && whole) {
    *reason = RangeFileProblem("Cannot write", path, errno);
    whole = false;
  }
  if (whole && ::rename(hidden.c_str(), path.c_str()) != 0) {
    *reason = RangeFileProblem("Cannot write", path, errno);
    whole = false;
  }
  if (!whole) ::unlink(hidden.c_str());
  return whole;
}
