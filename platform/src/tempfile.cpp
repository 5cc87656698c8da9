// Temporary files, always created exclusively and never through a link.
#include "platform/tempfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <random>

#include "platform/clock.h"
#include "platform/folders.h"

namespace fs = std::filesystem;

namespace platform {
namespace {

constexpr unsigned kUniqueValues = 0x10000;  // four hex digits

// Picks only where the search starts. Two callers with equal starts do no harm, since O_EXCL lets
// just one of them create a given name.
unsigned StartValue() {
  static std::atomic<unsigned> next{static_cast<unsigned>(std::random_device{}())};
  return next.fetch_add(1) + TickCount();
}

}  // namespace

TempFile CreateTempFile(std::string_view prefix, const fs::path& folder) {
  TempFile result;
  fs::path dir = folder.empty() ? FolderPath(Folder::Temp) : folder;
  if (dir.empty()) return result;
  std::string pre(prefix.substr(0, 3));
  unsigned start = StartValue();
  // Tries each value once, wrapping round: a start of 0xFFFF gives FFFF, skips 0 and goes on with
  // 0001.
  for (unsigned i = 0; i < kUniqueValues; ++i) {
    unsigned unique = (start + i) % kUniqueValues;
    if (unique == 0) continue;  // the system never uses 0
    char name[32];
    std::snprintf(name, sizeof name, "%s%04X.tmp", pre.c_str(), unique);
    fs::path p = dir / name;
    int fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      result.fd = fd;
      result.path = p;
      return result;
    }
    // A taken name, even one held by a link, gives EEXIST and moves on to the next; another error
    // ends the search.
    if (errno != EEXIST) return result;
  }
  return result;
}

// The empty file stays on disk, which keeps the name taken for the caller.
fs::path MakeTempFileName(std::string_view prefix, const fs::path& folder) {
  TempFile f = CreateTempFile(prefix, folder);
  if (f.fd < 0) return {};
  ::close(f.fd);
  return f.path;
}

}  // namespace platform
