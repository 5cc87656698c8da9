// The driver's windows and scan-mode pages made into what the scanner is
// really sent: grey or colour at 300 or 600 dpi over the full width, both
// sides, with the pipeline's own features switched off.
#include <algorithm>
#include <cstdint>

#include "engine/TovRegistry.h"
#include "engine/TovTraceLog.h"
#include "engine/TovVSRuva.h"

namespace {

using TovVSRuvaTranslatePage = CTovDefineScanModeData;
using TovVSRuvaTranslateWindow = CTovWindowData;

// The only resolutions across that the sensor has.
constexpr uint32_t kLowResolution = 300;
constexpr uint32_t kHighResolution = 600;
// Slower down than this the feed is not steady.
constexpr uint32_t kMinYResolution = 200;

// Moire modes of an add-on page.
constexpr uint32_t kMoireHighQuality = 1;
constexpr uint32_t kMoireHighSpeed = 2;

constexpr uint32_t kBitsPerSample = 8;
constexpr uint32_t kBitsPerSample12 = 12;
constexpr uint32_t kRgbFormat = 1;

// A colour code of the drop-out and emphasis fields that the scanner
// cannot apply; every colour filter goes with it.
constexpr uint32_t kUnappliedColor = 4;
// A window of this many bits per pixel is a colour scan.
constexpr uint32_t kColorPixelBits = 24;
// The filter-control page must reach the side flags of byte 18.
constexpr size_t kFilterControlSideFlagsEnd = 19;

// The add-on fields the pipeline does itself, cleared in this order.
constexpr int kPipelineAddOnFields[] = {
    TovVSRuvaTranslatePage::ReSampling,
    TovVSRuvaTranslatePage::DeskewDetect,
    TovVSRuvaTranslatePage::DetectColorOrGray,
    TovVSRuvaTranslatePage::HighSpdReduceMoire,
    TovVSRuvaTranslatePage::HighQtyReduceMoire,
    TovVSRuvaTranslatePage::RemoveBackPage,
    TovVSRuvaTranslatePage::DetectColorOrGray1,
    TovVSRuvaTranslatePage::DetectColorOrGray2,
    TovVSRuvaTranslatePage::RemoveBackPageSetting,
};

// Moire is reduced on a scan of one fixed resolution both ways; 0 when
// the add-on page asks for no reduction.
uint32_t MoireResolution(const CTovDefineScanModeData& addOn) {
  switch (CTovSetting::GetMoireMode(addOn)) {
    case kMoireHighQuality: return kHighResolution;
    case kMoireHighSpeed: return kLowResolution;
    default: return 0;
  }
}

// Colour or grey detection and back-page removal decide on a colour image.
bool NeedsColorImage(const CTovDefineScanModeData& addOn) {
  return addOn.GetModeField(TovVSRuvaTranslatePage::DetectColorOrGray) != 0 ||
         addOn.GetModeField(TovVSRuvaTranslatePage::RemoveBackPage) != 0;
}

CTovTraceLog& TovVSRuvaTranslateLog() { return CTovTraceLog::Instance(); }

uint32_t JointLoss(uint32_t resolution) {
  return resolution == kHighResolution ? kRuvaJointLoss600 : kRuvaJointLoss300;
}

// A window too narrow to keep anything is 0 pixels wide, not a wrapped
// width that a filter would try to allocate.
uint32_t LessJointLoss(uint32_t pixels, uint32_t resolution) {
  const uint32_t loss = JointLoss(resolution);
  return pixels > loss ? pixels - loss : 0;
}

}  // namespace

// --- Image width ------------------------------------------------------------

uint32_t CTovVSRuva::GetImageWidth(TovWho who, TovSide side) const {
  return LessJointLoss(GetPixelWidth(who, side), GetXResolution(who, side));
}

uint32_t CTovVSRuva::GetMaxImageWidth(TovWho index, uint32_t resolution) const {
  return LessJointLoss(CTovSetting::GetMaxImageWidth(index, resolution), resolution);
}

// --- Switches -----------------------------------------------------------------

bool CTovVSRuva::Is12BitTransfer() const { return ReadRegDword(m_hGeneralKey, kRegValueIs12BitTransfer, 0) != 0; }

int CTovVSRuva::SidesInUse() const { return IsDuplex() ? 2 : 1; }

// --- Window -------------------------------------------------------------------

bool CTovVSRuva::ChangeSetWindow(CTovWindowData& window) {
  const CTovDefineScanModeData& addOn = m_AddOn[DRIVER];
  const bool detectColorOrGray = addOn.GetModeField(TovVSRuvaTranslatePage::DetectColorOrGray) != 0;
  if (NeedsColorImage(addOn)) {
    if (!window.SetDataContent(TovVSRuvaTranslateWindow::ImageComposition,
                               TovVSRuvaTranslateWindow::kCompositionColor) ||
        !window.SetDataContent(TovVSRuvaTranslateWindow::BitsPerPixel, kBitsPerSample))
      return false;
  }
  if (!window.SetDataContent(TovVSRuvaTranslateWindow::RGBFormat, kRgbFormat)) return false;

  const uint32_t x = window.GetDataContent(TovVSRuvaTranslateWindow::XAxisResolution);
  if (!window.SetDataContent(TovVSRuvaTranslateWindow::XAxisResolution,
                             x <= kLowResolution ? kLowResolution : kHighResolution))
    return false;
  if (window.GetDataContent(TovVSRuvaTranslateWindow::YAxisResolution) < kMinYResolution &&
      !window.SetDataContent(TovVSRuvaTranslateWindow::YAxisResolution, kMinYResolution))
    return false;

  if (const uint32_t resolution = MoireResolution(addOn); resolution != 0) {
    if (!window.SetDataContent(TovVSRuvaTranslateWindow::XAxisResolution, resolution) ||
        !window.SetDataContent(TovVSRuvaTranslateWindow::YAxisResolution, resolution))
      return false;
  }
  if (detectColorOrGray &&
      window.GetDataContent(TovVSRuvaTranslateWindow::YAxisResolution) <= kLowResolution &&
      !window.SetDataContent(TovVSRuvaTranslateWindow::YAxisResolution, kLowResolution))
    return false;

  if (!window.SetCompositionAndDepth(Is12BitTransfer() ? kBitsPerSample12 : kBitsPerSample)) return false;
  return window.SetDataContent(TovVSRuvaTranslateWindow::WindowWidth, GetMaxScanWidth(SCANNER)) &&
         window.SetDataContent(TovVSRuvaTranslateWindow::XAxisUpperLeft, 0);
}

void CTovVSRuva::AdjustDriverWindows() {
  const CTovDefineScanModeData& addOn = m_AddOn[DRIVER];
  if (addOn.GetModeField(TovVSRuvaTranslatePage::ReSampling) == 0) return;
  const bool colour = NeedsColorImage(addOn);
  const uint32_t resolution = MoireResolution(addOn);
  for (CTovWindowData& window : m_WindowData[DRIVER]) {
    if (colour && window.SetDataContent(TovVSRuvaTranslateWindow::ImageComposition,
                                        TovVSRuvaTranslateWindow::kCompositionColor))
      window.SetDataContent(TovVSRuvaTranslateWindow::BitsPerPixel, kBitsPerSample);
    if (resolution != 0) {
      window.SetDataContent(TovVSRuvaTranslateWindow::XAxisResolution, resolution);
      window.SetDataContent(TovVSRuvaTranslateWindow::YAxisResolution, resolution);
    }
  }
}

// --- Scan-mode pages ----------------------------------------------------------

bool CTovVSRuva::ChangeReadControlData(CTovDefineScanModeData& page) {
  return page.SetModeField(TovVSRuvaTranslatePage::BothScanMode, 1);
}

bool CTovVSRuva::ChangeFilterControlData(CTovDefineScanModeData& page) {
  if (!page.SetModeField(TovVSRuvaTranslatePage::EdgeEmphasisIntensity, 0) ||
      !page.SetModeField(TovVSRuvaTranslatePage::AEIntensity, 0))
    return false;
  const int sides = SidesInUse();
  for (int side = FRONT; side < sides; ++side) {
    if (page.GetDropOutColor(side) == kUnappliedColor || page.GetEmphasisColor(side) == kUnappliedColor) {
      if (!page.ClearColorFilter()) return false;
    }
  }
  for (int side = FRONT; side < sides; ++side) {
    const auto s = static_cast<TovSide>(side);
    if (m_WindowData[SCANNER][s].GetSize() == 0 || GetPixelBits(SCANNER, s) != kColorPixelBits) continue;
    if (page.GetSize() < kFilterControlSideFlagsEnd || !page.ClearColorFilter() ||
        !page.SetModeField(TovVSRuvaTranslatePage::FrontFilterBit6, 0) ||
        !page.SetModeField(TovVSRuvaTranslatePage::BackFilterBit6, 0))
      return false;
  }
  return true;
}

bool CTovVSRuva::ChangeAddOnData(CTovDefineScanModeData& page) {
  for (const int field : kPipelineAddOnFields) {
    if (!page.SetModeField(field, 0)) return false;
  }
  return true;
}

// --- Duplex area --------------------------------------------------------------

bool CTovVSRuva::DuplexAreaChangeWindowData() {
  if (!NeedsDuplexAreaChange()) return true;
  TovVSRuvaTranslateLog().Write("CTovVSRuva::DuplexAreaChangeWindowData start");

  const uint32_t maxWidth = GetMaxScanWidth(SCANNER);
  CTovWindowData& front = m_WindowData[SCANNER][FRONT];
  CTovWindowData& back = m_WindowData[SCANNER][BACK];
  const uint32_t oldLeft = front.GetDataContent(TovVSRuvaTranslateWindow::XAxisUpperLeft);
  const uint32_t oldWidth = front.GetDataContent(TovVSRuvaTranslateWindow::WindowWidth);
  const uint32_t frontRight = oldLeft + oldWidth;
  // The back's X axis runs the other way: seen from the front its window
  // ends where the back's starts.
  const uint32_t backRight =
      maxWidth - back.GetDataContent(TovVSRuvaTranslateWindow::XAxisUpperLeft);
  const uint32_t backLeft = backRight - back.GetDataContent(TovVSRuvaTranslateWindow::WindowWidth);

  const uint32_t left = std::min(oldLeft, backLeft);
  const uint32_t width = std::max(frontRight, backRight) - left;
  TovVSRuvaTranslateLog().Printf(
      "CTovVSRuva::DuplexAreaChangeWindowData old ULX = %d, new ULX = %d, old Width = %d, new "
      "Width = %d",
      static_cast<int>(oldLeft), static_cast<int>(left), static_cast<int>(oldWidth),
      static_cast<int>(width));
  for (CTovWindowData* window : {&front, &back}) {
    if (!window->SetDataContent(TovVSRuvaTranslateWindow::XAxisUpperLeft, left) ||
        !window->SetDataContent(TovVSRuvaTranslateWindow::WindowWidth, width))
      return false;
  }
  return true;
}
