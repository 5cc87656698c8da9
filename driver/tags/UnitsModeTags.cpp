// Units, option, user preference, mode and auto colour tags.
#include "tags/UnitsModeTags.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/DialogHost.h"
#include "core/DriverMembers.h"
#include "core/InquiryInformation.h"
#include "core/SDK_DRIVERC.h"
#include "core/SettingMethods.h"
#include "kit/choice.h"
#include "kit/driverbase.h"
#include "kit/model.h"
#include "kit/pixerr.h"
#include "tags/ImageFormatTags.h"
#include "tags/ResolutionGeometryTags.h"
#include "tags/TagSupport.h"
#include "tags/TagUtil.h"

namespace {

// Mode codes: samples per pixel in bits 20-23, bits per sample in bits
// 16-19, then the bi-level variants and the halftone index in bits 4-7.
constexpr long kCodeAcd = 0x10000000;
constexpr long kCodeBiLevel = 0x110000;
constexpr long kCodeGrey = 0x180000;
constexpr long kCodeColour = 0x380000;
constexpr long kTextEnhanced = 0x100;
constexpr long kAdvanced2 = 0x200;
constexpr long kHardAdvanced2 = 0x400;
constexpr long kHiSpeed = 0x800;
constexpr int kDitherShift = 4;

// The model's colour classes and halftone names.
constexpr int32_t kModelBiLevel = 1000, kUnitsModeModelGrey = 1100, kUnitsModeModelColour = 1200;
constexpr int32_t kModelTextEnhance = 1001, kModelTextEnhanceMode = 4005;
constexpr int32_t kFirstDitherId = 1050, kLastDitherId = 1099;
// The halftone index has four bits, and the mode arrays hold 20 codes.
constexpr int kMaxDithers = 16;
constexpr size_t kMaxModeCodes = 20;

bool ModelLists(const SDKTagBaseC& tag, int32_t key) {
  const SDKDriverBaseC* d = tag.Driver();
  return FindModelEntry(d->GetModelDescription(), d->ModelId(), key) != nullptr;
}

// One bi-level code per halftone the model names, up to the first id it
// lacks; halftone 0 carries `firstText`, the others the model's own name.
void AddDitherCodes(const SDKTagBaseC& tag, std::vector<LongItem>& codes, const char* firstText) {
  for (int d = 0; d < kMaxDithers && kFirstDitherId + d <= kLastDitherId; ++d) {
    const char* name = tag.Driver()->GetModelText(kFirstDitherId + d, nullptr);
    if (!name) break;
    codes.push_back({kCodeBiLevel + (static_cast<long>(d) << kDitherShift), d ? name : firstText});
  }
}

// The name of a mode code the model gives no name of its own, as those
// tags show it (translated): the Mode choice whose value is the code's
// samples x 256 + bits (the first Mode choice when none is), and for text
// enhancement with the stored mode the first text-enhancement mode. Empty
// when there is none.
std::string PlainCodeText(const SDKTagBaseC& tag, long code, const ModelCapabilities& caps) {
  SDK_DRIVERC& d = DriverOf(tag);
  const long samples = (code >> 20) & 0xF, bits = (code >> 16) & 0xF;
  if (samples == 1 && bits == 1 && (code & kTextEnhanced) && caps.textEnhanceSupported)
    return d.FilterTextEnhancedMode.ChoiceToText(0, 0);
  ChoicePtr modes = d.Mode.GetChoices();
  if (!modes || modes->Count() == 0) return {};
  uint32_t at = 0;
  for (uint32_t i = 0; i < modes->Count(); ++i)
    if (modes->GetLong(i) == samples * 256 + bits) {
      at = i;
      break;
    }
  return d.Mode.ChoiceToText(static_cast<int>(at), 0);
}

constexpr long kSmoothGrey = 0x1;
constexpr long kSmoothColour = 0x2;
constexpr long kCodeSmoothGrey = kCodeGrey | kSmoothGrey;
constexpr long kCodeSmoothColour = kCodeColour | kSmoothColour;
// Bits of ModeLimit that take a class of codes away.
constexpr long kLimitBiLevel = 0x1, kLimitGrey = 0x80, kLimitColour = 0x800000;
// Bits of a dialog's flags: no grey or colour codes; no automatic colour
// detection.
constexpr uint32_t kDialogBiLevelOnly = 0x1, kDialogNoAcd = 0x10;
// The windows of automatic colour detection: colour in the first window of
// each side, bi-level in the second.
constexpr long kAcdColourWindows[] = {1, -1};
constexpr long kAcdBiLevelWindows[] = {2, -2};
constexpr long kAcdWindowCount = 2;
constexpr int kUnitsModeBiLevelClass = 0, kGreyClass = 1, kUnitsModeColourClass = 2;
// Text-enhancement modes the codes stand for.
constexpr long kUnitsModeModeHiSpeed = 2, kUnitsModeModeAdvanced2 = 3,
               kUnitsModeModeHardAdvanced2 = 4;
constexpr uint16_t kUnitsModePanelBrightness = 1282, kUnitsModePanelContrast = 1281;
constexpr int kUnitsModePanelValueChanged = 23;

uint32_t DialogFlags(const SDKTagBaseC& tag) {
  const SDKDialogHostC* host = DialogHost();
  return host ? host->CurrentFlags(tag.Driver()) : 0;
}

bool HardModeComplete(const ModelCapabilities& caps) {
  return caps.hardMode[0] && caps.hardMode[1] && caps.hardMode[2];
}

// The 1-based place of the halftone in use among Dither's choices (1 when
// it is none of them).
long DitherPosition(SDK_DRIVERC& d) {
  ChoicePtr choices = d.Dither.GetChoices();
  const std::string now = d.Dither.GetAsciiValue();
  if (choices)
    for (uint32_t i = 0; i < choices->Count(); ++i)
      if (choices->GetAscii(i) == now) return static_cast<long>(i) + 1;
  return 1;
}

// The halftone of the code's index, when Dither offers one there.
void SetDitherOf(SDK_DRIVERC& d, long code) {
  const uint32_t at = static_cast<uint32_t>((code >> kDitherShift) & 0xF);
  ChoicePtr choices = d.Dither.GetChoices();
  if (choices && at < choices->Count()) d.Dither.SetAsciiValue(choices->GetAscii(at));
}

// The bi-level part of a code that text enhancement gives: the first
// variant the model supports and whose bit is on, else the halftone.
long BiLevelCode(SDK_DRIVERC& d, long base, bool hardCounts) {
  const ModelCapabilities& caps = MembersOf(d.ModeEx).m_Caps;
  const long p = DitherPosition(d);
  if (p != 1) return base | ((p - 1) << kDitherShift);
  const bool enhancing = caps.textEnhanceSupported || caps.hiSpeedSupported ||
                         caps.advanced2Supported || (hardCounts && HardModeComplete(caps));
  if (!enhancing || d.FilterTextEnhancedEx.GetLongValue(0) == 0) return base;
  // FilterTextEnhanced reads 0 in the Hi-Speed mode; it answers for the
  // main window, so the window's own mode is asked.
  switch (d.FilterTextEnhancedMode.GetLongValue(0)) {
    case kUnitsModeModeHiSpeed:
      return base | kHiSpeed;
    case 0:
    case 1: return base | kTextEnhanced;
    case kUnitsModeModeAdvanced2:
      return base | kAdvanced2;
    case kUnitsModeModeHardAdvanced2:
      return base | kHardAdvanced2;
    default: return base;
  }
}

// Text enhancement on with `mode`, or off.
void SetTextEnhancement(SDK_DRIVERC& d, bool on, long mode) {
  d.FilterTextEnhancedEx.SetLongValue(0, on ? 1 : 0);
  if (on) d.FilterTextEnhancedMode.SetLongValue(0, mode);
}

// Runs `fn` with window 2 selected, the selection put back afterwards. Its
// values are read as stored: the availability of the text-enhancement tags
// follows the main window, which reads colour while the detection runs.
template <typename Fn>
auto InBiLevelWindow(SDK_DRIVERC& d, Fn fn) {
  BypassScope internal(&d);
  WindowSelector selector(d);
  selector.Select(kAcdBiLevelWindows[0]);
  return fn();
}

// The ACD levels are the text-enhancement levels of the bi-level window:
// read there, and written in both sides' bi-level windows.
ChoicePtr AcdLevelChoices(SDKTagBaseC& view, SDKTagBaseC& level) {
  return InBiLevelWindow(DriverOf(view), [&] { return level.BuildChoices(); });
}
bool AcdLevelEnabled(SDKTagBaseC& view, SDKTagBaseC& level) {
  SDK_DRIVERC& d = DriverOf(view);
  if (d.DetectPageType.GetLongValue(0) == 0)
    return InBiLevelWindow(d, [&] { return level.IsEnabled(); });
  // The levels' own availability looks at the main window, which reads
  // colour while the detection runs: the bi-level window's text
  // enhancement decides.
  return InBiLevelWindow(d, [&] { return d.FilterTextEnhancedEx.GetLongValue(0) != 0; });
}
// A level the driver keeps once for all windows is read and written there.
long AcdLevel(SDKTagBaseC& view, SDKTagBaseC& level, int index) {
  if (!level.IsWindowIndexed()) {
    BypassScope internal(view.Driver());
    WindowSelector selector(DriverOf(view));
    selector.Select(0);
    return level.GetLongValue(index);
  }
  return InBiLevelWindow(DriverOf(view), [&] { return level.GetLongValue(index); });
}
void SetAcdLevel(SDKTagBaseC& view, SDKTagBaseC& level, int index, long v) {
  // The levels' availability follows the main window, which reads colour
  // while the detection runs: the bi-level windows take them all the same.
  BypassScope internal(view.Driver());
  WindowSelector selector(DriverOf(view));
  if (!level.IsWindowIndexed()) {
    selector.Select(0);
    level.SetLongValue(index, v);
    return;
  }
  for (long w : kAcdBiLevelWindows) {
    selector.Reselect(w);
    level.SetLongValue(index, v);
  }
}

}  // namespace

ChoicePtr UnitsC::BuildChoices() {
  return std::make_unique<SDKChoiceListLongC>(
      std::vector<LongItem>{{0, "Pixels"}, {1, "Inches"}, {2, "Centimeters"}}, 1);
}

std::string UnitsC::ChoiceToText(int n, long mask) {
  if (mask) return SDKTagLongC::ChoiceToText(n, mask);
  return tagutil::ChoiceText(
      *this, n, {{0, "Pixels"}, {1, "Inches"}, {2, "Centimeters"}, {3, "Points"}}, "unknown");
}

void UnitsC::SetDefaultValue() {
  constexpr long kInches = 1;
  PageSizeC& size = DriverOf(*this).PageSize;
  ChoicePtr sizes = size.GetChoices();
  const int at = sizes ? sizes->FindAscii(sizes->DefaultAscii()) : -1;
  const long units = at >= 0 ? size.GetEntryUnits(at) : kInches;
  const int count = GetCount();
  for (int i = 0; i < (count > 0 ? count : 1); ++i) SetLong(i, units);
}

void UnitsC::RestoreValue() {
  tagutil::RestoreNotifying(*this, [this] { SDKTagLongC::RestoreValue(); }, {});
}

bool UnitsC::IsPanelEnabled() { return tagutil::PanelEnabled(*this, tagutil::kPanelWaitGreys); }

ChoicePtr OptionUnitC::BuildChoices() { return std::make_unique<SDKChoiceAnyLongC>(0); }

long OptionUnitC::GetLong(int) {
  SDK_DRIVERC& d = DriverOf(*this);
  if (!d.IsScannerOpen()) return 0;
  try {
    InquiryInformation inquiry;
    d.Inquiry(&inquiry, false);
    long units = 0;
    for (int i = 0; i < InquiryInformation::kOptionUnits; ++i)
      if (inquiry.OptionUnitWord(i) != 0) units |= 1L << i;
    return units;
  } catch (int) {
    // A scanner that cannot answer reports no option.
    return 0;
  }
}

ChoicePtr AddUserPreferenceEnabledC::BuildChoices() { return tagutil::OffOnList(); }

ChoicePtr UserPreferenceEnabledC::BuildChoices() { return tagutil::OffOnList(); }

ChoicePtr ModeExC::BuildChoices() {
  // Mode codes asked for while the driver has no model.
  if (!Driver()->GetModelDescription()) throw int{PIX_ERR_NOMEM};
  SDK_DRIVERC& d = DriverOf(*this);
  const DriverMembersC& m = MembersOf(*this);
  const ModelCapabilities& caps = m.m_Caps;
  const uint32_t dialog = DialogFlags(*this);
  bool biLevel = ModelLists(*this, kModelBiLevel);
  bool grey = !(dialog & kDialogBiLevelOnly) && ModelLists(*this, kUnitsModeModelGrey);
  bool colour = !(dialog & kDialogBiLevelOnly) && ModelLists(*this, kUnitsModeModelColour);
  const long limit = d.ModeLimit.GetLongValue(0);
  if (limit & kLimitBiLevel) biLevel = false;
  if (limit & kLimitGrey) grey = false;
  if (limit & kLimitColour) colour = false;
  if (!biLevel && !grey && !colour) biLevel = true;
  const bool smoothing = caps.enhancedColorSwitch && d.FilterEnhancedColorInternal.IsEnabled();

  std::vector<LongItem> codes;
  if (biLevel && colour && caps.acdSupported && m.m_AppInfo.AcdWithhold() == 0 && !(dialog & kDialogNoAcd))
    codes.push_back({kCodeAcd, "Auto Color Detection"});
  if (biLevel) {
    AddDitherCodes(*this, codes, nullptr);
    if (caps.textEnhanceSupported && ModelLists(*this, kModelTextEnhance) &&
        ModelLists(*this, kModelTextEnhanceMode))
      codes.push_back({kCodeBiLevel | kTextEnhanced});
    if (caps.advanced2Supported)
      codes.push_back({kCodeBiLevel | kAdvanced2, "Advanced Text Enhancement II"});
    if (caps.hardMode[0] && caps.hardMode[1] && caps.hardMode[2])
      codes.push_back({kCodeBiLevel | kHardAdvanced2, "Hard Advanced Text Enhancement II"});
    if (caps.hiSpeedSupported)
      codes.push_back({kCodeBiLevel | kHiSpeed, "Hi-Speed Text Enhancement"});
  }
  if (grey) codes.push_back({kCodeGrey});
  if (grey && smoothing && caps.enhancedColorFeeder)
    codes.push_back({kCodeSmoothGrey, "256-level Smoothing Gray"});
  if (colour) codes.push_back({kCodeColour});
  if (colour && smoothing && caps.enhancedColorFlatbed)
    codes.push_back({kCodeSmoothColour, "24-bit Smoothing Color"});
  if (codes.size() > kMaxModeCodes) codes.resize(kMaxModeCodes);
  if (codes.empty()) return SDKTagLongC::BuildChoices();

  // Each code is shown by its name: a code the model gives no name of its
  // own by the name the image format's tags give its samples and bits.
  // Those names come translated; the list copies them.
  std::vector<std::string> names(codes.size());
  for (size_t i = 0; i < codes.size(); ++i) {
    if (codes[i].text) continue;
    names[i] = PlainCodeText(*this, codes[i].value, caps);
    if (!names[i].empty()) codes[i].text = names[i].c_str();
  }

  // Automatic colour detection is never the default.
  const long def = codes.size() > 1 && codes[0].value == kCodeAcd ? codes[1].value : codes[0].value;
  return std::make_unique<SDKChoiceListLongC>(codes, def);
}

ChoicePtr ACDBinaryModeC::BuildChoices() {
  if (m_codes.empty()) {
    const ModelCapabilities& caps = MembersOf(*this).m_Caps;
    AddDitherCodes(*this, m_codes, "Black and White");
    if (caps.textEnhanceSupported) m_codes.push_back({kCodeBiLevel | kTextEnhanced});
    if (caps.advanced2Supported)
      m_codes.push_back({kCodeBiLevel | kAdvanced2, "Advanced Text Enhancement II"});
    if (m_codes.size() > kMaxModeCodes) m_codes.resize(kMaxModeCodes);
  }
  if (m_codes.empty()) return SDKTagLongC::BuildChoices();
  return std::make_unique<SDKChoiceListLongC>(m_codes, m_codes.front().value);
}

bool ModeExC::IsEnabled() { return DriverOf(*this).DisableTags.IsAllowed(kDialogBiLevelOnly); }

void ModeExC::SetLong(int index, long v) {
  if (m_bSetting) return;
  SDK_DRIVERC& d = DriverOf(*this);
  const ModelCapabilities& caps = MembersOf(*this).m_Caps;
  m_bSetting = true;
  m_nSetValue = v;
  // The panel hears of the change once, when every tag is written.
  const uint8_t panel = d.m_bPanelSendAllowed.exchange(0);
  struct Done {
    ModeExC& tag;
    SDK_DRIVERC& d;
    uint8_t panel;
    ~Done() {
      d.m_bPanelSendAllowed.exchange(panel);
      tag.m_bSetting = false;
    }
  } done{*this, d, panel};
  const bool smoothingOffered = d.FilterEnhancedColorInternal.IsEnabled();
  SDKTagLongC::SetLong(index, v);

  if ((v & kCodeAcd) && caps.acdSupported) {
    d.WindowCountFront.SetLongValue(0, kAcdWindowCount);
    d.WindowCountBack.SetLongValue(0, kAcdWindowCount);
    {
      WindowSelector selector(d);
      auto format = [&](long window, long samples, long bits) {
        selector.Reselect(window);
        d.SamplesPerPixel.SetLongValue(0, samples);
        d.BitsPerSample.SetLongValue(0, bits);
        d.DetectPageType.SetLongValue(0, 1);
      };
      for (long w : kAcdColourWindows) format(w, 3, 8);
      for (long w : kAcdBiLevelWindows) format(w, 1, 1);
    }
    d.SelectWindow(0);
    BypassScope internal(&d);
    d.FilterTextEnhancedEx.SetLongValue(0, 0);
  } else {
    d.SelectWindow(0);
    d.WindowCountFront.SetLongValue(0, 1);
    d.WindowCountBack.SetLongValue(0, 1);
    d.DetectPageType.SetLongValue(0, 0);
    const long samples = (v >> 20) & 0xF, bits = (v >> 16) & 0xF;
    bool smoothingApplies = false;
    long smoothFlag = 0;
    if (samples == 1 && bits == 1) {
      d.SamplesPerPixel.SetLongValue(index, 1);
      d.BitsPerSample.SetLongValue(index, 1);
      SetDitherOf(d, v);
      if ((v & kHiSpeed) && caps.hiSpeedSupported)
        SetTextEnhancement(d, true, kUnitsModeModeHiSpeed);
      else if ((v & kTextEnhanced) && caps.textEnhanceSupported)
        SetTextEnhancement(d, true, d.GetTextEnhancedMode());
      else if ((v & kAdvanced2) && caps.advanced2Supported)
        SetTextEnhancement(d, true, kUnitsModeModeAdvanced2);
      else if ((v & kHardAdvanced2) && HardModeComplete(caps))
        SetTextEnhancement(d, true, kUnitsModeModeHardAdvanced2);
      else
        SetTextEnhancement(d, false, 0);
    } else if ((samples == 1 || samples == 3) && bits == 8) {
      d.SamplesPerPixel.SetLongValue(index, samples);
      d.BitsPerSample.SetLongValue(index, 8);
      smoothingApplies = true;
      smoothFlag = samples == 1 ? ((v & kSmoothGrey) && caps.enhancedColorFeeder)
                                : ((v & kSmoothColour) && caps.enhancedColorFlatbed);
    }
    if (caps.enhancedColorSwitch)
      d.FilterEnhancedColorInternal.SetLongValue(
          index, smoothingApplies && smoothingOffered && smoothFlag ? 1 : 0);
  }
  d.SendSettingsToPanel(kUnitsModePanelBrightness, kUnitsModePanelValueChanged);
  d.SendSettingsToPanel(kUnitsModePanelContrast, kUnitsModePanelValueChanged);
  d.GetScanSideMode(true);
}

long ModeExC::GetLong(int index) {
  if (m_bSetting) return m_nSetValue;
  SDK_DRIVERC& d = DriverOf(*this);
  const ModelCapabilities& caps = MembersOf(*this).m_Caps;
  if (d.DetectPageType.GetLongValue(0) == 1) return kCodeAcd;
  const long base = ((d.SamplesPerPixel.GetLongValue(index) << 4) | d.BitsPerSample.GetLongValue(index)) << 16;
  const bool smoothing = caps.enhancedColorSwitch && d.FilterEnhancedColorInternal.IsEnabled() &&
                         d.FilterEnhancedColorInternal.GetLongValue(index) != 0;
  switch (tagutil::CurrentImageClass(*this)) {
    case kUnitsModeBiLevelClass:
      return BiLevelCode(d, base, true);
    case kGreyClass: return smoothing && caps.enhancedColorFeeder ? base | kSmoothGrey : base;
    case kUnitsModeColourClass:
      return smoothing && caps.enhancedColorFlatbed ? base | kSmoothColour : base;
    default: return base;
  }
}

bool ACDBinaryModeC::IsEnabled() {
  SDK_DRIVERC& d = DriverOf(*this);
  if (d.DetectPageType.GetLongValue(0) == 0) return true;
  // Not while a window of either side is grey.
  WindowSelector selector(d);
  const long front = d.WindowCountFront.GetLongValue(0), back = d.WindowCountBack.GetLongValue(0);
  for (long w = -back; w <= front; ++w) {
    if (w == 0) continue;
    selector.Reselect(w);
    if (d.SamplesPerPixel.GetLongValue(0) == 1 && d.BitsPerSample.GetLongValue(0) != 1) return false;
  }
  return true;
}

void ACDBinaryModeC::SetLong(int, long v) {
  SDK_DRIVERC& d = DriverOf(*this);
  const ModelCapabilities& caps = MembersOf(*this).m_Caps;
  // Text enhancement's availability follows the main window, which reads
  // colour while the detection runs: the bi-level windows take it all the
  // same.
  BypassScope internal(&d);
  WindowSelector selector(d);
  for (long w : kAcdBiLevelWindows) {
    selector.Reselect(w);
    if (tagutil::CurrentImageClass(*this) != kUnitsModeBiLevelClass) continue;
    SetDitherOf(d, v);
    if ((v & kTextEnhanced) && caps.textEnhanceSupported)
      SetTextEnhancement(d, true, d.GetTextEnhancedMode());
    else if ((v & kAdvanced2) && caps.advanced2Supported)
      SetTextEnhancement(d, true, kUnitsModeModeAdvanced2);
    else
      SetTextEnhancement(d, false, 0);
  }
}

long ACDBinaryModeC::GetLong(int) {
  SDK_DRIVERC& d = DriverOf(*this);
  return InBiLevelWindow(d, [&] {
    if (tagutil::CurrentImageClass(*this) != kUnitsModeBiLevelClass) return 0L;
    return BiLevelCode(d, kCodeBiLevel, false);
  });
}

ChoicePtr ACDBrightnessC::BuildChoices() { return AcdLevelChoices(*this, DriverOf(*this).TextEnhanceBrightness); }
bool ACDBrightnessC::IsEnabled() { return AcdLevelEnabled(*this, DriverOf(*this).TextEnhanceBrightness); }
long ACDBrightnessC::GetDisabledLong() { return DriverOf(*this).TextEnhanceBrightness.GetLongValue(0); }
long ACDBrightnessC::GetLong(int index) {
  return AcdLevel(*this, DriverOf(*this).TextEnhanceBrightness, index);
}
void ACDBrightnessC::SetLong(int index, long v) {
  SetAcdLevel(*this, DriverOf(*this).TextEnhanceBrightness, index, v);
}

ChoicePtr ACDContrastC::BuildChoices() { return AcdLevelChoices(*this, DriverOf(*this).TextEnhanceContrast); }
bool ACDContrastC::IsEnabled() { return AcdLevelEnabled(*this, DriverOf(*this).TextEnhanceContrast); }
long ACDContrastC::GetDisabledLong() { return DriverOf(*this).TextEnhanceContrast.GetLongValue(0); }
long ACDContrastC::GetLong(int index) { return AcdLevel(*this, DriverOf(*this).TextEnhanceContrast, index); }
void ACDContrastC::SetLong(int index, long v) {
  SetAcdLevel(*this, DriverOf(*this).TextEnhanceContrast, index, v);
}
