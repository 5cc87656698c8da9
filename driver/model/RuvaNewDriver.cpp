// The model's initialisation: its capabilities and defaults over the
// generic driver's.
#include <algorithm>
#include <iterator>

#include "core/DriverStrings.h"
#include "core/PixProfile.h"
#include "model/RuvaDriver.h"

namespace {

constexpr int32_t kDefaultBarcodeVersion = 2;

// The blank-skip correction table: resolution and correction, in pairs.
constexpr double kBlankSkipPlus[] = {100, 0.0, 150, 0.0, 200, 0.0, 240,
                                     0.0, 300, 0.8, 400, 1.1, 600, 1.8};

void WriteModelDefaults(DriverMembersC& m) {
  ModelCapabilities& c = m.m_Caps;
  c.filterAscBrightnessMin = 1, c.filterAscBrightnessMax = 9, c.filterAscBrightnessDefault = 5;
  c.pageTypeMax = 7, c.pageTypeDefault = 2;
  // The application may ask for the page in any of the four orientations;
  // the scan itself is always fed upright.
  c.dataOrientationList = 1;

  m.m_dwTransferUnit = 2;
  m.UsedVirtualScanner = 1;
  // The scanner applies the curves (the host's gamma step stays off): the
  // batch's custom curves go to it.
  m.m_bGammaFlag = 1;
  c.frontWindowLimit = 2, c.backWindowLimit = 2;
  c.singleWindow = 0;
  c.brightnessAutoOffered = 1, c.contrastAutoOffered = 1;
  // Brightness and contrast per window; automatic brightness (the dynamic
  // threshold) for bi-level pages only; manual contrast for bi-level pages
  // with either halftone, not with text enhancement. The scanner keeps no
  // brightness of its own: the levels travel in the window.
  c.perWindowBrightness = 1, c.perWindowContrast = 1;
  c.autoBrightness[0] = {1, 0, 1, 0};
  c.autoBrightness[1] = c.autoBrightness[2] = {};
  c.contrastBwAfterSecondDither = 1, c.contrastBwAfterOtherDither = 1;
  c.contrastWithTextEnhance = 0;
  c.deviceBrightnessAuto = 0, c.deviceBrightnessManual = 0;
  c.brightnessTagMin = 1, c.brightnessTagMax = 255;
  c.scanTypeChoices[0] = 1, c.scanTypeChoices[1] = 0, c.scanTypeChoices[2] = 0;
  c.marginSupported = 1, c.marginDefault = 1;
  // Folios: scanned, and read.
  c.spreadSizeSupported = 1, c.spreadSizeRead = 1;
  c.advanced2Supported = 1;
  // Dust and notch removal are the generic driver's; this model has
  // neither, and reduces moire up to 300 dpi.
  c.gomiEraseSupported = 0, c.notchEraseSupported = 0;
  c.moireSupported = 1;
  c.moireResolutionLimit = 300;
  c.groundColorRemovalSupported = 1;
  // The model drops out a colour on either side and emphasises red.
  c.dropOutFront = 1, c.dropOutBack = 1;
  c.emphasisRed = 1;
  c.doubleFeedThickness = 0, c.doubleFeedLength = 1, c.doubleFeedStaple = 0;
  c.doubleFeedUltrasonic = 1;
  c.jamlessSupported = 1;
  // The operation panel's separation key ends a job, as the feeder's pause
  // does.
  c.panelPartitionSupported = 1;
  c.batchSepDialog = 1;
  c.maxTime = 1500;
  c.gomiEraseMode = 2;
  // An application sets the scan area through the page size and the area
  // tags; without this switch their sets would be ignored and every page
  // would take the scanner's whole area.
  m.m_bAreaSwitch = 1;

  c.blankSkipOldMethod = 0, c.blankSkipNewMethod = 1;
  // The threshold's own range, in which its thousandths are offered.
  c.blankSkipThresholdMin = SDKRatC(0, 1000);
  c.blankSkipThresholdMax = SDKRatC(200, 1000);
  c.blankSkipThresholdDefault = SDKRatC(2, 1000);
  c.blankSkipMaxLimitDotCount = 1931188;
  c.blankSkipProductMaxLimitDotCount = 40087;
  c.blankSkipSliderMax = 100, c.blankSkipSliderMin = 0, c.blankSkipSliderDefault = 10;
  c.blankSkipPlusLength = std::size(kBlankSkipPlus);
  std::copy(std::begin(kBlankSkipPlus), std::end(kBlankSkipPlus), c.blankSkipPlus);
}

}  // namespace

int RuvaDriverC::NewDriver() {
  SDK_DRIVERC::NewDriver();
  DriverMembersC& m = *m_pMembers;
  WriteModelDefaults(m);
  m.m_bColorTableRead = 0;
  m.m_dwBarcodeVersion = static_cast<uint32_t>(PixProfile().GetProfileInt(
      DriverSettingsSection().c_str(), "BarcodeVersion", kDefaultBarcodeVersion));
  ReadBlankSkipParam();
  return 0;
}
