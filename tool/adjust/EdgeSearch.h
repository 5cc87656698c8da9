// The search for a sheet's leading and trailing edge in one 8-bit column or
// line of an adjustment scan.
#pragma once

#include <cstdint>

#include "TovClassLib/MemoryBlock.h"

// The position after the first step down steeper than `threshold` (the
// difference of the samples two before and two after), searched from the
// start; 0 when there is none or the line has 4 samples or fewer.
int SearchTopEdge(const CMemoryBlock& line, int threshold);
// The same step searched from the end, as a distance from the end.
int SearchBottomEdge(const CMemoryBlock& line, int threshold);
// The mean of the two lines' results (integer division by 2).
int SearchTopEdgePair(const CMemoryBlock& first, const CMemoryBlock& second, int threshold);
int SearchBottomEdgePair(const CMemoryBlock& first, const CMemoryBlock& second, int threshold);
