// The lock of the pipeline's queues: held only around the container, never
// while a caller waits for a place or an element.
#pragma once

#include <mutex>

class CTovCriticalSection {
 public:
  CTovCriticalSection() = default;
  virtual ~CTovCriticalSection() = default;
  CTovCriticalSection(const CTovCriticalSection&) = delete;
  CTovCriticalSection& operator=(const CTovCriticalSection&) = delete;

  void Lock() { m_Mutex.lock(); }
  void Unlock() { m_Mutex.unlock(); }
  // For std::lock_guard.
  void lock() { Lock(); }
  void unlock() { Unlock(); }

 private:
  // Guards what the owner of the section declares it guards.
  std::mutex m_Mutex;
};
