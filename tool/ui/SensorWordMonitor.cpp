// The sensor word's reading thread.
#include "ui/SensorWordMonitor.h"

#include <utility>

CSensorWordMonitor::CSensorWordMonitor(std::function<uint32_t()> read) : m_read(std::move(read)) {}

CSensorWordMonitor::~CSensorWordMonitor() { Stop(); }

void CSensorWordMonitor::Start() {
  if (m_thread.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = false;
    m_wake = true;  // the first reading comes without being asked for
  }
  m_fresh = 0;
  m_thread = std::thread([this] { Run(); });
}

void CSensorWordMonitor::Stop() {
  if (!m_thread.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = true;
  }
  m_wakeUp.notify_one();
  m_thread.join();
  std::lock_guard<std::mutex> lock(m_mutex);
  m_stop = false;
  m_wake = false;
}

void CSensorWordMonitor::Run() {
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    m_wakeUp.wait(lock, [this] { return m_wake || m_stop; });
    if (m_stop) return;
    m_wake = false;
    // The read goes to the device: the dialog's thread must not wait for it.
    lock.unlock();
    m_lastWord = m_read();
    ++m_fresh;
    lock.lock();
  }
}

std::optional<uint32_t> CSensorWordMonitor::TakeReading() {
  if (m_fresh.load() <= 0) return std::nullopt;
  const uint32_t word = m_lastWord.load();
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_wake = true;
  }
  m_wakeUp.notify_one();
  --m_fresh;
  return word;
}
