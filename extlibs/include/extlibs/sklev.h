// sklev: the maker's slant library. It measures how far a page is slanted
// and writes the page straightened into an output of the input's geometry.
//
// skv_modeset(mode) chooses how the slant is measured; -1 resets to 0.
// Mode bits: 1 the page has 8 or 24 bits per pixel (0: 1 bit), 4 the slant
// is the sheet's outline on the dark paper path, and the straightened
// sheet is cut to its size at the output's top left; without 4 the slant
// is that of the text lines and the whole page is turned about its centre.
// The mode belongs to the calling thread.
//
// sk_lev(in, out, bytes per line, width, lines, bits, level): bits 1, 8,
// 24 (R, G, B pixels) or 124 (24 bits as three rows per line); 1-bit rows
// have a set bit white; level (0..255) makes a deeper page 1-bit for the
// text lines. Returns 0, kSklevNoSlant when nothing on the page shows its
// slant (the output is then untouched), or kSklevBadArgument.
// get_slant() is the slant found, degrees clockwise (the right side lower);
// skv_getwidth() and skv_getheight() the straightened page's true width
// and length in pixels; skv_getinfo fills seven words: 0 the record's size
// (28), 1 the slant in hundredths of a degree, 2 width, 3 length, 4 and 5
// where the sheet's top left corner lay when straightened about its
// centre, 6 how the slant was found (0 not, 1 outline, 2 text lines).
#pragma once

#include <cstdint>

extern "C" {

constexpr int32_t kSklevNoSlant = 1;
constexpr int32_t kSklevBadArgument = -1;
constexpr int32_t kSklevBits24LineSequential = 124;
constexpr int32_t kSklevModeDeep = 1;
constexpr int32_t kSklevModeOutline = 4;

typedef int32_t (*SkLevFn)(uint8_t* in, uint8_t* out, int32_t bytesPerLine, int32_t width,
                           int32_t lines, int32_t bits, int32_t level);
typedef double (*GetSlantFn)();
typedef int32_t (*SkvGetSizeFn)();
typedef int32_t (*SkvModeSetFn)(int32_t mode);
typedef int32_t (*SkvGetInfoFn)(int32_t* info);
}
