// The kit's queue messages and queues.
#include "kit/queue.h"

#include <chrono>

SDKMsgDataC::SDKMsgDataC(uint32_t capacity)
    : SDKMsgC(SDKMsgKind::Data),
      m_pData(new uint8_t[capacity ? capacity : 1]),
      m_nCapacity(capacity),
      m_nSize(capacity) {}

bool SDKMsgDataC::SetSize(uint32_t size) {
  if (size > m_nCapacity) return false;
  m_nSize = size;
  return true;
}

void SDKQueueC::Put(SDKMsgPtr message) {
  if (!message) return;
  {
    std::lock_guard lock(m_lock);
    m_messages.push_back(std::move(message));
  }
  m_ready.notify_one();
}

void SDKQueueC::PutTop(SDKMsgPtr message) {
  if (!message) return;
  {
    std::lock_guard lock(m_lock);
    m_messages.push_front(std::move(message));
  }
  m_ready.notify_one();
}

SDKMsgPtr SDKQueueC::Get(uint32_t timeoutMs) {
  std::unique_lock lock(m_lock);
  auto ready = [this] { return !m_messages.empty(); };
  if (timeoutMs == kWaitForever)
    m_ready.wait(lock, ready);
  else if (!m_ready.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready))
    return nullptr;
  SDKMsgPtr message = std::move(m_messages.front());
  m_messages.pop_front();
  return message;
}

size_t SDKQueueC::Count() const {
  std::lock_guard lock(m_lock);
  return m_messages.size();
}

size_t SDKQueueC::CountOf(SDKMsgKind kind) const {
  std::lock_guard lock(m_lock);
  size_t count = 0;
  for (const SDKMsgPtr& message : m_messages) count += message->Kind() == kind ? 1 : 0;
  return count;
}

void SDKQueueC::Clear() {
  std::lock_guard lock(m_lock);
  m_messages.clear();
}
