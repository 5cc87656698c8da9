// Small measures of adjustment scans: a range test of a value array, a
// scan split into its sides, a line made 1-bit, and a straight-line
// interpolation.
#pragma once

#include <cstdint>

#include "TovClassLib/MemoryBlock.h"
#include "Scanner/SumBuf.h"

// 1 when every value of the range (from `start`, `length` values; -1: to
// the end) lies within [minimum, maximum], compared unsigned, else 0; logs
// the range and the first failure. A range past the array's end is cut
// at it.
int CheckRange(uint32_t maximum, int length, int start, const CSumBuf& values, uint32_t minimum);

// The values of each side of an adjustment scan; in colour the planes'
// halves of a side are joined, red first, so a side's extreme covers all
// three colours.
void SplitSides(const CSumBuf& values, bool colour, CSumBuf& front, CSumBuf& back);

// Replaces an 8-bit line by a 1-bit line, bit 7 of byte 0 first; a pixel
// at or above `threshold` sets its bit. 0 when the new line could not be
// had (the line is unchanged), else 1.
int BinarizeLine(CMemoryBlock& line, int threshold);

// The value at x on the line through (x1, y1) and (x2, y2); 0 when x is 0
// or x1 equals x2.
double InterpolateLinear(double y1, double x1, double y2, double x2, double x);
