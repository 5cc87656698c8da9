// Every thread's time on and off the CPU while a batch runs, read from the
// kernel's per-task accounts (/proc/self/task/*/schedstat) by a thread of
// its own, so that threads that end before the batch does are counted too.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "scan_session.h"

namespace scanbench {

class ThreadSampler {
 public:
  explicit ThreadSampler(std::chrono::milliseconds interval = std::chrono::milliseconds(10));
  ~ThreadSampler();
  ThreadSampler(const ThreadSampler&) = delete;
  ThreadSampler& operator=(const ThreadSampler&) = delete;

  // Takes the threads' accounts as they stand and starts sampling.
  void Start();
  // Takes a last sample and stops.
  void Stop();
  // Per name, what each thread did between Start and Stop (a thread that
  // ended between two samples loses at most one interval's time). The
  // process's first thread is named "main".
  std::vector<ThreadTime> Times() const;
  // The sampler's own CPU time, which the process's total holds.
  double OwnCpuSeconds() const { return m_ownCpuSeconds; }

 private:
  struct Task {
    std::string name;
    uint64_t baseCpuNs = 0, baseWaitNs = 0;  // at the first sight or the start
    uint64_t cpuNs = 0, waitNs = 0;          // at the last sight
    double firstSeen = 0, lastSeen = 0;      // seconds since the start
    std::map<std::string, int> waits;        // blocked samples by kernel function
  };
  void Sample(bool first);
  void Run();

  const std::chrono::milliseconds m_interval;
  std::chrono::steady_clock::time_point m_start;
  double m_previousSample = 0;
  pid_t m_ownTid = 0;
  std::atomic<bool> m_stop{false};
  double m_ownCpuSeconds = 0;
  mutable std::mutex m_lock;  // guards m_tasks, m_previousSample
  std::map<pid_t, Task> m_tasks;
  std::thread m_thread;
};

}  // namespace scanbench
