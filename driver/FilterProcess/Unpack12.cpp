// Packed 12-bit samples into 16-bit samples.
#include "FilterProcess/Unpack12.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace {

constexpr uint16_t kUnpack12Mask12 = 0x0FFF;

uint16_t Sample12(const uint8_t* source, uint32_t i) {
  const uint8_t* pair = source + size_t(i / 2) * 3;
  return i % 2 == 0 ? uint16_t((pair[0] | (pair[1] & 0x0F) << 8) & kUnpack12Mask12)
                    : uint16_t((pair[1] >> 4 | pair[2] << 4) & kUnpack12Mask12);
}

// Where the odd samples of a line begin: behind all the even ones. For an
// odd count that is one place past the integer half, so that the last even
// sample is not overwritten by the first odd one.
uint32_t OddStart(uint32_t count) { return (count + 1) / 2; }

}  // namespace

void Unpack12Line(uint16_t* target, const uint8_t* source, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) target[i] = Sample12(source, i);
}

void Unpack12LineSplit(uint16_t* target, const uint8_t* source, uint32_t count) {
  uint16_t* odd = target + OddStart(count);
  for (uint32_t i = 0; i < count; ++i) (i % 2 == 0 ? target[i / 2] : odd[i / 2]) = Sample12(source, i);
}

void SplitEvenOdd16(uint16_t* samples, uint32_t count, uint32_t lines) {
  if (!samples || count < 2) return;
  std::vector<uint16_t> odd(count / 2);
  for (uint32_t line = 0; line < lines; ++line) {
    uint16_t* s = samples + size_t(line) * count;
    for (uint32_t i = 0; i < count; ++i) {
      if (i % 2 == 0)
        s[i / 2] = s[i];
      else
        odd[i / 2] = s[i];
    }
    std::copy(odd.begin(), odd.end(), s + OddStart(count));
  }
}
