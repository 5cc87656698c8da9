// The buffer of pieces: reads, writes and seeks that walk over the pieces,
// consuming from the front, cutting and joining.
#include "engine/TovListBuffer.h"

#include <gtest/gtest.h>

#include <random>

#include "buffer_test_support.h"
#include "engine/TovFileBuffer.h"

using namespace rst;
using buffertest::Pattern;
using buffertest::ReadRest;
using buffertest::VectorOf;

namespace list_buffer_test {

// A list of vector pieces of the given sizes; `all` receives its bytes.
std::unique_ptr<CTovListBuffer> ListOf(std::initializer_list<size_t> sizes,
                                       std::vector<uint8_t>* all = nullptr) {
  // Each piece gets its own seed, 40, 80, 120 and so on, so bytes taken from the wrong piece show
  // up as a mismatch.
  auto list = std::make_unique<CTovListBuffer>();
  uint8_t seed = 0;
  for (size_t size : sizes) {
    auto bytes = Pattern(size, seed += 40);
    if (all) all->insert(all->end(), bytes.begin(), bytes.end());
    // Append takes the pointer by reference and empties it, so the piece needs a named variable
    // and must not be used afterwards.
    BufferPtr piece = VectorOf(bytes);
    EXPECT_TRUE(list->Append(piece));
  }
  return list;
}

TEST(ListBufferTest, SetSizeCutsThePieceHoldingTheLastByteAndDropsTheRest) {
  std::vector<uint8_t> all;
  auto list = ListOf({4, 6, 5}, &all);
  // Seven bytes are the whole first piece and three of the second, so the second is cut from 6 to
  // 3 and the piece of 5 goes.
  ASSERT_TRUE(list->SetSize(7));
  ASSERT_EQ(list->PieceCount(), 2u);
  EXPECT_EQ(list->Piece(0)->GetSize(), 4u);
  EXPECT_EQ(list->Piece(1)->GetSize(), 3u);
  EXPECT_EQ(list->GetSize(), 7u);

  // GetPointer has to return contiguous bytes, so it joins the pieces into one. This changes the
  // list itself: the piece count drops from 2 to 1.
  const uint8_t* p = list->GetPointer();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(p, p + 7), std::vector<uint8_t>(all.begin(), all.begin() + 7));
  EXPECT_EQ(list->PieceCount(), 1u);
  EXPECT_EQ(list->GetRemaining(), 7u);
  EXPECT_EQ(list->GetPointer(), p) << "a single vector piece is handed out as it is";
}

TEST(ListBufferTest, SetSizeOnABoundaryGrowingAndToZero) {
  std::vector<uint8_t> all;
  auto list = ListOf({4, 6, 5}, &all);
  // 4 + 6 is exactly 10, so no piece is cut and no empty one may be left behind.
  ASSERT_TRUE(list->SetSize(10));
  ASSERT_EQ(list->PieceCount(), 2u);
  EXPECT_EQ(list->Piece(1)->GetSize(), 6u);

  // The position is moved to the end first, so the 13 remaining bytes below prove that SetSize
  // puts it back to the start.
  ASSERT_TRUE(list->Seek(0, kSeekEnd));
  ASSERT_TRUE(list->SetSize(13));
  // Growing adds a third piece for the 3 missing bytes and leaves the existing ones as they are.
  ASSERT_EQ(list->PieceCount(), 3u);
  EXPECT_EQ(list->GetRemaining(), 13u) << "the list is read again from its start";
  auto bytes = ReadRest(*list);
  // Shrinking to 10 first discards the old bytes 10 to 14. Going straight from 15 to 13 would keep
  // three of them where zeros are expected.
  all.resize(10);
  all.resize(13, 0);
  EXPECT_EQ(bytes, all);

  EXPECT_TRUE(list->SetSize(0));
  EXPECT_EQ(list->PieceCount(), 0u);
  EXPECT_EQ(list->GetSize(), 0u);
  EXPECT_EQ(list->GetPointer(), nullptr);
}

TEST(ListBufferTest, ConsumeTakesBytesOffTheFrontOnly) {
  std::vector<uint8_t> all;
  auto list = ListOf({4, 6, 5}, &all);
  uint8_t out[16] = {};

  // Offset 5 lies in the second piece. Consuming there would take bytes from the middle, so the
  // call returns 0 and removes nothing.
  ASSERT_TRUE(list->Seek(5, kSeekBegin));
  EXPECT_EQ(list->Consume(out, 3), 0u) << "the current piece is not the first";
  EXPECT_EQ(list->GetSize(), 15u);

  ASSERT_TRUE(list->Seek(0, kSeekBegin));
  // Takes the 4 bytes of the first piece and 2 of the second. The second stays with its 4 unread
  // bytes, and the size becomes 4 + 5 = 9.
  EXPECT_EQ(list->Consume(out, 6), 6u);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 6), std::vector<uint8_t>(all.begin(), all.begin() + 6));
  EXPECT_EQ(list->PieceCount(), 2u) << "the piece read to its end is gone";
  EXPECT_EQ(list->GetSize(), 9u);
  EXPECT_EQ(list->GetRemaining(), 9u);

  // Asking for more than there is returns what is left and empties the list.
  EXPECT_EQ(list->Consume(out, 16), 9u);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 9), std::vector<uint8_t>(all.begin() + 6, all.end()));
  EXPECT_EQ(list->PieceCount(), 0u);
  EXPECT_EQ(list->GetSize(), 0u);
  EXPECT_EQ(list->Consume(out, 1), 0u);
}

TEST(ListBufferTest, AppendOfAnEmptyBufferSucceedsAndDestroysIt) {
  auto list = ListOf({3});
  BufferPtr empty = std::make_unique<CTovVectorBuffer>();
  // An empty buffer is accepted and its ownership taken, but it adds no piece. A null pointer, by
  // contrast, is refused.
  EXPECT_TRUE(list->Append(empty));
  EXPECT_EQ(empty, nullptr);
  EXPECT_EQ(list->PieceCount(), 1u);
  BufferPtr null;
  EXPECT_FALSE(list->Append(null));
}

TEST(ListBufferTest, PopFrontHandsOverTheFirstPiece) {
  auto list = ListOf({4, 6});
  // The position stands behind the last piece when the first is taken away, so PopFront must work
  // from any position, unlike Consume.
  ASSERT_TRUE(list->Seek(0, kSeekEnd));
  BufferPtr first = list->PopFront();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetSize(), 4u);
  EXPECT_EQ(list->GetSize(), 6u);
  EXPECT_EQ(list->PieceCount(), 1u);
  EXPECT_NE(list->PopFront(), nullptr);
  EXPECT_EQ(list->PopFront(), nullptr);
  EXPECT_EQ(list->GetSize(), 0u);
  EXPECT_EQ(list->GetRemaining(), 0u);
}

TEST(ListBufferTest, WriteFillsThePiecesButNeverGrowsTheList) {
  auto list = ListOf({4, 6, 5});
  const auto src = Pattern(20, 3);
  ASSERT_TRUE(list->Seek(2, kSeekBegin));
  // From offset 2 there is room for 2 + 6 + 5 = 13 bytes. The other 7 are not written, and the
  // return value is how the caller learns of it.
  EXPECT_EQ(list->Write(src.data(), 20), 13u);
  EXPECT_EQ(list->GetSize(), 15u);
  EXPECT_EQ(list->PieceCount(), 3u);
  const uint8_t* p = list->GetPointer();
  EXPECT_EQ(std::vector<uint8_t>(p + 2, p + 15), std::vector<uint8_t>(src.begin(), src.begin() + 13));
}

TEST(ListBufferTest, EmptyListRefusesSeeksAndMovesNothing) {
  CTovListBuffer list;
  uint8_t b[2] = {};
  EXPECT_FALSE(list.Seek(0, kSeekBegin));
  EXPECT_EQ(list.Read(b, 2), 0u);
  EXPECT_EQ(list.Write(b, 2), 0u);
  auto filled = ListOf({2});
  // The origins run from 0 to 2, so 3 is refused even though the list has bytes and the offset is
  // 0.
  EXPECT_FALSE(filled->Seek(0, 3));
}

// The same walk over a list of many pieces and over one plain array must
// meet the same bytes: seeks from every origin, reads and writes of every
// length, across piece boundaries in both directions.
TEST(ListBufferTest, ManyPiecesBehaveLikeOneArray) {
  // A fixed seed gives the same sequence in each run, so a failing step can be repeated.
  std::mt19937 rng(2200);
  std::vector<uint8_t> reference;
  CTovListBuffer list;
  for (int i = 0; i < 150; ++i) {
    // Sizes run from 1 to 300 and never reach 0, because Append would not keep an empty piece.
    const size_t size = 1 + rng() % 300;
    auto bytes = Pattern(size, static_cast<uint8_t>(rng()));
    reference.insert(reference.end(), bytes.begin(), bytes.end());
    BufferPtr piece;
    // Picks pieces 7, 32, 57 and so on up to 132, six of the 150, so the walk also crosses between
    // memory and file.
    if (i % 25 == 7) {
      // Now and then a piece that lives in a file.
      auto file = std::make_unique<CTovFileBuffer>();
      ASSERT_TRUE(file->SetSize(size));
      ASSERT_EQ(file->Write(bytes.data(), size), size);
      piece = std::move(file);
    } else {
      piece = VectorOf(bytes);
    }
    ASSERT_TRUE(list.Append(piece));
  }
  ASSERT_EQ(list.GetSize(), reference.size());
  EXPECT_EQ(ReadRest(list), reference);

  const int64_t total = static_cast<int64_t>(reference.size());
  // ReadRest has just read to the end, so the model of the position starts there as well.
  int64_t position = total;
  std::vector<uint8_t> buf(1000);
  for (int step = 0; step < 2000; ++step) {
    SCOPED_TRACE(testing::Message() << "step " << step);
    const int origin = static_cast<int>(rng() % 3);
    const int64_t base = origin == kSeekBegin ? 0 : origin == kSeekCurrent ? position : total;
    // Offsets run from -700 to 699, shifted to -400 to 999 when counted from the start so that
    // more of them land inside. Both ranges still overshoot the ends at times.
    const int64_t offset = static_cast<int64_t>(rng() % 1400) - 700 + (origin == kSeekBegin ? 300 : 0);
    size_t distance = 0;
    // A seek past either end succeeds and stops at that end. The distance is measured from the
    // chosen origin: 500 beyond the end gives distance 0, wherever the position was before.
    ASSERT_TRUE(list.Seek(offset, origin, &distance));
    const int64_t target = std::clamp<int64_t>(base + offset, 0, total);
    EXPECT_EQ(distance, static_cast<size_t>(std::abs(target - base)));
    position = target;
    ASSERT_EQ(list.GetRemaining(), static_cast<size_t>(total - position));

    const size_t count = rng() % buf.size();
    const size_t expected = std::min<size_t>(count, static_cast<size_t>(total - position));
    if (rng() % 4 == 0) {
      for (size_t i = 0; i < count; ++i) buf[i] = static_cast<uint8_t>(rng());
      ASSERT_EQ(list.Write(buf.data(), count), expected);
      // The array gets just the bytes the list accepted, so both stay equal when a write is cut
      // short at the end.
      std::copy(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(expected),
                reference.begin() + position);
    } else {
      ASSERT_EQ(list.Read(buf.data(), count), expected);
      ASSERT_TRUE(std::equal(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(expected),
                             reference.begin() + position));
    }
    // Reads and writes share one position and both move it by the number of bytes really handled.
    position += static_cast<int64_t>(expected);
  }

  // Joining at the end also checks that every write reached its piece, including the pieces held
  // in files.
  const uint8_t* joined = list.GetPointer();
  ASSERT_NE(joined, nullptr);
  EXPECT_EQ(list.PieceCount(), 1u);
  EXPECT_EQ(std::vector<uint8_t>(joined, joined + reference.size()), reference);
}

}  // namespace list_buffer_test
