// CChunkFile: the reader of the driver's calibration files (the light
// curves of "LightAdj.dat", shading data): a 4-byte header value and then
// chunks, each a 13-byte head (kind, key as a fraction, data length) and
// its data. All values are little-endian.
#pragma once

#include <cstdint>

#include "TovClassLib/SimpleFile.h"

// The 13-byte head of a chunk, as callers pass kind, key and length.
#pragma pack(push, 1)
struct ChunkHead {
  uint8_t kind;
  int32_t keyNumerator;
  int32_t keyDenominator;
  uint32_t length;
};
#pragma pack(pop)
static_assert(sizeof(ChunkHead) == 13);

class CChunkFile : public CSimpleFile {
 public:
  static constexpr uint32_t kHeaderBytes = 4;
  static constexpr uint32_t kHeadBytes = sizeof(ChunkHead);

  explicit CChunkFile(const char* lpszPath = nullptr);

  void SetReadOnly() { m_Params.dwDesiredAccess = kAccessRead; }
  void SetOpenExisting() { m_Params.dwCreationDisposition = kOpenExisting; }
  void SetCreateAlways() { m_Params.dwCreationDisposition = kCreateAlways; }

  // Open(path) is the file's own: its handle tests true when it opened.
  // Opens the stored path again and rewinds.
  int Reopen();
  // The header and the first head: 1, or 0 when the file is not open or
  // either is cut short.
  int Rewind();
  // The head after the current chunk's data: 1, or 0 at the end.
  int Next();
  // The first chunk in file order with the kind and a key equal to the
  // record's; its length goes into the record. 1 when found, 0 when the
  // file ends first. A chunk whose data reach past the end of the file is
  // no chunk: the list ends there.
  int FindChunk(ChunkHead* record);
  // The current chunk's data, its whole length, read at the file's
  // position (right after FindChunk); the buffer, or null when they are
  // cut short.
  void* Read(void* lpBuffer);

  uint32_t Header() const { return m_dwHeader; }
  const ChunkHead& Current() const { return m_Head; }
  uint32_t DataPosition() const { return m_dwDataPosition; }

  // Two keys are one when their fractions are equal; a key with a
  // denominator or numerator that is not above 0 names no resolution and
  // equals nothing.
  static bool KeysEqual(int32_t n1, int32_t d1, int32_t n2, int32_t d2);

 private:
  using CSimpleFile::Read;
  int ReadHead();

  uint32_t m_dwHeader = 0;
  ChunkHead m_Head{};
  uint32_t m_dwDataPosition = 0;
};
