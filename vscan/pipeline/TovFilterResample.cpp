// Resampling through the chain: a stored page (or the pieces of a
// resampling scan) carried from the driver's window and resolution to the
// resampling window's.
#include <algorithm>
#include <memory>
#include <new>

#include "engine/TovTraceLog.h"
#include "pipeline/TovFilter.h"
#include "pipeline/TovFilterNotify.h"
#include "vscan/exports.h"

namespace {

CTovTraceLog& TovFilterResampleTrace() { return CTovTraceLog::Instance(); }

int32_t Scale(uint64_t value, uint64_t multiplier, uint64_t divisor) {
  return divisor == 0 ? 0 : static_cast<int32_t>(value * multiplier / divisor);
}

}  // namespace

int CTovFilter::Resample(CTovImageRaster& destination, CTovImageRaster& source) {
  TovFilterResampleTrace().Printf("CTovFilter::Resample start width = %d, height=%d",
                                  source.ImageInfo().width, source.ImageInfo().lines);
  PrepareResample(source, true);
  const TovSide side = CurrentSide();

  CTovImageRaster done;
  done.SetType(rst::LISTBUFFER);
  // Puts the stored page back together: the pieces already passed, the one
  // in hand, then those still waiting.
  const auto restore = [&](CTovImageRaster* inHand) {
    if (inHand) done.PutContent(*inHand);
    // Piece by piece, so that the page stays a list of its pieces.
    for (CTovImageRaster rest; source.DetachPiece(rest); rest.SetSize(0)) done.PutContent(rest);
    done.MoveTo(source);
  };
  const auto fail = [&](CTovImageRaster* inHand) {
    CTovImageRaster dropped;
    bool handed = false;
    FinishPipelined(dropped, &handed);
    TovFilterResampleTrace().Printf("CTovFilter::raw_NormalFilter Failed");
    NotifyFilterError(kTovErrHandlerThrew);
    restore(inHand);
    return kTovErrHandlerThrew;
  };

  // The chain's steps from the resolution conversion on run on a second
  // thread while this one copies and cuts the next piece.
  CTovImageRaster finished;
  bool handed = false;
  int32_t kind = FIRST_IMAGE;
  for (;;) {
    CTovImageRaster piece;
    if (!source.DetachPiece(piece)) break;
    CTovImageRaster copy;
    if (!copy.Copy(piece) || !PipelinedFilter(copy, kind, DRIVER, RESAMPLING, side, finished, &handed))
      return fail(&piece);
    if ((handed && !destination.PutContent(finished)) || !done.PutContent(piece)) return fail(&piece);
    finished.SetSize(0);
    kind = MIDLE_IMAGE;
  }
  CTovImageRaster held;
  if (!PipelinedFilter(held, LAST_IMAGE, DRIVER, RESAMPLING, side, finished, &handed) ||
      (handed && !destination.PutContent(finished))) {
    return fail(nullptr);
  }
  finished.SetSize(0);
  if (!FinishPipelined(finished, &handed) || (handed && !destination.PutContent(finished))) return fail(nullptr);
  restore(nullptr);
  TovFilterResampleTrace().Printf("CTovFilter::Resample end width = %d, height=%d",
                                  source.ImageInfo().width, source.ImageInfo().lines);
  return 0;
}

int CTovFilter::Resample(CTovImageRaster& raster, int32_t kind) {
  if (kind == FIRST_IMAGE) PrepareResample(raster, false);
  if (!raw_NormalFilter(raster, kind, DRIVER, RESAMPLING, FRONT)) {
    TovFilterResampleTrace().Printf(
        "CTovFilter::Resample(piece) raw_NormalFilter(image, imageStatus, DRIVER, RESAMPLING, "
        "side) failed");
    return kTovErrBadCommand;
  }
  TovFilterResampleTrace().Printf("CTovFilter::Resample(piece) width = %d, height=%d",
                                  raster.ImageInfo().width, raster.ImageInfo().lines);
  return 0;
}

void CTovFilter::PrepareResample(CTovImageRaster& raster, bool wholeImage) {
  const TovSide side = CurrentSide();
  const TovImageInfo& info = raster.ImageInfo();
  const uint32_t mud = m_pSetting->GetMUD();
  const uint32_t xresD = m_pSetting->GetXResolution(DRIVER, side);
  const uint32_t yresD = m_pSetting->GetYResolution(DRIVER, side);
  const uint32_t xresR = m_pSetting->GetXResolution(RESAMPLING, side);
  const uint32_t yresR = m_pSetting->GetYResolution(RESAMPLING, side);

  int32_t width = static_cast<int32_t>(m_pSetting->GetPixelWidth(DRIVER, side));
  int32_t length = static_cast<int32_t>(m_pSetting->GetLineCount(DRIVER, side));
  if (m_pSetting->IsAutoSize(SCANNER)) {
    width = info.width;
    if (wholeImage) length = info.lines;
  }
  const int32_t offsetX = std::max(m_pSetting->GetResampleOffsetX(side, DRIVER, xresD), 0);
  const int32_t offsetY = std::max(m_pSetting->GetResampleOffsetY(side, DRIVER, yresD), 0);

  if (!m_CutOut[side]) {
    auto cut = std::unique_ptr<CTovCutOut>(new (std::nothrow) CTovCutOut);
    if (!cut) return;
    m_CutOut[side].Set(std::move(cut));
  }
  const bool autoSize = m_pSetting->IsAutoSize(RESAMPLING);
  int32_t newWidth = static_cast<int32_t>(m_pSetting->GetPixelWidthAt(RESAMPLING, side, xresD));
  int32_t newLength = Scale(m_pSetting->Window(RESAMPLING, side).GetDataContent(CTovWindowData::Length), yresD, mud);
  int32_t dstLines = static_cast<int32_t>(m_pSetting->GetLineCount(RESAMPLING, side));
  if (autoSize) {
    newWidth = width;
    if (wholeImage) {
      // A page as long as the scanner found it: the resampled page has the
      // whole lines of the stored page at the new resolution, and only the
      // stored lines those cover go over. A stored line left over (an odd
      // line of a page halved) would otherwise be squeezed in halfway down
      // the page, and the rest of the page would lie half a line off.
      dstLines = Scale(yresR, static_cast<uint32_t>(std::max(length, 0)), yresD);
      if (dstLines > 0) newLength = std::min(length, Scale(static_cast<uint32_t>(dstLines), yresD, yresR));
    }
  }
  m_CutOut[side]->Set(width, length, newWidth, newLength, offsetX, offsetY);
  TovFilterResampleTrace().Printf(
      "cutout:width=%d, length=%d, offset x=%d, offset y=%d, newWidth=%d, newLength=%d", width,
      length, offsetX, offsetY, newWidth, newLength);

  m_ResCon[side].Release();
  auto converter = std::unique_ptr<CTovResCon>(new (std::nothrow) CTovResCon);
  if (!converter) return;
  CTovResCon& resCon = *converter;
  m_ResCon[side].Set(std::move(converter));
  int32_t type = 0;
  if (!ResConLineType(info, type)) return;
  resCon.SetLineType(type);
  const int32_t dstWidth = static_cast<int32_t>(m_pSetting->GetPixelWidth(RESAMPLING, side));
  if (!resCon.SetXRatio(dstWidth, newWidth)) return;
  if (!resCon.SetYRatio(dstLines, newLength)) return;
  resCon.SetSourceIndex(0);

  m_ReduceMoire[side].Release();
  if (CTovSetting::GetMoireMode(m_pSetting->AddOn(RESAMPLING)) == 0) return;
  auto reducer = std::unique_ptr<CTovReduceMoire>(new (std::nothrow) CTovReduceMoire);
  if (!reducer) return;
  reducer->Init(dstWidth, dstLines, static_cast<int32_t>(xresR), static_cast<int32_t>(yresR), newWidth, newLength,
                static_cast<int32_t>(xresD), static_cast<int32_t>(yresD));
  m_ReduceMoire[side].Set(std::move(reducer));
}
