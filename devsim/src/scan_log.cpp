// The log of scans.
#include "scan_log.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

#include "fed_log.h"

namespace devsim {
namespace {

constexpr const char* kScanLogTag = "VXSCAN1";

void AppendHex(std::string& out, const uint8_t* bytes, size_t count) {
  static const char kDigits[] = "0123456789ABCDEF";
  for (size_t i = 0; i < count; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 0xF];
  }
}

// Serves both maps, whose keys must be single bytes since the key is written as a one-byte array.
// Keys come in ascending order, so equal maps give equal text: keys 0 and 1 give "00:...;01:...".
// An empty map adds nothing, and its field stays empty between the tabs.
template <class Map>
void AppendEntries(std::string& out, const Map& entries) {
  bool first = true;
  for (const auto& [key, bytes] : entries) {
    if (!first) out += ';';
    first = false;
    AppendHex(out, &key, 1);
    out += ':';
    AppendHex(out, bytes.data(), bytes.size());
  }
}

}  // namespace

// The scans' log lies beside the fed sheets' log of the same device.
std::filesystem::path ScanLogPath(const std::string& deviceName) {
  std::filesystem::path file = FedLogPath(deviceName);
  // An empty path must stay empty: with the extension put on, it would name a file ".scans" in the
  // working directory.
  if (!file.empty()) file.replace_extension(".scans");
  return file;
}

std::string EncodeScanLine(const std::vector<uint8_t>& list,
                           const std::map<uint8_t, WindowDescriptor>& windows,
                           const std::map<uint8_t, ScanModePage>& pages) {
  std::string line = kScanLogTag;
  line += '\t';
  AppendHex(line, list.data(), list.size());
  line += '\t';
  AppendEntries(line, windows);
  line += '\t';
  AppendEntries(line, pages);
  line += '\n';
  return line;
}

void RecordScan(const std::string& deviceName, const std::string& line) {
  const std::filesystem::path file = ScanLogPath(deviceName);
  const int fd = file.empty() ? -1
                              : ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC,
                                       0644);
  bool written = false;
  if (fd >= 0) {
    ssize_t n;
    do {
      // Repeated only when a signal interrupted it before any byte was written. A short write
      // counts as failed and is not continued, since with O_APPEND the rest could land after
      // another process's line.
      n = ::write(fd, line.data(), line.size());
    } while (n < 0 && errno == EINTR);
    written = n == static_cast<ssize_t>(line.size());
    ::close(fd);
  }
  if (!written) std::fprintf(stderr, "devsim: the log of scans %s cannot be written\n", file.c_str());
}

}  // namespace devsim
