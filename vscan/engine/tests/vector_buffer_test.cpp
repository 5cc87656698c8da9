// The contiguous byte buffer: reads and writes clamped to the array, seeks
// clamped to its ends, and appends that take the other buffer's bytes.
#include "engine/TovVectorBuffer.h"

#include <gtest/gtest.h>

#include "buffer_test_support.h"
#include "engine/TovListBuffer.h"

using namespace rst;
using buffertest::Pattern;
using buffertest::VectorOf;

namespace vector_buffer_test {


// The distance is counted from the origin, not from the old position: from 5, a seek to 4 before
// the end would report 4, and an offset of -3 from the beginning is clamped to 0 and reports 0. An
// unknown origin, 3 or -1, fails and leaves both the position and the distance argument alone.
TEST(VectorBufferTest, SeekClampsToTheEndsAndReportsTheDistanceMoved) {
  const buffertest::SeekCase cases[] = {
      {0, -4, kSeekEnd, true, 6, 4},
      {0, 20, kSeekBegin, true, 10, 10},
      {3, 0, 3, false, 3, 99},
      {3, -1, -1, false, 3, 99},
      {5, -3, kSeekBegin, true, 0, 0},
      {5, 3, kSeekCurrent, true, 8, 3},
      {5, -20, kSeekCurrent, true, 0, 5},
      {5, 20, kSeekCurrent, true, 10, 5},
      {5, 5, kSeekEnd, true, 10, 0},
      {5, -10, kSeekEnd, true, 0, 10},
      {5, -11, kSeekEnd, true, 0, 10},
      {0, 10, kSeekBegin, true, 10, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "start " << c.start << " offset " << c.offset
                                    << " origin " << c.origin);
    auto v = VectorOf(Pattern(10));
    ASSERT_TRUE(v->Seek(static_cast<int64_t>(c.start), kSeekBegin));
    // A value no successful case yields, so a failed seek that writes the distance is noticed.
    size_t distance = 99;
    EXPECT_EQ(v->Seek(c.offset, c.origin, &distance), c.ok);
    // The position is read indirectly, as the 10 bytes less those that remain.
    EXPECT_EQ(v->GetRemaining(), 10 - c.position);
    EXPECT_EQ(distance, c.distance);
  }
}

// Even a seek by 0 fails here, and a caller has to expect a null pointer from GetPointer.
TEST(VectorBufferTest, EmptyVectorMovesNothing) {
  CTovVectorBuffer v;
  uint8_t b[4] = {1, 2, 3, 4};
  EXPECT_FALSE(v.Seek(0, kSeekBegin));
  EXPECT_EQ(v.Read(b, 4), 0u);
  EXPECT_EQ(v.Write(b, 4), 0u);
  EXPECT_EQ(v.Consume(b, 4), 0u);
  EXPECT_EQ(v.GetPointer(), nullptr);
  EXPECT_EQ(v.GetRemaining(), 0u);
  EXPECT_EQ(v.PopFront(), nullptr);
}

TEST(VectorBufferTest, WriteOverwritesWithinTheArrayOnly) {
  auto v = VectorOf(std::vector<uint8_t>(10, 0xEE));
  ASSERT_TRUE(v->Seek(6, kSeekBegin));
  const auto src = Pattern(8, 1);
  // From position 6 four of the ten bytes are left, so four of the eight are taken. The return
  // value is the one sign that the rest was dropped, as the array does not grow.
  EXPECT_EQ(v->Write(src.data(), 8), 4u);
  EXPECT_EQ(v->GetSize(), 10u);
  EXPECT_EQ(v->GetRemaining(), 0u);
  EXPECT_EQ(v->Write(src.data(), 8), 0u);
  const uint8_t* p = v->GetPointer();
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(p[i], 0xEE);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(p[6 + i], src[i]);
  EXPECT_EQ(v->Write(nullptr, 1), 0u);
}

TEST(VectorBufferTest, ReadAndConsumeStopAtTheEnd) {
  auto v = VectorOf(Pattern(10));
  uint8_t out[16] = {};
  ASSERT_TRUE(v->Seek(7, kSeekBegin));
  // A null target reads nothing and does not move the position: the next read still starts at byte
  // 7.
  EXPECT_EQ(v->Read(nullptr, 3), 0u);
  EXPECT_EQ(v->Read(out, 16), 3u);
  EXPECT_EQ(out[0], Pattern(10)[7]);
  EXPECT_EQ(v->Read(out, 16), 0u);
  ASSERT_TRUE(v->Seek(2, kSeekBegin));
  EXPECT_EQ(v->Consume(out, 5), 5u);
  EXPECT_EQ(v->GetSize(), 10u) << "a vector cannot remove what it read";
  // Consume moves the position as Read does: 10 - 2 - 5 leaves 3.
  EXPECT_EQ(v->GetRemaining(), 3u);
}

TEST(VectorBufferTest, SetSizeKeepsOldBytesZeroesNewOnesAndRewinds) {
  auto v = VectorOf(Pattern(4, 9));
  // Starting from the end makes the rewind visible: 8 remaining bytes mean position 0, whereas a
  // kept position would leave 4.
  ASSERT_TRUE(v->Seek(0, kSeekEnd));
  ASSERT_TRUE(v->SetSize(8));
  EXPECT_EQ(v->GetRemaining(), 8u);
  const auto expected = Pattern(4, 9);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(*v->At(i), expected[i]);
  for (size_t i = 4; i < 8; ++i) EXPECT_EQ(*v->At(i), 0);
  ASSERT_TRUE(v->SetSize(2));
  EXPECT_EQ(*v->At(1), expected[1]);
  // Size 0 counts as success, and from then on there is no array to point to.
  EXPECT_TRUE(v->SetSize(0));
  EXPECT_EQ(v->GetSize(), 0u);
  EXPECT_EQ(v->GetPointer(), nullptr);
}

TEST(VectorBufferTest, AppendOfAnEmptyBufferDestroysItButSucceedsOnlyIntoAnEmptyVector) {
  auto v = VectorOf(Pattern(3));
  BufferPtr empty = std::make_unique<CTovVectorBuffer>();
  // False does not mean that the caller still has its buffer: the pointer is taken by reference
  // and is null afterwards. A caller must check the pointer, not the result, before using it
  // again.
  EXPECT_FALSE(v->Append(empty));
  EXPECT_EQ(empty, nullptr);
  EXPECT_EQ(v->GetSize(), 3u);

  CTovVectorBuffer none;
  BufferPtr emptyList = std::make_unique<CTovListBuffer>();
  EXPECT_TRUE(none.Append(emptyList));
  EXPECT_EQ(emptyList, nullptr);

  BufferPtr null;
  EXPECT_FALSE(v->Append(null));
}

TEST(VectorBufferTest, AppendTakesTheWholeOtherBufferWhateverItsPosition) {
  auto v = VectorOf(Pattern(5, 1));
  auto list = std::make_unique<CTovListBuffer>();
  BufferPtr a = VectorOf(Pattern(3, 2));
  BufferPtr b = VectorOf(Pattern(4, 3));
  ASSERT_TRUE(list->Append(a));
  ASSERT_TRUE(list->Append(b));
  // At its end the list has nothing left to read, so an append that started from the current
  // position would add no bytes.
  ASSERT_TRUE(list->Seek(0, kSeekEnd));
  // Append takes a reference to a BufferPtr, which a unique_ptr to the list type cannot bind to,
  // hence the move into one.
  BufferPtr other = std::move(list);
  ASSERT_TRUE(v->Append(other));
  EXPECT_EQ(other, nullptr);
  std::vector<uint8_t> expected = Pattern(5, 1);
  for (auto part : {Pattern(3, 2), Pattern(4, 3)}) expected.insert(expected.end(), part.begin(), part.end());
  // 5 + 3 + 4 = 12 bytes; checked first, so the comparison below does not run on a vector of the
  // wrong length.
  ASSERT_EQ(v->GetSize(), expected.size());
  EXPECT_EQ(std::vector<uint8_t>(v->GetPointer(), v->GetPointer() + v->GetSize()), expected);
}

TEST(VectorBufferTest, AppendThatFallsShortLeavesBothBuffersAsTheyWere) {
  auto v = VectorOf(Pattern(5, 1));
  auto shortReader = std::make_unique<buffertest::ShortReadBuffer>();
  shortReader->Copy(Pattern(6).data(), 6);
  BufferPtr other = std::move(shortReader);
  EXPECT_FALSE(v->Append(other));
  ASSERT_NE(other, nullptr) << "the caller keeps a buffer that could not be appended";
  EXPECT_EQ(other->GetSize(), 6u);
  // Not 11: any room made for the six new bytes has to be given back when they do not all arrive.
  ASSERT_EQ(v->GetSize(), 5u);
  EXPECT_EQ(std::vector<uint8_t>(v->GetPointer(), v->GetPointer() + 5), Pattern(5, 1));
}

TEST(VectorBufferTest, CopyReplacesTheContents) {
  CTovVectorBuffer v;
  const auto src = Pattern(6, 4);
  // A null source and a length of 0 are both refused, so Copy cannot be used to empty a vector;
  // SetSize(0) does that.
  EXPECT_FALSE(v.Copy(nullptr, 6));
  EXPECT_FALSE(v.Copy(src.data(), 0));
  ASSERT_TRUE(v.Copy(src.data(), 6));
  EXPECT_EQ(v.GetRemaining(), 6u);
  EXPECT_EQ(std::vector<uint8_t>(v.GetPointer(), v.GetPointer() + 6), src);

  // A source inside the vector itself survives the resize.
  ASSERT_TRUE(v.Copy(v.At(2), 4));
  EXPECT_EQ(std::vector<uint8_t>(v.GetPointer(), v.GetPointer() + 4),
            std::vector<uint8_t>(src.begin() + 2, src.end()));

  CTovListBuffer list;
  BufferPtr a = VectorOf(Pattern(2, 5));
  BufferPtr b = VectorOf(Pattern(3, 6));
  list.Append(a);
  list.Append(b);
  ASSERT_TRUE(v.CopyFrom(list));
  // The list's two parts, 2 and 3 bytes, end up in one array, so byte 2 is the first of the second
  // part. The old four bytes are replaced, not extended.
  EXPECT_EQ(v.GetSize(), 5u);
  EXPECT_EQ(*v.At(2), Pattern(3, 6)[0]);
  CTovVectorBuffer empty;
  // An empty source is refused here too, unlike an append of an empty buffer to an empty vector.
  EXPECT_FALSE(v.CopyFrom(empty));
}

}  // namespace vector_buffer_test
