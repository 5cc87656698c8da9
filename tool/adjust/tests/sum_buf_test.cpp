// Value arrays: resizing by distribution, statistics, splitting and saving.
#include <gtest/gtest.h>

#include <vector>

#include "adjust/SumBuf.h"
#include "test_support.h"

namespace {

// The count is the number of rows summed into each element, which averaging divides by; 1 means
// the values stand as they are.
CSumBuf Of(const std::vector<uint32_t>& v, int count = 1) {
  CSumBuf b(static_cast<int>(v.size()));
  for (size_t i = 0; i < v.size(); ++i) b[static_cast<int>(i)] = v[i];
  b.SetCount(count);
  return b;
}

std::vector<uint32_t> Values(const CSumBuf& b) { return {b.GetData(), b.GetData() + b.GetSize()}; }

// The buckets add up to the item count, but a remainder does not simply go to the first ones: 10
// over 3 gives 2, 4, 4.
TEST(ToolValueArrays, DistributionSpreadsItemsOverBuckets) {
  EXPECT_EQ(CSumBuf::Distribute(10, 4), (std::vector<int>{2, 3, 3, 2}));
  EXPECT_EQ(CSumBuf::Distribute(5, 5), (std::vector<int>{1, 1, 1, 1, 1}));
  EXPECT_EQ(CSumBuf::Distribute(7, 1), (std::vector<int>{7}));
  EXPECT_EQ(CSumBuf::Distribute(10, 3), (std::vector<int>{2, 4, 4}));
}

// Distribute(10, 4) gives 2, 3, 3, 2, so 10 appears twice, 20 and 30 three times and 40 twice.
TEST(ToolValueArrays, GrowingRepeatsEachElementByItsBucket) {
  CSumBuf b = Of({10, 20, 30, 40});
  b.Resize(10, 0);
  EXPECT_EQ(Values(b), (std::vector<uint32_t>{10, 10, 20, 20, 20, 30, 30, 30, 40, 40}));
}

// Ten values fall into the runs [1,2] [3,4,5] [6,7,8] [9,10]. As they ascend, a run's first value
// is also its smallest, so modes 0 and 3 agree here.
TEST(ToolValueArrays, ShrinkingMakesEachElementFromItsRunByMode) {
  const std::vector<uint32_t> ten = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  const struct {
    int mode;
    std::vector<uint32_t> want;
  } cases[] = {
      {0, {1, 3, 6, 9}}, {1, {2, 4, 7, 10}}, {2, {2, 5, 8, 10}}, {3, {1, 3, 6, 9}},
      {9, {1, 2, 3, 4}},  // an unknown mode writes nothing
  };
  for (const auto& c : cases) {
    CSumBuf b = Of(ten);
    b.Resize(4, c.mode);
    EXPECT_EQ(Values(b), c.want) << "mode " << c.mode;
  }
  CSumBuf pairs = Of(ten);
  pairs.Resize(3, 4);  // runs [1,2] [3..6] [7..10]
  // 6 and 1 are the largest and smallest of the first two runs together; the third run has no
  // partner and gives 10.
  EXPECT_EQ(Values(pairs), (std::vector<uint32_t>{6, 1, 10}));
}

TEST(ToolValueArrays, AverageIsPerElementAndPerRow) {
  CSumBuf b(4);
  // Eight rows of 6 bytes, of which the first 4 are summed: 8 * 100 = 800 per element.
  const std::vector<uint8_t> rows(8 * 6, 100);
  b.AddByteRows(rows.data(), 4, 6, 8);
  EXPECT_EQ(b.GetCount(), 8);
  EXPECT_EQ(b[0], 800u);
  EXPECT_EQ(b.GetAverage(), 100u);
  // Dividing by the count resets it to 1, so a second averaging would not shrink the values again.
  b.AverageSums();
  EXPECT_EQ(Values(b), (std::vector<uint32_t>(4, 100)));
  EXPECT_EQ(b.GetCount(), 1);
  EXPECT_EQ(CSumBuf().GetAverage(), 0u);
}

// 5 - 9 stops at 0 instead of wrapping, and the counts' difference, 8 - 8, is raised to 1 to stay
// usable as a divisor.
TEST(ToolValueArrays, SaturatingSubtractionKeepsACountOfAtLeastOne) {
  CSumBuf a = Of({10, 5, 7}, 8);
  const CSumBuf b = Of({3, 9, 7}, 8);
  a.SubtractSaturating(b);
  EXPECT_EQ(Values(a), (std::vector<uint32_t>{7, 0, 0}));
  EXPECT_EQ(a.GetCount(), 1);
}

TEST(ToolValueArrays, EmptyArraysAndRanges) {
  int index = 5;
  EXPECT_EQ(CSumBuf().GetMin(&index), 0xFFFFFFFFu);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(CSumBuf().GetMax(&index), 0u);
  const CSumBuf b = Of({4, 9, 1, 9});
  EXPECT_EQ(b.GetMax(&index), 9u);
  // Of equal maxima the first index is reported.
  EXPECT_EQ(index, 1);
  // An end of -1 means up to the last element: the 9 found is at index 3.
  EXPECT_EQ(b.MaxInRange(2, -1), 9u);
  EXPECT_EQ(b.MinInRange(0, 2), 4u);
  // A range that holds no element answers like an empty array.
  EXPECT_EQ(b.MinInRange(7, 2), 0xFFFFFFFFu);
  EXPECT_EQ(b.MaxInRange(1, 0), 0u);
}

TEST(ToolValueArrays, NoDivisionByZeroNorReadPastAShorterArray) {
  CSumBuf a = Of({10, 20, 30}, 0);
  a.Divide(0);
  a.AverageSums();
  EXPECT_EQ(Values(a), (std::vector<uint32_t>{10, 20, 30}));
  // 10 / 2 = 5; 20 meets a zero divisor and 30 has no partner, so both stay.
  a.DivideBy(Of({2, 0}));
  EXPECT_EQ(Values(a), (std::vector<uint32_t>{5, 20, 30}));
  a.Subtract(Of({1}));
  a.Add(Of({1, 1}));
  EXPECT_EQ(Values(a), (std::vector<uint32_t>{5, 21, 30}));
}

// Seven values make two whole triples or three planes of two; the 7 is dropped either way.
TEST(ToolValueArrays, SplitsKeepTheCountAndDropLeftovers) {
  const CSumBuf rgb = Of({1, 2, 3, 4, 5, 6, 7}, 3);
  CSumBuf r, g, b;
  rgb.SplitTriples(r, g, b);
  EXPECT_EQ(Values(r), (std::vector<uint32_t>{1, 4}));
  EXPECT_EQ(Values(b), (std::vector<uint32_t>{3, 6}));
  EXPECT_EQ(g.GetCount(), 3);
  CSumBuf p1, p2, p3, t1, t2, t3;
  rgb.SplitPlanes(p1, p2, p3);
  rgb.SplitThirds(t1, t2, t3);
  EXPECT_EQ(Values(p2), (std::vector<uint32_t>{3, 4}));
  EXPECT_EQ(Values(t2), Values(p2));
  CSumBuf joined;
  joined.Join(p1, p3);
  EXPECT_EQ(Values(joined), (std::vector<uint32_t>{1, 2, 5, 6}));
}

TEST(ToolValueArrays, SavesSignedTextOrLittleEndianWords) {
  vxtest::ScratchDir dir;
  const CSumBuf b = Of({0xFFFFFFFFu, 258});
  b.SaveText(dir.path() / "a.txt");
  EXPECT_EQ(vxtest::ReadFile(dir.path() / "a.txt"), "-1\n258\n");
  b.Save(dir.path() / "a.bin", 0);
  // The explicit length keeps the zero bytes, at which a plain literal would end.
  EXPECT_EQ(vxtest::ReadFile(dir.path() / "a.bin"), std::string("\xFF\xFF\xFF\xFF\x02\x01\0\0", 8));
  b.Save(dir.path() / "missing" / "a.txt", kSumBufTextMode);  // silently nothing
}

}  // namespace
