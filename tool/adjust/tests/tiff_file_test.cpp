// The test scan's TIFF writer: its fixed head, what libtiff reads back, and
// files that cannot be written.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "adjust/TiffFile.h"
#include "test_support.h"
#include "tests/tiff_read.h"

namespace tiff_file_test {

namespace fs = std::filesystem;

std::vector<uint8_t> ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}
uint16_t U16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

// 16-bit values as the writer takes them: little-endian, `stride` bytes a line.
std::vector<uint8_t> Samples(const std::vector<std::vector<uint16_t>>& lines, size_t stride) {
  std::vector<uint8_t> b(lines.size() * stride, 0xEE);
  for (size_t y = 0; y < lines.size(); ++y)
    for (size_t i = 0; i < lines[y].size(); ++i) {
      b[y * stride + 2 * i] = uint8_t(lines[y][i]);
      b[y * stride + 2 * i + 1] = uint8_t(lines[y][i] >> 8);
    }
  return b;
}

using tooltest::ReadTiff;
using Read = tooltest::TiffRead;

class TiffWriter : public ::testing::Test {
 protected:
  vxtest::ScratchDir dir_;
};

// A line stride longer than the line: only each line's own bytes go into
// the file, one after the other from byte 256.
TEST_F(TiffWriter, AGreyFileHoldsTheLinesAsTheyCome) {
  const std::vector<std::vector<uint16_t>> lines = {{0, 4095, 1}, {65535, 300, 2}};
  const std::vector<uint8_t> in = Samples(lines, 10);
  const fs::path file = dir_.path() / "grey.tif";
  ASSERT_EQ(WriteTiffFile(file.c_str(), in.data(), 3, 2, 10, 300, 16), 0);
  const std::vector<uint8_t> b = ReadAll(file);
  ASSERT_EQ(b.size(), 256u + 2 * 3 * 2);
  EXPECT_EQ(b[0], 'I');
  EXPECT_EQ(b[1], 'I');
  EXPECT_EQ(U16(b, 2), 42);
  EXPECT_EQ(U32(b, 4), 8u);
  EXPECT_EQ(U16(b, 8), 12);
  EXPECT_EQ(U32(b, 154), 0u) << "no further directory";
  // The rationals: 300/1 both ways.
  EXPECT_EQ(U32(b, 160), 300u);
  EXPECT_EQ(U32(b, 164), 1u);
  EXPECT_EQ(U32(b, 168), 300u);
  EXPECT_EQ(U32(b, 172), 1u);
  EXPECT_EQ(U16(b, 224), 0) << "no bits-per-sample triple for grey";
  EXPECT_EQ(U16(b, 256), 0);
  EXPECT_EQ(U16(b, 258), 4095);
  EXPECT_EQ(U16(b, 262), 65535);
  const Read r = ReadTiff(file);
  EXPECT_EQ(r.width, 3u);
  EXPECT_EQ(r.length, 2u);
  EXPECT_EQ(r.bits, 16);
  EXPECT_EQ(r.samples, 1);
  EXPECT_EQ(r.photometric, PHOTOMETRIC_MINISBLACK);
  EXPECT_EQ(r.xres, 300.f);
  EXPECT_EQ(r.yres, 300.f);
  EXPECT_EQ(r.unit, RESUNIT_INCH);
  EXPECT_EQ(r.lines, lines);
}

// Written after a grey file, a colour file still has its three sample
// sizes: the entry counts 3 and points to 16, 16, 16 at byte 224.
TEST_F(TiffWriter, AColourFileAfterAGreyOneKeepsItsThreeSampleSizes) {
  const std::vector<std::vector<uint16_t>> grey = {{1, 2}};
  ASSERT_EQ(WriteTiffFile((dir_.path() / "g.tif").c_str(), Samples(grey, 4).data(), 2, 1, 4, 600, 16), 0);
  const std::vector<std::vector<uint16_t>> rgb = {{10, 20, 30, 40, 50, 60}, {1000, 2000, 3000, 4000, 0, 65535}};
  const fs::path file = dir_.path() / "c.tif";
  ASSERT_EQ(WriteTiffFile(file.c_str(), Samples(rgb, 12).data(), 2, 2, 12, 600, 48), 0);
  const std::vector<uint8_t> b = ReadAll(file);
  ASSERT_EQ(b.size(), 256u + 2 * 2 * 6);
  // Entry 4 (BitsPerSample) at 10 + 3 * 12.
  EXPECT_EQ(U16(b, 46), 258);
  EXPECT_EQ(U16(b, 48), 3);
  EXPECT_EQ(U32(b, 50), 3u);
  EXPECT_EQ(U32(b, 54), 224u);
  EXPECT_EQ(U16(b, 224), 16);
  EXPECT_EQ(U16(b, 226), 16);
  EXPECT_EQ(U16(b, 228), 16);
  const Read r = ReadTiff(file);
  EXPECT_EQ(r.samples, 3);
  EXPECT_EQ(r.bits, 16);
  EXPECT_EQ(r.photometric, PHOTOMETRIC_RGB);
  EXPECT_EQ(r.xres, 600.f);
  EXPECT_EQ(r.lines, rgb) << "red, green, blue as given";
}

TEST_F(TiffWriter, AnExistingFileIsReplacedWhole) {
  const fs::path file = dir_.path() / "old.tif";
  vxtest::WriteFile(file, std::string(5000, 'x'));
  const std::vector<std::vector<uint16_t>> lines = {{7}};
  ASSERT_EQ(WriteTiffFile(file.c_str(), Samples(lines, 2).data(), 1, 1, 2, 300, 16), 0);
  EXPECT_EQ(fs::file_size(file), 258u);
  EXPECT_EQ(ReadTiff(file).lines, lines);
}

// What cannot be written leaves no file, neither the target nor a
// temporary beside it.
TEST_F(TiffWriter, AFailureLeavesNoFile) {
  const std::vector<uint8_t> in(64, 0);
  struct Case {
    const char* what;
    fs::path file;
    uint32_t stride, depth;
  };
  const Case cases[] = {
      {"a folder that is not there", dir_.path() / "none" / "a.tif", 8, 16},
      {"a depth of 24", dir_.path() / "b.tif", 12, 24},
      {"a stride shorter than the line", dir_.path() / "c.tif", 6, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(WriteTiffFile(c.file.c_str(), in.data(), 4, 2, c.stride, 300, c.depth), -1);
    EXPECT_FALSE(fs::exists(c.file));
  }
  EXPECT_TRUE(fs::is_empty(dir_.path()));
}

}  // namespace tiff_file_test
