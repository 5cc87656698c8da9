// A contiguous byte buffer: the buffer of every command block and of small
// images.
#pragma once

#include "engine/TovBuffer.h"

namespace rst {

class CTovVectorBuffer : public CTovBufferBase {
 public:
  CTovVectorBuffer() = default;
  ~CTovVectorBuffer() override;

  int GetBufferTypeID() const override { return VECTORBUFFER; }
  size_t Read(void* destination, size_t count) override;
  // Overwrites within the array; never grows it.
  size_t Write(const void* source, size_t count) override;
  size_t Consume(void* destination, size_t count) override;
  // Keeps the old bytes, fills new ones with 0, puts the position at the start.
  bool SetSize(size_t size) override;
  // As SetSize, but the bytes gained are left as the array has them: for a
  // caller that writes every one of them before anything reads them.
  bool SetSizeForOverwrite(size_t size);
  size_t GetSize() const override { return size_; }
  void Clear() override;
  uint8_t* GetPointer() override;
  bool Append(BufferPtr& other) override;
  BufferPtr PopFront() override { return nullptr; }
  size_t GetRemaining() const override { return size_ - pos_; }
  bool Seek(int64_t offset, int origin, size_t* distance = nullptr) override;

  // The caller keeps `offset` below the size.
  virtual uint8_t* At(size_t offset);
  // Replaces the contents by `count` bytes of `source`.
  virtual bool Copy(const void* source, size_t count);
  virtual bool CopyFrom(CTovBufferBase& other);

 private:
  // Replaces the array by one of `capacity` bytes that keeps the first
  // `keep` bytes; false (nothing changed) when there is no memory.
  bool Reallocate(size_t capacity, size_t keep);
  bool Resize(size_t size, bool fill);
  void Release();

  // The array comes from the byte store (large ones are reused while a
  // scan runs); size_ bytes of its capacity_ are the buffer's.
  uint8_t* bytes_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
  size_t pos_ = 0;
};

}  // namespace rst
