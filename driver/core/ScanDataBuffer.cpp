// The page buffer of one side.
#include "core/ScanDataBuffer.h"

CScanDataBuffer::CScanDataBuffer() { Reset(); }

CScanDataBuffer::~CScanDataBuffer() {
  FreeBlock(1);
  FreeBlock(0);
}

void CScanDataBuffer::Reset() {
  Clear();
  m_pImage.reset();
  FreeBlock(0);
  FreeBlock(1);
  m_Fields = PageFields{};
}

uint8_t* CScanDataBuffer::AllocateBlock(int index, size_t length) {
  OwnedBlock& block = m_Blocks[index];
  // The new array is built before the old one is let go, so a failed allocation leaves the block's
  // former data and length as they were. Both arrays exist for a moment.
  block.data = std::make_unique<uint8_t[]>(length);
  block.length = length;
  return block.data.get();
}

void CScanDataBuffer::FreeBlock(int index) {
  m_Blocks[index].data.reset();
  m_Blocks[index].length = 0;
}
