// Colour-or-grey detection on generated sheets: their colour fronts come
// out colour, the same fronts turned grey come out grey.
#include <gtest/gtest.h>

#include <algorithm>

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

// One line of grey 200 in which `paint` colours pixels: whether the
// detector finds the line coloured, as a whole image of one line.
template <class Paint>
bool ColourLineFound(int width, bool planar, Paint paint) {
  Image page = Image::Make(width, 1, 8, 3, planar);
  const auto set = [&](int x, uint8_t r, uint8_t g, uint8_t b) {
    const uint8_t rgb[] = {r, g, b};
    for (int k = 0; k < 3; ++k) {
      if (planar)
        page.Row(0, k)[x] = rgb[k];
      else
        page.Row(0)[x * 3 + k] = rgb[k];
    }
  };
  for (int x = 0; x < width; ++x) set(x, 200, 200, 200);
  paint(set);
  ZerudColorOrGrayParam p = Block(2, 2, 2);  // at 300 dpi a run of three pixels is colour
  p.width = width;
  p.length = 1;
  p.xResolution = p.yResolution = 300;
  p.phase = kZerudColorWhole;
  EXPECT_EQ(IsColorImage(page.Info(), &p), kZerudOk);
  EXPECT_LE(p.colorLines, 1);
  return p.colorLines == 1;
}

TEST(ZerudColourOrGrey, ARunCountsWhereverItLiesInTheLine) {
  // Level 2 at brightness 250 takes a spread above 21: 250/200 is colour,
  // 250/235 is not, though it spreads more than any brightness's least
  // (8); in the dark that least decides: 60/51 is colour.
  for (bool planar : {false, true}) {
    SCOPED_TRACE(planar ? "line-sequential" : "interleaved");
    for (int width : {1, 2, 3, 5, 6, 7, 11, 12, 13, 16, 17, 18, 19, 31, 32, 33, 40}) {
      for (int first = 0; first < width; ++first) {
        for (int length : {2, 3}) {
          SCOPED_TRACE(testing::Message() << "width " << width << ", run of " << length << " at " << first);
          const bool fits = first + length <= width;
          const auto run = [&](uint8_t high, uint8_t low) {
            return [=](auto set) {
              for (int x = first; x < std::min(width, first + length); ++x) set(x, high, low, low);
            };
          };
          EXPECT_EQ(ColourLineFound(width, planar, run(250, 200)), fits && length == 3);
          EXPECT_EQ(ColourLineFound(width, planar, run(60, 51)), fits && length == 3) << "in the dark";
          EXPECT_FALSE(ColourLineFound(width, planar, run(250, 235))) << "a spread within the limit";
          EXPECT_FALSE(ColourLineFound(width, planar, run(60, 52))) << "in the dark, within the limit";
          if (length == 3 && fits && first + 4 <= width) {
            // Broken by a pixel of a spread within its limit, then whole.
            EXPECT_FALSE(ColourLineFound(width, planar, [&](auto set) {
              set(first, 250, 200, 200);
              set(first + 1, 250, 235, 235);
              set(first + 2, 200, 250, 200);
              set(first + 3, 200, 200, 250);
            }));
            EXPECT_TRUE(ColourLineFound(width, planar, [&](auto set) {
              set(first, 250, 235, 235);
              set(first + 1, 250, 200, 200);
              set(first + 2, 200, 250, 200);
              set(first + 3, 200, 200, 250);
            }));
          }
        }
      }
    }
  }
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
