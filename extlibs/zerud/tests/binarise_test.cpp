// Binarisation of generated pages: every text block of the sheet stays as
// ink, the paper around it stays white, and halftone keeps grey levels.
#include <gtest/gtest.h>

#include <vector>

#include "devsim/sheet.h"
#include "extlibs/zerud.h"
#include "scan_canvas.h"

namespace {

using zerudtest::Image;

// A set bit is ink.
bool White(Image& im, int x, int y) { return !((im.Row(y)[x >> 3] >> (7 - (x & 7))) & 1); }

// Share of black pixels in a box of a 1-bit image.
double Ink(Image& im, const zerudtest::PixelBox& b) {
  int black = 0, all = 0;
  for (int y = b.y0; y < b.y1; ++y)
    for (int x = b.x0; x < b.x1; ++x, ++all) black += White(im, x, y) ? 0 : 1;
  return all ? double(black) / all : 0;
}

// The page through BinalizeRectEx in pieces, as the chain's binariser does
// it: one block for the page, one destination per piece.
Image Binarise(Image& grey, int mode, int threshold, int pieceLines) {
  const int w = grey.info.width, h = grey.info.lines;
  Image out = Image::Make(w, h, 1, 1);
  ZerudBinalizeParam p{};
  p.size = sizeof p;
  p.mode = mode;
  p.threshold = p.threshold2 = threshold;
  for (int first = 0; first < h; first += pieceLines) {
    const int n = std::min(pieceLines, h - first);
    ZerudImageInfo src = grey.Piece(first, n);
    ZerudImageInfo dst = out.Piece(first, n);
    EXPECT_EQ(BinalizeRectEx(&dst, &src, &p), kZerudOk);
  }
  EXPECT_EQ(ReleaseBinalizeHandle(&p), kZerudOk);
  EXPECT_EQ(p.handle, 0u);
  return out;
}

TEST(ZerudBinarise, LineArtKeepsEveryTextBlock) {
  for (uint32_t index : {0u, 2u, 4u}) {
    devsim::Sheet sheet = devsim::GenerateSheet(3, index);
    Image grey = zerudtest::SheetImage(sheet, true);
    Image bw = Binarise(grey, 0, 132, 100);
    int texts = 0;
    for (const devsim::ContentBlock& b : sheet.truth.front) {
      if (b.kind != "text") continue;
      ++texts;
      EXPECT_GT(Ink(bw, zerudtest::BoxOf(b, 300)), 0.08) << sheet.truth.paper << " text at " << b.y;
    }
    EXPECT_GT(texts, 0);
    // The top margin is paper: white.
    EXPECT_EQ(Ink(bw, {0, 0, grey.info.width, 40}), 0.0);
  }
}

TEST(ZerudBinarise, ColourSourceIsTakenAtItsLuminance) {
  Image rgb = Image::Make(16, 2, 8, 3);
  for (int x = 0; x < 16; ++x) {
    uint8_t* p = rgb.Row(0) + 3 * x;
    p[0] = 220, p[1] = 30, p[2] = 30;  // red: luminance 88, below 132
    p = rgb.Row(1) + 3 * x;
    p[0] = 240, p[1] = 240, p[2] = 200;  // pale yellow: above
  }
  Image bw = Image::Make(16, 2, 1, 1);
  ZerudBinalizeParam p{sizeof(ZerudBinalizeParam), 0, 132, 132, 0, 0};
  ASSERT_EQ(BinalizeRectEx(bw.Info(), rgb.Info(), &p), kZerudOk);
  EXPECT_FALSE(White(bw, 5, 0));
  EXPECT_TRUE(White(bw, 5, 1));
}

TEST(ZerudBinarise, HalftoneKeepsTheGreyLevelAndRunsOnAcrossPieces) {
  // A ramp from black to white: the share of white follows the level.
  const int w = 256, h = 120;
  Image ramp = Image::Make(w, h, 8, 1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) ramp.Row(y)[x] = uint8_t(x);
  Image whole = Binarise(ramp, 1, 132, h);
  for (int band = 0; band < 8; ++band) {
    const zerudtest::PixelBox box{band * 32, 0, band * 32 + 32, h};
    const double level = (band * 32 + 15.5) / 255;
    EXPECT_NEAR(1 - Ink(whole, box), level, 0.05) << "band " << band;
  }
  // Pieces of 7 lines carry the error on: the same page as one piece.
  Image pieces = Binarise(ramp, 1, 132, 7);
  EXPECT_EQ(pieces.bytes, whole.bytes);
  // A lower threshold (a brighter setting) gives more white.
  Image bright = Binarise(ramp, 1, 35, h);
  EXPECT_LT(Ink(bright, {0, 0, w, h}), Ink(whole, {0, 0, w, h}) - 0.2);
}

TEST(ZerudBinarise, DestinationMustMatchTheSource) {
  Image grey = Image::Make(20, 4, 8, 1);
  ZerudBinalizeParam p{sizeof(ZerudBinalizeParam), 0, 132, 132, 0, 0};
  Image shortDst = Image::Make(20, 3, 1, 1);
  EXPECT_EQ(BinalizeRectEx(shortDst.Info(), grey.Info(), &p), kZerudTooSmall);
  Image greyDst = Image::Make(20, 4, 8, 1);
  EXPECT_EQ(BinalizeRectEx(greyDst.Info(), grey.Info(), &p), kZerudUnsupported);
  p.mode = 2;
  Image bw = Image::Make(20, 4, 1, 1);
  EXPECT_EQ(BinalizeRectEx(bw.Info(), grey.Info(), &p), kZerudBadBlock);
  EXPECT_EQ(IpGetLastError(), kZerudBadBlock);
}

}  // namespace
