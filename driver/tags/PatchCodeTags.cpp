// Patch code tags.
#include "tags/PatchCodeTags.h"

#include <memory>
#include <vector>

#include "kit/choice.h"

namespace {

constexpr long kAllPatchTypes = 0x3F;

}  // namespace

ChoicePtr PatchcodeEnableC::BuildChoices() {
  return std::make_unique<SDKChoiceListLongC>(std::vector<long>{0, 1}, 0);
}

ChoicePtr PatchOrientationC::BuildChoices() {
  return std::make_unique<SDKChoiceListLongC>(
      std::vector<LongItem>{
          {1, "0 degrees"}, {2, "90 degrees"}, {3, "180 degrees"}, {4, "270 degrees"}},
      1);
}

ChoicePtr DetectPatchTypeC::BuildChoices() {
  return std::make_unique<SDKChoiceAnyLongC>(kAllPatchTypes);
}
