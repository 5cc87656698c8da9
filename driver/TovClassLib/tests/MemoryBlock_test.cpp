// Growable memory blocks and the sum array built on them.
#include "TovClassLib/MemoryBlock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

constexpr uint32_t kMiB = 0x100000;

void FillPattern(uint8_t* data, uint32_t size, uint32_t seed) {
  for (uint32_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>((i * 131u + seed) >> 3);
}

bool HasPattern(const uint8_t* data, uint32_t size, uint32_t seed) {
  for (uint32_t i = 0; i < size; ++i)
    if (data[i] != static_cast<uint8_t>((i * 131u + seed) >> 3)) return false;
  return true;
}

TEST(MemoryBlockTest, ShrinkAndGrowBackKeepsBytesInPlace) {
  CMemoryBlock block;
  ASSERT_TRUE(block.Resize(4096));
  FillPattern(block.GetData(), 4096, 7);
  uint8_t* data = block.GetData();
  ASSERT_TRUE(block.Resize(100));
  EXPECT_EQ(block.GetSize(), 100u);
  ASSERT_TRUE(block.Resize(4096));
  EXPECT_EQ(block.GetData(), data);
  EXPECT_TRUE(HasPattern(block.GetData(), 4096, 7));
}

// Growth moves the used bytes into new storage, on either side of the
// boundary between heap and mapped storage.
TEST(MemoryBlockTest, GrowthKeepsTheUsedBytes) {
  struct Case {
    uint32_t from;
    uint32_t to;
  };
  const Case cases[] = {
      {1, 2},
      {1000, 5000},
      {kMiB - 8, kMiB - 4},  // the largest heap request: size plus header is 1 MiB
      {kMiB - 4, kMiB - 3},  // the first mapped one
      {100, 3 * kMiB},
      {2 * kMiB, 4 * kMiB + 1},
  };
  for (const Case& c : cases) {
    CMemoryBlock block;
    ASSERT_TRUE(block.Resize(c.from));
    FillPattern(block.GetData(), c.from, c.from);
    ASSERT_TRUE(block.Resize(c.to)) << c.to;
    ASSERT_EQ(block.GetSize(), c.to);
    EXPECT_TRUE(HasPattern(block.GetData(), c.from, c.from)) << c.from << " -> " << c.to;
    // The whole new size is usable.
    block.Fill(0x5A);
    EXPECT_EQ(block.GetData()[c.to - 1], 0x5A);
  }
}

TEST(MemoryBlockTest, ResizeToZeroFreesAndTheBlockCanGrowAgain) {
  CMemoryBlock block;
  ASSERT_TRUE(block.Resize(3 * kMiB));
  ASSERT_TRUE(block.Resize(0));
  EXPECT_EQ(block.GetData(), nullptr);
  EXPECT_EQ(block.GetSize(), 0u);
  // The old capacity is gone: growing again allocates and works.
  ASSERT_TRUE(block.Resize(10));
  block.Zero();
  EXPECT_EQ(block.GetData()[9], 0);
  block.Free();
  EXPECT_EQ(block.GetData(), nullptr);
}

TEST(MemoryBlockTest, AssignFillAndInvert) {
  CMemoryBlock block;
  const uint8_t source[] = {0x00, 0x01, 0x7F, 0x80, 0xFF};
  ASSERT_TRUE(block.Assign(source, sizeof source));
  EXPECT_EQ(std::vector<uint8_t>(block.GetData(), block.GetData() + 5),
            std::vector<uint8_t>(source, source + 5));
  block.Invert();
  EXPECT_EQ(std::vector<uint8_t>(block.GetData(), block.GetData() + 5),
            (std::vector<uint8_t>{0xFF, 0xFE, 0x80, 0x7F, 0x00}));
  block.Fill(0x1A5);  // only the low byte counts
  EXPECT_EQ(std::vector<uint8_t>(block.GetData(), block.GetData() + 5),
            std::vector<uint8_t>(5, 0xA5));
  // Only the bytes in use are touched: a shrunk block keeps the rest.
  ASSERT_TRUE(block.Resize(2));
  block.Zero();
  ASSERT_TRUE(block.Resize(5));
  EXPECT_EQ(std::vector<uint8_t>(block.GetData(), block.GetData() + 5),
            (std::vector<uint8_t>{0, 0, 0xA5, 0xA5, 0xA5}));

  CMemoryBlock empty;
  empty.Fill(1);
  empty.Invert();
  EXPECT_TRUE(empty.Assign(nullptr, 0));
  EXPECT_EQ(empty.GetData(), nullptr);
}

TEST(MemoryBlockTest, TakeMovesTheStorageWithoutCopying) {
  // Heap-sized and mapped storage both move; the taker's own is freed.
  for (uint32_t size : {100u, 3 * kMiB}) {
    CMemoryBlock from, to;
    ASSERT_TRUE(from.SetSize(size));
    FillPattern(from.GetData(), size, 7);
    ASSERT_TRUE(to.SetSize(50));
    uint8_t* storage = from.GetData();
    to.Take(from);
    EXPECT_EQ(to.GetData(), storage);
    EXPECT_EQ(to.GetSize(), size);
    EXPECT_TRUE(HasPattern(to.GetData(), size, 7));
    EXPECT_EQ(from.GetData(), nullptr);
    EXPECT_EQ(from.GetSize(), 0u);
    // The capacity came along: shrinking and growing back stays in place.
    ASSERT_TRUE(to.SetSize(10));
    ASSERT_TRUE(to.SetSize(size));
    EXPECT_EQ(to.GetData(), storage);
    // The emptied block grows again on storage of its own.
    ASSERT_TRUE(from.SetSize(8));
    EXPECT_NE(from.GetData(), storage);
  }
}

TEST(MemoryBlockTest, DetachedStorageIsFreedOnlyByTheBlockThatAttachesIt) {
  CMemoryBlock::Storage storage;
  {
    CMemoryBlock block;
    ASSERT_TRUE(block.SetSize(64));
    FillPattern(block.GetData(), 64, 3);
    storage = block.Detach();
    EXPECT_EQ(block.GetSize(), 0u);
  }  // the destructor of the emptied block leaves the storage alone
  CMemoryBlock other;
  other.Attach(storage);
  EXPECT_TRUE(HasPattern(other.GetData(), 64, 3));
  other.Take(other);  // taking itself keeps the storage
  EXPECT_EQ(other.GetData(), storage.lpData);
  EXPECT_EQ(other.GetSize(), 64u);
}

TEST(SumArrayTest, AddsAndReadsBackWithinTheCount) {
  CSumArray sums;
  ASSERT_TRUE(sums.Resize(4));
  EXPECT_EQ(sums.Count(), 4u);
  EXPECT_EQ(sums.GetSize(), 16u);
  sums.Zero();
  const uint8_t row[6] = {200, 100, 255, 1, 9, 9};
  sums.AddBytes(row, 6);  // longer than the count: two bytes ignored
  sums.AddBytes(row, 2);  // shorter: only the first two sums change
  EXPECT_EQ(std::vector<uint32_t>(sums.Data(), sums.Data() + 4),
            (std::vector<uint32_t>{400, 200, 255, 1}));
  uint8_t out[6] = {0, 0, 0, 0, 0xEE, 0xEE};
  EXPECT_EQ(sums.GetBytes(out, 6), 4u);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 6),
            (std::vector<uint8_t>{400 & 0xFF, 200, 255, 1, 0xEE, 0xEE}));
  EXPECT_EQ(sums.GetBytes(out, 1), 1u);
}

TEST(SumArrayTest, CountsThatOverflowTheSizeAreRefused) {
  CSumArray sums;
  ASSERT_TRUE(sums.Resize(3));
  EXPECT_FALSE(sums.Resize(0x40000000));
  EXPECT_EQ(sums.Count(), 3u);
}

}  // namespace
