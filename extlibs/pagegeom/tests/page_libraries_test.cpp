// The page-geometry libraries through their exports: sklev straightens a
// skewed sheet on the dark path and cuts it to its size, vturn turns by a
// free angle, Vturnex turns a page upright from its corners, qdx20 tells
// the reading direction of text pages that went in turned.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "devsim/sheet.h"
#include "extlibs/qdx20.h"
#include "extlibs/sklev.h"
#include "extlibs/vturn.h"
#include "extlibs/vturnex.h"
#include "pagegeom.h"
#include "pagegeom_test_paths.h"
#include "platform/module.h"
#include "scan_canvas.h"

namespace {

using zerudtest::Image;
constexpr double kPi = 3.14159265358979323846;
constexpr double kMmPerPixel = 25.4 / 300;

std::unique_ptr<platform::Module> Load(const char* path) {
  std::string error;
  auto m = platform::Module::LoadPath(path, &error);
  EXPECT_TRUE(m) << error;
  return m;
}

// A sheet of the generator with the skew the test asks for, its lead
// leaving room for the corner the skew turns forward.
devsim::Sheet Skewed(uint32_t index, double skew) {
  devsim::Sheet sheet = devsim::GenerateSheet(7, index);
  devsim::SheetTruth& t = sheet.truth;
  t.skewDegrees = skew;
  const double a = std::abs(skew) * kPi / 180;
  t.leadMm = std::sin(a) * t.widthMm / 2 - (1 - std::cos(a)) * t.heightMm / 2 + 3;
  return sheet;
}

// The mean of a patch block's middle in a straight RGB image at 300 dpi.
void PatchMean(Image& image, const devsim::ContentBlock& b, double rgb[3]) {
  const zerudtest::PixelBox box = zerudtest::BoxOf(b, 300);
  const int cx = (box.x0 + box.x1) / 2, cy = (box.y0 + box.y1) / 2, r = (box.x1 - box.x0) / 4;
  rgb[0] = rgb[1] = rgb[2] = 0;
  int n = 0;
  for (int y = cy - r; y <= cy + r; ++y)
    for (int x = cx - r; x <= cx + r; ++x, ++n)
      for (int k = 0; k < 3; ++k) rgb[k] += image.Row(y)[x * 3 + k];
  for (int k = 0; k < 3; ++k) rgb[k] /= n;
}

struct Sklev {
  std::unique_ptr<platform::Module> m = Load(SKLEV_MODULE_PATH);
  SkLevFn skLev = m->Function<SkLevFn>("sk_lev");
  GetSlantFn getSlant = m->Function<GetSlantFn>("get_slant");
  SkvGetSizeFn width = m->Function<SkvGetSizeFn>("skv_getwidth");
  SkvGetSizeFn height = m->Function<SkvGetSizeFn>("skv_getheight");
  SkvModeSetFn modeSet = m->Function<SkvModeSetFn>("skv_modeset");
  SkvGetInfoFn info = m->Function<SkvGetInfoFn>("skv_getinfo");
};

// Six papers skewed up to 5 degrees either way: the slant within 0.2
// degree, the cut within 1.5 mm, and the content where the sheet has it.
TEST(Sklev, StraightensEachPaperAndCutsItToItsSize) {
  Sklev lib;
  for (uint32_t paper = 0; paper < 6; ++paper) {
    for (double skew : {paper % 2 ? -4.6 : 2.15}) {
      devsim::Sheet sheet = Skewed(paper, skew);
      const devsim::SheetTruth& t = sheet.truth;
      SCOPED_TRACE(t.paper + " skew " + std::to_string(skew));
      Image scan = zerudtest::ScanFront(sheet);
      Image out = Image::Make(scan.info.width, scan.info.lines, 8, 3);
      lib.modeSet(-1);
      ASSERT_EQ(lib.modeSet(kSklevModeDeep | kSklevModeOutline), 5);
      ASSERT_EQ(lib.skLev(scan.bytes.data(), out.bytes.data(), scan.info.bytesPerLine, scan.info.width,
                          scan.info.lines, 24, 128),
                0);
      EXPECT_NEAR(lib.getSlant(), skew, 0.2);
      EXPECT_NEAR(lib.width() * kMmPerPixel, t.widthMm, 1.5);
      EXPECT_NEAR(lib.height() * kMmPerPixel, t.heightMm, 1.5);
      int32_t info[7] = {};
      ASSERT_EQ(lib.info(info), 0);
      EXPECT_EQ(info[0], 28);
      EXPECT_EQ(info[1], std::lround(lib.getSlant() * 100));
      EXPECT_EQ(info[2], lib.width());
      EXPECT_EQ(info[6], 1);
      // Every patch of the front shows its own colour where the straight
      // sheet has it.
      for (const devsim::ContentBlock& b : t.front) {
        if (b.kind != "patch") continue;
        double rgb[3];
        PatchMean(out, b, rgb);
        EXPECT_NEAR(rgb[0], b.r, 12) << b.x << "," << b.y;
        EXPECT_NEAR(rgb[1], b.g, 12) << b.x << "," << b.y;
        EXPECT_NEAR(rgb[2], b.b, 12) << b.x << "," << b.y;
      }
    }
  }
}

// Line-sequential colour (bits code 124) and grey read the same sheet.
TEST(Sklev, ReadsGreyAndLineSequentialColour) {
  Sklev lib;
  devsim::Sheet sheet = Skewed(3, -3.1);
  Image scan = zerudtest::ScanFront(sheet);
  Image grey = Image::Make(scan.info.width, scan.info.lines, 8, 1);
  Image planar = Image::Make(scan.info.width, scan.info.lines, 8, 3, true);
  for (int y = 0; y < scan.info.lines; ++y)
    for (int x = 0; x < scan.info.width; ++x) {
      const uint8_t* p = scan.Row(y) + x * 3;
      grey.Row(y)[x] = uint8_t((77 * p[0] + 150 * p[1] + 29 * p[2] + 128) >> 8);
      for (int k = 0; k < 3; ++k) planar.Row(y, k)[x] = p[k];
    }
  struct Case {
    Image* in;
    int bits;
  } cases[] = {{&grey, 8}, {&planar, kSklevBits24LineSequential}};
  for (const Case& c : cases) {
    Image out = Image::Make(c.in->info.width, c.in->info.lines, 8, c.bits == 8 ? 1 : 3, c.bits != 8);
    lib.modeSet(kSklevModeDeep | kSklevModeOutline);
    ASSERT_EQ(lib.skLev(c.in->bytes.data(), out.bytes.data(), c.in->info.bytesPerLine, c.in->info.width,
                        c.in->info.lines, c.bits, 128),
              0)
        << c.bits;
    EXPECT_NEAR(lib.getSlant(), -3.1, 0.2) << c.bits;
    EXPECT_NEAR(lib.width() * kMmPerPixel, sheet.truth.widthMm, 1.5) << c.bits;
    EXPECT_NEAR(lib.height() * kMmPerPixel, sheet.truth.heightMm, 1.5) << c.bits;
  }
}

TEST(Sklev, RefusesWhatItCannotReadAndSaysWhenNothingShowsASlant) {
  Sklev lib;
  Image blank = Image::Make(400, 300, 8, 1);
  std::fill(blank.bytes.begin(), blank.bytes.end(), 10);  // the path alone
  Image out = Image::Make(400, 300, 8, 1);
  lib.modeSet(kSklevModeDeep | kSklevModeOutline);
  EXPECT_EQ(lib.skLev(blank.bytes.data(), out.bytes.data(), blank.info.bytesPerLine, 400, 300, 8, 128),
            kSklevNoSlant);
  EXPECT_EQ(lib.getSlant(), 0);
  EXPECT_EQ(lib.width(), 0);
  // A depth the mode does not say, an unknown depth, rows too short, the
  // output on the input.
  lib.modeSet(kSklevModeOutline);
  EXPECT_EQ(lib.skLev(blank.bytes.data(), out.bytes.data(), blank.info.bytesPerLine, 400, 300, 8, 128),
            kSklevBadArgument);
  lib.modeSet(kSklevModeDeep | kSklevModeOutline);
  EXPECT_EQ(lib.skLev(blank.bytes.data(), out.bytes.data(), blank.info.bytesPerLine, 400, 300, 16, 128),
            kSklevBadArgument);
  EXPECT_EQ(lib.skLev(blank.bytes.data(), out.bytes.data(), 100, 400, 300, 8, 128), kSklevBadArgument);
  EXPECT_EQ(lib.skLev(blank.bytes.data(), blank.bytes.data(), 400, 400, 300, 8, 128), kSklevBadArgument);
  EXPECT_EQ(lib.skLev(nullptr, out.bytes.data(), 400, 400, 300, 8, 128), kSklevBadArgument);
}

// A text page turned by a free angle: the text-line measure finds the
// angle, and vturn turns it back.
TEST(SklevAndVturn, TextLinesShowTheirSlantAndTurnBack) {
  Sklev lib;
  auto vturn = Load(VTURN_MODULE_PATH);
  auto rotate8 = vturn->Function<FreeRotateFn>("free_rotate8s");
  devsim::Sheet sheet = devsim::GenerateTextSheet(2, 3);  // an A5 of text
  Image page = zerudtest::SheetImage(sheet, true);
  const int w = page.info.width, h = page.info.lines;
  for (double angle : {-3.4, 1.7}) {
    Image turned = Image::Make(w, h, 8, 1);
    const VturnImage in{page.bytes.data(), page.info.bytesPerLine, w, 0, 0, w, h};
    const VturnImage out{turned.bytes.data(), turned.info.bytesPerLine, w, 0, 0, w, h};
    // Turned counter-clockwise by -angle: slanted clockwise by angle.
    ASSERT_EQ(rotate8(&in, &out, w / 2, h / 2, w / 2, h / 2, -angle), 0);
    Image straight = Image::Make(w, h, 8, 1);
    lib.modeSet(kSklevModeDeep);
    ASSERT_EQ(lib.skLev(turned.bytes.data(), straight.bytes.data(), turned.info.bytesPerLine, w, h, 8, 128), 0);
    EXPECT_NEAR(lib.getSlant(), angle, 0.2);
    EXPECT_EQ(lib.width(), w);
    int32_t info[7];
    lib.info(info);
    EXPECT_EQ(info[6], 2);
    // Straightened, the page is close to the original away from its edges.
    long diff = 0, n = 0;
    for (int y = h / 4; y < 3 * h / 4; y += 3)
      for (int x = w / 4; x < 3 * w / 4; x += 3, ++n) diff += std::abs(int(straight.Row(y)[x]) - page.Row(y)[x]);
    EXPECT_LT(double(diff) / n, 12) << angle;
  }
}

TEST(Vturn, TurnsEachDepthAboutTheCentresAndRefusesBadRecords) {
  auto vturn = Load(VTURN_MODULE_PATH);
  // A square mark right of the centre goes below it after a quarter turn
  // counter-clockwise... of the content by -90 (clockwise 90).
  for (int bits : {1, 8, 24}) {
    Image in = Image::Make(200, 200, bits == 24 ? 8 : bits, bits == 24 ? 3 : 1);
    Image out = Image::Make(200, 200, bits == 24 ? 8 : bits, bits == 24 ? 3 : 1);
    // White page (set bits white at 1 bit), a black mark at x 140..160, y 90..110.
    std::fill(in.bytes.begin(), in.bytes.end(), 0xFF);
    for (int y = 90; y < 110; ++y)
      for (int x = 140; x < 160; ++x) {
        if (bits == 1)
          in.Row(y)[x / 8] &= uint8_t(~(0x80 >> (x % 8)));
        else
          for (int k = 0; k < bits / 8; ++k) in.Row(y)[x * (bits / 8) + k] = 0;
      }
    auto fn = vturn->Function<FreeRotateFn>(bits == 1 ? "free_rotate1s" : bits == 8 ? "free_rotate8s" : "free_rotate24s");
    const VturnImage a{in.bytes.data(), in.info.bytesPerLine, 200, 0, 0, 200, 200};
    const VturnImage b{out.bytes.data(), out.info.bytesPerLine, 200, 0, 0, 200, 200};
    ASSERT_EQ(fn(&a, &b, 100, 100, 100, 100, -90.0), 0) << bits;
    auto dark = [&](int x, int y) {
      return bits == 1 ? !(out.Row(y)[x / 8] & (0x80 >> (x % 8))) : out.Row(y)[x * (bits / 8)] < 64;
    };
    EXPECT_TRUE(dark(100, 150)) << bits;   // below the centre now
    EXPECT_FALSE(dark(150, 100)) << bits;  // no longer right of it
    EXPECT_FALSE(dark(100, 50)) << bits;
    const VturnImage bad{in.bytes.data(), in.info.bytesPerLine, 200, 150, 0, 100, 200};
    EXPECT_EQ(fn(&bad, &b, 100, 100, 100, 100, 1.0), kVturnBadArgument) << bits;
    EXPECT_EQ(fn(&a, &a, 100, 100, 100, 100, 1.0), kVturnBadArgument) << bits;
    EXPECT_EQ(fn(nullptr, &b, 100, 100, 100, 100, 1.0), kVturnBadArgument) << bits;
  }
}

struct Vturnex {
  std::unique_ptr<platform::Module> m = Load(VTURNEX_MODULE_PATH);
  VturnexFn turn3 = m->Function<VturnexFn>("fnVturnex3");
  VturnexFn turn2 = m->Function<VturnexFn>("fnVturnex2");
  GetPaperSizeFn paperSize = m->Function<GetPaperSizeFn>("fnGetPaperSize");
};

// The corners of a skewed sheet as scanned, from its truth, at 300 dpi.
void CornersOf(const devsim::SheetTruth& t, VturnexBlock* b, bool mirrored, int imageWidth) {
  const double a = t.skewDegrees * kPi / 180, c = std::cos(a), s = std::sin(a);
  const double cx = t.leftMm + t.widthMm / 2, cy = t.leadMm + t.heightMm / 2;
  auto at = [&](double u, double v, int32_t* out) {
    const double x = cx + u * c - v * s, y = cy + u * s + v * c;
    out[0] = int32_t(std::lround(x / kMmPerPixel));
    out[1] = int32_t(std::lround(y / kMmPerPixel));
    if (mirrored) out[0] = imageWidth - out[0];
  };
  at(-t.widthMm / 2, -t.heightMm / 2, b->leftTop);
  at(t.widthMm / 2, -t.heightMm / 2, b->rightTop);
  at(-t.widthMm / 2, t.heightMm / 2, b->leftBottom);
  at(t.widthMm / 2, t.heightMm / 2, b->rightBottom);
}

TEST(Vturnex, TurnsASkewedSheetUprightFromItsCornersOntoItsPaper) {
  Vturnex lib;
  devsim::Sheet sheet = Skewed(0, 3.7);
  const devsim::SheetTruth& t = sheet.truth;
  Image scan = zerudtest::ScanFront(sheet);
  for (bool mirrored : {false, true}) {
    VturnexBlock b{};
    b.size = sizeof b;
    b.inputWidth = scan.info.width;
    CornersOf(t, &b, mirrored, scan.info.width);
    int32_t size[2] = {};
    if (!mirrored) {
      ASSERT_EQ(lib.paperSize(&b, size), 0);
      EXPECT_NEAR(size[0] * kMmPerPixel, t.widthMm, 0.5);
      EXPECT_NEAR(size[1] * kMmPerPixel, t.heightMm, 0.5);
    } else {
      size[0] = int32_t(std::lround(t.widthMm / kMmPerPixel));
      size[1] = int32_t(std::lround(t.heightMm / kMmPerPixel));
    }
    Image out = Image::Make(size[0], size[1], 8, 3);
    b.input = scan.bytes.data();
    b.inputBytesPerLine = scan.info.bytesPerLine;
    b.inputLines = scan.info.lines;
    b.output = out.bytes.data();
    b.outputBytesPerLine = out.info.bytesPerLine;
    b.outputLines = size[1];
    b.outputWidth = size[0];
    b.fillWidth = size[0];
    b.fillLines = size[1];
    b.bitsPerPixel = 24;
    ASSERT_EQ((mirrored ? lib.turn2 : lib.turn3)(&b), 0) << mirrored;
    for (const devsim::ContentBlock& c : t.front) {
      if (c.kind != "patch") continue;
      double rgb[3];
      PatchMean(out, c, rgb);
      EXPECT_NEAR(rgb[0], c.r, 12) << mirrored;
      EXPECT_NEAR(rgb[2], c.b, 12) << mirrored;
    }
  }
  VturnexBlock wrong{};
  wrong.size = 136;  // the 32-bit block's size
  int32_t size[2];
  EXPECT_EQ(lib.paperSize(&wrong, size), kVturnexBadBlock);
  EXPECT_EQ(lib.turn3(&wrong), kVturnexBadBlock);
  VturnexBlock none{};
  none.size = sizeof none;
  EXPECT_EQ(lib.turn3(&none), kVturnexNoPaper);
}

struct Qdx {
  std::unique_ptr<platform::Module> m = Load(QDX20_MODULE_PATH);
  OcrRecognizeDirectionFn recognize = m->Function<OcrRecognizeDirectionFn>("OcrRecognizeDirection");
  OcrGetConfidenceFn confidence = m->Function<OcrGetConfidenceFn>("OcrGetConfidence");
};

// A sheet's front made 1-bit (set bits white) at its resolution.
Image Bilevel(const devsim::Sheet& sheet) {
  const devsim::SheetSide& side = sheet.front;
  Image im = Image::Make(int(side.width), int(side.height), 1, 1);
  for (uint32_t y = 0; y < side.height; ++y)
    for (uint32_t x = 0; x < side.width; ++x) {
      if (side.rgb[(size_t(y) * side.width + x) * 3] >= 128) im.Row(int(y))[x / 8] |= uint8_t(0x80 >> (x % 8));
    }
  return im;
}

// Text pages that went in turned: the direction is the turn. Both
// detectors are measured; the one the library uses must be right on 95 %.
TEST(Qdx20, TellsTheTurnOfTextPages) {
  Qdx lib;
  int right = 0, rightLeptonica = 0, pages = 0;
  for (uint32_t index = 0; index < 6; ++index) {
    if (index % 6 == 2) continue;  // a card holds too few lines to count on
    for (int turn : {0, 90, 180, 270}) {
      devsim::Sheet sheet = devsim::GenerateTextSheet(11, index);
      devsim::TurnSheet(&sheet, turn);
      Image page = Bilevel(sheet);
      const QdxRequest request{page.bytes.data(), page.info.bytesPerLine, page.info.width, page.info.lines, 300};
      int32_t direction = -1;
      const int32_t result = lib.recognize(&request, &direction);
      ++pages;
      right += result == 0 && direction == turn;
      if (result == 0) {
        EXPECT_GT(lib.confidence(), 0);
      }
      pagegeom::Raster r;
      r.data = page.bytes.data();
      r.width = page.info.width;
      r.height = page.info.lines;
      r.bytesPerLine = page.info.bytesPerLine;
      r.bitsPerPixel = 1;
      r.dpi = 300;
      pagegeom::Direction d;
      rightLeptonica += pagegeom::FindTextDirectionLeptonica(r, &d) && d.degrees == turn;
      EXPECT_EQ(direction, turn) << sheet.truth.paper << " turned " << turn << " result " << result;
    }
  }
  std::printf("reading direction right: orientation detection %d of %d, Leptonica %d of %d\n", right, pages,
              rightLeptonica, pages);
  EXPECT_GE(right * 100, pages * 95);
}

TEST(Qdx20, APageWithoutTextIsNotTurnedAndBadRequestsAreRefused) {
  Qdx lib;
  Image blank = Image::Make(1200, 1600, 1, 1);
  std::fill(blank.bytes.begin(), blank.bytes.end(), 0xFF);
  const QdxRequest request{blank.bytes.data(), blank.info.bytesPerLine, 1200, 1600, 300};
  int32_t direction = 77;
  EXPECT_EQ(lib.recognize(&request, &direction), kQdxNoText);
  EXPECT_EQ(direction, 0);
  EXPECT_EQ(lib.confidence(), 0);
  const QdxRequest narrow{blank.bytes.data(), 10, 1200, 1600, 300};
  EXPECT_EQ(lib.recognize(&narrow, &direction), kQdxBadRequest);
  const QdxRequest noDpi{blank.bytes.data(), blank.info.bytesPerLine, 1200, 1600, 0};
  EXPECT_EQ(lib.recognize(&noDpi, &direction), kQdxBadRequest);
  EXPECT_EQ(lib.recognize(nullptr, &direction), kQdxBadRequest);
  EXPECT_EQ(lib.recognize(&request, nullptr), kQdxBadRequest);
}

}  // namespace
