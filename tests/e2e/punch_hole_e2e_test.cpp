// Punch holes end to end: the emulator's punched sheets scanned through
// isisscan with --delete-hole come out with their holes filled with the
// paper around them, and with everything else as a scan without it gives.
// The holes are found in the scan without deletion as the dark discs the
// fed log says the sheet has: as many, of the punch's size, as far apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "devsim/sheet.h"
#include "e2e_paths.h"
#include "page_compare.h"
#include "test_support.h"

namespace punch_hole_e2e_test {

namespace fs = std::filesystem;

const std::string kIsisscan = std::string(VX_STAGE_DIR) + "/bin/isisscan";
constexpr uint32_t kDpi = 200;
constexpr double kMmPerInch = 25.4;
// A hole is darker than this in the page; filled, paper is lighter.
constexpr uint8_t kHoleLevel = 70;
constexpr double kPaperLevel = 180;
// Positions and sizes from the fed log hold within this.
constexpr double kToleranceMm = 1.5;
// Around each hole the filling may reach this far.
constexpr double kFillRimMm = 3.0;

std::string Quoted(const fs::path& p) { return "'" + p.string() + "'"; }
double Px(double mm) { return mm / kMmPerInch * kDpi; }

// The holes' image is read again from the scanner's memory, and so is
// the page then: the scan without deletion is read the same way (the
// barcode reader asks for images of its own), so that the pages compare.
const std::string kReSampled = " --set BarcodeEnable=1 --set BarAutoReadFront=1";

struct ScanRun {
  vxtest::ScratchDir out;
  std::string output;
  int status = -1;
};

void Scan(ScanRun& run, const std::string& options) {
  // An A4 and a Letter, four holes each.
  run.status = vxtest::RunCommand("VX_FEEDER=generate:2:0:holes=4 '" + kIsisscan + "' --scan --out " +
                                      Quoted(run.out.path()) +
                                      " --mode gray --dpi 200 --page-size A4 --format png" + kReSampled + options + " 2>&1",
                                  &run.output);
}

struct Disc {
  double x = 0, y = 0;  // centre, pixels
  double diameter = 0;  // pixels, from the area
  uint32_t left = 0, top = 0, right = 0, bottom = 0;
};

// The dark round blobs of a page of about `diameterPx` across that do
// not touch its border (the paper path beside a sheet does).
std::vector<Disc> DarkDiscs(const e2e::Image& page, double diameterPx) {
  std::vector<Disc> discs;
  std::vector<uint8_t> seen(size_t{page.width} * page.height, 0);
  std::vector<std::pair<uint32_t, uint32_t>> stack;
  for (uint32_t y0 = 0; y0 < page.height; ++y0) {
    for (uint32_t x0 = 0; x0 < page.width; ++x0) {
      const size_t at0 = size_t{y0} * page.width + x0;
      if (seen[at0] || page.At(x0, y0, 0) >= kHoleLevel) continue;
      Disc d{0, 0, 0, x0, y0, x0, y0};
      size_t area = 0;
      bool border = false;
      double sx = 0, sy = 0;
      stack.assign(1, {x0, y0});
      seen[at0] = 1;
      while (!stack.empty()) {
        const auto [x, y] = stack.back();
        stack.pop_back();
        ++area;
        sx += x;
        sy += y;
        d.left = std::min(d.left, x), d.right = std::max(d.right, x);
        d.top = std::min(d.top, y), d.bottom = std::max(d.bottom, y);
        if (x == 0 || y == 0 || x + 1 == page.width || y + 1 == page.height) border = true;
        const int dx[] = {1, -1, 0, 0}, dy[] = {0, 0, 1, -1};
        for (int k = 0; k < 4; ++k) {
          const int64_t nx = int64_t{x} + dx[k], ny = int64_t{y} + dy[k];
          if (nx < 0 || ny < 0 || nx >= page.width || ny >= page.height) continue;
          const size_t at = size_t(ny) * page.width + size_t(nx);
          if (seen[at] || page.At(uint32_t(nx), uint32_t(ny), 0) >= kHoleLevel) continue;
          seen[at] = 1;
          stack.push_back({uint32_t(nx), uint32_t(ny)});
        }
      }
      if (border) continue;
      d.x = sx / double(area);
      d.y = sy / double(area);
      d.diameter = 2 * std::sqrt(double(area) / M_PI);
      const double boxW = d.right - d.left + 1.0, boxH = d.bottom - d.top + 1.0;
      const double slack = Px(kToleranceMm);
      if (std::abs(d.diameter - diameterPx) > slack || std::abs(boxW - diameterPx) > slack ||
          std::abs(boxH - diameterPx) > slack)
        continue;
      // Round: a disc fills about pi/4 of its box, a square all of it.
      const double fill = double(area) / (boxW * boxH);
      if (fill < 0.65 || fill > 0.88) continue;
      discs.push_back(d);
    }
  }
  return discs;
}

double MeanIn(const e2e::Image& page, const Disc& d, double grow) {
  double sum = 0;
  size_t n = 0;
  const double r = d.diameter / 2 + grow;
  for (int64_t y = int64_t(d.y - r); y <= int64_t(d.y + r); ++y)
    for (int64_t x = int64_t(d.x - r); x <= int64_t(d.x + r); ++x) {
      if (x < 0 || y < 0 || x >= page.width || y >= page.height) continue;
      if ((x - d.x) * (x - d.x) + (y - d.y) * (y - d.y) > r * r) continue;
      sum += page.At(uint32_t(x), uint32_t(y), 0);
      ++n;
    }
  return n ? sum / double(n) : 0;
}

// The same with each page shown in the panel's prescan view first (the
// view reads the page's hole image for itself): the pages that come out
// are filled as without the view. Both sides of sheets scanned duplex:
// each side's holes are found in its own image (the front's confirmed by
// the back's, where they lie mirrored), and the back's are filled too.
TEST(PunchHoles, AreFilledWithThePaperAndNothingElseChanges) {
  struct Run {
    const char* options;
    bool duplex;
  };
  const Run runs[] = {{" --delete-hole", false},
                      {" --delete-hole --set PrescanMode=2 --set TagPreScan=1", false},
                      {" --delete-hole --duplex", true}};
  // The pages without deletion, simplex and duplex.
  ScanRun holed[2], filledRuns[std::size(runs)];
  std::vector<devsim::SheetTruth> fed;
  for (const bool duplex : {false, true}) {
    Scan(holed[duplex], duplex ? " --duplex" : "");
    ASSERT_EQ(holed[duplex].status, 0) << holed[duplex].output;
    // Every run feeds the same two sheets; the log grows with each.
    if (duplex) continue;
    fed = devsim::ReadFedSheets("Image\\0000");
    ASSERT_EQ(fed.size(), 2u) << holed[duplex].output;
  }
  for (size_t r = 0; r < std::size(runs); ++r) {
    Scan(filledRuns[r], runs[r].options);
    ASSERT_EQ(filledRuns[r].status, 0) << filledRuns[r].output;
  }
  for (size_t n = 0; n < std::size(runs) * fed.size() * 2; ++n) {
    const size_t r = n / (fed.size() * 2), i = n / 2 % fed.size();
    const bool back = n % 2 == 1;
    if (back && !runs[r].duplex) continue;
    const ScanRun& filled = filledRuns[r];
    SCOPED_TRACE(runs[r].options);
    SCOPED_TRACE(fed[i].paper);
    SCOPED_TRACE(back ? "back" : "front");
    std::vector<devsim::ContentBlock> holes;
    for (const devsim::ContentBlock& b : back ? fed[i].back : fed[i].front)
      if (b.kind == "hole") holes.push_back(b);
    ASSERT_FALSE(holes.empty()) << "the fed log names the sheet's holes";
    std::sort(holes.begin(), holes.end(), [](const auto& a, const auto& b) { return a.y < b.y; });
    char name[40];
    std::snprintf(name, sizeof name, "sheet%03zu-%s.png", i + 1, back ? "back" : "front");
    e2e::Image before, after;
    std::string error;
    const ScanRun& plain = holed[runs[r].duplex];
    ASSERT_TRUE(e2e::LoadPng(plain.out.path() / name, &before, &error)) << error << plain.output;
    ASSERT_TRUE(e2e::LoadPng(filled.out.path() / name, &after, &error)) << error << filled.output;
    ASSERT_EQ(before.width, after.width);
    ASSERT_EQ(before.height, after.height);

    // The holes as the scan shows them: dark discs of the punch's size, as
    // far apart as holes of the fed log (a hole punched through a dark
    // part of the sheet shows no disc of its own).
    std::vector<Disc> discs = DarkDiscs(before, Px(holes.front().width));
    ASSERT_GE(discs.size(), 2u) << "dark discs of the punch's size";
    ASSERT_LE(discs.size(), holes.size());
    std::sort(discs.begin(), discs.end(), [](const Disc& a, const Disc& b) { return a.y < b.y; });
    for (size_t k = 0; k + 1 < discs.size(); ++k) {
      const double gap = discs[k + 1].y - discs[k].y;
      bool truthGap = false;
      for (size_t i = 0; i < holes.size(); ++i)
        for (size_t j = i + 1; j < holes.size(); ++j)
          truthGap = truthGap || std::abs(gap - Px(holes[j].y - holes[i].y)) <= Px(kToleranceMm);
      EXPECT_TRUE(truthGap) << "discs " << k << " and " << k + 1 << " " << gap << " px apart";
    }

    // Deleted, each is paper.
    for (const Disc& d : discs) EXPECT_GT(MeanIn(after, d, 0), kPaperLevel) << d.x << "," << d.y;

    // Elsewhere the page is the one scanned without deletion, as far as
    // the sheet goes (a page longer than its sheet ends in lines the
    // scanner never read).
    const double rim = Px(kFillRimMm);
    double sum = 0;
    size_t counted = 0, far = 0;
    const uint32_t sheetLines = std::min(before.height, static_cast<uint32_t>(Px(fed[i].heightMm)));
    for (uint32_t y = 0; y < sheetLines; ++y) {
      for (uint32_t x = 0; x < before.width; ++x) {
        const bool nearHole = std::any_of(discs.begin(), discs.end(), [&](const Disc& d) {
          const double r = d.diameter / 2 + rim;
          return (x - d.x) * (x - d.x) + (y - d.y) * (y - d.y) <= r * r;
        });
        if (nearHole) continue;
        const int diff = std::abs(int(before.At(x, y, 0)) - int(after.At(x, y, 0)));
        sum += diff;
        ++counted;
        if (diff > 16) ++far;
      }
    }
    ASSERT_GT(counted, 0u);
    EXPECT_LT(sum / double(counted), 1.0) << "the content is untouched";
    EXPECT_LT(double(far) / double(counted), 0.001);
  }
}

}  // namespace punch_hole_e2e_test
