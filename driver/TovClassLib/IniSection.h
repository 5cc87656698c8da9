// One section of a settings file: the buffer a whole-driver save collects
// its entries in, and the reader a restore looks its keys up in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The entries "key=value", each ended by a zero byte, in a zero-filled
// block that doubles when an entry would not fit.
class CIniSectionBuffer {
 public:
  static constexpr uint32_t kInitialCapacity = 8192;

  CIniSectionBuffer();
  CIniSectionBuffer(const CIniSectionBuffer&) = delete;
  CIniSectionBuffer& operator=(const CIniSectionBuffer&) = delete;

  // Appends key=value; 0. Throws PIX_ERR_NOMEM when the block cannot grow.
  int Add(const char* key, const char* value);
  // Replaces the file's section by the entries and empties the buffer:
  // 0, or PIX_ERR_FILEWRITE when the buffer has no storage.
  int Write(const char* section, const char* file);
  // Forgets the entries (the block is kept).
  void Clear();

  uint32_t Capacity() const { return m_nCapacity; }
  uint32_t Used() const { return m_nUsed; }
  const char* Data() const { return m_pBlock.get(); }

 private:
  std::unique_ptr<char[]> m_pBlock;
  uint32_t m_nCapacity = 0;
  uint32_t m_nUsed = 0;
};

// A section as read from a settings file, split into key and value at the
// first '='. Looked up from the last entry of the file to the first, so a
// key written twice answers its last value.
class CIniSection {
 public:
  // Discards what was read before; 0. A missing section reads as empty.
  int Read(const char* section, const char* file);
  // The key's value (letter case not significant) or `def`, copied into
  // the buffer (at most size - 1 characters and a zero); the count copied.
  uint32_t Find(const char* key, const char* def, char* buffer, uint32_t size) const;
  // 0 with the value, or -1 with null when the key is absent.
  int Lookup(const char* key, const char** value) const;
  // Walks the entries in lookup order: 0 per entry, -1 at the end.
  int Rewind(const char** key, const char** value);
  int Next(const char** key, const char** value);
  size_t Count() const { return m_Nodes.size(); }

 private:
  struct Node {
    std::string key, value;
  };
  std::vector<Node> m_Nodes;  // last entry of the file first
  size_t m_nCursor = 0;
};
