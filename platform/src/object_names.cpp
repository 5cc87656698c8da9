// Names of the system's named objects as entries of the run folder.
#include "object_names.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "platform/folders.h"

namespace platform {
namespace {

// Encoded names longer than this are cut and made unique by a hash, so that
// a folder entry never exceeds the file system's limit.
constexpr size_t kMaxEncodedName = 180;
constexpr size_t kKeptWhenHashed = 140;

}  // namespace

std::string EncodeObjectName(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char ch : name) {
    const bool plain = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') ||
                       (ch >= '0' && ch <= '9') || ch == '_' || ch == '-';
    if (plain) {
      out += static_cast<char>(ch);
    } else {
      out += '%';
      out += kHex[ch >> 4];
      out += kHex[ch & 0xF];
    }
  }
  if (out.size() > kMaxEncodedName) {
    uint64_t hash = 1469598103934665603ull;  // FNV-1a of the whole name
    for (unsigned char ch : name) {
      hash ^= ch;
      hash *= 1099511628211ull;
    }
    char tail[24];
    std::snprintf(tail, sizeof tail, "~%016llx", static_cast<unsigned long long>(hash));
    out = out.substr(0, kKeptWhenHashed) + tail;
  }
  return out;
}

std::filesystem::path RunFileFor(std::string_view prefix, std::string_view name,
                                 std::string_view extension) {
  const std::filesystem::path run = FolderPath(Folder::Run);
  if (run.empty()) return {};
  std::string entry(prefix);
  entry += EncodeObjectName(name);
  entry += extension;
  return run / entry;
}

int OpenRunFile(const std::filesystem::path& path) {
  if (path.empty()) {
    errno = ENOENT;
    return -1;
  }
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

bool LockRunFile(int fd, int operation) {
  while (::flock(fd, operation) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

}  // namespace platform
