// The chunk-file reader. The file is outside input: every length it
// states is checked against what the file holds before anything is read
// or allocated on its word.
#include "FilterProcess/ChunkFile.h"

#include <cstring>

namespace {

uint32_t LittleEndian32(const uint8_t* bytes) {
  return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
         uint32_t{bytes[3]} << 24;
}

}  // namespace

CChunkFile::CChunkFile(const char* lpszPath) : CSimpleFile(lpszPath) {}

int CChunkFile::Reopen() {
  if (!CSimpleFile::Open(nullptr)) return 0;
  return Rewind();
}

int CChunkFile::ReadHead() {
  uint8_t bytes[kHeadBytes];
  if (CSimpleFile::Read(bytes, kHeadBytes) != kHeadBytes) return 0;
  m_Head.kind = bytes[0];
  m_Head.keyNumerator = static_cast<int32_t>(LittleEndian32(bytes + 1));
  m_Head.keyDenominator = static_cast<int32_t>(LittleEndian32(bytes + 5));
  m_Head.length = LittleEndian32(bytes + 9);
  const uint32_t position = Tell();
  if (position == kInvalidPosition) return 0;
  m_dwDataPosition = position;
  return 1;
}

int CChunkFile::Rewind() {
  if (!GetHandle()) return 0;
  if (Seek(0, kFromBegin) != 0) return 0;
  uint8_t header[kHeaderBytes];
  if (CSimpleFile::Read(header, kHeaderBytes) != kHeaderBytes) return 0;
  m_dwHeader = LittleEndian32(header);
  return ReadHead();
}

int CChunkFile::Next() {
  if (!GetHandle()) return 0;
  const uint64_t next = uint64_t{m_dwDataPosition} + m_Head.length;
  // Past the 32-bit range (or the signed seek distance) is past any file
  // this reader takes.
  if (next > INT32_MAX) return 0;
  if (Seek(static_cast<int32_t>(next), kFromBegin) != next) return 0;
  return ReadHead();
}

bool CChunkFile::KeysEqual(int32_t n1, int32_t d1, int32_t n2, int32_t d2) {
  if (n1 <= 0 || d1 <= 0 || n2 <= 0 || d2 <= 0) return false;
  return int64_t{n1} * d2 == int64_t{n2} * d1;
}

int CChunkFile::FindChunk(ChunkHead* record) {
  if (!record) return 0;
  const uint32_t size = GetSize();
  for (int more = Rewind(); more; more = Next()) {
    // Data that the file does not hold end the list: what follows the
    // head is no chunk of it.
    if (uint64_t{m_dwDataPosition} + m_Head.length > size) return 0;
    if (m_Head.kind != record->kind ||
        !KeysEqual(m_Head.keyNumerator, m_Head.keyDenominator, record->keyNumerator,
                   record->keyDenominator))
      continue;
    record->length = m_Head.length;
    return 1;
  }
  return 0;
}

void* CChunkFile::Read(void* lpBuffer) {
  if (!lpBuffer && m_Head.length != 0) return nullptr;
  if (m_Head.length == 0) return lpBuffer;
  if (CSimpleFile::Read(lpBuffer, m_Head.length) != m_Head.length) return nullptr;
  return lpBuffer;
}
