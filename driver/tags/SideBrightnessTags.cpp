// Per-side brightness and contrast tags.
#include "tags/SideBrightnessTags.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "core/DriverMembers.h"
#include "core/SDK_DRIVERC.h"
#include "kit/choice.h"
#include "kit/driverbase.h"
#include "tags/TagUtil.h"

namespace {

// The model's contrast maximum, and the kit's value when the model has none.
constexpr int32_t kModelContrastMax = 4100;
// Passed as the fallback when the model gives no maximum. The range then runs from 1 to 255 and
// its middle is (255 + 1) / 2 = 128.
constexpr long kDefaultContrastMax = 255;
// Non-zero: the user's contrast may be automatic (model key).
constexpr int32_t kModelUserContrastAuto = 4101;
// The three preset brightness levels an application may ask for instead
// of a level: -2 light, -1 normal, 0 dark (model keys).
constexpr int32_t kSideBrightnessModelPresetLight = 4001, kSideBrightnessModelPresetNormal = 4002,
                  kSideBrightnessModelPresetDark = 4003;
// Lies just below the preset codes -2 to 0, so a single long can carry automatic, a preset or a
// level.
constexpr long kSideBrightnessBrightnessAutomatic = -3;
// Contrast has no preset codes, and the user's manual range starts at 1, so 0 is free to mean
// automatic here. For brightness, 0 is the dark preset, so the two constants must not be
// exchanged.
constexpr long kSideBrightnessContrastAutomatic = 0;

long SideBrightnessContrastMax(const SDKTagBaseC& tag) {
  return tag.Driver()->GetModelLong(kModelContrastMax, kDefaultContrastMax);
}

// The middle of the range: the default, and the value while disabled.
long ContrastMiddle(const SDKTagBaseC& tag) { return (SideBrightnessContrastMax(tag) + 1) / 2; }

// Turns a preset code into the model's level, or into 0 when the model has none. Other numbers
// pass unchanged, so 40 stays 40. The automatic code -3 would pass too, so the caller has to deal
// with it first.
long SideBrightnessPresetLevel(const SDKTagBaseC& tag, long v) {
  switch (v) {
    case -2:
      return tag.Driver()->GetModelLong(kSideBrightnessModelPresetLight, 0);
    case -1:
      return tag.Driver()->GetModelLong(kSideBrightnessModelPresetNormal, 0);
    case 0:
      return tag.Driver()->GetModelLong(kSideBrightnessModelPresetDark, 0);
    default: return v;
  }
}

// A side's brightness as Brightness shows a window's.
long BrightnessOf(SDKTagBaseC& automatic, SDKTagBaseC& manual, int index) {
  // The automatic switch wins over the level. The manual level stays stored meanwhile but is not
  // reported.
  return automatic.GetLongValue(index) != 0 ? kSideBrightnessBrightnessAutomatic
                                            : manual.GetLongValue(index);
}

// Splits one brightness value over the two tags that hold it. Setting -3 only raises the automatic
// switch and leaves the manual level alone; anything else clears the switch and stores a level.
void SetBrightnessOf(SDKTagBaseC& view, SDKTagBaseC& automatic, SDKTagBaseC& manual, int index,
                     long v) {
  // The view computes its value from the two tags written below, so the old value has to be read
  // before either write.
  const long old = view.GetLongValue(index);
  if (v == kSideBrightnessBrightnessAutomatic) {
    automatic.SetLongValue(index, 1);
  } else {
    // Without clearing the switch, BrightnessOf would go on answering -3 whatever level is stored
    // next.
    automatic.SetLongValue(index, 0);
    // The preset is resolved before storing, so the manual tag receives a level and not the code:
    // for -1 it gets the number under model key 4002.
    manual.SetLongValue(index, SideBrightnessPresetLevel(view, v));
  }
  // Compares what the view shows rather than the two parts, so a set that ends at the same shown
  // value sends no notification for the view.
  if (view.GetLongValue(index) != old) tagutil::NotifyChanged(view, {});
}

// The contrast counterpart of BrightnessOf, with 0 instead of -3 standing for automatic.
long ContrastOf(SDKTagBaseC& automatic, SDKTagBaseC& manual, int index) {
  return automatic.GetLongValue(index) != 0 ? kSideBrightnessContrastAutomatic
                                            : manual.GetLongValue(index);
}

// Works as SetBrightnessOf does, but without presets: 0 raises the automatic switch, while 128
// clears it and is stored as given.
void SetContrastOf(SDKTagBaseC& view, SDKTagBaseC& automatic, SDKTagBaseC& manual, int index,
                   long v) {
  const long old = view.GetLongValue(index);
  if (v == kSideBrightnessContrastAutomatic) {
    automatic.SetLongValue(index, 1);
  } else {
    automatic.SetLongValue(index, 0);
    manual.SetLongValue(index, v);
  }
  if (view.GetLongValue(index) != old) tagutil::NotifyChanged(view, {});
}

// The number while the side's manual level means something, else "Auto".
std::string LevelText(SDKTagLongC& tag, bool manual, int index, long mask) {
  // The qualified call goes past the views' own ValueToText. Those call this function, so a
  // virtual call would recurse without end.
  if (manual) return tag.SDKTagLongC::ValueToText(index, mask);
  return tag.Driver()->Translate("Auto");
}

}  // namespace

// ---------------------------------------------------------------- common

void SideSettingC::SetLong(int index, long v) {
  // The stored value is read before and after the set and the two are compared. Comparing with v
  // instead would notify even when the base class did not take the value over.
  const long old = SDKTagLongC::GetLong(index);
  SDKTagLongC::SetLong(index, v);
  if (SDKTagLongC::GetLong(index) == old) return;
  // A panel number of 0 stands for no panel setting: the change is still announced, but with an
  // empty list.
  if (m_panelNumber != 0)
    tagutil::NotifyChanged(*this, {m_panelNumber});
  else
    tagutil::NotifyChanged(*this, {});
}

// Hands the base restore over as a call. It is qualified so that it does not come back into this
// override.
void SideSettingC::RestoreValue() {
  if (m_panelNumber != 0)
    tagutil::RestoreNotifying(*this, [this] { SDKTagLongC::RestoreValue(); }, {m_panelNumber});
  else
    tagutil::RestoreNotifying(*this, [this] { SDKTagLongC::RestoreValue(); }, {});
}

// A view has no panel number to pass on, so its list is empty in every case.
void SideViewC::RestoreValue() {
  tagutil::RestoreNotifying(*this, [this] { SDKTagLongC::RestoreValue(); }, {});
}

// ---------------------------------------------------------------- front brightness

bool BrightnessManualFrontC::IsEnabled() { return DriverOf(*this).BrightnessManual.IsEnabled(); }
// The choices, the availability and the disabled value are all taken from BrightnessManual, so the
// front side cannot drift from the range of the general tag.
ChoicePtr BrightnessManualFrontC::BuildChoices() {
  return DriverOf(*this).BrightnessManual.GetChoices();
}
long BrightnessManualFrontC::GetDisabledLong() {
  return DriverOf(*this).BrightnessManual.GetDisabledLong();
}

bool BrightnessAutoFrontC::IsEnabled() { return DriverOf(*this).BrightnessAuto.IsEnabled(); }
ChoicePtr BrightnessAutoFrontC::BuildChoices() {
  return DriverOf(*this).BrightnessAuto.GetChoices();
}
long BrightnessAutoFrontC::GetDisabledLong() {
  return DriverOf(*this).BrightnessAuto.GetDisabledLong();
}

bool BrightnessFrontC::IsEnabled() { return DriverOf(*this).Brightness.IsEnabled(); }
ChoicePtr BrightnessFrontC::BuildChoices() { return DriverOf(*this).Brightness.GetChoices(); }
long BrightnessFrontC::GetDisabledLong() { return DriverOf(*this).Brightness.GetDisabledLong(); }

// The front view stores nothing here. It joins the automatic and the manual front tag at the same
// index, and SetLong below splits a value the same way.
long BrightnessFrontC::GetLong(int index) {
  SDK_DRIVERC& d = DriverOf(*this);
  return BrightnessOf(d.BrightnessAutoFront, d.BrightnessManualFront, index);
}

void BrightnessFrontC::SetLong(int index, long v) {
  SDK_DRIVERC& d = DriverOf(*this);
  SetBrightnessOf(*this, d.BrightnessAutoFront, d.BrightnessManualFront, index, v);
}

std::string BrightnessFrontC::ValueToText(int index, long mask) {
  SDK_DRIVERC& d = DriverOf(*this);
  // A number needs both the general manual tag and the front one to be enabled; if either is not,
  // the text is "Auto".
  return LevelText(*this, d.BrightnessManual.IsEnabled() && d.BrightnessManualFront.IsEnabled(),
                   index, mask);
}

// ---------------------------------------------------------------- back brightness

bool BrightnessBackEnabledC::IsEnabled() {
  // One computation at a time in the process; a nested question (reading
  // the tags below may ask this one again) gets the last complete answer.
  static bool computing = false;
  // Starts as false, so a question nested in the very first computation is told that the back
  // brightness is not available.
  static bool lastAnswer = false;
  if (computing) return lastAnswer;
  computing = true;
  bool enabled = true;
  try {
    SDK_DRIVERC& d = DriverOf(*this);
    const ModelCapabilities& c = CapsOf(*this);
    // Either of these tags being non-zero settles the answer before the model's capabilities are
    // looked at.
    if (d.TagPreScan.GetLongValue(0) != 0 || d.TagSpreadSize.GetLongValue(0) != 0) {
      enabled = false;
    } else if (!c.backBrightness) {
      enabled = false;
    } else {
      // The model decides which tags count. With textEnhanceLink only the two filters are asked,
      // so automatic brightness at 1 does not disable the back as long as both filters and Gamma
      // are 0. Without the link the filters are ignored and automatic brightness alone disables
      // it.
      if (c.textEnhanceLink) {
        if (d.FilterAsc.GetLongValue(0) != 0 || d.FilterTextEnhancedEx.GetLongValue(0) != 0)
          enabled = false;
      } else if (d.BrightnessAuto.GetLongValue(0) != 0) {
        enabled = false;
      }
      // Applies to both kinds of model: a non-zero Gamma disables the back brightness whatever the
      // branch above found.
      if (d.Gamma.GetLongValue(0) != 0) enabled = false;
    }
  } catch (...) {
    // If the flag stayed set after an exception, every later question would count as nested and
    // get the old answer for good.
    computing = false;
    throw;
  }
  // Stored only once all the tags have been read, so a nested question never sees a half-made
  // answer.
  lastAnswer = enabled;
  computing = false;
  return enabled;
}

ChoicePtr BrightnessBackEnabledC::BuildChoices() { return tagutil::OffOnList(0); }

// Asks for the switch's value, not whether it is available: the back gets its own level only once
// the switch is on.
bool BrightnessManualBackC::IsEnabled() {
  return DriverOf(*this).BrightnessBackEnabled.GetLongValue(0) != 0;
}
ChoicePtr BrightnessManualBackC::BuildChoices() {
  return DriverOf(*this).BrightnessManual.GetChoices();
}

// While the back has no level of its own it reports the one in force for the front: the text
// enhancement's brightness when FilterTextEnhanced is on, otherwise the front's manual level. Both
// are read at index 0.
long BrightnessManualBackC::GetDisabledLong() {
  SDK_DRIVERC& d = DriverOf(*this);
  if (d.FilterTextEnhanced.GetLongValue(0) != 0) return d.TextEnhanceBrightness.GetLongValue(0);
  return d.BrightnessManualFront.GetLongValue(0);
}

bool BrightnessAutoBackC::IsEnabled() {
  return DriverOf(*this).BrightnessBackEnabled.GetLongValue(0) != 0;
}
ChoicePtr BrightnessAutoBackC::BuildChoices() {
  return DriverOf(*this).BrightnessAuto.GetChoices();
}
long BrightnessAutoBackC::GetDisabledLong() {
  return DriverOf(*this).BrightnessAutoFront.GetLongValue(0);
}

bool BrightnessBackC::IsEnabled() {
  return DriverOf(*this).BrightnessBackEnabled.GetLongValue(0) != 0;
}
ChoicePtr BrightnessBackC::BuildChoices() { return DriverOf(*this).Brightness.GetChoices(); }
// Takes the front view's value, so a back that follows an automatic front reads as automatic as
// well.
long BrightnessBackC::GetDisabledLong() { return DriverOf(*this).BrightnessFront.GetLongValue(0); }

long BrightnessBackC::GetLong(int index) {
  SDK_DRIVERC& d = DriverOf(*this);
  return BrightnessOf(d.BrightnessAutoBack, d.BrightnessManualBack, index);
}

void BrightnessBackC::SetLong(int index, long v) {
  SDK_DRIVERC& d = DriverOf(*this);
  SetBrightnessOf(*this, d.BrightnessAutoBack, d.BrightnessManualBack, index, v);
}

// While the back follows the front it says what the front says.
std::string BrightnessBackC::ValueToText(int index, long mask) {
  SDK_DRIVERC& d = DriverOf(*this);
  // The whole call goes to the front, not just the value, so the front's own decision between a
  // number and "Auto" applies.
  if (d.BrightnessBackEnabled.GetLongValue(0) == 0) return d.BrightnessFront.ValueToText(index, mask);
  return LevelText(*this, d.BrightnessManual.IsEnabled() && d.BrightnessManualBack.IsEnabled(),
                   index, mask);
}

// ---------------------------------------------------------------- front contrast

bool ContrastManualFrontC::IsEnabled() { return DriverOf(*this).ContrastManual.IsEnabled(); }
ChoicePtr ContrastManualFrontC::BuildChoices() {
  return DriverOf(*this).ContrastManual.GetChoices();
}
long ContrastManualFrontC::GetDisabledLong() {
  return DriverOf(*this).ContrastManual.GetDisabledLong();
}

bool ContrastAutoFrontC::IsEnabled() { return DriverOf(*this).ContrastAuto.IsEnabled(); }
ChoicePtr ContrastAutoFrontC::BuildChoices() { return DriverOf(*this).ContrastAuto.GetChoices(); }
long ContrastAutoFrontC::GetDisabledLong() {
  return DriverOf(*this).ContrastAuto.GetDisabledLong();
}

bool ContrastFrontC::IsEnabled() { return DriverOf(*this).Contrast.IsEnabled(); }
ChoicePtr ContrastFrontC::BuildChoices() { return DriverOf(*this).Contrast.GetChoices(); }
long ContrastFrontC::GetDisabledLong() { return DriverOf(*this).Contrast.GetDisabledLong(); }

// Joins the two front contrast tags as the brightness view does, with 0 for automatic.
long ContrastFrontC::GetLong(int index) {
  SDK_DRIVERC& d = DriverOf(*this);
  return ContrastOf(d.ContrastAutoFront, d.ContrastManualFront, index);
}

void ContrastFrontC::SetLong(int index, long v) {
  SDK_DRIVERC& d = DriverOf(*this);
  SetContrastOf(*this, d.ContrastAutoFront, d.ContrastManualFront, index, v);
}

std::string ContrastFrontC::ValueToText(int index, long mask) {
  SDK_DRIVERC& d = DriverOf(*this);
  return LevelText(*this, d.ContrastManual.IsEnabled() && d.ContrastManualFront.IsEnabled(), index,
                   mask);
}

// ---------------------------------------------------------------- back contrast

bool ContrastBackEnabledC::IsEnabled() {
  SDK_DRIVERC& d = DriverOf(*this);
  // The model has to support a separate back contrast, neither of the two tags below may be
  // active, and manual contrast must be available. Automatic contrast and Gamma are not asked here
  // directly, unlike for the back brightness.
  if (!CapsOf(*this).backContrast) return false;
  if (d.TagPreScan.GetLongValue(0) != 0 || d.TagSpreadSize.GetLongValue(0) != 0) return false;
  return d.ContrastManual.IsEnabled();
}

ChoicePtr ContrastBackEnabledC::BuildChoices() { return tagutil::OffOnList(0); }

bool ContrastManualBackC::IsEnabled() {
  return DriverOf(*this).ContrastBackEnabled.GetLongValue(0) != 0;
}
ChoicePtr ContrastManualBackC::BuildChoices() {
  return DriverOf(*this).ContrastManual.GetChoices();
}
// A back without its own contrast reports the front's manual level at index 0, whatever index is
// being shown.
long ContrastManualBackC::GetDisabledLong() {
  return DriverOf(*this).ContrastManualFront.GetLongValue(0);
}

bool ContrastAutoBackC::IsEnabled() {
  return DriverOf(*this).ContrastBackEnabled.GetLongValue(0) != 0;
}
ChoicePtr ContrastAutoBackC::BuildChoices() { return DriverOf(*this).ContrastAuto.GetChoices(); }
long ContrastAutoBackC::GetDisabledLong() {
  return DriverOf(*this).ContrastAutoFront.GetLongValue(0);
}

bool ContrastBackC::IsEnabled() { return DriverOf(*this).ContrastBackEnabled.GetLongValue(0) != 0; }
ChoicePtr ContrastBackC::BuildChoices() { return DriverOf(*this).Contrast.GetChoices(); }
// May be 0, the automatic code, when the front contrast is automatic.
long ContrastBackC::GetDisabledLong() { return DriverOf(*this).ContrastFront.GetLongValue(0); }

long ContrastBackC::GetLong(int index) {
  SDK_DRIVERC& d = DriverOf(*this);
  return ContrastOf(d.ContrastAutoBack, d.ContrastManualBack, index);
}

void ContrastBackC::SetLong(int index, long v) {
  SDK_DRIVERC& d = DriverOf(*this);
  SetContrastOf(*this, d.ContrastAutoBack, d.ContrastManualBack, index, v);
}

// While the back follows the front it shows the user's contrast.
std::string ContrastBackC::ValueToText(int index, long mask) {
  SDK_DRIVERC& d = DriverOf(*this);
  // The text comes from ContrastUser while GetDisabledLong takes its number from ContrastFront, so
  // a change to one source does not carry over to the other.
  if (d.ContrastBackEnabled.GetLongValue(0) == 0) return d.ContrastUser.ValueToText(index, mask);
  return LevelText(*this, d.ContrastManual.IsEnabled() && d.ContrastManualBack.IsEnabled(), index,
                   mask);
}

// ---------------------------------------------------------------- user contrast

bool ContrastAutoUserC::IsEnabled() { return DriverOf(*this).ContrastAuto.IsEnabled(); }
ChoicePtr ContrastAutoUserC::BuildChoices() { return tagutil::OffOnList(0); }

bool ContrastManualUserC::IsEnabled() { return DriverOf(*this).ContrastManual.IsEnabled(); }

// The range starts at 1 to keep 0 for automatic. A model maximum of 100 gives the default (100 +
// 1) / 2 = 50.
ChoicePtr ContrastManualUserC::BuildChoices() {
  return std::make_unique<SDKChoiceRangeC>(1, SideBrightnessContrastMax(*this), 1,
                                           ContrastMiddle(*this));
}

long ContrastManualUserC::GetDisabledLong() { return ContrastMiddle(*this); }

bool ContrastUserC::IsEnabled() { return DriverOf(*this).Contrast.IsEnabled(); }
ChoicePtr ContrastUserC::BuildChoices() { return DriverOf(*this).Contrast.GetChoices(); }
long ContrastUserC::GetDisabledLong() { return DriverOf(*this).Contrast.GetDisabledLong(); }

// The index is ignored and the first window answers for all, which fits SetLong writing the same
// value to every window.
long ContrastUserC::GetLong(int) {
  SDK_DRIVERC& d = DriverOf(*this);
  // The automatic switch counts only on a model that allows it through key 4101. On others the
  // manual level is reported even while the switch is set.
  if (d.GetModelLong(kModelUserContrastAuto, 0) != 0 && d.ContrastAutoUser.GetLongValue(0) != 0)
    return kSideBrightnessContrastAutomatic;
  return d.ContrastManualUser.GetLongValue(0);
}

// The two user tags notify the panel and the user preference themselves.
void ContrastUserC::SetLong(int, long v) {
  SDK_DRIVERC& d = DriverOf(*this);
  // At least one round is made, so index 0 is written even when the tag reports a count of 0.
  const int count = std::max(1, d.ContrastAutoUser.GetCount());
  if (v == kSideBrightnessContrastAutomatic) {
    // Only the switches are raised; the manual levels keep their numbers.
    for (int i = 0; i < count; ++i) d.ContrastAutoUser.SetLongValue(i, 1);
    return;
  }
  // Cleared in every window first, since GetLong would otherwise keep answering 0 on a model with
  // automatic user contrast.
  for (int i = 0; i < count; ++i) d.ContrastAutoUser.SetLongValue(i, 0);
  // The manual tag is asked for its own count, so the two tags need not have the same number of
  // windows.
  const int manualCount = std::max(1, d.ContrastManualUser.GetCount());
  for (int i = 0; i < manualCount; ++i) d.ContrastManualUser.SetLongValue(i, v);
}

std::string ContrastUserC::ValueToText(int index, long mask) {
  // "Auto" is given only for a mask of 0. With any other mask the base class formats the value,
  // the automatic 0 included.
  if (mask == 0 && GetLongValue(index) == kSideBrightnessContrastAutomatic)
    return Driver()->Translate("Auto");
  return SDKTagLongC::ValueToText(index, mask);
}
