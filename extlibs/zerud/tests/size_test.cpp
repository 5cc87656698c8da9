// Paper size of a piece: the box around the paper in it.
#include <gtest/gtest.h>

#include "devsim/sheet.h"
#include "extlibs/zerud.h"
#include "scan_canvas.h"

namespace {

using zerudtest::Image;

ZerudDetectSizeResult Measure(ZerudImageInfo piece, int parameter = 30) {
  ZerudDetectSizeResult r{};
  r.size = sizeof r;
  r.parameter = parameter;
  // The answer expected on success is the address of the block's own x, so this also checks that
  // the call didn't fail.
  EXPECT_EQ(DetectWidth(&piece, &r), &r.x);
  return r;
}

TEST(ZerudDetectWidth, StraightSheetOnThePath) {
  devsim::Sheet sheet = devsim::GenerateSheet(2, 1);
  // With any skew the upright box around the paper would be larger than the sheet, and the sizes
  // below wouldn't match.
  sheet.truth.skewDegrees = 0;
  sheet.truth.leadMm = 5;
  Image scan = zerudtest::ScanFront(sheet);
  const double mm = zerudtest::kMmPerInch / 300;
  // The whole page in one piece.
  const ZerudDetectSizeResult all = Measure(*scan.Info());
  EXPECT_NEAR(all.x * mm, sheet.truth.leftMm, 0.5);
  EXPECT_NEAR(all.y * mm, 5, 0.5);
  EXPECT_NEAR(all.width * mm, sheet.truth.widthMm, 0.5);
  EXPECT_NEAR(all.length * mm, sheet.truth.heightMm, 0.5);
  // A piece of path only, and a piece across the leading edge.
  const ZerudDetectSizeResult none = Measure(scan.Piece(0, 30));
  EXPECT_EQ(none.x + none.y + none.width + none.length, 0);
  const ZerudDetectSizeResult lead = Measure(scan.Piece(40, 40));
  EXPECT_EQ(lead.y + 40, all.y);
  EXPECT_EQ(lead.length, 80 - all.y);
}

TEST(ZerudDetectWidth, SixteenBitAndBiLevel) {
  Image wide = Image::Make(50, 4, 16, 1);
  for (int y = 0; y < 4; ++y) {
    auto* row = reinterpret_cast<uint16_t*>(wide.Row(y));
    for (int x = 0; x < 50; ++x) row[x] = (x >= 10 && x < 40 && y >= 1) ? 3000 : 400;
  }
  ZerudDetectSizeResult r = Measure(*wide.Info(), 0);
  EXPECT_EQ(r.x, 10);
  EXPECT_EQ(r.y, 1);
  EXPECT_EQ(r.width, 30);
  EXPECT_EQ(r.length, 3);
  Image bw = Image::Make(16, 2, 1, 1);
  bw.Row(1)[1] = 0x3C;  // pixels 10..13 white
  r = Measure(*bw.Info());
  EXPECT_EQ(r.x, 10);
  EXPECT_EQ(r.width, 4);
  EXPECT_EQ(r.y, 1);
}

}  // namespace
