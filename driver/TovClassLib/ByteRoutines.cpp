// Byte and bit routines over caller buffers, for image lines.
#include "TovClassLib/ByteRoutines.h"

#include <array>
#include <cstring>

namespace classlib {
namespace {

// Inverts, fills, reverses, compares and shifts bytes and bits in buffers the caller owns,
// allocating nothing. Bits count from the most significant end of a byte, so a shift right moves
// them towards higher addresses. MirrorBits builds on ReverseBytes and the reversal table, and
// ShiftBits hands whole bytes to ShiftBytes before it moves the rest.
constexpr std::array<uint8_t, 256> MakeBitReversal() {
  std::array<uint8_t, 256> table{};
  for (int i = 0; i < 256; ++i) {
    int r = 0;
    for (int bit = 0; bit < 8; ++bit)
      if (i & (1 << bit)) r |= 0x80 >> bit;
    table[i] = static_cast<uint8_t>(r);
  }
  return table;
}

constexpr std::array<uint8_t, 256> kBitReversal = MakeBitReversal();

// The leading bits of a byte that CompareBits looks at, by their count.
constexpr uint8_t kLeadingBitMasks[8] = {0x00, 0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE};

// A byte that continues a multibyte character, never the first of one.
bool IsTrailByte(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

void InvertWords(uint32_t* p, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) p[i] = ~p[i];
}

void InvertBytes(void* p, uint32_t n) {
  if (!p || n == 0) return;
  uint8_t* bytes = static_cast<uint8_t*>(p);
  uint32_t words = n / 4;
  for (uint32_t i = 0; i < words; ++i) {
    uint32_t w;
    // Copied through a local because the buffer may not be aligned for 32-bit access.
    std::memcpy(&w, bytes + 4 * i, 4);
    w = ~w;
    std::memcpy(bytes + 4 * i, &w, 4);
  }
  for (uint32_t i = words * 4; i < n; ++i) bytes[i] = static_cast<uint8_t>(~bytes[i]);
}

uint8_t* FillStrided(uint8_t* p, uint8_t value, int32_t step, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i, p += step) *p = value;
  return p;
}

void ReverseBytes(uint8_t* p, uint32_t n) {
  // With n = 0 the index n - 1 below would wrap to the largest value.
  if (n < 2) return;
  for (uint32_t i = 0, j = n - 1; i < j; ++i, --j) std::swap(p[i], p[j]);
}

uint8_t ReverseBitOrder(uint8_t b) { return kBitReversal[b]; }

void MirrorBits(uint8_t* p, uint32_t n) {
  ReverseBytes(p, n);
  for (uint32_t i = 0; i < n; ++i) p[i] = kBitReversal[p[i]];
}

void SwapRedBlue(uint8_t* dst, const uint8_t* src, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i, dst += 3, src += 3) {
    // All three bytes are read before any is written, which is what lets dst be src.
    uint8_t first = src[0];
    uint8_t second = src[1];
    uint8_t third = src[2];
    dst[0] = third;
    dst[1] = second;
    dst[2] = first;
  }
}

void ReverseTriplets(uint8_t* p, uint32_t n) {
  // One or two bytes left over after the last whole group stay where they are.
  uint32_t groups = n / 3;
  if (groups < 2) return;
  for (uint32_t i = 0, j = groups - 1; i < j; ++i, --j)
    for (int k = 0; k < 3; ++k) std::swap(p[3 * i + k], p[3 * j + k]);
}

int CompareBits(const uint8_t* a, const uint8_t* b, uint32_t bits) {
  uint32_t whole = bits / 8;
  for (uint32_t i = 0; i < whole; ++i)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  uint8_t mask = kLeadingBitMasks[bits % 8];
  // With no bits left over the next byte is not read; it may lie past the end of the buffer.
  if (mask == 0) return 0;
  return (a[whole] & mask) - (b[whole] & mask);
}

void SafeMove(void* dst, const void* src, uint32_t n) {
  if (dst && src && n) std::memmove(dst, src, n);
}

const char* FindLastChar(const char* text, char c) {
  if (!text) return nullptr;
  const char* last = nullptr;
  // Walks forward and keeps the latest match; the loop ends at the terminator, so a c of 0 gives
  // null.
  for (const char* s = text; *s;) {
    if (*s == c) last = s;
    // Step over the whole character.
    ++s;
    while (*s && IsTrailByte(static_cast<unsigned char>(*s))) ++s;
  }
  return last;
}

void ShiftBytes(uint8_t* p, int32_t shift, uint32_t n) {
  if (shift == 0 || n == 0) return;
  // Negated as unsigned, so that even the smallest int32_t has a defined distance.
  uint32_t distance = shift > 0 ? static_cast<uint32_t>(shift) : 0u - static_cast<uint32_t>(shift);
  if (distance >= n) {
    std::memset(p, 0, n);
    return;
  }
  if (shift > 0) {
    std::memmove(p + distance, p, n - distance);
    std::memset(p, 0, distance);
  } else {
    std::memmove(p, p + distance, n - distance);
    std::memset(p + n - distance, 0, distance);
  }
}

void ShiftBits(uint8_t* p, int32_t shift, uint32_t n) {
  if (shift == 0 || n == 0) return;
  bool right = shift > 0;
  uint32_t distance = right ? static_cast<uint32_t>(shift) : 0u - static_cast<uint32_t>(shift);
  // Whole bytes go first, because the loops below carry bits only between direct neighbours and
  // need a distance of 1 to 7.
  if (distance >= 8) {
    uint32_t bytes = distance / 8;
    if (bytes >= n) {
      std::memset(p, 0, n);
      return;
    }
    ShiftBytes(p, right ? static_cast<int32_t>(bytes) : -static_cast<int32_t>(bytes), n);
    distance %= 8;
    if (distance == 0) return;
  }
  if (right) {
    // Runs from the last byte down so that p[i - 1] is still unshifted when its low bits are
    // carried over: 81 00 shifted right by 1 becomes 40 80.
    for (uint32_t i = n; i-- > 0;) {
      uint8_t carry = i > 0 ? static_cast<uint8_t>(p[i - 1] << (8 - distance)) : 0;
      p[i] = static_cast<uint8_t>((p[i] >> distance) | carry);
    }
  } else {
    for (uint32_t i = 0; i < n; ++i) {
      uint8_t carry = i + 1 < n ? static_cast<uint8_t>(p[i + 1] >> (8 - distance)) : 0;
      p[i] = static_cast<uint8_t>((p[i] << distance) | carry);
    }
  }
}

void SetBitStrided(uint8_t* p, uint32_t bit, int32_t step, uint32_t count) {
  p += bit / 8;
  // Bit 10 is in byte 1 with mask 0x20.
  uint8_t mask = static_cast<uint8_t>(0x80 >> (bit % 8));
  for (uint32_t i = 0; i < count; ++i, p += step) *p |= mask;
}

}  // namespace classlib
