// The model's flash layout.
#include "Scanner/FlashMap.h"

namespace {

struct Block {
  uint32_t start, size;
};

// Maps a block index to its start and size. Blocks 0 to 14 are computed, so block 7 starts at
// 0x10000000 + 7 * 0x10000 = 0x10070000. Blocks 20 to 27 step by 0x1000 from 0x40000000, and the
// uneven ones are listed in the switch. An unknown index yields size 0.
constexpr Block BlockAt(int i) {
  if (i >= 0 && i <= 14) return {0x10000000u + uint32_t(i) * 0x10000u, 0x10000};
  switch (i) {
    case 15: return {0x100F0000, 0x8000};
    case 16: return {0x100F8000, 0x2000};
    case 17: return {0x100FA000, 0x2000};
    case 18: return {0x100FC000, 0x4000};
    case 19: return {0x10100000, 0x10000};
    case 28: return {0x40008000, 0x8000};
    case 29: return {0x40010000, 0x10000};
    case 30: return {0x40020000, 0x10000};
    case 31: return {0x40030000, 0x10000};
    case 32: return {0x40040000, 0};
    default: break;
  }
  if (i >= 20 && i <= 27) return {0x40000000u + uint32_t(i - 20) * 0x1000u, 0x1000};
  return {0, 0};
}

}  // namespace

uint32_t CRuvaFlash::GetBlockAddress(int index) const {
  const Block b = BlockAt(index);
  // Size decides, not the start: index 32 has a start address but size 0, so it throws too.
  // GetBlockSize answers 0 there without throwing.
  if (b.size == 0) throw 0;
  return b.start;
}

uint32_t CRuvaFlash::GetBlockSize(int index) const { return BlockAt(index).size; }
uint32_t CRuvaFlash::GetDataBlockAddress() const { return BlockAt(kDataBlock).start; }
uint32_t CRuvaFlash::GetDataBlockSize() const { return BlockAt(kDataBlock).size; }

int CRuvaFlash::IsInDataBlock(uint32_t address) const {
  const uint64_t start = GetDataBlockAddress();
  return address >= start && address <= start + GetDataBlockSize();
}
