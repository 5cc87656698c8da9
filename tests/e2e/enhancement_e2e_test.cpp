// Each image enhancement the scanner offers, asked for by its tag's name
// through the staged isisscan: the same sheets scanned with it on and with
// it off, and the difference on the pages is the one the step makes,
// measured against the fed log's ground truth. A step that did not run, or
// ran another way, leaves the two pages alike or different elsewhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "devsim/sheet.h"
#include "front_pages.h"
#include "page_compare.h"
#include "test_support.h"

namespace enhancement_e2e_test {

namespace fs = std::filesystem;

constexpr double kPi = 3.14159265358979323846;
constexpr double kMmPerInch = 25.4;
constexpr const char* kDevice = "Image\\0000";
// A page cut to its straightened sheet lies on it within this.
constexpr double kPlaceMm = 1.5;
// A block is measured this far inside its edges, clear of that error.
constexpr double kInsideMm = 3;
// A halftone's dots and their beat with the sampling: the dots are gone in
// the mean of a square this wide, the beat is coarser.
constexpr uint32_t kBeatPx = 6;
// Levels below this are ink on a bi-level page read as grey.
constexpr uint8_t kBlack = 128;
// The skew the deskew step leaves, and how well the lines of text give it.
constexpr double kSkewToleranceDegrees = 0.3;

// One scan of the batch: the fronts, and the fed log's lines for them.
struct Scanned {
  e2e::FrontPages scan;
  std::vector<devsim::SheetTruth> fed;
  int dpi = 0;
  double PixelsPerMm() const { return dpi / kMmPerInch; }
};

// A rectangle of a page in pixels.
struct Rect {
  uint32_t x = 0, y = 0, width = 0, height = 0;
};

// The block's place on a page that is its straightened sheet, `inside` mm
// within its edges.
Rect Inside(const Scanned& s, const e2e::Image& page, const devsim::ContentBlock& b,
            double inside = kInsideMm) {
  const double k = s.PixelsPerMm();
  const auto at = [&](double mm, uint32_t limit) {
    return static_cast<uint32_t>(std::clamp(std::lround(mm * k), 0L, static_cast<long>(limit)));
  };
  Rect r;
  r.x = at(b.x + inside, page.width);
  r.y = at(b.y + inside, page.height);
  r.width = at(b.x + b.width - inside, page.width) - r.x;
  r.height = at(b.y + b.height - inside, page.height) - r.y;
  return r;
}

double Mean(const e2e::Image& page, const Rect& r) {
  return e2e::MeanLevel(page, r.x, r.y, r.width, r.height);
}

// The share of a rectangle's pixels that are ink.
double InkShare(const e2e::Image& page, const Rect& r) {
  size_t ink = 0, n = 0;
  for (uint32_t y = r.y; y < r.y + r.height; ++y)
    for (uint32_t x = r.x; x < r.x + r.width; ++x, ++n) ink += page.At(x, y, 0) < kBlack;
  return n ? static_cast<double>(ink) / n : 0;
}

// The same share on the sheet as printed, at the generator's resolution.
double SheetInkShare(const devsim::SheetSide& side, const devsim::ContentBlock& b, uint8_t below) {
  const double k = side.dpi / kMmPerInch;
  size_t ink = 0, n = 0;
  for (auto y = static_cast<uint32_t>((b.y + kInsideMm) * k); y < (b.y + b.height - kInsideMm) * k;
       ++y)
    for (auto x = static_cast<uint32_t>((b.x + kInsideMm) * k); x < (b.x + b.width - kInsideMm) * k;
         ++x, ++n)
      ink += side.rgb[(size_t{y} * side.width + x) * 3] < below;
  return n ? static_cast<double>(ink) / n : 0;
}

// The standard deviation over a rectangle of the means of squares of
// `size` pixels: with a size above 1, what is left of a pattern coarser
// than the square.
double Deviation(const e2e::Image& page, const Rect& r, uint32_t size = 1) {
  double sum = 0, squares = 0;
  size_t n = 0;
  for (uint32_t y = r.y; y + size <= r.y + r.height; ++y)
    for (uint32_t x = r.x; x + size <= r.x + r.width; ++x) {
      double v = 0;
      for (uint32_t j = 0; j < size; ++j)
        for (uint32_t i = 0; i < size; ++i) v += page.At(x + i, y + j, 0);
      v /= size * size;
      sum += v;
      squares += v * v;
      ++n;
    }
  if (n == 0) return 0;
  const double mean = sum / n;
  return std::sqrt(std::max(0.0, squares / n - mean * mean));
}

double WholeMean(const e2e::Image& page) { return Mean(page, {0, 0, page.width, page.height}); }

// The angle (degrees, clockwise) of the lines of text on a page: the angle
// at which the ink, summed along lines of that slope, gathers into the
// sharpest profile. Only ink between paper on both sides of it in its row
// counts: the dark paper path beside a skewed sheet runs along the page's
// own edges.
double TextAngle(const e2e::Image& page) {
  constexpr uint8_t kPaper = 200, kInk = 100;
  constexpr uint32_t kClear = 8;  // pixels inside the paper's ends
  std::vector<std::pair<uint32_t, uint32_t>> ink;
  for (uint32_t y = 0; y < page.height; ++y) {
    uint32_t first = page.width, last = 0;
    for (uint32_t x = 0; x < page.width; ++x)
      if (page.At(x, y, 0) > kPaper) first = std::min(first, x), last = x;
    for (uint32_t x = first + kClear; x + kClear < last; x += 2)
      if (page.At(x, y, 0) < kInk) ink.emplace_back(x, y);
  }
  double best = 0, bestScore = -1;
  std::vector<double> profile;
  for (int step = -140; step <= 140; ++step) {
    const double angle = step * 0.05;
    const double slope = std::tan(angle * kPi / 180);
    const double offset = page.width * std::abs(slope) + 1;
    profile.assign(static_cast<size_t>(page.height + 2 * offset + 2), 0);
    for (const auto& [x, y] : ink) profile[static_cast<size_t>(y - x * slope + offset)] += 1;
    double score = 0;
    for (double v : profile) score += v * v;
    if (score > bestScore) {
      bestScore = score;
      best = angle;
    }
  }
  return best;
}

// The dark round blobs about as large as a punch hole that touch no border
// of the page.
int HoleDiscs(const e2e::Image& page, double diameterPx) {
  constexpr uint8_t kDark = 70;
  int discs = 0;
  std::vector<uint8_t> seen(size_t{page.width} * page.height, 0);
  std::vector<std::pair<uint32_t, uint32_t>> stack;
  for (uint32_t y0 = 0; y0 < page.height; ++y0)
    for (uint32_t x0 = 0; x0 < page.width; ++x0) {
      if (seen[size_t{y0} * page.width + x0] || page.At(x0, y0, 0) >= kDark) continue;
      uint32_t left = x0, right = x0, top = y0, bottom = y0;
      size_t area = 0;
      bool border = false;
      stack.assign(1, {x0, y0});
      seen[size_t{y0} * page.width + x0] = 1;
      while (!stack.empty()) {
        const auto [x, y] = stack.back();
        stack.pop_back();
        ++area;
        left = std::min(left, x), right = std::max(right, x), top = std::min(top, y),
        bottom = std::max(bottom, y);
        border = border || x == 0 || y == 0 || x + 1 == page.width || y + 1 == page.height;
        const int moves[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
        for (const auto& m : moves) {
          const int nx = int(x) + m[0], ny = int(y) + m[1];
          if (nx < 0 || ny < 0 || nx >= int(page.width) || ny >= int(page.height)) continue;
          const size_t at = size_t(ny) * page.width + size_t(nx);
          if (seen[at] || page.At(uint32_t(nx), uint32_t(ny), 0) >= kDark) continue;
          seen[at] = 1;
          stack.emplace_back(uint32_t(nx), uint32_t(ny));
        }
      }
      const double w = right - left + 1.0, h = bottom - top + 1.0;
      const double fill = area / (w * h);  // a disc fills pi/4 of its box
      if (!border && std::abs(w / diameterPx - 1) < 0.3 && std::abs(h / diameterPx - 1) < 0.3 &&
          fill > 0.6 && fill < 0.92)
        ++discs;
    }
  return discs;
}

const devsim::ContentBlock* FirstBlock(const devsim::SheetTruth& t, const std::string& kind,
                                       int r = -1, int g = -1, int b = -1) {
  for (const devsim::ContentBlock& block : t.front)
    if (block.kind == kind && (r < 0 || (block.r == r && block.g == g && block.b == b)))
      return &block;
  return nullptr;
}

// The paper's own level: the blank band across the sheet's top.
double PaperLevel(const Scanned& s, const e2e::Image& page) {
  devsim::ContentBlock band;
  band.x = 20;
  band.y = 1;
  band.width = s.fed.empty() ? 100 : s.fed[0].widthMm - 40;
  band.height = 11;
  return Mean(page, Inside(s, page, band, 2));
}

using Check = std::function<void(const Scanned& on, const Scanned& off)>;

struct Row {
  const char* name;
  const char* feeder;  // VX_FEEDER
  int sheets;
  int dpi;
  const char* options;  // both scans
  const char* on;
  const char* off;
  Check check;
  // A folder's one page of real text going in turned by this much, instead
  // of the feeder's batch.
  int turn = 0;
};

// Both scans are cut to the straightened sheet, so that the truth's blocks
// lie where the sheet has them.
constexpr const char* kOnSheet = " --deskew --set TagAutoSize=1";

// The red patch of a generated front.
constexpr int kRed[3] = {220, 30, 30};

void EdgeEmphasis(const Scanned& on, const Scanned& off) {
  const double sharpOn = e2e::Sharpness(on.scan.pages[0]), sharpOff = e2e::Sharpness(off.scan.pages[0]);
  EXPECT_GT(sharpOn, sharpOff * 1.05) << "the strokes' edges are steeper";
  EXPECT_NEAR(WholeMean(on.scan.pages[0]), WholeMean(off.scan.pages[0]), 3) << "the tones stay";
}

// Lit without red, the red patch reads dark; black text and paper as
// before.
void ColourEmphasis(const Scanned& on, const Scanned& off) {
  const e2e::Image &a = on.scan.pages[0], &b = off.scan.pages[0];
  const devsim::ContentBlock* red = FirstBlock(on.fed[0], "patch", kRed[0], kRed[1], kRed[2]);
  const devsim::ContentBlock* heading = FirstBlock(on.fed[0], "text");
  ASSERT_TRUE(red && heading);
  const double redOn = Mean(a, Inside(on, a, *red)), redOff = Mean(b, Inside(off, b, *red));
  EXPECT_LT(redOn, redOff - 40) << "the red patch is emphasised";
  EXPECT_NEAR(Mean(a, Inside(on, a, *heading, 0.5)), Mean(b, Inside(off, b, *heading, 0.5)), 10);
  EXPECT_NEAR(PaperLevel(on, a), PaperLevel(off, b), 10);
}

// Lit by red alone, the red patch reads as paper; black text stays.
void DropOut(const Scanned& on, const Scanned& off) {
  const e2e::Image &a = on.scan.pages[0], &b = off.scan.pages[0];
  const devsim::ContentBlock* red = FirstBlock(on.fed[0], "patch", kRed[0], kRed[1], kRed[2]);
  const devsim::ContentBlock* heading = FirstBlock(on.fed[0], "text");
  ASSERT_TRUE(red && heading);
  const double paperOn = PaperLevel(on, a), paperOff = PaperLevel(off, b);
  EXPECT_GT(Mean(a, Inside(on, a, *red)), paperOn - 25) << "the red patch is dropped";
  EXPECT_LT(Mean(b, Inside(off, b, *red)), paperOff - 60) << "the red patch shows without drop-out";
  EXPECT_LT(Mean(a, Inside(on, a, *heading, 0.5)), paperOn - 40) << "black text stays";
}

// The faint text that a fixed threshold loses is kept; the black heading
// and the clean paper either way.
void TextEnhancement(const Scanned& on, const Scanned& off) {
  const devsim::Sheet sheet = devsim::GenerateFaintTextSheet(0, on.fed[0].index);
  int faintBlocks = 0;
  for (const devsim::ContentBlock& block : on.fed[0].front) {
    if (block.kind != "text") continue;
    const bool faint = block.r == devsim::kFaintInk;
    faintBlocks += faint;
    SCOPED_TRACE(faint ? "faint text" : "black text");
    const double printed = SheetInkShare(sheet.front, block, 255);
    ASSERT_GT(printed, 0.05);
    const double kept =
        InkShare(on.scan.pages[0], Inside(on, on.scan.pages[0], block, 0.5)) / printed;
    const double plain =
        InkShare(off.scan.pages[0], Inside(off, off.scan.pages[0], block, 0.5)) / printed;
    EXPECT_GT(kept, 0.5);
    // A fixed threshold loses all of faint text but its outline.
    if (faint) {
      EXPECT_LT(plain, 0.3);
    } else {
      EXPECT_GT(plain, 0.5);
    }
  }
  EXPECT_GE(faintBlocks, 2);
  for (const Scanned* s : {&on, &off}) {
    devsim::ContentBlock band;
    band.x = 20, band.y = 2, band.width = s->fed[0].widthMm - 40, band.height = 10;
    EXPECT_LT(InkShare(s->scan.pages[0], Inside(*s, s->scan.pages[0], band, 0)), 0.005)
        << "clean paper";
  }
}

// Off, the lines of text lie at the sheet's skew; on, level.
void Deskew(const Scanned& on, const Scanned& off) {
  int skewed = 0;
  for (size_t i = 0; i < on.fed.size(); ++i) {
    const double skew = on.fed[i].skewDegrees;
    SCOPED_TRACE("sheet " + std::to_string(i + 1) + " skewed " + std::to_string(skew));
    skewed += std::abs(skew) >= 1;
    EXPECT_NEAR(TextAngle(off.scan.pages[i]), skew, kSkewToleranceDegrees);
    EXPECT_NEAR(TextAngle(on.scan.pages[i]), 0, kSkewToleranceDegrees);
  }
  EXPECT_GE(skewed, 2) << "the batch has clearly skewed sheets";
}

// The page grows by the margin beside the sheet and above it; below it by
// no more than the margin, as far as the scanner read past the sheet (a
// skewed sheet's last corner lies beyond the end it measures).
void Margin(const Scanned& on, const Scanned& off) {
  constexpr double kMarginMm = 5;
  for (size_t i = 0; i < on.fed.size(); ++i) {
    SCOPED_TRACE(on.fed[i].paper + " skewed " + std::to_string(on.fed[i].skewDegrees));
    const double k = on.PixelsPerMm();
    EXPECT_NEAR((double(on.scan.pages[i].width) - off.scan.pages[i].width) / k, 2 * kMarginMm,
                kPlaceMm);
    const double taller = (double(on.scan.pages[i].height) - off.scan.pages[i].height) / k;
    EXPECT_GE(taller, kMarginMm - kPlaceMm);
    EXPECT_LE(taller, 2 * kMarginMm + kPlaceMm);
  }
}

// Off, each of the sheet's holes shows as a dark disc of the punch's size;
// on, none does.
void HoleRemoval(const Scanned& on, const Scanned& off) {
  for (size_t i = 0; i < on.fed.size(); ++i) {
    int holes = 0;
    double diameter = 0;
    for (const devsim::ContentBlock& block : on.fed[i].front)
      if (block.kind == "hole") ++holes, diameter = block.width * on.PixelsPerMm();
    SCOPED_TRACE(on.fed[i].paper + " with " + std::to_string(holes) + " holes");
    ASSERT_GE(holes, 2);
    EXPECT_EQ(HoleDiscs(off.scan.pages[i], diameter), holes);
    EXPECT_EQ(HoleDiscs(on.scan.pages[i], diameter), 0);
  }
}

// The halftone's dots, which beat with the sampling into a pattern of
// their own, come out as the even grey they print; its tone stays.
void Moire(const Scanned& on, const Scanned& off) {
  const devsim::ContentBlock* screen = FirstBlock(on.fed[0], "halftone");
  ASSERT_TRUE(screen);
  const e2e::Image &a = on.scan.pages[0], &b = off.scan.pages[0];
  const Rect ra = Inside(on, a, *screen), rb = Inside(off, b, *screen);
  EXPECT_LT(Deviation(a, ra), Deviation(b, rb) * 0.7) << "the dots are smoothed";
  EXPECT_LT(Deviation(a, ra, kBeatPx), Deviation(b, rb, kBeatPx) / 2) << "the beat is gone";
  // The patches of one colour each are as they were.
  int patches = 0;
  for (const devsim::ContentBlock& block : on.fed[0].front) {
    if (block.kind != "patch") continue;
    ++patches;
    EXPECT_NEAR(Mean(a, Inside(on, a, block)), Mean(b, Inside(off, b, block)), 4)
        << "patch " << patches;
  }
  EXPECT_GE(patches, 3);
}

// The page turned a quarter clockwise is the unturned page, every pixel
// in its turned place.
void Rotation(const Scanned& on, const Scanned& off) {
  const e2e::Image &turned = on.scan.pages[0], &plain = off.scan.pages[0];
  ASSERT_EQ(turned.width, plain.height);
  ASSERT_EQ(turned.height, plain.width);
  size_t differ = 0;
  for (uint32_t y = 0; y < plain.height; ++y)
    for (uint32_t x = 0; x < plain.width; ++x)
      differ += std::abs(int{turned.At(plain.height - 1 - y, x, 0)} - int{plain.At(x, y, 0)}) > 2;
  EXPECT_LT(differ, size_t{plain.width} * plain.height / 1000);
}

// The pixels of `page` that differ by more than 40 from every pixel of
// `other` within one pixel of the place `at` gives, in `other`'s frame.
template <class Place>
size_t DifferWithinAPixel(const e2e::Image& page, const e2e::Image& other, Place at) {
  const uint32_t w = std::min(page.width, other.width), h = std::min(page.height, other.height);
  size_t differ = 0;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const auto [ox, oy] = at(x, y);
      bool near = false;
      for (int dy = -1; dy <= 1 && !near; ++dy)
        for (int dx = -1; dx <= 1 && !near; ++dx) {
          const int64_t nx = std::clamp<int64_t>(int64_t{ox} + dx, 0, other.width - 1),
                        ny = std::clamp<int64_t>(int64_t{oy} + dy, 0, other.height - 1);
          near = std::abs(int{page.At(x, y, 0)} - int{other.At(uint32_t(nx), uint32_t(ny), 0)}) <= 40;
        }
      differ += !near;
    }
  return differ;
}

// The page of a sheet that went in upside down comes out upright: turned
// by the half turn the fed log gives, against the page without the step.
// With the step the page is read again from the scanner's memory, where it
// lies at the finer resolution that the direction is read at: its lines
// are made of pairs of the finer lines, and cut at the sheet's edges as
// that image shows them, so it may lie up to a pixel off the page scanned
// at its own resolution. A page left unturned, or turned the wrong way,
// misses by whole lines of text.
void Direction(const Scanned& on, const Scanned& off) {
  ASSERT_EQ(on.fed[0].turnDegrees, 180);
  const e2e::Image &upright = on.scan.pages[0], &plain = off.scan.pages[0];
  ASSERT_NEAR(double(upright.width), plain.width, 2);
  ASSERT_NEAR(double(upright.height), plain.height, 2);
  const size_t pixels = size_t{std::min(upright.width, plain.width)} * std::min(upright.height, plain.height);
  const auto halfTurn = [&](uint32_t x, uint32_t y) { return std::pair{plain.width - 1 - x, plain.height - 1 - y}; };
  EXPECT_LT(DifferWithinAPixel(upright, plain, halfTurn), pixels / 50);
  // The same measure tells the plain page, and the plain page mirrored,
  // from the upright one.
  const auto same = [](uint32_t x, uint32_t y) { return std::pair{x, y}; };
  const auto mirrored = [&](uint32_t x, uint32_t y) { return std::pair{plain.width - 1 - x, y}; };
  EXPECT_GT(DifferWithinAPixel(upright, plain, same), pixels / 25) << "unturned";
  EXPECT_GT(DifferWithinAPixel(upright, plain, mirrored), pixels / 25) << "mirrored";
}

// A bi-level page's threshold follows the brightness: bright, only the
// darkest part of the grey ramp is black; dark, most of it. The black
// heading is black either way.
void Threshold(const Scanned& bright, const Scanned& dark) {
  const devsim::ContentBlock* ramp = FirstBlock(bright.fed[0], "ramp");
  const devsim::ContentBlock* heading = FirstBlock(bright.fed[0], "text");
  ASSERT_TRUE(ramp && heading);
  const e2e::Image &a = bright.scan.pages[0], &b = dark.scan.pages[0];
  const double brightShare = InkShare(a, Inside(bright, a, *ramp, 1)),
               darkShare = InkShare(b, Inside(dark, b, *ramp, 1));
  EXPECT_LT(brightShare, 0.35);
  EXPECT_GT(darkShare, 0.55);
  EXPECT_GT(darkShare - brightShare, 0.3);
  EXPECT_GT(InkShare(a, Inside(bright, a, *heading, 0.5)), 0.2);
  EXPECT_GT(InkShare(b, Inside(dark, b, *heading, 0.5)), 0.2);
}

std::string Name(const ::testing::TestParamInfo<Row>& info) { return info.param.name; }
void PrintTo(const Row& row, std::ostream* os) {
  *os << row.name << " on: " << row.on << ", off: " << row.off;
}

class Enhancement : public ::testing::TestWithParam<Row> {};

TEST_P(Enhancement, OnAndOffDifferAsTheStepSays) {
  const Row& row = GetParam();
  std::string feeder = std::string("VX_FEEDER=") + row.feeder;
  vxtest::ScratchDir sheets;
  if (row.turn != 0) {
    e2e::FeedFrontTurned(devsim::GenerateTextSheet(0, 0), sheets.path(), "page.png", kDevice, row.turn);
    if (HasFatalFailure()) return;
    feeder.clear();
  }
  Scanned scans[2];
  for (int pass = 0; pass < 2; ++pass) {
    Scanned& s = scans[pass];
    s.dpi = row.dpi;
    vxtest::ScratchDir out;
    s.scan = e2e::ScanFronts(out.path(), feeder,
                             "--mode gray --dpi " + std::to_string(row.dpi) + " " + row.options +
                                 " " + (pass == 0 ? row.on : row.off),
                             row.sheets);
    ASSERT_EQ(s.scan.status, 0) << s.scan.output;
    ASSERT_EQ(s.scan.pages.size(), size_t(row.sheets));
    s.fed = devsim::ReadFedSheets(kDevice);
    ASSERT_GE(s.fed.size(), size_t(row.sheets));
    s.fed.erase(s.fed.begin(), s.fed.end() - row.sheets);
  }
  row.check(scans[0], scans[1]);
}

INSTANTIATE_TEST_SUITE_P(
    Tags, Enhancement,
    ::testing::Values(
        Row{"EdgeEmphasis", "generate:1:0", 1, 200, "--page-size A4",
            "--set EdgeEmphasis=1 --set EdgeEmphasisIntensity=5", "--set EdgeEmphasis=0",
            EdgeEmphasis},
        Row{"ColorEmphasis", "generate:1:0", 1, 200, kOnSheet, "--set ColorEmphasis=1",
            "--set ColorEmphasis=0", ColourEmphasis},
        Row{"DropOut", "generate:1:0", 1, 200, kOnSheet, "--set DropOut=1", "--set DropOut=0",
            DropOut},
        Row{"FilterTextEnhancedEx", "generate:1:0:kinds=faint", 1, 200,
            " --deskew --set TagAutoSize=1 --mode bw --set FilterTextEnhancedMode=1",
            "--set FilterTextEnhancedEx=1", "--set FilterTextEnhancedEx=0", TextEnhancement},
        Row{"TovDeskew", "generate:3:1", 3, 150, "--page-size Letter", "--set TovDeskew=1",
            "--set TovDeskew=0", Deskew},
        Row{"Margin", "generate:2:3", 2, 200, "--set TagAutoSize=1",
            "--set Margin=1 --set Marginmm=5", "--set Margin=0", Margin},
        Row{"TagDeleteHole", "generate:1:0:holes=4", 1, 200, "--page-size A4",
            "--set TagDeleteHole=1", "--set TagDeleteHole=0", HoleRemoval},
        Row{"TagMoireRemove", "generate:1:0:kinds=halftone", 1, 200, kOnSheet,
            "--set TagMoireRemove=3", "--set TagMoireRemove=1", Moire},
        Row{"TagMoireRemoveHighSpeed", "generate:1:0:kinds=halftone", 1, 200, kOnSheet,
            "--set TagMoireRemove=2", "--set TagMoireRemove=1", Moire},
        Row{"DataOrientation", "generate:1:3", 1, 100, "--page-size A5", "--set DataOrientation=4",
            "--set DataOrientation=1", Rotation},
        Row{"TwainBrightness", "generate:1:0", 1, 200, " --deskew --set TagAutoSize=1 --mode bw",
            "--set TwainBrightness=200", "--set TwainBrightness=64", Threshold},
        Row{"RecognizeDirection", "", 1, 150, "--deskew --page-size auto",
            "--set RecognizeDirection=1", "--set RecognizeDirection=0", Direction, 180}),
    Name);

}  // namespace enhancement_e2e_test
