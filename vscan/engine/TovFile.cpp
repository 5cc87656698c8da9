// The plain file handle of the virtual scanner.
#include "engine/TovFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Files of the library are the user's own.
constexpr mode_t kFileMode = 0600;

// With neither access bit set, the flags fall back to read only. O_CLOEXEC keeps the descriptor
// from being inherited by a program started with exec.
int OpenFlags(unsigned access, TovFileDisposition disposition) {
  int flags = O_CLOEXEC | O_NOFOLLOW;
  const bool read = access & kTovFileRead;
  const bool write = access & kTovFileWrite;
  flags |= read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
  switch (disposition) {
    case TovFileDisposition::CreateNew: flags |= O_CREAT | O_EXCL; break;
    case TovFileDisposition::CreateAlways: flags |= O_CREAT | O_TRUNC; break;
    case TovFileDisposition::OpenExisting: break;
    case TovFileDisposition::OpenAlways: flags |= O_CREAT; break;
    case TovFileDisposition::TruncateExisting: flags |= O_TRUNC; break;
  }
  return flags;
}

}  // namespace

CTovFile::~CTovFile() { Close(); }

bool CTovFile::Create(const std::string& path, unsigned access, TovFileDisposition disposition) {
  // The old handle goes first, so a failed call leaves the object closed rather than on its former
  // file.
  Close();
  const bool truncates = disposition == TovFileDisposition::CreateAlways ||
                         disposition == TovFileDisposition::TruncateExisting;
  // Emptying a file needs write access whatever the caller asked for.
  if (truncates) access |= kTovFileWrite;
  // A caller asking for CreateAlways with read access alone arrives here with 1 | 2 = 3, which
  // opens O_RDWR | O_CREAT | O_TRUNC.
  int fd = ::open(path.c_str(), OpenFlags(access, disposition), kFileMode);
  if (fd < 0) return false;
  struct stat st {};
  // A read-only open also succeeds on a directory, so the type is checked on the descriptor before
  // the handle takes it.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

bool CTovFile::Create(const std::string& path) {
  return Create(path, kTovFileRead | kTovFileWrite, TovFileDisposition::CreateAlways);
}

// A negative descriptor fails, but only after the previous handle has been closed.
bool CTovFile::Adopt(int fd) {
  Close();
  if (fd < 0) return false;
  fd_ = fd;
  return true;
}

void CTovFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  // The reset makes a second Close, or the destructor after it, do nothing.
  fd_ = -1;
}

size_t CTovFile::WriteBytes(size_t count, const void* source) {
  if (fd_ < 0 || !source) return 0;
  const auto* p = static_cast<const unsigned char*>(source);
  size_t done = 0;
  // One write may take fewer bytes than asked, so the rest is offered again. If 6 of 10 bytes go
  // out and the next call fails, the result is 6.
  while (done < count) {
    ssize_t n = ::write(fd_, p + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  written_ += done;
  return done;
}

size_t CTovFile::ReadBytes(size_t count, void* destination) {
  if (fd_ < 0 || !destination) return 0;
  auto* p = static_cast<unsigned char*>(destination);
  size_t done = 0;
  while (done < count) {
    ssize_t n = ::read(fd_, p + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    // Zero means end of file, so a short count can be either that or an error.
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

bool CTovFile::SetPointer(int64_t offset, TovFileOrigin origin) {
  if (fd_ < 0) return false;
  int whence = origin == TovFileOrigin::Begin     ? SEEK_SET
               : origin == TovFileOrigin::Current ? SEEK_CUR
                                                  : SEEK_END;
  // A target beyond the end is accepted and does not lengthen the file by itself.
  return ::lseek(fd_, static_cast<off_t>(offset), whence) >= 0;
}

int64_t CTovFile::Length() const {
  if (fd_ < 0) return -1;
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

// The read and write position stays where it was, even when the file is cut before it.
bool CTovFile::SetLength(int64_t length) {
  if (fd_ < 0 || length < 0) return false;
  int rc;
  do {
    rc = ::ftruncate(fd_, static_cast<off_t>(length));
  } while (rc != 0 && errno == EINTR);
  return rc == 0;
}

bool CTovFile::Flush() { return fd_ >= 0 && ::fdatasync(fd_) == 0; }
