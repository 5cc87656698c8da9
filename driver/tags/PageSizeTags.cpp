// Page size tags. The page width and length, the sizes with margin and the
// custom size offer any value on their current one (the kit's choice).
#include "tags/PageSizeTags.h"

#include <memory>
#include <string>
#include <vector>

#include "core/DriverMembers.h"
#include "kit/choice.h"
#include "tags/TagSupport.h"

namespace {

constexpr const char* kAutoDetection = "Auto-detection";

ChoicePtr OnOff() { return std::make_unique<SDKChoiceListLongC>(std::vector<long>{0, 1}, 0); }

}  // namespace

// "Auto-detection" leads the list while the model allows automatic size.
ChoicePtr PageSizeExC::BuildChoices() {
  std::vector<std::string> names;
  if (MembersOf(*this).m_Caps.autoSizeProhibited == 0) names.emplace_back(kAutoDetection);
  const std::string def = names.empty() ? std::string() : names.front();
  return std::make_unique<SDKChoiceListAsciiC>(names, def);
}

ChoicePtr CustomPageSizeC::BuildChoices() { return std::make_unique<SDKChoiceAnyAsciiC>(""); }

ChoicePtr AddPageSizeEnabledC::BuildChoices() { return OnOff(); }
ChoicePtr DeletePageSizeEnabledC::BuildChoices() { return OnOff(); }
ChoicePtr PageSizeLegalC::BuildChoices() { return OnOff(); }
ChoicePtr PageSizeRotatedC::BuildChoices() { return OnOff(); }
