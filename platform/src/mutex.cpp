// Named mutexes over lock files: flock() on one file gives ownership across
// processes (the kernel drops it when the owner dies), shared flocks on a
// second file tell that the mutex exists, and a mark in the first file tells
// a new owner that the last one never released it.
#include "platform/mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "object_names.h"
#include "platform/folders.h"
#include "platform/sync.h"
#include "platform/thread.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// How often a wait looks at a lock that another process holds.
constexpr auto kPollStep = std::chrono::milliseconds(1);

// The owner mark at the start of the lock file.
constexpr char kOwnedMark = '1';
constexpr char kFreeMark = '0';

std::filesystem::path FileFor(std::string_view name, const char* extension) {
  return RunFileFor("mutex-", name, extension);
}

// Holds the guard file for one name while a process decides whether the
// mutex exists, so that a creator and an opener do not cross.
class Guard {
 public:
  explicit Guard(std::string_view name) : fd_(OpenRunFile(FileFor(name, ".guard"))) {
    if (fd_ >= 0 && !LockRunFile(fd_, LOCK_EX)) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~Guard() {
    if (fd_ >= 0) ::close(fd_);
  }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_;
};

}  // namespace

// The process's one object per name, shared by its handles.
struct NamedMutex::State {
  std::string name;
  int refFd = -1;   // shared flock while this process holds a handle
  int lockFd = -1;  // exclusive flock while a thread of this process owns it
  // Guards owner, count and acquiring; cv is signalled under it.
  std::mutex m;
  std::condition_variable cv;
  uint32_t owner = 0;  // thread id
  uint32_t count = 0;
  bool acquiring = false;  // a thread of ours is waiting for the file lock

  ~State() {
    if (lockFd >= 0) ::close(lockFd);
    if (refFd >= 0) ::close(refFd);
  }
};

namespace {

// The states of this process by name. A forked child starts with a table of
// its own: the parent's descriptors share the parent's locks.
struct Registry {
  // Guards the table and the process it belongs to.
  std::mutex m;
  pid_t pid = 0;
  std::map<std::string, std::weak_ptr<NamedMutex::State>>* states = nullptr;

  std::map<std::string, std::weak_ptr<NamedMutex::State>>& Table() {
    if (pid != ::getpid()) {
      // The parent's states stay with the parent; a child leaves them be.
      states = new std::map<std::string, std::weak_ptr<NamedMutex::State>>;
      pid = ::getpid();
    }
    return *states;
  }
};

Registry& TheRegistry() {
  static auto* registry = new Registry;
  return *registry;
}

// Whether some other process holds a handle: it keeps a shared lock on the
// reference file, which an exclusive probe then cannot take.
bool HeldElsewhere(std::string_view name) {
  const int fd = OpenRunFile(FileFor(name, ".ref"));
  if (fd < 0) return false;
  const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);  // drops the probe's lock if it got one
  return held;
}

}  // namespace

NamedMutex::NamedMutex(std::string name, std::shared_ptr<State> state)
    : name_(std::move(name)), state_(std::move(state)) {}

NamedMutex::~NamedMutex() = default;

std::filesystem::path NamedMutexLockFile(std::string_view name) { return FileFor(name, ".lock"); }

namespace {

// The process's state for `name`: the one it has, or a new one that holds
// the reference lock, made under the guard. Without `create` a name that
// no process holds gives null (ENOENT). *found tells whether the mutex
// existed.
std::shared_ptr<NamedMutex::State> Attach(std::string_view name, bool create, bool& found,
                                          int& error) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.m);
  auto& table = registry.Table();
  const std::string key(name);
  if (auto it = table.find(key); it != table.end()) {
    if (std::shared_ptr<NamedMutex::State> state = it->second.lock()) {
      found = true;
      return state;
    }
  }
  Guard guard(name);
  if (!guard.Held()) {
    error = errno;
    return nullptr;
  }
  found = HeldElsewhere(name);
  if (!found && !create) {
    error = ENOENT;
    return nullptr;
  }
  auto state = std::make_shared<NamedMutex::State>();
  state->name = key;
  state->refFd = OpenRunFile(FileFor(name, ".ref"));
  state->lockFd = OpenRunFile(FileFor(name, ".lock"));
  if (state->refFd < 0 || state->lockFd < 0 || !LockRunFile(state->refFd, LOCK_SH)) {
    error = errno;
    return nullptr;
  }
  // Nobody held the mutex: a mark left by an owner that died with the last
  // handle belongs to a mutex that is gone, not to this one.
  const char free = kFreeMark;
  if (!found && ::pwrite(state->lockFd, &free, 1, 0) != 1) {
    error = errno;
    return nullptr;
  }
  table[key] = state;
  return state;
}

}  // namespace

std::unique_ptr<NamedMutex> NamedMutex::Create(std::string_view name, bool initialOwner,
                                               bool* existed, int* error) {
  bool found = false;
  int failure = 0;
  std::shared_ptr<State> state = Attach(name, true, found, failure);
  if (error) *error = failure;
  if (existed) *existed = state && found;
  if (!state) return nullptr;
  std::unique_ptr<NamedMutex> mutex(new NamedMutex(std::string(name), state));
  if (initialOwner && !found && mutex->Wait(kInfinite) == MutexWait::Failed) {
    if (error) *error = EIO;
    return nullptr;
  }
  return mutex;
}

std::unique_ptr<NamedMutex> NamedMutex::Open(std::string_view name, int* error) {
  bool found = false;
  int failure = 0;
  std::shared_ptr<State> state = Attach(name, false, found, failure);
  if (error) *error = failure;
  if (!state) return nullptr;
  return std::unique_ptr<NamedMutex>(new NamedMutex(std::string(name), state));
}

MutexWait NamedMutex::Wait(uint32_t timeoutMs) {
  State& s = *state_;
  const uint32_t self = CurrentThreadId();
  const bool forever = timeoutMs == kInfinite;
  const auto deadline = Clock::now() + std::chrono::milliseconds(forever ? 0 : timeoutMs);
  std::unique_lock lock(s.m);
  if (s.owner == self) {
    ++s.count;
    return MutexWait::Acquired;
  }
  for (;;) {
    if (s.owner == 0 && !s.acquiring) break;
    if (forever) {
      s.cv.wait(lock);
    } else if (s.cv.wait_until(lock, deadline) == std::cv_status::timeout &&
               (s.owner != 0 || s.acquiring)) {
      return MutexWait::Timeout;
    }
  }
  // No thread of ours owns it: take the file lock, letting our other
  // threads wait on the condition meanwhile.
  s.acquiring = true;
  lock.unlock();
  bool got = false;
  bool failed = false;
  for (;;) {
    if (::flock(s.lockFd, LOCK_EX | LOCK_NB) == 0) {
      got = true;
      break;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
      failed = true;
      break;
    }
    if (!forever && Clock::now() >= deadline) break;
    std::this_thread::sleep_for(kPollStep);
  }
  MutexWait result = failed ? MutexWait::Failed : MutexWait::Timeout;
  if (got) {
    char mark = kFreeMark;
    const bool abandoned = ::pread(s.lockFd, &mark, 1, 0) == 1 && mark == kOwnedMark;
    const char owned = kOwnedMark;
    if (::pwrite(s.lockFd, &owned, 1, 0) != 1) {
      LockRunFile(s.lockFd, LOCK_UN);
      result = MutexWait::Failed;
      got = false;
    } else {
      result = abandoned ? MutexWait::Abandoned : MutexWait::Acquired;
    }
  }
  lock.lock();
  s.acquiring = false;
  if (got) {
    s.owner = self;
    s.count = 1;
  }
  s.cv.notify_all();
  return result;
}

bool NamedMutex::Release() {
  State& s = *state_;
  std::lock_guard lock(s.m);
  if (s.owner != CurrentThreadId() || s.count == 0) return false;
  if (--s.count > 0) return true;
  // The mark goes before the lock: a process that dies in between leaves a
  // free mark behind, never a false abandonment.
  const char free = kFreeMark;
  (void)!::pwrite(s.lockFd, &free, 1, 0);
  LockRunFile(s.lockFd, LOCK_UN);
  s.owner = 0;
  s.cv.notify_all();
  return true;
}

}  // namespace platform
