// The polling threads of the service dialogs.
#include "ui/Polling.h"

#include <memory>
#include <system_error>

#include "Scanner/CmdError.h"
#include "Scanner/MsgBuffer.h"
#include "Scanner/Scanner.h"
#include "platform/clock.h"
#include "platform/thread.h"

// Reads the device on a background thread once a period and keeps the result for others to fetch.
// Both pollers pass their ReadOnce to CPollingThread, whose timed wait on the stop event is also
// the pause between readings. So the first reading comes one period after Start, and a stop
// request cuts the pause short.
bool CPollingThread::Start(std::function<void()> step, uint32_t periodMs) {
  if (m_thread.joinable()) return false;
  m_stop.Reset();
  try {
    m_thread = std::thread([this, step = std::move(step), periodMs] {
      platform::SetCurrentThreadName("vx-poll");
      while (!m_stop.Wait(platform::ScaledDelay(periodMs))) step();
    });
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void CPollingThread::Stop() {
  if (!m_thread.joinable()) return;
  m_stop.Set();
  m_thread.join();
}

uint32_t SensorWordOf(const uint8_t* bytes, size_t length) {
  uint32_t word = 0;
  // A two-byte reply 12 34 gives 0x12340000.
  for (size_t i = 0; i < 4; ++i) word = (word << 8) | (i < length ? bytes[i] : 0u);
  return word;
}

bool CSensorPoller::Start() {
  return m_thread.Start([this] { ReadOnce(); }, kPeriodMs);
}

void CSensorPoller::ReadOnce() {
  uint32_t word = 0;
  try {
    CMsgBuffer reply;
    m_scanner.ReadSensorState(reply);
    word = SensorWordOf(reply.GetData(), reply.GetSize());
  } catch (CCmdError* e) {
    delete e;
  }
  m_word.store(word, std::memory_order_relaxed);
}

bool CAnalogPoller::Start() {
  return m_thread.Start([this] { ReadOnce(); }, kPeriodMs);
}

std::vector<uint8_t> CAnalogPoller::Latest() const {
  std::lock_guard lock(m_mutex);
  return m_latest;
}

void CAnalogPoller::ReadOnce() {
  try {
    CMsgBuffer reply;
    m_scanner.ReadAnalogData(reply);
    {
      // The lock covers just the copy and is released before the callback, so the callback may
      // call Latest() without a deadlock.
      std::lock_guard lock(m_mutex);
      m_latest.assign(reply.GetData(), reply.GetData() + reply.GetSize());
    }
    if (m_readingDone) m_readingDone();
  } catch (CCmdError* e) {
    delete e;
  }
}
