// Address space that is reserved first and backed by memory page by page.
#include "TovClassLib/VirtualMemory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <type_traits>
#include <vector>

namespace classlib {

size_t PageSize() {
  static const size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

void* ReserveRange(size_t size) {
  if (size == 0) return nullptr;
  void* p = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

bool CommitPages(void* base, size_t begin, size_t end) {
  if (end <= begin) return true;
  size_t page = PageSize();
  size_t first = begin / page * page;
  size_t last = (end + page - 1) / page * page;
  return mprotect(static_cast<uint8_t*>(base) + first, last - first,
                  PROT_READ | PROT_WRITE) == 0;
}

void DecommitRange(void* base, size_t size) {
  if (!base || size == 0) return;
  // Dropping the pages first returns the memory and makes them read as zero
  // when they are committed again.
  madvise(base, size, MADV_DONTNEED);
  mprotect(base, size, PROT_NONE);
}

void ReleaseRange(void* base, size_t size) {
  if (base && size) munmap(base, size);
}

void* AllocateCommitted(size_t size) {
  if (size == 0) return nullptr;
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

namespace {

// At most this many ranges, and bytes, wait for reuse: a few pages' worth
// of pieces, so that the store never holds a batch's memory.
constexpr size_t kMostReusableRanges = 16;
constexpr size_t kMostReusableBytes = size_t{48} << 20;

struct Range {
  void* base;
  size_t size;
};

// Trivially destructible and never allocated: nothing of it is left to
// free when the module goes, and the end of the page work empties it.
struct ReusableStore {
  std::mutex lock;  // guards ranges, count, bytes and keep
  Range ranges[kMostReusableRanges];
  size_t count = 0;
  size_t bytes = 0;
  bool keep = false;
};

static_assert(std::is_trivially_destructible_v<ReusableStore>, "nothing to tear down at exit");
ReusableStore g_store;

}  // namespace

void* AllocateReusable(size_t size) {
  if (size == 0) return nullptr;
  void* found = nullptr;
  {
    std::lock_guard<std::mutex> guard(g_store.lock);
    for (size_t i = g_store.count; i-- > 0;) {
      if (g_store.ranges[i].size != size) continue;
      found = g_store.ranges[i].base;
      g_store.bytes -= size;
      g_store.ranges[i] = g_store.ranges[--g_store.count];
      break;
    }
  }
  if (!found) return AllocateCommitted(size);
  // A fresh range reads as zero; a used one is made to.
  std::memset(found, 0, size);
  return found;
}

void ReleaseReusable(void* base, size_t size) {
  if (!base || size == 0) return;
  {
    std::lock_guard<std::mutex> guard(g_store.lock);
    if (g_store.keep && g_store.count < kMostReusableRanges && g_store.bytes + size <= kMostReusableBytes) {
      g_store.ranges[g_store.count++] = Range{base, size};
      g_store.bytes += size;
      return;
    }
  }
  ReleaseRange(base, size);
}

void KeepReusable(bool keep) {
  Range gone[kMostReusableRanges];  // released outside the lock
  size_t count = 0;
  {
    std::lock_guard<std::mutex> guard(g_store.lock);
    g_store.keep = keep;
    if (keep) return;
    count = g_store.count;
    for (size_t i = 0; i < count; ++i) gone[i] = g_store.ranges[i];
    g_store.count = 0;
    g_store.bytes = 0;
  }
  for (size_t i = 0; i < count; ++i) ReleaseRange(gone[i].base, gone[i].size);
}

size_t ReusableRanges() {
  std::lock_guard<std::mutex> guard(g_store.lock);
  return g_store.count;
}

size_t ReusableBytes() {
  std::lock_guard<std::mutex> guard(g_store.lock);
  return g_store.bytes;
}

}  // namespace classlib
