// The factory dialog's watch over the operation panel and sensors: a
// thread of its own reads the sensor word, one reading at a time, and the
// next reading waits until the dialog has shown the previous one.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

class CSensorWordMonitor {
 public:
  // `read` runs on the monitor's thread; it must not throw.
  explicit CSensorWordMonitor(std::function<uint32_t()> read);
  ~CSensorWordMonitor();  // stops the thread as Stop does
  CSensorWordMonitor(const CSensorWordMonitor&) = delete;
  CSensorWordMonitor& operator=(const CSensorWordMonitor&) = delete;

  // Starts the thread, which reads once at once; nothing while it runs.
  void Start();
  // Ends the thread and waits for it; nothing while none runs.
  void Stop();
  bool Running() const { return m_thread.joinable(); }

  // The reading not yet shown, if there is one: taking it lets the thread
  // read the next.
  std::optional<uint32_t> TakeReading();

 private:
  void Run();

  std::function<uint32_t()> m_read;
  std::thread m_thread;
  std::mutex m_mutex;  // guards m_wake and m_stop
  std::condition_variable m_wakeUp;
  bool m_wake = false;
  bool m_stop = false;
  // Written by the thread, read by the dialog's thread without the lock.
  std::atomic<uint32_t> m_lastWord{0};
  std::atomic<int32_t> m_fresh{0};
};
