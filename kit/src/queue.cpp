// The kit's queue messages and queues.
#include "kit/queue.h"

#include "data_blocks.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace {

// Blocks of at least this size wait for reuse: the page data, not the
// small messages.
constexpr uint32_t kStoredLeast = 64u << 10;
// At most this many blocks and bytes wait: a few pages' worth of pieces.
constexpr size_t kStoredMost = 32;
constexpr size_t kStoredMostBytes = size_t{48} << 20;

struct BlockStore {
  std::mutex lock;  // guards blocks, bytes and keep
  std::vector<std::pair<uint32_t, std::unique_ptr<uint8_t[]>>> blocks;
  size_t bytes = 0;
  bool keep = false;
};

BlockStore& Store() {
  // Never destroyed: messages may still end while the process does.
  static BlockStore* store = new BlockStore;
  return *store;
}

std::unique_ptr<uint8_t[]> TakeBlock(uint32_t capacity) {
  if (capacity >= kStoredLeast) {
    BlockStore& s = Store();
    std::lock_guard<std::mutex> guard(s.lock);
    for (size_t i = s.blocks.size(); i-- > 0;) {
      if (s.blocks[i].first != capacity) continue;
      std::unique_ptr<uint8_t[]> block = std::move(s.blocks[i].second);
      s.blocks.erase(s.blocks.begin() + static_cast<std::ptrdiff_t>(i));
      s.bytes -= capacity;
      return block;
    }
  }
  return std::unique_ptr<uint8_t[]>(new uint8_t[capacity ? capacity : 1]);
}

void GiveBackBlock(std::unique_ptr<uint8_t[]> block, uint32_t capacity) {
  if (!block || capacity < kStoredLeast) return;
  BlockStore& s = Store();
  std::lock_guard<std::mutex> guard(s.lock);
  if (!s.keep || s.blocks.size() >= kStoredMost || s.bytes + capacity > kStoredMostBytes) return;
  s.blocks.emplace_back(capacity, std::move(block));
  s.bytes += capacity;
}

}  // namespace

void kitblocks::KeepBlocks(bool keep) {
  std::vector<std::pair<uint32_t, std::unique_ptr<uint8_t[]>>> gone;  // freed outside the lock
  BlockStore& s = Store();
  std::lock_guard<std::mutex> guard(s.lock);
  s.keep = keep;
  if (keep) return;
  gone.swap(s.blocks);
  s.bytes = 0;
}

SDKMsgDataC::SDKMsgDataC(uint32_t capacity)
    : SDKMsgC(SDKMsgKind::Data), m_pData(TakeBlock(capacity)), m_nCapacity(capacity), m_nSize(capacity) {}

SDKMsgDataC::~SDKMsgDataC() { GiveBackBlock(std::move(m_pData), m_nCapacity); }

size_t SDKMsgDataC::StoredBlocks() {
  BlockStore& s = Store();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.blocks.size();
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
