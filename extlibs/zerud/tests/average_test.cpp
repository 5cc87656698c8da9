// The averaging filter: a sample becomes the weighted mean of its 3 x 3
// neighbourhood, each colour on its own; a page in pieces comes out as the
// whole page.
#include <gtest/gtest.h>

#include <vector>

#include "extlibs/zerud.h"
#include "scan_canvas.h"

namespace average_test {

using zerudtest::Image;

void Whole(Image& im, int32_t value) {
  ZerudAvgParam p{sizeof p, value, 0, 0};
  ZerudImageInfo a = *im.Info(), b = a;
  ASSERT_EQ(AvgFilter(&a, &b, &p), kZerudOk);
}

TEST(ZerudAverage, ASpeckSpreadsOverItsNeighboursByTheWeight) {
  struct Case {
    int32_t value;
    uint8_t centre, beside, far;
  };
  // A 90 speck on 0: the mean of nine is 10 at the speck and beside it;
  // weighing the speck 8 keeps (8 x 90 + 8) / 16 = 45 and gives its
  // neighbours (90 + 8) / 16 = 6.
  for (const Case& c : {Case{1, 10, 10, 0}, Case{8, 45, 6, 0}}) {
    Image im = Image::Make(5, 5, 8, 1);
    im.Row(2)[2] = 90;
    Whole(im, c.value);
    EXPECT_EQ(im.Row(2)[2], c.centre) << c.value;
    EXPECT_EQ(im.Row(1)[3], c.beside) << c.value;
    EXPECT_EQ(im.Row(2)[1], c.beside) << c.value;
    EXPECT_EQ(im.Row(0)[0], c.far) << c.value;
    EXPECT_EQ(im.Row(4)[2], c.far) << c.value;
  }
}

TEST(ZerudAverage, AnEdgeRepeatsItsOutermostLineAndColumn) {
  // A dark first column: at the page's left edge the repeated column
  // counts twice, so the corner gets (3 x 2 x 0 + 3 x 200) / 9 ... rounded.
  Image im = Image::Make(4, 3, 8, 1);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) im.Row(y)[x] = x == 0 ? 0 : 200;
  Whole(im, 1);
  for (int y = 0; y < 3; ++y) {
    EXPECT_EQ(im.Row(y)[0], (3 * 200 + 4) / 9) << y;  // 0, 0, 200 across, every line alike
    EXPECT_EQ(im.Row(y)[1], (6 * 200 + 4) / 9) << y;
    EXPECT_EQ(im.Row(y)[3], 200) << y;
  }
}

TEST(ZerudAverage, EachColourOnItsOwn) {
  for (bool planar : {false, true}) {
    Image im = Image::Make(5, 5, 8, 3, planar);
    for (int y = 0; y < 5; ++y)
      for (int plane = 0; plane < 3; ++plane)
        for (int x = 0; x < 5; ++x) {
          uint8_t* row = im.Row(y, planar ? plane : 0);
          (planar ? row[x] : row[3 * x + plane]) = uint8_t(40 + 60 * plane);
        }
    (planar ? im.Row(2, 0)[2] : im.Row(2)[6]) = 220;  // a red speck
    Whole(im, 1);
    for (int y = 0; y < 5; ++y)
      for (int plane = 0; plane < 3; ++plane)
        for (int x = 0; x < 5; ++x) {
          const uint8_t* row = im.Row(y, planar ? plane : 0);
          const bool near = plane == 0 && x >= 1 && x <= 3 && y >= 1 && y <= 3;
          EXPECT_EQ(planar ? row[x] : row[3 * x + plane], near ? (8 * 40 + 220 + 4) / 9 : 40 + 60 * plane)
              << "planar " << planar << " plane " << plane << " at " << x << "," << y;
        }
  }
}

TEST(ZerudAverage, PiecesGiveTheWholePageResult) {
  Image page = Image::Make(11, 9, 8, 1);
  uint32_t seed = 99;
  for (uint8_t& b : page.bytes) {
    seed = seed * 1103515245 + 12345;
    b = uint8_t(seed >> 24);
  }
  Image whole = page;
  Whole(whole, 2);
  const size_t lineBytes = size_t(page.info.bytesPerLine);
  ZerudAvgParam p{sizeof p, 2, 0, 0};
  std::vector<uint8_t> out;
  ZerudImageInfo a = page.Piece(0, 4), b = a;
  ASSERT_EQ(AvgFilterStart(&a, &b, &p), kZerudOk);
  EXPECT_EQ(a.lines, 3) << "one line held back";
  out.insert(out.end(), a.data, a.data + lineBytes * size_t(a.lines));
  ZerudImageInfo c = page.Piece(4, 3), d = c;
  ASSERT_EQ(AvgFilterCont(&c, &d, &p), kZerudOk);
  out.insert(out.end(), c.data, c.data + lineBytes * size_t(c.lines));
  ZerudImageInfo last = page.Piece(7, 2);
  Image rest = Image::Make(11, 3, 8, 1);
  ASSERT_EQ(AvgFilterEnd(rest.Info(), &last, &p), kZerudOk);
  EXPECT_EQ(p.state, 0u);
  out.insert(out.end(), rest.bytes.begin(), rest.bytes.end());
  EXPECT_EQ(out, whole.bytes);
}

TEST(ZerudAverage, RefusesWeightsOutsideItsRangeAndReleasesAPage) {
  Image im = Image::Make(6, 4, 8, 1);
  for (int32_t value : {0, -1, 17}) {
    ZerudAvgParam p{sizeof p, value, 0, 0};
    ZerudImageInfo a = *im.Info(), b = a;
    EXPECT_EQ(AvgFilter(&a, &b, &p), kZerudBadBlock) << value;
    EXPECT_EQ(IpGetLastError(), kZerudBadBlock);
  }
  ZerudAvgParam p{sizeof p, 1, 0, 0};
  ZerudImageInfo a = *im.Info(), b = a;
  ASSERT_EQ(AvgFilterStart(&a, &b, &p), kZerudOk);
  EXPECT_NE(p.state, 0u);
  EXPECT_EQ(ReleaseAvgFilterHandle(&p), kZerudOk);
  EXPECT_EQ(p.state, 0u);
  EXPECT_EQ(AvgFilterCont(&a, &b, &p), kZerudBadState) << "the page was released";
}

}  // namespace average_test
