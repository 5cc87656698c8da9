// A buffer made of pieces: a page that arrives in parts is kept without
// copying until someone needs it in one block.
#pragma once

#include <deque>

#include "engine/TovBuffer.h"

namespace rst {

class CTovListBuffer : public CTovBufferBase {
 public:
  CTovListBuffer() = default;

  int GetBufferTypeID() const override { return LISTBUFFER; }
  size_t Read(void* destination, size_t count) override;
  // Writes into the pieces within their sizes; the list never grows by it.
  size_t Write(const void* source, size_t count) override;
  // Only from the first piece; pieces read to their end are destroyed.
  size_t Consume(void* destination, size_t count) override;
  bool SetSize(size_t size) override;
  size_t GetSize() const override { return total_; }
  void Clear() override;
  // Joins the pieces into one when there are several.
  uint8_t* GetPointer() override;
  // The other buffer becomes the last piece.
  bool Append(BufferPtr& other) override;
  BufferPtr PopFront() override;
  size_t GetRemaining() const override;
  bool Seek(int64_t offset, int origin, size_t* distance = nullptr) override;

  size_t PieceCount() const { return pieces_.size(); }
  const CTovBufferBase* Piece(size_t index) const { return pieces_[index].get(); }

 private:
  // Walks the pieces from the current one, moving `count` bytes with `step`.
  template <class Step>
  size_t Walk(size_t count, Step step);
  bool SeekAllToStart();

  std::deque<BufferPtr> pieces_;
  size_t total_ = 0;
  size_t current_ = 0;
};

}  // namespace rst
