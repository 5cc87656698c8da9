// The polling threads of the service dialogs, and what they hand over:
// one thread that reads the device once a period until it is stopped, the
// sensor word it keeps for the drive-controller check, and the latest
// analog block it keeps for the ultrasonic monitor. None of it needs a
// window, so the threads are tested alone.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/sync.h"

class CScanner;

// Runs `step` each period (the delay scale applies) until stopped. Stop
// signals the thread and waits for it to end however long its step takes,
// so nothing the step uses is freed under it.
class CPollingThread {
 public:
  CPollingThread() = default;
  ~CPollingThread() { Stop(); }
  CPollingThread(const CPollingThread&) = delete;
  CPollingThread& operator=(const CPollingThread&) = delete;

  // False when it runs already or no thread can be made.
  bool Start(std::function<void()> step, uint32_t periodMs);
  void Stop();
  bool Running() const { return m_thread.joinable(); }

 private:
  platform::Event m_stop{false, false};  // auto-reset
  std::thread m_thread;
};

// The sensor word of the drive-controller check: the first four bytes of
// the sensor state, big-endian, bytes a shorter reply lacks as 0.
uint32_t SensorWordOf(const uint8_t* bytes, size_t length);

// Reads the sensor state every 100 ms into a word the dialog's timer reads;
// a failed read gives 0.
class CSensorPoller {
 public:
  explicit CSensorPoller(CScanner& scanner) : m_scanner(scanner) {}
  bool Start();
  void Stop() { m_thread.Stop(); }
  uint32_t Word() const { return m_word.load(std::memory_order_relaxed); }
  // One reading, as the thread makes it.
  void ReadOnce();

  static constexpr uint32_t kPeriodMs = 100;

 private:
  CScanner& m_scanner;
  std::atomic<uint32_t> m_word{0};
  CPollingThread m_thread;
};

// Reads the 128-byte analog block every 100 ms, keeps the latest and tells
// `readingDone` after each good reading (a failed one is passed over).
class CAnalogPoller {
 public:
  CAnalogPoller(CScanner& scanner, std::function<void()> readingDone)
      : m_scanner(scanner), m_readingDone(std::move(readingDone)) {}
  bool Start();
  void Stop() { m_thread.Stop(); }
  // A copy of the latest block; empty before the first.
  std::vector<uint8_t> Latest() const;
  void ReadOnce();

  static constexpr uint32_t kPeriodMs = 100;

 private:
  CScanner& m_scanner;
  std::function<void()> m_readingDone;
  mutable std::mutex m_mutex;  // guards m_latest
  std::vector<uint8_t> m_latest;
  CPollingThread m_thread;
};
