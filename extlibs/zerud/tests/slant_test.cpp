// Slant and size detection against the generator's ground truth: every
// paper size, skews up to 5 degrees either way, the sheet laid on the dark
// paper path and handed over in pieces as the model filter does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "devsim/sheet.h"
#include "extlibs/zerud.h"
#include "scan_canvas.h"

namespace slant_test {

using zerudtest::Image;

constexpr double kPi = 3.14159265358979323846;
constexpr int kPieceLines = 64;

struct Detected {
  ZerudSlantParam block{};
  double widthMm = 0, lengthMm = 0, slantDegrees = 0;
};

// The model filter's calls: the whole page described, first, further and
// last pieces, then the result request with an empty image.
Detected Detect(Image& scan, int pieceLines = kPieceLines) {
  Detected d;
  ZerudSlantParam& p = d.block;
  p.size = sizeof p;
  ZerudImageInfo page = *scan.Info();
  page.data = nullptr;
  page.dataSize = 0;
  p.phase = kZerudSlantInit;
  EXPECT_EQ(DetectSlantAndSize(&page, &p), kZerudOk);
  EXPECT_NE(p.state, 0u);
  const int lines = scan.info.lines;
  for (int first = 0; first < lines; first += pieceLines) {
    const int count = std::min(pieceLines, lines - first);
    ZerudImageInfo piece = scan.Piece(first, count);
    p.phase = first == 0 ? kZerudSlantFirst : first + count >= lines ? kZerudSlantLast : kZerudSlantFurther;
    EXPECT_EQ(DetectSlantAndSize(&piece, &p), kZerudOk) << "piece at line " << first;
  }
  ZerudImageInfo empty{};
  empty.size = sizeof empty;
  p.phase = kZerudSlantResult;
  EXPECT_EQ(DetectSlantAndSize(&empty, &p), kZerudOk);
  EXPECT_EQ(p.state, 0u) << "the result request releases the detection state";
  const double mmPerPixel = zerudtest::kMmPerInch / scan.info.xResolution;
  d.widthMm = (p.rect[2] - p.rect[0]) * mmPerPixel;
  d.lengthMm = (p.rect[3] - p.rect[1]) * mmPerPixel;
  d.slantDegrees = std::atan2(double(p.slant[1]), double(p.slant[0])) * 180 / kPi;
  return d;
}

// A generated sheet with the skew and lead the test asks for: the lead
// leaves room for the corner the skew turns forward.
devsim::Sheet SheetWithSkew(uint32_t index, double skew) {
  devsim::Sheet sheet = devsim::GenerateSheet(7, index);
  devsim::SheetTruth& t = sheet.truth;
  t.skewDegrees = skew;
  const double a = std::abs(skew) * kPi / 180;
  t.leadMm = std::sin(a) * t.widthMm / 2 - (1 - std::cos(a)) * t.heightMm / 2 + 3;
  return sheet;
}

class ZerudSlantBySize : public ::testing::TestWithParam<uint32_t> {};

TEST_P(ZerudSlantBySize, SizeWithinAMillimetreAndSlantWithinAFifthOfADegree) {
  for (double skew : {-5.0, -2.37, 0.0, 0.8, 3.3, 5.0}) {
    devsim::Sheet sheet = SheetWithSkew(GetParam(), skew);
    const devsim::SheetTruth& t = sheet.truth;
    SCOPED_TRACE(t.paper + " skew " + std::to_string(skew));
    Image scan = zerudtest::ScanFront(sheet);
    const Detected d = Detect(scan);
    EXPECT_NEAR(d.widthMm, t.widthMm, 1.0);
    EXPECT_NEAR(d.lengthMm, t.heightMm, 1.0);
    EXPECT_NEAR(d.slantDegrees, skew, 0.2);
    // The straightened rectangle sits about the sheet's centre.
    const double mm = zerudtest::kMmPerInch / 300;
    EXPECT_NEAR((d.block.rect[0] + d.block.rect[2]) / 2.0 * mm, t.leftMm + t.widthMm / 2, 1.0);
    EXPECT_NEAR((d.block.rect[1] + d.block.rect[3]) / 2.0 * mm, t.leadMm + t.heightMm / 2, 1.0);
  }
}

// Sheet indices 0..5 of seed 7 run through all six paper sizes.
INSTANTIATE_TEST_SUITE_P(EveryPaper, ZerudSlantBySize, ::testing::Range(0u, 6u));

// The generator's own placement and skew, on a noisy scan.
TEST_P(ZerudSlantBySize, GeneratorPlacementOnANoisyScan) {
  for (uint64_t seed : {0u, 1u, 2u}) {
    devsim::Sheet sheet = devsim::GenerateSheet(seed * 6, GetParam());
    const devsim::SheetTruth& t = sheet.truth;
    SCOPED_TRACE(t.paper + " skew " + std::to_string(t.skewDegrees));
    zerudtest::ScanOptions noisy;
    noisy.noise = 8;
    noisy.path = 20;
    Image scan = zerudtest::ScanFront(sheet, noisy);
    const Detected d = Detect(scan, 50);
    EXPECT_NEAR(d.widthMm, t.widthMm, 1.0);
    EXPECT_NEAR(d.lengthMm, t.heightMm, 1.0);
    EXPECT_NEAR(d.slantDegrees, t.skewDegrees, 0.2);
  }
}

TEST(ZerudSlantDetector, SixHundredDpiWithEmptyPieces) {
  devsim::Sheet sheet = SheetWithSkew(3, 2.2);  // an A5
  zerudtest::ScanOptions fine;
  fine.dpi = 600;
  Image scan = zerudtest::ScanFront(sheet, fine);
  Detected d;
  ZerudSlantParam& p = d.block;
  p.size = sizeof p;
  ZerudImageInfo page = *scan.Info();
  ASSERT_EQ(DetectSlantAndSize(&page, &p), kZerudOk);
  ZerudImageInfo empty{};
  empty.size = sizeof empty;
  const int lines = scan.info.lines;
  for (int first = 0; first < lines; first += 300) {
    ZerudImageInfo piece = scan.Piece(first, std::min(300, lines - first));
    p.phase = first == 0 ? kZerudSlantFirst : kZerudSlantFurther;
    ASSERT_EQ(DetectSlantAndSize(&piece, &p), kZerudOk);
    ASSERT_EQ(DetectSlantAndSize(&empty, &p), kZerudOk) << "an empty piece between";
  }
  p.phase = kZerudSlantResult;
  ASSERT_EQ(DetectSlantAndSize(nullptr, &p), kZerudOk);
  const double mm = zerudtest::kMmPerInch / 600;
  EXPECT_NEAR((p.rect[2] - p.rect[0]) * mm, sheet.truth.widthMm, 1.0);
  EXPECT_NEAR((p.rect[3] - p.rect[1]) * mm, sheet.truth.heightMm, 1.0);
  EXPECT_NEAR(std::atan2(double(p.slant[1]), double(p.slant[0])) * 180 / kPi, 2.2, 0.2);
}

// A dark band along part of a side (a copier's black edge) is the sheet's:
// the edge is where its paper shows anywhere along that side, and the page
// is never cut inside the sheet.
TEST(ZerudSlantDetector, ADarkBandAlongPartOfASideIsPartOfTheSheet) {
  struct Band {
    const char* side;
    double widthMm;  // across the side
    double share;    // of the side's length, from its start
  };
  for (const Band& band : {Band{"left", 8.6, 0.6}, Band{"left", 15, 0.9}, Band{"right", 8.6, 0.7},
                           Band{"top", 6, 0.8}, Band{"left", 3, 0.55}}) {
    for (double skew : {0.0, 2.5, -4.0}) {
      // Seed 7 sheet 3: a B5, whose skewed outline stays on the path.
      devsim::Sheet sheet = SheetWithSkew(3, skew);
      const devsim::SheetTruth& t = sheet.truth;
      devsim::SheetSide& f = sheet.front;
      const double px = f.dpi / zerudtest::kMmPerInch;
      const uint32_t across = static_cast<uint32_t>(band.widthMm * px);
      const bool vertical = std::string(band.side) != "top";
      const uint32_t along = static_cast<uint32_t>(band.share * (vertical ? f.height : f.width));
      for (uint32_t i = 0; i < along; ++i)
        for (uint32_t j = 0; j < across; ++j) {
          const uint32_t x = vertical ? (std::string(band.side) == "left" ? j : f.width - 1 - j) : i;
          const uint32_t y = vertical ? i : j;
          uint8_t* p = &f.rgb[(size_t(y) * f.width + x) * 3];
          p[0] = p[1] = p[2] = 12;
        }
      SCOPED_TRACE(std::string(band.side) + " band " + std::to_string(band.widthMm) + " mm, skew " +
                   std::to_string(skew));
      Image scan = zerudtest::ScanFront(sheet);
      const Detected d = Detect(scan);
      EXPECT_NEAR(d.widthMm, t.widthMm, 1.0);
      EXPECT_NEAR(d.lengthMm, t.heightMm, 1.0);
      EXPECT_NEAR(d.slantDegrees, skew, 0.2);
      const double mm = zerudtest::kMmPerInch / 300;
      EXPECT_NEAR((d.block.rect[0] + d.block.rect[2]) / 2.0 * mm, t.leftMm + t.widthMm / 2, 1.0);
      EXPECT_NEAR((d.block.rect[1] + d.block.rect[3]) / 2.0 * mm, t.leadMm + t.heightMm / 2, 1.0);
    }
  }
}

TEST(ZerudSlantDetector, CornersAreTheSheetsCorners) {
  devsim::Sheet sheet = SheetWithSkew(0, 4.0);  // seed 7 sheet 0
  const devsim::SheetTruth& t = sheet.truth;
  Image scan = zerudtest::ScanFront(sheet);
  const Detected d = Detect(scan, 100);
  const double a = t.skewDegrees * kPi / 180, c = std::cos(a), s = std::sin(a);
  const double cx = t.leftMm + t.widthMm / 2, cy = t.leadMm + t.heightMm / 2;
  auto expect = [&](const int32_t* got, double u, double v, const char* name) {
    // Paper (u, v) from its centre, turned clockwise about it.
    const double x = cx + c * u - s * v, y = cy + s * u + c * v;
    const double mm = zerudtest::kMmPerInch / 300;
    EXPECT_NEAR(got[0] * mm, x, 1.0) << name;
    EXPECT_NEAR(got[1] * mm, y, 1.0) << name;
  };
  const double hw = t.widthMm / 2, hh = t.heightMm / 2;
  expect(d.block.leftTop, -hw, -hh, "left top");
  expect(d.block.rightTop, hw, -hh, "right top");
  expect(d.block.leftBottom, -hw, hh, "left bottom");
  expect(d.block.rightBottom, hw, hh, "right bottom");
  EXPECT_GT(d.block.slant[1], 0) << "clockwise: the right side lies lower";
}

// A scan whose lines lie further apart than its pixels: every `step`-th
// line of a scan at `dpi`, at dpi / step down the page.
Image EveryLine(Image& scan, int step) {
  const int lines = (scan.info.lines + step - 1) / step;
  Image out = Image::Make(scan.info.width, lines, scan.info.bitsPerSample, scan.info.samplesPerPixel, false,
                          scan.info.xResolution);
  const size_t rowBytes = size_t(scan.info.bytesPerLine);
  for (int y = 0; y < lines; ++y) std::copy_n(scan.Row(y * step), rowBytes, out.Row(y));
  out.info.yResolution = scan.info.yResolution / step;
  return out;
}

// With a Y resolution below the X one the four edges still meet square:
// the corners lie on the sheet's within a millimetre and the slant is the
// sheet's, not stretched by the lines' spacing.
TEST(ZerudSlantDetector, UnequalResolutionsGiveTheSheetsCornersAndSlant) {
  for (const double skew : {-4.5, 3.7}) {
    devsim::Sheet sheet = SheetWithSkew(2, skew);
    const devsim::SheetTruth& t = sheet.truth;
    SCOPED_TRACE(t.paper + " skew " + std::to_string(skew));
    zerudtest::ScanOptions fine;
    fine.dpi = 600;
    Image full = zerudtest::ScanFront(sheet, fine);
    Image scan = EveryLine(full, 3);
    ASSERT_EQ(scan.info.yResolution, 200);
    const Detected d = Detect(scan, 40);
    const double a = skew * kPi / 180, c = std::cos(a), s = std::sin(a);
    const double cx = t.leftMm + t.widthMm / 2, cy = t.leadMm + t.heightMm / 2;
    const double mmX = zerudtest::kMmPerInch / 600, mmY = zerudtest::kMmPerInch / 200;
    const double hw = t.widthMm / 2, hh = t.heightMm / 2;
    const struct {
      const int32_t* got;
      double u, v;
      const char* name;
    } corners[] = {{d.block.leftTop, -hw, -hh, "left top"},
                   {d.block.rightTop, hw, -hh, "right top"},
                   {d.block.leftBottom, -hw, hh, "left bottom"},
                   {d.block.rightBottom, hw, hh, "right bottom"}};
    for (const auto& k : corners) {
      EXPECT_NEAR(k.got[0] * mmX, cx + c * k.u - s * k.v, 1.0) << k.name;
      EXPECT_NEAR(k.got[1] * mmY, cy + s * k.u + c * k.v, 1.0) << k.name;
    }
    // The slant in pixels, taken back to millimetres.
    EXPECT_NEAR(std::atan2(d.block.slant[1] * mmY, d.block.slant[0] * mmX) * 180 / kPi, skew, 0.1);
    EXPECT_NEAR((d.block.rect[3] - d.block.rect[1]) * mmY, t.heightMm, 1.0);
  }
}

TEST(ZerudSlantDetector, SixteenBitLineSequentialPiecesOfTwelveBitSamples) {
  devsim::Sheet sheet = SheetWithSkew(1, -3.1);
  Image rgb = zerudtest::ScanFront(sheet);
  // As the model filter has it before shading: 12-bit values in 16-bit
  // samples, one row per colour.
  Image wide = Image::Make(rgb.info.width, rgb.info.lines, 16, 3, true);
  for (int y = 0; y < rgb.info.lines; ++y) {
    for (int k = 0; k < 3; ++k) {
      auto* out = reinterpret_cast<uint16_t*>(wide.Row(y, k));
      const uint8_t* in = rgb.Row(y) + k;
      for (int x = 0; x < rgb.info.width; ++x) out[x] = uint16_t(in[3 * x] * 4095 / 255 / 4 * 3 + 370);
    }
  }
  const Detected d = Detect(wide, 37);
  EXPECT_NEAR(d.widthMm, sheet.truth.widthMm, 1.0);
  EXPECT_NEAR(d.lengthMm, sheet.truth.heightMm, 1.0);
  EXPECT_NEAR(d.slantDegrees, -3.1, 0.2);
}

// A sheet longer than the frame runs out of the image at its end: its
// bottom is not seen, and the lower sides of the rows of text near the cut
// line up like an edge at the sheet's angle. The sheet reaches the image's
// end: its width and slant are the sheet's, its length what the image
// holds of it.
TEST(ZerudSlantDetector, ASheetRunningOutOfTheImageReachesItsEnd) {
  for (uint32_t index : {0u, 3u, 4u}) {
    for (double skew : {-2.6, 1.7}) {
      devsim::Sheet sheet = SheetWithSkew(index, skew);
      const devsim::SheetTruth& t = sheet.truth;
      Image whole = zerudtest::ScanFront(sheet);
      const double mm = zerudtest::kMmPerInch / whole.info.xResolution;
      const double a = std::abs(skew) * kPi / 180;
      const double topMm = t.leadMm + t.heightMm / 2 - (std::cos(a) * t.heightMm + std::sin(a) * t.widthMm) / 2;
      for (double share : {0.45, 0.6, 0.75}) {
        SCOPED_TRACE(t.paper + " skew " + std::to_string(skew) + " cut at " + std::to_string(share));
        const int lines = int(whole.info.lines * share);
        Image cut = Image::Make(whole.info.width, lines, 8, 3);
        std::copy(whole.bytes.begin(), whole.bytes.begin() + long(cut.bytes.size()), cut.bytes.begin());
        const Detected d = Detect(cut);
        EXPECT_NEAR(d.widthMm, t.widthMm, 1.0);
        EXPECT_NEAR(d.slantDegrees, skew, 0.2);
        // From the sheet's top edge to the image's end, along the sheet:
        // the end cuts it aslant, its far corner lower by the slant.
        const double seenMm = lines * mm - topMm;
        EXPECT_GE(d.lengthMm, seenMm - std::sin(a) * t.widthMm - 1.0);
        EXPECT_LE(d.lengthMm, seenMm + 1.0);
      }
    }
  }
}

TEST(ZerudSlantDetector, WithoutASheetTheWholeImageStraight) {
  Image scan = Image::Make(800, 300, 8, 1);
  std::fill(scan.bytes.begin(), scan.bytes.end(), uint8_t(12));
  const Detected d = Detect(scan);
  EXPECT_EQ(d.block.rect[0], 0);
  EXPECT_EQ(d.block.rect[1], 0);
  EXPECT_EQ(d.block.rect[2], 800);
  EXPECT_EQ(d.block.rect[3], 300);
  EXPECT_EQ(d.block.slant[0], kZerudSlantVectorLength);
  EXPECT_EQ(d.block.slant[1], 0);
}

TEST(ZerudSlantDetector, CallsOutOfOrderAndBadBlocksAreRefused) {
  Image scan = Image::Make(100, 10, 8, 1);
  ZerudSlantParam p{};
  p.size = sizeof p;
  p.phase = kZerudSlantFirst;
  EXPECT_EQ(DetectSlantAndSize(scan.Info(), &p), kZerudBadState) << "a piece before the start";
  p.phase = kZerudSlantResult;
  EXPECT_EQ(DetectSlantAndSize(nullptr, &p), kZerudBadState);
  p.state = 0x12345;
  p.phase = kZerudSlantFurther;
  EXPECT_EQ(DetectSlantAndSize(scan.Info(), &p), kZerudBadState) << "an invented handle";
  p.state = 0;
  p.phase = kZerudSlantInit;
  ASSERT_EQ(DetectSlantAndSize(scan.Info(), &p), kZerudOk);
  p.phase = kZerudSlantFirst;
  ZerudImageInfo narrower = *scan.Info();
  narrower.width = 50;
  EXPECT_EQ(DetectSlantAndSize(&narrower, &p), kZerudOk) << "the first piece decides the width";
  p.phase = kZerudSlantFurther;
  EXPECT_EQ(DetectSlantAndSize(scan.Info(), &p), kZerudBadImage) << "a piece of another width";
  EXPECT_EQ(DetectSlantAndSize(nullptr, &p), kZerudBadImage);
  p.phase = 9;
  EXPECT_EQ(DetectSlantAndSize(scan.Info(), &p), kZerudBadBlock);
  p.phase = kZerudSlantRelease;
  EXPECT_EQ(DetectSlantAndSize(nullptr, &p), kZerudOk);
  EXPECT_EQ(p.state, 0u);
  p.size = 108 + 4;
  p.phase = kZerudSlantInit;
  EXPECT_EQ(DetectSlantAndSize(scan.Info(), &p), kZerudBadBlock);
}

}  // namespace slant_test
