// Skewed sheets through the staged isisscan with the driver's deskew and
// automatic size on: each page straight and cut to its sheet, against the
// fed log's ground truth. The emulator's paper path is a real scan's (its
// columns not quite even, the page as the device delivers it), which a
// rendered page on a flat dark ground does not show.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "devsim/sheet.h"
#include "front_pages.h"
#include "page_compare.h"
#include "test_support.h"

namespace deskew_e2e_test {

namespace fs = std::filesystem;

constexpr double kPi = 3.14159265358979323846;
constexpr const char* kDevice = "Image\\0000";
// The sheet's size on the page, and the patches' places, within this much.
constexpr double kToleranceMm = 1.5;
// What is left of the skew.
constexpr double kToleranceDegrees = 0.2;
// A window of the sheet found on the page matches it at least so well
// once shifted and its tones mapped: far less when the page is not the
// sheet there.
constexpr double kMinWindowPsnr = 18;
// The windows at the ends of a row are this wide.
constexpr double kWindowMm = 20;
// The frame of a page of automatic size: the longest page, 14 inches.
constexpr double kFrameMm = 355.6;

using e2e::Quoted;
using Scan = e2e::FrontPages;

// The sheet's front as the scan would see it straight at `dpi`: each pixel
// the mean of the sheet pixels whose centres it covers; grey by the
// page's weights when the page is grey.
e2e::Image SheetAt(const devsim::SheetSide& side, int dpi, bool grey) {
  const e2e::Image out =
      e2e::MeanScaledDown(side.rgb.data(), side.width, side.height, double(side.dpi) / dpi);
  return grey ? e2e::ToGrey(out) : out;
}

e2e::Image Crop(const e2e::Image& image, int x, int y, int width, int height) {
  e2e::Image out;
  out.width = uint32_t(width);
  out.height = uint32_t(height);
  out.channels = image.channels;
  out.pixels.assign(size_t(width) * height * image.channels, 255);
  for (int j = 0; j < height; ++j)
    for (int i = 0; i < width; ++i) {
      if (x + i < 0 || y + j < 0 || x + i >= int(image.width) || y + j >= int(image.height)) continue;
      for (uint32_t c = 0; c < image.channels; ++c)
        out.pixels[(size_t(j) * width + i) * image.channels + c] = image.At(uint32_t(x + i), uint32_t(y + j), c);
    }
  return out;
}

// Where a window of the straight sheet lies on the page: its shift from
// the window's place on the sheet in pixels, the rows' to a tenth of a
// pixel (the error of the neighbouring rows' shifts fitted by a parabola).
struct Place {
  int dx = 0;
  double dy = 0;
  double psnr = 0;
};

Place FindWindow(const e2e::Image& page, const e2e::Image& sheet, int x, int y, int width, int height,
                 int maxShift) {
  const e2e::Image want = Crop(sheet, x - maxShift, y - maxShift, width + 2 * maxShift, height + 2 * maxShift);
  const e2e::Image seen = Crop(page, x - maxShift, y - maxShift, width + 2 * maxShift, height + 2 * maxShift);
  const e2e::Match m = e2e::CompareAligned(seen, want, maxShift, maxShift);
  // The search looks at every third pixel: the best shift on all of them
  // lies next to its answer.
  auto error = [&](int dx, int dy) {
    const e2e::Image shifted = Crop(page, x + dx, y + dy, width, height);
    const e2e::Match at = e2e::CompareAligned(shifted, Crop(sheet, x, y, width, height), 0, 0);
    return std::pow(10.0, -at.psnr / 10);
  };
  Place p;
  p.dx = m.dx;
  int dy = m.dy;
  double here = error(p.dx, dy);
  for (int step = 0; step < 2 * maxShift; ++step) {
    const int moves[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    bool moved = false;
    for (const auto& mv : moves) {
      const double e = error(p.dx + mv[0], dy + mv[1]);
      if (e < here) {
        here = e;
        p.dx += mv[0];
        dy += mv[1];
        moved = true;
      }
    }
    if (!moved) break;
  }
  p.psnr = -10 * std::log10(here);
  p.dy = dy;
  const double above = error(p.dx, dy - 1), below = error(p.dx, dy + 1);
  const double curve = above - 2 * here + below;
  if (curve > 0) p.dy += std::clamp(0.5 * (above - below) / curve, -0.5, 0.5);
  return p;
}

// Whether the skewed sheet lay wholly on the 216 mm sensor: a Letter or a
// Legal sheet, as wide as the path, reaches past its ends at any skew, and
// its cut corners were never seen, so its width on the page is at most the
// sheet's.
bool InsideSensor(const devsim::SheetTruth& t) {
  constexpr double kSensorMm = 216;
  const double a = t.skewDegrees * kPi / 180;
  const double extent = std::abs(std::cos(a)) * t.widthMm + std::abs(std::sin(a)) * t.heightMm;
  const double middle = t.leftMm + t.widthMm / 2;
  return middle - extent / 2 >= 0 && middle + extent / 2 <= kSensorMm;
}

// How far down the frame the skewed sheet's lowest corner reached.
double LowestMm(const devsim::SheetTruth& t) {
  const double a = t.skewDegrees * kPi / 180;
  const double extent = std::abs(std::cos(a)) * t.heightMm + std::abs(std::sin(a)) * t.widthMm;
  return t.leadMm + t.heightMm / 2 + extent / 2;
}

// Whether the frame held the whole sheet: with automatic size it is as
// long as the longest page, and a Legal sheet skewed runs past its end.
bool InsideFrame(const devsim::SheetTruth& t) { return LowestMm(t) <= kFrameMm; }

struct Batch {
  const char* mode;
  int dpi;
  int seed;
};

class Deskew : public ::testing::TestWithParam<Batch> {};

// Six generated sheets, one of each paper, skewed up to 5 degrees: every
// page is cut to its sheet's length, a sheet the sensor saw whole also to
// its width; the ends of its row of patches lie where the straight sheet
// has them, the row level.
TEST_P(Deskew, EachPaperComesOutStraightAndCutToItsSheet) {
  const Batch b = GetParam();
  constexpr int kSheets = 6;
  const double pixelsPerMm = b.dpi / 25.4;
  vxtest::ScratchDir out;
  const Scan s = e2e::ScanFronts(out.path(), "VX_FEEDER=generate:6:" + std::to_string(b.seed),
                         std::string("--mode ") + b.mode + " --dpi " + std::to_string(b.dpi) +
                             " --deskew --set TagAutoSize=1",
                         kSheets);
  ASSERT_EQ(s.status, 0) << s.output;
  ASSERT_EQ(s.pages.size(), size_t(kSheets));
  const std::vector<devsim::SheetTruth> fed = devsim::ReadFedSheets(kDevice);
  ASSERT_EQ(fed.size(), size_t(kSheets));
  int whole = 0, skewed = 0;
  std::vector<std::string> papers;
  for (int i = 0; i < kSheets; ++i) {
    const devsim::SheetTruth& t = fed[size_t(i)];
    const e2e::Image& page = s.pages[size_t(i)];
    SCOPED_TRACE(t.paper + " skewed " + std::to_string(t.skewDegrees) + " at " + std::to_string(t.leftMm) +
                 " mm, page " + std::to_string(page.width) + " x " + std::to_string(page.height));
    papers.push_back(t.paper);
    if (std::abs(t.skewDegrees) >= 1) ++skewed;
    const bool inFrame = InsideFrame(t);
    if (inFrame) {
      EXPECT_NEAR(page.height / pixelsPerMm, t.heightMm, kToleranceMm);
    } else {
      // The frame's end cut the sheet: the page holds what the frame saw
      // of it, from its top edge on.
      EXPECT_LE(page.height / pixelsPerMm, t.heightMm + kToleranceMm);
      EXPECT_GE(page.height / pixelsPerMm, kFrameMm - LowestMm(t) + t.heightMm - kToleranceMm -
                                               std::abs(std::sin(t.skewDegrees * kPi / 180)) * t.widthMm);
    }
    if (InsideSensor(t)) {
      EXPECT_NEAR(page.width / pixelsPerMm, t.widthMm, kToleranceMm);
      ++whole;
    } else {
      EXPECT_LE(page.width / pixelsPerMm, t.widthMm + kToleranceMm);
    }
    const e2e::Image sheet = SheetAt(devsim::GenerateSheet(uint64_t(b.seed), t.index).front, b.dpi,
                                     page.channels == 1);
    // The top of the first paragraph, at its left end and its middle, and
    // both ends of the row of patches along the sheet's bottom where the
    // frame held it: where the straight sheet has them, the patches level.
    std::vector<const devsim::ContentBlock*> patches, texts;
    for (const devsim::ContentBlock& block : t.front) {
      if (block.kind == "patch") patches.push_back(&block);
      if (block.kind == "text") texts.push_back(&block);
    }
    ASSERT_GE(patches.size(), 2u);
    ASSERT_GE(texts.size(), 2u);
    const devsim::ContentBlock& paragraph = *texts[1];
    struct Row {
      const char* name;
      double leftMm, rightMm, topMm, bottomMm;  // the two windows' outer sides
      bool level;                               // the row measures the skew left
    };
    std::vector<Row> rows = {{"paragraph", paragraph.x - 3, paragraph.x + paragraph.width / 2 + kWindowMm / 2,
                              paragraph.y - 3, paragraph.y + 17, false}};
    if (inFrame)
      rows.push_back({"patches", patches.front()->x - 3, patches.back()->x + patches.back()->width + 3,
                      patches.front()->y - 3, patches.front()->y + patches.front()->height + 3, true});
    for (const Row& r : rows) {
      SCOPED_TRACE(r.name);
      Place ends[2];
      double centre[2];
      for (int e = 0; e < 2; ++e) {
        const double left = e == 0 ? r.leftMm : r.rightMm - kWindowMm;
        const int x = int(left * pixelsPerMm), y = int(r.topMm * pixelsPerMm);
        const int w = int(kWindowMm * pixelsPerMm), h = int((r.bottomMm - r.topMm) * pixelsPerMm);
        ends[e] = FindWindow(page, sheet, x, y, w, h, int(std::ceil(2 * kToleranceMm * pixelsPerMm)));
        centre[e] = x + w / 2.0;
        SCOPED_TRACE(std::string(e == 0 ? "left" : "right") + " end, shift " + std::to_string(ends[e].dx) + "," +
                     std::to_string(ends[e].dy));
        EXPECT_GE(ends[e].psnr, kMinWindowPsnr);
        // A sheet that overhung the sensor lies on the page where the
        // sensor's end cut it: only its rows place it.
        if (InsideSensor(t)) {
          EXPECT_LE(std::abs(ends[e].dx) / pixelsPerMm, kToleranceMm);
        }
        EXPECT_LE(std::abs(ends[e].dy) / pixelsPerMm, kToleranceMm);
      }
      // What is left of the skew, on the row of patches: their sharp
      // edges place them to a fraction of a pixel, the strokes of a line
      // of text less well.
      if (r.level) {
        EXPECT_NEAR(std::atan2(ends[1].dy - ends[0].dy, centre[1] - centre[0]) * 180 / kPi, 0, kToleranceDegrees);
      }
    }
  }
  std::sort(papers.begin(), papers.end());
  EXPECT_EQ(std::unique(papers.begin(), papers.end()) - papers.begin(), kSheets) << "one of each paper";
  EXPECT_GE(whole, 3) << "half the sheets lie wholly on the sensor";
  EXPECT_GE(skewed, 3) << "the batch has clearly skewed sheets";
}

INSTANTIATE_TEST_SUITE_P(Batches, Deskew,
                         ::testing::Values(Batch{"color", 200, 1}, Batch{"gray", 200, 1},
                                           Batch{"color", 150, 3}),
                         [](const auto& info) {
                           return std::string(info.param.mode) + "_" + std::to_string(info.param.dpi) +
                                  "dpi_seed" + std::to_string(info.param.seed);
                         });

}  // namespace deskew_e2e_test
