// Turned pages through the staged isisscan: pages turned by --rotate
// against the unturned scan, text sheets fed turned coming out upright with
// --rotate auto against the fed log's ground truth, and the turns and
// feedings the scanner does not offer refused. Straightening with --deskew
// has its own batches (deskew_e2e_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "devsim/sheet.h"
#include "e2e_paths.h"
#include "front_pages.h"
#include "page_compare.h"
#include "test_support.h"

namespace geometry_e2e_test {

namespace fs = std::filesystem;

const std::string kIsisscan = std::string(VX_STAGE_DIR) + "/bin/isisscan";
constexpr const char* kDevice = "Image\\0000";

using e2e::Quoted;
using Scan = e2e::FrontPages;

// A page turned by --rotate is the unturned page, every pixel in its
// turned place: with automatic size each page is its sheet; with a fixed
// size the page is that size turned (an A5 at 100 dpi, 582 x 826 unturned),
// whether the data are turned before the size is chosen or after it.
TEST(Geometry, RotateTurnsEachPageClockwiseExactly) {
  const struct {
    const char* pageSize;
    uint32_t width, height;  // of the unturned page; 0: the sheet's
  } sizes[] = {{"auto", 0, 0}, {"A5", 582, 826}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(size.pageSize);
    const std::string options = std::string("--mode gray --dpi 100 --page-size ") + size.pageSize;
    vxtest::ScratchDir plainOut;
    const Scan plain = e2e::ScanFronts(plainOut.path(), "VX_FEEDER=generate:1:3", options, 1);
    ASSERT_EQ(plain.status, 0) << plain.output;
    ASSERT_EQ(plain.pages.size(), 1u);
    const e2e::Image& p = plain.pages[0];
    if (size.width != 0) {
      ASSERT_EQ(p.width, size.width);
      ASSERT_EQ(p.height, size.height);
    }
    // isisscan turns the data before it chooses the size; an application
    // may turn them after (--set comes last), and gets the same page.
    const struct {
      int angle;
      const char* orientation;  // DataOrientation for the same turn
    } turns[] = {{90, "4"}, {180, "3"}, {270, "2"}};
    std::vector<std::pair<int, std::string>> ways;
    for (const auto& turn : turns) {
      ways.emplace_back(turn.angle, " --rotate " + std::to_string(turn.angle));
      if (size.width != 0)
        ways.emplace_back(turn.angle, std::string(" --set DataOrientation=") + turn.orientation);
    }
    for (const auto& [angle, way] : ways) {
      SCOPED_TRACE(way);
      vxtest::ScratchDir out;
      const Scan s = e2e::ScanFronts(out.path(), "VX_FEEDER=generate:1:3", options + way, 1);
      ASSERT_EQ(s.status, 0) << s.output;
      ASSERT_EQ(s.pages.size(), 1u);
      const e2e::Image& r = s.pages[0];
      const bool quarter = angle != 180;
      ASSERT_EQ(r.width, quarter ? p.height : p.width);
      ASSERT_EQ(r.height, quarter ? p.width : p.height);
      size_t differ = 0;
      for (uint32_t y = 0; y < p.height; ++y)
        for (uint32_t x = 0; x < p.width; ++x) {
          uint32_t tx = x, ty = y;
          if (angle == 90) tx = p.height - 1 - y, ty = x;
          if (angle == 180) tx = p.width - 1 - x, ty = p.height - 1 - y;
          if (angle == 270) tx = y, ty = p.width - 1 - x;
          differ += p.At(x, y, 0) != r.At(tx, ty, 0);
        }
      EXPECT_EQ(differ, 0u);
    }
  }
}

// Whether `page` is the document `printed` upright at `dpi`, with the
// document's size `docWidthMm` x `docHeightMm`: as tall as the document,
// and matching it clearly better than the same page upside down does.
// Failures say why in `why`.
bool UprightDocument(const e2e::Image& page, const e2e::Image& printed, double docWidthMm, double docHeightMm,
                     uint32_t dpi, std::string* why) {
  const double pixelsPerMm = dpi / 25.4;
  const double width = page.width / pixelsPerMm, height = page.height / pixelsPerMm;
  if (std::abs(width - docWidthMm) > 2 || std::abs(height - docHeightMm) > 2) {
    *why = "the page is " + std::to_string(width) + " x " + std::to_string(height) + " mm, the document " +
           std::to_string(docWidthMm) + " x " + std::to_string(docHeightMm);
    return false;
  }
  const e2e::Image scaled = e2e::NearestScaled(e2e::ToGrey(printed), page.width, page.height);
  const e2e::Match upright = e2e::CompareAligned(page, scaled, 6, 8);
  const e2e::Match upsideDown = e2e::CompareAligned(e2e::UpsideDown(page), scaled, 6, 8);
  if (upright.psnr > upsideDown.psnr + 3) return true;
  *why = "upright " + std::to_string(upright.psnr) + " dB, upside down " + std::to_string(upsideDown.psnr) + " dB";
  return false;
}

// Text sheets fed turned by a quarter turn, a half turn and three quarters
// come out upright with --rotate auto, deskew and automatic size: each
// page is its sheet as printed.
TEST(Geometry, RotateAutoTurnsTextSheetsUpright) {
  constexpr uint32_t kDpi = 150;
  // A turned sheet lies across the 216 mm path: an A5 for the quarter
  // turns, an A4 for the half turn (seed 0: sheet 0 is an A4, sheet 3 an
  // A5; seed 6 another A5).
  const struct {
    int turn;
    uint64_t seed;
    uint32_t index;
  } cases[] = {{90, 0, 3}, {180, 0, 0}, {270, 6, 3}};
  for (const auto& c : cases) {
    const int turn = c.turn;
    SCOPED_TRACE(turn);
    vxtest::ScratchDir sheets;
    e2e::Image side;
    e2e::FeedFrontTurned(devsim::GenerateTextSheet(c.seed, c.index), sheets.path(), "page1.png", kDevice, turn,
                         &side);
    if (HasFatalFailure()) return;
    vxtest::ScratchDir out;
    const Scan s =
        e2e::ScanFronts(out.path(), "", "--mode gray --dpi 150 --rotate auto --deskew --page-size auto", 1);
    ASSERT_EQ(s.status, 0) << s.output;
    ASSERT_EQ(s.pages.size(), 1u);
    // The log of fed sheets goes on from case to case: this case's sheet is
    // its last line.
    std::vector<devsim::SheetTruth> fed = devsim::ReadFedSheets(kDevice);
    ASSERT_FALSE(fed.empty());
    fed.erase(fed.begin(), fed.end() - 1);
    EXPECT_EQ(fed[0].turnDegrees, turn);
    const double docWidth = turn == 180 ? fed[0].widthMm : fed[0].heightMm;
    const double docHeight = turn == 180 ? fed[0].heightMm : fed[0].widthMm;
    std::string why;
    EXPECT_TRUE(UprightDocument(s.pages[0], side, docWidth, docHeight, kDpi, &why)) << why;
  }
}

size_t Occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// A batch of `count` text sheets (seeds from `firstSeed`) each fed a quarter
// turn one way or the other, scanned with `options` besides automatic turn
// and size: at least 95 % of the pages come out upright, each page read for its direction once,
// by the driver, and turned once (the filter thread reads no direction of
// its own), its angle tag telling how its text lay.
void QuarterTurnedBatchComesOutUpright(const std::string& options, uint64_t firstSeed, int count) {
  constexpr uint32_t kDpi = 150;
  const int leastUpright = (count * 95 + 99) / 100;
  vxtest::ScratchDir sheets;
  std::vector<e2e::Image> printed;
  std::vector<int> turns;
  for (int i = 0; i < count; ++i) {
    // Seeds whose sheet is an A5, the paper that lies across the path
    // turned as well.
    const uint64_t seed = firstSeed + uint64_t(i);
    devsim::Sheet sheet = devsim::GenerateTextSheet(seed, uint32_t((3 + 6 - seed % 6) % 6));
    ASSERT_EQ(sheet.truth.paper, "A5");
    auto front = [&sheet] {
      e2e::Image side;
      side.width = sheet.front.width;
      side.height = sheet.front.height;
      side.channels = 3;
      side.pixels.assign(sheet.front.rgb.begin(), sheet.front.rgb.end());
      return side;
    };
    printed.push_back(front());
    const int turn = i % 2 ? 270 : 90;
    turns.push_back(turn);
    devsim::TurnSheet(&sheet, turn);
    char name[32];
    std::snprintf(name, sizeof name, "sheet%02d.png", i + 1);
    ASSERT_TRUE(e2e::WritePng(sheets.path() / name, front(), sheet.front.dpi));
  }
  vxtest::ScratchDir home, out;
  fs::create_directories(home.path() / "Windows");
  vxtest::WriteFile(home.path() / "Windows" / "setscan.ini", "[VX2200A]\nWriteLog=1\n");
  const Scan s = e2e::ScanFronts(
      out.path(), "VX_HOME=" + Quoted(home.path()) + " VX_FEEDER=" + Quoted(sheets.path()),
      "--mode gray --dpi 150 --rotate auto --page-size auto " + options, count);
  ASSERT_EQ(s.status, 0) << s.output;
  ASSERT_EQ(s.pages.size(), size_t(count));
  int upright = 0;
  std::string misses;
  for (int i = 0; i < count; ++i) {
    std::string why;
    if (!UprightDocument(s.pages[i], printed[i], 148, 210, kDpi, &why)) {
      misses += "sheet " + std::to_string(i + 1) + " turned " + std::to_string(turns[i]) + ": " + why + "\n";
      continue;
    }
    ++upright;
    // The page's angle tag names the turn its text was found in.
    const std::string page = "Page " + std::to_string(i + 1) + " (";
    const size_t line = s.output.find(page);
    ASSERT_NE(line, std::string::npos) << s.output;
    const std::string text = s.output.substr(line, s.output.find('\n', line) - line);
    EXPECT_NE(text.find(turns[i] == 90 ? ", RecognizedAngle 2 -> " : ", RecognizedAngle 4 -> "), std::string::npos)
        << text;
  }
  EXPECT_GE(upright, leastUpright) << misses;
  // The trace of the whole batch, over the older files it was rolled into.
  std::string trace;
  for (const auto& entry : fs::directory_iterator(home.path() / "Temp"))
    if (entry.path().filename().string().starts_with("Ruva_Driver")) trace += vxtest::ReadFile(entry.path());
  EXPECT_EQ(Occurrences(trace, "ReScanDirectionNotice\r\n"), size_t(count));
  EXPECT_EQ(Occurrences(trace, "CRecognizeDirection: qdx_err"), 0u);
  EXPECT_LE(Occurrences(trace, "ImplementRotate angle="), size_t(count));
}

TEST(Geometry, RotateAutoTurnsQuarterTurnedTextSheetsUprightOnceWithDeskew) {
  QuarterTurnedBatchComesOutUpright("--deskew", 20, 6);
}

TEST(Geometry, RotateAutoTurnsQuarterTurnedTextSheetsUprightOnce) {
  QuarterTurnedBatchComesOutUpright("", 30, 6);
}

// A turn or a feeding the scanner does not offer is refused before a sheet
// is fed; standard feeding scans the hopper and reads back as set.
TEST(Geometry, RotationAndFeedingAsTheScannerOffersThem) {
  const struct {
    const char* options;
    int status;
    const char* says;
  } cases[] = {
      {"--rotate 45", 2, "isisscan: --rotate takes 0, 90, 180, 270 or auto, not '45'\n"},
      {"--manual-feed sideways", 2,
       "isisscan: --manual-feed takes standard, manual, panel or auto, not 'sideways'\n"},
      {"--manual-feed manual", 2,
       "isisscan: --manual-feed manual: this scanner does not feed so; it offers standard, panel, auto\n"},
      {"--manual-feed standard --get ManualFeedEx", 0, "ManualFeedEx (4193) = 0\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    vxtest::ScratchDir out;
    std::string output;
    const int status = vxtest::RunCommand("VX_FEEDER=generate:1 timeout 300 " + Quoted(kIsisscan) +
                                              " --scan --mode gray --dpi 100 --format png --out " +
                                              Quoted(out.path()) + " " + c.options + " 2>&1",
                                          &output);
    EXPECT_EQ(status, c.status) << output;
    EXPECT_NE(output.find(c.says), std::string::npos) << output;
    EXPECT_EQ(fs::exists(out.path() / "sheet001-front.png"), c.status == 0) << output;
  }
}

}  // namespace geometry_e2e_test
