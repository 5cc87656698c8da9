// Clean-up, deskew, crop, edge and image-quality tags. Most of their logic
// is availability: each switch is offered only where the model has the
// function and no other setting takes it over.
#include "tags/CleanUpTags.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include "core/DialogHost.h"
#include "core/DriverMembers.h"
#include "core/SDK_DRIVERC.h"
#include "core/SettingMethods.h"
#include "tags/DialogState.h"
#include "kit/choice.h"
#include "tags/ImageFormatTags.h"
#include "tags/TagSupport.h"
#include "tags/TagUtil.h"

namespace {

constexpr long kCropOn = 2;
// Bit 0 of the operation panel's state: the panel is ready for the user.
constexpr uint32_t kCleanUpPanelReady = 0x1;
constexpr long kMoireNone = 1, kMoireHighSpeed = 2, kMoireHighQuality = 3;
constexpr long kGroundColorMin = 1, kGroundColorMax = 7, kGroundColorDefault = 4;
constexpr long kQualityResolution = 400;
constexpr long kMoireExactResolution = 300;
// Text enhancement modes: Hi-Speed, Advanced II and hard Advanced II.
constexpr long kModeHiSpeed = 2, kModeAdvanced2 = 3, kModeHardAdvanced2 = 4;
// The image class of a one-bit page (tagutil::CurrentImageClass).
constexpr int kBiLevelClass = 0;
// The data item of the automatic exposure on the scanner's panel page.
constexpr uint32_t kPanelItemAe = 0x800;
// DisableTags' bit that keeps the ground colour removal out of a dialog.
constexpr long kDisableGroundColor = 32;
// The panel numbers that show brightness.
constexpr uint16_t kCleanUpPanelBrightness = 1282;
constexpr int kCleanUpPanelValueChanged = 23;

ChoicePtr IntensityRange(const SDKTagBaseC& tag) {
  const ModelCapabilities& c = CapsOf(tag);
  return std::make_unique<SDKChoiceRangeC>(c.edgeIntensityMin, c.edgeIntensityMax, 1,
                                           c.edgeIntensityDefault);
}

bool IsBiLevel(const SDKTagBaseC& tag) { return tagutil::CurrentImageClass(tag) == kBiLevelClass; }

bool IsMoreDialogShown(const SDKTagBaseC& tag) { return DriverOf(tag).IsMoreDialogShown(); }

long TextMode(const SDKTagBaseC& tag) {
  SDK_DRIVERC& d = DriverOf(tag);
  return d.FilterTextEnhancedEx.GetLongValue(0) != 0 ? d.FilterTextEnhancedMode.GetLongValue(0)
                                                     : -1;
}

bool IsHiSpeedTextEnhanced(const SDKTagBaseC& tag) { return TextMode(tag) == kModeHiSpeed; }

bool IsTextEnhancedModeTwoToFour(const SDKTagBaseC& tag) {
  const long mode = TextMode(tag);
  return mode == kModeHiSpeed || mode == kModeAdvanced2 || mode == kModeHardAdvanced2;
}

// The scan thread while the scan's own values are in use.
bool OnScanThread(const SDKTagBaseC& tag) {
  const SDKDriverBaseC* d = tag.Driver();
  return d && d->IsScanThread() && d->UsesScanBank();
}

// The resolutions the scan uses: the window's when front and back scan
// alike, else the largest over every window.
struct Resolutions {
  long x, y;
};

Resolutions ResolutionsInUse(const SDKTagBaseC& tag) {
  SDK_DRIVERC& d = DriverOf(tag);
  if (d.IsSameFrontBackSettings())
    return {d.XResolution.GetRatValue(0).ToLong(), d.YResolution.GetRatValue(0).ToLong()};
  SDK_DRIVERC::WindowResolutions most;
  d.MaxWindowResolutions(&most);
  return {most.x, most.y};
}

// Front and back differ and one of them scans at 400 dpi or more: the
// scanner has to read in its quality mode.
bool QualityForced(const SDKTagBaseC& tag) {
  SDK_DRIVERC& d = DriverOf(tag);
  if (d.IsSameFrontBackSettings()) return false;
  const Resolutions r = ResolutionsInUse(tag);
  return r.x >= kQualityResolution || r.y >= kQualityResolution;
}

// Stores through the kit; a changed value drops the selected preference.
void CleanUpStoreNotifying(SDKTagLongC& tag, int index, long v) {
  const long before = tag.SDKTagLongC::GetLong(index);
  tag.SDKTagLongC::SetLong(index, v);
  if (tag.SDKTagLongC::GetLong(index) != before) tagutil::NotifyChanged(tag, {});
}

void RestoreNotify(SDKTagLongC& tag) {
  tagutil::RestoreNotifying(tag, [&tag] { tag.SDKTagLongC::RestoreValue(); }, {});
}

}  // namespace

ChoicePtr TagGomiEraseC::BuildChoices() { return tagutil::OffOnList(); }

bool TagGomiEraseC::IsEnabled() {
  SDK_DRIVERC& d = DriverOf(*this);
  const bool diffusionAlone =
      d.FilterTextEnhanced.GetLongValue(0) == 0 && d.Dither.IsErrorDiffusion();
  if (tagutil::IsSetDialogShown(*this)) {
    if (!IsBiLevel(*this) && d.DetectPageType.GetLongValue(0) == 0) return false;
    if (diffusionAlone) return false;
  }
  const bool supported = CapsOf(*this).gomiEraseSupported != 0;
  if (!OnScanThread(*this) && MembersOf(*this).InPageLoaded.load() == 0) return supported;
  return supported && !diffusionAlone;
}

void TagGomiEraseC::RestoreValue() { RestoreNotify(*this); }

ChoicePtr TagNotchEraseC::BuildChoices() { return tagutil::OffOnList(); }

bool TagNotchEraseC::IsEnabled() {
  if (tagutil::IsSetDialogShown(*this) && !IsBiLevel(*this) &&
      DriverOf(*this).DetectPageType.GetLongValue(0) == 0)
    return false;
  return CapsOf(*this).notchEraseSupported != 0;
}

void TagNotchEraseC::RestoreValue() { RestoreNotify(*this); }

ChoicePtr MedianFilterC::BuildChoices() { return tagutil::OffOnList(); }

void MedianFilterC::RestoreValue() { RestoreNotify(*this); }

ChoicePtr TovDeskewC::BuildChoices() { return tagutil::OffOnList(); }

bool TovDeskewC::IsEnabled() {
  const ModelCapabilities& c = CapsOf(*this);
  if (!c.deskewSupported || DriverOf(*this).TagSpreadSize.GetLongValue(0) != 0) return false;
  return c.deskewForced || IsMoreDialogShown(*this) || !IsHiSpeedTextEnhanced(*this);
}

long TovDeskewC::GetDisabledLong() {
  return CapsOf(*this).deskewSupported && DriverOf(*this).TagSpreadSize.GetLongValue(0) != 0 ? 1
                                                                                             : 0;
}

long TovDeskewC::GetLong(int index) {
  const long v = SDKTagLongC::GetLong(index);
  if (v == 0) return 0;
  SDK_DRIVERC& d = DriverOf(*this);
  DriverMembersC& m = MembersOf(*this);
  if (m.m_ScannerState[0] != 0 && d.HasTextEnhancedMode2()) return 0;
  // Not off while both sides of a sheet are processed: the page flow reads
  // this tag for every page of a duplex sheet, and a duplex page would come
  // out skewed.
  return v;
}

void TovDeskewC::RestoreValue() { RestoreNotify(*this); }

ChoicePtr DeskewCompatibleC::BuildChoices() { return DriverOf(*this).TovDeskew.BuildChoices(); }
bool DeskewCompatibleC::IsEnabled() { return DriverOf(*this).TovDeskew.IsEnabled(); }
long DeskewCompatibleC::GetDisabledLong() { return DriverOf(*this).TovDeskew.GetDisabledLong(); }
long DeskewCompatibleC::GetLong(int index) { return DriverOf(*this).TovDeskew.GetLong(index); }
void DeskewCompatibleC::SetLong(int index, long v) { DriverOf(*this).TovDeskew.SetLong(index, v); }

ChoicePtr CropDetectC::BuildChoices() {
  return std::make_unique<SDKChoiceListLongC>(std::vector<long>{0, kCropOn}, 0);
}

bool CropDetectC::IsEnabled() { return IsMoreDialogShown(*this) || !IsHiSpeedTextEnhanced(*this); }

long CropDetectC::GetDisabledLong() {
  if (IsMoreDialogShown(*this)) return 0;
  return IsHiSpeedTextEnhanced(*this) && !OnScanThread(*this) ? kCropOn : 0;
}

void CropDetectC::RestoreValue() { RestoreNotify(*this); }

ChoicePtr CropMethodC::BuildChoices() { return std::make_unique<SDKChoiceOneLongC>(0); }

void CropMethodC::RestoreValue() { RestoreNotify(*this); }

// The model's default is read once and kept for the process.
ChoicePtr EdgeEmphasisC::BuildChoices() {
  static const long def = CapsOf(*this).edgeEmphasisDefault;
  return std::make_unique<SDKChoiceListLongC>(std::vector<long>{0, 1}, def);
}

bool EdgeEmphasisC::IsEnabled() {
  return CapsOf(*this).edgeEmphasisSupported &&
         (IsMoreDialogShown(*this) || !IsTextEnhancedModeTwoToFour(*this));
}

void EdgeEmphasisC::RestoreValue() { RestoreNotify(*this); }

ChoicePtr EdgeEmphasisIntensityC::BuildChoices() { return IntensityRange(*this); }

long EdgeEmphasisIntensityC::GetDisabledLong() { return CapsOf(*this).edgeIntensityDefault; }

bool EdgeEmphasisIntensityC::IsEnabled() {
  return DriverOf(*this).EdgeEmphasis.GetLongValue(0) == 1;
}

void EdgeEmphasisIntensityC::RestoreValue() { RestoreNotify(*this); }

ChoicePtr EdgeEmphasisExC::BuildChoices() { return IntensityRange(*this); }

long EdgeEmphasisExC::GetDisabledLong() { return CapsOf(*this).edgeIntensityDefault; }

bool EdgeEmphasisExC::IsEnabled() { return DriverOf(*this).EdgeEmphasis.IsEnabled(); }

long EdgeEmphasisExC::GetLong(int index) {
  SDK_DRIVERC& d = DriverOf(*this);
  if (d.EdgeEmphasis.GetLongValue(index) == 0) return CapsOf(*this).edgeIntensityDefault;
  return d.EdgeEmphasisIntensity.GetLongValue(index);
}

void EdgeEmphasisExC::SetLong(int index, long v) {
  SDKTagLongC::SetLong(index, v);
  SDK_DRIVERC& d = DriverOf(*this);
  d.EdgeEmphasis.SetLongValue(index, 1);
  d.EdgeEmphasisIntensity.SetLongValue(index, v);
}

ChoicePtr AEAdjustmentC::BuildChoices() {
  const ModelCapabilities& c = CapsOf(*this);
  return std::make_unique<SDKChoiceRangeC>(c.aeMin, c.aeMax, 1, c.aeDefault);
}

long AEAdjustmentC::GetDisabledLong() { return CapsOf(*this).aeDefault; }

bool AEAdjustmentC::IsEnabled() {
  return CapsOf(*this).autoBrightnessSupported &&
         DriverOf(*this).BrightnessAuto.GetLongValue(0) != 0;
}

void AEAdjustmentC::SetLong(int index, long v) {
  const long before = SDKTagLongC::GetLong(index);
  // Where the exposure goes to the scanner, the open dialogs are brought up
  // to date while its panel is ready, before the new exposure is taken.
  if (CapsOf(*this).sendAe && (DriverOf(*this).GetPanelState(0) & kCleanUpPanelReady))
    RefreshOpenDialogs(&DriverOf(*this));
  SDKTagLongC::SetLong(index, v);
  AfterSet(before);
}

// Sent after every set, changed or not: the scanner's panel may have been
// changed at the scanner since.
void AEAdjustmentC::AfterSet(long before) {
  SDK_DRIVERC& d = DriverOf(*this);
  const long now = SDKTagLongC::GetLong(0);
  if (CapsOf(*this).sendAe) {
    try {
      d.Send(kPanelItemAe, static_cast<uint8_t>(now), 0);
    } catch (int) {
      // The setting stands; the scanner takes it with the next scan.
    }
  }
  if (now != before) {
    d.UserPreference.ClearSelection();
    d.SendSettingsToPanel(kCleanUpPanelBrightness, kCleanUpPanelValueChanged);
  }
}

void AEAdjustmentC::RestoreValue() {
  // The send and notice may restore other tags, which may come back here.
  static std::atomic<bool> running{false};
  const long before = SDKTagLongC::GetLong(0);
  SDKTagLongC::RestoreValue();
  if (running.exchange(true)) return;
  try {
    AfterSet(before);
  } catch (...) {
    running = false;
    throw;
  }
  running = false;
}

ChoicePtr TagDeleteHoleC::BuildChoices() { return tagutil::OffOnList(); }

void TagDeleteHoleC::SetLong(int index, long v) { CleanUpStoreNotifying(*this, index, v); }

ChoicePtr TagImageQualityC::BuildChoices() {
  const std::vector<LongItem> both{{0, "Speed priority"}, {1, "Image quality priority"}};
  if (QualityForced(*this))
    return std::make_unique<SDKChoiceListLongC>(std::vector<LongItem>{both[1]}, 1);
  return std::make_unique<SDKChoiceListLongC>(both, 0);
}

bool TagImageQualityC::IsEnabled() {
  if (!CapsOf(*this).imageQualitySupported) return false;
  if (IsMoreDialogShown(*this)) return true;
  const Resolutions r = ResolutionsInUse(*this);
  return r.x >= kQualityResolution || r.y >= kQualityResolution;
}

long TagImageQualityC::GetDisabledLong() {
  return CapsOf(*this).imageQualitySupported &&
                 DriverOf(*this).TagMoireRemove.GetLongValue(0) == kMoireHighQuality
             ? 1
             : 0;
}

long TagImageQualityC::GetLong(int index) {
  return QualityForced(*this) ? 1 : SDKTagLongC::GetLong(index);
}

void TagImageQualityC::SetLong(int index, long v) { CleanUpStoreNotifying(*this, index, v); }

ChoicePtr TagMoireRemoveC::BuildChoices() {
  std::vector<LongItem> items{{kMoireNone, "None"},
                              {kMoireHighSpeed, "High Speed Moire Reduction"},
                              {kMoireHighQuality, "High Quality Moire Reduction"}};
  if (DriverOf(*this).XResolution.GetRatValue(0) == SDKRatC(kMoireExactResolution) &&
      !IsMoreDialogShown(*this))
    items.erase(items.begin() + 1);
  return std::make_unique<SDKChoiceListLongC>(items, kMoireNone);
}

bool TagMoireRemoveC::IsEnabled() {
  const ModelCapabilities& c = CapsOf(*this);
  if (!c.moireSupported) return false;
  if (IsMoreDialogShown(*this)) return true;
  if (IsBiLevel(*this) && IsHiSpeedTextEnhanced(*this)) return false;
  if (DriverOf(*this).FilterAsc.GetLongValue(0) == 1) return false;
  const Resolutions r = ResolutionsInUse(*this);
  return !(r.x > c.moireResolutionLimit && r.y > c.moireResolutionLimit);
}

long TagMoireRemoveC::GetDisabledLong() { return kMoireNone; }

void TagMoireRemoveC::SetLong(int index, long v) { CleanUpStoreNotifying(*this, index, v); }

ChoicePtr TransparentAndGroundColorRemoveEnableC::BuildChoices() { return tagutil::OffOnList(); }

bool TransparentAndGroundColorRemoveEnableC::IsEnabled() {
  SDK_DRIVERC& d = DriverOf(*this);
  const DriverMembersC& m = MembersOf(*this);
  const ModelCapabilities& c = m.m_Caps;
  if (!c.groundColorRemovalSupported) return false;
  const bool textOn = d.FilterTextEnhancedEx.GetLongValue(0) != 0;
  if (IsBiLevel(*this) && textOn) return false;
  // During a scan the removal is one setting of the sheet: only when both
  // sides scan alike.
  if ((m.InPageLoaded.load() != 0 || d.UsesScanBank()) && !m.m_bSameFrontBack) return false;
  if (!d.DisableTags.IsAllowed(kDisableGroundColor)) return false;
  if (d.DetectPageType.GetLongValue(0) == 0) return true;
  // With page-type detection a page may become bi-level: the front's
  // second window is the bi-level one.
  constexpr long kBiLevelWindow = 2;
  WindowSelector selector(d);
  selector.Select(kBiLevelWindow);
  const bool diffusion = d.Dither.IsErrorDiffusion();
  const bool textModel = c.textEnhanceSupported || c.hiSpeedSupported || c.advanced2Supported;
  return !(diffusion && textModel && d.FilterTextEnhancedEx.GetLongValue(0) != 0);
}

void TransparentAndGroundColorRemoveEnableC::RestoreValue() { RestoreNotify(*this); }

ChoicePtr TransparentAndGroundColorRemoveManualC::BuildChoices() {
  return std::make_unique<SDKChoiceRangeC>(kGroundColorMin, kGroundColorMax, 1,
                                           kGroundColorDefault);
}

bool TransparentAndGroundColorRemoveManualC::IsEnabled() {
  return DriverOf(*this).TransparentAndGroundColorRemoveEnable.GetLongValue(0) != 0;
}

std::string TransparentAndGroundColorRemoveManualC::ChoiceToText(int n, long) {
  ChoicePtr choices = GetChoices();
  return tagutil::FormatTranslated("%d",
                                   static_cast<int>(choices->GetLong(static_cast<uint32_t>(n))));
}

void TransparentAndGroundColorRemoveManualC::RestoreValue() { RestoreNotify(*this); }
