// The kit's queue messages and queues.
#include "kit/queue.h"

#include "data_blocks.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

// Blocks of at least this size wait for reuse: the page data, not the
// small messages.
constexpr uint32_t kStoredLeast = 64u << 10;
// At most this many blocks and bytes wait: a few pages' worth of pieces.
constexpr size_t kStoredMost = 32;
constexpr size_t kStoredMostBytes = size_t{48} << 20;

struct StoredBlock {
  uint32_t capacity;
  uint8_t* bytes;  // owned by the store while it is here
};

// Trivially destructible and never allocated: nothing of it is left to
// free when the module goes, and the scan's end empties it.
struct BlockStore {
  std::mutex lock;  // guards blocks, count, bytes and keep
  StoredBlock blocks[kStoredMost];
  size_t count = 0;
  size_t bytes = 0;
  bool keep = false;
};

static_assert(std::is_trivially_destructible_v<BlockStore>, "nothing to tear down at exit");
BlockStore g_store;

std::unique_ptr<uint8_t[]> TakeBlock(uint32_t capacity) {
  if (capacity >= kStoredLeast) {
    std::lock_guard<std::mutex> guard(g_store.lock);
    for (size_t i = g_store.count; i-- > 0;) {
      if (g_store.blocks[i].capacity != capacity) continue;
      std::unique_ptr<uint8_t[]> block(g_store.blocks[i].bytes);
      g_store.blocks[i] = g_store.blocks[--g_store.count];
      g_store.bytes -= capacity;
      return block;
    }
  }
  return std::unique_ptr<uint8_t[]>(new uint8_t[capacity ? capacity : 1]);
}

void GiveBackBlock(std::unique_ptr<uint8_t[]> block, uint32_t capacity) {
  if (!block || capacity < kStoredLeast) return;
  std::lock_guard<std::mutex> guard(g_store.lock);
  if (!g_store.keep || g_store.count >= kStoredMost || g_store.bytes + capacity > kStoredMostBytes) return;
  g_store.blocks[g_store.count++] = StoredBlock{capacity, block.release()};
  g_store.bytes += capacity;
}

}  // namespace

void kitblocks::KeepBlocks(bool keep) {
  StoredBlock gone[kStoredMost];  // freed outside the lock
  size_t count = 0;
  {
    std::lock_guard<std::mutex> guard(g_store.lock);
    g_store.keep = keep;
    if (keep) return;
    count = g_store.count;
    for (size_t i = 0; i < count; ++i) gone[i] = g_store.blocks[i];
    g_store.count = 0;
    g_store.bytes = 0;
  }
  for (size_t i = 0; i < count; ++i) delete[] gone[i].bytes;
}

SDKMsgDataC::SDKMsgDataC(uint32_t capacity)
    : SDKMsgC(SDKMsgKind::Data), m_pData(TakeBlock(capacity)), m_nCapacity(capacity), m_nSize(capacity) {}

SDKMsgDataC::~SDKMsgDataC() { GiveBackBlock(std::move(m_pData), m_nCapacity); }

size_t SDKMsgDataC::StoredBlocks() {
  std::lock_guard<std::mutex> guard(g_store.lock);
  return g_store.count;
}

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
