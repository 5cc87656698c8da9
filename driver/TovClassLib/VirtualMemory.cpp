// Address space that is reserved first and backed by memory page by page.
#include "TovClassLib/VirtualMemory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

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

}  // namespace classlib
