// The class library's byte and bit routines over image lines.
#include "TovClassLib/ByteRoutines.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using namespace classlib;

// The lengths cover a tail alone (1, 3), one whole word (4), and words with a tail (7 is 4 + 3, 9
// is 8 + 1). Even at n = 9 the bytes at 0, 10 and 11 stay outside the range and show any overrun.
TEST(ByteRoutinesTest, InvertBytesCoversWholeWordsAndTheTail) {
  for (uint32_t n : {1u, 3u, 4u, 7u, 9u}) {
    Bytes b(12, 0x0F);
    InvertBytes(b.data() + 1, n);  // unaligned start
    for (uint32_t i = 0; i < b.size(); ++i)
      EXPECT_EQ(b[i], i >= 1 && i <= n ? 0xF0 : 0x0F) << "n=" << n << " i=" << i;
  }
  Bytes untouched(4, 0x55);
  // A zero length and a null pointer are both accepted and change nothing.
  InvertBytes(untouched.data(), 0);
  InvertBytes(nullptr, 4);
  EXPECT_EQ(untouched, Bytes(4, 0x55));

  // The count here is in 32-bit words, not bytes.
  uint32_t words[2] = {0, 0xFFFF0000u};
  InvertWords(words, 2);
  EXPECT_EQ(words[0], 0xFFFFFFFFu);
  EXPECT_EQ(words[1], 0x0000FFFFu);
}

TEST(ByteRoutinesTest, FillStridedAndSetBitStridedTouchOnlyTheirColumn) {
  Bytes b(10, 0);
  // Writes at offsets 1, 4 and 7 and returns the place where the next write would go, 10. Here
  // that is one past the buffer, so it may be compared but not written to.
  uint8_t* end = FillStrided(b.data() + 1, 0xAB, 3, 3);
  EXPECT_EQ(end, b.data() + 10);
  EXPECT_EQ(b, (Bytes{0, 0xAB, 0, 0, 0xAB, 0, 0, 0xAB, 0, 0}));

  Bytes bits(6, 0x01);
  // Bits count from the most significant: bit 9 is bit 1 of byte 1, mask 0x40. It is ORed in, so
  // 0x01 becomes 0x41 and the bit already set survives.
  SetBitStrided(bits.data(), 9, 2, 2);  // bit 1 of byte 1, then byte 3
  EXPECT_EQ(bits, (Bytes{0x01, 0x41, 0x01, 0x41, 0x01, 0x01}));
}

TEST(ByteRoutinesTest, ReversalsOfBytesBitsAndPixels) {
  Bytes b{1, 2, 3, 4, 5};
  ReverseBytes(b.data(), 5);
  EXPECT_EQ(b, (Bytes{5, 4, 3, 2, 1}));

  // The run is reversed as one bit string: the bytes change places and each is mirrored, so the
  // last byte, 0xF0, comes first as 0x0F.
  Bytes m{0x01, 0x80, 0xF0};
  MirrorBits(m.data(), 3);
  EXPECT_EQ(m, (Bytes{0x0F, 0x01, 0x80}));
  EXPECT_EQ(ReverseBitOrder(0xA1), 0x85);

  // Eight bytes hold two whole pixels; the last two bytes stay.
  Bytes t{1, 2, 3, 4, 5, 6, 7, 8};
  ReverseTriplets(t.data(), 8);
  EXPECT_EQ(t, (Bytes{4, 5, 6, 1, 2, 3, 7, 8}));

  Bytes rgb{10, 20, 30, 40, 50, 60};
  Bytes bgr(6);
  // Takes the destination first and counts pixels, whereas ReverseTriplets above counts bytes.
  SwapRedBlue(bgr.data(), rgb.data(), 2);
  EXPECT_EQ(bgr, (Bytes{30, 20, 10, 60, 50, 40}));
  SwapRedBlue(rgb.data(), rgb.data(), 2);  // in place
  EXPECT_EQ(rgb, bgr);
}

TEST(ByteRoutinesTest, CompareBitsLooksOnlyAtTheLeadingBits) {
  struct Case {
    Bytes a, b;
    uint32_t bits;
    int sign;
  };
  // 0xF0 and 0xF7 share their first five bits and differ from the sixth on, hence 0 for five bits
  // and a difference for six.
  const Case cases[] = {
      {{0xF0}, {0xF7}, 5, 0},
      {{0xF0}, {0xF7}, 6, -1},
      {{0xF7}, {0xF0}, 6, 1},
      {{0x12, 0xFF}, {0x12, 0x00}, 8, 0},
      {{0x11, 0x00}, {0x12, 0x00}, 16, -1},
      {{0x13, 0x00}, {0x12, 0xFF}, 9, 1},  // the whole byte decides first
      {{0x00}, {0xFF}, 0, 0},
  };
  for (const Case& c : cases) {
    int r = CompareBits(c.a.data(), c.b.data(), c.bits);
    // Reduced to -1, 0 or 1, so that the test relies on the sign alone and not on the size of the
    // result.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << "bits=" << c.bits;
  }
}

TEST(ByteRoutinesTest, ShiftBytesAndBits) {
  struct Case {
    Bytes in;
    int32_t shift;
    Bytes out;
    bool bits;
  };
  // Positive shifts move towards the end of the line, negative ones towards its start, and zeros
  // fill the gap. Shifting by 9 bits is one byte and one bit: 81 42 FF becomes 00 81 42, then 00
  // 40 A1. A shift of the whole length or more clears the line.
  const Case cases[] = {
      {{0x01, 0x80}, -3, {0x0C, 0x00}, true},
      {{0x01, 0x80}, 3, {0x00, 0x30}, true},
      {{0x81, 0x42, 0xFF}, 9, {0x00, 0x40, 0xA1}, true},
      {{0x81, 0x42, 0xFF}, -12, {0x2F, 0xF0, 0x00}, true},
      {{0x81, 0x42}, 16, {0x00, 0x00}, true},
      {{1, 2, 3, 4}, 1, {0, 1, 2, 3}, false},
      {{1, 2, 3, 4}, -2, {3, 4, 0, 0}, false},
      {{1, 2, 3, 4}, 9, {0, 0, 0, 0}, false},
  };
  for (const Case& c : cases) {
    Bytes b = c.in;
    if (c.bits)
      ShiftBits(b.data(), c.shift, static_cast<uint32_t>(b.size()));
    else
      ShiftBytes(b.data(), c.shift, static_cast<uint32_t>(b.size()));
    EXPECT_EQ(b, c.out) << (c.bits ? "bits " : "bytes ") << c.shift;
  }
}

TEST(ByteRoutinesTest, SafeMoveAllowsOverlapAndIgnoresNull) {
  Bytes b{1, 2, 3, 4, 5};
  // The target starts one byte after the source; a plain forward byte copy would spread the first
  // 1 over the whole buffer.
  SafeMove(b.data() + 1, b.data(), 4);
  EXPECT_EQ(b, (Bytes{1, 1, 2, 3, 4}));
  SafeMove(nullptr, b.data(), 4);
  SafeMove(b.data(), nullptr, 4);
  EXPECT_EQ(b, (Bytes{1, 1, 2, 3, 4}));
}

TEST(ByteRoutinesTest, FindLastCharStepsByCharacters) {
  const char* path = "/dump/a/b.bmp";
  EXPECT_EQ(FindLastChar(path, '/'), path + 7);
  EXPECT_EQ(FindLastChar(path, 'x'), nullptr);
  EXPECT_EQ(FindLastChar(nullptr, '/'), nullptr);
  // A multibyte character whose bytes are not taken for the one searched.
  const char* text = "\xC3\xA9" "a\xE2\x82\xAC" "a";
  // The characters take 2, 1, 3 and 1 bytes, which puts the last 'a' at offset 6. The byte 0x82
  // does occur, at offset 4, but only inside the three-byte character, so searching for it finds
  // nothing.
  EXPECT_EQ(FindLastChar(text, 'a'), text + 6);
  EXPECT_EQ(FindLastChar(text, '\x82'), nullptr);
}

}  // namespace
