// The last tone steps of the chain: edge emphasis through the image
// library, then binarisation of grey pieces for bi-level targets.
#include <memory>
#include <new>

#include "engine/TovTraceLog.h"
#include "pipeline/TovFilter.h"

namespace {

CTovTraceLog& TovFilterBinaryTrace() { return CTovTraceLog::Instance(); }

constexpr char kRegValueCancelEdge[] = "CancelEdge";

}  // namespace

// Pieces of a page share one edge object per side, so they must arrive in order: the first piece
// sets the intensity and resets the state, and the middle and last pieces carry on from there. A
// set cancel switch or a zero intensity returns before that object is touched.
bool CTovFilter::Edge(CTovImageRaster& raster, int32_t kind, TovWho, TovWho target, TovSide side) {
  if (FilterSwitch(kRegValueCancelEdge) != 0) return true;
  TovFilterBinaryTrace().Printf("CTovFilter::Edge Start");
  const uint32_t intensity = m_pSetting->GetEdgeIntensity(target);
  if (intensity == 0) return true;
  if (!m_Edge[side]) {
    auto edge = std::unique_ptr<CTovEdge>(new (std::nothrow) CTovEdge);
    // The object is stored only after Load succeeds. A failed load leaves m_Edge empty, so the
    // next piece tries again.
    if (!edge || !edge->Load()) return false;
    m_Edge[side].Set(std::move(edge));
  }
  CTovEdge& edge = *m_Edge[side];
  bool done = false;
  switch (kind) {
    case FIRST_IMAGE:
      edge.SetIntensity(static_cast<int32_t>(intensity));
      edge.ResetState();
      // An empty first piece counts as done without a Start call.
      done = raster.GetSize() == 0 || edge.Start(raster);
      break;
    case MIDLE_IMAGE: done = edge.Continue(raster); break;
    case LAST_IMAGE: done = edge.Finish(raster); break;
    case COMPLETE_IMAGE:
      edge.SetIntensity(static_cast<int32_t>(intensity));
      edge.ResetState();
      done = edge.Whole(raster);
      break;
    // An unknown kind leaves `done` false, which stops the chain.
    default: break;
  }
  if (!done) return false;
  TovFilterBinaryTrace().Printf("CTovFilter::Edge End");
  return true;
}

bool CTovFilter::GrayToBinary(CTovImageRaster& raster, int32_t kind, TovWho source, TovWho target, TovSide side) {
  TovFilterBinaryTrace().Printf("CTovFilter::GrayToBinary");
  if (m_pSetting->GetColorMode(target, side) != 0) return true;
  if (WindowField(source, side, CTovWindowData::BitsPerPixel) == 1) return true;
  if (!m_Binalize[side]) {
    auto binalize = std::unique_ptr<CTovBinalize>(new (std::nothrow) CTovBinalize);
    if (!binalize || !binalize->Load()) return false;
    m_Binalize[side].Set(std::move(binalize));
  }
  CTovBinalize& binalize = *m_Binalize[side];
  // Mode and threshold are taken from the settings only while IsSet() is false, not for every
  // piece.
  if (!binalize.IsSet()) {
    const int32_t mode = m_pSetting->IsHalftone(target, side) ? kBinalizeHalftone : kBinalizeLineArt;
    binalize.SetParameter(mode, static_cast<int32_t>(BrightnessToThreshold(WindowField(target, side, CTovWindowData::Brightness))));
  }
  // A grey piece left in a bi-level page would corrupt it: a refused piece
  // stops the chain.
  const bool done = raster.GetSize() == 0 || binalize.Binalize(raster);
  // `done` is already known here, so the page's last piece releases the binariser even when that
  // piece is empty or was refused.
  if (kind == LAST_IMAGE || kind == COMPLETE_IMAGE) binalize.Release();
  return done;
}
