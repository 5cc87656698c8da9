// Per-side brightness and contrast tags.
#include "tags/SideBrightnessTags.h"

#include <memory>
#include <vector>

#include "kit/choice.h"
#include "kit/driverbase.h"
#include "kit/translate.h"

namespace {

// The model's contrast maximum, and the kit's value when the model has none.
constexpr int32_t kModelContrastMax = 4100;
constexpr long kDefaultContrastMax = 255;

long ContrastMax(const SDKTagBaseC& tag) {
  return tag.Driver()->GetModelLong(kModelContrastMax, kDefaultContrastMax);
}

// The middle of the range: the default, and the value while disabled.
long ContrastMiddle(const SDKTagBaseC& tag) { return (ContrastMax(tag) + 1) / 2; }

ChoicePtr OffOn() { return std::make_unique<SDKChoiceListLongC>(std::vector<long>{0, 1}, 0); }

}  // namespace

ChoicePtr BrightnessBackEnabledC::BuildChoices() { return OffOn(); }

ChoicePtr ContrastBackEnabledC::BuildChoices() { return OffOn(); }

ChoicePtr ContrastAutoUserC::BuildChoices() { return OffOn(); }

ChoicePtr ContrastManualUserC::BuildChoices() {
  return std::make_unique<SDKChoiceRangeC>(1, ContrastMax(*this), 1, ContrastMiddle(*this));
}

long ContrastManualUserC::GetDisabledLong() { return ContrastMiddle(*this); }

std::string ContrastUserC::ValueToText(int index, long mask) {
  if (mask == 0 && GetLongValue(index) == 0) return kit::TranslateText("Auto");
  return SDKTagLongC::ValueToText(index, mask);
}
