// Range test, side split, binarising, interpolation.
#include "adjust/LinePrimitives.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Scanner/Profile.h"

// Both outputs are emptied first because the colour branch appends to them; `values` must
// therefore be neither of them.
void SplitSides(const CSumBuf& values, bool colour, CSumBuf& front, CSumBuf& back) {
  front = CSumBuf();
  back = CSumBuf();
  if (!colour) {
    values.SplitHalves(front, back);
    return;
  }
  CSumBuf plane[3];
  values.SplitThirds(plane[0], plane[1], plane[2]);
  for (const CSumBuf& p : plane) {
    CSumBuf f, b;
    p.SplitHalves(f, b);
    front.Join(front, f);
    back.Join(back, b);
  }
}

int CheckRange(uint32_t maximum, int length, int start, const CSumBuf& values, uint32_t minimum) {
  WriteToolLog("Check Range Min = %d, Max = %d, Start = %d, Length = %d\n", int(minimum),
               int(maximum), start, length);
  const int size = values.GetSize();
  const int first = std::clamp(start, 0, size);
  // The sum is formed in 64 bits so that a large length cannot overflow. With 100 values, start 90
  // and length 20, the end is min(110, 100) = 100.
  const int end = length < 0 ? size : std::min<int64_t>(int64_t(first) + length, size);
  // An empty range passes; without this return the search below would read a value that is not
  // there.
  if (first >= end) return 1;
  const uint32_t* begin = values.GetData() + first;
  const uint32_t largest = *std::max_element(begin, values.GetData() + end);
  if (largest > maximum) {
    WriteToolLog("Check Range - Max Error = %d\n", int(largest));
    return 0;
  }
  const uint32_t smallest = *std::min_element(begin, values.GetData() + end);
  if (smallest < minimum) {
    WriteToolLog("Check Range - Min Error = %d\n", int(smallest));
    return 0;
  }
  return 1;
}

int BinarizeLine(CMemoryBlock& line, int threshold) {
  const uint32_t length = line.GetSize();
  // Rounded up to whole bytes: 10 pixels take 2 bytes, and the last 6 bits stay 0. Pixel 9 sets
  // 0x80 >> 1 = 0x40 in byte 1.
  std::vector<uint8_t> bits((length + 7) / 8, 0);
  for (uint32_t i = 0; i < length; ++i)
    if (int(line.GetData()[i]) >= threshold) bits[i / 8] |= uint8_t(0x80 >> (i % 8));
  CMemoryBlock result;
  // An empty line skips the copy and becomes an empty result. The old line is replaced after the
  // copy has succeeded.
  if (!bits.empty() && !result.Assign(bits.data(), uint32_t(bits.size()))) return 0;
  line.Take(result);
  return 1;
}

double InterpolateLinear(double y1, double x1, double y2, double x2, double x) {
  // Equal x values would divide by zero. Otherwise x may lie outside the two points: through (0,
  // 10) and (100, 20), x = 50 gives 15 and x = 200 gives 30.
  if (x == 0 || x1 == x2) return 0;
  return y1 + (y2 - y1) * (x - x1) / (x2 - x1);
}
