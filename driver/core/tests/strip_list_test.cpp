// Strips of one page collected and joined into one image.
#include "TovClassLib/ImageStripList.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A strip of 4-byte grey lines whose line y holds first + y.
std::unique_ptr<CImageInfo> Strip(int lines, uint8_t first) {
  auto strip = std::make_unique<CImageInfo>();
  strip->CreateImage(4, lines, 8, 1, 0);
  for (int y = 0; y < lines; ++y) std::memset(strip->GetPtr() + 4 * y, uint8_t(first + y), 4);
  return strip;
}

TEST(ImageStripListTest, JoinStacksTheStripsAndEmptiesTheList) {
  CImageStripList list;
  auto first = Strip(100, 0);
  first->SetResolution(300, 150);
  first->SetNegative(true);
  first->SetNegative(false);
  first->SetNegative(true);  // inverted: line y holds ~y
  ASSERT_TRUE(list.Add(std::move(first)));
  ASSERT_TRUE(list.Add(Strip(50, 100)));
  EXPECT_EQ(list.TotalLines(), 150);

  std::unique_ptr<CImageInfo> page = list.Join();
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(page->Height(), 150);
  EXPECT_EQ(page->Width(), 4);
  EXPECT_EQ(page->Sync(), 4);
  EXPECT_EQ(page->XResolution(), 300);
  EXPECT_EQ(page->YResolution(), 150);
  EXPECT_TRUE(page->Polarity());
  EXPECT_EQ(page->GetPtr()[4 * 99], uint8_t(~99));
  EXPECT_EQ(page->GetPtr()[4 * 100], 100);
  EXPECT_EQ(page->GetPtr()[4 * 149 + 3], 149);

  EXPECT_EQ(list.Join(), nullptr);
}

TEST(ImageStripListTest, ReadBytesSpansStripsWithoutChangingThem) {
  CImageStripList list;
  list.Add(Strip(2, 10));
  list.Add(Strip(3, 20));
  Bytes out(6, 0xEE);
  EXPECT_EQ(list.ReadBytes(out.data(), 6, 6), 6u);
  EXPECT_EQ(out, (Bytes{11, 11, 20, 20, 20, 20}));
  Bytes tail(8, 0xEE);
  EXPECT_EQ(list.ReadBytes(tail.data(), 16, 8), 4u);  // only 20 bytes in all
  EXPECT_EQ(tail[3], 22);
  EXPECT_EQ(list.TotalLines(), 5);
}

TEST(ImageStripListTest, ConsumeDropsWhatWasReadAndKeepsTheRest) {
  CImageStripList list;
  list.Add(Strip(2, 10));
  list.Add(Strip(3, 20));
  Bytes out(12);
  EXPECT_EQ(list.Consume(out.data(), 12), 12u);
  EXPECT_EQ(out[8], 20);
  EXPECT_EQ(list.Count(), 1);
  // The second strip lost its first line: two lines are left, in front.
  EXPECT_EQ(list.TotalLines(), 2);
  Bytes rest(8);
  EXPECT_EQ(list.ReadBytes(rest.data(), 0, 8), 8u);
  EXPECT_EQ(rest, (Bytes{21, 21, 21, 21, 22, 22, 22, 22}));
  EXPECT_EQ(list.Consume(rest.data(), 100), 8u);
  EXPECT_TRUE(list.IsEmpty());
}

TEST(ImageStripListTest, DestroyingTheListDestroysItsStrips) {
  // Leaks would show in the sanitizer's report.
  CImageStripList list;
  for (int i = 0; i < 3; ++i) list.Add(Strip(2, 0));
  EXPECT_FALSE(list.Add(nullptr));
  EXPECT_EQ(list.Count(), 3);
}

}  // namespace
