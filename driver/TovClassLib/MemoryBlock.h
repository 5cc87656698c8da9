// Growable memory blocks that ride out short memory shortages, and an
// array of 32-bit sums built on them.
#pragma once

#include <cstdint>

class CMemoryBlock {
 public:
  // How the storage was obtained, so that it is given back the same way.
  enum Kind : int { kNone = 0, kHeap = 1, kVirtual = 2 };

  // The storage a block owns, as it passes from one block to another.
  struct Storage {
    uint8_t* lpData = nullptr;
    uint32_t dwSize = 0;
    uint32_t dwCapacity = 0;
    Kind nKind = kNone;
  };

  CMemoryBlock() = default;
  virtual ~CMemoryBlock();
  CMemoryBlock(const CMemoryBlock&) = delete;
  CMemoryBlock& operator=(const CMemoryBlock&) = delete;

  // Replaces every byte in use by its complement.
  virtual void Invert();

  // Sets the size in use. Grows by moving the contents into new storage,
  // shrinks in place (a later growth up to the capacity keeps the bytes);
  // 0 frees the storage. False when new storage could not be had: the block
  // is then as it was.
  bool Resize(uint32_t dwNewSize);

  // Resize under the name the service tool's images use: true when the size
  // is `dwNewSize` afterwards.
  bool SetSize(uint32_t dwNewSize) { return Resize(dwNewSize); }

  // Hands the storage over and leaves the block empty; the block no longer
  // frees it.
  Storage Detach();
  // Frees what the block holds and adopts `storage`, which it frees from
  // then on.
  void Attach(const Storage& storage);
  // Moves the other block's storage into this one; nothing is copied.
  void Take(CMemoryBlock& other);

  // Resize to `dwCount`, then copy that many bytes from `lpSource`.
  bool Assign(const void* lpSource, uint32_t dwCount);

  // Sets every byte in use to the low byte of `nValue`.
  void Fill(int nValue);
  void Zero() { Fill(0); }

  void Free();

  uint8_t* GetData() const { return m_lpData; }
  uint32_t GetSize() const { return m_dwSize; }

 private:
  bool Reallocate(uint32_t dwNewSize);

  uint8_t* m_lpData = nullptr;
  uint32_t m_dwSize = 0;
  uint32_t m_dwCapacity = 0;
  Kind m_nKind = kNone;
};

// The block seen as unsigned 32-bit sums, as the page filters accumulate
// rows of bytes.
class CSumArray : public CMemoryBlock {
 public:
  // Four bytes per sum; false when the storage could not be had.
  bool Resize(uint32_t dwCount);

  uint32_t* Data() const { return reinterpret_cast<uint32_t*>(GetData()); }
  uint32_t Count() const { return GetSize() / sizeof(uint32_t); }

  // Adds the row's bytes to the sums; bytes beyond Count are ignored.
  void AddBytes(const uint8_t* lpBytes, uint32_t dwLength);

  // Writes the low byte of each sum into the row, at most dwLength of them,
  // and returns how many were written.
  uint32_t GetBytes(uint8_t* lpBytes, uint32_t dwLength) const;
};
