// The detection steps of the chain: whether a page is colour or grey, and
// where the paper lies in it; both keep their findings per side until the
// page's results are asked for.
#include <algorithm>
#include <memory>
#include <new>

#include "engine/TovTraceLog.h"
#include "pipeline/TovFilter.h"

namespace {

// Feeds the pieces of a scanned page to two detectors, one pair of slots per side, and hands out
// what they found. DetectColorOrGray makes its detector at the first piece it sees, sizes it from
// the settings and passes each piece on; GetDetectColorOrGrayResult reads the verdict and drops
// the detector. DetectSize adds up margins and lengths piece by piece, so pieces must arrive from
// top to bottom beginning with FIRST_IMAGE, and GetAutoSizeResult scales the sums. A getter called
// before its detector exists returns false.
CTovTraceLog& TovFilterDetectTrace() { return CTovTraceLog::Instance(); }

// Truncates, and gives 0 for a zero divisor. The numerator is 64 bits wide because resolution
// times length can outgrow 32 bits; the quotient itself is cut to 32.
uint32_t Divide(uint64_t numerator, uint64_t divisor) {
  return divisor == 0 ? 0 : static_cast<uint32_t>(numerator / divisor);
}

}  // namespace

bool CTovFilter::DetectColorOrGray(CTovImageRaster& raster, int32_t kind, TovWho source, TovWho target,
                                   TovSide side) {
  TovFilterDetectTrace().Printf("CTovFilter::DetectColorOrGray Start");
  if (!m_pSetting->IsDetectColorOrGray()) return true;
  if (source == RESAMPLING || target == RESAMPLING) return true;

  // An empty slot, not FIRST_IMAGE, triggers the set-up. If a page's result is not collected, the
  // next page's pieces go on into the same detector.
  if (!m_DetectColorOrGray[side]) {
    auto detector = std::unique_ptr<CTovDetectColorOrGray>(new (std::nothrow) CTovDetectColorOrGray);
    if (!detector) return false;
    // The slot must be filled before the thresholds are set, since SetColorOrGrayThresholds finds
    // the detector through it.
    m_DetectColorOrGray[side].Set(std::move(detector));
    const uint32_t mud = m_pSetting->GetMUD();
    const uint32_t width = m_pSetting->GetPixelWidth(source, side);
    uint32_t length = m_pSetting->GetLineCount(source, side);
    const uint32_t maxLength = m_pSetting->GetMaxScanLength();
    if (m_pSetting->IsAutoSize(source)) {
      if (kind == COMPLETE_IMAGE) {
        if (raster.ImageInfo().yResolution == 0) return false;
        length = static_cast<uint32_t>(std::max(raster.ImageInfo().lines, 0));
      } else {
        // The page's length is unknown while pieces are still coming, so the longest feed plus the
        // top margin twice is assumed. With 1200 units to the inch, a longest length of 16800, a
        // margin of 60 and 300 dpi this gives 300 * 16920 / 1200 = 4230 lines. A negative margin
        // counts as 0.
        const uint64_t topOffset = static_cast<uint64_t>(std::max(m_pSetting->m_TopMargin.load(), 0));
        length = Divide(uint64_t{m_pSetting->GetYResolution(source, side)} * (maxLength + 2 * topOffset), mud);
      }
    } else if (m_pSetting->IsFlatbed()) {
      length = Divide(uint64_t{m_pSetting->GetYResolution(target, side)} * maxLength, mud);
    }
    uint32_t first = 0;
    uint32_t second = 0;
    m_pSetting->GetColorOrGrayThresholds(first, second);
    SetColorOrGrayThresholds(side, first, second);
    const uint32_t xres = m_pSetting->GetXResolution(source, side);
    const uint32_t yres = m_pSetting->GetYResolution(source, side);
    if (!m_DetectColorOrGray[side]->Init(static_cast<int32_t>(width), static_cast<int32_t>(length),
                                         static_cast<int32_t>(xres), static_cast<int32_t>(yres))) {
      // A detector the library was never told of must not see the next page.
      m_DetectColorOrGray[side].Release();
      return false;
    }
    TovFilterDetectTrace().Printf(
        "DetectColorOrGray[%s]->Init(srcWidth=%u, srcLength=%u, XRes=%u, YRes=%u)", SideName(side),
        width, length, xres, yres);
  }

  CTovDetectColorOrGray& detector = *m_DetectColorOrGray[side];
  bool done = false;
  switch (kind) {
    case FIRST_IMAGE:
      TovFilterDetectTrace().Printf("FIRST_IMAGE Start");
      done = detector.Piece(raster);
      TovFilterDetectTrace().Printf("FIRST_IMAGE end");
      break;
    case MIDLE_IMAGE:
      TovFilterDetectTrace().Printf("MIDLE_IMAGE Start");
      done = detector.Piece(raster);
      TovFilterDetectTrace().Printf("MIDLE_IMAGE end");
      break;
    case LAST_IMAGE:
      TovFilterDetectTrace().Printf("LAST_IMAGE Start");
      done = detector.Last(raster);
      TovFilterDetectTrace().Printf("LAST_IMAGE end");
      break;
    case COMPLETE_IMAGE: done = detector.Whole(raster); break;
    // A kind not listed leaves done false, so the step fails.
    default: break;
  }
  if (!done) return false;
  TovFilterDetectTrace().Printf("CTovFilter::DetectColorOrGray End");
  return true;
}

// Works only while a detector is in the slot: from the first piece until the result is fetched.
bool CTovFilter::SetColorOrGrayThresholds(TovSide side, uint32_t first, uint32_t second) {
  if (!m_DetectColorOrGray[side]) return false;
  m_DetectColorOrGray[side]->SetThresholds(static_cast<int32_t>(first), static_cast<int32_t>(second));
  return true;
}

bool CTovFilter::SetColorOrGrayTable(TovSide side, CTovDetectColorOrGrayThresholdBuilder& builder) {
  if (!m_DetectColorOrGray[side]) return false;
  CTovDetectColorOrGray& detector = *m_DetectColorOrGray[side];
  // The builder writes straight into the detector's own table, and UseTable is called only once
  // that has succeeded, so a failed build does not switch the detector to the table.
  if (!builder.Build(detector.Table(), static_cast<uint32_t>(CTovDetectColorOrGray::kTableSize))) return false;
  detector.UseTable();
  return true;
}

bool CTovFilter::GetDetectColorOrGrayResult(uint32_t& isColor, uint32_t& colorLines, TovSide side) {
  // Cleared first, so a caller that gets false reads zeros rather than old values. Because success
  // releases the detector, a second call for the same page also returns false.
  isColor = 0;
  colorLines = 0;
  if (!m_DetectColorOrGray[side]) return false;
  const CTovDetectColorOrGray& detector = *m_DetectColorOrGray[side];
  isColor = static_cast<uint32_t>(detector.Param().result);
  colorLines = static_cast<uint32_t>(detector.ColorLines());
  TovFilterDetectTrace().Printf("CTovDetectColorOrGray::GetDetectColorOrGrayResult(%u, %u)",
                                isColor, colorLines);
  TovFilterDetectTrace().Printf("CTovFilter::GetDetectColorOrGrayResult(%u, %u)", isColor,
                                colorLines);
  // The result belongs to one page.
  m_DetectColorOrGray[side].Release();
  return true;
}

bool CTovFilter::DetectSize(CTovImageRaster& raster, int32_t kind, TovWho, TovWho, TovSide side) {
  TovFilterDetectTrace().Printf("CTovFilter::DetectSize");
  if (!m_pSetting->IsAutoSize(DRIVER)) return true;
  TovFilterDetectTrace().Printf("autosize start (side = %s)", SideName(side));
  if (!m_DetectSize[side]) {
    auto detector = std::unique_ptr<CTovDetectSize>(new (std::nothrow) CTovDetectSize);
    // Loading happens once per side. The detector goes into the slot only after Load succeeds, so
    // a failed load is tried again at the next piece.
    if (!detector || !detector->Load()) return false;
    m_DetectSize[side].Set(std::move(detector));
  }
  CTovDetectSize& page = *m_DetectSize[side];
  switch (kind) {
    case FIRST_IMAGE:
      TovFilterDetectTrace().Printf("CTovDetectSize::Initialize");
      // The loaded detector outlives the page, so each first piece has to start its sums afresh.
      page.Initialize();
      [[fallthrough]];
    case MIDLE_IMAGE:
    case LAST_IMAGE: break;
    // A page that comes whole is accepted without being measured.
    case COMPLETE_IMAGE: return true;
    default: return false;
  }
  if (raster.GetSize() == 0) return true;

  const TovImageInfo& info = raster.ImageInfo();
  const uint32_t pieceWidth = static_cast<uint32_t>(std::max(info.width, 0));
  const uint32_t pieceLines = static_cast<uint32_t>(std::max(info.lines, 0));
  page.m_width = std::max(page.m_width, pieceWidth);
  page.m_xRes = info.xResolution;
  page.m_yRes = info.yResolution;
  int32_t x = 0, y = 0, width = 0, length = 0;
  if (!page.DetectWidth(raster, static_cast<int32_t>(DetectSizeParameter(side)), x, y, width, length)) {
    TovFilterDetectTrace().Printf("error detect size");
    return false;
  }
  TovFilterDetectTrace().Printf(
      "autosize detect size result :(x,y)=(%d, %d),(width, length)=(%d,%d) imageW=%d,imageH=%d", x,
      y, width, length, info.width, info.lines);
  const uint32_t ux = static_cast<uint32_t>(x);
  const uint32_t uy = static_cast<uint32_t>(y);
  const uint32_t uw = static_cast<uint32_t>(width);
  const uint32_t ul = static_cast<uint32_t>(length);
  if (x == 0 && y == 0 && width == 0 && length == 0) {
    // No paper in this piece: above the paper, or below what was found.
    (page.m_length == 0 ? page.m_uly : page.m_tmpLength) += pieceLines;
  } else {
    // The smallest left and right margins over the pieces win, so the result spans the widest
    // reach of the paper even when it lies askew.
    page.m_ulx = std::min(page.m_ulx, ux);
    page.m_rulx = std::min(page.m_rulx, pieceWidth - ux - uw);
    if (page.m_length == 0) page.m_uly += uy;
    if (page.m_tmpLength != 0) {
      // Blank lines between two finds belong to the page. With 100-line pieces: a blank one gives
      // m_uly 100; paper at y 40 for 60 lines gives m_uly 140 and m_length 60; paper at y 0 for 30
      // lines gives m_length 90 and m_tmpLength 70. If the next piece has paper at y 10 for 20
      // lines, m_length becomes 90 + 70 + 10 + 20 = 190.
      page.m_length = page.m_length + page.m_tmpLength + uy + ul;
    } else if (page.m_length == 0) {
      page.m_length = ul;
    } else {
      page.m_length = page.m_length + uy + ul;
    }
    // Blank lines under the paper are held back, so those after the last find never lengthen the
    // page.
    page.m_tmpLength = pieceLines - uy - ul;
  }
  TovFilterDetectTrace().Printf(
      "autosize :m_ulx=%u ,m_uly=%u, m_rulx=%u, m_length=%u, m_tmpLength=%u", page.m_ulx,
      page.m_uly, page.m_rulx, page.m_length, page.m_tmpLength);
  return true;
}

bool CTovFilter::GetAutoSizeResult(uint32_t& ulx, uint32_t& uly, uint32_t& width, uint32_t& length,
                                   TovSide side) {
  if (!m_DetectSize[side]) return false;
  const CTovDetectSize& page = *m_DetectSize[side];
  const uint32_t mud = m_pSetting->GetMUD();
  // Measuring units per pixel as a whole number: 1200 units at 300 dpi give 4, so a left margin of
  // 25 pixels becomes 100. With no usable resolution the factor is 1 and the values stay in
  // pixels.
  const auto factor = [mud](int32_t resolution) -> uint32_t {
    return resolution <= 0 || mud == 0 ? 1 : mud / static_cast<uint32_t>(resolution);
  };
  const uint32_t fx = factor(page.m_xRes);
  const uint32_t fy = factor(page.m_yRes);
  ulx = page.m_ulx * fx;
  uly = page.m_uly * fy;
  // m_width is the full width of the widest piece, so both margins come off: 2550 - 50 - 25 = 2475
  // pixels, or 9900 units at factor 4.
  width = (page.m_width - page.m_rulx - page.m_ulx) * fx;
  length = page.m_length * fy;
  TovFilterDetectTrace().Printf(
      "autosize result(GetAutoSizeResult):ulx=0x%x, uly=0x%x, w=0x%x, len=0x%x", page.m_ulx,
      page.m_uly, page.m_width, page.m_length);
  return true;
}
