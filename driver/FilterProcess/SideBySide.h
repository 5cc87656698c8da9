// Runs of bits in a line, most significant bit of each byte first: the
// pixel work of placing a bilevel page beside another.
#pragma once

#include <cstdint>

namespace sidebyside {

// Bit n of a buffer is bit 7 - (n mod 8) of byte n / 8.
// Sets each destination bit offset + i to source bit i, 0 <= i < count.
void CopyBits(uint8_t* destination, uint64_t offset, const uint8_t* source, uint64_t count);
// Sets (clears) count bits from offset on.
void SetBits(uint8_t* buffer, uint64_t offset, uint64_t count);
void ClearBits(uint8_t* buffer, uint64_t offset, uint64_t count);

}  // namespace sidebyside
