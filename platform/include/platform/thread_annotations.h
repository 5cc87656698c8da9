// Lock annotations that clang's -Wthread-safety checks, and a mutex and a
// scoped lock that carry them. Under g++ the macros expand to nothing: the
// annotations then document which lock guards what, and the thread check
// build (ThreadSanitizer) finds at run time what they state.
#pragma once

#include <mutex>

#if defined(__clang__)
#define VX_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define VX_THREAD_ANNOTATION(x)
#endif

// A type that is a lock.
#define CAPABILITY(name) VX_THREAD_ANNOTATION(capability(name))
// A type whose objects hold a lock for their lifetime.
#define SCOPED_CAPABILITY VX_THREAD_ANNOTATION(scoped_lockable)
// A member that is read and written only with the lock held.
#define GUARDED_BY(lock) VX_THREAD_ANNOTATION(guarded_by(lock))
// A pointer member whose target is read and written only with the lock held.
#define PT_GUARDED_BY(lock) VX_THREAD_ANNOTATION(pt_guarded_by(lock))
// A function that the caller calls with the lock held.
#define REQUIRES(...) VX_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
// A function that takes the lock itself: the caller must not hold it.
#define EXCLUDES(...) VX_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) VX_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) VX_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) VX_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
// A function that returns the lock itself.
#define RETURN_CAPABILITY(lock) VX_THREAD_ANNOTATION(lock_returned(lock))

namespace platform {

// A std::mutex the annotations know.
class CAPABILITY("mutex") Mutex {
 public:
  void lock() ACQUIRE() { mutex_.lock(); }
  void unlock() RELEASE() { mutex_.unlock(); }
  bool try_lock() TRY_ACQUIRE(true) { return mutex_.try_lock(); }

 private:
  std::mutex mutex_;
};

// Holds a Mutex for the scope.
class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
  ~MutexLock() RELEASE() { mutex_.unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex& mutex_;
};

}  // namespace platform
