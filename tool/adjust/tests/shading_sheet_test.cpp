// The shading-sheet test's arithmetic: levels, matching, the device's
// layout, the correction and the BMP.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "Scanner/CmdError.h"
#include "adjust/Raw12.h"
#include "adjust/ShadingSheet.h"
#include "platform/folders.h"
#include "test_support.h"

namespace shading_sheet_test {

CSumBuf ValuesOf(const std::vector<uint32_t>& v) {
  CSumBuf b(static_cast<int>(v.size()));
  for (size_t i = 0; i < v.size(); ++i) b[static_cast<int>(i)] = v[i];
  return b;
}

std::vector<uint32_t> Vector(const CSumBuf& b) {
  return std::vector<uint32_t>(b.GetData(), b.GetData() + b.GetSize());
}

std::filesystem::path FreshFolder(const std::string& name) {
  const auto folder = platform::FolderPath(platform::Folder::Temp) / name;
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

std::string CommandErrorText(const std::function<void()>& run) {
  try {
    run();
  } catch (CCmdError* e) {
    CCmdErrorPtr owned(e);
    return e->GetErrorText();
  }
  return "no error";
}

TEST(ShadingSheet, ALevelIsTheMeanOfItsScansSizedToTheFirst) {
  std::vector<CSumBuf> scans;
  for (uint32_t k = 0; k < 40; ++k) scans.push_back(ValuesOf({100 + k, 7, 1}));
  scans[3] = ValuesOf({100, 7, 1, 999});  // longer: its extra element is not taken
  scans[5] = ValuesOf({100});             // shorter: adds what it has
  const CSumBuf level = AverageLevelScans(scans);
  // 100 .. 139 but for 103 and 105 made 100: (4780 - 8) / 40.
  EXPECT_EQ(Vector(level), (std::vector<uint32_t>{119, 6, 0}));
  EXPECT_EQ(AverageLevelScans({}).GetSize(), 0);
}

TEST(ShadingSheet, TheBackIsMatchedToTheFrontAndAZeroWhiteKeepsItsElement) {
  CSumBuf after = ValuesOf({2000, 0, 3000, 1500, 1000});
  const CSumBuf with = ValuesOf({2100, 2000, 2999, 4500});
  MatchBackToFront(after, with, 4);
  EXPECT_EQ(Vector(after), (std::vector<uint32_t>{2100, 0, 2999, 4500, 1000}));
  CSumBuf shorter = ValuesOf({10, 10, 10});
  MatchBackToFront(shorter, ValuesOf({20, 30, 40}), 2);  // the black's size counts
  EXPECT_EQ(Vector(shorter), (std::vector<uint32_t>{20, 30, 10}));
}

TEST(ShadingSheet, FixedValuesSetTheCurrentGainsOffsetsAndLeds) {
  tagSETTING r{};
  for (auto& e : r.gain) std::fill(e.b, e.b + 9, 9);
  SetFixedAdjustValues(r);
  const std::vector<uint8_t> gains(r.gain[kEntryCurrent].b, r.gain[kEntryCurrent].b + 9);
  const std::vector<uint8_t> offsets(r.offset[kEntryCurrent].b, r.offset[kEntryCurrent].b + 9);
  EXPECT_EQ(gains, (std::vector<uint8_t>{9, 9, 9, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(offsets, (std::vector<uint8_t>{0, 0, 0, 157, 132, 85, 157, 132, 85}));
  EXPECT_EQ(r.gain[kEntryGray].b[3], 9);
  for (int g : {kGroupCurrentFront, kGroupCurrentBack}) {
    EXPECT_EQ(r.group[g].w[0], 290);
    EXPECT_EQ(r.group[g].w[1], 407);
    EXPECT_EQ(r.group[g].w[2], 232);
    EXPECT_EQ(r.group[g].w[3], 0);
  }
  EXPECT_EQ(r.group[kGroupGrayFront].w[0], 0);
}

// Each position of the full width takes the pixel the device's layout puts
// there: the positions the chip joints lose (the first and last eleven at
// 300 dpi, 234 at the middle chip's start) take the nearest of their chip;
// the others are numbered as the dummy-free table numbers them (keep 0,
// drop 11, keep 925, drop 234, keep 1627, drop 11).
TEST(ShadingSheet, EachPositionTakesThePixelTheDevicesLayoutPutsThere) {
  struct Case { int32_t dpi; uint32_t position; int32_t pixel; };
  for (const Case& c : {Case{300, 0, 0}, Case{300, 10, 0}, Case{300, 11, 0}, Case{300, 935, 924},
                        Case{300, 936, 925}, Case{300, 1169, 925}, Case{300, 1170, 925},
                        Case{300, 1871, 1626}, Case{300, 1872, 1627}, Case{300, 2796, 2551},
                        Case{300, 2807, 2551}, Case{300, 2808, -1}, Case{600, 21, 0},
                        Case{600, 22, 0}, Case{600, 2339, 1850}, Case{600, 2340, 1850},
                        Case{600, 5615, 5103}})
    EXPECT_EQ(ReferencePixel(c.dpi, c.position), c.pixel) << c.dpi << " " << c.position;
  for (int32_t dpi : {300, 600}) {
    const RawGeometry g = RawGeometryFor(dpi);
    const uint32_t T = g.steps;
    int32_t kept = 0;
    for (uint32_t x = 0; x < 3 * T; ++x) {
      const bool lost = x < g.lost[0] || (x >= T && x < T + g.lost[1]) || x >= 3 * T - g.lost[2];
      if (lost) continue;
      ASSERT_EQ(ReferencePixel(dpi, x), kept) << dpi << " " << x;
      ++kept;
    }
    EXPECT_EQ(kept, int32_t(g.pixels));
  }
}

// The pixels a line puts in order are those the adjustment's placing of
// the device's streams puts there, at the full width.
TEST(ShadingSheet, LinesAreOrderedByTheDevicesStreams) {
  for (bool duplex : {false, true})
    for (int32_t dpi : {300, 600}) {
      SCOPED_TRACE(std::to_string(dpi) + (duplex ? " duplex" : " simplex"));
      const RawGeometry g = RawGeometryFor(dpi);
      const size_t W = 3 * g.steps, sides = duplex ? 2 : 1;
      std::vector<uint8_t> raw(sides * W);
      for (size_t i = 0; i < raw.size(); ++i) raw[i] = uint8_t(i * 7 + i / 251);
      std::vector<uint8_t> placed(sides * g.pixels), ordered(sides * W);
      PlaceRawLine(placed.data(), raw.data(), dpi, duplex);
      ReorderShadingLine(ordered.data(), raw.data(), dpi, duplex, false);
      for (size_t side = 0; side < sides; ++side)
        for (uint32_t x = 0; x < W; ++x) {
          const bool lost = x < g.lost[0] || (x >= g.steps && x < g.steps + g.lost[1]) || x >= W - g.lost[2];
          if (lost) continue;
          ASSERT_EQ(ordered[side * W + x], placed[side * g.pixels + size_t(ReferencePixel(dpi, x))])
              << side << " " << x;
        }
    }
  // One side: the first step's three samples go to the middle, right and
  // left chips' last pixels, in that order.
  std::vector<uint8_t> raw(2808, 0), out(2808, 0);
  raw[0] = 1, raw[1] = 2, raw[2] = 3;
  ReorderShadingLine(out.data(), raw.data(), 300, false, false);
  EXPECT_EQ(out[1871], 1);
  EXPECT_EQ(out[2807], 2);
  EXPECT_EQ(out[935], 3);
  // Colour: each plane ordered so, a pixel's bytes the third plane first.
  std::vector<uint8_t> colour(3 * 2808, 0), pixels(3 * 2808, 0);
  colour[0] = 10, colour[2808] = 20, colour[2 * 2808] = 30;
  ReorderShadingLine(pixels.data(), colour.data(), 300, false, true);
  EXPECT_EQ(pixels[3 * 1871 + 0], 30);
  EXPECT_EQ(pixels[3 * 1871 + 1], 20);
  EXPECT_EQ(pixels[3 * 1871 + 2], 10);
}

TEST(ShadingSheet, EachPixelIsCorrectedWithItsOwnReference) {
  const uint32_t n = 2552;
  CSumBuf white(2 * n), black(2 * n);
  for (uint32_t i = 0; i < 2 * n; ++i) white[int(i)] = 1000 + i, black[int(i)] = 160;
  black[int(n + 5)] = 1160;  // back pixel 5: white equal to black
  white[int(n + 5)] = 1160;
  std::vector<uint8_t> line(2 * 2808, 100);
  const ShadingReferences refs{&white, &black};
  std::vector<uint8_t> corrected = line;
  CorrectShadingLine(corrected.data(), 300, true, false, refs);
  auto expect = [&](size_t at, uint32_t ref) {
    const double v = (line[at] - 160 * 0.0625) * 3000.0 / double(1000 + ref - 160);
    return uint8_t(v > 255 ? 255 : v);
  };
  EXPECT_EQ(corrected[0], expect(0, 0));           // lost: the chip's nearest pixel
  EXPECT_EQ(corrected[11], expect(11, 0));
  EXPECT_EQ(corrected[500], expect(500, 489));
  EXPECT_EQ(corrected[1500], expect(1500, 1500 - 245));
  EXPECT_EQ(corrected[2808 + 100], expect(2808 + 100, n + 89));
  // Back pixel 5 (position 16): white equal to black, 255 above a
  // sixteenth of the black, 0 below.
  std::vector<uint8_t> flat(2 * 2808, 100);
  flat[2808 + 16] = 80;
  CorrectShadingLine(flat.data(), 300, true, false, refs);
  EXPECT_EQ(flat[2808 + 16], 255);
  flat.assign(2 * 2808, 100);
  flat[2808 + 16] = 70;
  CorrectShadingLine(flat.data(), 300, true, false, refs);
  EXPECT_EQ(flat[2808 + 16], 0);
  // References for the front only leave the back as it was; none leave all.
  const CSumBuf frontWhite = ValuesOf(std::vector<uint32_t>(n, 2000));
  const CSumBuf frontBlack = ValuesOf(std::vector<uint32_t>(n, 0));
  std::vector<uint8_t> half(2 * 2808, 100);
  CorrectShadingLine(half.data(), 300, true, false, {&frontWhite, &frontBlack});
  EXPECT_EQ(half[500], 150);
  EXPECT_EQ(half[2808 + 500], 100);
  std::vector<uint8_t> none(2 * 2808, 100);
  CorrectShadingLine(none.data(), 300, true, false, {});
  EXPECT_EQ(none, std::vector<uint8_t>(2 * 2808, 100));
}

TEST(ShadingSheet, OutsideReferencesAreReadUpToTheirFirstNonNumber) {
  const auto folder = FreshFolder("shading-refs");
  CSumBuf v;
  EXPECT_FALSE(ReadReferenceText(folder / "white.txt", v, 100));
  vxtest::WriteFile(folder / "white.txt", "12\n-5\n 7 x 9\n");
  ASSERT_TRUE(ReadReferenceText(folder / "white.txt", v, 100));
  EXPECT_EQ(Vector(v), (std::vector<uint32_t>{12, 0xFFFFFFFBu, 7}));
  ASSERT_TRUE(ReadReferenceText(folder / "white.txt", v, 2));
  EXPECT_EQ(Vector(v), (std::vector<uint32_t>{12, 0xFFFFFFFBu}));
  // A pipe someone left under the name is not read (nor waited on).
  ASSERT_EQ(::mkfifo((folder / "black.txt").c_str(), 0600), 0);
  EXPECT_FALSE(ReadReferenceText(folder / "black.txt", v, 100));
  std::filesystem::create_directory(folder / "dir.txt");
  EXPECT_FALSE(ReadReferenceText(folder / "dir.txt", v, 100));
}

tagSETTING Record(bool duplex, bool colour, int32_t lines) {
  tagSETTING r{};
  r.duplex = duplex ? 1 : 0;
  r.xResolution = r.yResolution = 300;
  r.width = 2808;
  r.bitsPerPixel = 8;
  r.samplesPerPixel = colour ? 3 : 1;
  r.lineBytes = (colour ? 3 : 1) * (duplex ? 2 : 1) * 2808;
  r.length = lines;
  return r;
}

TEST(ShadingSheet, TheSaveRefusesDataThatDoNotFitItsVariant) {
  const std::string path = (FreshFolder("shading-bad") / "out.bmp").string();
  const size_t L = 2 * 2808;
  struct Case { const char* what; tagSETTING record; bool colour, duplex; size_t bytes; const char* text; };
  tagSETTING full = Record(true, false, 20);
  full.fullLength = 1;
  tagSETTING empty = Record(true, false, 0);
  for (const Case& c : {Case{"grey record, colour save", Record(true, false, 2), true, true, 2 * L, kShadingInvalid},
                        Case{"one side saved as two", Record(false, false, 2), false, true, 2 * L, kShadingInvalid},
                        Case{"ten lines and a half", Record(true, false, 10), false, true, 10 * L + L / 2, kShadingBadLength},
                        Case{"fewer lines than asked", Record(true, false, 12), false, true, 10 * L, kShadingBadLength},
                        Case{"no data at all", empty, false, true, 0, kShadingNoMemory}}) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> data(c.bytes, 100);
    EXPECT_EQ(CommandErrorText([&] { SaveShadingImage(path, data, c.record, c.colour, c.duplex, {}); }), c.text);
    EXPECT_FALSE(std::filesystem::exists(path));
  }
  // Full length takes what came.
  std::vector<uint8_t> data(10 * L, 100);
  EXPECT_EQ(CommandErrorText([&] { SaveShadingImage(path, data, full, false, true, {}); }), "no error");
  EXPECT_TRUE(std::filesystem::exists(path));
}

uint32_t Le32(const std::string& b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
         uint32_t(uint8_t(b[at + 3])) << 24;
}

TEST(ShadingSheet, TwoSidesMakeABmpTwiceTheFullWidthInPixelOrder) {
  const std::string path = (FreshFolder("shading-bmp") / "scan.bmp").string();
  const size_t L = 2 * 2808;
  std::vector<uint8_t> data(4 * L, 0);
  for (size_t line = 0; line < 4; ++line) data[line * L + 0] = uint8_t(10 + line);  // front right chip's last pixel
  SaveShadingImage(path, data, Record(true, false, 4), false, true, {});
  const std::string bmp = vxtest::ReadFile(path);
  ASSERT_GT(bmp.size(), 1078u);
  EXPECT_EQ(Le32(bmp, 18), 5616u);  // width
  EXPECT_EQ(Le32(bmp, 22), 4u);     // height
  EXPECT_EQ(uint8_t(bmp[28]), 8);
  const size_t bits = Le32(bmp, 10);
  // Bottom-up: the file's first row is the last line.
  EXPECT_EQ(uint8_t(bmp[bits + 2807]), 13);
  EXPECT_EQ(uint8_t(bmp[bits + 3 * 5616 + 2807]), 10);
  EXPECT_EQ(uint8_t(bmp[bits + 2806]), 0);
}

}  // namespace shading_sheet_test
