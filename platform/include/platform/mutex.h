// Named mutexes shared by every process of the user: a second process (or a
// second driver object) finds the mutex by its name, waits for it, and
// learns when its owner died holding it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

enum class MutexWait {
  Acquired,   // the calling thread owns the mutex now
  Abandoned,  // owned now; the previous owner's process ended without releasing it
  Timeout,    // another thread or process still owns it
  Failed,     // the lock files could not be used
};

// A handle to a named mutex. Every handle of the process to the same name
// refers to one mutex; the mutex exists while some process holds a handle
// to it. Ownership belongs to a thread and counts: a thread that owns it
// may wait again and must release as often. A process that ends while one
// of its threads owns the mutex leaves it abandoned, and the next waiter is
// told so.
//
// The name is any text (system names such as "TOV_MUTEX_Driver-1" or ones
// holding slashes and dots alike): it is encoded into the lock files' names
// under FolderPath(Folder::Run) and never used as a path itself.
class NamedMutex {
 public:
  ~NamedMutex();
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  // Creates the mutex, or opens it when it exists; *existed (when given)
  // tells which. With `initialOwner` the calling thread waits for it at
  // once without limit (as the system does, only when it was created).
  // Null (and *error, an errno) when the lock files cannot be used.
  static std::unique_ptr<NamedMutex> Create(std::string_view name, bool initialOwner,
                                            bool* existed = nullptr, int* error = nullptr);
  // Opens an existing mutex; null when no process holds one of that name.
  static std::unique_ptr<NamedMutex> Open(std::string_view name, int* error = nullptr);

  // Waits up to timeoutMs (kInfinite: without limit) for ownership. The
  // time-out is taken as given: callers scale their own delays.
  MutexWait Wait(uint32_t timeoutMs);
  // Gives up one count of the calling thread's ownership; false when the
  // calling thread does not own the mutex.
  bool Release();

  const std::string& Name() const { return name_; }

  // The process's one object behind every handle of a name.
  struct State;

 private:
  NamedMutex(std::string name, std::shared_ptr<State> state);
  std::string name_;
  std::shared_ptr<State> state_;
};

// The lock file a mutex name maps to (for inspection): a folder entry of
// FolderPath(Folder::Run) whose name holds the encoded mutex name; empty
// when the folder is unavailable.
std::filesystem::path NamedMutexLockFile(std::string_view name);

}  // namespace platform
