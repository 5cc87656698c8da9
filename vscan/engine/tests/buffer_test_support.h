// Helpers shared by the byte buffer tests.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/TovBuffer.h"
#include "engine/TovVectorBuffer.h"

namespace buffertest {

// Bytes that differ from their neighbours, so that a shifted copy shows.
inline std::vector<uint8_t> Pattern(size_t size, uint8_t seed = 0) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
  return bytes;
}

inline std::unique_ptr<rst::CTovVectorBuffer> VectorOf(const std::vector<uint8_t>& bytes) {
  auto v = std::make_unique<rst::CTovVectorBuffer>();
  if (!bytes.empty()) v->Copy(bytes.data(), bytes.size());
  return v;
}

// Everything from the position on.
inline std::vector<uint8_t> ReadRest(rst::CTovBufferBase& buffer) {
  std::vector<uint8_t> out(buffer.GetRemaining());
  out.resize(buffer.Read(out.data(), out.size()));
  return out;
}

// One seek: from position `start`, Seek(offset, origin) gives `ok`, then
// the buffer stands at `position` having moved `distance`.
struct SeekCase {
  size_t start;
  int64_t offset;
  int origin;
  bool ok;
  size_t position;
  size_t distance;
};

// A buffer whose reads deliver less than they should, as a failing file would.
class ShortReadBuffer : public rst::CTovVectorBuffer {
 public:
  size_t Read(void* destination, size_t count) override {
    size_t n = rst::CTovVectorBuffer::Read(destination, count);
    return n > 0 ? n - 1 : 0;
  }
};

}  // namespace buffertest
