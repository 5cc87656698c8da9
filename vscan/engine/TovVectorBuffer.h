// A contiguous byte buffer: the buffer of every command block and of small
// images.
#pragma once

#include <vector>

#include "engine/TovBuffer.h"

namespace rst {

class CTovVectorBuffer : public CTovBufferBase {
 public:
  CTovVectorBuffer() = default;

  int GetBufferTypeID() const override { return VECTORBUFFER; }
  size_t Read(void* destination, size_t count) override;
  // Overwrites within the array; never grows it.
  size_t Write(const void* source, size_t count) override;
  size_t Consume(void* destination, size_t count) override;
  // Keeps the old bytes, fills new ones with 0, puts the position at the start.
  bool SetSize(size_t size) override;
  size_t GetSize() const override { return bytes_.size(); }
  void Clear() override;
  uint8_t* GetPointer() override;
  bool Append(BufferPtr& other) override;
  BufferPtr PopFront() override { return nullptr; }
  size_t GetRemaining() const override { return bytes_.size() - pos_; }
  bool Seek(int64_t offset, int origin, size_t* distance = nullptr) override;

  // The caller keeps `offset` below the size.
  virtual uint8_t* At(size_t offset);
  // Replaces the contents by `count` bytes of `source`.
  virtual bool Copy(const void* source, size_t count);
  virtual bool CopyFrom(CTovBufferBase& other);

 private:
  std::vector<uint8_t> bytes_;
  size_t pos_ = 0;
};

}  // namespace rst
