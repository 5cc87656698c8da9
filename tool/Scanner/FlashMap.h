// The model's flash layout: its erasable blocks and the block that holds
// the device's data, and the holder the scanner keeps it in.
#pragma once

#include <cstdint>
#include <memory>

class CFlashMap {
 public:
  virtual ~CFlashMap() = default;
  // Throws the integer 0 for a block of size 0 (the end mark, or an index
  // outside the map).
  virtual uint32_t GetBlockAddress(int index) const = 0;
  virtual uint32_t GetBlockSize(int index) const = 0;
  virtual uint32_t GetDataBlockAddress() const = 0;
  virtual uint32_t GetDataBlockSize() const = 0;
  // Both ends included.
  virtual int IsInDataBlock(uint32_t address) const = 0;
};

class CRuvaFlash : public CFlashMap {
 public:
  static constexpr int kBlocks = 33;  // the last has size 0 and ends a walk
  static constexpr int kDataBlock = 7;
  uint32_t GetBlockAddress(int index) const override;
  uint32_t GetBlockSize(int index) const override;
  uint32_t GetDataBlockAddress() const override;
  uint32_t GetDataBlockSize() const override;
  int IsInDataBlock(uint32_t address) const override;
};

// The current map; deletes it on replacement and destruction when it owns it.
class CFlashMapPtr {
 public:
  CFlashMapPtr() = default;
  ~CFlashMapPtr() { Reset(nullptr, true); }
  CFlashMapPtr(const CFlashMapPtr&) = delete;
  CFlashMapPtr& operator=(const CFlashMapPtr&) = delete;
  void Reset(CFlashMap* map, bool owns) {
    if (m_owns) delete m_map;
    m_map = map;
    m_owns = owns;
  }
  CFlashMap* Get() const { return m_map; }

 private:
  CFlashMap* m_map = nullptr;
  bool m_owns = true;
};
