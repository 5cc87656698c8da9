// vturn: the maker's free rotation library. free_rotate1s, free_rotate8s
// and free_rotate24s turn a 1-bit (set bit white), 8-bit grey or 24-bit
// (R, G, B pixels) image by a free angle: the input is turned
// counter-clockwise by `degrees` about (inX, inY) and written into the
// output with that point at (outX, outY), so that a page slanted clockwise
// by d comes out straight when turned by d. What comes from outside the
// input is black (0). Returns 0, or kVturnBadArgument.
#pragma once

#include <cstdint>

extern "C" {

constexpr int32_t kVturnBadArgument = -1;

// An image: its pixels, the bytes of one line, its width, an offset of the
// part turned (x, y) and that part's width and height. The address is
// pointer-sized.
struct VturnImage {
  uint8_t* data;
  int32_t bytesPerLine;
  int32_t width;
  int32_t x;
  int32_t y;
  int32_t partWidth;
  int32_t partHeight;
};

typedef int32_t (*FreeRotateFn)(const VturnImage* in, const VturnImage* out, int32_t inX,
                                int32_t inY, int32_t outX, int32_t outY, double degrees);
}
