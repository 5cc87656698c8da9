// Private to the platform library: the files that hold settings (registry
// hives, private-profile files) are read whole, replaced atomically, changed
// only under a lock that holds across processes, and never lost when found
// damaged.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

#define VX_FILESTORE_API __attribute__((visibility("hidden")))

namespace platform::filestore {

// A whole file as read. `error` is 0 on success and when the file does not
// exist (then `exists` is false), else the errno of the failure.
struct Contents {
  bool exists = false;
  int error = 0;
  std::string bytes;
};
VX_FILESTORE_API Contents ReadWhole(const std::filesystem::path& file);

// The file a write to `file` must replace: the target of a symbolic link
// (so the link stays), else `file` itself.
VX_FILESTORE_API std::filesystem::path WriteTarget(const std::filesystem::path& file);

// Replaces `file` by `bytes` atomically: a new file in the same folder,
// written, flushed to disk, then renamed over the old one (and the folder
// flushed). A new file gets `createMode` (less the umask); an existing one
// keeps its mode. Returns 0 or the errno of the failure (nothing changed).
VX_FILESTORE_API int ReplaceAtomically(const std::filesystem::path& file, std::string_view bytes,
                                       mode_t createMode);

// Keeps a damaged file aside under a new name "<name>.damaged-<n>" (n the
// first number not taken) that nothing overwrites. Returns the new path, or
// an empty path (and *error) when that failed.
VX_FILESTORE_API std::filesystem::path KeepAside(const std::filesystem::path& file, int* error);

// A lock that holds across the threads of this process and across
// processes: an in-process mutex per lock name, then flock() on the lock
// file $VX_HOME/run/<name>. The lock file is opened anew each time, so a
// forked child never shares its lock with the parent. Blocks until taken.
class VX_FILESTORE_API CrossProcessLock {
 public:
  explicit CrossProcessLock(const std::string& name);
  ~CrossProcessLock();
  CrossProcessLock(const CrossProcessLock&) = delete;
  CrossProcessLock& operator=(const CrossProcessLock&) = delete;
  // False when the lock file could not be opened or locked (errno in error()).
  bool Held() const { return held_; }
  int Error() const { return error_; }

 private:
  void* mutex_ = nullptr;
  int fd_ = -1;
  bool held_ = false;
  int error_ = 0;
};

// A lock-file name for an arbitrary file: "<prefix>-<file name>-<hash of
// the full path>.lock", with characters outside [A-Za-z0-9._-] replaced.
VX_FILESTORE_API std::string LockNameFor(std::string_view prefix,
                                         const std::filesystem::path& file);

// Writes a message about damage to standard error, once per distinct text.
VX_FILESTORE_API void ReportOnce(const std::string& message);

// ASCII case-insensitive comparison, as the system compares names.
VX_FILESTORE_API bool EqualNoCase(std::string_view a, std::string_view b);

// Length of the valid UTF-8 sequence starting at s[i] (0 when invalid).
VX_FILESTORE_API size_t Utf8SequenceLength(std::string_view s, size_t i);

}  // namespace platform::filestore
