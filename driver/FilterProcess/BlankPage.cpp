// The blank-page judge: how much content a page holds against the limit
// its threshold gives, with the dot count corrected for the page's
// resolution (a finer scan counts more dots for the same ink).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "FilterProcess/Detectors.h"
#include "FilterProcess/FilterRecord.h"
#include "core/DriverMembers.h"
#include "core/SDK_DRIVERC.h"
#include "core/TraceLog.h"
#include "TovClassLib/ImageInfo.h"
#include "kit/pixerr.h"

namespace {

// The judge's options for the image library: leave out the edge bands and
// count only dots with ink next to them (a lone speck of dust or fibre is
// no content).
constexpr int32_t kJudgeOptions = 257;
constexpr int kOptionsWord = 60;
constexpr int kDotsWord = 4;
constexpr int kXEdgeWord = 64;
constexpr int kYEdgeWord = 68;
constexpr int32_t kDotsPerCorrectionStep = 100;

// The addend of the correction table for the resolution: the first pair
// (resolution, addend) whose resolution is `dpi`; the table ends at its
// length or at a pair (0, 0).
double CorrectionFor(const ModelCapabilities& caps, int32_t dpi) {
  const size_t values = caps.blankSkipPlusLength < ModelCapabilities::kBlankSkipPlusCapacity
                            ? caps.blankSkipPlusLength
                            : ModelCapabilities::kBlankSkipPlusCapacity;
  for (size_t i = 0; i + 1 < values; i += 2) {
    const double resolution = caps.blankSkipPlus[i], addend = caps.blankSkipPlus[i + 1];
    if (resolution == 0 && addend == 0) break;
    if (resolution == static_cast<double>(dpi)) return addend;
  }
  return 0;
}

// The sheet's edge and its shadow, left out inside the outline found.
constexpr double kSheetInsetInches = 1 / 25.4;
// The paper path behind the sheet is dark and even: what is painted as
// paper around the outline found must be that dark (a fifth of full scale
// at most) nearly everywhere, or the outline is no sheet on the path (a
// dark page whose few bright parts the finder took for paper) and the whole
// page is judged.
constexpr int kPathLevel = 51;
constexpr double kPathShare = 0.95;
// The outline's own pixels, half paper, are left out of that look.
constexpr double kOutlinePixels = 1.5;

// Per row of the image, the columns [first, last) inside the quadrilateral
// `c`, `inset` pixels in from its edges.
struct RowSpan {
  int32_t first, last;
};

std::vector<RowSpan> InsideSpans(const CSheetFinder::Corners& c, int32_t width, int32_t height, double inset) {
  struct Edge {
    double nx, ny, px, py;
  };
  const CSheetFinder::Point ring[4] = {c.leftTop, c.rightTop, c.rightBottom, c.leftBottom};
  const double cx = (ring[0].x + ring[1].x + ring[2].x + ring[3].x) / 4.0;
  const double cy = (ring[0].y + ring[1].y + ring[2].y + ring[3].y) / 4.0;
  std::vector<Edge> edges;
  for (int i = 0; i < 4; ++i) {
    const CSheetFinder::Point& p = ring[i];
    const CSheetFinder::Point& q = ring[(i + 1) % 4];
    double nx = -(double(q.y) - p.y), ny = double(q.x) - p.x;
    const double length = std::hypot(nx, ny);
    if (length == 0) continue;
    nx /= length;
    ny /= length;
    // Inside is the centre's side.
    if (nx * (cx - p.x) + ny * (cy - p.y) < 0) nx = -nx, ny = -ny;
    edges.push_back({nx, ny, double(p.x), double(p.y)});
  }
  std::vector<RowSpan> spans(static_cast<size_t>(std::max(height, 0)));
  for (int32_t y = 0; y < height; ++y) {
    double lo = 0, hi = width;
    const double yc = y + 0.5;
    for (const Edge& e : edges) {
      // nx (x - px) + ny (yc - py) >= inset at the pixel's centre x + 0.5.
      const double rest = e.ny * (yc - e.py) - e.nx * e.px;
      if (std::abs(e.nx) < 1e-9) {
        if (rest < inset) hi = lo;
        continue;
      }
      const double bound = (inset - rest) / e.nx;
      if (e.nx > 0)
        lo = std::max(lo, bound);
      else
        hi = std::min(hi, bound);
    }
    const auto first = static_cast<int32_t>(std::clamp(std::ceil(lo - 0.5), 0.0, double(width)));
    const auto last = static_cast<int32_t>(std::clamp(std::floor(hi - 0.5) + 1, 0.0, double(width)));
    spans[size_t(y)] = {first, std::max(first, last)};
  }
  return spans;
}

// Paints the page outside the sheet's outline as paper, so that the dark
// path beside a sheet smaller than the page, or a skewed sheet's corners
// of it, count as no content. The page is left as it is when no sheet on a
// dark path is found. 1-bit pages come with their paper as clear bits
// (`paperSet` false) or set ones; 8-bit pages with bright paper.
void KeepSheetOnly(CImageInfo* page, bool paperSet) {
  const int32_t bps = page->Bps();
  const int32_t width = page->Width(), height = page->Height();
  if ((bps != 1 && bps != 8) || width <= 0 || height <= 0 || !page->GetPtr()) return;
  // The finder reads set bits as paper.
  if (bps == 1 && !paperSet) page->Invert();
  CSheetFinder finder;
  CSheetFinder::Corners corners;
  const bool found = finder.Find(page->GetDescriptor(), &corners);
  if (bps == 1 && !paperSet) page->Invert();
  if (!found) return;
  const double inset = kSheetInsetInches * std::max(page->XResolution(), 0);
  const std::vector<RowSpan> spans = InsideSpans(corners, width, height, inset);
  const std::vector<RowSpan> sheet = InsideSpans(corners, width, height, -kOutlinePixels);
  const int32_t spp = std::max(page->Spp(), 1);
  const bool planes = page->RGBOrder() == kLineInterleaved && spp > 1;
  const size_t sync = static_cast<size_t>(page->Sync());
  uint8_t* data = page->GetPtr();
  // Each pixel outside: whether it is the path's dark, then paper.
  auto isPath = [&](const uint8_t* row, int32_t x) {
    if (bps == 1) return (((row[x >> 3] >> (7 - (x & 7))) & 1) != 0) != paperSet;
    if (planes) return row[x] < kPathLevel;
    const uint8_t* p = row + size_t(x) * size_t(spp);
    return *std::max_element(p, p + spp) < kPathLevel;
  };
  uint64_t outside = 0, dark = 0;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = data + size_t(y) * (planes ? sync * size_t(spp) : sync);
    for (int32_t x = 0; x < width; ++x) {
      if (x >= sheet[size_t(y)].first && x < sheet[size_t(y)].last) continue;
      ++outside;
      dark += isPath(row, x) ? 1 : 0;
    }
  }
  if (outside == 0 || double(dark) < kPathShare * double(outside)) return;
  for (int32_t y = 0; y < height; ++y) {
    const RowSpan span = spans[size_t(y)];
    for (int32_t plane = 0; plane < (planes ? spp : 1); ++plane) {
      uint8_t* row = data + size_t(y) * (planes ? sync * size_t(spp) : sync) + size_t(plane) * (planes ? sync : 0);
      auto paint = [&](int32_t from, int32_t to) {
        for (int32_t x = from; x < to; ++x) {
          if (bps == 1) {
            const uint8_t bit = uint8_t(0x80 >> (x & 7));
            row[x >> 3] = paperSet ? uint8_t(row[x >> 3] | bit) : uint8_t(row[x >> 3] & ~bit);
          } else if (planes) {
            row[x] = 0xFF;
          } else {
            std::fill_n(row + size_t(x) * size_t(spp), spp, uint8_t{0xFF});
          }
        }
      };
      paint(0, span.first);
      paint(span.last, width);
    }
  }
}

}  // namespace

int SDK_DRIVERC::IsBlankPage(const CImageInfo* image, int32_t first, int32_t second, int32_t dotLimit) {
  if (!image || dotLimit == 0) return 0;
  DriverMembersC& m = *m_pMembers;
  // The library may work on the image it is given: it gets a copy.
  const std::unique_ptr<CImageInfo> copy = image->Clone();
  if (!copy || (image->GetPtr() && !copy->GetPtr())) ThrowTraced("FilterProcess", __LINE__, PIX_ERR_NOMEM);
  if (image->GetPtr()) std::memcpy(copy->GetPtr(), image->GetPtr(), std::min(image->Size(), copy->Size()));
  int64_t dots = 0;
  const int32_t resolution = copy->XResolution();
  if (m.m_WhitePaperSkip.bPending) {
    dots = m.m_WhitePaperSkip.nDotCount;
  } else {
    // Only the sheet is judged, not the paper path the page shows beside
    // it: the same sheet gets the same verdict at any page size. A grey
    // page with its ink bright is judged whole.
    if (copy->Bps() == 1 || !copy->Polarity()) KeepSheetOnly(copy.get(), copy->Bps() == 1 && !copy->Polarity());
    CBlankPageLibrary library(first, second, copy->Polarity());
    library.WriteWord(kOptionsWord, kJudgeOptions);
    library.Test(copy->GetDescriptor());
    dots = library.ReadWord(kDotsWord);
    TraceFormat("BlankSkip Calc. Data  Resolution XY-Edge,%d,%d,%d,", resolution, library.ReadWord(kXEdgeWord),
                library.ReadWord(kYEdgeWord));
  }
  const double divisor = CorrectionFor(m.m_Caps, resolution) + resolution / kDotsPerCorrectionStep;
  // A divisor of 0 or below (a damaged table) never makes a page blank:
  // the page is delivered rather than lost.
  if (!(divisor > 0)) return 0;
  const double measure = static_cast<double>(dots) / divisor;
  TraceFormat("BlankSkip dots %lld at %d dpi: %.1f against the limit %d", static_cast<long long>(dots), resolution,
              measure, dotLimit);
  return static_cast<double>(dotLimit) > measure ? 1 : 0;
}
