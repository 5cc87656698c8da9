// The uncompressed TIFF file of an engineering test scan: 16-bit grey or
// 48-bit colour (red, green, blue) samples as they come, one strip.
#pragma once

#include <cstdint>

// Writes `lines` lines of `width` pixels from `samples` (little-endian
// 16-bit values, pixel-interleaved for colour; `stride` bytes from one
// input line to the next) at `resolution` dots per inch; `depth` 16 (grey)
// or 48 (colour). 0 when written; -1 when the file cannot be made or a
// write fails, or for another depth, a stride shorter than a line or a
// file past 4 GiB. The file is written under a temporary name beside its
// place and renamed into place whole, replacing an existing one; a failure
// leaves neither.
int WriteTiffFile(const char* path, const uint8_t* samples, uint32_t width, uint32_t lines, uint32_t stride,
                  uint32_t resolution, uint32_t depth);
