// Brightness proxies and text enhancement tags. BrightnessEx and ContrastEx
// offer their targets' choices; until a target is chosen they take the
// kit's choice.
#include "tags/TextEnhancementTags.h"

#include <memory>
#include <vector>

#include "core/DriverMembers.h"
#include "core/SDK_DRIVERC.h"
#include "kit/choice.h"
#include "kit/driverbase.h"
#include "tags/TagSupport.h"

namespace {

constexpr long kModeHiSpeed = 2, kModeAdvanced2 = 3, kModeHardAdvanced2 = 4;
constexpr long kModeDlgOff = -1;
constexpr long kTextLevelMin = 1, kTextLevelMax = 255, kTextLevelDefault = 128;

const ModelCapabilities& Caps(const SDKTagBaseC& tag) { return MembersOf(tag).m_Caps; }

ChoicePtr OnOff(long def = 0) {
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

// The mode the driver settings keep; the model's default stands for it.
long StoredMode(const SDKTagBaseC& tag) { return Caps(tag).textEnhancedModeDefault; }

ChoicePtr TextLevelRange() {
  return std::make_unique<SDKChoiceRangeC>(kTextLevelMin, kTextLevelMax, 1, kTextLevelDefault);
}

// The feeder's list, which FilterEnhancedColor shares; the model's default is
// read once and kept for the process.
ChoicePtr EnhancedColorChoices(const SDKTagBaseC& tag) {
  static const long def = Caps(tag).enhancedColorFeederDefault;
  return OnOff(def);
}

}  // namespace

ChoicePtr FilterTextEnhancedExC::BuildChoices() { return OnOff(); }

// Saved only where it does not stand for BrightnessAuto.
bool FilterTextEnhancedExC::IsSaved() const {
  const ModelCapabilities& c = Caps(*this);
  return c.textEnhanceSupported && (c.autoBrightnessSupported || c.filterAscSupported);
}

ChoicePtr FilterTextEnhancedC::BuildChoices() { return OnOff(); }

// The stored mode, then the further modes the model has; the stored mode
// alone on a model with neither Hi-Speed nor Advanced II.
ChoicePtr FilterTextEnhancedModeC::BuildChoices() {
  const ModelCapabilities& c = Caps(*this);
  const long stored = StoredMode(*this);
  if (!c.hiSpeedSupported && !c.advanced2Supported)
    return std::make_unique<SDKChoiceOneLongC>(stored);
  std::vector<long> modes{stored};
  if (c.hiSpeedSupported) modes.push_back(kModeHiSpeed);
  if (c.advanced2Supported) modes.push_back(kModeAdvanced2);
  if (c.hardMode[0] && c.hardMode[2]) modes.push_back(kModeHardAdvanced2);
  return std::make_unique<SDKChoiceListLongC>(modes, stored);
}

std::string FilterTextEnhancedModeC::ChoiceToText(int n, long) {
  return Driver()->Translate(ModeText(GetChoices()->GetLong(static_cast<uint32_t>(n))));
}

ChoicePtr FilterTextEnhancedModeDlgC::BuildChoices() {
  const ModelCapabilities& c = Caps(*this);
  const long stored = StoredMode(*this);
  std::vector<LongItem> items{{kModeDlgOff, "None"}, {stored, ModeText(stored)}};
  if (c.advanced2Supported) items.push_back({kModeAdvanced2, ModeText(kModeAdvanced2)});
  if (c.hiSpeedSupported) items.push_back({kModeHiSpeed, ModeText(kModeHiSpeed)});
  return std::make_unique<SDKChoiceListLongC>(items, kModeDlgOff);
}

ChoicePtr FilterEnhancedColorFeederC::BuildChoices() { return EnhancedColorChoices(*this); }

long FilterEnhancedColorFeederC::GetDisabledLong() { return Caps(*this).enhancedColorDisabled; }

ChoicePtr FilterEnhancedColorFlatbedC::BuildChoices() {
  static const long def = Caps(*this).enhancedColorFlatbedDefault;
  return OnOff(def);
}

long FilterEnhancedColorFlatbedC::GetDisabledLong() { return Caps(*this).enhancedColorDisabled; }

ChoicePtr FilterEnhancedColorC::BuildChoices() { return EnhancedColorChoices(*this); }

long FilterEnhancedColorC::GetDisabledLong() { return Caps(*this).enhancedColorDisabled; }

ChoicePtr FilterEnhancedColorInternalC::BuildChoices() { return EnhancedColorChoices(*this); }

long FilterEnhancedColorInternalC::GetDisabledLong() { return Caps(*this).enhancedColorDisabled; }

ChoicePtr FilterIncreaseThinLineC::BuildChoices() { return OnOff(); }

ChoicePtr TextEnhanceBrightnessC::BuildChoices() { return TextLevelRange(); }

long TextEnhanceBrightnessC::GetDisabledLong() { return kTextLevelDefault; }

ChoicePtr TextEnhanceContrastC::BuildChoices() { return TextLevelRange(); }

long TextEnhanceContrastC::GetDisabledLong() { return kTextLevelDefault; }

ChoicePtr TextEnhanceContrastExtendedC::BuildChoices() { return TextLevelRange(); }

long TextEnhanceContrastExtendedC::GetDisabledLong() { return kTextLevelDefault; }

void TextEnhanceContrastExtendedC::ResolveIndexTags() {
  SDKTagLongC::ResolveIndexTags();
  SDK_DRIVERC& driver = DriverOf(*this);
  if (driver.FindPrivateTag(kPrivateNumber) != this) driver.RegisterPrivateTag(*this, kPrivateNumber);
}

ChoicePtr FilterAscC::BuildChoices() { return OnOff(); }

bool FilterAscC::IsSaved() const { return Caps(*this).filterAscSupported != 0; }

ChoicePtr FilterAscBrightnessC::BuildChoices() {
  const ModelCapabilities& c = Caps(*this);
  return std::make_unique<SDKChoiceRangeC>(c.filterAscBrightnessMin, c.filterAscBrightnessMax, 1,
                                           c.filterAscBrightnessDefault);
}

long FilterAscBrightnessC::GetDisabledLong() { return Caps(*this).filterAscBrightnessDisabled; }

bool FilterAscBrightnessC::IsSaved() const { return Caps(*this).filterAscSupported != 0; }
