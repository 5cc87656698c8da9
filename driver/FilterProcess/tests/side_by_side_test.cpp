// Two pages side by side on one: every format against a pixel-by-pixel
// reference (the left's pixels, then the right's, the shorter one's
// missing lines the background), the line packing, the polarity rule of
// bilevel pages, the refused combinations, and the bit runs under it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "FilterProcess/SideBySide.h"
#include "TovClassLib/ImageInfo.h"
#include "core/SDK_DRIVERC.h"
#include "kit/pixerr.h"

namespace side_by_side_test {

using Image = std::unique_ptr<CImageInfo>;

struct Format {
  const char* name;
  int32_t bps, spp, order;
};

constexpr Format kBilevel{"bilevel", 1, 1, kLineInterleaved};
constexpr Format kGrey{"grey", 8, 1, kLineInterleaved};
constexpr Format kColourPixels{"colour pixel-interleaved", 8, 3, kPixelInterleaved};
constexpr Format kColourPlanes{"colour line-interleaved", 8, 3, kLineInterleaved};

// Reads one sample with the layouts written out by hand, so the expected pixels don't depend on
// the code under test. p matters only for colour.
int Get(const CImageInfo& image, int x, int y, int p) {
  const uint8_t* data = image.GetPtr();
  const size_t sync = size_t(image.Sync());
  // The leftmost pixel is the highest bit: x = 10 is in byte 1, shifted down by 5.
  if (image.Bps() == 1) return (data[size_t(y) * sync + size_t(x / 8)] >> (7 - x % 8)) & 1;
  if (image.Spp() == 1) return data[size_t(y) * sync + size_t(x)];
  if (image.RGBOrder() == kLineInterleaved) return data[(size_t(y) * 3 + size_t(p)) * sync + size_t(x)];
  return data[size_t(y) * sync + size_t(x) * 3 + size_t(p)];
}

// Clone copies the geometry alone.
Image Copy(const CImageInfo& image) {
  Image copy = image.Clone();
  std::memcpy(copy->GetPtr(), image.GetPtr(), image.Size());
  return copy;
}

Image Random(const Format& f, int32_t width, int32_t height, uint32_t seed) {
  auto image = std::make_unique<CImageInfo>();
  image->CreateImage(width, height, f.bps, f.spp, f.order);
  std::mt19937 rng(seed);
  // Size covers the padding at the end of each line too. Random padding shows up as wrong pixels
  // if a join copies bits past the left image's width.
  for (uint32_t i = 0; i < image->Size(); ++i) image->GetPtr()[i] = uint8_t(rng());
  image->SetResolution(200, 200);
  return image;
}

TEST(PutImageOnSide, EachFormatIsTheLeftThenTheRightWithTheBackgroundBelowTheShorter) {
  const struct {
    Format format;
    int32_t leftWidth, leftHeight, rightWidth, rightHeight;
    long colour;
  } cases[] = {
      {kGrey, 13, 9, 7, 12, 0},         {kGrey, 16, 12, 5, 4, 1},
      {kColourPixels, 11, 6, 9, 10, 0}, {kColourPlanes, 10, 8, 3, 5, 1},
      {kColourPlanes, 4, 3, 9, 7, 0},   {kBilevel, 13, 9, 21, 4, 0},
      {kBilevel, 8, 3, 16, 6, 1},       {kBilevel, 17, 5, 3, 5, 0},
  };
  for (const auto& c : cases) {
    // Alignment 1 packs lines to whole bytes, 0 to whole 32-bit words. For 13 + 21 bilevel pixels,
    // 34 bits, that is 5 or 8 bytes.
    for (const int alignment : {0, 1}) {
      SCOPED_TRACE(std::string(c.format.name) + " colour " + std::to_string(c.colour) + " alignment " +
                   std::to_string(alignment));
      SDK_DRIVERC d;
      Image left = Random(c.format, c.leftWidth, c.leftHeight, 1);
      Image right = Random(c.format, c.rightWidth, c.rightHeight, 2);
      // Bilevel pages as the scanner gives them: dark dots set.
      left->SetPolarityFlag(c.format.bps == 1);
      right->SetPolarityFlag(c.format.bps == 1);
      // The join takes both images over, so the pixels to compare with are copied first.
      const Image l = Copy(*left), r = Copy(*right);
      const Image joined = d.PutImageOnSide(std::move(left), std::move(right), alignment, c.colour);
      ASSERT_TRUE(joined);
      const int32_t width = c.leftWidth + c.rightWidth;
      ASSERT_EQ(joined->Width(), width);
      ASSERT_EQ(joined->Height(), std::max(c.leftHeight, c.rightHeight));
      EXPECT_EQ(joined->Bps(), c.format.bps);
      EXPECT_EQ(joined->Spp(), c.format.spp);
      EXPECT_EQ(joined->RGBOrder(), c.format.order);
      EXPECT_EQ(joined->XResolution(), 200);
      EXPECT_EQ(joined->Polarity(), c.format.bps == 1);
      // Only pixel-interleaved colour has all three samples on one line; with line-interleaved
      // colour a line holds a single sample per pixel.
      const uint64_t bits = uint64_t(c.format.bps) * width * (c.format.order == kPixelInterleaved ? c.format.spp : 1);
      EXPECT_EQ(uint64_t(joined->Sync()), alignment ? (bits + 7) / 8 : (bits + 31) / 32 * 4);
      // White is 0xFF for grey and colour; a bilevel page with its dark
      // dots set has white clear.
      const int background =
          c.format.bps == 1 ? (c.colour == 1 ? 1 : 0) : (c.colour == 1 ? 0x00 : 0xFF);
      // Every mismatch is counted but only the first four are reported, so a badly wrong join
      // doesn't flood the log.
      int wrong = 0;
      for (int y = 0; y < joined->Height(); ++y)
        for (int x = 0; x < width; ++x)
          for (int p = 0; p < c.format.spp; ++p) {
            const bool fromLeft = x < c.leftWidth;
            const CImageInfo& source = fromLeft ? *l : *r;
            const int sx = fromLeft ? x : x - c.leftWidth;
            // Past the last line of the shorter image there is no source pixel to read, and the
            // background is expected instead.
            const int want = y < source.Height() ? Get(source, sx, y, p) : background;
            if (Get(*joined, x, y, p) != want && ++wrong < 5)
              ADD_FAILURE() << "pixel " << x << "," << y << " sample " << p;
          }
      EXPECT_EQ(wrong, 0);
    }
  }
}

// A bilevel left image 10 pixels by 5 lines and a right one 7 by 3,
// packed to bytes on white, both flagged positive: 17 pixels a line in 3
// bytes, 5 lines; below the right image its 7 bits are set.
TEST(PutImageOnSide, TheWorkedBilevelExample) {
  SDK_DRIVERC d;
  Image left = Random(kBilevel, 10, 5, 3), right = Random(kBilevel, 7, 3, 4);
  left->SetPolarityFlag(false);
  right->SetPolarityFlag(false);
  const Image joined = d.PutImageOnSide(std::move(left), std::move(right), 1, 0);
  ASSERT_TRUE(joined);
  EXPECT_EQ(joined->Width(), 17);
  // 17 bits fill 3 bytes when packed to bytes; packed to 32-bit words the line would take 4.
  EXPECT_EQ(joined->Sync(), 3);
  EXPECT_EQ(joined->Height(), 5);
  // Columns 10 to 16 are the right image's. They start at the third bit of byte 1 and end at the
  // first bit of byte 2, so the fill has to respect byte edges on both sides.
  for (int y = 3; y < 5; ++y)
    for (int x = 10; x < 17; ++x) EXPECT_EQ(Get(*joined, x, y, 0), 1) << x << "," << y;
}

TEST(PutImageOnSide, ABilevelLeftOfTheOtherPolarityIsInvertedToMatch) {
  SDK_DRIVERC d;
  Image left = Random(kBilevel, 12, 4, 5), right = Random(kBilevel, 6, 4, 6);
  left->SetPolarityFlag(false);
  right->SetPolarityFlag(true);
  // The left image's original pixels are needed because the join both takes it over and inverts
  // it.
  const Image l = Copy(*left);
  const Image joined = d.PutImageOnSide(std::move(left), std::move(right), 1, 0);
  ASSERT_TRUE(joined);
  // The right image's polarity is the one the result keeps; the left is brought into line with it.
  EXPECT_TRUE(joined->Polarity());
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 12; ++x) EXPECT_EQ(Get(*joined, x, y, 0), 1 - Get(*l, x, y, 0)) << x << "," << y;
}

TEST(PutImageOnSide, ImagesThatCannotBeJoinedAreRefusedAndBothGo) {
  const struct {
    const char* what;
    Format left, right;
    bool leftNegative, rightNegative;
  } cases[] = {
      {"bits", kGrey, kBilevel, false, false},
      {"samples", kGrey, kColourPlanes, false, false},
      {"plane order", kColourPixels, kColourPlanes, false, false},
      {"grey of the other polarity", kGrey, kGrey, true, false},
  };
  // The last case differs in polarity alone. Bilevel pages are inverted to match, but grey ones
  // are refused.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SDK_DRIVERC d;
    Image left = Random(c.left, 8, 4, 7), right = Random(c.right, 8, 4, 8);
    left->SetPolarityFlag(c.leftNegative);
    right->SetPolarityFlag(c.rightNegative);
    try {
      d.PutImageOnSide(std::move(left), std::move(right), 1, 0);
      // Reached only if nothing was thrown, so a join that goes through is a failure.
      ADD_FAILURE() << "joined";
    } catch (int code) {
      EXPECT_EQ(code, PIX_ERR_SOFTWARE);
    }
  }
}

TEST(PutImageOnSide, OneImageAloneIsTheResult) {
  SDK_DRIVERC d;
  Image only = Random(kGrey, 5, 5, 9);
  // The raw pointer shows that the very same image comes back and not a copy. It stays valid
  // because ownership only passes from one pointer to the next.
  CImageInfo* raw = only.get();
  Image result = d.PutImageOnSide(std::move(only), nullptr, 0, 0);
  EXPECT_EQ(result.get(), raw);
  result = d.PutImageOnSide(nullptr, std::move(result), 0, 0);
  EXPECT_EQ(result.get(), raw);
}

// The bit runs against setting each bit on its own, across byte edges and
// for runs of up to and beyond 8 bits.
TEST(BitRuns, SetClearAndCopyEveryBitOfTheRunAndNoOther) {
  std::mt19937 rng(11);
  // Offsets 0 to 18 start a run at each bit of a byte and also in the second and third byte.
  for (uint64_t offset = 0; offset < 19; ++offset) {
    // The counts are 0 to 10 one by one, then 17 and 24. The longest run ends at bit 18 + 24 = 42,
    // well inside the 8-byte buffers.
    for (uint64_t count = 0; count < 30; count += (count < 10 ? 1 : 7)) {
      SCOPED_TRACE("offset " + std::to_string(offset) + " count " + std::to_string(count));
      std::vector<uint8_t> start(8), source(8);
      for (auto& b : start) b = uint8_t(rng());
      for (auto& b : source) b = uint8_t(rng());
      auto bit = [](const std::vector<uint8_t>& v, uint64_t n) { return (v[n / 8] >> (7 - n % 8)) & 1; };
      std::vector<uint8_t> set = start, clear = start, copy = start;
      sidebyside::SetBits(set.data(), offset, count);
      sidebyside::ClearBits(clear.data(), offset, count);
      // Only the target has an offset; the source is read from its first bit. Hence n - offset in
      // the check below.
      sidebyside::CopyBits(copy.data(), offset, source.data(), count);
      // All 64 bits are checked, not just the run, so a write that spills into a neighbouring bit
      // or byte is caught.
      for (uint64_t n = 0; n < 64; ++n) {
        const bool inside = n >= offset && n < offset + count;
        EXPECT_EQ(bit(set, n), inside ? 1 : bit(start, n)) << n;
        EXPECT_EQ(bit(clear, n), inside ? 0 : bit(start, n)) << n;
        EXPECT_EQ(bit(copy, n), inside ? bit(source, n - offset) : bit(start, n)) << n;
      }
    }
  }
}

}  // namespace side_by_side_test
