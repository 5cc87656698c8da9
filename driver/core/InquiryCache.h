// A device's inquiry answer as a process keeps it: read by whichever driver
// object asks first, on whichever thread (the application's, the scan's),
// and shared by every driver object of the process after that.
#pragma once

#include <optional>

#include "platform/thread_annotations.h"

// The caller runs the device command itself, outside the cache's lock, and
// hands the answer in; readers get copies. No device command ever runs
// under the lock, so a slow device never holds up another thread's read.
template <typename Record>
class InquiryCache {
 public:
  // A copy of the kept answer, or nothing while no usable one is kept.
  std::optional<Record> Kept() const EXCLUDES(lock_) {
    platform::MutexLock hold(lock_);
    if (!usable_) return std::nullopt;
    return record_;
  }

  // Keeps an answer. An unusable one is kept too, but the next caller is
  // told there is none and asks the device again.
  void Keep(const Record& record, bool usable) EXCLUDES(lock_) {
    platform::MutexLock hold(lock_);
    record_ = record;
    usable_ = usable;
  }

  // For an answer that never changes once kept (see KeepFirst): the kept
  // answer itself, or null while none is kept.
  const Record* First() const EXCLUDES(lock_) {
    platform::MutexLock hold(lock_);
    return usable_ ? &record_ : nullptr;
  }

  // For an answer that never changes once kept: keeps it unless another
  // thread kept one first, and returns the kept answer. Since nothing
  // rewrites it after that, the reference stays valid and unchanged for
  // the cache's life (Forget aside, which only tests call).
  const Record& KeepFirst(const Record& record) EXCLUDES(lock_) {
    platform::MutexLock hold(lock_);
    if (!usable_) {
      record_ = record;
      usable_ = true;
    }
    return record_;
  }

  // Back to a process that has never asked.
  void Forget() EXCLUDES(lock_) {
    platform::MutexLock hold(lock_);
    record_ = Record{};
    usable_ = false;
  }

 private:
  // Guards the answer and whether it may be used.
  mutable platform::Mutex lock_;
  Record record_ GUARDED_BY(lock_){};
  bool usable_ GUARDED_BY(lock_) = false;
};
