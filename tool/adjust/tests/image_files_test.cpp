// Images, the band queue, the bitmap writers and the raw 12-bit helpers.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "adjust/Image.h"
#include "adjust/Raw12.h"
#include "test_support.h"

namespace {

// A file that cannot be opened reads as empty, so the size checks that follow in the tests fail on
// it.
std::vector<uint8_t> ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
// The top byte is made unsigned before the shift, because a value from 0x80 up moved by 24 bits
// would not fit an int.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}
uint16_t U16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }


class ImageFiles : public ::testing::Test {
 protected:
  std::filesystem::path Dir() const { return scratch_.path(); }
  vxtest::ScratchDir scratch_;
};

// The middle byte is shared: its low half tops the first sample and its high half starts the
// second. Bytes 0x21, 0x43, 0x65 thus give 0x321 and 0x654. The function returns the position
// after the last sample written, or null for a null source.
TEST_F(ImageFiles, Unpack12TakesTwoSamplesFromThreeBytes) {
  const uint8_t src[] = {0x21, 0x43, 0x65, 0xFF, 0x0F, 0x80};
  uint16_t out[5] = {0, 0, 0, 0, 0xBEEF};
  struct Case { uint32_t count; std::vector<uint16_t> samples; };
  for (const Case& c : {Case{4, {0x321, 0x654, 0xFFF, 0x800}}, Case{3, {0x321, 0x654, 0xFFF}}}) {
    uint16_t* end = Unpack12(out, src, c.count);
    ASSERT_EQ(end, out + c.count);
    EXPECT_EQ(std::vector<uint16_t>(out, end), c.samples);
  }
  EXPECT_EQ(out[4], 0xBEEF);  // an odd count writes only its own samples
  EXPECT_EQ(Unpack12(out, nullptr, 4), nullptr);
}

// Packs 12-bit samples as the device does.
std::vector<uint8_t> Pack12(const std::vector<uint16_t>& s) {
  // The inverse of Unpack12: 0x321 and 0x654 become 0x21, 0x43, 0x65. Samples must stay below
  // 0x1000, as higher bits would spill into the neighbour's half byte.
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < s.size(); i += 2) {
    out.push_back(uint8_t(s[i]));
    out.push_back(uint8_t((s[i] >> 8) | (s[i + 1] & 0x0F) << 4));
    out.push_back(uint8_t(s[i + 1] >> 4));
  }
  if (s.size() % 2) {  // an odd last sample fills two bytes
    out.push_back(uint8_t(s.back()));
    out.push_back(uint8_t(s.back() >> 8));
  }
  return out;
}

TEST_F(ImageFiles, SegmentsArePlacedFrontFirstEachFromItsLastPixel) {
  // Three steps of six streams; sample value 0x100 * stream + step.
  const uint32_t k = 3;
  // The raw order is step by step, with all six streams in each step, so the value of a sample
  // tells both where it came from and where it belongs.
  std::vector<uint16_t> raw;
  for (uint32_t g = 0; g < k; ++g)
    for (uint16_t j = 0; j < 6; ++j) raw.push_back(uint16_t(0x100 * j + g));
  std::vector<uint8_t> packed = Pack12(raw);
  // The extra last element is a guard. No 12-bit sample can equal 0xFFFF, so any write past the
  // line shows.
  std::vector<uint16_t> line(6 * k + 1, 0xFFFF);
  EXPECT_EQ(Unpack12Segments(line.data(), packed.data(), 6 * k), 0);
  // Front left, middle, right are streams 1, 3, 0; back left, middle,
  // right streams 5, 2, 4; the last step is each block's first pixel.
  EXPECT_EQ(line, (std::vector<uint16_t>{0x102, 0x101, 0x100, 0x302, 0x301, 0x300, 0x002, 0x001, 0x000,
                                          0x502, 0x501, 0x500, 0x202, 0x201, 0x200, 0x402, 0x401, 0x400,
                                          0xFFFF}));
  // Every stream of the table feeds one block of its side.
  for (int side = 0; side < 2; ++side) {
    // Each stream sets the bit of its segment, 1, 2 or 4; a sum of 7 means that all three blocks
    // of the side are fed.
    int segments = 0;
    for (const RawStream& s : kDuplexStreams)
      if (s.side == side) segments |= 1 << s.segment;
    EXPECT_EQ(segments, 7) << side;
  }
  // Seven samples are not a whole number of six-stream steps, so the line must stay as it was.
  std::vector<uint16_t> untouched(7, 0xFFFF);
  EXPECT_EQ(Unpack12Segments(untouched.data(), packed.data(), 7), 0);
  EXPECT_EQ(untouched, std::vector<uint16_t>(7, 0xFFFF));
}

// A step of three samples takes 4.5 bytes, so every second step begins in the middle of a byte. In
// the first case the left block comes from stream 2 and starts with its last step, 0x202. The
// two-sided case has a single step, which puts one pixel in each block.
TEST_F(ImageFiles, OneSidedTwelveBitLinesArePlacedByTheOneSidedStreams) {
  // Three steps of three streams (middle, right, left), odd in count, so
  // that the steps straddle the packed byte triples.
  struct Case {
    uint32_t count;
    bool duplex;
    std::vector<uint16_t> want;
  };
  const std::vector<Case> cases = {
      {9, false, {0x202, 0x201, 0x200, 0x002, 0x001, 0x000, 0x102, 0x101, 0x100, 0xFFFF}},
      {6, true, {0x100, 0x300, 0x000, 0x500, 0x200, 0x400, 0xFFFF}},
      // Not whole steps: nothing written.
      {8, false, std::vector<uint16_t>(9, 0xFFFF)},
      {9, true, std::vector<uint16_t>(10, 0xFFFF)},
  };
  for (const Case& c : cases) {
    const uint32_t streams = c.duplex ? 6 : 3;
    std::vector<uint16_t> raw;
    for (uint32_t i = 0; i < c.count; ++i) raw.push_back(uint16_t(0x100 * (i % streams) + i / streams));
    const std::vector<uint8_t> packed = Pack12(raw);
    // One element more than the count, again as a guard against writing too far.
    std::vector<uint16_t> line(c.count + 1, 0xFFFF);
    EXPECT_EQ(Unpack12Streams(line.data(), packed.data(), c.count, c.duplex), 0);
    EXPECT_EQ(line, c.want) << c.count << c.duplex;
  }
}

TEST_F(ImageFiles, RawLinesArePlacedByTheDevicesStreams) {
  // Each raw byte names its place in the raw line.
  auto rawAt = [](size_t i) { return uint8_t(i * 7 % 251); };
  // The raw place is streams x step + stream. Each chosen pixel is the first or last of a block,
  // where a wrong number of lost steps would show. The back's middle block, for example, ends at
  // its own pixel 925 + 702 - 1 = 1626 with step 0 of stream 2.
  struct Place { int32_t pixel; size_t raw; };
  struct Case {
    int32_t dpi;
    bool duplex;
    uint32_t placed;
    std::vector<Place> places;
  };
  const std::vector<Case> cases = {
      // One side at 600: left from its stream's step 1849 down to 0, the
      // middle's 1404 steps, the right's steps 22 to 1871.
      {600, false, 5104, {{0, 3 * 1849 + 2}, {1849, 2}, {1850, 3 * 1403}, {3253, 0},
                          {3254, 3 * 1871 + 1}, {5103, 3 * 22 + 1}}},
      // Two sides at 300: the back from pixel 2552, front streams 1, 3, 0.
      {300, true, 2 * 2552, {{0, 6 * 924 + 1}, {924, 1}, {925, 6 * 701 + 3}, {2551, 6 * 11 + 0},
                             {2552, 6 * 924 + 5}, {2552 + 924, 5}, {2552 + 1626, 2},
                             {2 * 2552 - 1, 6 * 11 + 4}}},
  };
  for (const Case& c : cases) {
    const RawGeometry g = RawGeometryFor(c.dpi);
    const size_t rawBytes = size_t(g.steps) * (c.duplex ? 6 : 3);
    std::vector<uint8_t> raw(rawBytes);
    for (size_t i = 0; i < rawBytes; ++i) raw[i] = rawAt(i);
    // The values of the raw bytes end at 250, so the guard 0xFE cannot be mistaken for a placed
    // pixel.
    std::vector<uint8_t> line(size_t(g.pixels) * (c.duplex ? 2 : 1) + 1, 0xFE);
    EXPECT_EQ(PlaceRawLine(line.data(), raw.data(), c.dpi, c.duplex), c.placed) << c.dpi;
    for (const Place& p : c.places) EXPECT_EQ(line[size_t(p.pixel)], rawAt(p.raw)) << p.pixel;
    EXPECT_EQ(line.back(), 0xFE);  // nothing past the placed pixels
  }
  // Any other resolution reads as 300.
  EXPECT_EQ(RawGeometryFor(200).pixels, 2552u);
  EXPECT_EQ(RawGeometryFor(600).pixels, 5104u);
}

// The gain is target x 256 / level, truncated, so 256 stands for a factor of 1: 3904 x 256 / 4095
// gives 244. A level of 0 gives 0 instead of a division. In the last case the product 5120000000
// wraps to 825032704 before it is divided by 3.
TEST_F(ImageFiles, GainsMapTheLevelToTheTarget) {
  struct Case { uint32_t level, target, gain; };
  for (const Case& c : {Case{3904, 3904, 256}, Case{1952, 3904, 512}, Case{0, 3904, 0},
                        Case{4095, 3904, 244}, Case{3, 20000000, 275010901}}) {
    uint32_t v = c.level;
    MakeGains(&v, 1, c.target);
    EXPECT_EQ(v, c.gain) << c.level << " " << c.target;  // the last wraps as 32 bits
  }
}

TEST_F(ImageFiles, ShadingSubtractsBlackAppliesGainAndClamps) {
  struct Case { uint32_t sample, gain, black, result; };
  // The result is (sample - black) x gain / 256, held to 0..4095: (1000 - 200) x 384 / 256 = 1200.
  // In the last case the whole value 65836 enters the sum, which exceeds the limit, and the bit
  // above the low 16 is kept in the result.
  for (const Case& c : {Case{100, 256, 110, 0}, Case{4000, 512, 0, 4095},
                        Case{1000, 384, 200, 1200}, Case{0x10000u | 300, 256, 100, 0x10000u | 4095}}) {
    uint32_t s = c.sample, g = c.gain, b = c.black;
    ApplyShading12(&s, &g, &b, 1);
    EXPECT_EQ(s, c.result) << c.sample;
  }
  // A null black table is accepted. The gain of 256 is a factor of 1, so the sample comes back
  // unchanged.
  uint32_t s = 500, g = 256;
  ApplyShading12(&s, &g, nullptr, 1);
  EXPECT_EQ(s, 500u);
}

TEST_F(ImageFiles, TakeAndThePushedBandLeaveTheSourceEmpty) {
  CImage a;
  ASSERT_TRUE(a.Create(10, 10, 3, 8, 1, kPlanesTogether));
  a.SetResolution(300);
  EXPECT_EQ(a.nYResolution, 300);
  // Kept before the push, which clears the image's own pointer. Finding the same address after Pop
  // shows that the pixels changed owner and were not copied.
  uint8_t* pixels = a.lpData;
  CImageBandQueue q;
  ASSERT_TRUE(q.Push(a));
  EXPECT_EQ(a.nWidth, 0);
  EXPECT_EQ(a.lpData, nullptr);
  EXPECT_EQ(a.dwDataSize, 0u);
  // The emptied image goes back to the default plane order too, not just to zero sizes.
  EXPECT_EQ(a.nPlaneOrder, kPlanesPerLine);
  CImage b;
  ASSERT_TRUE(q.Pop(b));
  EXPECT_EQ(b.lpData, pixels);
  EXPECT_EQ(b.nXResolution, 300);
  EXPECT_TRUE(q.IsEmpty());
  EXPECT_EQ(q.nHeight, 0);
}

// The bands are 1, 2 and 3 lines high, so a wrong order or offset would change the page. Their
// heights add up to 6 lines of 4 bytes, hence 24 bytes, and each band's values start at 16 times
// its number.
TEST_F(ImageFiles, AssembleJoinsTheBandsInOrder) {
  CImageBandQueue q;
  for (int band = 0; band < 3; ++band) {
    CMessageImage m(4, 4, band + 1, 8, 1, kPlanesTogether);
    ASSERT_EQ(m.GetType(), kMsgImage);
    for (uint32_t i = 0; i < m.dwDataSize; ++i) m.lpData[i] = uint8_t(band * 16 + i);
    ASSERT_TRUE(q.Push(m));
  }
  EXPECT_EQ(q.GetCount(), 3);
  EXPECT_EQ(q.nHeight, 6);
  EXPECT_EQ(q.dwDataSize, 24u);
  CImage page;
  ASSERT_TRUE(q.Assemble(page));
  ASSERT_EQ(page.dwDataSize, 24u);
  std::vector<uint8_t> want;
  for (int band = 0; band < 3; ++band)
    for (int i = 0; i < 4 * (band + 1); ++i) want.push_back(uint8_t(band * 16 + i));
  EXPECT_EQ(std::vector<uint8_t>(page.lpData, page.lpData + 24), want);
  EXPECT_EQ(page.nLineBytes, 4);
  EXPECT_TRUE(q.IsEmpty());

  // An empty queue is no error: Assemble succeeds and the page has no height.
  CImage empty;
  CImageBandQueue none;
  EXPECT_TRUE(none.Assemble(empty));
  EXPECT_EQ(empty.nHeight, 0);
}

// With planes per line, the given line bytes cover one plane, so the stride is 3 x 5 = 15. With
// planes together, the given 15 bytes already hold all three. Both come to 30 bytes for two lines.
TEST_F(ImageFiles, PlanesOneAfterAnotherGetRoomForEveryPlane) {
  CImage colour;
  ASSERT_TRUE(colour.Create(5, 5, 2, 8, 3, kPlanesPerLine));
  EXPECT_EQ(colour.LineStride(), 15);
  EXPECT_EQ(colour.dwDataSize, 30u);
  CImage like;
  ASSERT_TRUE(like.CreateLike(colour));
  EXPECT_EQ(like.LineStride(), 15);
  EXPECT_EQ(like.dwDataSize, 30u);
  CImage together;
  ASSERT_TRUE(together.Create(5, 15, 2, 8, 3, kPlanesTogether));
  EXPECT_EQ(together.dwDataSize, 30u);
}

// The pixels are numbered 0 to 5 in lines of three, so column 1 holds 1 and 4. A refused image
// must leave the target block empty as well as return false.
TEST_F(ImageFiles, ExtractColumnOnlyFromEightBitGrey) {
  CImage grey;
  ASSERT_TRUE(grey.Create(3, 3, 2, 8, 1, kPlanesTogether));
  for (uint32_t i = 0; i < 6; ++i) grey.lpData[i] = uint8_t(i);
  CMemoryBlock column;
  ASSERT_TRUE(grey.ExtractColumn(column, 1));
  ASSERT_EQ(column.GetSize(), 2u);
  EXPECT_EQ(column.GetData()[0], 1);
  EXPECT_EQ(column.GetData()[1], 4);
  CImage bits;
  ASSERT_TRUE(bits.Create(8, 1, 2, 1, 1, kPlanesTogether));
  CMemoryBlock untouched;
  EXPECT_FALSE(bits.ExtractColumn(untouched, 0));
  EXPECT_EQ(untouched.GetSize(), 0u);
  CImage colour;
  ASSERT_TRUE(colour.Create(3, 3, 2, 8, 3, kPlanesPerLine));
  EXPECT_FALSE(colour.ExtractColumn(untouched, 0));
}

// A BMP row is padded to a multiple of four bytes, so 5 pixels take 8. The headers take 54 bytes
// and the 256 palette entries 1024, which puts the pixels at 1078. The file's first row is the
// image's second line, 15 to 19.
TEST_F(ImageFiles, SaveBmpWritesPaletteRowsBottomUpAndColoursAsBlueGreenRed) {
  // Grey 5 wide: rows of 8 bytes; 1-bit with black as one: white first.
  CImage grey;
  ASSERT_TRUE(grey.Create(5, 5, 2, 8, 1, kPlanesTogether));
  for (uint32_t i = 0; i < 10; ++i) grey.lpData[i] = uint8_t(10 + i);
  ASSERT_TRUE(grey.SaveBmp((Dir() / "g.bmp").c_str()));
  auto g = ReadAll(Dir() / "g.bmp");
  ASSERT_EQ(g.size(), 54u + 1024 + 16);
  EXPECT_EQ(U32(g, 10), 54u + 1024);
  EXPECT_EQ(U32(g, 34), 16u);
  EXPECT_EQ(U32(g, 46), 256u);
  EXPECT_EQ(g[54 + 4 * 200], 200);
  EXPECT_EQ(std::vector<uint8_t>(g.begin() + 1078, g.begin() + 1086),
            (std::vector<uint8_t>{15, 16, 17, 18, 19, 0, 0, 0}));

  CImage bits;
  ASSERT_TRUE(bits.Create(8, 1, 1, 1, 1, kPlanesTogether));
  // With black as one, the palette alone carries the meaning: entry 0 becomes white and entry 1
  // black.
  bits.m_bBlackIsOne = true;
  ASSERT_TRUE(bits.SaveBmp((Dir() / "b.bmp").c_str()));
  auto b = ReadAll(Dir() / "b.bmp");
  EXPECT_EQ(U16(b, 28), 1);
  EXPECT_EQ(U32(b, 54), 0x00FFFFFFu);
  EXPECT_EQ(U32(b, 58), 0u);

  CImage colour;
  ASSERT_TRUE(colour.Create(2, 2, 1, 8, 3, kPlanesPerLine));
  // The first pixel has red 1, green 11 and blue 21, so the file holds 21, 11, 1. Its six bytes
  // are padded to eight.
  const uint8_t planes[] = {1, 2, 11, 12, 21, 22};  // red, green, blue planes
  std::copy(std::begin(planes), std::end(planes), colour.lpData);
  ASSERT_TRUE(colour.SaveBmp((Dir() / "c.bmp").c_str()));
  auto c = ReadAll(Dir() / "c.bmp");
  ASSERT_EQ(c.size(), 54u + 8);
  EXPECT_EQ(std::vector<uint8_t>(c.begin() + 54, c.end()),
            (std::vector<uint8_t>{21, 11, 1, 22, 12, 2, 0, 0}));
}

// The resolution is stored in pixels per metre: 600 / 0.0254 gives 23622. The offsets are the 54
// header bytes plus the palette, 1024 bytes for 8 bits and 8 bytes for 1 bit. Unlike SaveBmp, this
// writer leaves the image size field at 0, which BMP allows for uncompressed data.
TEST_F(ImageFiles, WriteBmpFileTable) {
  struct Case {
    int32_t width, dpi, bits;
    uint32_t offset, row, ppm;
  };
  const uint8_t src[2][8] = {{0xF0, 1, 2, 3, 4, 5, 6, 7}, {0x0F, 9, 10, 11, 12, 13, 14, 15}};
  for (const Case& c : {Case{2, 600, 24, 54, 8, 23622}, Case{5, 300, 8, 1078, 8, 11811},
                        Case{9, 200, 1, 62, 4, 7874}}) {
    auto path = Dir() / ("w" + std::to_string(c.bits) + ".bmp");
    // Lines 8 bytes apart, two lines: no row reads past its line.
    ASSERT_EQ(WriteBmpFile(path.c_str(), &src[0][0], c.width, 2, c.dpi, c.bits, 8), 0);
    auto f = ReadAll(path);
    ASSERT_EQ(f.size(), c.offset + 2 * c.row) << c.bits;
    EXPECT_EQ(U32(f, 2), f.size());
    EXPECT_EQ(U32(f, 10), c.offset);
    EXPECT_EQ(U32(f, 38), c.ppm);
    EXPECT_EQ(U32(f, 42), c.ppm);
    EXPECT_EQ(U32(f, 34), 0u);
    // The bottom row first.
    if (c.bits == 24) {
      EXPECT_EQ(std::vector<uint8_t>(f.begin() + 54, f.begin() + 62),
                (std::vector<uint8_t>{0x0F, 9, 10, 11, 12, 13, 0, 0}));
    }
    if (c.bits == 8) {
      EXPECT_EQ(std::vector<uint8_t>(f.begin() + 1078, f.begin() + 1086),
                (std::vector<uint8_t>{0x0F, 9, 10, 11, 12, 0, 0, 0}));
    }
    // Here palette entry 1 is white and the bits are inverted to match: the second line's 0x0F and
    // 9 are stored as 0xF0 and 0xF6. Nine pixels need two bytes, padded to four.
    if (c.bits == 1) {
      EXPECT_EQ(U32(f, 58), 0x00FFFFFFu);
      EXPECT_EQ(std::vector<uint8_t>(f.begin() + 62, f.begin() + 66),
                (std::vector<uint8_t>{0xF0, 0xF6, 0, 0}));
    }
  }
}

TEST_F(ImageFiles, AFileThatCannotBeWrittenLeavesNothingBehind) {
  const uint8_t line[4] = {};
  // Other bit counts and a missing folder: -1, no file.
  EXPECT_EQ(WriteBmpFile((Dir() / "x4.bmp").c_str(), line, 4, 1, 300, 4, 4), -1);
  EXPECT_FALSE(std::filesystem::exists(Dir() / "x4.bmp"));
  EXPECT_EQ(WriteBmpFile((Dir() / "none" / "x.bmp").c_str(), line, 4, 1, 300, 8, 4), -1);
  CImage grey;
  ASSERT_TRUE(grey.Create(4, 4, 1, 8, 1, kPlanesTogether));
  EXPECT_FALSE(grey.SaveBmp((Dir() / "none" / "g.bmp").c_str()));
  // Nothing is left of them: neither the file nor a temporary.
  EXPECT_TRUE(std::filesystem::is_empty(Dir()));
}

}  // namespace
