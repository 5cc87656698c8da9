// The skew, page-size and direction steps and the rotation, slant, free
// rotation and direction wrappers, on pages the emulator's generator
// renders skewed on the dark paper path and text pages that went in
// turned, with the generator's ground truth.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "FilterProcess/FilterRecord.h"
#include "FilterProcess/RotationLibraries.h"
#include "core/ForwardTags.h"
#include "core/SDK_DRIVERC.h"
#include "devsim/sheet.h"
#include "driver_test_libs.h"
#include "filter_test_pages.h"
#include "kit/pixerr.h"
#include "kit/queue.h"
#include "platform/folders.h"
#include "platform/thread.h"
#include "TovClassLib/RegistryKey.h"

namespace {

using filtertest::Image;
constexpr double kPi = 3.14159265358979323846;
constexpr int kDpi = 300;
constexpr double kMmPerPixel = 25.4 / kDpi;
constexpr uint8_t kPath = 12;  // the dark paper path behind the sheet
using filtertest::kWhole;
constexpr int32_t kSensorPixels = 2552;  // the 216 mm sensor at 300 dpi

// The image libraries and the page-geometry libraries of this build.
struct GeometryLibraries {
  GeometryLibraries() {
    const auto shared = libs.tree.SharedFolder();
    libtest::StagedTree::Plant(VX_TEST_SKLEV_LIB, shared, "sklev.so");
    libtest::StagedTree::Plant(VX_TEST_VTURN_LIB, shared, "vturn.so");
    libtest::StagedTree::Plant(VX_TEST_VTURNEX_LIB, shared, "Vturnex.so");
    libtest::StagedTree::Plant(VX_TEST_QDX20_LIB, shared, "qdx20.so");
  }
  filtertest::MakerLibraries libs;
};

// The sheet's front laid on the dark path as the sensor sees it: placed
// and skewed about its centre as its truth says, 8-bit RGB pixels, the
// sheet's border smoothed over a pixel.
Image ScanOnPath(const devsim::Sheet& sheet, int32_t sensorWidth = kSensorPixels) {
  const devsim::SheetTruth& t = sheet.truth;
  const devsim::SheetSide& side = sheet.front;
  const double a = t.skewDegrees * kPi / 180, c = std::cos(a), s = std::sin(a);
  const double reach = std::abs(s) * t.widthMm / 2 + std::abs(c) * t.heightMm / 2;
  const int32_t lines = int32_t(std::ceil((t.leadMm + t.heightMm / 2 + reach + 4) / kMmPerPixel));
  auto image = std::make_unique<CImageInfo>();
  image->CreateImage(sensorWidth, lines, 8, 3, kPixelInterleaved);
  image->SetResolution(kDpi, kDpi);
  const double cx = t.leftMm + t.widthMm / 2, cy = t.leadMm + t.heightMm / 2;
  const double colScale = side.width / t.widthMm, rowScale = side.height / t.heightMm;
  // Written out rather than through std::min and std::clamp: the tests'
  // code is barely optimised, and a call for each of a page's millions of
  // pixels made this the slowest part of the tests that use it.
  const int lastCol = int(side.width) - 1, lastRow = int(side.height) - 1;
  const uint8_t* const rgb = side.rgb.data();
  uint8_t* const pixels = image->GetPtr();
  const int64_t sync = image->Sync();
  for (int32_t y = 0; y < lines; ++y) {
    uint8_t* row = pixels + int64_t(y) * sync;
    const double dy = (y + 0.5) * kMmPerPixel - cy;
    for (int32_t x = 0; x < sensorWidth; ++x) {
      const double dx = (x + 0.5) * kMmPerPixel - cx;
      const double u = t.widthMm / 2 + c * dx + s * dy, v = t.heightMm / 2 - s * dx + c * dy;
      double inside = u;
      if (t.widthMm - u < inside) inside = t.widthMm - u;
      if (v < inside) inside = v;
      if (t.heightMm - v < inside) inside = t.heightMm - v;
      const double share = inside / kMmPerPixel + 0.5;
      const double cover = share < 0.0 ? 0.0 : 1.0 < share ? 1.0 : share;
      uint8_t* px = row + x * 3;
      if (cover <= 0) {
        px[0] = px[1] = px[2] = kPath;
        continue;
      }
      const int uCol = int(u * colScale), vRow = int(v * rowScale);
      const int col = uCol < 0 ? 0 : lastCol < uCol ? lastCol : uCol;
      const int r = vRow < 0 ? 0 : lastRow < vRow ? lastRow : vRow;
      const uint8_t* src = rgb + (size_t(r) * side.width + size_t(col)) * 3;
      for (int k = 0; k < 3; ++k) px[k] = uint8_t(std::lround(cover * src[k] + (1 - cover) * kPath));
    }
  }
  return image;
}

// The green sample of a colour pixel in either plane order.
uint8_t GreenAt(const CImageInfo& image, int32_t x, int32_t y) {
  if (image.RGBOrder() == kLineInterleaved) return image.GetPtr()[(int64_t(y) * 3 + 1) * image.Sync() + x];
  return image.GetPtr()[int64_t(y) * image.Sync() + x * 3 + 1];
}

// The values of the recognised-angle tag (1841) the step posted, in order.
std::vector<long> PostedAngles(SDK_DRIVERC& d) {
  std::vector<long> out;
  while (SDKMsgPtr m = d.Members()->m_qExtra.Get(0))
    if (m->Kind() == SDKMsgKind::TagLong && static_cast<SDKMsgTagLongC*>(m.get())->m_nTag == 1841)
      out.push_back(static_cast<SDKMsgTagLongC*>(m.get())->m_lValue);
  return out;
}

void SetPage(TIP& tip, const CImageInfo& image, uint32_t state) {
  tip.lScannerState = state;
  tip.XResolution = {kDpi, 1};
  tip.YResolution = {kDpi, 1};
  tip.lImageWidth = image.Width();
  tip.lImageLength = image.Height();
  tip.lPhotometricInterpretation = 2;
}

// Where a patch's colour lies around its expected place (x, y centroid in
// pixels), and how many pixels show it.
struct Found {
  double x = 0, y = 0;
  int count = 0;
};
Found FindPatch(const CImageInfo& image, const devsim::ContentBlock& b) {
  Found f;
  const int x0 = int((b.x - 5) / kMmPerPixel), x1 = int((b.x + b.width + 5) / kMmPerPixel);
  const int y0 = int((b.y - 5) / kMmPerPixel), y1 = int((b.y + b.height + 5) / kMmPerPixel);
  for (int y = std::max(0, y0); y < std::min(image.Height(), y1); ++y)
    for (int x = std::max(0, x0); x < std::min(image.Width(), x1); ++x) {
      const uint8_t* p = image.GetPtr() + int64_t(y) * image.Sync() + x * 3;
      if (std::abs(p[0] - b.r) + std::abs(p[1] - b.g) + std::abs(p[2] - b.b) > 60) continue;
      f.x += x + 0.5;
      f.y += y + 0.5;
      ++f.count;
    }
  if (f.count) {
    f.x /= f.count;
    f.y /= f.count;
  }
  return f;
}

// The same colour page with its samples in `order`: pixel by pixel, or
// each line as three planes.
Image InOrder(Image image, int32_t order) {
  if (image->RGBOrder() == order) return image;
  auto made = std::make_unique<CImageInfo>();
  made->CreateImage(image->Width(), image->Height(), 8, 3, order);
  made->SetResolution(image->XResolution(), image->YResolution());
  for (int32_t y = 0; y < image->Height(); ++y)
    for (int32_t x = 0; x < image->Width(); ++x)
      for (int k = 0; k < 3; ++k) {
        const uint8_t v = image->RGBOrder() == kLineInterleaved
                              ? image->GetPtr()[(int64_t(y) * 3 + k) * image->Sync() + x]
                              : image->GetPtr()[int64_t(y) * image->Sync() + x * 3 + k];
        if (order == kLineInterleaved)
          made->GetPtr()[(int64_t(y) * 3 + k) * made->Sync() + x] = v;
        else
          made->GetPtr()[int64_t(y) * made->Sync() + x * 3 + k] = v;
      }
  return made;
}

// Six papers, each skewed as the generator placed it (up to 5 degrees):
// straightened within 0.2 degree and cut to the sheet within 1.5 mm, in
// either plane order (the scanner sends colour lines as three planes).
class SkewStepOrder : public ::testing::TestWithParam<int32_t> {};

TEST_P(SkewStepOrder, SlantRemovalStraightensAndCutsEveryPaperToTheSheet) {
  GeometryLibraries libs;
  SDK_DRIVERC d;
  int papers = 0;
  for (uint32_t index = 0; index < 6; ++index) {
    devsim::Sheet sheet = devsim::GenerateSheet(3, index);
    const devsim::SheetTruth& t = sheet.truth;
    SCOPED_TRACE(t.paper + " skew " + std::to_string(t.skewDegrees));
    // A sheet as wide as the path (a Letter on the 216 mm sensor) reaches
    // past its edges once skewed, and no step can cut to corners the
    // sensor never saw: such a sheet is laid on a path wide enough to hold
    // it whole.
    const double a = t.skewDegrees * kPi / 180;
    const double extent = std::abs(std::cos(a)) * t.widthMm + std::abs(std::sin(a)) * t.heightMm;
    const double middle = t.leftMm + t.widthMm / 2, sensorMm = kSensorPixels * kMmPerPixel;
    const double past = std::max({0.0, extent / 2 - middle, middle + extent / 2 - sensorMm});
    int32_t pathPixels = kSensorPixels;
    if (past > 0) {
      const int32_t pad = int32_t(std::ceil((past + 2) / kMmPerPixel));
      sheet.truth.leftMm += pad * kMmPerPixel;
      pathPixels += 2 * pad;
    }
    Image scan = InOrder(ScanOnPath(sheet, pathPixels), GetParam());
    TIP tip;
    SetPage(tip, *scan, kStateDeskew | kStateAutoPageSize);
    Image out = d.FLTSkewCorrection(std::move(scan), &tip, kWhole, nullptr);
    ASSERT_TRUE(out);
    ASSERT_EQ(out->RGBOrder(), GetParam());
    out = InOrder(std::move(out), kPixelInterleaved);
    EXPECT_NEAR(out->Width() * kMmPerPixel, t.widthMm, 1.5);
    EXPECT_NEAR(out->Height() * kMmPerPixel, t.heightMm, 1.5);
    EXPECT_EQ(tip.lImageWidth, out->Width());
    EXPECT_EQ(tip.lImageLength, out->Height());
    EXPECT_NE(tip.lScannerState & kStateDeskew, 0u) << "the deskew held";
    // The patches lie where the straight sheet has them, and the row of
    // them runs level.
    std::vector<std::pair<const devsim::ContentBlock*, Found>> found;
    for (const devsim::ContentBlock& b : t.front) {
      if (b.kind != "patch") continue;
      const Found f = FindPatch(*out, b);
      ASSERT_GT(f.count, 100) << b.x;
      EXPECT_NEAR(f.x * kMmPerPixel, b.x + b.width / 2, 1.5);
      EXPECT_NEAR(f.y * kMmPerPixel, b.y + b.height / 2, 1.5);
      found.emplace_back(&b, f);
    }
    ASSERT_GE(found.size(), 3u);
    const Found &first = found.front().second, &last = found.back().second;
    const double left = std::atan2(last.y - first.y, last.x - first.x) * 180 / kPi;
    EXPECT_NEAR(left, 0, 0.2);
    ++papers;
  }
  EXPECT_EQ(papers, 6);
}

INSTANTIATE_TEST_SUITE_P(SkewStep, SkewStepOrder, ::testing::Values(kPixelInterleaved, kLineInterleaved),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                           return std::string(info.param == kLineInterleaved ? "Planes" : "Pixels");
                         });

// Without deskew the page is only cut to the sheet it holds; the position
// of the cut goes to the record.
TEST(SkewStep, AutomaticSizeAloneCutsAStraightSheetOut) {
  GeometryLibraries libs;
  SDK_DRIVERC d;
  devsim::Sheet sheet = devsim::GenerateSheet(0, 3);  // an A5
  sheet.truth.skewDegrees = 0;
  sheet.truth.leftMm = 30;
  sheet.truth.leadMm = 6;
  Image scan = ScanOnPath(sheet);
  TIP tip;
  SetPage(tip, *scan, kStateAutoPageSize);
  Image out = d.FLTSkewCorrection(std::move(scan), &tip, kWhole, nullptr);
  ASSERT_TRUE(out);
  EXPECT_NEAR(out->Width() * kMmPerPixel, sheet.truth.widthMm, 1.5);
  EXPECT_NEAR(out->Height() * kMmPerPixel, sheet.truth.heightMm, 1.5);
  EXPECT_NEAR(tip.lXPosition * kMmPerPixel, 30, 1.0);
  EXPECT_NEAR(tip.lYPosition * kMmPerPixel, 6, 1.0);
  EXPECT_EQ(tip.lAddScaleWidth, out->Width());
  EXPECT_EQ(tip.lAddScaleLength, out->Height());
}

// The early detection (bit 14 with automatic size) grows the rectangle by
// the margin: 10 mm at 300 dpi is 118 pixels a side. The block is larger
// than the detection's least size (2000/1200 inch, 500 pixels each way).
TEST(SkewStep, EarlyDetectionKeepsItsMarginAroundTheContent) {
  GeometryLibraries libs;
  SDK_DRIVERC d;
  auto page = [] {
    Image image = filtertest::Grey(1600, 2000, 255);
    for (int32_t y = 500; y < 1200; ++y) std::memset(filtertest::PixelRow(*image, y) + 400, 0, 600);
    return image;
  };
  TIP tip;
  SetPage(tip, *page(), kStateAutoPageSize | kStatePositionTags);
  Image plain = d.FltAutoPageSize(page(), &tip, kWhole);
  TIP early;
  SetPage(early, *page(), kStateAutoPageSize | kStatePositionTags);
  Image wide = d.FltAutoPageSize(page(), &early, int(kWhole | 0x80000000u));
  ASSERT_TRUE(plain && wide);
  EXPECT_NEAR(plain->Width(), 600, 2);
  EXPECT_NEAR(plain->Height(), 700, 2);
  EXPECT_EQ(wide->Width(), plain->Width() + 2 * 118);
  EXPECT_EQ(wide->Height(), plain->Height() + 2 * 118);
  EXPECT_EQ(early.lXPosition, tip.lXPosition - 118);
  EXPECT_EQ(early.lYPosition, tip.lYPosition - 118);
}

// The device's precise corner report (at 1200 dpi) of a fed sheet, from
// the emulator's record of where the sheet lay.
std::unique_ptr<DeskewInfo> PreciseCornersOf(const devsim::SheetTruth& t) {
  auto info = std::make_unique<DeskewInfo>();
  const double a = t.skewDegrees * kPi / 180, c = std::cos(a), s = std::sin(a);
  const double cx = t.leftMm + t.widthMm / 2, cy = t.leadMm + t.heightMm / 2;
  auto at = [&](double u, double v) {
    const double x = cx + u * c - v * s, y = cy + u * s + v * c;
    return DeskewPoint{int32_t(std::lround(x / 25.4 * 1200)), int32_t(std::lround(y / 25.4 * 1200))};
  };
  info->corners.leftTop = at(-t.widthMm / 2, -t.heightMm / 2);
  info->corners.rightTop = at(t.widthMm / 2, -t.heightMm / 2);
  info->corners.leftBottom = at(-t.widthMm / 2, t.heightMm / 2);
  info->corners.rightBottom = at(t.widthMm / 2, t.heightMm / 2);
  info->isPrecise = 1;
  return info;
}

// The device's corners (DeskewInfo at 1200 dpi) turn the page upright onto
// its paper; without precise corners the page stays as it came.
TEST(SkewStep, TheDevicesCornersTurnThePageUprightOntoItsPaper) {
  GeometryLibraries libs;
  SDK_DRIVERC d;
  devsim::Sheet sheet = devsim::GenerateSheet(5, 0);
  const devsim::SheetTruth& t = sheet.truth;
  SCOPED_TRACE(t.paper + " skew " + std::to_string(t.skewDegrees));
  std::unique_ptr<DeskewInfo> info = PreciseCornersOf(t);
  TIP tip;
  SetPage(tip, *ScanOnPath(sheet), kStateDeskew | kStateAutoPageSize);
  tip.lScannerState2 = kState2DeskewByRotation;
  tip.lpDeskewInfo = info.get();
  Image out = d.FLTSkewCorrection(ScanOnPath(sheet), &tip, kWhole, nullptr);
  ASSERT_TRUE(out);
  EXPECT_NEAR(out->Width() * kMmPerPixel, t.widthMm, 1.0);
  EXPECT_NEAR(out->Height() * kMmPerPixel, t.heightMm, 1.0);
  EXPECT_EQ(tip.lAddScaleWidth, out->Width());
  for (const devsim::ContentBlock& b : t.front) {
    if (b.kind != "patch") continue;
    const Found f = FindPatch(*out, b);
    ASSERT_GT(f.count, 100);
    EXPECT_NEAR(f.x * kMmPerPixel, b.x + b.width / 2, 1.5);
    EXPECT_NEAR(f.y * kMmPerPixel, b.y + b.height / 2, 1.5);
  }
  info->isPrecise = 0;
  Image scan = ScanOnPath(sheet);
  const int32_t width = scan->Width(), height = scan->Height();
  TIP again;
  SetPage(again, *scan, kStateDeskew | kStateAutoPageSize);
  again.lScannerState2 = kState2DeskewByRotation;
  again.lpDeskewInfo = info.get();
  Image same = d.FltDeskewRotate(std::move(scan), &again, kWhole);
  ASSERT_TRUE(same);
  EXPECT_EQ(same->Width(), width);
  EXPECT_EQ(same->Height(), height);
}

// Without automatic size the turned paper keeps the scan's size: what lies
// past the paper's right and lower edges is white, not the dark path.
TEST(SkewStep, TheDevicesCornersTurnThePageOntoWhiteOutsideThePaper) {
  GeometryLibraries libs;
  SDK_DRIVERC d;
  devsim::Sheet sheet = devsim::GenerateSheet(5, 0);
  const devsim::SheetTruth& t = sheet.truth;
  SCOPED_TRACE(t.paper + " skew " + std::to_string(t.skewDegrees));
  std::unique_ptr<DeskewInfo> info = PreciseCornersOf(t);
  Image scan = ScanOnPath(sheet);
  const int32_t width = scan->Width(), height = scan->Height();
  TIP tip;
  SetPage(tip, *scan, kStateDeskew);
  tip.lScannerState2 = kState2DeskewByRotation;
  tip.lpDeskewInfo = info.get();
  Image out = d.FltDeskewRotate(std::move(scan), &tip, kWhole);
  ASSERT_TRUE(out);
  ASSERT_EQ(out->Bpp(), 24);
  EXPECT_EQ(out->Width(), width);
  EXPECT_EQ(out->Height(), height);
  EXPECT_NE(tip.lScannerState & kStateDeskew, 0u) << "the turn held";
  // The paper lies from the top left corner; 2 mm past its edges on.
  const int32_t right = int32_t(std::ceil((t.widthMm + 2) / kMmPerPixel));
  const int32_t below = int32_t(std::ceil((t.heightMm + 2) / kMmPerPixel));
  int64_t outside = 0, white = 0;
  for (int32_t y = 0; y < out->Height(); ++y)
    for (int32_t x = 0; x < out->Width(); ++x) {
      if (x < right && y < below) continue;
      const uint8_t* px = out->GetPtr() + int64_t(y) * out->Sync() + x * 3;
      ++outside;
      if (px[0] == 0xFF && px[1] == 0xFF && px[2] == 0xFF) ++white;
    }
  ASSERT_GT(outside, 1000) << "no room outside the paper";
  EXPECT_EQ(white, outside);
  // The paper itself is not white: its patches are there.
  int patches = 0;
  for (const devsim::ContentBlock& b : t.front)
    if (b.kind == "patch" && FindPatch(*out, b).count > 100) ++patches;
  EXPECT_GE(patches, 3);
}

// Text pages that went in turned come out upright with automatic size on;
// a quarter turn without it is left alone.
TEST(SkewStep, TurnedTextPagesComeOutUpright) {
  GeometryLibraries libs;
  SDK_DRIVERC d;
  // The step runs as on the filter thread, whose pages the application reads.
  d.Members()->m_dwFilterThreadId = platform::CurrentThreadId();
  int pages = 0, upright = 0;
  for (uint32_t index : {0u, 1u, 3u, 4u}) {
    for (int turn : {0, 90, 180, 270}) {
      devsim::Sheet sheet = devsim::GenerateTextSheet(21, index);
      const Image straight = filtertest::SheetGrey(sheet);
      devsim::TurnSheet(&sheet, turn);
      sheet.truth.leftMm = 8;
      sheet.truth.leadMm = 5;
      Image scan = ScanOnPath(sheet, int32_t(std::ceil((sheet.truth.widthMm + 16) / kMmPerPixel)));
      TIP tip;
  SetPage(tip, *scan, kStateAutoPageSize | kStateTextDirection);
      Image out = d.FLTSkewCorrection(std::move(scan), &tip, kWhole, nullptr);
      ASSERT_TRUE(out);
      ++pages;
      const bool sized = std::abs(out->Width() - straight->Width()) <= 3 &&
                         std::abs(out->Height() - straight->Height()) <= 3;
      long diff = 0, n = 0;
      if (sized) {
        for (int32_t y = 20; y < straight->Height() - 20; y += 4)
          for (int32_t x = 20; x < straight->Width() - 20; x += 4, ++n)
            diff += std::abs(int(GreenAt(*out, x, y)) - straight->GetPtr()[int64_t(y) * straight->Sync() + x]);
      }
      const bool same = sized && n && double(diff) / n < 20;
      upright += same;
      EXPECT_TRUE(same) << sheet.truth.paper << " turned " << turn;
      // The application is told the angle found: 1 upright, 2, 3 and 4 for
      // a page that lay a quarter, a half and three quarters round.
      const std::vector<long> posted = PostedAngles(d);
      if (same) {
        EXPECT_EQ(posted, std::vector<long>{1 + turn / 90}) << sheet.truth.paper << " " << turn;
      }
      if (sized) {
        EXPECT_EQ(tip.lAddScaleWidth, turn % 180 ? out->Width() : tip.lAddScaleWidth);
      }
    }
  }
  EXPECT_GE(upright * 100, pages * 95);

  // Without automatic size a sideways page keeps its place.
  devsim::Sheet sheet = devsim::GenerateTextSheet(21, 0);
  devsim::TurnSheet(&sheet, 90);
  Image page = filtertest::SheetGrey(sheet);
  const int32_t width = page->Width();
  TIP tip;
  SetPage(tip, *page, kStateTextDirection);
  Image out = d.FLTSkewCorrection(std::move(page), &tip, kWhole, nullptr);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->Width(), width);
  EXPECT_EQ(PostedAngles(d).size(), 1u) << "the angle is posted even where the page stays";
}

// The slant remover gets the page with its three right-most columns
// black, whatever the scanner delivered there (its dump of what it was
// handed shows it); every other column is as scanned.
TEST(SkewStep, SlantRemovalGetsThePageWithItsRightColumnsCleared) {
  GeometryLibraries libs;
  SDK_DRIVERC d;
  auto key = std::make_unique<CRegistryKey>();
  ASSERT_EQ(key->Create(platform::Hive::CurrentUser,
                        "Software\\Torvi Electronics Inc.\\SkewTest\\General"),
            0);
  constexpr uint32_t kDump = 41;
  key->WriteDword("DebugDeskew", kDump);
  d.Members()->m_pDebugKey = std::move(key);
  const std::filesystem::path dump = platform::FolderPath(platform::Folder::Temp) / "DebugDeskew041.bmp";
  std::filesystem::remove(dump);
  constexpr int32_t kWidth = 200, kLines = 120;
  auto page = std::make_unique<CImageInfo>();
  page->CreateImage(kWidth, kLines, 8, 1, kPixelInterleaved);
  page->SetResolution(kDpi, kDpi);
  std::memset(page->GetPtr(), 0xFF, page->Size());
  TIP tip;
  SetPage(tip, *page, kStateDeskew);
  tip.lPhotometricInterpretation = 1;
  Image out = d.FltDeskewRotate(std::move(page), &tip, kWhole);
  d.Members()->m_pDebugKey.reset();
  ASSERT_TRUE(out);
  std::ifstream in(dump, std::ios::binary);
  ASSERT_TRUE(in) << "no dump of the page handed to the remover";
  const std::vector<uint8_t> bmp{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  auto word = [&](size_t at) {
    return uint32_t(bmp[at] | bmp[at + 1] << 8 | bmp[at + 2] << 16 | bmp[at + 3] << 24);
  };
  ASSERT_GT(bmp.size(), 54u);
  ASSERT_EQ(word(18), uint32_t(kWidth));
  ASSERT_EQ(word(22), uint32_t(kLines));
  const size_t bits = word(10), row = (kWidth + 3) / 4 * 4;
  ASSERT_GE(bmp.size(), bits + row * kLines);
  int wrong = 0;
  for (int32_t y = 0; y < kLines; ++y)
    for (int32_t x = 0; x < kWidth; ++x)
      wrong += bmp[bits + size_t(y) * row + size_t(x)] != (x >= kWidth - 3 ? 0x00 : 0xFF);
  EXPECT_EQ(wrong, 0);
  in.close();
  std::filesystem::remove(dump);
  for (uint32_t n = kDump + 1; n < kDump + 4; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "DebugDeskew%03u.bmp", n);
    std::filesystem::remove(platform::FolderPath(platform::Folder::Temp) / name);
  }
}

TEST(SkewStep, APageIsCutOrPaddedToTheExpectedLength) {
  SDK_DRIVERC d;
  struct Case {
    int32_t bits, photometric, lines, expected;
    uint8_t fill;
  } cases[] = {
      {1, 0, 30, 30, 0xFF}, {1, 1, 30, 30, 0x00}, {8, 1, 30, 30, 0x00}, {8, 1, 5, 5, 0}, {8, 1, 0, 12, 0},
  };
  for (const Case& c : cases) {
    auto image = std::make_unique<CImageInfo>();
    image->CreateImage(64, 12, c.bits, 1, kLineInterleaved);
    std::memset(image->GetPtr(), 0x5A, image->Size());
    TIP tip;
    tip.lScannerState = 0;
    tip.lPhotometricInterpretation = c.photometric;
    tip.lImageLength = c.lines;
    Image out = d.FLTSkewCorrection(std::move(image), &tip, kWhole, nullptr);
    ASSERT_TRUE(out) << c.bits << " " << c.lines;
    EXPECT_EQ(out->Height(), c.expected) << c.bits << " " << c.lines;
    EXPECT_EQ(out->GetPtr()[0], 0x5A);
    if (c.expected > 12) {
      EXPECT_EQ(out->GetPtr()[int64_t(11) * out->Sync()], 0x5A);
      EXPECT_EQ(out->GetPtr()[int64_t(c.expected - 1) * out->Sync() + 3], c.fill) << c.bits << " " << c.photometric;
    }
  }
}

TEST(SkewStep, ARequestedTurnTurnsThePage) {
  SDK_DRIVERC d;
  for (int32_t angle : {90, 180, 270}) {
    auto image = std::make_unique<CImageInfo>();
    image->CreateImage(40, 20, 8, 1, kLineInterleaved);
    for (int32_t y = 0; y < 20; ++y)
      for (int32_t x = 0; x < 40; ++x) image->GetPtr()[y * image->Sync() + x] = uint8_t(x + 40 * y % 200);
    const uint8_t corner = image->GetPtr()[0];  // top left
    TIP tip;
    tip.lScannerState = 0;
    tip.lImageLength = 0;
    tip.lImageRotate = angle;
    Image out = d.FLTSkewCorrection(std::move(image), &tip, kWhole, nullptr);
    ASSERT_TRUE(out) << angle;
    EXPECT_EQ(out->Width(), angle == 180 ? 40 : 20) << angle;
    EXPECT_EQ(out->Height(), angle == 180 ? 20 : 40) << angle;
    // The top left corner goes clockwise round the page.
    const int32_t w = out->Width(), h = out->Height();
    const int32_t x = angle == 270 ? 0 : w - 1, y = angle == 90 ? 0 : h - 1;
    EXPECT_EQ(out->GetPtr()[int64_t(y) * out->Sync() + x], corner) << angle;
  }
}

TEST(RotationWrappers, SetInfoScalesTheCornersAndCarriesTheRest) {
  GeometryLibraries libs;
  CImageRotate rotate;
  EXPECT_EQ(rotate.Block().size, 152);
  SkewRecord record;
  const int32_t words[13] = {0, 200, 400, -201, 600, 10, 20, 31, -41, 7, 8, 9, 200};
  std::memcpy(record.words, words, sizeof words);
  ASSERT_TRUE(rotate.SetInfo(record, 100, 1));
  const RotationBlock& b = rotate.Block();
  EXPECT_EQ(b.firstCorner[0], 100);
  EXPECT_EQ(b.firstCorner[1], 200);
  EXPECT_EQ(b.secondCorner[0], -100);  // truncated toward zero
  EXPECT_EQ(b.secondCorner[1], 300);
  EXPECT_EQ(b.thirdCorner[0], 5);
  EXPECT_EQ(b.thirdCorner[1], 10);
  EXPECT_EQ(b.fourthCorner[0], 15);
  EXPECT_EQ(b.fourthCorner[1], -20);
  EXPECT_EQ(b.info15, 7);
  EXPECT_EQ(b.info16, 8);
  EXPECT_EQ(b.info26, 9);
  EXPECT_EQ(rotate.Mode(), 1);
}

TEST(RotationWrappers, APaperOf64IsAcceptedAndOneOf63Refused) {
  GeometryLibraries libs;
  struct Case {
    int32_t width, height;
    int expected;
  } cases[] = {{64, 64, 0}, {63, 500, -1}, {500, 63, -1}};
  for (const Case& c : cases) {
    CImageRotate rotate;
    SkewRecord record;
    const int32_t words[13] = {0, 0, 0, c.width, 0, 0, c.height, c.width, c.height, 1, 0, 1, 300};
    std::memcpy(record.words, words, sizeof words);
    rotate.SetInfo(record, 300, 0);
    auto input = filtertest::Grey(600, 600, 200);
    std::unique_ptr<CImageInfo> output;
    EXPECT_EQ(rotate.IpFunc(input, output), c.expected) << c.width << "x" << c.height;
    EXPECT_EQ(bool(output), c.expected == 0);
    EXPECT_EQ(bool(input), c.expected != 0);
  }
}

TEST(RotationWrappers, AMissingRotationLibraryIsItsOwnErrorWithoutABox) {
  filtertest::MakerLibraries libs;  // the image libraries, no Vturnex
  try {
    CImageRotate rotate;
    FAIL() << "constructed without its library";
  } catch (int code) {
    EXPECT_EQ(code, PIX_ERR_ROTATION_LIBRARY);
  }
  EXPECT_TRUE(ui::ShownMessageBoxes().empty());
}

TEST(RotationWrappers, SlantBitsCodeAndFreeRotationDepths) {
  GeometryLibraries libs;
  struct Case {
    int32_t bits, samples, order, code;
  } cases[] = {{8, 3, kLineInterleaved, 124}, {8, 3, kPixelInterleaved, 24}, {8, 1, kLineInterleaved, 8},
               {1, 1, kLineInterleaved, 1}};
  for (const Case& c : cases) {
    CImageInfo image;
    image.CreateImage(16, 4, c.bits, c.samples, c.order);
    EXPECT_EQ(CRemSlant::BitsCode(image), c.code) << c.bits << " " << c.samples << " " << c.order;
  }
  CRemSlant slant;
  EXPECT_EQ(slant.Level(), 128);
  CVturn turn;
  EXPECT_EQ(turn.SetAngle(2.5), 2.5);
  EXPECT_EQ(turn.SetAngle(0), 2.5);  // 0 leaves the angle
  for (int32_t bits : {4, 16}) {
    CImageInfo in, out;
    in.CreateImage(16, 16, bits, 1, kLineInterleaved);
    out.CreateImage(16, 16, bits, 1, kLineInterleaved);
    std::memset(in.GetPtr(), 0x33, in.Size());
    std::memset(out.GetPtr(), 0x77, out.Size());
    EXPECT_EQ(turn.Whole(&out, &in), 0) << bits;
    for (uint32_t i = 0; i < out.Size(); ++i) ASSERT_EQ(out.GetPtr()[i], 0x77) << bits;
  }
}

}  // namespace
