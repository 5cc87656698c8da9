// The block protocol of the filter steps whose libraries see a page in
// blocks: the flags word's first and last block bits choose the library's
// call, and a filter that looks at neighbouring lines holds one line back
// at the end of each block and gives it out with the next.
#pragma once

#include <cstdint>
#include <memory>

#include "TovClassLib/ImageInfo.h"

class TovCFilter;

namespace blocks {

constexpr int kFirstBlock = 1;
constexpr int kLastBlock = 2;

// Start for the first block, Finish for the last, Continue in between and
// Whole for a page in one block; (output, input) as given.
int CallBlock(TovCFilter& filter, int flags, CImageInfo* output, CImageInfo* input);

// A new line-interleaved image with the source's resolution (not its
// polarity flag).
std::unique_ptr<CImageInfo> NewImage(int32_t width, int32_t height, int32_t bits, int32_t samples,
                                     const CImageInfo& source);

// One block through a filter that holds one line back (edge, median): a
// page in one block and the first and middle blocks are filtered in place
// (the first loses the line held back), the last comes out in a new image
// of `bits` and `samples` with one line more and the block's plane order,
// which replaces the block.
std::unique_ptr<CImageInfo> HoldingOneLine(TovCFilter& filter, int flags, std::unique_ptr<CImageInfo> image,
                                           int32_t bits, int32_t samples);

}  // namespace blocks
