// Thread timers: one thread of the process serves every timer.
#include "platform/timer.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "platform/clock.h"
#include "platform/thread.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

struct Timer {
  std::chrono::milliseconds interval;
  Clock::time_point due;
  TimerCallback callback;
};

class TimerThread {
 public:
  ~TimerThread() {
    {
      std::lock_guard lock(m_lock);
      m_bQuit = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable()) m_thread.join();
  }

  uintptr_t Set(uint32_t intervalMs, TimerCallback callback) {
    if (!callback) return 0;
    const std::chrono::milliseconds interval(std::max<uint32_t>(1, ScaledDelay(intervalMs)));
    std::lock_guard lock(m_lock);
    if (!m_thread.joinable()) m_thread = std::thread([this] { Run(); });
    uintptr_t id = ++m_nLastId;
    if (id == 0) id = ++m_nLastId;  // after a wrap: 0 means no timer
    m_timers[id] = Timer{interval, Clock::now() + interval, callback};
    m_changed.notify_all();
    return id;
  }

  bool Kill(uintptr_t id) {
    std::unique_lock lock(m_lock);
    if (m_timers.erase(id) == 0) return false;
    m_changed.notify_all();
    // A callback that is running right now finishes before the caller may
    // free what it uses; from inside the callback itself there is nothing
    // to wait for.
    if (std::this_thread::get_id() != m_thread.get_id())
      m_idle.wait(lock, [&] { return m_nRunning != id; });
    return true;
  }

 private:
  void Run() {
    SetCurrentThreadName("timers");
    std::unique_lock lock(m_lock);
    while (!m_bQuit) {
      auto next = std::min_element(m_timers.begin(), m_timers.end(), [](const auto& a, const auto& b) {
        return a.second.due < b.second.due;
      });
      if (next == m_timers.end()) {
        m_changed.wait(lock);
        continue;
      }
      // A copy: the timer may be killed while this thread waits.
      const Clock::time_point due = next->second.due;
      if (Clock::now() < due) {
        m_changed.wait_until(lock, due);
        continue;
      }
      const uintptr_t id = next->first;
      const TimerCallback callback = next->second.callback;
      next->second.due = Clock::now() + next->second.interval;
      m_nRunning = id;
      lock.unlock();
      callback(id);
      lock.lock();
      m_nRunning = 0;
      m_idle.notify_all();
    }
  }

  // Guards the timers, the last id, the running timer and the quit flag;
  // both conditions are signalled under it.
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::condition_variable m_idle;
  std::map<uintptr_t, Timer> m_timers;
  uintptr_t m_nLastId = 0;
  uintptr_t m_nRunning = 0;
  bool m_bQuit = false;
  std::thread m_thread;
};

TimerThread& Timers() {
  static TimerThread timers;
  return timers;
}

}  // namespace

uintptr_t SetTimer(uint32_t intervalMs, TimerCallback callback) {
  return Timers().Set(intervalMs, callback);
}

bool KillTimer(uintptr_t id) { return id != 0 && Timers().Kill(id); }

}  // namespace platform
