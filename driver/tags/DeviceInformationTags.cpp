// Panel, counter and device information tags.
#include "tags/DeviceInformationTags.h"

#include <memory>
#include <string>
#include <vector>

#include "core/DriverMembers.h"
#include "core/SDK_DRIVERC.h"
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

// A panel that cannot be asked or told is no error of the application's
// tag call: the colour reads 0 and a set is dropped.
long StartButtonColorC::GetLongChecked(int index, bool) { return GetLong(index); }

long StartButtonColorC::GetLong(int) {
  try {
    return DriverOf(*this).GetStartButtonColor();
  } catch (int) {
    return 0;
  }
}

void StartButtonColorC::SetLong(int, long v) {
  try {
    DriverOf(*this).SetStartButtonColor(v);
  } catch (int) {
  }
}

std::string PanelStatusTextC::GetAscii() {
  try {
    const char* text = DriverOf(*this).GetPanelStatusText();
    return text ? text : "";
  } catch (int) {
    return "";
  }
}

void PanelStatusTextC::SetAscii(const std::string& text) {
  try {
    DriverOf(*this).SetPanelStatusText(text.c_str());
  } catch (int) {
  }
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
