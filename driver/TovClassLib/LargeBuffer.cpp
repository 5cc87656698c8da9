// A byte store with a current offset: in memory up to a limit, then in a
// temporary file, so that a page of any size fits.
#include "TovClassLib/LargeBuffer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "TovClassLib/AllocRetry.h"
#include "TovClassLib/VirtualMemory.h"
#include "kit/pixerr.h"
#include "platform/debug.h"
#include "platform/tempfile.h"

namespace {

constexpr char kTempPrefix[] = "LB";
// File writes go in pieces no larger than this.
constexpr uint64_t kFileWritePiece = 0x800000;
constexpr uint64_t kLargestOffset = UINT32_MAX;

size_t RoundUpToPage(uint64_t size) {
  size_t page = classlib::PageSize();
  return static_cast<size_t>((size + page - 1) / page * page);
}

}  // namespace

CLargeBuffer::CLargeBuffer() {
  platform::TempFile file = platform::CreateTempFile(kTempPrefix);
  if (file.fd < 0) return;
  // Unlinked at once: the file lives as long as the descriptor, and nothing
  // is left behind even when the process dies.
  ::unlink(file.path.c_str());
  m_hTempFile = file.fd;
  m_strTempFileName = file.path.string();
  posix_fadvise(m_hTempFile, 0, 0, POSIX_FADV_SEQUENTIAL);
}

CLargeBuffer::~CLargeBuffer() {
  ReleaseOwnRange();
  if (m_hTempFile >= 0) ::close(m_hTempFile);
}

void CLargeBuffer::Write(const void* lpSource, uint32_t dwSize, bool bRewind) {
  std::lock_guard lock(m_csLock);
  uint32_t offset = m_dwOffset;
  if (dwSize) {
    uint64_t end = uint64_t{offset} + dwSize;
    uint64_t reach = std::max<uint64_t>(end, m_dwDataSize);
    bool toFile = m_bSpilled || (m_hTempFile >= 0 && reach > m_dwMemoryLimit);
    const uint8_t* source = static_cast<const uint8_t*>(lpSource);
    if (!toFile) {
      WriteToMemory(source, offset, dwSize);
    } else {
      if (m_hTempFile < 0) throw int{PIX_ERR_NOFILE};
      // The data size is 32-bit: a file position past it is out of reach.
      if (end > kLargestOffset) throw int{PIX_ERR_FILEPOS};
      if (!m_bSpilled) SpillToFile();
      WriteToFile(source, offset, dwSize, PIX_ERR_FILEWRITE);
    }
    m_dwDataSize = static_cast<uint32_t>(reach);
  }
  m_dwOffset = bRewind ? 0 : offset + dwSize;
}

void CLargeBuffer::SpillToFile() {
  // A file left from an earlier page is rewritten from its start; cutting
  // it first keeps the old page out of any gap the new one leaves.
  if (::ftruncate(m_hTempFile, 0) != 0) throw int{PIX_ERR_FILEWRITE};
  uint32_t dataSize = m_dwDataSize;
  if (dataSize) {
    if (!m_lpPointer) throw int{PIX_ERR_FILEWRITE};
    WriteToFile(m_lpPointer, 0, dataSize, PIX_ERR_FILEWRITE);
  }
  ReleaseOwnRange();
  m_bSpilled = true;
}

void CLargeBuffer::WriteToMemory(const uint8_t* lpSource, uint32_t dwOffset, uint32_t dwSize) {
  uint64_t end = uint64_t{dwOffset} + dwSize;
  // Nothing is ever written past the limit in memory, whatever the reason
  // it was not written to the file: no file, or a limit lowered later.
  if (end > m_dwMemoryLimit) throw int{PIX_ERR_NOMEM};
  if (m_lpPointer && !m_bOwnRange) {
    // Attached memory is the caller's: its end is a hard end.
    if (end > m_nRangeSize) throw int{PIX_ERR_NOMEM};
  } else {
    EnsureRange(end);
    // Pages between the old data end and the offset are committed too, so
    // that a gap reads as zeros instead of faulting.
    uint32_t from = std::min<uint32_t>(dwOffset, m_dwDataSize);
    if (!classlib::CommitPages(m_lpPointer, from, static_cast<size_t>(end)))
      throw int{PIX_ERR_NOMEM};
  }
  std::memcpy(m_lpPointer + dwOffset, lpSource, dwSize);
}

void CLargeBuffer::EnsureRange(uint64_t qwEnd) {
  if (m_lpPointer && qwEnd <= m_nRangeSize) return;
  // The range covers the limit as it is now; a limit raised after the range
  // was reserved gets a new, larger range with the data moved into it.
  size_t size = RoundUpToPage(std::max<uint64_t>(m_dwMemoryLimit, qwEnd));
  void* range = classlib::RetryAllocation(
      [size] { return classlib::ReserveRange(size); }, classlib::AllocationAttempts(),
      [] { platform::DebugOutput("retry CLargeBuffer::Write\r\n"); });
  if (!range) throw int{PIX_ERR_NOMEM};
  uint32_t dataSize = m_dwDataSize;
  if (m_lpPointer && dataSize) {
    if (!classlib::CommitPages(range, 0, dataSize)) {
      classlib::ReleaseRange(range, size);
      throw int{PIX_ERR_NOMEM};
    }
    std::memcpy(range, m_lpPointer, dataSize);
  }
  ReleaseOwnRange();
  m_lpPointer = static_cast<uint8_t*>(range);
  m_bOwnRange = true;
  m_nRangeSize = size;
}

void CLargeBuffer::WriteToFile(const uint8_t* lpSource, uint64_t qwPosition, uint64_t qwSize,
                               int nError) {
  while (qwSize) {
    size_t piece = static_cast<size_t>(std::min(qwSize, kFileWritePiece));
    ssize_t n = ::pwrite(m_hTempFile, lpSource, piece, static_cast<off_t>(qwPosition));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw int{nError};
    lpSource += n;
    qwPosition += static_cast<uint64_t>(n);
    qwSize -= static_cast<uint64_t>(n);
  }
}

void CLargeBuffer::Read(void* lpDestination, uint32_t dwSize) {
  if (!dwSize) return;
  std::lock_guard lock(m_csLock);
  uint32_t offset = m_dwOffset;
  if (uint64_t{offset} + dwSize > m_dwDataSize) throw int{PIX_ERR_READ};
  uint8_t* dest = static_cast<uint8_t*>(lpDestination);
  if (m_bSpilled) {
    if (m_hTempFile < 0) throw int{PIX_ERR_NOFILE};
    uint64_t position = offset;
    size_t left = dwSize;
    while (left) {
      ssize_t n = ::pread(m_hTempFile, dest, left, static_cast<off_t>(position));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) throw int{PIX_ERR_READ};
      dest += n;
      position += static_cast<uint64_t>(n);
      left -= static_cast<size_t>(n);
    }
  } else {
    if (!m_lpPointer) throw int{PIX_ERR_READ};
    std::memcpy(dest, m_lpPointer + offset, dwSize);
  }
  m_dwOffset = offset + dwSize;
}

uint32_t CLargeBuffer::SetPointer(int32_t lDistance, int32_t* lpDistanceHigh, uint32_t dwMethod) {
  int64_t distance = lDistance;
  if (lpDistanceHigh)
    distance = int64_t{*lpDistanceHigh} * 0x100000000LL + static_cast<uint32_t>(lDistance);
  int64_t base;
  switch (dwMethod) {
    case kFromBegin: base = 0; break;
    case kFromCurrent: base = m_dwOffset; break;
    case kFromEnd: base = m_dwDataSize; break;
    default: return kInvalidOffset;
  }
  int64_t position = base + distance;
  if (position < 0 || position > static_cast<int64_t>(kLargestOffset)) return kInvalidOffset;
  m_dwOffset = static_cast<uint32_t>(position);
  if (lpDistanceHigh) *lpDistanceHigh = 0;
  return m_dwOffset;
}

void CLargeBuffer::Clear() {
  m_dwOffset = 0;
  m_dwDataSize = 0;
  m_bSpilled = false;
}

void CLargeBuffer::Truncate() {
  std::lock_guard lock(m_csLock);
  if (m_bOwnRange) {
    classlib::DecommitRange(m_lpPointer, m_nRangeSize);
  } else {
    m_lpPointer = nullptr;
    m_nRangeSize = 0;
  }
  if (m_hTempFile >= 0) {
    if (::ftruncate(m_hTempFile, 0) == 0) ::lseek(m_hTempFile, 0, SEEK_SET);
  }
  m_dwDataSize = 0;
  m_bSpilled = false;
}

void CLargeBuffer::AttachMemory(void* lpMemory, uint32_t dwSize) {
  std::lock_guard lock(m_csLock);
  ReleaseOwnRange();
  m_lpPointer = static_cast<uint8_t*>(lpMemory);
  m_bOwnRange = false;
  m_nRangeSize = lpMemory ? dwSize : 0;
  m_dwDataSize = static_cast<uint32_t>(m_nRangeSize);
  m_dwOffset = 0;
  m_bSpilled = false;
}

void CLargeBuffer::ReleaseOwnRange() {
  if (!m_bOwnRange) return;
  classlib::ReleaseRange(m_lpPointer, m_nRangeSize);
  m_lpPointer = nullptr;
  m_bOwnRange = false;
  m_nRangeSize = 0;
}
