// File access shared by the logs and the image dumps.
#include "core/LogFileIo.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr int kAppendFlags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC;
constexpr mode_t kLogFileMode = 0600;

}  // namespace

int OpenLogForAppend(const std::string& path) {
  // Two attempts: another thread or process may create the file between
  // the open of an existing file and the exclusive create.
  for (int attempt = 0; attempt < 2; ++attempt) {
    int fd = ::open(path.c_str(), kAppendFlags);
    if (fd >= 0 || errno != ENOENT) return fd;
    fd = ::open(path.c_str(), kAppendFlags | O_CREAT | O_EXCL, kLogFileMode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

bool WriteLogBytes(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}
