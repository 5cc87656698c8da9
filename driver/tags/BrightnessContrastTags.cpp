// Brightness and contrast tags.
#include "tags/BrightnessContrastTags.h"

#include <memory>

#include "core/DriverMembers.h"
#include "kit/driverbase.h"
#include "tags/ImageFormatTags.h"

namespace {

// Brightness maximum and default, contrast maximum (model keys).
constexpr int32_t kModelBrightnessMax = 4000, kModelBrightnessDefault = 4002,
                  kModelContrastMax = 4100;
constexpr long kBrightnessAutomatic = -3, kBrightnessNoAutomatic = -2;

std::vector<const char*> WindowIndex(const SDKTagBaseC& tag, bool perWindow) {
  if (perWindow || tag.Driver()->SupportsMultiWindow()) return {"Window"};
  return {};
}

std::vector<const char*> BrightnessIndex(SDKTagBaseC& tag) {
  return WindowIndex(tag, MembersOf(tag).m_Caps.perWindowBrightness);
}

std::vector<const char*> ContrastIndex(SDKTagBaseC& tag) {
  return WindowIndex(tag, MembersOf(tag).m_Caps.perWindowContrast);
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
  const int imageClass = tagutil::CurrentImageClass(tag);
  if (imageClass < 0 || imageClass > 2) return nullptr;
  const AutoBrightnessRecord& r = MembersOf(tag).m_Caps.autoBrightness[imageClass];
  return r.enabled ? &r : nullptr;
}

}  // namespace

std::vector<const char*> BrightnessAutoC::GetIndexTags() { return BrightnessIndex(*this); }

ChoicePtr BrightnessAutoC::BuildChoices() {
  const AutoBrightnessRecord* r = AutoRecord(*this);
  if (!r) return std::make_unique<SDKChoiceOneLongC>(0);
  return std::make_unique<SDKChoiceRangeC>(r->minimum, r->maximum, 1, r->defaultValue);
}

std::vector<const char*> BrightnessManualC::GetIndexTags() { return BrightnessIndex(*this); }

ChoicePtr BrightnessManualC::BuildChoices() {
  return std::make_unique<SDKChoiceRangeC>(1, BrightnessMax(*this), 1, BrightnessDefault(*this));
}

long BrightnessManualC::GetDisabledLong() { return BrightnessDefault(*this); }

std::vector<const char*> BrightnessC::GetIndexTags() { return BrightnessIndex(*this); }

// -3 stands for automatic brightness, offered as BrightnessAuto offers 1.
ChoicePtr BrightnessC::BuildChoices() {
  const AutoBrightnessRecord* r = AutoRecord(*this);
  const long first = r ? r->minimum : 0, last = r ? r->maximum : 0;
  if (first != 0) return std::make_unique<SDKChoiceOneLongC>(kBrightnessAutomatic);
  const long def = r && r->defaultValue == 1 ? kBrightnessAutomatic : BrightnessDefault(*this);
  return std::make_unique<SDKChoiceRangeC>(
      last == 1 ? kBrightnessAutomatic : kBrightnessNoAutomatic, BrightnessMax(*this), 1, def);
}

std::vector<const char*> ContrastAutoC::GetIndexTags() { return ContrastIndex(*this); }

// Off while manual contrast is possible.
ChoicePtr ContrastAutoC::BuildChoices() { return std::make_unique<SDKChoiceRangeC>(0, 0, 1, 0); }

std::vector<const char*> ContrastManualC::GetIndexTags() { return ContrastIndex(*this); }

ChoicePtr ContrastManualC::BuildChoices() {
  return std::make_unique<SDKChoiceRangeC>(1, ContrastMax(*this), 1, ContrastDefault(*this));
}

long ContrastManualC::GetDisabledLong() { return ContrastDefault(*this); }

std::vector<const char*> ContrastC::GetIndexTags() { return ContrastIndex(*this); }

// 0 stands for automatic contrast, which ContrastAuto does not offer while
// manual contrast is possible.
ChoicePtr ContrastC::BuildChoices() {
  return std::make_unique<SDKChoiceRangeC>(1, ContrastMax(*this), 1, ContrastDefault(*this));
}
