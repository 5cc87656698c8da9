// The store of large byte arrays: arrays of 1 MiB and more come back for
// the same size while a scan's threads run, within its bounds, and none is
// kept once the last of them ends; a reused array reads as zero where a
// buffer grows into it.
#include "engine/TovByteStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "engine/TovVectorBuffer.h"

using namespace rst;

namespace byte_store_test {

constexpr size_t kMiB = size_t{1} << 20;

TEST(ByteStoreTest, KeepsLargeArraysOnlyWhileInUse) {
  struct Case {
    const char* what;
    bool inUse;
    size_t size;
    bool kept;
  };
  const Case cases[] = {
      {"no scan runs", false, kMiB, false},
      {"1 MiB while a scan runs", true, kMiB, true},
      {"just under 1 MiB", true, kMiB - 1, false},
      {"a page's raster", true, 26 * kMiB, true},
      {"more than the store holds", true, 49 * kMiB, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<ByteStoreUse> use;
    if (c.inUse) use.emplace();
    uint8_t* a = TakeBytes(c.size);
    ASSERT_NE(a, nullptr);
    GiveBackBytes(a, c.size);
    EXPECT_EQ(KeptByteArrays(), c.kept ? 1u : 0u);
    EXPECT_EQ(KeptBytes(), c.kept ? c.size : 0u);
    uint8_t* other = TakeBytes(c.size + 1);  // another size never gets it
    EXPECT_EQ(KeptByteArrays(), c.kept ? 1u : 0u);
    uint8_t* again = TakeBytes(c.size);
    if (c.kept) {
      EXPECT_EQ(again, a);
    }
    EXPECT_EQ(KeptByteArrays(), 0u);
    GiveBackBytes(other, c.size + 1);
    GiveBackBytes(again, c.size);
  }
  EXPECT_EQ(KeptByteArrays(), 0u) << "the last use freed what was kept";
}

TEST(ByteStoreTest, HoldsAtMostTwentyFourArraysAndFortyEightMiB) {
  struct Case {
    size_t arrays;
    size_t size;
    size_t kept;
  };
  const Case cases[] = {{25, kMiB, 24},     {24, 2 * kMiB, 24}, {25, 2 * kMiB, 24},
                        {6, 10 * kMiB, 4},  {3, 16 * kMiB, 3},  {4, 16 * kMiB, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.arrays << " x " << c.size);
    ByteStoreUse use;
    std::vector<uint8_t*> arrays;
    for (size_t i = 0; i < c.arrays; ++i) arrays.push_back(TakeBytes(c.size));
    for (uint8_t* a : arrays) GiveBackBytes(a, c.size);
    EXPECT_EQ(KeptByteArrays(), c.kept);
    EXPECT_EQ(KeptBytes(), c.kept * c.size);
  }
  EXPECT_EQ(KeptByteArrays(), 0u);
}

// The pieces a two-sided scan has in flight, each a raw raster and its
// two sides' halves, all come back for the next pieces: none is made anew.
TEST(ByteStoreTest, KeepsEveryArrayOfTheTwoSidedPiecesInFlight) {
  ByteStoreUse use;
  constexpr int kPieces = 8;  // 8 x (4 + 2 + 2) MiB: 24 arrays, 64 MiB
  constexpr size_t kKeptPieces = 6;  // the bytes' bound: 6 x 8 MiB
  std::vector<std::pair<uint8_t*, size_t>> given;
  for (int i = 0; i < kPieces; ++i)
    for (size_t size : {4 * kMiB, 2 * kMiB, 2 * kMiB}) given.push_back({TakeBytes(size), size});
  for (const auto& [bytes, size] : given) GiveBackBytes(bytes, size);
  EXPECT_EQ(KeptByteArrays(), 3 * kKeptPieces);
  EXPECT_EQ(KeptBytes(), kKeptPieces * 8 * kMiB);
  // The newest pieces' arrays are the ones kept, and each comes back.
  const std::vector<std::pair<uint8_t*, size_t>> newest(given.end() - 3 * kKeptPieces, given.end());
  std::vector<std::pair<uint8_t*, size_t>> again;
  for (const auto& [bytes, size] : newest) again.push_back({TakeBytes(size), size});
  EXPECT_EQ(KeptByteArrays(), 0u);
  auto byAddress = [](const auto& a, const auto& b) { return a.first < b.first; };
  std::vector<std::pair<uint8_t*, size_t>> expected = newest;
  std::sort(expected.begin(), expected.end(), byAddress);
  std::sort(again.begin(), again.end(), byAddress);
  EXPECT_EQ(again, expected) << "an array was made anew";
  for (const auto& [bytes, size] : again) GiveBackBytes(bytes, size);
}

// The sizes asked for change with the page and the step: a store full of
// one size takes the next in place of its oldest arrays.
TEST(ByteStoreTest, AFullStoreKeepsTheNewestInPlaceOfTheOldest) {
  ByteStoreUse use;
  std::vector<uint8_t*> four;
  for (int i = 0; i < 12; ++i) four.push_back(TakeBytes(4 * kMiB));
  for (uint8_t* a : four) GiveBackBytes(a, 4 * kMiB);
  ASSERT_EQ(KeptByteArrays(), 12u);
  ASSERT_EQ(KeptBytes(), kByteStoreMostBytes);
  uint8_t* two = TakeBytes(2 * kMiB);
  GiveBackBytes(two, 2 * kMiB);
  EXPECT_EQ(KeptByteArrays(), 12u);
  EXPECT_EQ(KeptBytes(), 11 * 4 * kMiB + 2 * kMiB);
  EXPECT_EQ(TakeBytes(2 * kMiB), two);
  GiveBackBytes(two, 2 * kMiB);
  // An array that needs the room of several takes it from the oldest.
  uint8_t* large = TakeBytes(40 * kMiB);
  GiveBackBytes(large, 40 * kMiB);
  EXPECT_EQ(KeptBytes(), 40 * kMiB + 2 * kMiB + 4 * kMiB) << "the newest 4 MiB array and the 2 MiB one stay";
  EXPECT_EQ(KeptByteArrays(), 3u);
  EXPECT_EQ(TakeBytes(40 * kMiB), large);
  GiveBackBytes(large, 40 * kMiB);
}

TEST(ByteStoreTest, KeepsUntilTheLastUseEnds) {
  std::optional<ByteStoreUse> scan(std::in_place), edit(std::in_place);
  GiveBackBytes(TakeBytes(2 * kMiB), 2 * kMiB);
  scan.reset();
  EXPECT_EQ(KeptByteArrays(), 1u);
  edit.reset();
  EXPECT_EQ(KeptByteArrays(), 0u);
  EXPECT_EQ(KeptBytes(), 0u);
}

// A buffer that takes a kept array reads as zero in every byte it gains,
// as a new one does.
TEST(ByteStoreTest, AVectorBufferReusesAKeptArrayAndReadsZero) {
  ByteStoreUse use;
  const size_t size = 3 * kMiB;
  const uint8_t* first = nullptr;
  {
    CTovVectorBuffer v;
    ASSERT_TRUE(v.SetSize(size));
    first = v.GetPointer();
    std::memset(v.GetPointer(), 0xAB, size);
  }
  ASSERT_EQ(KeptByteArrays(), 1u);
  CTovVectorBuffer v;
  ASSERT_TRUE(v.SetSize(size / 3));
  EXPECT_EQ(KeptByteArrays(), 1u) << "a smaller size makes an array of its own";
  ASSERT_TRUE(v.SetSize(0));
  ASSERT_TRUE(v.SetSize(size));
  EXPECT_EQ(v.GetPointer(), first);
  EXPECT_EQ(KeptBytes(), size / 3) << "only the smaller array is left";
  std::vector<uint8_t> zeros(size, 0);
  EXPECT_EQ(std::memcmp(v.GetPointer(), zeros.data(), size), 0);
  // Shrunk and grown again within its array: the regained bytes are zero too.
  v.GetPointer()[size - 1] = 7;
  ASSERT_TRUE(v.SetSize(size - 10));
  ASSERT_TRUE(v.SetSize(size));
  EXPECT_EQ(v.GetPointer(), first);
  EXPECT_EQ(v.GetPointer()[size - 1], 0);
}

// Growing keeps the bytes, and appends piece by piece keep every piece.
TEST(ByteStoreTest, AVectorBufferGrowsKeepingItsBytes) {
  CTovVectorBuffer v;
  std::vector<uint8_t> expected;
  for (int piece = 0; piece < 40; ++piece) {
    const size_t old = v.GetSize();
    const size_t added = 100000 + static_cast<size_t>(piece) * 1000;
    ASSERT_TRUE(v.SetSize(old + added));
    for (size_t i = 0; i < added; ++i) {
      const uint8_t b = static_cast<uint8_t>(piece * 7 + i);
      v.GetPointer()[old + i] = b;
      expected.push_back(b);
    }
  }
  ASSERT_EQ(v.GetSize(), expected.size());
  EXPECT_EQ(std::memcmp(v.GetPointer(), expected.data(), expected.size()), 0);
}

}  // namespace byte_store_test
