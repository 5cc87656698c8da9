// Colour emphasis, drop-out and colour effect tags.
#include "tags/ColorEffectTags.h"

#include <memory>
#include <utility>
#include <vector>

#include "core/DialogLibrary.h"
#include "core/DriverMembers.h"
#include "core/SDK_DRIVERC.h"
#include "core/ScopeExit.h"
#include "kit/choice.h"
#include "kit/dialog.h"
#include "kit/driverbase.h"
#include "tags/TagSupport.h"
#include "tags/TagUtil.h"
#include "ui/window.h"

namespace {

// Sub-values of drop-out and emphasis: 1 red, 2 green, 3 blue, 4 custom.
constexpr long kRed = 1, kGreen = 2, kBlue = 3, kCustom = 4;
// The ISIS numbers that name an effect in a ColorEffect code.
constexpr long kDropOutNumber = 1410, kEmphasisNumber = 1823, kEmbossNumber = 1886;
constexpr int kEffectShift = 16;
constexpr long kEffectTagMask = 0xFFFF;
constexpr long kRgbMax = 0xFFFFFF;
constexpr long kRangeMin = 6, kRangeMax = 358, kRangeStep = 2, kRangeDefault = 40;

const ModelCapabilities& Caps(const SDKTagBaseC& tag) { return MembersOf(tag).m_Caps; }

std::vector<LongItem> EmphasisItems(const ModelCapabilities& c) {
  std::vector<LongItem> items{{0, "None"}};
  if (c.emphasisRed) items.push_back({kRed, "Red Enhance"});
  if (c.emphasisGreen) items.push_back({kGreen, "Green Enhance"});
  if (c.emphasisBlue) items.push_back({kBlue, "Blue Enhance"});
  if (c.emphasisCustom) items.push_back({kCustom, "Custom"});
  return items;
}

ChoicePtr EmphasisChoices(const SDKTagBaseC& tag) {
  return std::make_unique<SDKChoiceListLongC>(EmphasisItems(Caps(tag)), 0);
}

// The drop-out colours of a side that supports drop-out; none otherwise.
std::vector<LongItem> DropOutItems(const ModelCapabilities& c, bool sideSupports) {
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
  return window < 0 ? c.dropOutBack : c.dropOutFront;
}

const char* EffectText(long code) {
  static const char* const kDropOut[] = {nullptr, "Drop-out color Red", "Drop-out color Green",
                                         "Drop-out color Blue", "Drop-out color Custom"};
  static const char* const kEmphasis[] = {nullptr, "Red Enhance", "Green Enhance", "Blue Enhance",
                                          "Custom color Enhance"};
  const long sub = code >> kEffectShift, number = code & kEffectTagMask;
  const bool effectTag =
      number == kDropOutNumber || number == kEmphasisNumber || number == kEmbossNumber;
  if (sub == 0 && (number == 0 || effectTag)) return "None";
  if (sub >= kRed && sub <= kCustom) {
    if (number == kDropOutNumber) return kDropOut[sub];
    if (number == kEmphasisNumber) return kEmphasis[sub];
  }
  if (number == kEmbossNumber && sub == 1) return "Emboss Enhancement";
  return "unknown";
}

// No effect first, then each effect the model offers in the window's side.
ChoicePtr EffectChoices(const ModelCapabilities& c, long window) {
  std::vector<LongItem> items{{0, EffectText(0)}};
  auto add = [&items](long sub, long number) {
    const long code = (sub << kEffectShift) + number;
    items.push_back({code, EffectText(code)});
  };
  for (const LongItem& d : DropOutItems(c, SideSupportsDropOut(c, window)))
    if (d.value != 0) add(d.value, kDropOutNumber);
  if (c.emphasisRed || c.emphasisGreen || c.emphasisBlue)
    for (const LongItem& e : EmphasisItems(c))
      if (e.value != 0) add(e.value, kEmphasisNumber);
  if (c.embossSupported)
    for (long v : {0L, 1L})
      if (v != c.embossDisabled) add(v, kEmbossNumber);
  return std::make_unique<SDKChoiceListLongC>(items, 0);
}

uint32_t WhileRgbDropOut(const SDKTagBaseC& tag) {
  return Caps(tag).dropOutRgb ? tag.Row().twain : 0;
}

}  // namespace

ChoicePtr ColorEmphasisC::BuildChoices() { return EmphasisChoices(*this); }
ChoicePtr ColorEmphasisFrontC::BuildChoices() { return EmphasisChoices(*this); }
ChoicePtr ColorEmphasisBackC::BuildChoices() { return EmphasisChoices(*this); }

ChoicePtr DropOutC::BuildChoices() {
  const ModelCapabilities& c = Caps(*this);
  return DropOutChoices(c, SideSupportsDropOut(c, CurrentWindow()));
}

ChoicePtr DropOutFrontC::BuildChoices() {
  const ModelCapabilities& c = Caps(*this);
  return DropOutChoices(c, c.dropOutFront);
}

ChoicePtr DropOutBackC::BuildChoices() {
  const ModelCapabilities& c = Caps(*this);
  return DropOutChoices(c, c.dropOutBack);
}

ChoicePtr ColorEffectTitleC::BuildChoices() { return std::make_unique<SDKChoiceOneLongC>(0); }

std::string ColorEffectTitleC::ChoiceToText(int, long) {
  return Driver()->Translate("Drop-out color");
}

ChoicePtr ColorEffectC::BuildChoices() { return EffectChoices(Caps(*this), CurrentWindow()); }

// Drop-out before emphasis before emboss: the first one set is the effect.
long ColorEffectC::GetLong(int) {
  SDK_DRIVERC& d = DriverOf(*this);
  for (const auto& [tag, number] :
       {std::pair<SDKTagBaseC*, long>{&d.DropOut, kDropOutNumber},
        std::pair<SDKTagBaseC*, long>{&d.ColorEmphasis, kEmphasisNumber},
        std::pair<SDKTagBaseC*, long>{&d.EmbossEnhance, kEmbossNumber}}) {
    const long v = tag->GetLong(0);
    if (v != 0) return (v << kEffectShift) + number;
  }
  return 0;
}

void ColorEffectC::SetForWindows(int index, long v, int scope) {
  Asked asked;
  m_pAsked = &asked;
  ScopeExit done([this] { m_pAsked = nullptr; });
  DriverOf(*this).SetLongForWindows(*this, index, v, scope);
}

void ColorEffectC::SetLong(int, long v) {
  SDK_DRIVERC& d = DriverOf(*this);
  const long number = v & kEffectTagMask, sub = (v >> kEffectShift) & kEffectTagMask;
  const bool custom = sub == kCustom && (number == kDropOutNumber || number == kEmphasisNumber);
  const long window = CurrentWindow();
  // A custom colour chosen in a dialog is asked for: once for all the
  // windows a set reaches (the main and the first front and back window
  // would each ask again, and a repeat within a second is refused); the
  // windows beyond keep the colour they have.
  if (custom && kit::IsDialogRunning(&d) && window >= -1 && window <= 1) {
    Asked own;
    Asked& asked = m_pAsked ? *m_pAsked : own;
    if (!asked.asked) {
      asked.asked = true;
      asked.colour = d.DropOutRGB.GetLong(0);
      asked.range = d.DropOutRange.GetLong(0);
      asked.result =
          ShowColorDialog(d, ui::GetForegroundWindow(), nullptr, asked.colour, asked.range);
    }
    // Not chosen: nothing changes.
    if (asked.result != 0) return;
    d.DropOut.SetLong(0, number == kDropOutNumber ? kCustom : 0);
    d.ColorEmphasis.SetLong(0, number == kEmphasisNumber ? kCustom : 0);
    d.EmbossEnhance.SetLong(0, 0);
    d.DropOutRGB.SetLong(0, asked.colour);
    d.DropOutRange.SetLong(0, asked.range);
    return;
  }
  // A colour not chosen in this set's dialog is not taken in its other
  // windows either.
  if (custom && m_pAsked && m_pAsked->asked && m_pAsked->result != 0) return;
  d.DropOut.SetLong(0, number == kDropOutNumber ? sub : 0);
  d.ColorEmphasis.SetLong(0, number == kEmphasisNumber ? sub : 0);
  d.EmbossEnhance.SetLong(0, number == kEmbossNumber ? 1 : 0);
}

ChoicePtr ColorEffectFrontC::BuildChoices() { return EffectChoices(Caps(*this), CurrentWindow()); }

long ColorEffectFrontC::GetLong(int index) {
  SDK_DRIVERC& d = DriverOf(*this);
  long v = 0;
  WithWindow(d.GetFrontWindow(d.ColorEffect), [&] { v = d.ColorEffect.GetLong(index); });
  return v;
}

void ColorEffectFrontC::SetLong(int index, long v) {
  DriverOf(*this).ColorEffect.SetForWindows(index, v, 1);
}

ChoicePtr ColorEffectBackC::BuildChoices() { return EffectChoices(Caps(*this), CurrentWindow()); }

long ColorEffectBackC::GetLong(int index) {
  SDK_DRIVERC& d = DriverOf(*this);
  long v = 0;
  WithWindow(d.GetBackWindow(d.ColorEffect), [&] { v = d.ColorEffect.GetLong(index); });
  return v;
}

void ColorEffectBackC::SetLong(int index, long v) {
  DriverOf(*this).ColorEffect.SetForWindows(index, v, 2);
}

// The model's default is read once and kept for the process.
ChoicePtr EmbossEnhanceC::BuildChoices() {
  static const long def = Caps(*this).embossDefault;
  return tagutil::OffOnList(def);
}

long EmbossEnhanceC::GetDisabledLong() { return Caps(*this).embossDisabled; }

bool EmbossEnhanceC::IsSaved() const { return Caps(*this).embossSupported != 0; }

uint32_t EmbossEnhanceC::GetTwainCapability() {
  return Caps(*this).embossSupported ? Row().twain : 0;
}

ChoicePtr DropOutRGBC::BuildChoices() {
  return std::make_unique<SDKChoiceRangeC>(0, kRgbMax, 1, 0);
}

uint32_t DropOutRGBC::GetTwainCapability() { return WhileRgbDropOut(*this); }

ChoicePtr DropOutRangeC::BuildChoices() {
  return std::make_unique<SDKChoiceRangeC>(kRangeMin, kRangeMax, kRangeStep, kRangeDefault);
}

uint32_t DropOutRangeC::GetTwainCapability() { return WhileRgbDropOut(*this); }

ChoicePtr CustomDropoutDialogFrontEnabledC::BuildChoices() { return tagutil::OffOnList(); }
ChoicePtr CustomDropoutDialogBackEnabledC::BuildChoices() { return tagutil::OffOnList(); }
ChoicePtr TransparencyTypeC::BuildChoices() { return tagutil::OffOnList(); }
