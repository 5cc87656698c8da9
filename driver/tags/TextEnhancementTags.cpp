// Brightness proxies and text enhancement tags. BrightnessEx and ContrastEx
// offer their targets' choices; until a target is chosen they take the
// kit's choice.
#include "tags/TextEnhancementTags.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include "core/DriverMembers.h"
#include "core/SDK_DRIVERC.h"
#include "core/ScopeExit.h"
#include "kit/choice.h"
#include "kit/driverbase.h"
#include "platform/clock.h"
#include "tags/DialogState.h"
#include "tags/ImageFormatTags.h"
#include "tags/TagSupport.h"
#include "tags/TagUtil.h"

namespace {

constexpr long kTextEnhancementModeHiSpeed = 2, kTextEnhancementModeAdvanced2 = 3,
               kTextEnhancementModeHardAdvanced2 = 4;
constexpr long kModeDlgOff = -1;
constexpr long kTextLevelMin = 1, kTextLevelMax = 255, kTextLevelDefault = 128;

ChoicePtr TextEnhancementOnOff(long def = 0) {
  return std::make_unique<SDKChoiceListLongC>(std::vector<long>{0, 1}, def);
}

const char* ModeText(long mode) {
  switch (mode) {
    case 0:
      return "Text Enhanced";
    case 1:
      return "Advanced Text Enhancement";
    case 2:
      return "Hi-Speed Text Enhancement";
    case 3:
      return "Advanced Text Enhancement II";
    case 4:
      return "Hard Advanced Text Enhancement II";
    default:
      return "unknown";
  }
}

// The mode the driver settings keep ("TextEnhancedMode"), the model's
// default without one.
long StoredMode(const SDKTagBaseC& tag) { return DriverOf(tag).GetTextEnhancedMode(); }

ChoicePtr TextLevelRange() {
  return std::make_unique<SDKChoiceRangeC>(kTextLevelMin, kTextLevelMax, 1, kTextLevelDefault);
}

// The feeder's list, which FilterEnhancedColor shares; the model's default is
// read once and kept for the process.
ChoicePtr EnhancedColorChoices(const SDKTagBaseC& tag) {
  static const long def = CapsOf(tag).enhancedColorFeederDefault;
  return TextEnhancementOnOff(def);
}

}  // namespace

ChoicePtr FilterTextEnhancedExC::BuildChoices() { return TextEnhancementOnOff(); }

// Saved only where it does not stand for BrightnessAuto.
bool FilterTextEnhancedExC::IsSaved() const {
  const ModelCapabilities& c = CapsOf(*this);
  return c.textEnhanceSupported && (c.autoBrightnessSupported || c.filterAscSupported);
}

ChoicePtr FilterTextEnhancedC::BuildChoices() { return TextEnhancementOnOff(); }

// The stored mode, then the further modes the model has; the stored mode
// alone on a model with neither Hi-Speed nor Advanced II.
ChoicePtr FilterTextEnhancedModeC::BuildChoices() {
  const ModelCapabilities& c = CapsOf(*this);
  const long stored = StoredMode(*this);
  if (!c.hiSpeedSupported && !c.advanced2Supported)
    return std::make_unique<SDKChoiceOneLongC>(stored);
  std::vector<long> modes{stored};
  if (c.hiSpeedSupported) modes.push_back(kTextEnhancementModeHiSpeed);
  if (c.advanced2Supported) modes.push_back(kTextEnhancementModeAdvanced2);
  if (c.hardMode[0] && c.hardMode[2]) modes.push_back(kTextEnhancementModeHardAdvanced2);
  return std::make_unique<SDKChoiceListLongC>(modes, stored);
}

std::string FilterTextEnhancedModeC::ChoiceToText(int n, long) {
  return Driver()->Translate(ModeText(GetChoices()->GetLong(static_cast<uint32_t>(n))));
}

ChoicePtr FilterTextEnhancedModeDlgC::BuildChoices() {
  const ModelCapabilities& c = CapsOf(*this);
  const long stored = StoredMode(*this);
  std::vector<LongItem> items{{kModeDlgOff, "None"}, {stored, ModeText(stored)}};
  if (c.advanced2Supported)
    items.push_back({kTextEnhancementModeAdvanced2, ModeText(kTextEnhancementModeAdvanced2)});
  if (c.hiSpeedSupported)
    items.push_back({kTextEnhancementModeHiSpeed, ModeText(kTextEnhancementModeHiSpeed)});
  return std::make_unique<SDKChoiceListLongC>(items, kModeDlgOff);
}

ChoicePtr FilterEnhancedColorFeederC::BuildChoices() { return EnhancedColorChoices(*this); }

long FilterEnhancedColorFeederC::GetDisabledLong() { return CapsOf(*this).enhancedColorDisabled; }

ChoicePtr FilterEnhancedColorFlatbedC::BuildChoices() {
  static const long def = CapsOf(*this).enhancedColorFlatbedDefault;
  return TextEnhancementOnOff(def);
}

long FilterEnhancedColorFlatbedC::GetDisabledLong() { return CapsOf(*this).enhancedColorDisabled; }

ChoicePtr FilterEnhancedColorC::BuildChoices() { return EnhancedColorChoices(*this); }

long FilterEnhancedColorC::GetDisabledLong() { return CapsOf(*this).enhancedColorDisabled; }

ChoicePtr FilterEnhancedColorInternalC::BuildChoices() { return EnhancedColorChoices(*this); }

long FilterEnhancedColorInternalC::GetDisabledLong() { return CapsOf(*this).enhancedColorDisabled; }

ChoicePtr FilterIncreaseThinLineC::BuildChoices() { return TextEnhancementOnOff(); }

ChoicePtr TextEnhanceBrightnessC::BuildChoices() { return TextLevelRange(); }

long TextEnhanceBrightnessC::GetDisabledLong() { return kTextLevelDefault; }

// The first mode's brightness goes to the scanner as a signed step about
// the neutral 128: 1 is +50, 128 is 0, 255 is -50 (integer division).
long TextEnhanceBrightnessC::GetDeviceValue() {
  const long v = GetLong(0);
  if (DriverOf(*this).FilterTextEnhancedMode.GetLongValue(0) != 1) return v;
  return (101 - v * 101) / 255 + 50;
}

ChoicePtr TextEnhanceContrastC::BuildChoices() { return TextLevelRange(); }

long TextEnhanceContrastC::GetDisabledLong() { return kTextLevelDefault; }

long TextEnhanceContrastC::GetDeviceValue() { return GetLong(0); }

// The inverse of the window's step-to-device scaling, (step x 254 - 254) / 6
// + 1, rounded to the nearest step: 1, 128 and 255 are the steps 1, 4 and 7.
long TextEnhanceContrastC::FilterLevel(long value) {
  constexpr long kSteps = 7, kTop = 255;
  if (value <= 0) return 0;
  value = std::min(value, kTop);
  return ((value - 1) * (kSteps - 1) + (kTop - 1) / 2) / (kTop - 1) + 1;
}

ChoicePtr TextEnhanceContrastExtendedC::BuildChoices() { return TextLevelRange(); }

long TextEnhanceContrastExtendedC::GetDisabledLong() { return kTextLevelDefault; }

void TextEnhanceContrastExtendedC::ResolveIndexTags() {
  SDKTagLongC::ResolveIndexTags();
  SDK_DRIVERC& driver = DriverOf(*this);
  if (driver.FindPrivateTag(kPrivateNumber) != this) driver.RegisterPrivateTag(*this, kPrivateNumber);
}

ChoicePtr FilterAscC::BuildChoices() { return TextEnhancementOnOff(); }

bool FilterAscC::IsSaved() const { return CapsOf(*this).filterAscSupported != 0; }

ChoicePtr FilterAscBrightnessC::BuildChoices() {
  const ModelCapabilities& c = CapsOf(*this);
  return std::make_unique<SDKChoiceRangeC>(c.filterAscBrightnessMin, c.filterAscBrightnessMax, 1,
                                           c.filterAscBrightnessDefault);
}

long FilterAscBrightnessC::GetDisabledLong() { return CapsOf(*this).filterAscBrightnessDisabled; }

bool FilterAscBrightnessC::IsSaved() const { return CapsOf(*this).filterAscSupported != 0; }

// ------------------------------------------------ proxies and text enhancement

namespace {

constexpr uint16_t kTextEnhancementPanelBrightness = 1282, kTextEnhancementPanelContrast = 1281;
constexpr int kTextEnhancementBiLevelClass = 0;
constexpr uint32_t kModeDecisionMs = 200;

bool BiLevel(const SDKTagBaseC& tag) {
  return tagutil::CurrentImageClass(tag) == kTextEnhancementBiLevelClass;
}

// A tag's value at the main window, whatever window is selected.
long AtMainWindow(SDKTagBaseC& tag) {
  SDK_DRIVERC& d = DriverOf(tag);
  const long kept = d.CurrentWindow();
  if (kept == 0) return tag.GetLongValue(0);
  d.SelectWindow(0);
  ScopeExit back([&d, kept] { d.SelectWindow(kept); });
  return tag.GetLongValue(0);
}

// A tag set in every window, whatever window is selected.
void SetInEveryWindow(SDKTagBaseC& tag, long v) {
  SDK_DRIVERC& d = DriverOf(tag);
  const long kept = d.CurrentWindow();
  d.SelectWindow(0);
  ScopeExit back([&d, kept] { d.SelectWindow(kept); });
  d.SetLongForWindows(tag, 0, v);
}

// The model keeps a text-enhancement switch apart from BrightnessAuto only
// when automatic brightness or FilterAsc need BrightnessAuto for
// themselves.
bool OwnTextSwitch(const SDKTagBaseC& tag) {
  const ModelCapabilities& c = CapsOf(tag);
  return c.autoBrightnessSupported || c.filterAscSupported;
}

bool TextEnhancementOn(SDKTagBaseC& tag) {
  return AtMainWindow(DriverOf(tag).FilterTextEnhancedEx) != 0;
}

long TextEnhancementTextMode(SDKTagBaseC& tag) {
  return AtMainWindow(DriverOf(tag).FilterTextEnhancedMode);
}

// The mode the set of a proxy's target runs under: the panel hears of the
// change once, from the proxy, not from the target as well.
class PanelQuiet {
 public:
  explicit PanelQuiet(SDK_DRIVERC& d) : d_(d), old_(d.m_bPanelSendAllowed.exchange(0)) {}
  ~PanelQuiet() { d_.m_bPanelSendAllowed.exchange(old_); }
  PanelQuiet(const PanelQuiet&) = delete;
  PanelQuiet& operator=(const PanelQuiet&) = delete;

 private:
  SDK_DRIVERC& d_;
  uint8_t old_;
};

void TextEnhancementSendToPanel(SDKTagBaseC& tag, uint16_t number) {
  constexpr int kPanelValueChanged = 23;
  DriverOf(tag).SendSettingsToPanel(number, kPanelValueChanged);
}

// The process's last mode decision of BrightnessEx: its tick (0: none) and
// the availability found. Not locked: a concurrent query at worst decides
// once more.
std::atomic<uint32_t> g_modeDecisionTick{0};
std::atomic<bool> g_modeDecisionEnabled{false};

}  // namespace

bool BrightnessExC::DecisionStands(uint32_t last, uint32_t now) {
  return last != 0 && last <= now && now - last <= kModeDecisionMs;
}

void BrightnessExC::ForgetDecision() { g_modeDecisionTick = 0; }

SDKTagBaseC& BrightnessExC::Target() {
  SDK_DRIVERC& d = DriverOf(*this);
  switch (m_mode) {
    case kAutoExposure: return d.AEAdjustment;
    case kTextEnhanced: return d.TextEnhanceBrightness;
    case kFilterAsc: return d.FilterAscBrightness;
    case kManual: break;
  }
  return d.BrightnessManualFront;
}

bool BrightnessExC::IsEnabled() {
  const uint32_t now = platform::TickCount();
  if (DecisionStands(g_modeDecisionTick, now)) return g_modeDecisionEnabled;
  g_modeDecisionTick = now;
  SDK_DRIVERC& d = DriverOf(*this);
  if (d.IsBrightnessAutoMode())
    m_mode = kAutoExposure;
  else if (d.IsTextEnhancedBrightnessMode())
    m_mode = kTextEnhanced;
  else if (AtMainWindow(d.FilterAsc) != 0)
    m_mode = kFilterAsc;
  else
    m_mode = kManual;
  const bool enabled = Target().IsEnabled();
  g_modeDecisionEnabled = enabled;
  return enabled;
}

ChoicePtr BrightnessExC::BuildChoices() { return Target().GetChoices(); }

long BrightnessExC::GetDisabledLong() { return Target().GetDisabledLong(); }

long BrightnessExC::GetLong(int index) { return Target().GetLongValue(index); }

void BrightnessExC::SetLong(int index, long v) {
  const long old = GetLong(index);
  {
    SDK_DRIVERC& d = DriverOf(*this);
    PanelQuiet quiet(d);
    // The panel's prescan scans with the plain brightness itself.
    SDKTagBaseC& target = m_mode == kManual && MembersOf(*this).m_bPanelPrescan.load() != 0
                              ? static_cast<SDKTagBaseC&>(d.Brightness)
                              : Target();
    target.SetLongValue(index, v);
  }
  if (GetLong(index) != old) TextEnhancementSendToPanel(*this, kTextEnhancementPanelBrightness);
}

std::string BrightnessExC::ValueToText(int index, long mask) {
  if (IsEnabled()) return SDKTagLongC::ValueToText(index, mask);
  return Driver()->Translate("Auto");
}

SDKTagBaseC& ContrastExC::Target() {
  SDK_DRIVERC& d = DriverOf(*this);
  if (BiLevel(*this) && d.FilterTextEnhancedEx.IsModeTwoToFour()) return d.TextEnhanceContrast;
  return d.ContrastManualUser;
}

bool ContrastExC::IsEnabled() { return Target().IsEnabled(); }

ChoicePtr ContrastExC::BuildChoices() { return Target().GetChoices(); }

long ContrastExC::GetDisabledLong() { return Target().GetDisabledLong(); }

long ContrastExC::GetLong(int index) { return Target().GetLongValue(index); }

void ContrastExC::SetLong(int index, long v) {
  const long old = GetLong(index);
  {
    SDK_DRIVERC& d = DriverOf(*this);
    PanelQuiet quiet(d);
    SDKTagBaseC& target = &Target() == &d.ContrastManualUser &&
                                  MembersOf(*this).m_bPanelPrescan.load() != 0
                              ? static_cast<SDKTagBaseC&>(d.Contrast)
                              : Target();
    target.SetLongValue(index, v);
  }
  if (GetLong(index) != old) TextEnhancementSendToPanel(*this, kTextEnhancementPanelContrast);
}

std::string ContrastExC::ValueToText(int index, long mask) {
  if (IsEnabled()) return SDKTagLongC::ValueToText(index, mask);
  return Driver()->Translate("Auto");
}

// Off while a scan (or the page-loaded step) asks for it on the scan
// thread for a page that is not bi-level; otherwise as the model offers
// text enhancement.
bool FilterTextEnhancedExC::IsEnabled() {
  SDK_DRIVERC& d = DriverOf(*this);
  if (!BiLevel(*this)) {
    // The basic dialog offers text enhancement only with a bi-level page.
    if (tagutil::IsSetDialogShown(*this)) return false;
    if ((d.m_bScanning || MembersOf(*this).InPageLoaded) && d.IsScanThread()) return false;
  }
  const ModelCapabilities& c = CapsOf(*this);
  return c.textEnhanceSupported || c.hiSpeedSupported;
}

void FilterTextEnhancedExC::SetLongValue(int index, long v) {
  DriverOf(*this).SetLongForWindows(*this, index, v);
}

long FilterTextEnhancedExC::GetLong(int index) {
  if (OwnTextSwitch(*this)) return SDKTagLongC::GetLong(index);
  return DriverOf(*this).BrightnessAuto.GetLongValue(index);
}

void FilterTextEnhancedExC::SetLong(int index, long v) {
  SDK_DRIVERC& d = DriverOf(*this);
  const long old = GetLong(index);
  SDKTagLongC::SetLong(index, v);
  if (!OwnTextSwitch(*this)) d.BrightnessAuto.SetLongValue(index, v);
  if (GetLong(index) != old) d.UserPreference.ClearSelection();
  TextEnhancementSendToPanel(*this, kTextEnhancementPanelBrightness);
  TextEnhancementSendToPanel(*this, kTextEnhancementPanelContrast);
}

bool FilterTextEnhancedExC::IsModeTwo() {
  return TextEnhancementOn(*this) && TextEnhancementTextMode(*this) == kTextEnhancementModeHiSpeed;
}

bool FilterTextEnhancedExC::IsModeTwoToFour() {
  if (!TextEnhancementOn(*this)) return false;
  const long mode = TextEnhancementTextMode(*this);
  return mode >= kTextEnhancementModeHiSpeed && mode <= kTextEnhancementModeHardAdvanced2;
}

bool FilterTextEnhancedC::IsEnabled() {
  return CapsOf(*this).textEnhanceSupported && DriverOf(*this).FilterTextEnhancedEx.IsEnabled();
}

void FilterTextEnhancedC::SetLongValue(int index, long v) {
  DriverOf(*this).SetLongForWindows(*this, index, v);
}

// On unless the mode is Hi-Speed, which is no text enhancement of the
// simple kind.
long FilterTextEnhancedC::GetLong(int) {
  return TextEnhancementOn(*this) && TextEnhancementTextMode(*this) != kTextEnhancementModeHiSpeed
             ? 1
             : 0;
}

void FilterTextEnhancedC::SetLong(int index, long v) {
  SDK_DRIVERC& d = DriverOf(*this);
  if (v == 1 && GetLong(index) == 0) SetInEveryWindow(d.FilterTextEnhancedMode, StoredMode(*this));
  SetInEveryWindow(d.FilterTextEnhancedEx, v);
}

void FilterTextEnhancedModeC::SetLongValue(int index, long v) {
  DriverOf(*this).SetLongForWindows(*this, index, v);
}

// Hard Advanced II reads as Advanced II on a model that lacks part of it.
long FilterTextEnhancedModeC::GetLong(int index) {
  const long v = SDKTagLongC::GetLong(index);
  const ModelCapabilities& c = CapsOf(*this);
  if (v == kTextEnhancementModeHardAdvanced2 && !(c.hardMode[0] && c.hardMode[1] && c.hardMode[2]))
    return kTextEnhancementModeAdvanced2;
  return v;
}

void FilterTextEnhancedModeC::RestoreValue() {
  tagutil::RestoreNotifying(*this, [this] { SDKTagLongC::RestoreValue(); }, {});
}

long FilterTextEnhancedModeDlgC::GetLong(int) {
  SDK_DRIVERC& d = DriverOf(*this);
  return TextEnhancementOn(*this) ? AtMainWindow(d.FilterTextEnhancedMode) : kModeDlgOff;
}

void FilterTextEnhancedModeDlgC::SetLong(int, long v) {
  SDK_DRIVERC& d = DriverOf(*this);
  if (v < 0) {
    SetInEveryWindow(d.FilterTextEnhancedEx, 0);
    return;
  }
  SetInEveryWindow(d.FilterTextEnhancedMode, v);
  if (!TextEnhancementOn(*this)) SetInEveryWindow(d.FilterTextEnhancedEx, 1);
}

std::string FilterTextEnhancedModeDlgC::ChoiceToText(int n, long) {
  ChoicePtr choices = GetChoices();
  const long v = choices->GetLong(static_cast<uint32_t>(n));
  if (v < 0) return Driver()->Translate("None");
  SDK_DRIVERC& d = DriverOf(*this);
  ChoicePtr modes = d.FilterTextEnhancedMode.GetChoices();
  const int at = modes->FindLong(v);
  if (at < 0) return Driver()->Translate("unknown");
  return d.FilterTextEnhancedMode.ChoiceToText(at, 0);
}

// The enhancement's own brightness matters in every mode; with a gamma
// curve only the Advanced II modes keep it.
bool TextEnhanceBrightnessC::IsEnabled() {
  if (!TextEnhancementOn(*this)) return false;
  const long mode = TextEnhancementTextMode(*this);
  const long first = DriverOf(*this).Gamma.GetLongValue(0) != 0 ? kTextEnhancementModeAdvanced2 : 1;
  return mode >= first && mode <= kTextEnhancementModeHardAdvanced2;
}

void TextEnhanceBrightnessC::SetLongValue(int index, long v) {
  DriverOf(*this).SetLongForWindows(*this, index, v);
}

void TextEnhanceBrightnessC::SetLong(int index, long v) {
  const long old = SDKTagLongC::GetLong(index);
  SDKTagLongC::SetLong(index, v);
  if (SDKTagLongC::GetLong(index) != old)
    tagutil::NotifyChanged(*this, {kTextEnhancementPanelBrightness});
}

void TextEnhanceBrightnessC::RestoreValue() {
  tagutil::RestoreNotifying(*this, [this] { SDKTagLongC::RestoreValue(); },
                            {kTextEnhancementPanelBrightness});
}

// Contrast is the enhancement's own from Hi-Speed on; with a gamma curve
// only the Advanced II modes keep it.
bool TextEnhanceContrastC::IsEnabled() {
  if (!TextEnhancementOn(*this)) return false;
  const long mode = TextEnhancementTextMode(*this);
  const long first = DriverOf(*this).Gamma.GetLongValue(0) != 0 ? kTextEnhancementModeAdvanced2
                                                                : kTextEnhancementModeHiSpeed;
  return mode >= first && mode <= kTextEnhancementModeHardAdvanced2;
}

void TextEnhanceContrastC::SetLongValue(int index, long v) {
  DriverOf(*this).SetLongForWindows(*this, index, v);
}

void TextEnhanceContrastC::SetLong(int index, long v) {
  const long old = SDKTagLongC::GetLong(index);
  SDKTagLongC::SetLong(index, v);
  if (SDKTagLongC::GetLong(index) != old)
    tagutil::NotifyChanged(*this, {kTextEnhancementPanelContrast});
}

void TextEnhanceContrastC::RestoreValue() {
  tagutil::RestoreNotifying(*this, [this] { SDKTagLongC::RestoreValue(); },
                            {kTextEnhancementPanelContrast});
}

bool SDK_DRIVERC::IsBrightnessAutoMode() {
  return m_pMembers->m_Caps.autoBrightnessSupported && AtMainWindow(BrightnessAuto) != 0;
}

bool SDK_DRIVERC::IsTextEnhancedBrightnessMode() {
  if (!BiLevel(FilterTextEnhancedEx) || !TextEnhancementOn(FilterTextEnhancedEx)) return false;
  const long mode = TextEnhancementTextMode(FilterTextEnhancedEx);
  return mode >= 1 && mode <= kTextEnhancementModeHardAdvanced2;
}

// ------------------------------------- enhanced colour, thin lines and FilterAsc

namespace {

constexpr int kTextEnhancementColourClass = 2;
constexpr long kFlatbed = 1;
// Colour enhancement works below this resolution only.
constexpr long kEnhancedColourDpiLimit = 600;

bool EnhancedColourSupported(const SDKTagBaseC& tag) {
  const ModelCapabilities& c = CapsOf(tag);
  return c.enhancedColorFeeder || c.enhancedColorFlatbed;
}

// A place's switch means something on colour pages; the detailed dialog
// offers it whatever the page.
bool PlaceSwitchEnabled(SDKTagBaseC& tag) {
  return EnhancedColourSupported(tag) &&
         (DriverOf(tag).IsMoreDialogShown() ||
          tagutil::CurrentImageClass(tag) == kTextEnhancementColourClass);
}

// The kit's restore; a value that reads differently afterwards is a change.
void RestoreNotifying(SDKTagLongC& tag, std::initializer_list<uint16_t> panel) {
  tagutil::RestoreNotifying(tag, [&tag] { tag.SDKTagLongC::RestoreValue(); }, panel);
}

}  // namespace

bool FilterEnhancedColorFeederC::IsEnabled() { return PlaceSwitchEnabled(*this); }

void FilterEnhancedColorFeederC::RestoreValue() { RestoreNotifying(*this, {}); }

bool FilterEnhancedColorFlatbedC::IsEnabled() { return PlaceSwitchEnabled(*this); }

void FilterEnhancedColorFlatbedC::RestoreValue() { RestoreNotifying(*this, {}); }

bool FilterEnhancedColorC::IsEnabled() { return EnhancedColourSupported(*this); }

SDKTagBaseC& FilterEnhancedColorC::PlaceSwitch() {
  SDK_DRIVERC& d = DriverOf(*this);
  if (d.DocumentPlace.GetLongValue(0) == kFlatbed) return d.FilterEnhancedColorFlatbed;
  return d.FilterEnhancedColorFeeder;
}

// The place's stored switch: this tag's own availability has been asked.
long FilterEnhancedColorC::GetLong(int index) { return PlaceSwitch().GetLong(index); }

void FilterEnhancedColorC::SetLong(int index, long v) { PlaceSwitch().SetLong(index, v); }

bool FilterEnhancedColorInternalC::IsEnabled() {
  return EnhancedColourSupported(*this) &&
         DriverOf(*this).XResolution.GetRatValue(0).ToLong() < kEnhancedColourDpiLimit;
}

long FilterEnhancedColorInternalC::GetLong(int index) {
  return DriverOf(*this).FilterEnhancedColor.GetLong(index);
}

void FilterEnhancedColorInternalC::SetLong(int index, long v) {
  DriverOf(*this).FilterEnhancedColor.SetLong(index, v);
}

void FilterEnhancedColorInternalC::RestoreValue() { RestoreNotifying(*this, {}); }

bool FilterIncreaseThinLineC::IsEnabled() { return CapsOf(*this).thinLineSupported != 0; }

void FilterIncreaseThinLineC::SetLongValue(int index, long v) {
  DriverOf(*this).SetLongForWindows(*this, index, v);
}

void FilterIncreaseThinLineC::RestoreValue() { RestoreNotifying(*this, {}); }

bool TextEnhanceContrastExtendedC::IsEnabled() {
  return DriverOf(*this).TextEnhanceContrast.IsEnabled();
}

long TextEnhanceContrastExtendedC::GetLong(int index) {
  return DriverOf(*this).TextEnhanceContrast.GetLong(index);
}

void TextEnhanceContrastExtendedC::SetLong(int index, long v) {
  DriverOf(*this).TextEnhanceContrast.SetLong(index, v);
}

bool FilterAscC::IsEnabled() {
  SDK_DRIVERC& d = DriverOf(*this);
  try {
    if (!CapsOf(*this).filterAscSupported || !BiLevel(*this)) return false;
    if (AtMainWindow(d.FilterTextEnhancedEx) != 0 || d.Gamma.GetLongValue(0) != 0) return false;
    // The filter works on the first of the model's dither patterns.
    ChoicePtr names = d.Dither.BuildChoices();
    return names && names->Count() > 0 && d.Dither.GetAsciiValue() == names->GetAscii(0);
  } catch (int) {
    return false;
  }
}

void FilterAscC::SetLongValue(int index, long v) {
  DriverOf(*this).SetLongForWindows(*this, index, v);
}

// Kept in BrightnessAuto, whose own set tells the panel and the dialogs. A
// model without the filter keeps its text enhancement there instead, and
// the scan, which reads values whatever is offered, must not take that for
// the filter.
long FilterAscC::GetLong(int index) {
  if (!CapsOf(*this).filterAscSupported) return 0;
  return DriverOf(*this).BrightnessAuto.GetLongValue(index);
}

void FilterAscC::SetLong(int index, long v) {
  if (!CapsOf(*this).filterAscSupported) return;
  DriverOf(*this).BrightnessAuto.SetLongChecked(index, v);
}

bool FilterAscBrightnessC::IsEnabled() { return DriverOf(*this).FilterAsc.IsEnabled(); }

void FilterAscBrightnessC::SetLongValue(int index, long v) {
  DriverOf(*this).SetLongForWindows(*this, index, v);
}

void FilterAscBrightnessC::SetLong(int index, long v) {
  const long old = SDKTagLongC::GetLong(index);
  SDKTagLongC::SetLong(index, v);
  if (SDKTagLongC::GetLong(index) != old)
    tagutil::NotifyChanged(*this, {kTextEnhancementPanelBrightness});
}

void FilterAscBrightnessC::RestoreValue() {
  RestoreNotifying(*this, {kTextEnhancementPanelBrightness});
}
