// Scaling an 8-bit grey page to another size: pixels repeated where it
// grows, averaged where it shrinks, each direction on its own.
#pragma once

#include <cstdint>
#include <vector>

class CImageInfo;

namespace geometry {

// A walk that hands out n units over a slots as evenly as a line drawn
// across an n x a grid: a counts summing to n (n >= a >= 1 gives every
// slot at least 1). Empty when n or a is below 1.
std::vector<int32_t> DistributionTable(int32_t n, int32_t a);

// Scales the 8-bit, 1-sample source onto the target's size. Where a
// direction grows, source pixel i is repeated table[i] times; where it
// shrinks, target pixel j is the rounded mean of table[j] source pixels
// (across first, then along). Throws PIX_ERR_SOFTWARE for another format.
void StretchGrey(CImageInfo& target, const CImageInfo& source);

}  // namespace geometry
