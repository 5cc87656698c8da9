// The page buffer store: memory up to a limit, then the temporary file.
#include "TovClassLib/LargeBuffer.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "kit/pixerr.h"
#include "platform/folders.h"

namespace {

std::vector<uint8_t> Pattern(size_t size, uint32_t seed) {
  std::vector<uint8_t> v(size);
  uint32_t x = seed * 2654435761u + 1;
  for (auto& b : v) {
    x = x * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(x >> 24);
  }
  return v;
}

std::vector<uint8_t> ReadAll(CLargeBuffer& buffer) {
  std::vector<uint8_t> v(buffer.GetSize());
  buffer.SetPointer(0);
  buffer.Read(v.data(), static_cast<uint32_t>(v.size()));
  return v;
}

int ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (int code) {
    return code;
  }
  return 0;
}

// Points VX_HOME where no folder can be made, so that the buffer gets no
// temporary file, and puts it back afterwards.
class NoTempFolder {
 public:
  NoTempFolder() : old_(getenv("VX_HOME") ? getenv("VX_HOME") : "") { setenv("VX_HOME", "/dev/null/home", 1); }
  ~NoTempFolder() { setenv("VX_HOME", old_.c_str(), 1); }

 private:
  std::string old_;
};

TEST(LargeBufferTest, SecondWritePastTheLimitSpillsWithAllBytes) {
  CLargeBuffer buffer;
  std::vector<uint8_t> a = Pattern(600000, 1), b = Pattern(600000, 2);
  buffer.Write(a.data(), 600000);
  EXPECT_FALSE(buffer.IsSpilled());
  buffer.Write(b.data(), 600000);
  EXPECT_TRUE(buffer.IsSpilled());
  EXPECT_EQ(buffer.GetSize(), 1200000u);
  EXPECT_EQ(buffer.GetOffset(), 1200000u);
  a.insert(a.end(), b.begin(), b.end());
  EXPECT_EQ(ReadAll(buffer), a);
}

TEST(LargeBufferTest, TemporaryFileLeavesNothingBehind) {
  std::filesystem::path temp = platform::FolderPath(platform::Folder::Temp);
  ASSERT_FALSE(temp.empty());
  {
    CLargeBuffer buffer;
    buffer.SetMemoryLimit(4096);
    std::vector<uint8_t> data = Pattern(20000, 3);
    buffer.Write(data.data(), 20000);
    ASSERT_TRUE(buffer.IsSpilled());
    EXPECT_TRUE(std::filesystem::is_empty(temp));
    EXPECT_EQ(ReadAll(buffer), data);
  }
  EXPECT_TRUE(std::filesystem::is_empty(temp));
}

// The behaviours that hold alike in memory and in the file.
class LargeBufferStateTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    // A limit of 0 sends every write to the file.
    if (GetParam()) buffer_.SetMemoryLimit(0);
  }
  void Check() { EXPECT_EQ(buffer_.IsSpilled(), GetParam()); }
  CLargeBuffer buffer_;
};

TEST_P(LargeBufferStateTest, RewindLeavesTheOffsetAtZero) {
  std::vector<uint8_t> data = Pattern(10, 4);
  buffer_.Write(data.data(), 10, true);
  Check();
  EXPECT_EQ(buffer_.GetOffset(), 0u);
  EXPECT_EQ(buffer_.GetSize(), 10u);
  std::vector<uint8_t> back(10);
  buffer_.Read(back.data(), 10);
  EXPECT_EQ(back, data);
  // An empty write only applies the offset rule.
  buffer_.SetPointer(50);
  buffer_.Write(nullptr, 0);
  EXPECT_EQ(buffer_.GetOffset(), 50u);
  EXPECT_EQ(buffer_.GetSize(), 10u);
  buffer_.Write(nullptr, 0, true);
  EXPECT_EQ(buffer_.GetOffset(), 0u);
}

TEST_P(LargeBufferStateTest, ReadPastTheDataFailsAndKeepsTheOffset) {
  std::vector<uint8_t> data = Pattern(100, 5);
  buffer_.Write(data.data(), 100);
  Check();
  EXPECT_EQ(buffer_.SetPointer(-5, nullptr, CLargeBuffer::kFromEnd), 95u);
  uint8_t out[10] = {};
  EXPECT_EQ(ErrorOf([&] { buffer_.Read(out, 10); }), PIX_ERR_READ);
  EXPECT_EQ(buffer_.GetOffset(), 95u);
  buffer_.Read(out, 5);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 5), std::vector<uint8_t>(data.begin() + 95, data.end()));
  EXPECT_EQ(buffer_.GetOffset(), 100u);
  buffer_.Read(out, 0);
  EXPECT_EQ(buffer_.GetOffset(), 100u);
}

TEST_P(LargeBufferStateTest, OverwriteInTheMiddle) {
  std::vector<uint8_t> data = Pattern(5000, 6), patch = Pattern(300, 7);
  buffer_.Write(data.data(), 5000);
  buffer_.SetPointer(1000);
  buffer_.Write(patch.data(), 300);
  Check();
  EXPECT_EQ(buffer_.GetSize(), 5000u);
  std::copy(patch.begin(), patch.end(), data.begin() + 1000);
  EXPECT_EQ(ReadAll(buffer_), data);
}

// Writing past the data end leaves a gap that reads as zeros.
TEST_P(LargeBufferStateTest, GapBeforeAWriteReadsAsZeros) {
  if (!GetParam()) buffer_.SetMemoryLimit(0x100000);
  std::vector<uint8_t> data = Pattern(16, 8);
  buffer_.SetPointer(300000);
  buffer_.Write(data.data(), 16);
  Check();
  std::vector<uint8_t> expected(300000, 0);
  expected.insert(expected.end(), data.begin(), data.end());
  EXPECT_EQ(ReadAll(buffer_), expected);
}

TEST_P(LargeBufferStateTest, TruncateKeepsTheOffsetAndEmptiesTheData) {
  std::vector<uint8_t> data = Pattern(5000, 9);
  buffer_.Write(data.data(), 5000);
  ReadAll(buffer_);
  buffer_.Truncate();
  EXPECT_EQ(buffer_.GetOffset(), 5000u);
  EXPECT_EQ(buffer_.GetSize(), 0u);
  EXPECT_FALSE(buffer_.IsSpilled());
  // Nothing of the old data comes back: what was given up reads as zeros.
  buffer_.Write(data.data(), 10);
  Check();
  std::vector<uint8_t> expected(5000, 0);
  expected.insert(expected.end(), data.begin(), data.begin() + 10);
  EXPECT_EQ(ReadAll(buffer_), expected);
}

INSTANTIATE_TEST_SUITE_P(InMemoryAndSpilled, LargeBufferStateTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Spilled" : "InMemory"; });

TEST(LargeBufferTest, SetPointerMethods) {
  CLargeBuffer buffer;
  std::vector<uint8_t> data = Pattern(1000, 10);
  buffer.Write(data.data(), 1000);
  EXPECT_EQ(buffer.SetPointer(0, nullptr, CLargeBuffer::kFromEnd), 1000u);
  EXPECT_EQ(buffer.SetPointer(200), 200u);
  EXPECT_EQ(buffer.SetPointer(-50, nullptr, CLargeBuffer::kFromCurrent), 150u);
  EXPECT_EQ(buffer.SetPointer(25, nullptr, CLargeBuffer::kFromCurrent), 175u);
  EXPECT_EQ(buffer.SetPointer(-1000, nullptr, CLargeBuffer::kFromEnd), 0u);

  // Offsets outside the 32-bit range are refused and leave the offset.
  buffer.SetPointer(175);
  const struct {
    int32_t low;
    bool hasHigh;
    int32_t high;
    uint32_t method;
  } refused[] = {
      {-1, false, 0, CLargeBuffer::kFromBegin},
      {-176, false, 0, CLargeBuffer::kFromCurrent},
      {-1001, false, 0, CLargeBuffer::kFromEnd},
      {0, true, 1, CLargeBuffer::kFromBegin},
      {0, false, 0, 3},
  };
  for (const auto& r : refused) {
    int32_t high = r.high;
    EXPECT_EQ(buffer.SetPointer(r.low, r.hasHigh ? &high : nullptr, r.method),
              CLargeBuffer::kInvalidOffset);
    EXPECT_EQ(buffer.GetOffset(), 175u);
  }
  // With a high part the low part counts unsigned.
  int32_t high = 0;
  EXPECT_EQ(buffer.SetPointer(static_cast<int32_t>(0x80000000u), &high), 0x80000000u);
  EXPECT_EQ(high, 0);
}

TEST(LargeBufferTest, WithoutTemporaryFileNothingPassesTheLimit) {
  NoTempFolder noTemp;
  CLargeBuffer buffer;
  buffer.SetMemoryLimit(0x10000);
  std::vector<uint8_t> data = Pattern(0x10000, 11);
  buffer.Write(data.data(), 0xF000);
  EXPECT_EQ(ErrorOf([&] { buffer.Write(data.data() + 0xF000, 0x2000); }), PIX_ERR_NOMEM);
  EXPECT_EQ(buffer.GetSize(), 0xF000u);
  EXPECT_EQ(buffer.GetOffset(), 0xF000u);
  EXPECT_FALSE(buffer.IsSpilled());
  // Up to the limit exactly is fine.
  buffer.Write(data.data() + 0xF000, 0x1000);
  EXPECT_EQ(ReadAll(buffer), data);
  // A write far out, whose end wraps the 32-bit range, is refused too.
  int32_t high = 0;
  buffer.SetPointer(static_cast<int32_t>(0xFFFFFFF0u), &high);
  EXPECT_EQ(ErrorOf([&] { buffer.Write(data.data(), 0x20); }), PIX_ERR_NOMEM);
  EXPECT_EQ(buffer.GetSize(), 0x10000u);
}

TEST(LargeBufferTest, FilePositionsPastTheDataSizeRangeAreRefused) {
  CLargeBuffer buffer;
  buffer.SetMemoryLimit(0);
  int32_t high = 0;
  buffer.SetPointer(static_cast<int32_t>(0xFFFFFFF0u), &high);
  uint8_t bytes[0x20] = {};
  EXPECT_EQ(ErrorOf([&] { buffer.Write(bytes, 0x20); }), PIX_ERR_FILEPOS);
  EXPECT_EQ(buffer.GetSize(), 0u);
  EXPECT_FALSE(buffer.IsSpilled());
}

TEST(LargeBufferTest, AttachedMemoryIsReadAndNeverWrittenPastItsEnd) {
  std::vector<uint8_t> caller = Pattern(200, 12);
  const std::vector<uint8_t> original = caller;
  CLargeBuffer buffer;
  buffer.AttachMemory(caller.data(), 100);
  EXPECT_EQ(buffer.GetSize(), 100u);
  EXPECT_EQ(buffer.GetOffset(), 0u);
  EXPECT_EQ(ReadAll(buffer), std::vector<uint8_t>(original.begin(), original.begin() + 100));

  uint8_t bytes[20] = {};
  buffer.SetPointer(90);
  EXPECT_EQ(ErrorOf([&] { buffer.Write(bytes, 20); }), PIX_ERR_NOMEM);
  EXPECT_EQ(caller, original);
  EXPECT_EQ(buffer.GetSize(), 100u);

  // Past the limit the attached bytes move to the file with the new ones;
  // the caller's memory stays as it was.
  buffer.SetMemoryLimit(50);
  buffer.Write(bytes, 20);
  EXPECT_TRUE(buffer.IsSpilled());
  std::vector<uint8_t> expected(original.begin(), original.begin() + 90);
  expected.insert(expected.end(), 20, 0);
  EXPECT_EQ(ReadAll(buffer), expected);
  EXPECT_EQ(caller, original);

  // Truncate forgets the caller's memory; the buffer then has its own.
  buffer.SetMemoryLimit(0x100000);
  buffer.Truncate();
  buffer.SetPointer(0);
  buffer.Write(bytes, 20);
  EXPECT_FALSE(buffer.IsSpilled());
  EXPECT_EQ(ReadAll(buffer), std::vector<uint8_t>(20, 0));
  EXPECT_EQ(caller, original);
}

TEST(LargeBufferTest, LimitChangedAfterTheMemoryWasReserved) {
  CLargeBuffer buffer;
  buffer.SetMemoryLimit(0x10000);
  std::vector<uint8_t> data = Pattern(0x30000, 13);
  buffer.Write(data.data(), 0xF000);
  // Raised: the data stays in memory, in a larger range.
  buffer.SetMemoryLimit(0x40000);
  buffer.Write(data.data() + 0xF000, 0x21000);
  EXPECT_FALSE(buffer.IsSpilled());
  EXPECT_EQ(ReadAll(buffer), data);
  // Lowered below the data: the next write moves it all to the file.
  buffer.SetMemoryLimit(0x8000);
  buffer.SetPointer(0, nullptr, CLargeBuffer::kFromEnd);
  buffer.Write(data.data(), 1);
  EXPECT_TRUE(buffer.IsSpilled());
  data.push_back(data[0]);
  EXPECT_EQ(ReadAll(buffer), data);
}

// Many odd-sized writes, overwrites and reads across the spill point,
// page after page in the same buffer, against a plain vector.
TEST(LargeBufferTest, MatchesAReferenceAcrossTheSpillPoint) {
  CLargeBuffer buffer;
  buffer.SetMemoryLimit(0x10000);
  uint32_t x = 12345;
  auto next = [&x](uint32_t n) {
    x = x * 1664525u + 1013904223u;
    return (x >> 8) % n;
  };
  for (int page = 0; page < 3; ++page) {
    buffer.Clear();
    std::vector<uint8_t> reference;
    uint32_t offset = 0;
    bool spilled = false;
    for (int step = 0; step < 300; ++step) {
      if (next(5) == 0 && !reference.empty()) {
        // Read a piece from somewhere in the data.
        uint32_t at = next(static_cast<uint32_t>(reference.size()));
        uint32_t size = 1 + next(static_cast<uint32_t>(reference.size()) - at);
        buffer.SetPointer(static_cast<int32_t>(at));
        std::vector<uint8_t> got(size);
        buffer.Read(got.data(), size);
        ASSERT_TRUE(std::equal(got.begin(), got.end(), reference.begin() + at))
            << "page " << page << " step " << step;
        ASSERT_EQ(buffer.GetOffset(), at + size);
        offset = static_cast<uint32_t>(reference.size());
        continue;
      }
      // Write at the end most of the time, sometimes over older data.
      if (next(4) == 0 && !reference.empty()) offset = next(static_cast<uint32_t>(reference.size()));
      uint32_t size = 1 + next(4099);
      std::vector<uint8_t> piece = Pattern(size, x);
      buffer.SetPointer(static_cast<int32_t>(offset));
      buffer.Write(piece.data(), size);
      if (reference.size() < offset + size) reference.resize(offset + size);
      std::copy(piece.begin(), piece.end(), reference.begin() + offset);
      offset += size;
      ASSERT_EQ(buffer.GetOffset(), offset);
      ASSERT_EQ(buffer.GetSize(), reference.size());
      spilled = spilled || reference.size() > 0x10000;
      ASSERT_EQ(buffer.IsSpilled(), spilled);
    }
    EXPECT_TRUE(spilled);
    EXPECT_GT(reference.size(), 0x30000u);
    EXPECT_EQ(ReadAll(buffer), reference) << "page " << page;
  }
}

}  // namespace
