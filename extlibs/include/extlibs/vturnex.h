// Vturnex: the maker's library that turns a skewed page, given its four
// corners, into an upright page of the paper's size.
//
// The block is 34 words of its 32-bit original, its two addresses
// pointer-sized here (152 bytes). The corners are in the input's pixels;
// fnGetPaperSize gives the paper's width and height in those pixels (the
// mean length of the opposite edges). fnVturnex3 turns the input so that
// the quadrilateral stands upright and writes fillWidth x fillLines of it
// at the output's top left (the rest of the output is left as it was);
// fnVturnex2 does the same for a page whose corners were measured on its
// mirror image (x counted from the right). Depths: 1 (set bit white), 8,
// 24 (R, G, B pixels). Returns 0, kVturnexBadBlock for a block that does
// not fit, or kVturnexNoPaper for corners that make no paper.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

constexpr int32_t kVturnexBadBlock = -1;
constexpr int32_t kVturnexNoPaper = -2;

struct VturnexBlock {
  int32_t size;                 // word 0
  uint8_t* input;               // word 1
  int32_t inputBytesPerLine;    // word 2
  int32_t inputLines;           // word 3
  int32_t reserved4[4];         // words 4-7
  uint8_t* output;              // word 8
  int32_t outputBytesPerLine;   // word 9
  int32_t outputLines;          // word 10
  int32_t reserved11[2];        // words 11, 12
  int32_t fillWidth;            // word 13
  int32_t fillLines;            // word 14
  int32_t slantVector[2];       // words 15, 16
  int32_t leftTop[2];           // words 17, 18
  int32_t leftBottom[2];        // words 19, 20
  int32_t rightTop[2];          // words 21, 22
  int32_t rightBottom[2];       // words 23, 24
  int32_t bitsPerPixel;         // word 25
  int32_t precise;              // word 26
  int32_t inputWidth;           // word 27
  int32_t outputWidth;          // word 28
  int32_t reserved29[5];        // words 29-33
};
static_assert(sizeof(VturnexBlock) == 152 && offsetof(VturnexBlock, fillWidth) == 64 &&
              offsetof(VturnexBlock, outputWidth) == 124);

typedef int32_t (*VturnexFn)(VturnexBlock* block);
typedef int32_t (*GetPaperSizeFn)(const VturnexBlock* block, int32_t* size);
}
