// The byte buffer family of the virtual scanner: every byte the library
// keeps (command blocks, parameter blocks, image data) lives in one of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace rst {

// Kinds as GetBufferTypeID reports them.
enum BufferType : int {
  VECTORBUFFER = 1,
  LISTBUFFER = 2,
  FILEBUFFER = 3,
};

// Seek origins.
enum : int {
  kSeekBegin = 0,
  kSeekCurrent = 1,
  kSeekEnd = 2,
};

// A buffer with a current position; reads and writes happen there and move
// it. Buffers never throw: a failure is a false, zero or null result.
class CTovBufferBase {
 public:
  CTovBufferBase() = default;
  virtual ~CTovBufferBase() = default;
  CTovBufferBase(const CTovBufferBase&) = delete;
  CTovBufferBase& operator=(const CTovBufferBase&) = delete;

  virtual int GetBufferTypeID() const = 0;
  virtual size_t Read(void* destination, size_t count) = 0;
  virtual size_t Write(const void* source, size_t count) = 0;
  // A read that also removes what it read, where the kind can.
  virtual size_t Consume(void* destination, size_t count) = 0;
  virtual bool SetSize(size_t size) = 0;
  virtual size_t GetSize() const = 0;
  virtual void Clear() = 0;
  // All bytes as one block, or null.
  virtual uint8_t* GetPointer() = 0;
  // On success the other buffer's bytes are added at the end, the other
  // buffer is destroyed and `other` is null; on failure it stays with the
  // caller, unless the kind's rules say an empty one is always destroyed.
  virtual bool Append(std::unique_ptr<CTovBufferBase>& other) = 0;
  // The first piece as a buffer of its own, or null.
  virtual std::unique_ptr<CTovBufferBase> PopFront() = 0;
  virtual size_t GetRemaining() const = 0;
  // Origin kSeekBegin, kSeekCurrent or kSeekEnd; *distance, when asked
  // for, receives how far the position moved from the base point.
  virtual bool Seek(int64_t offset, int origin, size_t* distance = nullptr) = 0;
};

using BufferPtr = std::unique_ptr<CTovBufferBase>;

}  // namespace rst
