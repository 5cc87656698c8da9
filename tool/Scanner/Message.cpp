// Messages between the tool's threads and the locked queues that carry them.
#include "Scanner/Message.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "Scanner/MsgBuffer.h"

namespace {
void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
}  // namespace

CMessageQueue::CMessageQueue(bool deleteOnDestroy) : m_deleteOnDestroy(deleteOnDestroy) {}

CMessageQueue::~CMessageQueue() {
  // Messages left behind when the queue was made not to delete them belong
  // to nobody else either: they go with the list.
  if (m_deleteOnDestroy) RemoveAll();
}

// Tries to take the lock and sleeps a millisecond between attempts. It is not recursive: a thread
// that calls a locking method while holding it waits forever. The acquire here pairs with the
// release in Unlock, so the list changes of the previous holder are visible.
void CMessageQueue::Lock() {
  while (m_lock.exchange(1, std::memory_order_acquire) != 0) SleepMs(1);
}

void CMessageQueue::Post(std::unique_ptr<CMessage> message) {
  Lock();
  m_list.push_back(std::move(message));
  Unlock();
}

bool CMessageQueue::TryGet(std::unique_ptr<CMessage>& out) {
  Lock();
  if (m_list.empty()) {
    Unlock();
    return false;
  }
  out = std::move(m_list.front());
  m_list.pop_front();
  Unlock();
  return true;
}

std::unique_ptr<CMessage> CMessageQueue::Get(bool wait) {
  std::unique_ptr<CMessage> message;
  while (!TryGet(message)) {
    if (!wait) return nullptr;
    SleepMs(1);
  }
  return message;
}

bool CMessageQueue::IsEmpty() {
  Lock();
  const bool empty = m_list.empty();
  Unlock();
  return empty;
}

// TryGet has released the lock before each message is destroyed, so destructors do not run under
// it.
void CMessageQueue::RemoveAll() {
  std::unique_ptr<CMessage> message;
  while (TryGet(message)) message.reset();
}

// Messages of other types taken on the way are lost, and if the type never arrives this does not
// return.
void CMessageQueue::WaitFor(int32_t type) {
  for (;;) {
    std::unique_ptr<CMessage> message = Get(true);
    if (message && message->GetType() == type) return;
  }
}

// Only counts; the blocks stay queued. The null test is needed because a null message may be
// posted.
uint32_t CMessageQueue::TotalDataLength() {
  uint32_t total = 0;
  Lock();
  for (const auto& m : m_list)
    if (m && m->GetType() == kMsgBuffer) total += static_cast<const CMsgBuffer&>(*m).GetSize();
  Unlock();
  return total;
}

// Sizes the output from the queued total and then drains blocks in order until it is full. Blocks
// of 100 and 50 bytes fill offsets 0 to 99 and 100 to 149. Other messages met before the last byte
// are discarded, while those behind it stay queued.
bool CMessageQueue::CollectData(CMsgBuffer& out) {
  const uint32_t total = TotalDataLength();
  out.SetSize(total);
  uint32_t at = 0;
  while (at < total) {
    std::unique_ptr<CMessage> message = Get(true);
    if (!message || message->GetType() != kMsgBuffer) continue;
    const auto& block = static_cast<const CMsgBuffer&>(*message);
    const uint32_t n = std::min(block.GetSize(), total - at);
    if (n) std::memcpy(out.GetData() + at, block.GetData(), n);
    at += n;
  }
  return true;
}

// Takes all queued data even if length is smaller: with 150 bytes queued and a length of 100, the
// last 50 are dropped. With less data than length, the rest of the target is left untouched.
bool CMessageQueue::ReadData(void* data, uint32_t length) {
  CMsgBuffer collected;
  CollectData(collected);
  const uint32_t n = std::min(length, collected.GetSize());
  if (n) std::memcpy(data, collected.GetData(), n);
  return true;
}

void CMessageQueue::PostString(const std::string& text) {
  Post(std::make_unique<CMessageString>(kStatusTextId, text));
}
