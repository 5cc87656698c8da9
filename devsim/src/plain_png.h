// Reading the commonest sheet images, plain PNGs, in one pass per row.
#pragma once

#include <cstdint>
#include <vector>

#include "devsim/sheet.h"

namespace devsim {

// Decodes `bytes` into *side's pixels (8-bit RGB) and size when the file
// is a plain PNG: 8-bit grey or RGB, not interlaced, with no chunks before
// its image data but a pHYs, and every check (chunk CRCs, the zlib stream's
// header and check sum, the image data's length) as it should be. False,
// with *side as it was, for any other file: libpng's general reader then
// reads it or says what is wrong with it. The pixels are those libpng's
// reader gives for the same file; the resolution is the caller's to read.
bool ReadPlainPng(const std::vector<uint8_t>& bytes, SheetSide* side);

}  // namespace devsim
