// Large byte buffers the device uses again rather than asking for fresh
// memory each time: a sheet's images and the lines rendered ahead. Fresh
// memory is cleared and mapped page by page by the system, which costs
// more than drawing into memory that is already there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace devsim {

// A buffer of `size` bytes whose contents are not set (the caller writes
// every byte it reads). It comes from the pool when one large enough is
// kept there.
std::vector<uint8_t> TakeBuffer(size_t size);

// Gives a buffer back for another use. Small buffers are not kept, and the
// pool keeps only a few, so that what it holds stays bounded.
void GiveBuffer(std::vector<uint8_t>&& buffer);

// Bytes and buffers the pool holds now (for the tests).
size_t PooledBytes();
size_t PooledBuffers();

}  // namespace devsim
