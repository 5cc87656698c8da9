// A byte store with a current offset: in memory up to a limit, then in a
// temporary file, so that a page of any size fits.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "kit/pixerr.h"

// Failures, thrown as int as the driver's convention is: PIX_ERR_NOMEM
// (address range or pages not had), PIX_ERR_NOFILE (no temporary file where
// one is needed), PIX_ERR_FILEWRITE (writing the temporary file failed),
// PIX_ERR_FILEPOS (a file position out of reach) and PIX_ERR_READ (reading
// past the data or from the file failed).
class CLargeBuffer {
 public:
  static constexpr uint32_t kDefaultMemoryLimit = 0x100000;
  // SetPointer's methods.
  static constexpr uint32_t kFromBegin = 0;
  static constexpr uint32_t kFromCurrent = 1;
  static constexpr uint32_t kFromEnd = 2;
  // SetPointer's answer when the new offset cannot be had.
  static constexpr uint32_t kInvalidOffset = 0xFFFFFFFF;

  CLargeBuffer();
  ~CLargeBuffer();
  CLargeBuffer(const CLargeBuffer&) = delete;
  CLargeBuffer& operator=(const CLargeBuffer&) = delete;

  // How many bytes stay in memory before the data moves to the file.
  void SetMemoryLimit(uint32_t dwBytes) { m_dwMemoryLimit = dwBytes; }

  // Writes at the offset; the offset then follows the data, or returns to 0
  // when bRewind is set.
  void Write(const void* lpSource, uint32_t dwSize, bool bRewind = false);

  // Reads at the offset and advances it.
  void Read(void* lpDestination, uint32_t dwSize);

  // Moves the offset: to the distance, by the distance, or to the data size
  // plus the distance. With lpDistanceHigh the distance is its 64-bit
  // combination with lDistance taken unsigned (and 0 is written back);
  // without, lDistance is signed. Returns the new offset, or kInvalidOffset
  // with the offset unchanged when it would leave the 32-bit range.
  uint32_t SetPointer(int32_t lDistance, int32_t* lpDistanceHigh = nullptr,
                      uint32_t dwMethod = kFromBegin);

  // Empties the buffer but keeps its memory and file for the next page.
  void Clear();

  // Empties the buffer and gives its memory and file space back; the
  // offset stays.
  void Truncate();

  // Makes the caller's memory the buffer's data, for reading. The memory
  // stays the caller's; writes may change it but never pass its end.
  void AttachMemory(void* lpMemory, uint32_t dwSize);

  uint32_t GetSize() const { return m_dwDataSize; }
  uint32_t GetOffset() const { return m_dwOffset; }
  // True once the data lives in the temporary file.
  bool IsSpilled() const { return m_bSpilled; }

 private:
  void SpillToFile();
  void WriteToMemory(const uint8_t* lpSource, uint32_t dwOffset, uint32_t dwSize);
  void WriteToFile(const uint8_t* lpSource, uint64_t qwPosition, uint64_t qwSize, int nError);
  void EnsureRange(uint64_t qwEnd);
  void ReleaseOwnRange();

  uint8_t* m_lpPointer = nullptr;
  bool m_bOwnRange = false;
  // Bytes reachable at m_lpPointer: the reserved range, or the attached memory.
  size_t m_nRangeSize = 0;
  std::atomic<uint32_t> m_dwOffset{0};
  std::atomic<uint32_t> m_dwMemoryLimit{kDefaultMemoryLimit};
  std::atomic<uint32_t> m_dwDataSize{0};
  int m_hTempFile = -1;
  std::string m_strTempFileName;
  std::atomic<bool> m_bSpilled{false};
  // Guards the range, the temporary file and the move from one to the
  // other: a reader and a writer thread share the buffer.
  std::mutex m_csLock;
};
