// The median filter: specks and scattered dots go, edges and lines two
// pixels across stay, each colour on its own; a page in pieces comes out as
// the whole page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extlibs/zerud.h"
#include "scan_canvas.h"

namespace median_test {

using zerudtest::Image;

// A grey picture from rows of digits: '0'..'9' are levels 0, 28, .., 252,
// '.' paper (255).
Image Picture(const std::vector<std::string>& rows) {
  // The width comes from the first row, so a picture needs at least one row, and the others must
  // be just as long.
  Image im = Image::Make(int(rows[0].size()), int(rows.size()), 8, 1);
  // The highest digit gives 9 * 28 = 252, so even the lightest digit stays distinct from paper at
  // 255.
  for (size_t y = 0; y < rows.size(); ++y)
    for (size_t x = 0; x < rows[y].size(); ++x)
      im.Row(int(y))[x] = rows[y][x] == '.' ? 255 : uint8_t((rows[y][x] - '0') * 28);
  return im;
}

// Reverses Picture so that a result can be compared as text. The division rounds down, so 112 to
// 139 all read as '4'; only the levels Picture writes come back exactly.
std::vector<std::string> Rows(Image& im) {
  std::vector<std::string> rows;
  for (int y = 0; y < im.info.lines; ++y) {
    std::string row;
    for (int x = 0; x < im.info.width; ++x) {
      const uint8_t v = im.Row(y)[x];
      row += v == 255 ? '.' : char('0' + v / 28);
    }
    rows.push_back(row);
  }
  return rows;
}

// Filters the image in place: both descriptors are copies of the same one, so source and
// destination share their pixels. A failed ASSERT leaves only this helper, and the calling test
// goes on to compare.
void Whole(Image& im) {
  ZerudMedianParam p{sizeof p, 0, 0, 0};
  ZerudImageInfo a = *im.Info(), b = a;
  ASSERT_EQ(MedianFunc(&a, &b, &p), kZerudOk);
}

// The expected pictures agree with a median over a pixel and its eight neighbours, where five of
// nine decide. A hair line fills 3 of 9 and goes, a bar two wide fills 6 and stays, and a block's
// corner has 4 and turns to paper. The bar also keeps its first and last rows, so what lies beyond
// the page must not count as paper.
TEST(ZerudMedian, SpecksGoAndShapesStay) {
  struct Case {
    const char* name;
    std::vector<std::string> in, out;
  } cases[] = {
      {"a lone dark speck", {".....", ".....", "..0..", ".....", "....."},
       {".....", ".....", ".....", ".....", "....."}},
      {"a lone light speck in ink", {"00000", "00000", "00.00", "00000", "00000"},
       {"00000", "00000", "00000", "00000", "00000"}},
      {"a bar two pixels wide", {"..00..", "..00..", "..00..", "..00..", "..00.."},
       {"..00..", "..00..", "..00..", "..00..", "..00.."}},
      {"a hair line one pixel wide", {"..0...", "..0...", "..0...", "..0..."},
       {"......", "......", "......", "......"}},
      {"a step", {"...444", "...444", "...444"}, {"...444", "...444", "...444"}},
      {"a block keeps its body, loses its corners' spurs",
       {"......", ".0000.", ".0000.", ".0000.", ".0000.", "......"},
       {"......", "..00..", ".0000.", ".0000.", "..00..", "......"}},
  };
  for (const Case& c : cases) {
    Image im = Picture(c.in);
    Whole(im);
    EXPECT_EQ(Rows(im), c.out) << c.name;
  }
}

TEST(ZerudMedian, EachColourOnItsOwn) {
  // Both layouts hold the same levels, 40, 100 and 160, so a filter that mixed samples of
  // different colours would show up as a wrong level.
  for (bool planar : {false, true}) {
    Image im = Image::Make(5, 5, 8, 3, planar);
    for (int y = 0; y < 5; ++y)
      for (int plane = 0; plane < 3; ++plane)
        for (int x = 0; x < 5; ++x) {
          // A planar image has a row for each colour; otherwise the three samples of a pixel lie
          // side by side, so red of pixel 2 is at 3 * 2 + 0 = 6.
          uint8_t* row = im.Row(y, planar ? plane : 0);
          (planar ? row[x] : row[3 * x + plane]) = uint8_t(40 + 60 * plane);
        }
    // A red speck in the middle: red alone is disturbed.
    (planar ? im.Row(2, 0)[2] : im.Row(2)[6]) = 250;
    Whole(im);
    // The speck must be gone from red, and green and blue must be as they were, so the flat levels
    // are expected everywhere.
    for (int y = 0; y < 5; ++y)
      for (int plane = 0; plane < 3; ++plane)
        for (int x = 0; x < 5; ++x) {
          const uint8_t* row = im.Row(y, planar ? plane : 0);
          EXPECT_EQ(planar ? row[x] : row[3 * x + plane], 40 + 60 * plane)
              << "planar " << planar << " plane " << plane << " at " << x << "," << y;
        }
  }
}

// The fixed seed gives the same noise in each run. The whole buffer is filled, including any
// padding at the row ends.
Image Noise(int w, int h, int samples, bool planar) {
  Image im = Image::Make(w, h, 8, samples, planar);
  uint32_t seed = 777;
  for (uint8_t& b : im.bytes) {
    seed = seed * 1103515245 + 12345;
    // The top byte is taken because the low bits of such a generator repeat after short periods.
    b = uint8_t(seed >> 24);
  }
  return im;
}

TEST(ZerudMedian, PiecesGiveTheWholePageResult) {
  for (int samples : {1, 3}) {
    // Each list must add up to the page's 22 lines. They cover a first piece of a single line, an
    // empty piece in the middle and a last piece of a single line.
    for (const std::vector<int>& cuts : {std::vector<int>{1, 1, 20}, std::vector<int>{7, 0, 8, 7},
                                         std::vector<int>{21, 1}}) {
      Image page = Noise(23, 22, samples, false);
      // The reference is made from a copy, since Whole filters in place and the pieces below need
      // the unfiltered page.
      Image whole = page;
      Whole(whole);
      const size_t lineBytes = size_t(page.info.bytesPerLine);
      std::vector<uint8_t> out;
      ZerudMedianParam p{sizeof p, 0, 0, 0};
      int first = 0, held = 0;
      // The last cut is left out here because it goes to MedianFuncFinish.
      for (size_t i = 0; i + 1 < cuts.size(); ++i) {
        ZerudImageInfo a = page.Piece(first, cuts[i]), b = a;
        const bool start = i == 0;
        ASSERT_EQ(start ? MedianFuncStart(&a, &b, &p) : MedianFuncCont(&a, &b, &p), kZerudOk);
        // After the call a.lines counts the finished lines, while b.lines is still the count given
        // in. With a first cut of 7, 6 lines come out and 1 is held; with a first cut of 1, none
        // come out yet.
        if (start) held = b.lines - a.lines;
        out.insert(out.end(), a.data, a.data + lineBytes * size_t(a.lines));
        first += cuts[i];
      }
      EXPECT_EQ(held, 1) << "one line held back";
      // The last piece goes into a raster of its own with the held line.
      ZerudImageInfo last = page.Piece(first, cuts.back());
      // The finish puts out the held line as well as its own. For the cuts 7, 0, 8, 7 the calls
      // give 6 + 0 + 8 + 8 = 22 lines.
      Image rest = Image::Make(page.info.width, held + cuts.back(), 8, samples);
      ASSERT_EQ(MedianFuncFinish(rest.Info(), &last, &p), kZerudOk);
      EXPECT_EQ(rest.info.lines, held + cuts.back());
      EXPECT_EQ(p.state, 0u);
      out.insert(out.end(), rest.bytes.begin(), rest.bytes.end());
      EXPECT_EQ(out, whole.bytes) << samples << " samples, first cut " << cuts[0];
    }
  }
}

TEST(ZerudMedian, ProtocolFaultsAndBiLevelPages) {
  Image page = Noise(8, 6, 1, false);
  ZerudMedianParam p{sizeof p, 0, 0, 0};
  ZerudImageInfo a = *page.Info(), b = a;
  EXPECT_EQ(MedianFuncCont(&a, &b, &p), kZerudBadState) << "no page started";
  EXPECT_EQ(IpGetLastError(), kZerudBadState);
  ASSERT_EQ(MedianFuncStart(&a, &b, &p), kZerudOk);
  EXPECT_NE(p.state, 0u);
  // Fresh descriptors are needed because the start has changed the line count in a. Finishing
  // these 6 lines in place would take room for 7.
  ZerudImageInfo c = *page.Info(), d = c;
  EXPECT_EQ(MedianFuncFinish(&c, &d, &p), kZerudTooSmall) << "no room for the held line in place";
  ZerudEdgeParam edge{sizeof edge, 3, p.state, 0};
  EXPECT_EQ(EdgeFuncContEx(&a, &b, &edge), kZerudBadState) << "a median handle is no edge handle";
  EXPECT_EQ(ReleaseMedianFuncHandle(&p), kZerudOk);
  EXPECT_EQ(p.state, 0u);
  EXPECT_EQ(MedianFuncCont(&a, &b, &p), kZerudBadState);
  // A bi-level page passes unchanged and holds nothing.
  Image bw = Image::Make(16, 4, 1, 1);
  // The byte 0x5A is 01011010, with columns one pixel wide that a median would change, so equal
  // bytes prove that the filter left the page alone.
  std::fill(bw.bytes.begin(), bw.bytes.end(), uint8_t(0x5A));
  const std::vector<uint8_t> before = bw.bytes;
  ZerudImageInfo e = *bw.Info(), f = e;
  EXPECT_EQ(MedianFuncStart(&e, &f, &p), kZerudOk);
  EXPECT_EQ(e.lines, 4);
  EXPECT_EQ(p.state, 0u);
  EXPECT_EQ(bw.bytes, before);
  EXPECT_EQ(CreateMedianFuncHandle(&p), kZerudOk);
}

}  // namespace median_test
