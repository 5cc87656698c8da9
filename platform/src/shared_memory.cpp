// Named shared memory over a file in the run folder. Each handle keeps a
// shared flock on a second file; an exclusive probe of it, taken under an
// exclusive flock of the memory's own file, tells the first handle that
// nobody holds the memory, so that it starts from zeros.
#include "platform/shared_memory.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "object_names.h"

namespace platform {

std::unique_ptr<SharedMemory> SharedMemory::Create(std::string_view name, size_t size,
                                                   bool* existed, int* error) {
  if (existed) *existed = false;
  if (error) *error = 0;
  auto fail = [&](int fd, int refFd) {
    const int reason = errno;
    if (fd >= 0) ::close(fd);
    if (refFd >= 0) ::close(refFd);
    if (error) *error = reason ? reason : EIO;
    return nullptr;
  };
  if (size == 0) {
    errno = EINVAL;
    return fail(-1, -1);
  }
  const std::filesystem::path path = RunFileFor("shm-", name, "");
  const int fd = OpenRunFile(path);
  if (fd < 0) return fail(-1, -1);
  const int refFd = OpenRunFile(path.empty() ? path : std::filesystem::path(path.native() + ".ref"));
  if (refFd < 0) return fail(fd, -1);
  // The memory's own file is the guard while this handle decides.
  if (!LockRunFile(fd, LOCK_EX)) return fail(fd, refFd);
  const bool held = ::flock(refFd, LOCK_EX | LOCK_NB) != 0;
  if (held && errno != EWOULDBLOCK) return fail(fd, refFd);
  if (!held) {
    // Nobody holds it: what the file keeps belongs to memory that is gone.
    if (::ftruncate(fd, 0) != 0 || ::ftruncate(fd, static_cast<off_t>(size)) != 0)
      return fail(fd, refFd);
  }
  if (!LockRunFile(refFd, LOCK_SH)) return fail(fd, refFd);
  LockRunFile(fd, LOCK_UN);
  if (existed) *existed = held;
  return std::unique_ptr<SharedMemory>(new SharedMemory(path, fd, refFd, size));
}

SharedMemory::~SharedMemory() {
  ::close(fd_);
  ::close(refFd_);
}

SharedMemory::View::View(View&& other) noexcept : data_(other.data_), size_(other.size_) {
  other.data_ = nullptr;
  other.size_ = 0;
}

SharedMemory::View& SharedMemory::View::operator=(View&& other) noexcept {
  if (this != &other) {
    if (data_) ::munmap(data_, size_);
    data_ = other.data_;
    size_ = other.size_;
    other.data_ = nullptr;
    other.size_ = 0;
  }
  return *this;
}

SharedMemory::View::~View() {
  if (data_) ::munmap(data_, size_);
}

SharedMemory::View SharedMemory::Map(bool writable) const {
  View view;
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || st.st_size < static_cast<off_t>(size_)) return view;
  void* p = ::mmap(nullptr, size_, writable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED,
                   fd_, 0);
  if (p == MAP_FAILED) return view;
  view.data_ = static_cast<uint8_t*>(p);
  view.size_ = size_;
  return view;
}

bool SharedMemory::Read(size_t offset, void* out, size_t count) const {
  if (offset > size_ || count > size_ - offset) return false;
  View view = Map(false);
  if (!view) return false;
  std::memcpy(out, view.data() + offset, count);
  return true;
}

bool SharedMemory::Write(size_t offset, const void* in, size_t count) {
  if (offset > size_ || count > size_ - offset) return false;
  View view = Map(true);
  if (!view) return false;
  std::memcpy(view.data() + offset, in, count);
  return true;
}

}  // namespace platform
