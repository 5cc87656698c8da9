// The cut-out step: a resampling pass keeps only the resampling window's
// part of the stored page, piece by piece.
#include <algorithm>

#include "engine/TovTraceLog.h"
#include "pipeline/TovFilter.h"

namespace {

CTovTraceLog& TovFilterCutOutTrace() { return CTovTraceLog::Instance(); }

// Cuts one piece down to what the record still keeps and counts the
// record down.
bool ApplyCutOut(CTovCutOut& cut, CTovImageRaster& raster) {
  TovImageInfo& info = raster.ImageInfo();
  TovFilterCutOutTrace().Printf("cutout(in):width=%d, length=%d", info.width, info.lines);
  if (cut.m_Width == cut.m_NewWidth && cut.m_Length == cut.m_NewLength) return true;

  // A piece that cannot be cut would leave the page the wrong size: the
  // step fails, the lines still count.
  bool cutDone = true;
  const auto keepLines = [&](int32_t start, int32_t keep) {
    cutDone = raster.CutLines(start, keep) && raster.CutColumns(cut.m_OffsetX, cut.m_NewWidth);
    cut.m_NewLength -= keep;
  };

  if (cut.m_OffsetY > 0) {
    if (cut.m_OffsetY < info.lines) {
      keepLines(cut.m_OffsetY, std::min(info.lines - cut.m_OffsetY, cut.m_NewLength));
      cut.m_OffsetY = 0;
    } else {
      cut.m_OffsetY -= info.lines;
      cutDone = raster.SetSize(0);
    }
  } else if (cut.m_NewLength > 0) {
    keepLines(0, std::min(info.lines, cut.m_NewLength));
  } else {
    cutDone = raster.SetSize(0);
  }

  TovFilterCutOutTrace().Printf(
      "cutout:width=%d, length=%d, offset x=%d, offset y=%d, newWidth=%d, newLength=%d",
      raster.ImageInfo().width, raster.ImageInfo().lines, cut.m_OffsetX, cut.m_OffsetY,
      cut.m_NewWidth, cut.m_NewLength);
  TovFilterCutOutTrace().Printf("cutout(0ut):width=%d, length=%d", raster.ImageInfo().width,
                                raster.ImageInfo().lines);
  return cutDone;
}

}  // namespace

bool CTovFilter::CutOut(CTovImageRaster& raster, int32_t kind, TovWho source, TovWho target, TovSide side) {
  TovFilterCutOutTrace().Printf("CTovFilter::CutOut");
  if (raster.GetSize() == 0) return true;
  // Only a resampling pass cuts.
  if (source != DRIVER && target != RESAMPLING) return true;
  const TovImageInfo& info = raster.ImageInfo();
  if (info.bitsPerSample * info.samplesPerPixel == 1) return false;
  switch (kind) {
    case FIRST_IMAGE:
    case MIDLE_IMAGE:
      // Without a record (no set-up) there is nothing the pass could keep.
      if (!m_CutOut[side]) return false;
      return ApplyCutOut(*m_CutOut[side], raster);
    case LAST_IMAGE: return true;
    default: return false;
  }
}
