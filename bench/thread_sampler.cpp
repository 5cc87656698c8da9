// Samples the per-task scheduler accounts of this process.
#include "thread_sampler.h"

#include <dirent.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <utility>

namespace scanbench {
namespace {

// The first line of a small /proc file, without its line end.
bool ReadLine(const char* path, char* text, size_t size) {
  std::FILE* f = std::fopen(path, "re");
  if (!f) return false;
  // An empty file makes fgets return null, which counts as a failed read and leaves the caller's
  // buffer as it was.
  const bool read = std::fgets(text, static_cast<int>(size), f) != nullptr;
  std::fclose(f);
  if (!read) return false;
  text[std::strcspn(text, "\n")] = '\0';
  return true;
}

// CPU time of the calling thread alone, so both readings that Run subtracts must be taken on the
// sampler's own thread.
double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

}  // namespace

ThreadSampler::ThreadSampler(std::chrono::milliseconds interval) : m_interval(interval) {}

ThreadSampler::~ThreadSampler() {
  // Destroying a std::thread that is still joinable ends the process, so a sampler left running is
  // stopped here.
  if (m_thread.joinable()) Stop();
}

void ThreadSampler::Start() {
  m_start = std::chrono::steady_clock::now();
  m_stop = false;
  // The baseline is taken before the sampling thread exists, so that thread cannot enter m_tasks
  // while m_ownTid is still unset.
  Sample(true);
  m_thread = std::thread([this] { Run(); });
}

void ThreadSampler::Stop() {
  m_stop = true;
  // Joining first, which can take about one interval, lets Run store m_ownCpuSeconds and leaves
  // the last sample to the caller alone.
  if (m_thread.joinable()) m_thread.join();
  Sample(false);
}

void ThreadSampler::Run() {
  m_ownTid = static_cast<pid_t>(::syscall(SYS_gettid));
  const double cpuAtStart = ThreadCpuSeconds();
  while (!m_stop) {
    std::this_thread::sleep_for(m_interval);
    Sample(false);
  }
  m_ownCpuSeconds = ThreadCpuSeconds() - cpuAtStart;
}

void ThreadSampler::Sample(bool first) {
  const double now = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
  DIR* dir = opendir("/proc/self/task");
  if (!dir) return;
  const pid_t self = getpid();
  std::lock_guard lock(m_lock);
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    const pid_t tid = static_cast<pid_t>(std::atoi(entry->d_name));
    if (tid == m_ownTid) continue;
    char path[64], line[128];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/schedstat", tid);
    unsigned long long cpu = 0, wait = 0;
    // The first two fields are nanoseconds on a core and nanoseconds waiting for one. A thread
    // that ended after the directory was read is skipped and keeps its last figures.
    if (!ReadLine(path, line, sizeof line) || std::sscanf(line, "%llu %llu", &cpu, &wait) != 2) continue;
    auto [it, added] = m_tasks.try_emplace(tid);
    Task& task = it->second;
    if (added) {
      // A thread there at the start counts from the start; one born since,
      // from its birth (its accounts start at zero).
      task.baseCpuNs = first ? cpu : 0;
      task.baseWaitNs = first ? wait : 0;
      // A new thread's birth is put at the previous sample: first found at 0.020 s after a sample
      // at 0.010 s, it counts as alive from 0.010 s.
      task.firstSeen = first ? now : m_previousSample;
    }
    // The kernel's counts are running totals, so the latest reading replaces the one before.
    task.cpuNs = cpu;
    task.waitNs = wait;
    task.lastSeen = now;
    // The kernel function a blocked thread waits in; "0" while it runs or
    // is ready to.
    std::snprintf(path, sizeof path, "/proc/self/task/%d/wchan", tid);
    if (!first && ReadLine(path, line, sizeof line) && std::strcmp(line, "0") != 0 && line[0] != '\0')
      ++task.waits[line];
    // A thread may name itself after it starts: the last name holds.
    std::snprintf(path, sizeof path, "/proc/self/task/%d/comm", tid);
    if (tid == self)
      task.name = "main";
    else if (ReadLine(path, line, sizeof line))
      task.name = line;
  }
  closedir(dir);
  m_previousSample = now;
}

std::vector<ThreadTime> ThreadSampler::Times() const {
  std::map<std::string, ThreadTime> byName;
  std::map<std::string, std::map<std::string, int>> waits;
  {
    std::lock_guard lock(m_lock);
    for (const auto& [tid, task] : m_tasks) {
      for (const auto& [where, n] : task.waits) waits[task.name][where] += n;
      ThreadTime& t = byName[task.name];
      t.name = task.name;
      ++t.count;
      t.cpuSeconds += static_cast<double>(task.cpuNs - task.baseCpuNs) * 1e-9;
      t.waitSeconds += static_cast<double>(task.waitNs - task.baseWaitNs) * 1e-9;
      // Threads of one name add up, so two workers alive for 3 s each give 6 s, which may exceed
      // the batch's wall time.
      t.aliveSeconds += task.lastSeen - task.firstSeen;
    }
  }
  std::vector<ThreadTime> times;
  for (auto& [name, t] : byName) {
    std::vector<std::pair<int, std::string>> ranked;
    int total = 0;
    for (const auto& [where, n] : waits[name]) {
      ranked.emplace_back(n, where);
      total += n;
    }
    // The count leads each pair, so sorting through reverse iterators puts the most frequent
    // function first.
    std::sort(ranked.rbegin(), ranked.rend());
    constexpr size_t kShown = 3;
    for (size_t i = 0; i < ranked.size() && i < kShown; ++i) {
      char part[96];
      // Shares are of all blocked samples, rounded down: counts 5, 3, 2 and 1 show 45%, 27% and
      // 18%, and the fourth is dropped.
      std::snprintf(part, sizeof part, "%s%s:%d%%", i ? "," : "", ranked[i].second.c_str(),
                    100 * ranked[i].first / total);
      t.waits += part;
    }
    times.push_back(t);
  }
  return times;
}

}  // namespace scanbench
