// Panel, counter and device information tags.
#include "tags/DeviceInformationTags.h"

#include <memory>
#include <vector>

#include "core/DriverMembers.h"
#include "kit/choice.h"
#include "tags/TagSupport.h"

namespace {

ChoicePtr CounterRange(const RangeCapability& counter) {
  return std::make_unique<SDKChoiceRangeC>(counter.minimum, counter.maximum, counter.step,
                                           counter.defaultValue);
}

}  // namespace

ChoicePtr StartButtonColorC::BuildChoices() {
  return std::make_unique<SDKChoiceListLongC>(std::vector<long>{1, 2}, 1);
}

ChoicePtr ScannerPanelCounterC::BuildChoices() {
  return CounterRange(MembersOf(*this).m_Caps.panelCounter);
}

long ScannerPanelCounterC::GetDisabledLong() {
  return MembersOf(*this).m_Caps.panelCounter.disabledValue;
}

ChoicePtr ScannerTotalCounterC::BuildChoices() {
  return CounterRange(MembersOf(*this).m_Caps.totalCounter);
}

long ScannerTotalCounterC::GetDisabledLong() {
  return MembersOf(*this).m_Caps.totalCounter.disabledValue;
}

ChoicePtr ScannerConnectedC::BuildChoices() {
  return std::make_unique<SDKChoiceListLongC>(std::vector<long>{0, 1}, 1);
}

ChoicePtr LongPaperModeC::BuildChoices() {
  return std::make_unique<SDKChoiceListLongC>(std::vector<long>{0, 1}, 0);
}
