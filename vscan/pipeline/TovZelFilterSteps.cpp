// The model family's pre-filter (the front/back offset cut and the
// centring to the driver's width) and its tone curve.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>

#include "engine/TovRegistry.h"
#include "engine/TovTraceLog.h"
#include "pipeline/TovZelFilter.h"

namespace {

// Trims a scanned piece before the chain runs and later puts the model's tone curve on it.
// SpecialFilter cuts lines first and columns second, and a piece emptied by the line cut counts as
// a success in the later steps. The line counters run across the pieces of a page, so BeginPage
// must come before the first piece. The curve is kept per side, built at the first piece with data
// and dropped at the page's last.
CTovTraceLog& TovZelFilterStepsTrace() { return CTovTraceLog::Instance(); }

constexpr char kRegValueCancelCutOff[] = "CancelCutOff";

// Tone-curve modes of the image library.
constexpr int32_t kGammaModeColor = 24;
constexpr int32_t kGammaModeGray = 8;
constexpr int32_t kGammaModeHalftone = 129;
constexpr int32_t kGammaModeLineArt = 1;
constexpr int32_t kMaxContrastSteps = 7;
constexpr int32_t kNeutralContrastSteps = 4;
constexpr int32_t kTovZelFilterStepsBrightnessCentre = 128;

}  // namespace

bool CTovZelFilter::SpecialFilter(CTovImageRaster& raster, int32_t kind, TovSide side) {
  if (!CutOffSet(raster, kind, SCANNER, DRIVER, side)) return false;
  return CutOutVertical(raster, kind, SCANNER, DRIVER, side);
}

void CTovZelFilter::BeginPage() {
  CTovFilter::BeginPage();
  m_LeadLines = 0;
  m_TailLines = 0;
  m_LineCount[FRONT] = 0;
  m_LineCount[BACK] = 0;
}

// The sign of the offset decides which side loses its lead and which gets the length limit, so one
// counter for each job is enough.
bool CTovZelFilter::CutOffSet(CTovImageRaster& raster, int32_t, TovWho, TovWho, TovSide side) {
  if (raster.GetSize() == 0) return true;
  if (!m_pSetting->IsDuplex()) return true;
  const int32_t offset = m_pSetting->LengthToLines();
  if (offset == 0) return true;
  if (FilterSwitch(kRegValueCancelCutOff) != 0) return true;

  const uint32_t lines = static_cast<uint32_t>(std::max(raster.ImageInfo().lines, 0));
  if ((offset < 0 && side == FRONT) || (offset > 0 && side == BACK)) {
    // This side reached the sensor first: its first lines are before the
    // other side's page starts.
    const uint32_t lead = static_cast<uint32_t>(std::abs(static_cast<int64_t>(offset)));
    // With an offset of -10 and front pieces of 8 lines, the first piece is emptied, the second
    // (passed = 8) loses 2 lines and keeps 6, and later ones stay whole.
    const uint32_t passed = m_LeadLines;
    m_LeadLines += lines;
    if (passed + lines > lead) {
      if (passed < lead) return raster.CutLines(static_cast<int32_t>(lead - passed), static_cast<int32_t>(passed + lines - lead));
      return true;
    }
    return raster.SetSize(0);
  }

  if (m_pSetting->IsAutoSize(SCANNER)) {
    m_TailLines += lines;
    return true;
  }
  const uint32_t limit = m_pSetting->GetLineCount(SCANNER, FRONT);
  if (m_TailLines >= limit) {
    m_TailLines += lines;
    return raster.SetSize(0);
  }
  if (m_TailLines + lines > limit) {
    // With a limit of 100 and 96 lines already through, a piece of 8 becomes 4, and the counter
    // below adds those 4.
    raster.ImageInfo().lines = static_cast<int32_t>(limit - m_TailLines);
    if (!raster.AllocateImage()) return false;
  }
  m_TailLines += static_cast<uint32_t>(raster.ImageInfo().lines);
  return true;
}

bool CTovZelFilter::CutOutVertical(CTovImageRaster& raster, int32_t, TovWho, TovWho, TovSide side) {
  if (raster.GetSize() == 0) return true;
  const uint32_t mud = m_pSetting->GetMUD();
  // MUD is the divisor below, so zero has to fail here.
  if (mud == 0) return false;
  const uint64_t driverWidth = WindowField(DRIVER, side, CTovWindowData::WindowWidth);
  // With a MUD of 1200, resolution 300 and a driver width of 10200, this gives 2550 pixels. The
  // product is taken in 64 bits so that it cannot overflow.
  const uint32_t width =
      static_cast<uint32_t>(uint64_t{m_pSetting->GetXResolution(SCANNER, side)} * driverWidth / mud);
  // For 2592 scanned pixels and a width of 2550, the cut starts at column 21.
  const uint32_t scanned = m_pSetting->GetPixelWidth(SCANNER, side);
  // A scanner window narrower than the driver's fails the cut.
  const uint32_t start = (scanned - width) / 2;
  // The usual case, the same width on both sides, needs no cut.
  if (start == 0 && static_cast<int64_t>(width) == raster.ImageInfo().width) return true;
  return raster.CutColumns(static_cast<int32_t>(start), static_cast<int32_t>(width));
}

bool CTovZelFilter::InternalGamma(CTovImageRaster& raster, int32_t kind, TovWho source, TovWho target,
                                  TovSide side) {
  if (raster.GetSize() != 0) {
    TovZelFilterStepsTrace().Printf("CTovZelFilter::InternalGamma Start");
    const TovImageInfo& info = raster.ImageInfo();
    // A build that fails returns before the tables are marked ready, so the side's next piece with
    // data tries again with a new wrapper.
    if (!m_Gamma[side] || !m_Gamma[side]->IsReady()) {
      auto gamma = std::unique_ptr<CTovGamma>(new (std::nothrow) CTovGamma);
      if (!gamma) return false;
      m_Gamma[side].Set(std::move(gamma));
      if (!m_Gamma[side]->Load()) return false;
      int32_t mode = kGammaModeLineArt;
      if (info.samplesPerPixel == 3) {
        mode = kGammaModeColor;
      } else if (m_pSetting->GetColorMode(target, side) != 0 || WindowField(source, side, CTovWindowData::BitsPerPixel) == 1) {
        mode = kGammaModeGray;
      } else if (m_pSetting->IsHalftone(target, side)) {
        mode = kGammaModeHalftone;
      }
      const int32_t contrast = static_cast<int32_t>(WindowField(target, side, CTovWindowData::Contrast));
      // Contrast 1 gives step 1, 128 gives (768 + 128) / 255 + 1 = 4, and 255 gives 7; 0 takes the
      // neutral step directly.
      const int32_t steps =
          contrast == 0 ? kNeutralContrastSteps : std::clamp((6 * contrast + 128) / 255 + 1, 1, kMaxContrastSteps);
      const int32_t brightness = static_cast<int32_t>(WindowField(target, side, CTovWindowData::Brightness));
      if (!m_Gamma[side]->BuildTables(info.bitsPerSample * info.samplesPerPixel, mode,
                                      brightness - kTovZelFilterStepsBrightnessCentre, steps)) {
        return false;
      }
    }
    m_Gamma[side]->Apply(raster);
  }
  // Outside the size check on purpose: a last piece without data must still end the page's curve.
  if ((kind == LAST_IMAGE || kind == COMPLETE_IMAGE) && m_Gamma[side]) {
    // The next page builds its tables from its own settings.
    m_Gamma[side]->DiscardTables();
  }
  TovZelFilterStepsTrace().Printf("CTovZelFilter::InternalGamma End");
  return true;
}
