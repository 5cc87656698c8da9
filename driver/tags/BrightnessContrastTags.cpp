// Brightness and contrast tags.
#include "tags/BrightnessContrastTags.h"

#include <atomic>
#include <memory>

#include "core/DeviceCommands.h"
#include "core/DialogHost.h"
#include "core/DriverMembers.h"
#include "core/SDK_DRIVERC.h"
#include "core/ScopeExit.h"
#include "core/TraceLog.h"
#include "kit/driverbase.h"
#include "tags/ImageFormatTags.h"
#include "tags/TagUtil.h"

namespace {

// Brightness maximum and default, the three preset levels, contrast
// maximum (model keys).
constexpr int32_t kModelBrightnessMax = 4000, kModelBrightnessDefault = 4002,
                  kModelContrastMax = 4100;
// The normal preset shares key 4002 with the default level, so preset -1 and the default of a new
// choice list come from the same model entry.
constexpr int32_t kModelPresetLight = 4001, kModelPresetNormal = 4002, kModelPresetDark = 4003;
// Whether manual contrast is offered, per image class (model keys).
constexpr int32_t kModelContrastOffered[] = {1002, 1102, 1202};
// The model's capability word and its duplex bit.
constexpr int32_t kModelCapabilities = 11100;
constexpr long kCapabilityDuplex = 0x80;
// The automatic value sits just below the presets -2, -1 and 0, so one range can hold all of them.
// A range without automatic starts at -2 instead of -3.
constexpr long kBrightnessAutomatic = -3, kBrightnessNoAutomatic = -2;
// Manual contrast starts at 1, which leaves 0 free for automatic. Brightness differs here: its 0
// is the dark preset.
constexpr long kContrastAutomatic = 0;
constexpr uint16_t kPanelBrightness = 1282, kPanelContrast = 1281;
// Window 0, the main window, is neither side; each SetLong below decides for itself whether a set
// there also reaches a per-side tag.
constexpr long kFrontWindow = 1, kBackWindow = -1;
constexpr int kBiLevel = 0;
// Bit 0 of the operation panel's state: the panel is ready for the user.
constexpr uint32_t kPanelReady = 0x1;
// The filter brightness at the top of its scale.
constexpr long kFilterAscBrightnessMax = 9;

// One BrightnessManual set at a time in the process: a set that a
// notification of its own leads back to it returns at once.
std::atomic<bool> g_manualBrightnessSetting{false};
// A restore's change step is running (application's thread only).
bool g_manualBrightnessRestoring = false;

// An empty list means the tag has one value for all windows. The model's own per-window flag or
// the driver's multi-window support is enough to index it.
std::vector<const char*> WindowIndex(const SDKTagBaseC& tag, bool perWindow) {
  if (perWindow || tag.Driver()->SupportsMultiWindow()) return {"Window"};
  return {};
}

std::vector<const char*> BrightnessIndex(SDKTagBaseC& tag) {
  return WindowIndex(tag, CapsOf(tag).perWindowBrightness);
}

std::vector<const char*> ContrastIndex(SDKTagBaseC& tag) {
  return WindowIndex(tag, CapsOf(tag).perWindowContrast);
}

long BrightnessMax(const SDKTagBaseC& tag) {
  return tag.Driver()->GetModelLong(kModelBrightnessMax, 255);
}

long BrightnessDefault(const SDKTagBaseC& tag) {
  return tag.Driver()->GetModelLong(kModelBrightnessDefault, 128);
}

long ContrastMax(const SDKTagBaseC& tag) {
  return tag.Driver()->GetModelLong(kModelContrastMax, 255);
}

// The middle of the manual contrast range.
long ContrastDefault(const SDKTagBaseC& tag) { return (ContrastMax(tag) + 1) / 2; }

// The automatic-brightness record of the current image class, or none.
const AutoBrightnessRecord* AutoRecord(const SDKTagBaseC& tag) {
  // The class indexes a table of records for classes 0 to 2, so anything outside is turned away
  // first. A record that is not enabled also gives null, and callers treat both cases as no
  // automatic brightness.
  const int imageClass = tagutil::CurrentImageClass(tag);
  if (imageClass < 0 || imageClass > 2) return nullptr;
  const AutoBrightnessRecord& r = CapsOf(tag).autoBrightness[imageClass];
  return r.enabled ? &r : nullptr;
}

// The three presets an application may ask for instead of a level: -2
// light, -1 normal, 0 dark, each the model's own level.
long PresetLevel(const SDKTagBaseC& tag, long v) {
  // Other values pass through without a range check.
  switch (v) {
    case -2: return tag.Driver()->GetModelLong(kModelPresetLight, 0);
    case -1: return tag.Driver()->GetModelLong(kModelPresetNormal, 0);
    case 0: return tag.Driver()->GetModelLong(kModelPresetDark, 0);
    default: return v;
  }
}

// A level of the tags' range on the device's own scale.
long DeviceBrightness(const ModelCapabilities& c, long v) {
  // With tags 1 to 255 and a device range of 1 to 7, level 128 gives 128 * 6 / 254 + 1 = 4 and 255
  // gives 7. The division truncates, so neighbouring levels often share a device step. A zero span
  // would divide by zero, so the level is then passed on unscaled.
  const long tagSpan = c.brightnessTagMax - c.brightnessTagMin;
  if (tagSpan == 0) return v;
  return v * (c.deviceBrightnessMax - c.deviceBrightnessMin) / tagSpan + 1;
}

// Sets every value index of a tag through its full set.
void SetEveryValue(SDKTagBaseC& tag, long v) {
  for (int i = 0; i < tag.GetCount(); ++i) tag.SetLongValue(i, v);
}

// Sends one panel setting to a scanner that keeps it; device errors leave
// the tags as they are.
void SendToDevice(SDKTagBaseC& tag, uint32_t item, long value) {
  // The value is cut to one byte. Errors thrown as int end here, while any other exception still
  // reaches the caller.
  try {
    DriverOf(tag).Send(item, static_cast<uint8_t>(value), 0);
  } catch (int) {
  }
}

}  // namespace

// ---------------------------------------------------------------- BrightnessAuto

std::vector<const char*> BrightnessAutoC::GetIndexTags() { return BrightnessIndex(*this); }

bool BrightnessAutoC::IsEnabled() {
  // On a bi-level page a model with the link lets FilterAsc decide; otherwise the record of the
  // image class does. With no class from 0 to 2 there is no record to ask, so the base rule
  // applies.
  const int imageClass = tagutil::CurrentImageClass(*this);
  if (imageClass < 0 || imageClass > 2) return SDKTagLongC::IsEnabled();
  if (imageClass == kBiLevel && CapsOf(*this).filterAscLink)
    return DriverOf(*this).FilterAsc.IsEnabled();
  return CapsOf(*this).autoBrightness[imageClass].enabled != 0;
}

ChoicePtr BrightnessAutoC::BuildChoices() {
  // Without a record the switch has the single choice 0, off. A record with minimum and maximum
  // both 1 leaves it permanently on.
  const AutoBrightnessRecord* r = AutoRecord(*this);
  if (!r) return std::make_unique<SDKChoiceOneLongC>(0);
  return std::make_unique<SDKChoiceRangeC>(r->minimum, r->maximum, 1, r->defaultValue);
}

void BrightnessAutoC::SetLongValue(int index, long v) {
  DriverOf(*this).SetLongForWindows(*this, index, v);
}

void BrightnessAutoC::SetLong(int index, long v) {
  SDK_DRIVERC& d = DriverOf(*this);
  const long window = CurrentWindow();
  TraceFormat("BrightnessAuto.SetLong(%ld), Window %ld", v, window);
  // The base getter is used before and after the store, so the comparison and the mirrors below
  // work on what was really stored and not on the requested v.
  const long old = SDKTagLongC::GetLong(index);
  SDKTagLongC::SetLong(index, v);
  const long now = SDKTagLongC::GetLong(index);
  // The side tags are written even when the value did not change. A set at window 0 writes neither
  // of them here.
  if (window == kBackWindow) d.BrightnessAutoBack.SetLongValue(index, now);
  if (window == kFrontWindow) d.BrightnessAutoFront.SetLongValue(index, now);
  if (old != now) {
    const ModelCapabilities& c = CapsOf(*this);
    const long exposure = d.AEAdjustment.GetLongValue(0);
    // This applies when the model links the two settings, the exposure stands at its reference
    // level and the panel is ready. With a level of 4 the exposure goes to 3, the dialogs refresh,
    // and it returns to 4.
    if (c.aeLink && exposure == c.aeLevel && (d.GetPanelState(0) & kPanelReady)) {
      // Dialogs showing the exposure at its reference level would not see it
      // change: they are shown it one step away first.
      SetEveryValue(d.AEAdjustment, exposure - 1);
      RefreshOpenDialogs(&d);
      // Without this second set the exposure would stay one step too low in every value index.
      SetEveryValue(d.AEAdjustment, exposure);
    } else if (now == 1 && d.FilterAscBrightness.GetLongValue(0) == kFilterAscBrightnessMax) {
      RefreshOpenDialogs(&d);
    }
    tagutil::NotifyChanged(*this, {kPanelBrightness});
  }
  // Sent on every set, changed or not, and after the store, because the method reads the switch
  // back from the tag.
  SendBrightnessToDevice();
  TraceFormat("BrightnessAuto.SetLong(%ld) END", now);
}

void BrightnessAutoC::RestoreValue() {
  // The base class is named explicitly in the lambda: a plain RestoreValue call would dispatch to
  // this override again and never end.
  tagutil::RestoreNotifying(*this, [this] { SDKTagLongC::RestoreValue(); }, {kPanelBrightness});
  SendBrightnessToDevice();
}

void BrightnessAutoC::SendBrightnessToDevice() {
  const ModelCapabilities& c = CapsOf(*this);
  SDK_DRIVERC& d = DriverOf(*this);
  // While automatic is on, the manual level is not sent, even to a scanner without automatic
  // exposure. The exposure switch goes out before its intensity.
  if (SDKTagLongC::GetLong(0) != 0) {
    if (!c.deviceBrightnessAuto) return;
    SendToDevice(*this, kPanelItemAE, 1);
    SendToDevice(*this, kPanelItemAEIntensity, d.AEAdjustment.GetLongValue(0));
    return;
  }
  // Automatic exposure is switched off before the manual level follows. The two capabilities are
  // tested separately, so a scanner may get either message alone.
  if (c.deviceBrightnessAuto) SendToDevice(*this, kPanelItemAE, 0);
  if (c.deviceBrightnessManual)
    SendToDevice(*this, kPanelItemBrightness, DeviceBrightness(c, d.Brightness.GetLongValue(0)));
}

// ---------------------------------------------------------------- BrightnessManual

std::vector<const char*> BrightnessManualC::GetIndexTags() { return BrightnessIndex(*this); }

// The level means nothing while a gamma curve or automatic brightness
// decides the tone.
bool BrightnessManualC::IsEnabled() {
  SDK_DRIVERC& d = DriverOf(*this);
  if (d.Gamma.GetLongValue(0) != 0) return false;
  return d.BrightnessAuto.GetLongValue(0) != 1;
}

ChoicePtr BrightnessManualC::BuildChoices() {
  // The presets 0, -1 and -2 lie outside this range; SetLong replaces them with real levels before
  // storing.
  return std::make_unique<SDKChoiceRangeC>(1, BrightnessMax(*this), 1, BrightnessDefault(*this));
}

long BrightnessManualC::GetDisabledLong() { return BrightnessDefault(*this); }

void BrightnessManualC::SetLongValue(int index, long v) {
  DriverOf(*this).SetLongForWindows(*this, index, v);
}

void BrightnessManualC::SetLong(int index, long v) {
  SDK_DRIVERC& d = DriverOf(*this);
  const long window = CurrentWindow();
  TraceFormat("BrightnessManual.SetLong(%ld), Window %ld", v, window);
  // The flag covers the whole process, so a set from another thread or for another window that
  // arrives meanwhile is dropped, not queued.
  if (g_manualBrightnessSetting.exchange(true)) {
    WriteTrace("BrightnessManualC::SetLong multiple calling. Return");
    return;
  }
  // Placed after the early return so that a rejected inner call cannot clear the flag of the outer
  // one. It also clears the flag when an exception leaves the method.
  ScopeExit release([] { g_manualBrightnessSetting = false; });
  // Must be read before the side tags are written: in a back window with its own level GetLong
  // reads BrightnessManualBack, and a later read would already give the new value.
  const long old = GetLong(0);
  SDKTagLongC::SetLong(index, PresetLevel(*this, v));
  const long now = SDKTagLongC::GetLong(index);
  // On a duplex model a set at window 0 leaves the front tag alone, and the set for window 1
  // writes it. Without the duplex bit, window 0 stands for the front as well.
  const bool duplex = (d.GetModelLong(kModelCapabilities, 0) & kCapabilityDuplex) != 0;
  if (window == kBackWindow) d.BrightnessManualBack.SetLongValue(index, now);
  if (window == kFrontWindow || (window == 0 && !duplex))
    d.BrightnessManualFront.SetLongValue(index, now);
  AfterChange(old);
  TraceFormat("BrightnessManual.SetLong(%ld) END", now);
  TraceFormat("state %08x", static_cast<unsigned>(d.GetPanelState(0)));
}

// A back window whose side has a level of its own reads that level.
long BrightnessManualC::GetLong(int index) {
  SDK_DRIVERC& d = DriverOf(*this);
  // Any negative window counts as a back window here, while SetLong mirrors to the back tag for -1
  // alone.
  if (CurrentWindow() < 0 && d.BrightnessBackEnabled.GetLongValue(0) != 0)
    return d.BrightnessManualBack.GetLongValue(index);
  return SDKTagLongC::GetLong(index);
}

void BrightnessManualC::RestoreValue() {
  const long old = GetLong(0);
  SDKTagLongC::RestoreValue();
  // A restore nested in the change step still restores its value but skips the device and panel
  // step, which stops the two from calling each other endlessly.
  if (g_manualBrightnessRestoring) return;
  g_manualBrightnessRestoring = true;
  ScopeExit done([] { g_manualBrightnessRestoring = false; });
  AfterChange(old);
}

void BrightnessManualC::AfterChange(long old) {
  const long now = GetLong(0);
  const ModelCapabilities& c = CapsOf(*this);
  // Device steps are compared, not tag levels. With the ranges 1 to 255 and 1 to 7, going from 128
  // to 129 stays on step 4, so nothing is sent, yet the panel is still notified because the tag
  // changed.
  if (c.deviceBrightnessManual && DeviceBrightness(c, old) != DeviceBrightness(c, now))
    SendToDevice(*this, kPanelItemBrightness, DeviceBrightness(c, now));
  if (old != now) tagutil::NotifyChanged(*this, {kPanelBrightness});
}

// ---------------------------------------------------------------- Brightness

std::vector<const char*> BrightnessC::GetIndexTags() { return BrightnessIndex(*this); }

// -3 stands for automatic brightness, offered as BrightnessAuto offers 1.
ChoicePtr BrightnessC::BuildChoices() {
  // No record counts as 0 to 0: the range starts at -2 and defaults to the model's level. A record
  // of 0 to 1 with default 1 gives a range from -3 with default -3. A minimum of 1 leaves
  // automatic as the single choice.
  const AutoBrightnessRecord* r = AutoRecord(*this);
  const long first = r ? r->minimum : 0, last = r ? r->maximum : 0;
  if (first != 0) return std::make_unique<SDKChoiceOneLongC>(kBrightnessAutomatic);
  const long def = r && r->defaultValue == 1 ? kBrightnessAutomatic : BrightnessDefault(*this);
  return std::make_unique<SDKChoiceRangeC>(
      last == 1 ? kBrightnessAutomatic : kBrightnessNoAutomatic, BrightnessMax(*this), 1, def);
}

void BrightnessC::SetLongValue(int index, long v) {
  DriverOf(*this).SetLongForWindows(*this, index, v);
}

void BrightnessC::SetLong(int index, long v) {
  SDK_DRIVERC& d = DriverOf(*this);
  const long old = GetLong(index);
  // The value is split over two tags: -3 sets the switch and leaves the manual level untouched, so
  // that level is still there when automatic goes off again.
  if (v == kBrightnessAutomatic) {
    d.BrightnessAuto.SetLongValue(index, 1);
  } else {
    // The switch goes off first, because BrightnessManual counts as disabled while it is 1.
    // Presets are passed on as they are and resolved by BrightnessManual.
    d.BrightnessAuto.SetLongValue(index, 0);
    d.BrightnessManual.SetLongValue(index, v);
  }
  if (GetLong(index) != old) tagutil::NotifyChanged(*this, {kPanelBrightness});
}

long BrightnessC::GetLong(int index) {
  SDK_DRIVERC& d = DriverOf(*this);
  TraceFormat("BrightnessC::GetLong In, Window %ld", CurrentWindow());
  // Joins the two tags again, the reverse of SetLong; the value is read from them and not from
  // this tag's own storage.
  const long v = d.BrightnessAuto.GetLongValue(index) == 1 ? kBrightnessAutomatic
                                                            : d.BrightnessManual.GetLongValue(index);
  TraceFormat("BrightnessC::GetLong Out(%ld)", v);
  return v;
}

std::string BrightnessC::ValueToText(int index, long mask) {
  // BrightnessManual is also disabled under a gamma curve, so the text can be "Auto" while GetLong
  // returns a level other than -3.
  if (DriverOf(*this).BrightnessManual.IsEnabled()) return SDKTagLongC::ValueToText(index, mask);
  return Driver()->Translate("Auto");
}

void BrightnessC::RestoreValue() {
  tagutil::RestoreNotifying(*this, [this] { SDKTagLongC::RestoreValue(); }, {kPanelBrightness});
}

// ---------------------------------------------------------------- ContrastAuto

std::vector<const char*> ContrastAutoC::GetIndexTags() { return ContrastIndex(*this); }

// The scanner has no automatic contrast of its own: the switch is off
// whenever a manual level is possible, and on otherwise.
ChoicePtr ContrastAutoC::BuildChoices() {
  // Both ranges hold a single value. ContrastManual's availability must not come to depend on this
  // switch, or the two would ask each other in a circle.
  if (DriverOf(*this).ContrastManual.IsEnabled())
    return std::make_unique<SDKChoiceRangeC>(0, 0, 1, 0);
  return std::make_unique<SDKChoiceRangeC>(1, 1, 1, 1);
}

void ContrastAutoC::SetLongValue(int index, long v) {
  DriverOf(*this).SetLongForWindows(*this, index, v);
}

void ContrastAutoC::SetLong(int index, long v) {
  const long window = CurrentWindow();
  const long old = SDKTagLongC::GetLong(index);
  SDKTagLongC::SetLong(index, v);
  // Unlike the brightness switch, window 0 is mirrored too, the back window is not, and the tag
  // receives v as requested instead of the value read back.
  if (window == 0 || window == kFrontWindow)
    DriverOf(*this).ContrastAutoUser.SetLongValue(index, v);
  if (SDKTagLongC::GetLong(index) != old) tagutil::NotifyChanged(*this, {kPanelContrast});
}

void ContrastAutoC::RestoreValue() {
  tagutil::RestoreNotifying(*this, [this] { SDKTagLongC::RestoreValue(); }, {kPanelContrast});
}

// ---------------------------------------------------------------- ContrastManual

std::vector<const char*> ContrastManualC::GetIndexTags() { return ContrastIndex(*this); }

bool ContrastManualC::IsEnabled() {
  SDK_DRIVERC& d = DriverOf(*this);
  const ModelCapabilities& c = CapsOf(*this);
  // The override wins over everything below, including an active gamma curve.
  if (c.contrastOverride) return true;
  if (d.Gamma.GetLongValue(0) != 0) return false;
  const int imageClass = tagutil::CurrentImageClass(*this);
  // The range check guards the three-entry key table; an unknown image class counts as not
  // offered.
  const long offered = imageClass >= 0 && imageClass <= 2
                           ? d.GetModelLong(kModelContrastOffered[imageClass], 0)
                           : 0;
  if (offered == 0) return false;
  if (imageClass != kBiLevel) return true;
  // On bi-level pages the order matters: active text enhancement decides alone, then FilterAsc
  // rules contrast out, and the dither method is asked last. With both filters off, error
  // diffusion looks at contrastBwAfterSecondDither and any other method at
  // contrastBwAfterOtherDither.
  if (d.FilterTextEnhancedEx.GetLongValue(0) != 0) return c.contrastWithTextEnhance != 0;
  if (d.FilterAsc.GetLongValue(0) != 0) return false;
  return (d.Dither.IsErrorDiffusion() ? c.contrastBwAfterSecondDither
                                      : c.contrastBwAfterOtherDither) != 0;
}

ChoicePtr ContrastManualC::BuildChoices() {
  // With a maximum of 255 the default is (255 + 1) / 2 = 128.
  return std::make_unique<SDKChoiceRangeC>(1, ContrastMax(*this), 1, ContrastDefault(*this));
}

long ContrastManualC::GetDisabledLong() { return ContrastDefault(*this); }

void ContrastManualC::SetLongValue(int index, long v) {
  DriverOf(*this).SetLongForWindows(*this, index, v);
}

void ContrastManualC::SetLong(int index, long v) {
  const long window = CurrentWindow();
  const long old = SDKTagLongC::GetLong(index);
  SDKTagLongC::SetLong(index, v);
  // The user tag follows the main and front windows, so a set in the back window leaves it
  // unchanged.
  if (window == 0 || window == kFrontWindow)
    DriverOf(*this).ContrastManualUser.SetLongValue(index, v);
  if (SDKTagLongC::GetLong(index) != old) tagutil::NotifyChanged(*this, {kPanelContrast});
}

void ContrastManualC::RestoreValue() {
  tagutil::RestoreNotifying(*this, [this] { SDKTagLongC::RestoreValue(); }, {kPanelContrast});
}

// ---------------------------------------------------------------- Contrast

std::vector<const char*> ContrastC::GetIndexTags() { return ContrastIndex(*this); }

// 0 stands for automatic contrast, offered as ContrastAuto offers 1.
ChoicePtr ContrastC::BuildChoices() {
  ChoicePtr automatic = DriverOf(*this).ContrastAuto.GetChoices();
  // Choices that are not a range have no bounds to read, so their default serves as both first and
  // last.
  const bool range = automatic->Kind() == ChoiceKind::Range;
  const long first = range ? automatic->Minimum().ToLong() : automatic->DefaultLong();
  const long last = range ? automatic->Maximum().ToLong() : first;
  // A switch fixed at 1 leaves automatic as the single choice. A switch fixed at 0 gives the
  // manual range from 1, with the middle as default.
  if (first != 0) return std::make_unique<SDKChoiceOneLongC>(kContrastAutomatic);
  const long def = automatic->DefaultLong() == 1 ? kContrastAutomatic : ContrastDefault(*this);
  return std::make_unique<SDKChoiceRangeC>(last == 1 ? kContrastAutomatic : 1, ContrastMax(*this),
                                           1, def);
}

void ContrastC::SetLongValue(int index, long v) {
  DriverOf(*this).SetLongForWindows(*this, index, v);
}

void ContrastC::SetLong(int index, long v) {
  SDK_DRIVERC& d = DriverOf(*this);
  const long old = GetLong(index);
  // Choosing 0 sets the switch and leaves the manual level as it was; any other value turns the
  // switch off and then sets the level.
  if (v == kContrastAutomatic) {
    d.ContrastAuto.SetLongValue(index, 1);
  } else {
    d.ContrastAuto.SetLongValue(index, 0);
    d.ContrastManual.SetLongValue(index, v);
  }
  // Compares the joined value of both tags, so a set that ends at the same contrast sends no
  // notice from here.
  if (GetLong(index) != old) tagutil::NotifyChanged(*this, {kPanelContrast});
}

long ContrastC::GetLong(int index) {
  SDK_DRIVERC& d = DriverOf(*this);
  return d.ContrastAuto.GetLongValue(index) == 1 ? kContrastAutomatic
                                                 : d.ContrastManual.GetLongValue(index);
}

void ContrastC::RestoreValue() {
  tagutil::RestoreNotifying(*this, [this] { SDKTagLongC::RestoreValue(); }, {kPanelContrast});
}
