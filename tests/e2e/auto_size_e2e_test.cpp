// Automatic page size through isisscan: a duplex batch of mixed papers
// comes out page by page at the size of each sheet, as the emulator's log
// of fed sheets records it, and each page is its side of the sheet, not
// the paper path around it; also when the back window's resolution makes
// the batch read each side again from the scanner's memory, and when each
// side's size comes from an image read again for it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "devsim/sheet.h"
#include "e2e_paths.h"
#include "page_compare.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

const std::string kIsisscan = std::string(VX_STAGE_DIR) + "/bin/isisscan";

constexpr double kMmPerInch = 25.4;
// A page is its sheet's size within this.
constexpr double kToleranceMm = 1.5;
// The page against its sheet: the same content, rescanned and, for a side
// re-sampled at another resolution, resampled, gives 17 dB and more; a
// page cut a few millimetres off its paper gives about 10.
constexpr double kMinContentPsnr = 15.0;
constexpr int kMaxShift = 4;
constexpr int kBorder = 12;
// Strokes and gaps of the sheets' words, laid out in millimetres so that
// a sheet drawn at another resolution is the same sheet.
constexpr double kStrokeMm = 1.2;

struct Paper {
  const char* name;
  double widthMm, heightMm;
};
// Legal is the longest sheet the scanner takes: the window that finds the
// paper reaches past its end.
constexpr Paper kPapers[] = {{"A4", 210, 297}, {"Letter", 215.9, 279.4}, {"A5", 148, 210},
                             {"B5", 182, 257}, {"Legal", 215.9, 355.6}};
// Papers narrow enough to be fed off the path's centre: the window the
// scanner reads spans 216 mm about it.
constexpr Paper kNarrowPapers[] = {{"A5", 148, 210}, {"A6", 105, 148}};

std::string Quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// Each side of each sheet its own content.
uint32_t Seed(size_t sheet, bool back) { return static_cast<uint32_t>(2 * sheet + (back ? 2 : 1)); }

// Paper with blocks of dark strokes all over it but a band of 8 mm along
// its edges, different for each seed: where a page is cut, its content
// shows it. The same sheet at any resolution. White paper, or, as a page
// scanned on another scanner comes, a greyish paper with the grain of its
// scan: each paper pixel up to 15 levels below `paperLevel`.
e2e::Image MakeSheet(const Paper& paper, uint32_t dpi, uint32_t seed, uint8_t paperLevel = 0xFF) {
  e2e::Image img;
  img.width = static_cast<uint32_t>(std::lround(paper.widthMm / kMmPerInch * dpi));
  img.height = static_cast<uint32_t>(std::lround(paper.heightMm / kMmPerInch * dpi));
  img.channels = 1;
  img.pixels.assign(size_t{img.width} * img.height, paperLevel);
  std::mt19937 rng(seed * 7919u + 3u);
  if (paperLevel != 0xFF) {
    std::mt19937 grain(seed);
    for (uint8_t& p : img.pixels) p = static_cast<uint8_t>(paperLevel - grain() % 16);
  }
  auto px = [dpi](double mm) { return static_cast<uint32_t>(std::lround(mm / kMmPerInch * dpi)); };
  for (double y = 8; y + 5 < paper.heightMm - 8; y += 7) {
    double x = 8;
    while (x < paper.widthMm - 8) {
      const double word = 5 + rng() % 18;
      const uint32_t x0 = px(x), x1 = px(std::min(x + word, paper.widthMm - 8));
      const uint32_t y0 = px(y), y1 = px(y + 3.5 + (rng() % 2));
      for (uint32_t row = y0; row < y1 && row < img.height; ++row)
        for (uint32_t col = x0; col < x1 && col < img.width; ++col)
          if (static_cast<int>((col + 0.5) * kMmPerInch / dpi / kStrokeMm) % 2 == 0)
            img.pixels[size_t{row} * img.width + col] = 20;
      x += word + 4;
    }
  }
  return img;
}

struct Case {
  uint32_t dpi;
  double offsetMm;   // the sheets' centre right of the path's centre
  uint32_t backDpi;  // the back window's resolution: another one re-samples each side
  bool narrow;       // kNarrowPapers rather than kPapers
  // Barcodes read on both sides: each side is read again for the barcode
  // reader, and its size comes from an image re-scanned for it.
  bool barcodes = false;
  // The sheets' paper: white, or greyish and grainy as a scanned page.
  uint8_t paperLevel = 0xFF;
};

class AutoSizeBatch : public ::testing::TestWithParam<Case> {};

// Both sides of each sheet, each compared with the fed log's paper and
// with its own image.
TEST_P(AutoSizeBatch, EachPageIsItsSheetAtItsSize) {
  const Case c = GetParam();
  const std::vector<Paper> papers = c.narrow ? std::vector<Paper>(std::begin(kNarrowPapers), std::end(kNarrowPapers))
                                             : std::vector<Paper>(std::begin(kPapers), std::end(kPapers));
  vxtest::ScratchDir feeder, out;
  for (size_t i = 0; i < papers.size(); ++i) {
    char name[48];
    std::snprintf(name, sizeof name, "sheet%02zu.png", i + 1);
    ASSERT_TRUE(e2e::WritePng(feeder.path() / name, MakeSheet(papers[i], c.dpi, Seed(i, false), c.paperLevel),
                              c.dpi));
    std::snprintf(name, sizeof name, "sheet%02zu-back.png", i + 1);
    ASSERT_TRUE(e2e::WritePng(feeder.path() / name, MakeSheet(papers[i], c.dpi, Seed(i, true), c.paperLevel),
                              c.dpi));
  }
  const char* home = std::getenv("VX_HOME");
  ASSERT_NE(home, nullptr);
  char offset[32];
  std::snprintf(offset, sizeof offset, "%g", c.offsetMm);
  vxtest::WriteFile(fs::path(home) / "devices.conf",
                    "Image\\0000 feeder=" + feeder.path().string() + " offset=" + offset + "\n");
  std::string options = " --mode gray --duplex --dpi " + std::to_string(c.dpi) + " --page-size auto";
  if (c.backDpi != c.dpi)
    options += " --set ScanType=4 --set Window=-1 --set XResolution=" + std::to_string(c.backDpi) +
               " --set YResolution=" + std::to_string(c.backDpi) + " --set Window=0";
  if (c.barcodes) options += " --set BarcodeEnable=1 --set BarAutoReadFront=1 --set BarAutoReadBack=1";
  std::string output;
  ASSERT_EQ(vxtest::RunCommand("'" + kIsisscan + "' --scan --out " + Quoted(out.path()) + options +
                                   " --format png 2>&1",
                               &output),
            0)
      << output;
  const std::vector<devsim::SheetTruth> fed = devsim::ReadFedSheets("Image\\0000");
  ASSERT_EQ(fed.size(), papers.size()) << output;
  for (size_t i = 0; i < papers.size(); ++i) {
    for (const bool back : {false, true}) {
      SCOPED_TRACE(std::string(papers[i].name) + (back ? " back" : " front"));
      const uint32_t dpi = back ? c.backDpi : c.dpi;
      char name[40];
      std::snprintf(name, sizeof name, "sheet%03zu-%s.png", i + 1, back ? "back" : "front");
      e2e::Image page;
      std::string error;
      ASSERT_TRUE(e2e::LoadPng(out.path() / name, &page, &error)) << error << "\n" << output;
      EXPECT_NEAR(page.width * kMmPerInch / dpi, fed[i].widthMm, kToleranceMm);
      EXPECT_NEAR(page.height * kMmPerInch / dpi, fed[i].heightMm, kToleranceMm);
      const e2e::Match m =
          e2e::CompareAligned(page, MakeSheet(papers[i], dpi, Seed(i, back), c.paperLevel), kMaxShift, kBorder);
      EXPECT_GT(m.psnr, kMinContentPsnr) << "shift " << m.dx << "," << m.dy;
    }
  }
}

// A margin around the measured paper: the page grows by it beside and
// above the sheet with the paper path showing there, or, negative, is cut
// into the paper on every side.
TEST(AutoSizeMargin, WidensOrNarrowsThePageAroundTheSheet) {
  constexpr uint32_t kDpi = 200;
  vxtest::ScratchDir feeder;
  for (size_t i = 0; i < std::size(kNarrowPapers); ++i) {
    char name[48];
    std::snprintf(name, sizeof name, "sheet%02zu.png", i + 1);
    ASSERT_TRUE(e2e::WritePng(feeder.path() / name, MakeSheet(kNarrowPapers[i], kDpi, Seed(i, false)), kDpi));
  }
  for (const int margin : {5, -5}) {
    SCOPED_TRACE(margin);
    vxtest::ScratchDir out;
    std::string output;
    ASSERT_EQ(vxtest::RunCommand("VX_FEEDER=" + Quoted(feeder.path()) + " '" + kIsisscan + "' --scan --out " +
                                     Quoted(out.path()) + " --mode gray --dpi 200 --auto-size --margin " +
                                     std::to_string(margin) + " --format png 2>&1",
                                 &output),
              0)
        << output;
    for (size_t i = 0; i < std::size(kNarrowPapers); ++i) {
      SCOPED_TRACE(kNarrowPapers[i].name);
      char name[40];
      std::snprintf(name, sizeof name, "sheet%03zu-front.png", i + 1);
      e2e::Image page;
      std::string error;
      ASSERT_TRUE(e2e::LoadPng(out.path() / name, &page, &error)) << error << "\n" << output;
      EXPECT_NEAR(page.width * kMmPerInch / kDpi, kNarrowPapers[i].widthMm + 2 * margin, kToleranceMm);
      // The scanner reads no further than the sheet's end: a margin
      // widens the page above the sheet only.
      const int below = margin < 0 ? margin : 0;
      EXPECT_NEAR(page.height * kMmPerInch / kDpi, kNarrowPapers[i].heightMm + margin + below, kToleranceMm);
      if (page.width < 40 || page.height < 40) continue;
      // The outer 2 mm: the dark paper path around a widened page, the
      // white band of the sheet's edge inside a narrowed one.
      const uint32_t band = static_cast<uint32_t>(2 / kMmPerInch * kDpi);
      const double left = e2e::MeanLevel(page, 0, band, band, page.height - 2 * band);
      const double top = e2e::MeanLevel(page, band, 0, page.width - 2 * band, band);
      if (margin > 0) {
        EXPECT_LT(left, 100);
        EXPECT_LT(top, 100);
      } else {
        EXPECT_GT(left, 200);
        EXPECT_GT(top, 200);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Papers, AutoSizeBatch,
                         ::testing::Values(Case{200, 0, 200, false}, Case{300, 0, 300, false},
                                           Case{300, 0, 200, false}, Case{300, 30, 300, true},
                                           Case{200, -30, 300, true}, Case{200, 0, 200, false, true},
                                           Case{300, 30, 300, true, true},
                                           Case{200, 0, 200, false, false, 0xE4},
                                           Case{300, 0, 300, false, false, 0xE4}),
                         [](const auto& info) {
                           const Case& c = info.param;
                           std::string name = std::to_string(c.dpi) + "dpi_offset" +
                                              std::to_string(static_cast<int>(c.offsetMm)) + "mm";
                           for (char& ch : name)
                             if (ch == '-') ch = 'm';
                           if (c.backDpi != c.dpi) name += "_back" + std::to_string(c.backDpi) + "dpi";
                           if (c.narrow) name += "_narrow";
                           if (c.barcodes) name += "_barcodes";
                           if (c.paperLevel != 0xFF) name += "_greyPaper";
                           return name;
                         });

}  // namespace

namespace {

// A page scanned elsewhere often carries a black band along part of an
// edge (the copier's lid, a shadow): that band is the sheet's, and the
// page of automatic size, straightened or not, is the whole sheet, never
// cut inside it where the band lies.
class AutoSizeDarkBand : public ::testing::TestWithParam<const char*> {};

TEST_P(AutoSizeDarkBand, APageWithABlackBandAlongItsEdgeKeepsItsFullSize) {
  constexpr uint32_t kDpi = 200;
  const Paper a4 = kPapers[0];
  e2e::Image sheet = MakeSheet(a4, kDpi, 5);
  // 8.6 mm of black along the left edge, from 30 mm below the top to
  // 180 mm: half the edge's length.
  const uint32_t bandWidth = static_cast<uint32_t>(std::lround(8.6 / kMmPerInch * kDpi));
  const uint32_t top = static_cast<uint32_t>(std::lround(30 / kMmPerInch * kDpi));
  const uint32_t bottom = static_cast<uint32_t>(std::lround(180 / kMmPerInch * kDpi));
  for (uint32_t y = top; y < bottom; ++y)
    for (uint32_t x = 0; x < bandWidth; ++x) sheet.pixels[size_t{y} * sheet.width + x] = 8;
  vxtest::ScratchDir feeder, out;
  ASSERT_TRUE(e2e::WritePng(feeder.path() / "page.png", sheet, kDpi));
  std::string output;
  ASSERT_EQ(vxtest::RunCommand("VX_FEEDER=" + Quoted(feeder.path()) + " '" + kIsisscan + "' --scan --out " +
                                   Quoted(out.path()) + " --mode gray --dpi 200 --page-size auto " + GetParam() +
                                   " --format png 2>&1",
                               &output),
            0)
      << output;
  e2e::Image page;
  std::string error;
  ASSERT_TRUE(e2e::LoadPng(out.path() / "sheet001-front.png", &page, &error)) << error << "\n" << output;
  EXPECT_NEAR(page.width * kMmPerInch / kDpi, a4.widthMm, kToleranceMm) << output;
  EXPECT_NEAR(page.height * kMmPerInch / kDpi, a4.heightMm, kToleranceMm) << output;
  const e2e::Match m = e2e::CompareAligned(page, sheet, kMaxShift, kBorder);
  EXPECT_GT(m.psnr, kMinContentPsnr) << "shift " << m.dx << "," << m.dy;
  // The band is on the page, at its left edge.
  if (page.height > bottom && page.width > bandWidth) {
    EXPECT_LT(e2e::MeanLevel(page, 4, top + 20, bandWidth - 12, bottom - top - 40), 60);
  }
}

INSTANTIATE_TEST_SUITE_P(Straight, AutoSizeDarkBand, ::testing::Values("", "--deskew"),
                         [](const auto& info) { return std::string(*info.param ? "Deskew" : "AsFed"); });

// A sheet wider than the paper path goes through with its sides unread:
// the feeder says so as it feeds the sheet, naming the file and its width.
TEST(FeederWidth, ASheetWiderThanThePathIsReportedWhenFed) {
  constexpr uint32_t kDpi = 100;
  vxtest::ScratchDir feeder, out;
  ASSERT_TRUE(e2e::WritePng(feeder.path() / "a.png", MakeSheet(kPapers[0], kDpi, 1), kDpi));
  // An A4 page turned on its side: 297 mm across.
  ASSERT_TRUE(e2e::WritePng(feeder.path() / "b-landscape.png", MakeSheet(Paper{"A4 landscape", 297, 210}, kDpi, 2),
                            kDpi));
  std::string output;
  ASSERT_EQ(vxtest::RunCommand("VX_FEEDER=" + Quoted(feeder.path()) + " '" + kIsisscan + "' --scan --out " +
                                   Quoted(out.path()) + " --dpi 100 --format png 2>&1",
                               &output),
            0)
      << output;
  const std::string landscape = (feeder.path() / "b-landscape.png").string();
  // 1169 pixels at 100 dpi: 296.9 mm.
  EXPECT_NE(output.find(landscape + " is 296.9 mm wide, wider than the paper path (216.1 mm)"), std::string::npos)
      << output;
  // The sheet that fits is not named.
  EXPECT_EQ(output.find((feeder.path() / "a.png").string()), std::string::npos) << output;
  EXPECT_TRUE(fs::is_regular_file(out.path() / "sheet002-front.png")) << output;
}

}  // namespace
