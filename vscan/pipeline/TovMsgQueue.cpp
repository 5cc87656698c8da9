// The pipeline's message queues.
#include "pipeline/TovMsgQueue.h"

#include "engine/TovTraceLog.h"

CTovMsgQueue::~CTovMsgQueue() { Clear(); }

bool CTovMsgQueue::Pop(TovMsgPtr& message, uint32_t timeoutMs) {
  const CTovMsg* before = message.get();
  const bool popped = CTovQueue::Pop(message, timeoutMs);
  // Only a message actually taken is traced, not what the caller held.
  if (message && (popped || message.get() != before))
    CTovTraceLog::Instance().TraceMsg("Pop", message.get());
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
  return CTovQueue::Push(message, timeoutMs);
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
