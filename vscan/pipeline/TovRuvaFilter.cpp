// The model's page filter: its pre-filter in the order it runs, the
// horizontal cut to the driver's window, and the paper size, margins and
// slant that the edit process hands in and reads out.
#include "pipeline/TovRuvaFilter.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <new>

#include "engine/TovTraceLog.h"
#include "pipeline/TovZerudPiece.h"

namespace {

CTovTraceLog& TovRuvaFilterTrace() { return CTovTraceLog::Instance(); }

constexpr int32_t kTovRuvaFilterFineResolution = 600;
constexpr int32_t kNativeCoarse = 300;
constexpr int32_t kNativeFine = 600;
// Samples lost at the chip joints at 600 dpi and at any other resolution.
constexpr int64_t kJointLoss600 = 22 + 468 + 22;
constexpr int64_t kJointLoss300 = 11 + 234 + 11;
constexpr uint32_t kDetectSizeParameter = 30;

using TovRuvaFilterStep = bool (CTovRuvaFilter::*)(CTovImageRaster&, int32_t, TovWho, TovWho,
                                                   TovSide);

struct PreFilterStep {
  TovRuvaFilterStep step;
  const char* trace;
};

// The pre-filter, in the order it runs: the offset cut first, so that the
// detector sees the page from its own first line; the slant detection on
// the unshaded samples of full depth; sRGB on the shaded bytes.
constexpr PreFilterStep kPreFilter[] = {
    {&CTovRuvaFilter::CutOffSet, "CTovRuvaFilter::CutOffSet (%s) before"},
    {&CTovRuvaFilter::ImageExtend12To16, "CTovRuvaFilter::ImageExtend12To16 (%s) before"},
    {&CTovRuvaFilter::DetectSlandAnd4Points, "CTovRuvaFilter::DetectSlandAnd4Points (%s) before"},
    {&CTovRuvaFilter::Shading, "CTovRuvaFilter::Shading (%s) before"},
    {&CTovRuvaFilter::ColorGap, "CTovRuvaFilter::ColorGap (%s) before"},
    {&CTovRuvaFilter::CutOutVertical, "CTovRuvaFilter::CutOutVertical (%s) before"},
    {&CTovRuvaFilter::SRGBConversion, "CTovRuvaFilter::SRGBConversion (%s) before"},
};

void TraceShape(const char* format, CTovImageRaster& raster) {
  const TovImageInfo& info = raster.ImageInfo();
  TovRuvaFilterTrace().Printf(format, info.width, info.lines, info.bytesPerLine, info.bitsPerSample,
                              info.samplesPerPixel, info.planeOrder,
                              static_cast<int>(raster.GetSize()));
}

// value x resolution / mud, 0 without a unit.
int64_t ToPixels(int64_t value, uint32_t resolution, uint32_t mud) {
  return mud == 0 ? 0 : value * resolution / mud;
}

}  // namespace

CTovRuvaFilter::CTovRuvaFilter(CTovSetting& setting) : CTovZelFilter(setting) {}

CTovRuvaFilter::~CTovRuvaFilter() = default;

bool CTovRuvaFilter::SpecialFilter(CTovImageRaster& raster, int32_t kind, TovSide side) {
  TovRuvaFilterTrace().Printf("CTovRuvaFilter::SpecialFilter (%s) start", SideName(side));
  TraceShape("CTovRuvaFilter::SpecialFilter start (w=%d, h=%d, syn=%d, b=%d, s=%d, o=%d size=%d)", raster);
  // Every step checks the rows it touches against the buffer, so a piece
  // that is shorter than its header says fails its step instead of reading
  // past its end.
  for (const PreFilterStep& link : kPreFilter) {
    TovRuvaFilterTrace().Printf(link.trace, SideName(side));
    if (!(this->*link.step)(raster, kind, SCANNER, DRIVER, side)) return false;
  }
  TovRuvaFilterTrace().Printf("CTovRuvaFilter::Packing1 (%s) before", SideName(side));
  RemovePadding(raster);
  TraceShape("CTovRuvaFilter::SpecialFilter end (w=%d, h=%d, syn=%d, b=%d, s=%d, o=%d size=%d)", raster);
  return true;
}

bool CTovRuvaFilter::DetectSize(CTovImageRaster&, int32_t, TovWho, TovWho, TovSide) { return true; }

uint32_t CTovRuvaFilter::DetectSizeParameter(TovSide) { return kDetectSizeParameter; }

bool CTovRuvaFilter::ColorGap(CTovImageRaster&, int32_t, TovWho, TovWho, TovSide) { return true; }

bool CTovRuvaFilter::IsFlatbedShading() { return false; }

bool CTovRuvaFilter::CutOutVertical(CTovImageRaster& raster, int32_t, TovWho source, TovWho target, TovSide side) {
  if (raster.GetSize() == 0) return true;
  const uint32_t mud = m_pSetting->GetMUD();
  const uint32_t native = m_pSetting->GetXResolution(source, side) <= kNativeCoarse ? kNativeCoarse : kNativeFine;
  const int64_t start = ToPixels(WindowField(target, side, CTovWindowData::XAxisUpperLeft), native, mud);
  int64_t count = ToPixels(WindowField(target, side, CTovWindowData::WindowWidth), native, mud);
  const int64_t loss = raster.ImageInfo().xResolution == kTovRuvaFilterFineResolution
                           ? kJointLoss600
                           : kJointLoss300;
  const int64_t available = ToPixels(WindowField(source, side, CTovWindowData::WindowWidth),
                                     m_pSetting->GetXResolution(source, side), mud) -
                            loss;
  count = std::min(count, available);
  // What the window asks beyond the row fails the cut.
  if (start > std::numeric_limits<int32_t>::max() || count < 0 || count > std::numeric_limits<int32_t>::max())
    return false;
  return raster.CutColumns(static_cast<int32_t>(start), static_cast<int32_t>(count));
}

bool CTovRuvaFilter::DetectSlandAnd4Points(CTovImageRaster& raster, int32_t kind, TovWho source, TovWho,
                                           TovSide side) {
  TovRuvaFilterTrace().Printf("CTovRuvaFilter::DetectSlandAnd4Points called");
  if (!m_pSetting->IsAutoSize(DRIVER) && !m_pSetting->IsDeskewDetect(DRIVER)) return true;
  TovRuvaFilterTrace().Printf("DetectSlandAnd4Points start (side = %s)", SideName(side));
  if (!m_DetectSlantAndSize[side] || !m_DetectSlantAndSize[side]->IsLoaded()) {
    // A detector that could not load is made again rather than handed a
    // piece.
    auto detector = std::unique_ptr<CTovDetectSlantAndSize>(new (std::nothrow) CTovDetectSlantAndSize);
    if (!detector) return false;
    m_DetectSlantAndSize[side].Set(std::move(detector));
    if (!m_DetectSlantAndSize[side]->Load()) return false;
  }
  CTovDetectSlantAndSize& detector = *m_DetectSlantAndSize[side];
  // The detector is told the page in the form of its pieces.
  const auto describe = [&] {
    const TovImageInfo& piece = raster.ImageInfo();
    const uint32_t mud = m_pSetting->GetMUD();
    // The piece's form, with the page's size and no data.
    TovImageInfo page = piece;
    page.size = kImageInfoSize;
    page.data = nullptr;
    page.dataSize = 0;
    page.width = static_cast<int32_t>(m_pSetting->GetPixelWidth(side, source));
    page.lines = static_cast<int32_t>(m_pSetting->GetLineCount(side, source));
    const int64_t left = m_pSetting->GetScannerLeftPixels(side);
    const TovPoint first = {static_cast<int32_t>(left + page.width / 2),
                            static_cast<int32_t>(ToPixels(m_pSetting->m_TopMargin,
                                                          static_cast<uint32_t>(std::max(piece.yResolution, 0)), mud))};
    m_SlantPageDescribed[side] = detector.Init(page, first, TovPoint{-1, -1});
    return m_SlantPageDescribed[side];
  };
  if (kind == FIRST_IMAGE) m_SlantPageDescribed[side] = false;
  // A duplex scan's back starts some lines after its front, so that a
  // first piece of few lines (a small transfer) holds none of the back and
  // has no form: the first piece of the side that holds lines describes
  // the page.
  if (!m_SlantPageDescribed[side] && (kind == FIRST_IMAGE || kind == MIDLE_IMAGE || kind == LAST_IMAGE) &&
      zerud_piece::HasLines(raster)) {
    if (!describe()) return false;
    if (kind != LAST_IMAGE) return detector.FirstPiece(raster);
  }
  switch (kind) {
    case FIRST_IMAGE: return true;
    case MIDLE_IMAGE: return m_SlantPageDescribed[side] ? detector.NextPiece(raster) : true;
    case LAST_IMAGE: return detector.LastPiece(raster);
    case COMPLETE_IMAGE: return true;
    default: return false;
  }
}

void CTovRuvaFilter::SetPaperSizeResult(int32_t width, int32_t length, TovSide side) {
  const uint32_t mud = m_pSetting->GetMUD();
  const uint32_t xres = m_pSetting->GetXResolution(SCANNER, side) & 0xFFFF;
  const uint32_t yres = m_pSetting->GetYResolution(SCANNER, side) & 0xFFFF;
  m_PaperWidth = mud == 0 ? 0 : static_cast<int32_t>(uint64_t{xres} * static_cast<uint32_t>(width) / mud);
  m_PaperLength = mud == 0 ? 0 : static_cast<int32_t>(uint64_t{yres} * static_cast<uint32_t>(length) / mud);
  TovRuvaFilterTrace().Printf(
      "CTovRuvaFilter::SetPaperSizeResult end paperwidth = %d, paperlength = %d", m_PaperWidth,
      m_PaperLength);
}

void CTovRuvaFilter::SetMarginResult(int32_t left, int32_t right, int32_t top, int32_t bottom, TovSide side) {
  const uint32_t mud = m_pSetting->GetMUD();
  const uint32_t xres = m_pSetting->GetXResolution(SCANNER, side);
  const uint32_t yres = m_pSetting->GetYResolution(SCANNER, side);
  m_LeftMargin = static_cast<int32_t>(ToPixels(left, xres, mud));
  m_RightMargin = static_cast<int32_t>(ToPixels(right, xres, mud));
  m_TopMargin = static_cast<int32_t>(std::max<int64_t>(ToPixels(top, yres, mud), 0));
  const int64_t lower = ToPixels(bottom, yres, mud);
  m_BottomMargin = lower <= 0 ? m_TopMargin : static_cast<int32_t>(lower);
  TovRuvaFilterTrace().Printf(
      "CTovRuvaFilter::SetMarginResult end left = %d, right = %d, top = %d, bottom = %d",
      m_LeftMargin, m_RightMargin, m_TopMargin, m_BottomMargin);
}

bool CTovRuvaFilter::GetAutoSizeResult(uint32_t& ulx, uint32_t& uly, uint32_t& width, uint32_t& length,
                                       TovSide side) {
  if (!m_DetectSlantAndSize[side]) return false;
  const int32_t margins[4] = {m_LeftMargin, m_RightMargin, m_TopMargin, m_BottomMargin};
  int32_t x = 0, y = 0, w = 0, l = 0;
  if (!m_DetectSlantAndSize[side]->GetAutoSizeResult(x, y, w, l, static_cast<int32_t>(m_pSetting->GetMUD()),
                                                     m_PaperWidth, m_PaperLength, margins)) {
    return false;
  }
  ulx = static_cast<uint32_t>(x);
  uly = static_cast<uint32_t>(y);
  width = static_cast<uint32_t>(w);
  length = static_cast<uint32_t>(l);
  return true;
}

bool CTovRuvaFilter::GetDetectSlantResult(TovPoint& leftTop, TovPoint& rightTop, TovPoint& leftBottom,
                                          TovPoint& rightBottom, TovPoint& slantVector, TovSide side) {
  if (!m_DetectSlantAndSize[side]) return false;
  const int32_t margins[4] = {m_LeftMargin, m_RightMargin, m_TopMargin, m_BottomMargin};
  return m_DetectSlantAndSize[side]->GetFourPointResult(margins, leftTop, rightTop, leftBottom, rightBottom,
                                                        slantVector, static_cast<int32_t>(m_pSetting->GetMUD()),
                                                        m_PaperWidth, m_PaperLength);
}

bool CTovRuvaFilter::SetColorOrGrayThresholds(TovSide side, uint32_t level, uint32_t second) {
  if (!CTovFilter::SetColorOrGrayThresholds(side, level, second)) return false;
  CRuvaColorOrGrayThreshold builder(static_cast<int32_t>(level));
  // A level the model has no table for keeps the thresholds.
  SetColorOrGrayTable(side, builder);
  return true;
}

bool CTovRuvaFilterForResampling::GRC(CTovImageRaster&, int32_t, TovWho, TovWho, TovSide) { return true; }

bool CTovRuvaFilterForResampling::Edge(CTovImageRaster&, int32_t, TovWho, TovWho, TovSide) { return true; }
