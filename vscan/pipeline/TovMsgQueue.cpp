// The pipeline's message queues.
#include "pipeline/TovMsgQueue.h"

#include <chrono>

#include "engine/TovTraceLog.h"

CTovMsgQueue::~CTovMsgQueue() { Clear(); }

namespace {

bool IsImage(const CTovMsg* message) { return message && message->GetMsgId() == TOV_MSG_IMAGE; }

}  // namespace

bool CTovMsgQueue::Pop(TovMsgPtr& message, uint32_t timeoutMs) {
  const CTovMsg* before = message.get();
  const bool popped = CTovQueue::Pop(message, timeoutMs);
  const bool taken = message && (popped || message.get() != before);
  // Only a message actually taken is traced, not what the caller held.
  if (taken) {
    CTovTraceLog::Instance().TraceMsg("Pop", message.get());
    if (IsImage(message.get())) ImageGone();
  }
  return popped;
}

bool CTovMsgQueue::Push(TovMsgPtr& message, uint32_t timeoutMs) {
  if (!message) return false;
  // Traced before the push: once queued, the consumer may destroy it.
  if (message->GetMsgId() == TOV_MSG_ABORT) {
    CTovTraceLog::Instance().TraceMsg("PushTop", message.get());
    return PushTop(message, timeoutMs);
  }
  CTovTraceLog::Instance().TraceMsg("Push", message.get());
  // Counted before it goes in, since the consumer may take it at once.
  const bool image = IsImage(message.get());
  if (image) {
    std::lock_guard<std::mutex> guard(m_ImageLock);
    ++m_Images;
  }
  const CTovMsg* pushing = message.get();
  const bool pushed = CTovQueue::Push(message, timeoutMs);
  // A push that failed before the message moved leaves it with the caller.
  if (image && !pushed && message.get() == pushing) ImageGone();
  return pushed;
}

void CTovMsgQueue::SetImageRoom(size_t images) {
  {
    std::lock_guard<std::mutex> guard(m_ImageLock);
    m_ImageRoom = images;
  }
  m_ImageTaken.notify_all();
}

bool CTovMsgQueue::WaitForImageRoom(uint32_t timeoutMs) {
  std::unique_lock<std::mutex> lock(m_ImageLock);
  const auto room = [this] { return m_ImageRoom == 0 || m_Images < m_ImageRoom; };
  if (timeoutMs == kTovInfinite) {
    m_ImageTaken.wait(lock, room);
    return true;
  }
  return m_ImageTaken.wait_for(lock, std::chrono::milliseconds(timeoutMs), room);
}

size_t CTovMsgQueue::ImageCount() {
  std::lock_guard<std::mutex> guard(m_ImageLock);
  return m_Images;
}

void CTovMsgQueue::ImageGone() {
  {
    std::lock_guard<std::mutex> guard(m_ImageLock);
    if (m_Images > 0) --m_Images;
  }
  m_ImageTaken.notify_all();
}

void CTovMsgQueue::Clear() {
  const size_t count = GetCount();
  for (size_t i = 0; i < count; ++i) {
    TovMsgPtr message;
    if (!Pop(message, kTovInfinite) && !message) break;
  }
}

bool CTovMsgNullQueue::Push(TovMsgPtr& message, uint32_t) {
  message.reset();
  return true;
}
