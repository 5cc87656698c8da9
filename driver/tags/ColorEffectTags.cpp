// Colour emphasis, drop-out and colour effect tags.
#include "tags/ColorEffectTags.h"

#include <memory>
#include <utility>
#include <vector>

#include "core/DialogLibrary.h"
#include "core/DriverMembers.h"
#include "core/SDK_DRIVERC.h"
#include "core/ScopeExit.h"
#include "core/SettingMethods.h"
#include "kit/choice.h"
#include "kit/dialog.h"
#include "kit/driverbase.h"
#include "tags/DialogState.h"
#include "tags/ImageFormatTags.h"
#include "tags/TagSupport.h"
#include "tags/TagUtil.h"
#include "ui/window.h"

namespace {

// Sub-values of drop-out and emphasis: 1 red, 2 green, 3 blue, 4 custom.
constexpr long kRed = 1, kGreen = 2, kBlue = 3, kCustom = 4;
// The ISIS numbers that name an effect in a ColorEffect code.
constexpr long kDropOutNumber = 1410, kEmphasisNumber = 1823, kEmbossNumber = 1886;
// An effect code keeps the sub-value in the high half and the ISIS number in the low 16 bits. Red
// drop-out is 1 x 65536 + 1410 = 66946; shifting that right by 16 gives 1 back, and masking it
// with 0xFFFF gives 1410.
constexpr int kEffectShift = 16;
constexpr long kEffectTagMask = 0xFFFF;
constexpr long kRgbMax = 0xFFFFFF;
// The tolerance runs over the even numbers 6, 8, ... 358. A default has to lie on that grid, as 40
// does: 6 + 17 x 2.
constexpr long kRangeMin = 6, kRangeMax = 358, kRangeStep = 2, kRangeDefault = 40;

// SetLongForWindows' scopes: every front window, every back window.
constexpr int kFrontWindows = 1, kBackWindows = 2;
constexpr int kColourClass = 2;

// A colour page's colours are chosen in the main dialog's own controls:
// drop-out and emphasis are not offered there.
bool ColourPageInMainDialog(const SDKTagBaseC& tag) {
  // Both conditions must hold. A page of another image class keeps its effects in the dialog, and
  // a colour page keeps them whenever the set dialog is not shown.
  return tagutil::CurrentImageClass(tag) == kColourClass && tagutil::IsSetDialogShown(tag);
}

// The value of `base` as the application reads it in `window`, the window
// selection put back afterwards.
long InWindow(SDKTagBaseC& view, long window, SDKTagBaseC& base, int index) {
  // The selector lives until the function returns, and the return value is read before it is
  // destroyed, so the read still happens in the chosen window.
  WindowSelector selector(DriverOf(view));
  selector.Select(window);
  return base.GetLongValue(index);
}

// Stores the value; a change drops the chosen user preference.
void ColorEffectStoreNotifying(SDKTagLongC& tag, int index, long v) {
  // The calls name SDKTagLongC on purpose. ColorEmphasisC::GetLong hides the stored value behind a
  // drop-out colour, so it could not tell a real change, and a virtual SetLong would come straight
  // back here without end.
  const long before = tag.SDKTagLongC::GetLong(index);
  tag.SDKTagLongC::SetLong(index, v);
  if (v != before) DriverOf(tag).UserPreference.ClearSelection();
}

// The list depends on the model alone, not on the window, so the base tag and its front and back
// views can share it.
std::vector<LongItem> EmphasisItems(const ModelCapabilities& c) {
  std::vector<LongItem> items{{0, "None"}};
  if (c.emphasisRed) items.push_back({kRed, "Red Enhance"});
  if (c.emphasisGreen) items.push_back({kGreen, "Green Enhance"});
  if (c.emphasisBlue) items.push_back({kBlue, "Blue Enhance"});
  if (c.emphasisCustom) items.push_back({kCustom, "Custom"});
  return items;
}

ChoicePtr EmphasisChoices(const SDKTagBaseC& tag) {
  return std::make_unique<SDKChoiceListLongC>(EmphasisItems(CapsOf(tag)), 0);
}

// The drop-out colours of a side that supports drop-out; none otherwise.
std::vector<LongItem> DropOutItems(const ModelCapabilities& c, bool sideSupports) {
  // The empty list is a signal to DropOutChoices, which turns it into a single choice of 0, so
  // callers get a choice object for an unsupported side too.
  if (!sideSupports) return {};
  std::vector<LongItem> items{{0, "None"}, {kRed, "Red"}, {kGreen, "Green"}, {kBlue, "Blue"}};
  if (c.dropOutRgb) items.push_back({kCustom, "Custom"});
  return items;
}

ChoicePtr DropOutChoices(const ModelCapabilities& c, bool sideSupports) {
  std::vector<LongItem> items = DropOutItems(c, sideSupports);
  if (items.empty()) return std::make_unique<SDKChoiceOneLongC>(0);
  return std::make_unique<SDKChoiceListLongC>(items, 0);
}

// A negative window is a back window.
bool SideSupportsDropOut(const ModelCapabilities& c, long window) {
  // Window 0 counts as a front window along with the positive ones.
  return window < 0 ? c.dropOutBack : c.dropOutFront;
}

const char* EffectText(long code) {
  // Both tables are indexed by the sub-value. Entry 0 is a null placeholder that is not reached,
  // because the lookup below first checks for 1 to 4. Code 132482 splits into 2 and 1410 and gives
  // "Drop-out color Green".
  static const char* const kDropOut[] = {nullptr, "Drop-out color Red", "Drop-out color Green",
                                         "Drop-out color Blue", "Drop-out color Custom"};
  static const char* const kEmphasis[] = {nullptr, "Red Enhance", "Green Enhance", "Blue Enhance",
                                          "Custom color Enhance"};
  const long sub = code >> kEffectShift, number = code & kEffectTagMask;
  const bool effectTag =
      number == kDropOutNumber || number == kEmphasisNumber || number == kEmbossNumber;
  // A sub-value of 0 reads as no effect with a known effect number as well as with 0; with another
  // number it falls through to "unknown".
  if (sub == 0 && (number == 0 || effectTag)) return "None";
  if (sub >= kRed && sub <= kCustom) {
    if (number == kDropOutNumber) return kDropOut[sub];
    if (number == kEmphasisNumber) return kEmphasis[sub];
  }
  if (number == kEmbossNumber && sub == 1) return "Emboss Enhancement";
  return "unknown";
}

// No effect first, then each value other than the disabled one that the
// available effect tags offer, drop-out before emphasis before emboss.
ChoicePtr EffectChoices(SDK_DRIVERC& d) {
  std::vector<LongItem> items{{0, EffectText(0)}};
  for (const auto& [tag, number] :
       {std::pair<SDKTagBaseC*, long>{&d.DropOut, kDropOutNumber},
        std::pair<SDKTagBaseC*, long>{&d.ColorEmphasis, kEmphasisNumber},
        std::pair<SDKTagBaseC*, long>{&d.EmbossEnhance, kEmbossNumber}}) {
    // An effect that is disabled for the current window or model adds nothing to the list, so the
    // result can differ between a front and a back window.
    if (!tag->IsEnabled()) continue;
    const long disabled = tag->GetDisabledLong();
    ChoicePtr choices = tag->GetChoices();
    for (size_t i = 0; i < choices->Count(); ++i) {
      const long v = choices->GetLong(i);
      // The disabled value stands for the effect being off, which the first item already covers
      // for the three effects together.
      if (v == disabled) continue;
      // Custom drop-out, for example, becomes 4 x 65536 + 1410 = 263554, the form that
      // ColorEffectC::SetLong takes apart again.
      const long code = (v << kEffectShift) + number;
      items.push_back({code, EffectText(code)});
    }
  }
  return std::make_unique<SDKChoiceListLongC>(items, 0);
}

uint32_t WhileRgbDropOut(const SDKTagBaseC& tag) {
  return CapsOf(tag).dropOutRgb ? tag.Row().twain : 0;
}

}  // namespace

ChoicePtr ColorEmphasisC::BuildChoices() { return EmphasisChoices(*this); }
ChoicePtr ColorEmphasisFrontC::BuildChoices() { return EmphasisChoices(*this); }
ChoicePtr ColorEmphasisBackC::BuildChoices() { return EmphasisChoices(*this); }

bool ColorEmphasisC::IsEnabled() {
  if (ColourPageInMainDialog(*this)) return false;
  const ModelCapabilities& c = CapsOf(*this);
  // A custom colour alone does not enable the tag: one of the three fixed colours is needed.
  return c.emphasisRed || c.emphasisGreen || c.emphasisBlue;
}

long ColorEmphasisC::GetLong(int index) {
  // The stored emphasis is hidden, not erased. With emphasis 2 stored, a drop-out of 1 makes this
  // read 0, and setting drop-out back to 0 brings the 2 back.
  if (DriverOf(*this).DropOut.GetLongValue(index) != 0) return 0;
  return SDKTagLongC::GetLong(index);
}

void ColorEmphasisC::SetLong(int index, long v) { ColorEffectStoreNotifying(*this, index, v); }

void ColorEmphasisC::RestoreValue() {
  // The lambda names the base class's RestoreValue, since an unqualified call would enter this
  // override again.
  tagutil::RestoreNotifying(*this, [this] { SDKTagLongC::RestoreValue(); }, {});
}

bool ColorEmphasisFrontC::IsEnabled() { return DriverOf(*this).ColorEmphasis.IsEnabled(); }
bool ColorEmphasisBackC::IsEnabled() { return DriverOf(*this).ColorEmphasis.IsEnabled(); }
long ColorEmphasisFrontC::GetDisabledLong() { return DriverOf(*this).ColorEmphasis.GetDisabledLong(); }
long ColorEmphasisBackC::GetDisabledLong() { return DriverOf(*this).ColorEmphasis.GetDisabledLong(); }

long ColorEmphasisFrontC::GetLong(int index) {
  SDK_DRIVERC& d = DriverOf(*this);
  // The front window is worked out from the current selection before InWindow changes it. This
  // view keeps no value of its own: reads and sets both go to ColorEmphasis.
  return InWindow(*this, d.GetFrontWindow(d.ColorEmphasis), d.ColorEmphasis, index);
}

long ColorEmphasisBackC::GetLong(int index) {
  SDK_DRIVERC& d = DriverOf(*this);
  return InWindow(*this, d.GetBackWindow(d.ColorEmphasis), d.ColorEmphasis, index);
}

void ColorEmphasisFrontC::SetLong(int index, long v) {
  SDK_DRIVERC& d = DriverOf(*this);
  d.SetLongForWindows(d.ColorEmphasis, index, v, kFrontWindows);
}

void ColorEmphasisBackC::SetLong(int index, long v) {
  SDK_DRIVERC& d = DriverOf(*this);
  d.SetLongForWindows(d.ColorEmphasis, index, v, kBackWindows);
}

bool DropOutC::IsEnabled() {
  if (ColourPageInMainDialog(*this)) return false;
  // The base tag follows the side of the selected window, while the Front and Back views below
  // test their fixed side whichever window is selected.
  return SideSupportsDropOut(CapsOf(*this), CurrentWindow());
}

void DropOutC::SetLong(int index, long v) { ColorEffectStoreNotifying(*this, index, v); }

bool DropOutFrontC::IsEnabled() {
  return !ColourPageInMainDialog(*this) && CapsOf(*this).dropOutFront;
}
bool DropOutBackC::IsEnabled() {
  return !ColourPageInMainDialog(*this) && CapsOf(*this).dropOutBack;
}

long DropOutFrontC::GetLong(int index) {
  SDK_DRIVERC& d = DriverOf(*this);
  return InWindow(*this, d.GetFrontWindow(d.DropOut), d.DropOut, index);
}

long DropOutBackC::GetLong(int index) {
  SDK_DRIVERC& d = DriverOf(*this);
  return InWindow(*this, d.GetBackWindow(d.DropOut), d.DropOut, index);
}

void DropOutC::RestoreValue() {
  tagutil::RestoreNotifying(*this, [this] { SDKTagLongC::RestoreValue(); }, {});
}

void DropOutFrontC::SetLong(int index, long v) {
  SDK_DRIVERC& d = DriverOf(*this);
  d.SetLongForWindows(d.DropOut, index, v, kFrontWindows);
}

void DropOutBackC::SetLong(int index, long v) {
  SDK_DRIVERC& d = DriverOf(*this);
  d.SetLongForWindows(d.DropOut, index, v, kBackWindows);
}

ChoicePtr DropOutC::BuildChoices() {
  const ModelCapabilities& c = CapsOf(*this);
  // The same side test as in IsEnabled decides the list, so a window whose side cannot drop out
  // has 0 as its only choice.
  return DropOutChoices(c, SideSupportsDropOut(c, CurrentWindow()));
}

ChoicePtr DropOutFrontC::BuildChoices() {
  const ModelCapabilities& c = CapsOf(*this);
  return DropOutChoices(c, c.dropOutFront);
}

ChoicePtr DropOutBackC::BuildChoices() {
  const ModelCapabilities& c = CapsOf(*this);
  return DropOutChoices(c, c.dropOutBack);
}

ChoicePtr ColorEffectTitleC::BuildChoices() { return std::make_unique<SDKChoiceOneLongC>(0); }

std::string ColorEffectTitleC::ChoiceToText(int, long) {
  return Driver()->Translate("Drop-out color");
}

ChoicePtr ColorEffectC::BuildChoices() { return EffectChoices(DriverOf(*this)); }

bool ColorEffectC::IsEnabled() {
  constexpr long kColourEffectsMask = 0x4;
  if (ColourPageInMainDialog(*this)) return false;
  return DriverOf(*this).DisableTags.IsAllowed(kColourEffectsMask);
}

// Drop-out before emphasis before emboss: the first one set is the effect.
long ColorEffectC::GetLong(int) {
  SDK_DRIVERC& d = DriverOf(*this);
  for (const auto& [tag, number] :
       {std::pair<SDKTagBaseC*, long>{&d.DropOut, kDropOutNumber},
        std::pair<SDKTagBaseC*, long>{&d.ColorEmphasis, kEmphasisNumber},
        std::pair<SDKTagBaseC*, long>{&d.EmbossEnhance, kEmbossNumber}}) {
    // The index is ignored and each effect is read at 0 in the current window. Blue drop-out gives
    // 3 x 65536 + 1410 = 198018, and a later effect is not looked at once one is found.
    const long v = tag->GetLong(0);
    if (v != 0) return (v << kEffectShift) + number;
  }
  return 0;
}

void ColorEffectC::SetForWindows(int index, long v, int scope) {
  Asked asked;
  // The answer lives on this call's stack and is shared through the member, so the SetLong calls
  // for the single windows find it. ScopeExit clears the pointer on every way out, so it does not
  // outlive the answer it points to.
  m_pAsked = &asked;
  ScopeExit done([this] { m_pAsked = nullptr; });
  DriverOf(*this).SetLongForWindows(*this, index, v, scope);
}

void ColorEffectC::SetLong(int, long v) {
  SDK_DRIVERC& d = DriverOf(*this);
  // The sub-value is masked after the shift, so higher bits of the code are dropped.
  const long number = v & kEffectTagMask, sub = (v >> kEffectShift) & kEffectTagMask;
  const bool custom = sub == kCustom && (number == kDropOutNumber || number == kEmphasisNumber);
  const long window = CurrentWindow();
  // A custom colour chosen in a dialog is asked for: once for all the
  // windows a set reaches (the main and the first front and back window
  // would each ask again, and a repeat within a second is refused); the
  // windows beyond keep the colour they have.
  if (custom && kit::IsDialogRunning(&d) && window >= -1 && window <= 1) {
    Asked own;
    // A SetLong that does not come through SetForWindows has no shared answer and uses its own, so
    // it asks for itself alone.
    Asked& asked = m_pAsked ? *m_pAsked : own;
    if (!asked.asked) {
      // The mark is set whatever the dialog returns, so a cancelled dialog is not opened again for
      // the next window of the same set.
      asked.asked = true;
      // The dialog starts from the colour and tolerance of the first window that asks, and its
      // answer then serves the other windows of the set.
      asked.colour = d.DropOutRGB.GetLong(0);
      asked.range = d.DropOutRange.GetLong(0);
      asked.result =
          ShowColorDialog(d, ui::GetForegroundWindow(), nullptr, asked.colour, asked.range);
    }
    // Not chosen: nothing changes.
    if (asked.result != 0) return;
    // SetLong writes only the selected window, as the surrounding set visits the windows itself;
    // SetLongValue would spread each part over the windows again. Drop-out must go to 0 for a
    // custom emphasis, or ColorEmphasis would read 0.
    d.DropOut.SetLong(0, number == kDropOutNumber ? kCustom : 0);
    d.ColorEmphasis.SetLong(0, number == kEmphasisNumber ? kCustom : 0);
    d.EmbossEnhance.SetLong(0, 0);
    // Custom drop-out and custom emphasis share this one colour and tolerance.
    d.DropOutRGB.SetLong(0, asked.colour);
    d.DropOutRange.SetLong(0, asked.range);
    return;
  }
  // A colour not chosen in this set's dialog is not taken in its other
  // windows either.
  if (custom && m_pAsked && m_pAsked->asked && m_pAsked->result != 0) return;
  // The plain path writes all three tags so that the old effect does not linger. Code 132895 is 2
  // x 65536 + 1823: drop-out becomes 0, emphasis 2 and emboss 0. A custom code arriving here
  // leaves the stored colour and tolerance alone.
  d.DropOut.SetLong(0, number == kDropOutNumber ? sub : 0);
  d.ColorEmphasis.SetLong(0, number == kEmphasisNumber ? sub : 0);
  d.EmbossEnhance.SetLong(0, number == kEmbossNumber ? 1 : 0);
}

ChoicePtr ColorEffectFrontC::BuildChoices() { return EffectChoices(DriverOf(*this)); }
bool ColorEffectFrontC::IsEnabled() { return DriverOf(*this).ColorEffect.IsEnabled(); }

long ColorEffectFrontC::GetLong(int index) {
  SDK_DRIVERC& d = DriverOf(*this);
  long v = 0;
  // The front window is found before the switch, and the code is read inside it, because
  // ColorEffect builds its value from the tags of the selected window.
  WithWindow(d.GetFrontWindow(d.ColorEffect), [&] { v = d.ColorEffect.GetLong(index); });
  return v;
}

void ColorEffectFrontC::SetLong(int index, long v) {
  // Going through SetForWindows makes the front windows share one colour dialog answer; calling
  // SetLongForWindows directly would leave each window to ask for itself.
  DriverOf(*this).ColorEffect.SetForWindows(index, v, 1);
}

ChoicePtr ColorEffectBackC::BuildChoices() { return EffectChoices(DriverOf(*this)); }
bool ColorEffectBackC::IsEnabled() { return DriverOf(*this).ColorEffect.IsEnabled(); }

long ColorEffectBackC::GetLong(int index) {
  SDK_DRIVERC& d = DriverOf(*this);
  long v = 0;
  WithWindow(d.GetBackWindow(d.ColorEffect), [&] { v = d.ColorEffect.GetLong(index); });
  return v;
}

void ColorEffectBackC::SetLong(int index, long v) {
  // As for the front view, the shared answer depends on SetForWindows; scope 2 limits the set to
  // back windows.
  DriverOf(*this).ColorEffect.SetForWindows(index, v, 2);
}

// The model's default is read once and kept for the process.
ChoicePtr EmbossEnhanceC::BuildChoices() {
  static const long def = CapsOf(*this).embossDefault;
  return tagutil::OffOnList(def);
}

bool EmbossEnhanceC::IsEnabled() { return CapsOf(*this).embossSupported != 0; }

long EmbossEnhanceC::GetDisabledLong() { return CapsOf(*this).embossDisabled; }

bool EmbossEnhanceC::IsSaved() const { return CapsOf(*this).embossSupported != 0; }

uint32_t EmbossEnhanceC::GetTwainCapability() {
  return CapsOf(*this).embossSupported ? Row().twain : 0;
}

ChoicePtr DropOutRGBC::BuildChoices() {
  // Each 24-bit colour from 0 to 16777215 is allowed, with black as the default.
  return std::make_unique<SDKChoiceRangeC>(0, kRgbMax, 1, 0);
}

uint32_t DropOutRGBC::GetTwainCapability() { return WhileRgbDropOut(*this); }

bool DropOutRGBC::IsEnabled() { return CapsOf(*this).dropOutRgb != 0; }

void DropOutRGBC::RestoreValue() {
  tagutil::RestoreNotifying(*this, [this] { SDKTagLongC::RestoreValue(); }, {});
}

bool DropOutRangeC::IsEnabled() {
  const ModelCapabilities& c = CapsOf(*this);
  // The tolerance also belongs to a custom emphasis, so either ability enables it, whereas the
  // colour tag needs custom drop-out.
  return c.dropOutRgb || c.emphasisCustom;
}

void DropOutRangeC::RestoreValue() {
  tagutil::RestoreNotifying(*this, [this] { SDKTagLongC::RestoreValue(); }, {});
}

ChoicePtr DropOutRangeC::BuildChoices() {
  return std::make_unique<SDKChoiceRangeC>(kRangeMin, kRangeMax, kRangeStep, kRangeDefault);
}

// The capability is reported by custom drop-out alone, so a model with only custom emphasis
// enables the tag but returns 0 here.
uint32_t DropOutRangeC::GetTwainCapability() { return WhileRgbDropOut(*this); }

ChoicePtr CustomDropoutDialogFrontEnabledC::BuildChoices() { return tagutil::OffOnList(); }
ChoicePtr CustomDropoutDialogBackEnabledC::BuildChoices() { return tagutil::OffOnList(); }
ChoicePtr TransparencyTypeC::BuildChoices() { return tagutil::OffOnList(); }

bool CustomDropoutDialogFrontEnabledC::IsEnabled() {
  SDK_DRIVERC& d = DriverOf(*this);
  // The per-side views are read instead of the base tags, so the front button follows the front
  // window even while a back window is selected.
  return d.DropOutFront.GetLongValue(0) == kCustom ||
         d.ColorEmphasisFront.GetLongValue(0) == kCustom;
}

bool CustomDropoutDialogBackEnabledC::IsEnabled() {
  SDK_DRIVERC& d = DriverOf(*this);
  return d.DropOutBack.GetLongValue(0) == kCustom ||
         d.ColorEmphasisBack.GetLongValue(0) == kCustom;
}

// A change of window 0's value drops the chosen user preference.
void TransparencyTypeC::SetLong(int index, long v) {
  // The comparison has to come before the store, since afterwards the old value would be gone.
  if (v != SDKTagLongC::GetLong(0)) DriverOf(*this).UserPreference.ClearSelection();
  SDKTagLongC::SetLong(index, v);
}

bool TransparencyTypeC::IsEnabled() {
  constexpr int kBiLevelClass = 0;
  SDK_DRIVERC& d = DriverOf(*this);
  return d.IsTwainBridge() &&
         (tagutil::CurrentImageClass(*this) == kBiLevelClass || d.DetectPageType.GetLongValue(0) != 0);
}

// The settings of every window change together when the main window is set.
void ColorEmphasisC::SetLongValue(int index, long v) {
  // SetLong stores for the selected window only; this entry point is what carries a value to the
  // others.
  DriverOf(*this).SetLongForWindows(*this, index, v);
}
void DropOutC::SetLongValue(int index, long v) { DriverOf(*this).SetLongForWindows(*this, index, v); }
void DropOutRGBC::SetLongValue(int index, long v) {
  DriverOf(*this).SetLongForWindows(*this, index, v);
}
void DropOutRangeC::SetLongValue(int index, long v) {
  DriverOf(*this).SetLongForWindows(*this, index, v);
}
void EmbossEnhanceC::SetLongValue(int index, long v) {
  DriverOf(*this).SetLongForWindows(*this, index, v);
}
void CustomDropoutDialogFrontEnabledC::SetLongValue(int index, long v) {
  DriverOf(*this).SetLongForWindows(*this, index, v);
}
void CustomDropoutDialogBackEnabledC::SetLongValue(int index, long v) {
  DriverOf(*this).SetLongForWindows(*this, index, v);
}
