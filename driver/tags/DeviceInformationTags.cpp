// Panel, counter and device information tags.
#include "tags/DeviceInformationTags.h"

#include <memory>
#include <string>
#include <vector>

#include "core/DriverMembers.h"
#include "core/DeviceCommands.h"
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

bool ScannerPanelCounterC::IsEnabled() {
  return MembersOf(*this).m_Caps.panelCounter.available != 0;
}

ChoicePtr ScannerPanelCounterC::BuildChoices() {
  return CounterRange(MembersOf(*this).m_Caps.panelCounter);
}

long ScannerPanelCounterC::GetDisabledLong() {
  return MembersOf(*this).m_Caps.panelCounter.disabledValue;
}

long ScannerPanelCounterC::GetLong(int) {
  try {
    PanelKeyState panel;
    const PanelKeyState* read = DriverOf(*this).GetReadPanel(&panel);
    return read ? static_cast<long>(read->PanelCounter) : 0;
  } catch (int) {
    return 0;
  }
}

void ScannerPanelCounterC::WriteCounter(long v) {
  try {
    DriverOf(*this).Send(kPanelItemPanelCounter, 0, static_cast<uint32_t>(v));
  } catch (int) {
    // A counter the device does not take keeps its old count.
  }
}

bool ScannerTotalCounterC::IsEnabled() {
  return MembersOf(*this).m_Caps.totalCounter.available != 0;
}

ChoicePtr ScannerTotalCounterC::BuildChoices() {
  return CounterRange(MembersOf(*this).m_Caps.totalCounter);
}

long ScannerTotalCounterC::GetDisabledLong() {
  return MembersOf(*this).m_Caps.totalCounter.disabledValue;
}

// The total count is the service page's count of fed pages.
long ScannerTotalCounterC::GetLong(int) {
  ServiceDataInfo info;
  if (DriverOf(*this).GetServiceData(&info) == 0) return 0;
  return static_cast<long>(info.PaperSupply);
}

void ScannerTotalCounterC::WriteCounter(long v) {
  SDK_DRIVERC& driver = DriverOf(*this);
  ServiceDataInfo info;
  if (driver.GetServiceData(&info) == 0) return;
  info.PaperSupply = static_cast<uint32_t>(v);
  driver.SetServiceData(&info);
}

ChoicePtr ScannerConnectedC::BuildChoices() {
  return std::make_unique<SDKChoiceListLongC>(std::vector<long>{0, 1}, 1);
}

ChoicePtr LongPaperModeC::BuildChoices() {
  return std::make_unique<SDKChoiceListLongC>(std::vector<long>{0, 1}, 0);
}
