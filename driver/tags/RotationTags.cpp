// Rotation and direction tags.
#include "tags/RotationTags.h"

#include <memory>
#include <vector>

#include "kit/choice.h"
#include "tags/TagSupport.h"

namespace {

constexpr long kAngleZero = 1;

ChoicePtr OnOff() { return std::make_unique<SDKChoiceListLongC>(std::vector<long>{0, 1}, 0); }

}  // namespace

ChoicePtr TagRotationPageC::BuildChoices() { return OnOff(); }

ChoicePtr RecognizeDirectionC::BuildChoices() { return OnOff(); }

ChoicePtr RecognizedAngleC::BuildChoices() {
  return std::make_unique<SDKChoiceListLongC>(std::vector<long>{0, 1, 2, 3, 4}, kAngleZero);
}

ChoicePtr LastPageSideC::BuildChoices() { return OnOff(); }
