// The raster and the image raster: buffer kinds, creation, joining pieces,
// cutting columns and lines, packing rows, inverting and bitmap dumps.
#include "engine/TovImageRaster.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "buffer_test_support.h"
#include "engine/TovListBuffer.h"
#include "home_fixture.h"

using buffertest::Pattern;
using buffertest::VectorOf;

namespace fs = std::filesystem;

namespace image_raster_test {

// A bpl of 0 asks CreateImageEx to compute the line length; any other value is a given length,
// which it keeps. The block is zeroed first, so fields not named here start out as 0 or null.
TovImageInfo Info(int32_t width, int32_t lines, int32_t bps, int32_t spp, int32_t bpl = 0,
                  int32_t order = kPixelInterleaved) {
  TovImageInfo info{};
  info.size = kImageInfoSize;
  info.width = width;
  info.lines = lines;
  info.bitsPerSample = bps;
  info.samplesPerPixel = spp;
  info.bytesPerLine = bpl;
  info.planeOrder = order;
  info.xResolution = 300;
  info.yResolution = 300;
  return info;
}

// The buffer pointer is asked for first, and that call can turn a file or a list into one block in
// memory. Checks on the buffer kind therefore have to come before a call to this helper.
std::vector<uint8_t> Bytes(CTovImageRaster& raster) {
  const uint8_t* p = raster.GetBuffer();
  return p ? std::vector<uint8_t>(p, p + raster.GetSize()) : std::vector<uint8_t>();
}

// The pattern covers the whole buffer, padding bytes included, so a test can tell whether padding
// was kept, moved or dropped. Different seeds keep the pieces of one page apart.
std::unique_ptr<CTovImageRaster> Patterned(const TovImageInfo& info, uint8_t seed = 0) {
  auto raster = std::make_unique<CTovImageRaster>();
  EXPECT_TRUE(raster->CreateImageEx(info));
  auto bytes = Pattern(raster->GetSize(), seed);
  std::memcpy(raster->GetBuffer(), bytes.data(), bytes.size());
  return raster;
}

// An empty block still carries its size word, so it is not all zero. Comparing the whole block
// also catches a stale data pointer or line count that a check of single fields could miss.
bool IsEmptyBlock(const TovImageInfo& info) {
  TovImageInfo empty{};
  empty.size = kImageInfoSize;
  return std::memcmp(&info, &empty, sizeof info) == 0;
}

// SetSize comes last because it is the one call here that gives the raster a buffer; after it the
// other expectations would no longer describe a raster without one.
TEST(RasterTest, WithoutABufferEveryForwardedOperationFails) {
  rst::CTovRaster raster;
  uint8_t b[4] = {};
  EXPECT_EQ(raster.GetBufferTypeID(), 0);
  EXPECT_FALSE(raster.Seek(0, rst::kSeekBegin));
  EXPECT_EQ(raster.GetRemaining(), 0u);
  EXPECT_EQ(raster.Read(b, 4), 0u);
  EXPECT_EQ(raster.Write(b, 4), 0u);
  EXPECT_EQ(raster.Consume(b, 4), 0u);
  EXPECT_EQ(raster.GetSize(), 0u);
  EXPECT_EQ(raster.GetBuffer(), nullptr);
  rst::BufferPtr none;
  EXPECT_FALSE(raster.AppendBuffer(none));
  EXPECT_TRUE(raster.SetSize(8)) << "a raster without a buffer makes a vector to resize";
  EXPECT_EQ(raster.GetBufferTypeID(), rst::VECTORBUFFER);
}

TEST(RasterTest, SetTypeMovesTheBytesThroughEveryKind) {
  const auto bytes = Pattern(300);
  rst::CTovRaster raster;
  ASSERT_TRUE(raster.SetType(rst::LISTBUFFER)) << "without a buffer an empty one is taken";
  EXPECT_EQ(raster.GetSize(), 0u);
  rst::BufferPtr v = VectorOf(bytes);
  ASSERT_TRUE(raster.AppendBuffer(v));

  // The raster starts as a list, so this order runs list to file, file to vector, vector to list
  // and list to file. Ending on a file matters for the checks after the loop.
  for (int kind : {rst::FILEBUFFER, rst::VECTORBUFFER, rst::LISTBUFFER, rst::FILEBUFFER}) {
    ASSERT_TRUE(raster.SetType(kind)) << kind;
    EXPECT_EQ(raster.GetBufferTypeID(), kind);
    // Read starts at the current position, so the test rewinds instead of relying on where the
    // conversion or the last read left it.
    ASSERT_TRUE(raster.Seek(0, rst::kSeekBegin));
    std::vector<uint8_t> got(bytes.size());
    EXPECT_EQ(raster.Read(got.data(), got.size()), got.size());
    EXPECT_EQ(got, bytes) << kind;
  }
  // 0 is what GetBufferTypeID reports for a raster without a buffer, so it cannot be asked for as
  // a kind.
  for (int bad : {0, 4, -1}) {
    EXPECT_FALSE(raster.SetType(bad)) << bad;
    EXPECT_EQ(raster.GetBufferTypeID(), rst::FILEBUFFER) << "a failed change keeps the buffer";
  }
  // A file is read into memory when its bytes are asked for in one block.
  const uint8_t* p = raster.GetBuffer();
  // GetBuffer has to run before the kind is checked, since it is this call that changes the file
  // into a vector.
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(raster.GetBufferTypeID(), rst::VECTORBUFFER);
  EXPECT_EQ(std::vector<uint8_t>(p, p + bytes.size()), bytes);
}

TEST(RasterTest, AppendingRastersAndMovingPieces) {
  auto a = Pattern(10, 1), b = Pattern(20, 2);
  rst::CTovRaster target;
  auto first = std::make_unique<rst::CTovRaster>();
  first->SetBuffer(VectorOf(a));
  // The target has no buffer yet, so it takes over the vector as it is and no list is built. The
  // emptied pointer shows that ownership went with it.
  ASSERT_TRUE(target.AppendRaster(first));
  EXPECT_EQ(first, nullptr);
  EXPECT_EQ(target.GetBufferTypeID(), rst::VECTORBUFFER) << "the other's buffer is simply taken";

  std::unique_ptr<rst::CTovRaster> none;
  EXPECT_FALSE(target.AppendRaster(none));
  auto empty = std::make_unique<rst::CTovRaster>();
  EXPECT_FALSE(target.AppendRaster(empty));
  EXPECT_NE(empty, nullptr) << "a raster without a buffer stays with the caller";

  rst::CTovRaster list;
  rst::CTovRaster src;
  src.SetBuffer(VectorOf(a));
  // AppendDetached empties the source but leaves the object usable, so src can be given a second
  // buffer and appended again. The two pieces add up to 10 + 20 = 30 bytes.
  ASSERT_TRUE(list.AppendDetached(src));
  EXPECT_EQ(src.GetBufferTypeID(), 0);
  src.SetBuffer(VectorOf(b));
  ASSERT_TRUE(list.AppendDetached(src));
  EXPECT_EQ(list.GetBufferTypeID(), rst::LISTBUFFER);
  EXPECT_EQ(list.GetSize(), 30u);

  // The target still holds the ten bytes of a. The refusal must leave the list untouched, which
  // the next call proves by still getting the 10-byte piece first.
  EXPECT_FALSE(list.MoveFirstPiece(target)) << "only into an empty raster";
  rst::CTovRaster piece;
  ASSERT_TRUE(list.MoveFirstPiece(piece));
  EXPECT_EQ(piece.GetSize(), 10u);
  EXPECT_EQ(list.GetSize(), 20u);
  rst::CTovRaster piece2;
  ASSERT_TRUE(list.MoveFirstPiece(piece2));
  rst::CTovRaster piece3;
  EXPECT_FALSE(list.MoveFirstPiece(piece3)) << "no piece left";
  EXPECT_FALSE(target.MoveFirstPiece(piece3)) << "a vector has no pieces";
  const uint8_t* p = piece2.GetBuffer();
  // Pieces leave in the order they were appended, so the second one out must be b.
  EXPECT_EQ(std::vector<uint8_t>(p, p + 20), b);
}

// The last three fields are read only when ok is true, so the refused cases just fill them with
// zeros.
struct CreateCase {
  const char* what;
  TovImageInfo info;
  bool ok;
  int32_t bytesPerLine;
  int32_t planeOrder;
  size_t size;
};

TEST(ImageRasterTest, CreateImageExComputesOrKeepsTheLineLength) {
  // The size word is changed after Info has filled a valid block, so it alone can cause the
  // refusal.
  TovImageInfo shortBlock = Info(100, 10, 1, 1);
  shortBlock.size = 48;
  TovImageInfo oldSize = Info(100, 10, 1, 1);
  oldSize.size = 52;
  // A computed line is rounded up to a multiple of 4 bytes: 100 one-bit pixels need 13 bytes and
  // get 16, and 3 pixels of 24 bits need 9 and get 12. A computed length also resets the plane
  // order to interleaved, as the first case shows. With a given length and line-sequential order
  // each line has three planes, so 10 * 4 * 3 = 120 bytes. The last two cases overflow: 0x7FFFFFFF
  // * 3 does not fit a 32-bit line length, and 0x10000 lines of 196608 bytes come to 12 GiB.
  const CreateCase cases[] = {
      {"1-bit, computed", Info(100, 10, 1, 1, 0, kLineSequential), true, 16, kPixelInterleaved, 160},
      {"8-bit, computed", Info(5, 3, 8, 1), true, 8, kPixelInterleaved, 24},
      {"24-bit, computed", Info(3, 2, 8, 3), true, 12, kPixelInterleaved, 24},
      {"given with plane order", Info(10, 4, 8, 3, 10, kLineSequential), true, 10, kLineSequential, 120},
      {"given, interleaved", Info(10, 4, 8, 3, 31), true, 31, kPixelInterleaved, 124},
      {"size word 48", shortBlock, false, 0, 0, 0},
      {"size word of the 32-bit block", oldSize, false, 0, 0, 0},
      {"no width", Info(0, 10, 8, 1), false, 0, 0, 0},
      {"no lines", Info(10, 0, 8, 1), false, 0, 0, 0},
      {"negative lines", Info(10, -1, 8, 1), false, 0, 0, 0},
      {"no bits", Info(10, 10, 0, 1), false, 0, 0, 0},
      {"line too long", Info(0x7FFFFFFF, 1, 8, 3), false, 0, 0, 0},
      {"image too large", Info(0x10000, 0x10000, 8, 3), false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    CTovImageRaster raster;
    EXPECT_EQ(raster.CreateImageEx(c.info), c.ok) << c.what;
    if (!c.ok) continue;
    const TovImageInfo& info = raster.GetImageInfo();
    EXPECT_EQ(info.bytesPerLine, c.bytesPerLine) << c.what;
    EXPECT_EQ(info.planeOrder, c.planeOrder) << c.what;
    EXPECT_EQ(raster.GetSize(), c.size) << c.what;
    EXPECT_EQ(info.dataSize, c.size) << c.what;
    // The block passed in had a null data pointer; the stored one must point at the raster's own
    // bytes.
    EXPECT_EQ(info.data, raster.GetBuffer()) << c.what;
    EXPECT_EQ(info.xResolution, 300) << c.what;
  }
}

TEST(ImageRasterTest, ResizingToZeroAndMovingLeaveAnEmptyBlock) {
  CTovImageRaster raster;
  EXPECT_TRUE(IsEmptyBlock(raster.ImageInfo()));
  ASSERT_TRUE(raster.CreateImageEx(Info(8, 4, 8, 1)));
  // Resizing updates dataSize from 32 to 64 but leaves the geometry alone, so width and lines need
  // not match the byte count afterwards.
  ASSERT_TRUE(raster.SetSize(64));
  EXPECT_EQ(raster.ImageInfo().dataSize, 64u);
  EXPECT_EQ(raster.ImageInfo().width, 8);

  CTovImageRaster target;
  // The target gets an image of its own first, to show that MoveTo replaces both the bytes and the
  // block instead of appending.
  ASSERT_TRUE(target.CreateImageEx(Info(2, 2, 8, 1)));
  raster.MoveTo(target);
  EXPECT_EQ(raster.GetBufferTypeID(), 0);
  EXPECT_TRUE(IsEmptyBlock(raster.ImageInfo()));
  EXPECT_EQ(target.GetSize(), 64u);
  EXPECT_EQ(target.ImageInfo().width, 8);

  ASSERT_TRUE(target.SetSize(0));
  EXPECT_TRUE(IsEmptyBlock(target.ImageInfo()));
}

TEST(ImageRasterTest, PutContentJoinsPiecesWithoutCopying) {
  CTovImageRaster page;
  auto a = Patterned(Info(16, 100, 8, 1), 1);
  auto b = Patterned(Info(16, 100, 8, 1), 2);
  // The bytes are copied out now because joining the pieces to the page takes their buffers away.
  const auto bytesA = Bytes(*a), bytesB = Bytes(*b);

  CTovImageRaster empty;
  EXPECT_TRUE(page.PutContent(empty)) << "an empty piece adds nothing";
  EXPECT_TRUE(IsEmptyBlock(page.ImageInfo()));

  ASSERT_TRUE(page.PutContent(*a));
  EXPECT_EQ(a->GetBufferTypeID(), 0) << "the piece gave up its bytes";
  // PutContent leaves the caller an emptied raster, while Put takes the whole object and nulls the
  // pointer. Both add the piece's lines to the page: 100 + 100 lines of 16 bytes give 3200.
  ASSERT_TRUE(page.Put(b));
  EXPECT_EQ(b, nullptr);
  std::unique_ptr<CTovImageRaster> none;
  EXPECT_FALSE(page.Put(none));

  EXPECT_EQ(page.ImageInfo().lines, 200);
  EXPECT_EQ(page.ImageInfo().dataSize, 3200u);
  EXPECT_EQ(page.ImageInfo().width, 16);
  ASSERT_EQ(page.GetBufferTypeID(), rst::LISTBUFFER);
  // The cast is valid only because the assertion above has established that the buffer is a list.
  EXPECT_EQ(static_cast<rst::CTovListBuffer&>(*page.GetBufferRef()).PieceCount(), 2u);
  const uint8_t* before = page.GetImageInfo().data;
  EXPECT_EQ(before, nullptr) << "a list is not joined to describe it";

  // This comes after the checks on the list, since asking for the bytes needs them in one block.
  auto joined = Bytes(page);
  auto expected = bytesA;
  expected.insert(expected.end(), bytesB.begin(), bytesB.end());
  EXPECT_EQ(joined, expected);
}

TEST(ImageRasterTest, DetachPieceHandsOutThePiecesInOrder) {
  for (int32_t order : {kPixelInterleaved, kLineSequential}) {
    CTovImageRaster page;
    // A row of 4 colour pixels takes 12 bytes either way: one interleaved line of 12, or three
    // planes of 4. The sizes below, 3 * 12 = 36 and 5 * 12 = 60, therefore hold for both orders,
    // and a line count that forgot the planes would show up.
    const int32_t bpl = order == kLineSequential ? 4 : 12;
    auto a = Patterned(Info(4, 3, 8, 3, bpl, order), 1);
    auto b = Patterned(Info(4, 5, 8, 3, bpl, order), 2);
    const auto bytesB = Bytes(*b);
    ASSERT_TRUE(page.Put(a));
    ASSERT_TRUE(page.Put(b));

    CTovImageRaster first, second, third;
    ASSERT_TRUE(page.DetachPiece(first));
    EXPECT_EQ(first.ImageInfo().lines, 3) << order;
    EXPECT_EQ(first.ImageInfo().dataSize, 36u) << order;
    EXPECT_EQ(first.ImageInfo().data, nullptr);
    EXPECT_EQ(page.ImageInfo().lines, 5) << order;
    EXPECT_EQ(page.ImageInfo().dataSize, 60u) << order;
    // The first raster is still holding its piece. The refusal must not lose the remaining one,
    // which the next call hands out whole.
    EXPECT_FALSE(page.DetachPiece(first)) << "only into an empty raster";
    ASSERT_TRUE(page.SplitFirstPiece(second));
    EXPECT_EQ(second.ImageInfo().lines, 5);
    EXPECT_EQ(Bytes(second), bytesB);
    EXPECT_EQ(page.ImageInfo().lines, 0);
    EXPECT_FALSE(page.DetachPiece(third)) << "no piece left";
  }
  CTovImageRaster vector;
  ASSERT_TRUE(vector.CreateImageEx(Info(4, 4, 8, 1)));
  CTovImageRaster piece;
  EXPECT_FALSE(vector.DetachPiece(piece)) << "a contiguous image has no pieces";
}

TEST(ImageRasterTest, APieceAboveTheThresholdJoinsTheListAsAFile) {
  CTovImageRaster page;
  const int32_t bpl = 4096;
  auto big = std::make_unique<CTovImageRaster>();
  // The division rounds down, so one more line always takes the image past the threshold: a
  // threshold of 10000, for example, would give 2 + 1 lines, or 12288 bytes. The content is left
  // unfilled because only its size matters.
  ASSERT_TRUE(big->CreateImageEx(Info(bpl, kRasterFileThreshold / bpl + 1, 8, 1)));
  auto small = Patterned(Info(bpl, 2, 8, 1), 9);
  const auto smallBytes = Bytes(*small);
  ASSERT_TRUE(page.Put(big)) << "the first piece founds the list in memory";
  ASSERT_TRUE(page.Put(small));
  auto& list = static_cast<rst::CTovListBuffer&>(*page.GetBufferRef());
  ASSERT_EQ(list.PieceCount(), 2u);
  EXPECT_EQ(list.Piece(0)->GetBufferTypeID(), rst::VECTORBUFFER);
  // The first piece is itself above the threshold yet stays in memory, while the second, of just
  // 8192 bytes, becomes a file. A piece's own size alone does not decide its kind.
  EXPECT_EQ(list.Piece(1)->GetBufferTypeID(), rst::FILEBUFFER);

  CTovImageRaster first, second;
  ASSERT_TRUE(page.DetachPiece(first));
  ASSERT_TRUE(page.DetachPiece(second));
  EXPECT_EQ(second.ImageInfo().lines, 2);
  EXPECT_EQ(Bytes(second), smallBytes) << "the bytes come back from the file";
}

TEST(ImageRasterTest, CopyTakesTheBlockAndTheBytesOfAnyKind) {
  auto page = std::make_unique<CTovImageRaster>();
  auto a = Patterned(Info(8, 2, 8, 1), 3);
  auto b = Patterned(Info(8, 3, 8, 1), 4);
  auto expected = Bytes(*a);
  auto tail = Bytes(*b);
  expected.insert(expected.end(), tail.begin(), tail.end());
  ASSERT_TRUE(page->Put(a));
  ASSERT_TRUE(page->Put(b));

  // The same page goes through all three kinds, so each pass also relies on the earlier Copy and
  // Assign having left the source's bytes in place.
  for (int kind : {rst::LISTBUFFER, rst::FILEBUFFER, rst::VECTORBUFFER}) {
    ASSERT_TRUE(page->SetType(kind));
    CTovImageRaster copy;
    ASSERT_TRUE(copy.Copy(*page)) << kind;
    EXPECT_EQ(copy.GetBufferTypeID(), rst::VECTORBUFFER);
    EXPECT_EQ(copy.ImageInfo().lines, 5);
    EXPECT_EQ(copy.ImageInfo().dataSize, 40u);
    EXPECT_EQ(Bytes(copy), expected) << kind;
    EXPECT_EQ(copy.ImageInfo().data, copy.GetBuffer()) << "the copy describes its own bytes";
    // Copying reads the source through its position, so both rasters must be back at the start,
    // with all 5 * 8 = 40 bytes still to read.
    EXPECT_EQ(copy.GetRemaining(), 40u) << "both stand at their start";
    EXPECT_EQ(page->GetRemaining(), 40u);

    CTovImageRaster assigned;
    assigned.Assign(*page);
    EXPECT_EQ(Bytes(assigned), expected) << kind;
  }
  CTovImageRaster empty, copy;
  EXPECT_FALSE(copy.Copy(empty)) << "nothing to read";
}

// ok and changed are separate because a depth that CutColumns does not handle still reports
// success but leaves the image as it was. bytesPerLine is the length expected after the call, also
// where nothing changed.
struct ColumnCase {
  const char* what;
  TovImageInfo info;
  int32_t start, count;
  bool ok;
  bool changed;
  int32_t bytesPerLine;
};

TEST(ImageRasterTest, CutColumnsKeepsTheColumnsOfEveryLine) {
  // A cut line has no padding: 3 columns of 24 bits give 9 bytes, not 12. Keeping all 6 columns of
  // an 8-byte line still shortens it to 6. The range 4 + 3 = 7 passes the width of 6 and is
  // refused.
  const ColumnCase cases[] = {
      {"8-bit", Info(6, 3, 8, 1, 8), 2, 3, true, true, 3},
      {"8-bit from the left", Info(6, 3, 8, 1, 8), 0, 6, true, true, 6},
      {"24-bit interleaved", Info(5, 2, 8, 3, 16), 1, 3, true, true, 9},
      {"24-bit line-sequential", Info(5, 2, 8, 3, 8, kLineSequential), 3, 2, true, true, 2},
      {"16-bit untouched", Info(4, 2, 16, 1), 1, 2, true, false, 8},
      {"1-bit untouched", Info(16, 2, 1, 1), 8, 8, true, false, 4},
      {"past the width", Info(6, 3, 8, 1, 8), 4, 3, false, false, 8},
      {"negative start", Info(6, 3, 8, 1, 8), -1, 3, false, false, 8},
  };
  for (const auto& c : cases) {
    auto raster = Patterned(c.info, 5);
    const auto before = Bytes(*raster);
    EXPECT_EQ(raster->CutColumns(c.start, c.count), c.ok) << c.what;
    const TovImageInfo& info = raster->ImageInfo();
    EXPECT_EQ(info.bytesPerLine, c.bytesPerLine) << c.what;
    if (!c.changed) {
      EXPECT_EQ(Bytes(*raster), before) << c.what;
      EXPECT_EQ(info.width, c.info.width) << c.what;
      continue;
    }
    EXPECT_EQ(info.width, c.count) << c.what;
    // A line-sequential image has three rows of samples for each line, and the same columns must
    // be cut from every one of them.
    const size_t planes = c.info.planeOrder == kLineSequential ? 3 : 1;
    // A column is 3 bytes wide only when the colours are interleaved; within a single plane it is
    // 1 byte.
    const size_t pixel = c.info.samplesPerPixel == 3 && planes == 1 ? 3 : 1;
    const size_t oldStride = static_cast<size_t>(c.info.bytesPerLine);
    const size_t newStride = static_cast<size_t>(c.bytesPerLine);
    const size_t rows = static_cast<size_t>(c.info.lines) * planes;
    std::vector<uint8_t> expected;
    for (size_t r = 0; r < rows; ++r) {
      // With the interleaved case the kept bytes of row r start at 16 * r + 3 and run for 9. With
      // the line-sequential case there are 2 * 3 = 6 rows, each giving 2 bytes from 8 * r + 3.
      auto from = before.begin() + static_cast<long>(r * oldStride + c.start * pixel);
      expected.insert(expected.end(), from, from + static_cast<long>(newStride));
    }
    EXPECT_EQ(Bytes(*raster), expected) << c.what;
    EXPECT_EQ(info.dataSize, expected.size()) << c.what;
  }
}

TEST(ImageRasterTest, CutLinesMovesTheKeptLinesToTheTop) {
  struct Case {
    const char* what;
    TovImageInfo info;
    int32_t start, count;
    bool ok;
  };
  // A range may end exactly at the last line, and an empty range at the end is accepted too: 6 + 0
  // is within 6 lines, while 4 + 3 = 7 is not.
  const Case cases[] = {
      {"middle", Info(4, 6, 8, 1), 2, 3, true},
      {"head", Info(4, 6, 8, 1), 0, 2, true},
      {"up to the end", Info(4, 6, 8, 1), 3, 3, true},
      {"line-sequential", Info(4, 5, 8, 3, 4, kLineSequential), 1, 2, true},
      {"nothing kept", Info(4, 6, 8, 1), 6, 0, true},
      {"past the end", Info(4, 6, 8, 1), 4, 3, false},
      {"negative count", Info(4, 6, 8, 1), 1, -1, false},
  };
  for (const auto& c : cases) {
    auto raster = Patterned(c.info, 7);
    const auto before = Bytes(*raster);
    const size_t rowBytes = raster->GetRowBytes();
    EXPECT_EQ(raster->CutLines(c.start, c.count), c.ok) << c.what;
    if (!c.ok) {
      // A refused cut must change neither the bytes nor the line count.
      EXPECT_EQ(Bytes(*raster), before) << c.what;
      EXPECT_EQ(raster->ImageInfo().lines, c.info.lines) << c.what;
      continue;
    }
    EXPECT_EQ(raster->ImageInfo().lines, c.count) << c.what;
    auto from = before.begin() + static_cast<long>(c.start * rowBytes);
    std::vector<uint8_t> expected(from, from + static_cast<long>(c.count * rowBytes));
    EXPECT_EQ(Bytes(*raster), expected) << c.what;
    EXPECT_EQ(raster->ImageInfo().dataSize, expected.size()) << c.what;
  }
}

TEST(ImageRasterTest, PackLinesDropsThePaddingOfEveryRow) {
  struct Case {
    const char* what;
    TovImageInfo info;
    int32_t packed;
    size_t planes;
  };
  // Packed lengths round up to whole bytes only: 12 one-bit pixels take 2 bytes of a 4-byte line,
  // and 5 colour pixels take 15 of 16. The last case has no padding, so its bytes must come
  // through unchanged.
  const Case cases[] = {
      {"8-bit", Info(5, 3, 8, 1), 5, 1},
      {"24-bit interleaved", Info(5, 3, 8, 3), 15, 1},
      {"24-bit line-sequential", Info(5, 3, 8, 3, 8, kLineSequential), 5, 3},
      {"1-bit", Info(12, 3, 1, 1), 2, 1},
      {"already packed", Info(8, 2, 8, 1), 8, 1},
  };
  for (const auto& c : cases) {
    auto raster = Patterned(c.info, 3);
    const auto before = Bytes(*raster);
    // The old line length has to be read before the call, which overwrites it with the packed one.
    const size_t stride = static_cast<size_t>(raster->ImageInfo().bytesPerLine);
    ASSERT_TRUE(raster->RemoveLinePadding()) << c.what;
    EXPECT_EQ(raster->ImageInfo().bytesPerLine, c.packed) << c.what;
    std::vector<uint8_t> expected;
    // Padding sits at the end of each plane's row, so the line-sequential case drops it from 3 * 3
    // = 9 rows.
    for (size_t r = 0; r < static_cast<size_t>(c.info.lines) * c.planes; ++r) {
      auto from = before.begin() + static_cast<long>(r * stride);
      expected.insert(expected.end(), from, from + c.packed);
    }
    EXPECT_EQ(Bytes(*raster), expected) << c.what;
  }
}

TEST(ImageRasterTest, OperationsRefuseABlockLargerThanTheBytes) {
  auto raster = Patterned(Info(8, 4, 8, 1), 1);
  raster->ImageInfo().lines = 40;
  EXPECT_FALSE(raster->CutLines(30, 5));
  EXPECT_FALSE(raster->CutColumns(0, 4));
  EXPECT_FALSE(raster->PackLines());
  EXPECT_EQ(raster->GetSize(), 32u);
}

TEST(ImageRasterTest, InvertComplementsEveryByte) {
  // Seven pixels are stored in 8-byte lines, so the expected result includes the inverted padding.
  auto raster = Patterned(Info(7, 3, 8, 1), 11);
  auto expected = Bytes(*raster);
  for (auto& b : expected) b = static_cast<uint8_t>(~b);
  raster->Invert();
  EXPECT_EQ(Bytes(*raster), expected);
  CTovImageRaster empty;
  empty.Invert();
  EXPECT_EQ(empty.GetSize(), 0u);
}

class BitmapTest : public OwnHomeTest {
 protected:
  std::string Load(const std::string& name) const { return vxtest::ReadFile(Temp(name)); }
  // Reads four bytes as a little-endian number, highest byte first: 28 00 00 00 in hex gives 40.
  // The cast to uint8_t keeps a char of 0x80 or more from being sign-extended over the higher
  // bytes. The caller must make sure that at + 3 is inside the string.
  static uint32_t Le32(const std::string& s, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(s[at + static_cast<size_t>(i)]);
    return v;
  }
};

TEST_F(BitmapTest, HeadersPaletteAndBottomUpRows) {
  struct Case {
    const char* name;
    TovImageInfo info;
    uint32_t bitsPerPixel;
    uint32_t palette;
    size_t row;
  };
  // Rows in the file are padded to 4 bytes: 10 bits need 2 bytes and take 4, 5 bytes take 8, and 3
  // colour pixels need 9 and take 12. The planar image must give the same 24-bit layout as the
  // interleaved one.
  const Case cases[] = {
      {"one.bmp", Info(10, 3, 1, 1), 1, 2, 4},
      {"grey.bmp", Info(5, 3, 8, 1), 8, 256, 8},
      {"rgb.bmp", Info(3, 2, 8, 3), 24, 0, 12},
      {"planes.bmp", Info(3, 2, 8, 3, 4, kLineSequential), 24, 0, 12},
  };
  for (const auto& c : cases) {
    auto raster = Patterned(c.info, 17);
    const auto bytes = Bytes(*raster);
    ASSERT_TRUE(raster->SaveBitmap(c.name)) << c.name;
    const std::string f = Load(c.name);
    // The pixels follow a 14-byte file header, a 40-byte info header and 4 bytes for each palette
    // entry, so they start at 62, 1078 or 54.
    const size_t off = 54 + 4 * c.palette;
    const size_t lines = static_cast<size_t>(c.info.lines);
    // This has to stop the test on failure, because the reads below index into the file without
    // checking its length.
    ASSERT_EQ(f.size(), off + c.row * lines) << c.name;
    EXPECT_EQ(f.substr(0, 2), "BM");
    EXPECT_EQ(Le32(f, 2), f.size());
    EXPECT_EQ(Le32(f, 10), off);
    EXPECT_EQ(Le32(f, 14), 40u);
    EXPECT_EQ(Le32(f, 18), static_cast<uint32_t>(c.info.width));
    // A positive height means that the rows are stored bottom-up, which the row comparison below
    // relies on.
    EXPECT_EQ(Le32(f, 22), lines);
    // Two 16-bit fields are read as one number: the low half is the plane count, 1, and the high
    // half the depth, so 24 bits give 0x00180001.
    EXPECT_EQ(Le32(f, 26), 1u | c.bitsPerPixel << 16) << "planes and bits per pixel";
    EXPECT_EQ(Le32(f, 30), 0u);
    EXPECT_EQ(Le32(f, 34), c.row * lines);
    EXPECT_EQ(Le32(f, 38), 0u);
    if (c.palette == 2) {
      EXPECT_EQ(Le32(f, 54), 0x00FFFFFFu) << "0 is white";
      EXPECT_EQ(Le32(f, 58), 0u) << "1 is black";
    } else if (c.palette == 256) {
      EXPECT_EQ(Le32(f, 54 + 4 * 0x80), 0x00808080u);
    }
    // A case that leaves the line length at 0 takes the computed one from the raster.
    const size_t stride = static_cast<size_t>(c.info.bytesPerLine ? c.info.bytesPerLine
                                                                   : raster->ImageInfo().bytesPerLine);
    const size_t rowBytes = raster->GetRowBytes();
    for (size_t y = 0; y < lines; ++y) {
      const size_t fileRow = off + (lines - 1 - y) * c.row;
      const uint8_t* src = bytes.data() + y * rowBytes;
      if (c.bitsPerPixel != 24) {
        EXPECT_EQ(f.substr(fileRow, std::min(stride, c.row)),
                  std::string(src, src + std::min(stride, c.row)))
            << c.name << " line " << y;
        continue;
      }
      for (size_t x = 0; x < static_cast<size_t>(c.info.width); ++x) {
        // Planar samples of one pixel lie a whole stride apart, interleaved ones side by side.
        // Either way the file holds them as blue, green, red, the reverse of the raster's order.
        const bool planes = c.info.planeOrder == kLineSequential;
        const uint8_t r = planes ? src[x] : src[3 * x];
        const uint8_t g = planes ? src[stride + x] : src[3 * x + 1];
        const uint8_t b = planes ? src[2 * stride + x] : src[3 * x + 2];
        EXPECT_EQ(static_cast<uint8_t>(f[fileRow + 3 * x]), b) << c.name;
        EXPECT_EQ(static_cast<uint8_t>(f[fileRow + 3 * x + 1]), g) << c.name;
        EXPECT_EQ(static_cast<uint8_t>(f[fileRow + 3 * x + 2]), r) << c.name;
      }
    }
  }
}

TEST_F(BitmapTest, NothingIsWrittenForAnEmptyRasterOrOtherDepths) {
  CTovImageRaster empty;
  EXPECT_FALSE(empty.SaveBitmap("empty.bmp"));
  auto wide = Patterned(Info(4, 2, 16, 1));
  EXPECT_FALSE(wide->SaveBitmap("wide.bmp"));
  auto grey = Patterned(Info(4, 2, 8, 1));
  // These names are refused although the image itself can be saved: there is no name at all, or
  // nothing in it that can name a file.
  EXPECT_FALSE(grey->SaveBitmap(nullptr));
  EXPECT_FALSE(grey->SaveBitmap("dir/"));
  EXPECT_FALSE(grey->SaveBitmap(".."));
  EXPECT_FALSE(fs::exists(Temp("empty.bmp")));
  EXPECT_FALSE(fs::exists(Temp("wide.bmp")));
}

TEST_F(BitmapTest, OnlyTheFileNameCountsAndNoLinkIsFollowed) {
  auto grey = Patterned(Info(4, 2, 8, 1));
  vxtest::ScratchDir elsewhere;
  const fs::path outside = elsewhere.path() / "victim.bmp";
  ASSERT_TRUE(grey->SaveBitmap((elsewhere.path() / "a.bmp").c_str()));
  // Backslashes count as separators as well, so this climbs out of nothing and ends up as b.bmp in
  // the Temp folder.
  ASSERT_TRUE(grey->SaveBitmap("..\\..\\b.bmp"));
  EXPECT_TRUE(fs::exists(Temp("a.bmp")));
  EXPECT_TRUE(fs::exists(Temp("b.bmp")));
  EXPECT_FALSE(fs::exists(elsewhere.path() / "a.bmp"));

  vxtest::WriteFile(outside, "keep");
  fs::create_symlink(outside, Temp("c.bmp"));
  // Saving must replace the link with a regular file. Writing through it would overwrite the file
  // outside the home.
  ASSERT_TRUE(grey->SaveBitmap("c.bmp"));
  EXPECT_EQ(vxtest::ReadFile(outside), "keep");
  EXPECT_FALSE(fs::is_symlink(Temp("c.bmp")));
  EXPECT_EQ(Load("c.bmp").substr(0, 2), "BM");
}

}  // namespace image_raster_test
