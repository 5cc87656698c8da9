// Address space that is reserved first and backed by memory page by page.
#include "TovClassLib/VirtualMemory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <mutex>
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

struct ReusableStore {
  std::mutex lock;  // guards ranges, bytes and keep
  std::vector<Range> ranges;
  size_t bytes = 0;
  bool keep = false;
};

ReusableStore& Store() {
  // Never destroyed: pages may still be given back while the process ends.
  static ReusableStore* store = new ReusableStore;
  return *store;
}

}  // namespace

void* AllocateReusable(size_t size) {
  if (size == 0) return nullptr;
  void* found = nullptr;
  {
    ReusableStore& s = Store();
    std::lock_guard<std::mutex> guard(s.lock);
    for (size_t i = s.ranges.size(); i-- > 0;) {
      if (s.ranges[i].size != size) continue;
      found = s.ranges[i].base;
      s.bytes -= size;
      s.ranges.erase(s.ranges.begin() + static_cast<std::ptrdiff_t>(i));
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
    ReusableStore& s = Store();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.keep && s.ranges.size() < kMostReusableRanges && s.bytes + size <= kMostReusableBytes) {
      s.ranges.push_back(Range{base, size});
      s.bytes += size;
      return;
    }
  }
  ReleaseRange(base, size);
}

void KeepReusable(bool keep) {
  std::vector<Range> gone;  // released outside the lock
  {
    ReusableStore& s = Store();
    std::lock_guard<std::mutex> guard(s.lock);
    s.keep = keep;
    if (keep) return;
    gone.swap(s.ranges);
    s.bytes = 0;
  }
  for (const Range& r : gone) ReleaseRange(r.base, r.size);
}

size_t ReusableRanges() {
  ReusableStore& s = Store();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.ranges.size();
}

size_t ReusableBytes() {
  ReusableStore& s = Store();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.bytes;
}

}  // namespace classlib
