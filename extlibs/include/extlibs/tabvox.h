// Tabvox_Ex: the maker's table binariser. It splits the page into tiles,
// finds a level for each tile from its own histogram (the page's where a
// tile holds no two clear levels), reads the levels between the tiles'
// centres and writes a 1-bit page whose set bits are white.
//
// Table_Bina_Ex answers 1 when it wrote the page, or a negative error: -1
// a null buffer or a size out of range, -2 an output too small for the
// page, -3 no memory.
#pragma once

#include <cstdint>

extern "C" {

// The input: 8-bit grey, `sync` bytes per line; the window of `width` x
// `height` pixels at (left, top) is binarised.
struct TabvoxInput {
  const uint8_t* data;
  int32_t sync;
  int32_t lines;
  int32_t left;
  int32_t top;
  int32_t width;
  int32_t height;
};

struct TabvoxOutput {
  uint8_t* data;
  uint32_t size;  // bytes the buffer holds
  int32_t sync;
};

enum : int32_t {
  kTabvoxDone = 1,
  kTabvoxBadArgument = -1,
  kTabvoxTooSmall = -2,
  kTabvoxNoMemory = -3,
};

// brightness 1..255 moves every level by (128 - brightness) / 2 (brighter
// pages keep less ink); 0 or anything else leaves the levels as found.
typedef int32_t (*Table_Bina_ExFn)(TabvoxInput input, TabvoxOutput output, int32_t brightness);
int32_t Table_Bina_Ex(TabvoxInput input, TabvoxOutput output, int32_t brightness);
}
