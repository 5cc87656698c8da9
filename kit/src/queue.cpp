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

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace {

// Blocks of at least this size are page data: they come from the store and
// wait there for reuse; the small messages keep their own.
constexpr size_t kStoredLeast = 64u << 10;
// A page-data block is made in whole steps of this size, so that messages
// of about one size share blocks: the read loop's pieces and the filter
// thread's, a few lines shorter, would otherwise each keep a set of their
// own, and the two sets add up.
constexpr size_t kBlockStep = 256u << 10;
// At most this many blocks and bytes wait: what the read loop, the filter
// thread and the application pass between them while pieces flow. A burst
// beyond it (a page's pieces waiting for the application) goes back to the
// heap once done, rather than being held here to the end of the scan.
constexpr size_t kStoredMost = 32;
constexpr size_t kStoredMostBytes = size_t{8} << 20;

struct StoredBlock {
  size_t size;     // the block's, a whole number of steps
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

size_t BlockSize(uint32_t capacity) {
  if (capacity < kStoredLeast) return capacity ? capacity : 1;
  return (size_t{capacity} + kBlockStep - 1) / kBlockStep * kBlockStep;
}

// Blocks come from the heap, not mapped from the system one by one: while
// an application holds a scan's pages back (an ISIS client waits half a
// second a page), the pipeline makes and frees more blocks than the store
// keeps, and the heap serves them again without faulting fresh memory in;
// mapped blocks made colour scans at 600 dpi fall behind that pace.
uint8_t* NewBlock(size_t size) { return new uint8_t[size]; }

void DropBlock(uint8_t* bytes) { delete[] bytes; }

// The bytes past a message's capacity are not its own: the address checker
// reports a message that writes into them.
void MarkTail(uint8_t* bytes, uint32_t capacity, size_t size, bool usable) {
#if defined(__SANITIZE_ADDRESS__)
  if (usable)
    ASAN_UNPOISON_MEMORY_REGION(bytes + capacity, size - capacity);
  else
    ASAN_POISON_MEMORY_REGION(bytes + capacity, size - capacity);
#else
  (void)bytes, (void)capacity, (void)size, (void)usable;
#endif
}

uint8_t* TakeBlock(uint32_t capacity) {
  const size_t size = BlockSize(capacity);
  uint8_t* block = nullptr;
  if (size >= kStoredLeast) {
    std::lock_guard<std::mutex> guard(g_store.lock);
    for (size_t i = g_store.count; i-- > 0;) {
      if (g_store.blocks[i].size != size) continue;
      block = g_store.blocks[i].bytes;
      g_store.blocks[i] = g_store.blocks[--g_store.count];
      g_store.bytes -= size;
      break;
    }
  }
  if (!block) block = NewBlock(size);
  if (size >= kStoredLeast) MarkTail(block, capacity, size, false);
  return block;
}

void GiveBackBlock(uint8_t* block, uint32_t capacity) {
  const size_t size = BlockSize(capacity);
  if (size >= kStoredLeast) {
    MarkTail(block, capacity, size, true);
    std::lock_guard<std::mutex> guard(g_store.lock);
    if (g_store.keep && g_store.count < kStoredMost && g_store.bytes + size <= kStoredMostBytes) {
      g_store.blocks[g_store.count++] = StoredBlock{size, block};
      g_store.bytes += size;
      return;
    }
  }
  DropBlock(block);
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
  for (size_t i = 0; i < count; ++i) DropBlock(gone[i].bytes);
}

SDKMsgDataC::SDKMsgDataC(uint32_t capacity)
    : SDKMsgC(SDKMsgKind::Data), m_pData(TakeBlock(capacity)), m_nCapacity(capacity), m_nSize(capacity) {}

SDKMsgDataC::~SDKMsgDataC() { GiveBackBlock(m_pData, m_nCapacity); }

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
