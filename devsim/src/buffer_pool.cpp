#include "buffer_pool.h"

#include <algorithm>
#include <mutex>

namespace devsim {
namespace {

// Smaller buffers are cheap to make afresh.
constexpr size_t kSmallestKept = 256 * 1024;
// Two sheets' images and two frames' lines ahead, at the largest.
constexpr size_t kMostBuffers = 8;
constexpr size_t kMostBytes = 512ull * 1024 * 1024;

struct Pool {
  std::mutex mutex;  // guards buffers and bytes
  std::vector<std::vector<uint8_t>> buffers;
  size_t bytes = 0;
};

Pool& ThePool() {
  static Pool* pool = new Pool;  // never destroyed: buffers may come back at exit
  return *pool;
}

}  // namespace

std::vector<uint8_t> TakeBuffer(size_t size) {
  std::vector<uint8_t> found;
  if (size >= kSmallestKept) {
    Pool& p = ThePool();
    std::lock_guard<std::mutex> lock(p.mutex);
    // The smallest buffer that holds it, so that large ones stay for large needs.
    auto best = p.buffers.end();
    for (auto it = p.buffers.begin(); it != p.buffers.end(); ++it)
      if (it->capacity() >= size && (best == p.buffers.end() || it->capacity() < best->capacity()))
        best = it;
    if (best != p.buffers.end()) {
      found = std::move(*best);
      p.buffers.erase(best);
      p.bytes -= found.capacity();
    }
  }
  // Within the capacity a resize writes at most the bytes beyond the old
  // size, into memory already there.
  found.resize(size);
  return found;
}

void GiveBuffer(std::vector<uint8_t>&& buffer) {
  std::vector<uint8_t> b = std::move(buffer);
  if (b.capacity() < kSmallestKept) return;
  Pool& p = ThePool();
  std::vector<uint8_t> dropped;  // freed outside the lock
  std::lock_guard<std::mutex> lock(p.mutex);
  if (b.capacity() > kMostBytes) return;
  // Room is made by dropping the smallest kept buffers.
  while (!p.buffers.empty() &&
         (p.buffers.size() >= kMostBuffers || p.bytes + b.capacity() > kMostBytes)) {
    auto smallest = std::min_element(p.buffers.begin(), p.buffers.end(), [](const auto& x, const auto& y) {
      return x.capacity() < y.capacity();
    });
    if (smallest->capacity() > b.capacity()) return;  // the kept ones are more useful
    p.bytes -= smallest->capacity();
    dropped = std::move(*smallest);
    p.buffers.erase(smallest);
  }
  p.bytes += b.capacity();
  p.buffers.push_back(std::move(b));
}

size_t PooledBytes() {
  Pool& p = ThePool();
  std::lock_guard<std::mutex> lock(p.mutex);
  return p.bytes;
}

size_t PooledBuffers() {
  Pool& p = ThePool();
  std::lock_guard<std::mutex> lock(p.mutex);
  return p.buffers.size();
}

}  // namespace devsim
