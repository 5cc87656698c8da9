// Settings files: whole reads, atomic replacement, a cross-process lock and
// keeping damaged files aside.
#include "filestore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "platform/folders.h"

namespace fs = std::filesystem;

namespace platform::filestore {
namespace {

// Reads settings files whole, replaces them through a temporary file and a rename, and links or
// copies damaged ones to a numbered name. Writing and keeping aside first resolve a symbolic link,
// so they act on the file behind it. The reading and writing functions take no lock themselves: a
// caller that reads, changes and writes back must hold a CrossProcessLock, whose name LockNameFor
// can derive from the path, over the whole sequence. Failures are mostly passed on as errno
// values, with 0 for success.
constexpr int kMaxAsideNumber = 100000;

// EINTR counts as success: on Linux the descriptor is already gone, and a second close could hit
// one that another thread has just opened.
int CloseChecked(int fd) { return ::close(fd) == 0 || errno == EINTR ? 0 : errno; }

// A write may take only part of the bytes, so the loop goes on from `done` until all are written
// or a real error occurs.
int WriteAll(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<size_t>(n);
  }
  return 0;
}

// A new or renamed directory entry survives a crash only once the folder itself is flushed.
// Failure is ignored, since the change to the file has already been made. A bare file name has an
// empty parent, hence ".".
void SyncFolder(const fs::path& folder) {
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

std::mutex& MutexFor(const std::string& name) {
  // Guards the table of per-name locks (each of which guards its file).
  static std::mutex tableMutex;
  // Never freed, and entries are never removed, so a returned reference stays valid after the
  // table is unlocked and even during static destruction.
  static auto* table = new std::map<std::string, std::unique_ptr<std::mutex>>;
  std::lock_guard<std::mutex> guard(tableMutex);
  auto& slot = (*table)[name];
  if (!slot) slot = std::make_unique<std::mutex>();
  return *slot;
}

// Copies `from` to the new file `to` (O_EXCL): 0, EEXIST or another errno.
int CopyExclusive(const fs::path& from, const fs::path& to) {
  Contents c = ReadWhole(from);
  if (c.error) return c.error;
  if (!c.exists) return ENOENT;
  int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  int err = WriteAll(fd, c.bytes);
  if (!err && ::fsync(fd) != 0) err = errno;
  int cerr = CloseChecked(fd);
  if (!err) err = cerr;
  // O_EXCL proved that this call created the file, so removing a partial copy cannot delete an
  // earlier one.
  if (err) ::unlink(to.c_str());
  return err;
}

}  // namespace

Contents ReadWhole(const fs::path& file) {
  Contents c;
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT) c.error = errno;
    return c;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    c.error = errno;
    ::close(fd);
    return c;
  }
  // Opening a folder read-only succeeds, so it has to be told apart here.
  if (S_ISDIR(st.st_mode)) {
    c.error = EISDIR;
    ::close(fd);
    return c;
  }
  c.exists = true;
  // The size is only a hint for the allocation; the loop reads until end of file. After a read
  // error `exists` is true and `bytes` may hold just a part, so callers must look at `error`.
  if (st.st_size > 0) c.bytes.reserve(static_cast<size_t>(st.st_size));
  char buf[16384];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      c.error = errno;
      break;
    }
    if (n == 0) break;
    c.bytes.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return c;
}

fs::path WriteTarget(const fs::path& file) {
  std::error_code ec;
  if (fs::is_symlink(file, ec)) {
    fs::path target = fs::weakly_canonical(file, ec);
    if (!ec && !target.empty()) return target;
  }
  return file;
}

int ReplaceAtomically(const fs::path& file, std::string_view bytes, mode_t createMode) {
  static std::atomic<unsigned> counter{0};
  const fs::path target = WriteTarget(file);
  const fs::path folder = target.parent_path();
  struct stat old {};
  const bool hadOld = ::stat(target.c_str(), &old) == 0;

  fs::path temp;
  int fd = -1;
  // Process id and counter make the name distinct among running processes of one system; a
  // leftover file can still have it, and then the next counter value is tried.
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, ".tmp-%ld-%u", static_cast<long>(::getpid()),
                  counter.fetch_add(1));
    std::string name = ".";  // built in steps: g++ 12 warns falsely on "." + string
    name += target.filename().string();
    name += suffix;
    // The temporary file lies beside the target because rename cannot cross file systems.
    temp = folder / name;
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, createMode);
    if (fd < 0 && errno != EEXIST) return errno;
  }
  if (fd < 0) return EEXIST;

  int err = 0;
  // The umask has already narrowed the mode given to open, so the old file's mode is set
  // explicitly.
  if (hadOld) ::fchmod(fd, old.st_mode & 07777);
  err = WriteAll(fd, bytes);
  // The data must reach the disk before the rename; otherwise a crash could leave the final name
  // on an incomplete file.
  if (!err && ::fsync(fd) != 0) err = errno;
  int cerr = CloseChecked(fd);
  if (!err) err = cerr;
  if (!err && ::rename(temp.c_str(), target.c_str()) != 0) err = errno;
  if (err) {
    ::unlink(temp.c_str());
    return err;
  }
  SyncFolder(folder);
  return 0;
}

fs::path KeepAside(const fs::path& file, int* error) {
  const fs::path target = WriteTarget(file);
  int err = 0;
  for (int n = 1; n <= kMaxAsideNumber; ++n) {
    fs::path aside = target;
    aside += ".damaged-" + std::to_string(n);
    // A hard link is created atomically and only when the name is free; the
    // damaged bytes then stay under the new name when the file is replaced.
    if (::link(target.c_str(), aside.c_str()) == 0) {
      SyncFolder(target.parent_path());
      return aside;
    }
    err = errno;
    if (err == EEXIST) continue;
    // The damaged file itself is gone, so no other number would help.
    if (err == ENOENT) break;
    err = CopyExclusive(target, aside);  // a file system without hard links
    if (err == 0) {
      SyncFolder(target.parent_path());
      return aside;
    }
    if (err != EEXIST) break;
  }
  if (error) *error = err ? err : EEXIST;
  return {};
}

// The thread mutex is taken first and stays locked even when the file lock fails; the destructor
// releases it. Construction can therefore return without protection from other processes, and
// callers must check Held().
CrossProcessLock::CrossProcessLock(const std::string& name) {
  std::mutex& m = MutexFor(name);
  m.lock();
  mutex_ = &m;
  fs::path run = FolderPath(Folder::Run);
  if (run.empty()) {
    error_ = ENOENT;
    return;
  }
  fs::path lockFile = run / name;
  fd_ = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd_ < 0) {
    error_ = errno;
    return;
  }
  while (::flock(fd_, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    error_ = errno;
    return;
  }
  held_ = true;
}

CrossProcessLock::~CrossProcessLock() {
  // The file lock goes before the mutex, so the next thread of this process does not find it still
  // taken by this object.
  if (fd_ >= 0) ::close(fd_);  // closing the only descriptor releases flock
  if (mutex_) static_cast<std::mutex*>(mutex_)->unlock();
}

std::string LockNameFor(std::string_view prefix, const fs::path& file) {
  std::error_code ec;
  // Resolving the path first gives different spellings of one file the same lock name.
  fs::path full = fs::weakly_canonical(fs::absolute(file, ec), ec);
  if (full.empty()) full = file;
  const std::string text = full.string();
  uint64_t hash = 1469598103934665603ull;  // FNV-1a
  for (unsigned char ch : text) {
    hash ^= ch;
    hash *= 1099511628211ull;
  }
  // Cutting and replacing characters may make two base names equal; the hash of the full path
  // still tells the files apart.
  std::string base = full.filename().string().substr(0, 40);
  for (char& ch : base) {
    bool ok = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') ||
              ch == '.' || ch == '_' || ch == '-';
    if (!ok) ch = '_';
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return std::string(prefix) + "-" + base + "-" + hex + ".lock";
}

void ReportOnce(const std::string& message) {
  // Guards the texts already reported.
  static std::mutex m;
  static auto* seen = new std::set<std::string>;
  std::lock_guard<std::mutex> guard(m);
  if (!seen->insert(message).second) return;
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// Requires i < s.size(). The bytes E2 82 AC give 0x2, then 0x82, then 0x20AC, and length 3. Lead
// bytes C0 and C1 are refused because they could only encode values below 0x80.
size_t Utf8SequenceLength(std::string_view s, size_t i) {
  auto at = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = at(i);
  size_t len;
  uint32_t cp;
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    cp = c & 0x07;
  } else
    return 0;
  if (i + len > s.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    unsigned char t = at(i + k);
    if ((t & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (t & 0x3F);
  }
  // Rejects values written longer than needed, such as E0 80 80, surrogates such as ED A0 80
  // (0xD800), and values past the Unicode range.
  if ((len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
      (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  return len;
}

}  // namespace platform::filestore
