// Moire reduction with resampling, driven as the chain's moire reducer
// drives it: a start with the page's sizes, pieces into destinations sized
// from the ratio, a last call over the lines the library holds back.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "extlibs/zerud.h"
#include "scan_canvas.h"

namespace {

using zerudtest::Image;

// Collects what the calls for one page put out, together with the parameter block that carries the
// library's state from call to call.
struct Result {
  int lines = 0;
  std::vector<uint8_t> bytes;  // destination lines, packed one after another
  ZerudMoireParam block{};
};

// Opens a page with no images at all: the sizes and resolutions come from the block alone. Callers
// keep the returned block and change only its phase for the calls that follow. EXPECT is used
// because ASSERT needs a function that returns void.
ZerudMoireParam Start(int srcW, int srcL, int srcRes, int dstW, int dstL, int dstRes) {
  ZerudMoireParam p{};
  p.size = sizeof p;
  p.srcWidth = srcW;
  p.srcLines = srcL;
  p.srcXResolution = p.srcYResolution = srcRes;
  p.dstWidth = dstW;
  p.dstLines = dstL;
  p.dstXResolution = p.dstYResolution = dstRes;
  p.phase = kZerudMoireInit;
  EXPECT_EQ(ReduceMoire(nullptr, nullptr, &p), kZerudOk);
  return p;
}

// Copies only the lines the call reported, not the spare room below them. A line-sequential image
// has three rows, one per colour, for each line.
void Append(Result& r, Image& dst) {
  r.lines += dst.info.lines;
  const size_t lineBytes = size_t(dst.info.bytesPerLine) * (dst.info.lineSequential ? 3 : 1);
  r.bytes.insert(r.bytes.end(), dst.bytes.begin(), dst.bytes.begin() + long(lineBytes * size_t(dst.info.lines)));
}

// The page in pieces of `pieceLines`, then an empty last piece.
Result Reduce(Image& page, int dstRes, int pieceLines) {
  const int srcRes = page.info.xResolution;
  const int srcW = page.info.width, srcL = page.info.lines;
  // The sizes round down: 400 pixels at 600 dpi become 133 at 200 dpi.
  const int dstW = srcW * dstRes / srcRes, dstL = srcL * dstRes / srcRes;
  const int bits = page.info.bitsPerSample, samples = page.info.samplesPerPixel;
  const bool planar = page.info.lineSequential == 1;
  Result r;
  r.block = Start(srcW, srcL, srcRes, dstW, dstL, dstRes);
  // A reference, so the state and the held line count stay in the result's block through all the
  // calls.
  ZerudMoireParam& p = r.block;
  for (int first = 0; first < srcL; first += pieceLines) {
    const int n = std::min(pieceLines, srcL - first);
    ZerudImageInfo piece = page.Piece(first, n);
    // The piece's share of the lines rounds down, and five spare lines make up for that and for
    // lines carried over. A piece of 23 lines out of 300, going to 100, gets 7 + 5 = 12.
    Image dst = Image::Make(dstW, dstL * n / srcL + 5, bits, samples, planar, dstRes);
    p.phase = first == 0 ? kZerudMoireFirst : kZerudMoireFurther;
    EXPECT_EQ(ReduceMoire(dst.Info(), &piece, &p), kZerudOk);
    Append(r, dst);
  }
  // The last call: a raster of the held lines stands for them.
  const int held = p.heldLines;
  // With nothing held there is no last call, and the checks on the ended state are skipped too.
  if (held > 0) {
    Image heldRaster = Image::Make(srcW, held, bits, samples, planar, srcRes);
    Image dst = Image::Make(dstW, dstL * held / srcL + 5, bits, samples, planar, dstRes);
    p.phase = kZerudMoireLast;
    EXPECT_EQ(ReduceMoire(dst.Info(), heldRaster.Info(), &p), kZerudOk);
    Append(r, dst);
    EXPECT_EQ(p.state, 0u);
    EXPECT_EQ(p.maskV + p.convV + p.maskH + p.convH, 4) << "every stage has ended";
  }
  return r;
}

Image Flat(int w, int h, int dpi, int samples, bool planar, uint8_t value) {
  Image im = Image::Make(w, h, 8, samples, planar, dpi);
  std::fill(im.bytes.begin(), im.bytes.end(), value);
  return im;
}

// Rounding each piece on its own would lose lines: at 200 dpi a 16-line piece makes 5.33 lines,
// and dropping the fractions would give 548 lines instead of 584. The total must not depend on the
// piece size.
TEST(ZerudMoire, SixHundredDpiComesOutExactInSize) {
  for (int dstRes : {300, 200, 150}) {
    for (int piece : {16, 64, 1000}) {
      Image page = Flat(1240, 1754, 600, 3, false, 140);
      const Result r = Reduce(page, dstRes, piece);
      EXPECT_EQ(r.lines, 1754 * dstRes / 600) << dstRes << " dpi, pieces of " << piece;
      const size_t pixels = size_t(1240 * dstRes / 600) * 3;
      // Rows are padded to a multiple of four bytes, and the padding is not compared. At 150 dpi a
      // row has 310 * 3 = 930 bytes of pixels in 932.
      const size_t bpl = (pixels + 3) & ~size_t(3);
      for (size_t i = 0; i < r.bytes.size(); ++i)
        if (i % bpl < pixels) {
          ASSERT_EQ(r.bytes[i], 140) << "a flat page stays flat";
        }
    }
  }
}

TEST(ZerudMoire, PiecesGiveTheWholeImageResult) {
  // A fine screen, as a printed halftone: the moire the mask is for.
  Image page = Image::Make(400, 300, 8, 1, false, 600);
  // Dark diagonals repeat every three pixels, so any shift in position between pieces would change
  // the output.
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x) page.Row(y)[x] = ((x + y) % 3 == 0) ? 30 : 230;
  // Pieces of 23 lines leave a single line for the thirteenth cut's remainder, as 13 * 23 = 299.
  const Result pieces = Reduce(page, 200, 23);
  Image dst = Image::Make(133, 100 + 5, 8, 1, false, 200);
  ZerudMoireParam p = Start(400, 300, 600, 133, 100, 200);
  p.phase = kZerudMoireWhole;
  ASSERT_EQ(ReduceMoire(dst.Info(), page.Info(), &p), kZerudOk);
  ASSERT_EQ(dst.info.lines, 100);
  // The destination has five spare lines, which must not enter the comparison.
  std::vector<uint8_t> whole(dst.bytes.begin(), dst.bytes.begin() + 100 * dst.info.bytesPerLine);
  EXPECT_EQ(pieces.bytes, whole);
  // The screen is smoothed away: no output pixel far from the mean.
  const double mean = (30 + 2 * 230) / 3.0;
  // The mean is about 163.3, so values from about 151 to 175 pass, far from both 30 and 230. The
  // outer two pixels on each side are left out.
  for (int y = 2; y < 98; ++y)
    for (int x = 2; x < 131; ++x) EXPECT_NEAR(dst.Row(y)[x], mean, 12) << x << "," << y;
}

TEST(ZerudMoire, EnlargingAndLineSequentialAndBiLevel) {
  Image colour = Flat(100, 90, 300, 3, true, 77);
  const Result up = Reduce(colour, 600, 40);
  EXPECT_EQ(up.lines, 180);
  for (uint8_t b : up.bytes) ASSERT_EQ(b, 77);  // 200 bytes a row: no padding
  Image bw = Image::Make(64, 60, 1, 1, false, 600);
  // Four bytes cover the left 32 of the 64 pixels. The checks below read the first output byte of
  // a row, which stands for the 16 leftmost source pixels.
  for (int y = 0; y < 60; ++y) std::fill_n(bw.Row(y), 4, uint8_t(y < 30 ? 0xFF : 0x00));
  const Result half = Reduce(bw, 300, 25);
  ASSERT_EQ(half.lines, 30);
  const size_t bpl = size_t((32 + 7) / 8 + 3) & ~size_t(3);
  EXPECT_EQ(half.bytes[2 * bpl], 0xFF) << "white stays white";
  EXPECT_EQ(half.bytes[28 * bpl], 0x00);
}

TEST(ZerudMoire, TooSmallADestinationAndOutOfOrderCalls) {
  Image page = Flat(100, 100, 600, 1, false, 50);
  ZerudMoireParam p = Start(100, 100, 600, 50, 50, 300);
  // At half the resolution 100 lines need about 50, and this raster has 2. The narrow one below
  // has lines enough but is 40 pixels wide instead of 50. The phase stays at first, so a refused
  // first call can be made again.
  Image tiny = Image::Make(50, 2, 8, 1, false, 300);
  p.phase = kZerudMoireFirst;
  EXPECT_EQ(ReduceMoire(tiny.Info(), page.Info(), &p), kZerudTooSmall);
  Image narrow = Image::Make(40, 60, 8, 1, false, 300);
  EXPECT_EQ(ReduceMoire(narrow.Info(), page.Info(), &p), kZerudTooSmall);
  // The stages release what a page left behind.
  p.phase = kZerudMoireRelease;
  EXPECT_EQ(MaskFilterH(nullptr, nullptr, &p), kZerudOk);
  EXPECT_EQ(p.state, 0u);
  EXPECT_EQ(p.maskH, 1);
  // The state is already 0 after the first release, and the other stages must still accept the
  // call.
  EXPECT_EQ(MaskFilterV(nullptr, nullptr, &p), kZerudOk);
  EXPECT_EQ(ResolutionConvertH(nullptr, nullptr, &p), kZerudOk);
  EXPECT_EQ(ResolutionConvertV(nullptr, nullptr, &p), kZerudOk);
  // The page has been released, so a further piece has nothing to continue and is refused.
  p.phase = kZerudMoireFurther;
  Image dst = Image::Make(50, 60, 8, 1, false, 300);
  EXPECT_EQ(ReduceMoire(dst.Info(), page.Info(), &p), kZerudBadState);
  EXPECT_EQ(MaskFilterH(nullptr, nullptr, &p), kZerudBadState) << "stages only release";
  p.phase = kZerudMoireInit;
  p.dstLines = 0;
  EXPECT_EQ(ReduceMoire(nullptr, nullptr, &p), kZerudBadBlock);
}

}  // namespace
