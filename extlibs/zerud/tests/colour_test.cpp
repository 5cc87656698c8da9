// Colour-or-grey detection on generated sheets: their colour fronts come
// out colour, the same fronts turned grey come out grey.
#include <gtest/gtest.h>

#include "devsim/sheet.h"
#include "extlibs/zerud.h"
#include "scan_canvas.h"

namespace colour_test {

using zerudtest::Image;

ZerudColorOrGrayParam Block(int mode, int level, int amount) {
  ZerudColorOrGrayParam p{};
  p.size = sizeof p;
  p.mode = mode;
  p.threshold1 = level;
  p.threshold2 = amount;
  p.one = 1;
  return p;
}

// The detector's calls: start with the page's size, pieces, the last piece.
ZerudColorOrGrayParam Detect(Image& page, ZerudColorOrGrayParam p, int pieceLines) {
  p.width = page.info.width;
  p.length = page.info.lines;
  p.xResolution = p.yResolution = page.info.xResolution;
  p.phase = kZerudColorInit;
  EXPECT_EQ(IsColorImage(nullptr, &p), kZerudOk);
  const int h = page.info.lines;
  for (int first = 0; first < h; first += pieceLines) {
    ZerudImageInfo piece = page.Piece(first, std::min(pieceLines, h - first));
    p.phase = kZerudColorPiece;
    EXPECT_EQ(IsColorImage(&piece, &p), kZerudOk);
  }
  ZerudImageInfo empty{};
  empty.size = sizeof empty;
  p.phase = kZerudColorLast;
  EXPECT_EQ(IsColorImage(&empty, &p), kZerudOk) << "an empty last piece";
  EXPECT_EQ(p.state, 0u);
  return p;
}

// A table like the model's: a spread above it counts as colour.
ZerudColorOrGrayParam TableBlock() {
  ZerudColorOrGrayParam p = Block(3, 2, 2);
  for (int i = 0; i < 256; ++i) p.table[i] = uint8_t(22 * i / 255);
  return p;
}

TEST(ZerudColourOrGrey, GeneratedSheetsInColourAndInGrey) {
  for (uint32_t index = 0; index < 6; ++index) {
    devsim::Sheet sheet = devsim::GenerateSheet(11, index);
    SCOPED_TRACE(sheet.truth.paper);
    for (const ZerudColorOrGrayParam& block : {Block(2, 2, 2), TableBlock()}) {
      zerudtest::ScanOptions colour;
      Image scan = zerudtest::ScanFront(sheet, colour);
      const ZerudColorOrGrayParam c = Detect(scan, block, 64);
      EXPECT_EQ(c.result, 1);
      EXPECT_GT(c.colorLines, 50);
      zerudtest::ScanOptions grey;
      grey.grey = true;
      Image greyScan = zerudtest::ScanFront(sheet, grey);
      const ZerudColorOrGrayParam g = Detect(greyScan, block, 64);
      EXPECT_EQ(g.result, 0);
      EXPECT_EQ(g.colorLines, 0);
    }
  }
}

TEST(ZerudColourOrGrey, LineSequentialWholeImageAndTheAmountNeeded) {
  // A grey page with a few lines of pale red in one row of planes.
  Image page = Image::Make(300, 100, 8, 3, true);
  for (int y = 0; y < 100; ++y)
    for (int k = 0; k < 3; ++k) std::fill_n(page.Row(y, k), 300, uint8_t(200));
  for (int y = 40; y < 44; ++y) std::fill_n(page.Row(y, 0) + 100, 20, uint8_t(250));
  ZerudColorOrGrayParam p = Block(2, 2, 1);  // 1 x 300 / 100: three lines needed
  p.width = 300;
  p.length = 100;
  p.xResolution = p.yResolution = 300;
  p.phase = kZerudColorWhole;
  ASSERT_EQ(IsColorImage(page.Info(), &p), kZerudOk);
  EXPECT_EQ(p.colorLines, 4);
  EXPECT_EQ(p.result, 1);
  p.threshold2 = 2;  // six lines needed
  ASSERT_EQ(IsColorImage(page.Info(), &p), kZerudOk);
  EXPECT_EQ(p.colorLines, 4);
  EXPECT_EQ(p.result, 0);
  p.threshold1 = 7;  // spread 50 at 250 is below level 7's limit
  p.threshold2 = 1;
  ASSERT_EQ(IsColorImage(page.Info(), &p), kZerudOk);
  EXPECT_EQ(p.colorLines, 0);
}

TEST(ZerudColourOrGrey, OutOfOrderAndBadBlocks) {
  Image page = Image::Make(10, 10, 8, 3);
  ZerudColorOrGrayParam p = Block(2, 2, 2);
  p.phase = kZerudColorPiece;
  EXPECT_EQ(IsColorImage(page.Info(), &p), kZerudBadState);
  p.phase = kZerudColorInit;
  p.width = 0;
  EXPECT_EQ(IsColorImage(nullptr, &p), kZerudBadBlock) << "no width";
  p.width = 10;
  p.mode = 1;
  EXPECT_EQ(IsColorImage(nullptr, &p), kZerudBadBlock) << "unknown mode";
  p.mode = 2;
  ASSERT_EQ(IsColorImage(nullptr, &p), kZerudOk);
  p.phase = kZerudColorPiece;
  EXPECT_EQ(IsColorImage(nullptr, &p), kZerudBadImage);
  p.phase = kZerudColorRelease;
  EXPECT_EQ(IsColorImage(nullptr, &p), kZerudOk);
  EXPECT_EQ(p.state, 0u);
}

}  // namespace colour_test
