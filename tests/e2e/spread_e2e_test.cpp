// Spreads through isisscan: folded A3 sheets, each side one half of the
// sheet's page, come out as one page each, the front's half on the left
// and the back's on the right, as large as both sides of the fed sheet
// the emulator logged, with the A3 page's content in place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "devsim/sheet.h"
#include "e2e_paths.h"
#include "page_compare.h"
#include "test_support.h"
#include "text_documents.h"

namespace spread_e2e_test {

namespace fs = std::filesystem;

const std::string kIsisscan = std::string(VX_STAGE_DIR) + "/bin/isisscan";
constexpr const char* kDevice = "Image\\0000";

constexpr double kMmPerInch = 25.4;
// A3 across, folded in the middle into two A4 halves.
constexpr double kSpreadWidthMm = 420, kSpreadHeightMm = 297;
constexpr double kToleranceMm = 1.5;
// A page against its spread: the same content, rescanned, gives far more;
// the halves swapped or one half mirrored about 10 dB.
constexpr double kMinContentPsnr = 15.0;
constexpr int kMaxShift = 6;
constexpr int kBorder = 14;

std::string Quoted(const fs::path& p) { return "'" + p.string() + "'"; }

uint32_t Px(double mm, uint32_t dpi) { return static_cast<uint32_t>(std::lround(mm / kMmPerInch * dpi)); }

// A landscape A3 page: lines of dark words in four colours over both
// halves, each half's lines its own, and a thick band that runs across the
// fold from the top left to the bottom right, so that a half out of place
// or turned shows at once.
e2e::Image MakeSpread(uint32_t seed, uint32_t dpi) {
  e2e::Image img;
  img.width = Px(kSpreadWidthMm, dpi);
  img.height = Px(kSpreadHeightMm, dpi);
  img.channels = 3;
  img.pixels.assign(size_t{img.width} * img.height * 3, 0xFF);
  auto fill = [&](double x0, double y0, double x1, double y1, const uint8_t (&rgb)[3]) {
    for (uint32_t y = Px(y0, dpi); y < Px(y1, dpi) && y < img.height; ++y)
      for (uint32_t x = Px(x0, dpi); x < Px(x1, dpi) && x < img.width; ++x)
        for (int c = 0; c < 3; ++c) img.pixels[(size_t{y} * img.width + x) * 3 + c] = rgb[c];
  };
  const uint8_t inks[][3] = {{20, 20, 20}, {160, 20, 20}, {20, 110, 30}, {30, 40, 170}};
  std::mt19937 rng(seed * 131u + 7u);
  for (double y = 15; y < kSpreadHeightMm - 20; y += 9) {
    for (double x = 12; x < kSpreadWidthMm - 15;) {
      const double word = 5 + rng() % 22;
      fill(x, y, std::min(x + word, kSpreadWidthMm - 12), y + 4, inks[rng() % 4]);
      x += word + 4;
    }
  }
  const uint8_t band[3] = {60, 60, 60};
  for (double x = 10; x < kSpreadWidthMm - 20; x += 1)
    fill(x, 10 + x * 0.6, x + 1.5, 22 + x * 0.6, band);
  return img;
}

e2e::Image Half(const e2e::Image& spread, bool right) {
  e2e::Image half;
  half.width = spread.width / 2;
  half.height = spread.height;
  half.channels = spread.channels;
  half.pixels.resize(size_t{half.width} * half.height * half.channels);
  const uint32_t from = right ? spread.width - half.width : 0;
  for (uint32_t y = 0; y < half.height; ++y)
    std::copy_n(spread.pixels.begin() + (size_t{y} * spread.width + from) * spread.channels,
                size_t{half.width} * half.channels, half.pixels.begin() + size_t{y} * half.width * half.channels);
  return half;
}

struct Case {
  const char* name;
  const char* mode;
  uint32_t dpi;
  const char* extra;  // further isisscan options
  bool upsideDown = false;  // the page turned by 180 degrees
  bool prescanned = false;  // each sheet shown in the panel's prescan view first
};

// The sizes of the prescan view's spread pictures, from the driver's trace.
std::vector<std::pair<int, int>> PrescanPictures(const std::string& trace) {
  constexpr const char* kMark = "PrescanSendImage spread ";
  std::vector<std::pair<int, int>> sizes;
  for (size_t at = trace.find(kMark); at != std::string::npos; at = trace.find(kMark, at + 1)) {
    int w = 0, h = 0;
    if (std::sscanf(trace.c_str() + at + std::string(kMark).size(), "%dx%d", &w, &h) == 2) sizes.push_back({w, h});
  }
  return sizes;
}

e2e::Image Turned180(const e2e::Image& image) {
  e2e::Image out = image;
  const size_t pixels = size_t{image.width} * image.height;
  for (size_t i = 0; i < pixels; ++i)
    std::copy_n(image.pixels.begin() + i * image.channels, image.channels,
                out.pixels.begin() + (pixels - 1 - i) * image.channels);
  return out;
}

class SpreadBatch : public ::testing::TestWithParam<Case> {};

TEST_P(SpreadBatch, EachFoldedSheetIsItsWholeSpread) {
  const Case c = GetParam();
  constexpr size_t kSheets = 2;
  constexpr uint32_t kFeedDpi = 200;
  vxtest::ScratchDir feeder, out;
  std::vector<e2e::Image> spreads;
  for (size_t i = 0; i < kSheets; ++i) {
    spreads.push_back(MakeSpread(static_cast<uint32_t>(i + 1), kFeedDpi));
    char name[48];
    // The front shows the spread's left half; turned over about its side
    // edge the sheet shows the right half, upright.
    std::snprintf(name, sizeof name, "spread%02zu.png", i + 1);
    ASSERT_TRUE(e2e::WritePng(feeder.path() / name, Half(spreads.back(), false), kFeedDpi));
    std::snprintf(name, sizeof name, "spread%02zu-back.png", i + 1);
    ASSERT_TRUE(e2e::WritePng(feeder.path() / name, Half(spreads.back(), true), kFeedDpi));
  }
  const char* home = std::getenv("VX_HOME");
  ASSERT_NE(home, nullptr);
  vxtest::WriteFile(fs::path(home) / "devices.conf", std::string(kDevice) + " feeder=" + feeder.path().string() + "\n");
  if (c.prescanned) {
    fs::create_directories(fs::path(home) / "Windows");
    vxtest::WriteFile(fs::path(home) / "Windows" / "setscan.ini", "[VX2200A]\nWriteLog=1\n");
  }
  std::string output;
  ASSERT_EQ(vxtest::RunCommand("'" + kIsisscan + "' --scan --out " + Quoted(out.path()) + " --spread --page-size A4 --mode " +
                                   c.mode + " --dpi " + std::to_string(c.dpi) + " " + c.extra + " --format png 2>&1",
                               &output),
            0)
      << output;
  const std::vector<devsim::SheetTruth> fed = devsim::ReadFedSheets(kDevice);
  ASSERT_EQ(fed.size(), kSheets) << output;
  size_t written = 0;
  for (const auto& entry : fs::directory_iterator(out.path())) written += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(written, kSheets) << "one page a sheet\n" << output;
  // The view showed each sheet's whole spread, as the page came out.
  std::vector<std::pair<int, int>> pictures;
  if (c.prescanned) {
    pictures = PrescanPictures(vxtest::ReadFile(fs::path(home) / "Temp" / "Ruva_Driver.LOG"));
    EXPECT_EQ(pictures.size(), kSheets) << "one view a sheet";
  }
  for (size_t i = 0; i < kSheets; ++i) {
    SCOPED_TRACE("sheet " + std::to_string(i + 1));
    char name[40];
    std::snprintf(name, sizeof name, "sheet%03zu-front.png", i + 1);
    e2e::Image page;
    std::string error;
    ASSERT_TRUE(e2e::LoadPng(out.path() / name, &page, &error)) << error << "\n" << output;
    // Both sides of the fed sheet, side by side.
    EXPECT_NEAR(page.width * kMmPerInch / c.dpi, 2 * fed[i].widthMm, 2 * kToleranceMm);
    EXPECT_NEAR(page.height * kMmPerInch / c.dpi, fed[i].heightMm, kToleranceMm);
    if (i < pictures.size()) {
      EXPECT_NEAR(pictures[i].first, int(page.width), 2);
      EXPECT_NEAR(pictures[i].second, int(page.height), 2);
    }
    e2e::Image expected = MakeSpread(static_cast<uint32_t>(i + 1), c.dpi);
    if (page.channels == 1) expected = e2e::ToGrey(expected);
    if (c.upsideDown) expected = Turned180(expected);
    const e2e::Match m = e2e::CompareAligned(page, expected, kMaxShift, kBorder);
    EXPECT_GT(m.psnr, kMinContentPsnr) << "shift " << m.dx << "," << m.dy << "\n" << output;
    // Each half in its place on its own, so that one good half cannot
    // carry a wrong one.
    for (const bool right : {false, true}) {
      SCOPED_TRACE(right ? "right half" : "left half");
      const e2e::Match h = e2e::CompareAligned(Half(page, right), Half(expected, right), kMaxShift, kBorder);
      EXPECT_GT(h.psnr, kMinContentPsnr) << "shift " << h.dx << "," << h.dy;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Spreads, SpreadBatch,
                         ::testing::Values(Case{"Grey200", "gray", 200, ""}, Case{"Colour150", "color", 150, ""},
                                           Case{"Bilevel200", "bw", 200, ""},
                                           Case{"NoScanAhead", "gray", 150, "--set ScanAhead=0"},
                                           Case{"UpsideDown", "gray", 150, "--rotate 180", true},
                                           Case{"AutoSize", "gray", 200, "--page-size auto"},
                                           Case{"Prescanned", "gray", 150, "--set PrescanMode=2 --set TagPreScan=1",
                                                false, true},
                                           Case{"PrescannedBilevel", "bw", 200,
                                                "--set PrescanMode=2 --set TagPreScan=1", false, true}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });


// Folded spreads of text fed a quarter turn, with the direction of the
// text recognised: each sheet is an A4 page across whose two A5 halves, a
// document each, lie on its two sides. Fed turned, each side lies 210 mm
// across the path, the front's text turned one way and the back's, seen
// from behind, the other; the page is the spread upright, the front's
// half on the left, two A5 widths across and an A5 length down.
struct TurnedCase {
  const char* name;
  uint32_t dpi;
  const char* pageSize;  // as the sheet lies in the feeder
  int turn;
};

using e2e::A5TextSheet;
using e2e::DocumentAt;
using e2e::ImageOf;

class TurnedSpread : public ::testing::TestWithParam<TurnedCase> {};

TEST_P(TurnedSpread, EachSpreadComesOutUprightAtItsSize) {
  const TurnedCase c = GetParam();
  constexpr int kSheets = 2;
  constexpr double kA5WidthMm = 148, kA5LengthMm = 210;
  // A half against its document upright: at least this, and clearly more
  // than against the document upside down.
  constexpr double kMinPsnr = 18, kUprightMarginDb = 3;
  vxtest::ScratchDir feeder, out;
  std::vector<e2e::Image> halves;  // left and right of each spread
  uint32_t documentDpi = 0;
  for (int i = 0; i < kSheets; ++i) {
    const devsim::Sheet left = A5TextSheet(uint64_t(60 + 2 * i)), right = A5TextSheet(uint64_t(61 + 2 * i));
    if (HasFailure()) return;
    documentDpi = left.front.dpi;
    halves.push_back(ImageOf(left.front));
    halves.push_back(ImageOf(right.front));
    char name[32];
    std::snprintf(name, sizeof name, "spread%02d.png", i + 1);
    ASSERT_TRUE(e2e::WritePng(feeder.path() / name, halves[size_t(2 * i)], documentDpi));
    std::snprintf(name, sizeof name, "spread%02d-back.png", i + 1);
    ASSERT_TRUE(e2e::WritePng(feeder.path() / name, halves[size_t(2 * i + 1)], documentDpi));
  }
  const char* home = std::getenv("VX_HOME");
  ASSERT_NE(home, nullptr);
  vxtest::WriteFile(fs::path(home) / "devices.conf", std::string(kDevice) + " feeder=" + feeder.path().string() +
                                                          " turn=" + std::to_string(c.turn) + "\n");
  std::string output;
  ASSERT_EQ(vxtest::RunCommand("'" + kIsisscan + "' --scan --out " + Quoted(out.path()) +
                                   " --spread --rotate auto --mode gray --dpi " + std::to_string(c.dpi) +
                                   " --page-size '" + c.pageSize + "' --format png 2>&1",
                               &output),
            0)
      << output;
  const std::vector<devsim::SheetTruth> fed = devsim::ReadFedSheets(kDevice);
  ASSERT_EQ(fed.size(), size_t(kSheets)) << output;
  const double pixelsPerMm = c.dpi / kMmPerInch;
  for (int i = 0; i < kSheets; ++i) {
    SCOPED_TRACE("sheet " + std::to_string(i + 1));
    EXPECT_EQ(fed[size_t(i)].turnDegrees, c.turn);
    char name[40];
    std::snprintf(name, sizeof name, "sheet%03d-front.png", i + 1);
    e2e::Image page;
    std::string error;
    ASSERT_TRUE(e2e::LoadPng(out.path() / name, &page, &error)) << error << "\n" << output;
    SCOPED_TRACE("page " + std::to_string(page.width / pixelsPerMm) + " x " + std::to_string(page.height / pixelsPerMm) +
                 " mm");
    EXPECT_NEAR(page.width / pixelsPerMm, 2 * kA5WidthMm, 2 * kToleranceMm);
    EXPECT_NEAR(page.height / pixelsPerMm, kA5LengthMm, kToleranceMm);
    for (const bool right : {false, true}) {
      SCOPED_TRACE(right ? "right half" : "left half");
      const e2e::Image half = Half(page, right);
      const e2e::Image document = DocumentAt(halves[size_t(2 * i + (right ? 1 : 0))], documentDpi, c.dpi);
      const int shift = int(std::ceil(2 * kToleranceMm * pixelsPerMm));
      const e2e::Match upright = e2e::CompareAligned(half, document, shift, shift);
      const e2e::Match upsideDown = e2e::CompareAligned(e2e::UpsideDown(half), document, shift, shift);
      EXPECT_GE(upright.psnr, kMinPsnr) << "upside down " << upsideDown.psnr << " dB";
      EXPECT_GT(upright.psnr, upsideDown.psnr + kUprightMarginDb);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Spreads, TurnedSpread,
                         ::testing::Values(TurnedCase{"Fixed200", 200, "A5 (Rotated)", 90},
                                           TurnedCase{"Fixed300", 300, "A5 (Rotated)", 270},
                                           TurnedCase{"Auto200", 200, "auto", 270}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace spread_e2e_test
