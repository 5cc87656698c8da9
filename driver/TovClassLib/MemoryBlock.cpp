// Growable memory blocks that ride out short memory shortages, and an
// array of 32-bit sums built on them.
#include "TovClassLib/MemoryBlock.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "TovClassLib/AllocRetry.h"
#include "TovClassLib/VirtualMemory.h"

namespace {

// Every allocation carries a word in front of the data; nothing reads it,
// it only keeps the data where the rest of the library expects it.
constexpr size_t kHeaderBytes = 4;
// Requests up to this size come from the heap; larger ones are mapped.
constexpr size_t kHeapLimit = 0x100000;
// MappedSize rounds every mapped request up to a multiple of this.
constexpr size_t kMappingGranularity = 0x10000;

// The mapped length is stored nowhere: Reallocate computes it here to map, and Release computes it
// again from the capacity, so both must get the same answer. For 0x100000 data bytes the request
// is 0x100004, which rounds up to 0x110000.
size_t MappedSize(uint32_t dwSize) {
  size_t request = size_t{dwSize} + kHeaderBytes;
  return (request + kMappingGranularity - 1) / kMappingGranularity * kMappingGranularity;
}

// The header counts toward the limit, so 0xFFFFC data bytes are the most that come from the heap
// and 0xFFFFD are already mapped.
CMemoryBlock::Kind KindFor(uint32_t dwSize) {
  return size_t{dwSize} + kHeaderBytes <= kHeapLimit ? CMemoryBlock::kHeap
                                                     : CMemoryBlock::kVirtual;
}

// The start of the allocation behind `data`, and its release.
void Release(uint8_t* data, uint32_t capacity, CMemoryBlock::Kind kind) {
  // An empty block has no header to step back over.
  if (!data) return;
  uint8_t* base = data - kHeaderBytes;
  if (kind == CMemoryBlock::kHeap)
    std::free(base);
  else if (kind == CMemoryBlock::kVirtual)
    classlib::ReleaseRange(base, MappedSize(capacity));
}

}  // namespace

CMemoryBlock::~CMemoryBlock() { Free(); }

void CMemoryBlock::Invert() {
  for (uint32_t i = 0; i < m_dwSize; ++i) m_lpData[i] = static_cast<uint8_t>(~m_lpData[i]);
}

bool CMemoryBlock::Resize(uint32_t dwNewSize) {
  if (dwNewSize == 0) {
    Free();
    return true;
  }
  // Growth within the capacity clears nothing: the bytes gained are whatever the storage held
  // there.
  if (dwNewSize <= m_dwCapacity) {
    m_dwSize = dwNewSize;
    return true;
  }
  return Reallocate(dwNewSize);
}

// Resize comes here only for sizes above the capacity, so the old contents always fit. The old
// storage is released only after the new one is filled, which is why a failure leaves the block
// untouched.
bool CMemoryBlock::Reallocate(uint32_t dwNewSize) {
  Kind kind = KindFor(dwNewSize);
  void* base = classlib::RetryAllocation(
      [&]() -> void* {
        if (kind == kHeap) return std::malloc(size_t{dwNewSize} + kHeaderBytes);
        return classlib::AllocateCommitted(MappedSize(dwNewSize));
      },
      classlib::AllocationAttempts());
  if (!base) return false;
  std::memset(base, 0, kHeaderBytes);
  uint8_t* data = static_cast<uint8_t*>(base) + kHeaderBytes;
  // Only the bytes in use are carried over; those gained beyond them are not cleared here.
  if (m_dwSize) std::memcpy(data, m_lpData, m_dwSize);
  Release(m_lpData, m_dwCapacity, m_nKind);
  m_lpData = data;
  // The capacity is the size asked for, not the rounded mapping, because Release derives the
  // mapped length from it. Growing by even one byte beyond it therefore reallocates.
  m_dwSize = m_dwCapacity = dwNewSize;
  m_nKind = kind;
  return true;
}

// The caller must pass the result to an Attach, or the storage is never freed.
CMemoryBlock::Storage CMemoryBlock::Detach() {
  Storage storage{m_lpData, m_dwSize, m_dwCapacity, m_nKind};
  m_lpData = nullptr;
  m_dwSize = m_dwCapacity = 0;
  m_nKind = kNone;
  return storage;
}

void CMemoryBlock::Attach(const Storage& storage) {
  // Freeing first would release the very storage being adopted. The size and capacity in `storage`
  // are ignored in this case.
  if (storage.lpData == m_lpData) return;
  Free();
  m_lpData = storage.lpData;
  m_dwSize = storage.dwSize;
  m_dwCapacity = storage.dwCapacity;
  m_nKind = storage.nKind;
}

void CMemoryBlock::Take(CMemoryBlock& other) {
  if (&other == this) return;
  Attach(other.Detach());
}

// The source must lie outside this block, since growing frees the old storage before the copy is
// made.
bool CMemoryBlock::Assign(const void* lpSource, uint32_t dwCount) {
  if (!Resize(dwCount)) return false;
  if (dwCount) std::memcpy(m_lpData, lpSource, dwCount);
  return true;
}

void CMemoryBlock::Fill(int nValue) {
  if (m_dwSize) std::memset(m_lpData, nValue & 0xFF, m_dwSize);
}

void CMemoryBlock::Free() {
  Release(m_lpData, m_dwCapacity, m_nKind);
  m_lpData = nullptr;
  m_dwSize = m_dwCapacity = 0;
  m_nKind = kNone;
}

bool CSumArray::Resize(uint32_t dwCount) {
  // Without this check a count of 0x40000000 would multiply to 0, and the base Resize would free
  // the block and report success.
  if (dwCount > UINT32_MAX / sizeof(uint32_t)) return false;
  return CMemoryBlock::Resize(dwCount * static_cast<uint32_t>(sizeof(uint32_t)));
}

// The sums are never reset here, so zero them before the first row. Each holds 16843009 rows of
// 255 before it wraps.
void CSumArray::AddBytes(const uint8_t* lpBytes, uint32_t dwLength) {
  uint32_t n = std::min(dwLength, Count());
  uint32_t* sums = Data();
  for (uint32_t i = 0; i < n; ++i) sums[i] += lpBytes[i];
}

uint32_t CSumArray::GetBytes(uint8_t* lpBytes, uint32_t dwLength) const {
  uint32_t n = std::min(dwLength, Count());
  const uint32_t* sums = Data();
  // The cast drops the upper bits without clamping: a sum of 300 is written as 44.
  for (uint32_t i = 0; i < n; ++i) lpBytes[i] = static_cast<uint8_t>(sums[i]);
  return n;
}
