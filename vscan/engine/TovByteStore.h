// Large byte arrays of the virtual scanner, kept for reuse while a scan
// runs: a page's rasters have the same few sizes from sheet to sheet, and
// fresh arrays cost a page fault for every 4 KiB of each.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rst {

// Arrays this large and larger are kept; smaller ones are cheap to make.
constexpr size_t kByteStoreSmallest = size_t{1} << 20;
// At most this many arrays, and bytes, wait for reuse: a few pieces'
// worth, never a batch's memory. The bytes are the bound that counts; the
// places are enough for the pieces in flight of a two-sided scan (each a
// raw raster and its two sides' halves, 2 and 4 MiB at 300 dpi colour),
// which eight places could not hold, so that a third of them came fresh.
constexpr size_t kByteStoreMostArrays = 24;
constexpr size_t kByteStoreMostBytes = size_t{48} << 20;

// An array of `size` bytes (its contents undefined): one kept of exactly
// that size when there is one, else a new one. Null when there is no
// memory; size 0 gives null.
uint8_t* TakeBytes(size_t size);
// Gives an array of TakeBytes back: kept while a scan runs, in place of
// the oldest kept arrays when the store is full; freed otherwise.
void GiveBackBytes(uint8_t* bytes, size_t size);

// Keeps given-back arrays for as long as it lives (one per scan and edit
// thread); when the last one ends, the kept arrays are freed.
class ByteStoreUse {
 public:
  ByteStoreUse();
  ~ByteStoreUse();
  ByteStoreUse(const ByteStoreUse&) = delete;
  ByteStoreUse& operator=(const ByteStoreUse&) = delete;
};

// What the store keeps now.
size_t KeptByteArrays();
size_t KeptBytes();

}  // namespace rst
