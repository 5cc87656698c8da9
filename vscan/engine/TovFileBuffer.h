// A buffer kept in a temporary file, for pages too large to hold in memory.
#pragma once

#include <string>

#include "engine/TovBuffer.h"
#include "engine/TovFile.h"

namespace rst {

class CTovFileBuffer : public CTovBufferBase {
 public:
  CTovFileBuffer() = default;
  // Closes and deletes the temporary file.
  ~CTovFileBuffer() override;

  int GetBufferTypeID() const override { return FILEBUFFER; }
  size_t Read(void* destination, size_t count) override;
  size_t Write(const void* source, size_t count) override;
  size_t Consume(void*, size_t) override { return 0; }
  // Makes the temporary file on first use.
  bool SetSize(size_t size) override;
  size_t GetSize() const override { return size_; }
  void Clear() override {}
  uint8_t* GetPointer() override { return nullptr; }
  bool Append(BufferPtr& other) override;
  BufferPtr PopFront() override { return nullptr; }
  size_t GetRemaining() const override { return position_ < size_ ? size_ - position_ : 0; }
  // The position may go beyond the size; reads and writes there move nothing.
  bool Seek(int64_t offset, int origin, size_t* distance = nullptr) override;

  // The temporary file, empty until it is made.
  const std::string& Path() const { return path_; }

 private:
  bool MakeFile();
  bool AppendBytes(CTovBufferBase& other, size_t count);

  CTovFile file_;
  std::string path_;
  size_t size_ = 0;
  size_t position_ = 0;
  unsigned writesSinceFlush_ = 0;
};

}  // namespace rst
