// The buffer kept in a temporary file: its file, reads and writes within
// the logical size, seeks past the end and appends of every kind.
#include "engine/TovFileBuffer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "buffer_test_support.h"
#include "engine/TovListBuffer.h"
#include "platform/folders.h"

using namespace rst;
using buffertest::Pattern;
using buffertest::ReadRest;
using buffertest::VectorOf;
namespace fs = std::filesystem;

namespace file_buffer_test {

// The buffer is checked through real temporary files, mostly by writing known patterns and reading
// them back. SetSize or Append makes the file, and nothing can be read, written or sought before
// that. The logical size limits each transfer, while the position is kept apart from it and may
// lie beyond the end. A successful Append takes over the other buffer and empties the caller's
// pointer.
TEST(FileBufferTest, NothingWorksBeforeTheFileIsMade) {
  CTovFileBuffer f;
  uint8_t b[4] = {};
  EXPECT_EQ(f.Read(b, 4), 0u);
  EXPECT_EQ(f.Write(b, 4), 0u);
  EXPECT_FALSE(f.Seek(0, kSeekBegin));
  EXPECT_TRUE(f.Path().empty());
  BufferPtr empty = std::make_unique<CTovVectorBuffer>();
  EXPECT_TRUE(f.Append(empty)) << "an empty append succeeds while there is no file";
  EXPECT_EQ(empty, nullptr);
  EXPECT_EQ(f.Consume(b, 4), 0u);
  EXPECT_EQ(f.GetPointer(), nullptr);
  EXPECT_EQ(f.PopFront(), nullptr);
}

TEST(FileBufferTest, TheFileIsAPrivateTemporaryFileDeletedWithTheBuffer) {
  std::string path;
  {
    CTovFileBuffer f;
    ASSERT_TRUE(f.SetSize(16));
    path = f.Path();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(fs::path(path).parent_path(), platform::FolderPath(platform::Folder::Temp));
    struct stat st {};
    // lstat does not follow a symbolic link, so a link placed at this path would fail the
    // regular-file check. The mask 077 covers all rights of group and others.
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 077, 0u);
    BufferPtr empty = std::make_unique<CTovVectorBuffer>();
    EXPECT_FALSE(f.Append(empty)) << "once the file exists an empty append fails";
    // The empty buffer is consumed although the append fails, unlike one whose bytes could not be
    // copied, which stays with the caller.
    EXPECT_EQ(empty, nullptr);
  }
  EXPECT_FALSE(fs::exists(path));
}

TEST(FileBufferTest, WritesAndReadsStayInsideTheLogicalSize) {
  CTovFileBuffer f;
  ASSERT_TRUE(f.SetSize(10));
  const auto src = Pattern(8, 5);
  ASSERT_TRUE(f.Seek(6, kSeekBegin));
  // From position 6 only 10 - 6 = 4 of the 8 bytes fit; the write is cut short instead of growing
  // the buffer.
  EXPECT_EQ(f.Write(src.data(), 8), 4u);
  EXPECT_EQ(f.GetRemaining(), 0u);
  EXPECT_EQ(f.Write(src.data(), 8), 0u);
  EXPECT_EQ(f.Write(nullptr, 1), 0u);

  ASSERT_TRUE(f.Seek(0, kSeekBegin));
  std::vector<uint8_t> expected(6, 0);  // never written
  expected.insert(expected.end(), src.begin(), src.begin() + 4);
  EXPECT_EQ(ReadRest(f), expected);

  // Shrinking and growing again: the bytes past the cut come back as 0.
  ASSERT_TRUE(f.SetSize(7));
  ASSERT_TRUE(f.SetSize(10));
  expected[7] = expected[8] = expected[9] = 0;
  // Byte 6 lies before the cut and survives. ReadRest reads from the current position and there is
  // no Seek here, so getting all ten bytes relies on SetSize putting the position back to 0.
  EXPECT_EQ(ReadRest(f), expected);
}


TEST(FileBufferTest, SeekMayPassTheEndButNotTheStart) {
  // The distance is counted from the origin to the target, with the target held within 0 to 10.
  // From 3, an offset of 20 gives position 23 but distance 10 - 3 = 7; from the end, an offset of
  // 5 gives position 15 and distance 0. Targets before the start become 0.
  const buffertest::SeekCase cases[] = {
      {0, 4, kSeekBegin, true, 4, 4},
      {0, 25, kSeekBegin, true, 25, 10},
      {3, 20, kSeekCurrent, true, 23, 7},
      {5, 5, kSeekEnd, true, 15, 0},
      {0, -4, kSeekEnd, true, 6, 4},
      {0, -30, kSeekEnd, true, 0, 10},
      {5, -7, kSeekCurrent, true, 0, 5},
      {5, 1, 3, false, 5, 99},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "start " << c.start << " offset " << c.offset
                                    << " origin " << c.origin);
    CTovFileBuffer f;
    ASSERT_TRUE(f.SetSize(10));
    const auto bytes = Pattern(30);
    ASSERT_EQ(f.Write(bytes.data(), 10), 10u);
    ASSERT_TRUE(f.Seek(static_cast<int64_t>(c.start), kSeekBegin));
    // The value 99 can only survive if a refused seek leaves the output untouched, as the case
    // with origin 3 expects.
    size_t distance = 99;
    EXPECT_EQ(f.Seek(c.offset, c.origin, &distance), c.ok);
    EXPECT_EQ(distance, c.distance);
    EXPECT_EQ(f.GetRemaining(), c.position < 10 ? 10 - c.position : 0);
    uint8_t b = 0;
    EXPECT_EQ(f.Read(&b, 1), c.position < 10 ? 1u : 0u);
    if (c.position < 10) {
      EXPECT_EQ(b, bytes[c.position]);
    }
    // The read before has already moved on by one byte, so a write needs room after that: from
    // position 4 it lands on byte 5.
    EXPECT_EQ(f.Write(&b, 1), c.position < 9 ? 1u : 0u);
  }
}

TEST(FileBufferTest, SeekPastTheEndThenAppendReachesTheAppendedBytes) {
  CTovFileBuffer f;
  ASSERT_TRUE(f.SetSize(10));
  ASSERT_TRUE(f.Seek(25, kSeekBegin));
  uint8_t b = 0;
  EXPECT_EQ(f.Read(&b, 1), 0u);
  const auto tail = Pattern(20, 9);
  BufferPtr other = VectorOf(tail);
  ASSERT_TRUE(f.Append(other));
  EXPECT_EQ(f.GetSize(), 30u);
  EXPECT_EQ(f.GetRemaining(), 5u) << "the position before the append is kept";
  // The appended bytes begin at 10, the old logical end, not at the position 25. Reading therefore
  // starts at index 25 - 10 = 15 of the tail and yields its last 5 bytes.
  EXPECT_EQ(ReadRest(f), std::vector<uint8_t>(tail.begin() + 15, tail.end()));
}

TEST(FileBufferTest, AppendTakesVectorsListsAndOtherFiles) {
  CTovFileBuffer f;
  std::vector<uint8_t> expected = Pattern(3, 1);
  BufferPtr first = VectorOf(expected);
  ASSERT_TRUE(f.Append(first)) << "an append makes the file when there is none";
  ASSERT_FALSE(f.Path().empty());

  auto list = std::make_unique<CTovListBuffer>();
  for (uint8_t seed : {10, 20}) {
    auto bytes = Pattern(5, seed);
    expected.insert(expected.end(), bytes.begin(), bytes.end());
    BufferPtr piece = VectorOf(bytes);
    ASSERT_TRUE(list->Append(piece));
  }
  BufferPtr other = std::move(list);
  ASSERT_TRUE(f.Append(other));
  EXPECT_EQ(other, nullptr);

  // A file larger than the part copied at once through memory.
  const auto big = Pattern(3 * 1024 * 1024 + 17, 30);
  auto file = std::make_unique<CTovFileBuffer>();
  ASSERT_TRUE(file->SetSize(big.size()));
  // This write leaves the source's position at its end, so the append must take the whole file and
  // not just what remains after the position.
  ASSERT_EQ(file->Write(big.data(), big.size()), big.size());
  expected.insert(expected.end(), big.begin(), big.end());
  other = std::move(file);
  ASSERT_TRUE(f.Append(other));
  EXPECT_EQ(other, nullptr);

  ASSERT_EQ(f.GetSize(), expected.size());
  ASSERT_TRUE(f.Seek(0, kSeekBegin));
  EXPECT_TRUE(ReadRest(f) == expected);
}

// A file buffer whose reads deliver less than asked, as a failing disk would.
class ShortReadFile : public CTovFileBuffer {
 public:
  size_t Read(void* destination, size_t count) override {
    size_t n = CTovFileBuffer::Read(destination, count);
    return n > 0 ? n - 1 : 0;
  }
};

TEST(FileBufferTest, AppendThatFallsShortKeepsTheOldSizeAndTheOtherBuffer) {
  CTovFileBuffer f;
  ASSERT_TRUE(f.SetSize(4));
  const auto old = Pattern(4, 2);
  ASSERT_EQ(f.Write(old.data(), 4), 4u);
  // Position 1 is neither start nor end, so the 3 bytes remaining after the failed append show
  // that the position was restored too.
  ASSERT_TRUE(f.Seek(1, kSeekBegin));

  auto failing = std::make_unique<ShortReadFile>();
  ASSERT_TRUE(failing->SetSize(6));
  BufferPtr other = std::move(failing);
  EXPECT_FALSE(f.Append(other));
  ASSERT_NE(other, nullptr) << "the caller keeps a buffer that could not be appended";
  EXPECT_EQ(f.GetSize(), 4u);
  EXPECT_EQ(f.GetRemaining(), 3u);
  ASSERT_TRUE(f.Seek(0, kSeekBegin));
  EXPECT_EQ(ReadRest(f), old);
}

TEST(FileBufferTest, ManyWritesGoThroughTheFlushes) {
  CTovFileBuffer f;
  ASSERT_TRUE(f.SetSize(3000));
  for (size_t i = 0; i < 3000; ++i) {
    // The product is cut to its low byte, so i = 20 gives 260 - 256 = 4; neighbouring bytes always
    // differ, which exposes a lost or repeated write.
    const uint8_t b = static_cast<uint8_t>(i * 13);
    ASSERT_EQ(f.Write(&b, 1), 1u) << "write " << i;
  }
  ASSERT_TRUE(f.Seek(0, kSeekBegin));
  auto bytes = ReadRest(f);
  ASSERT_EQ(bytes.size(), 3000u);
  for (size_t i = 0; i < 3000; ++i) ASSERT_EQ(bytes[i], static_cast<uint8_t>(i * 13));
}

}  // namespace file_buffer_test
