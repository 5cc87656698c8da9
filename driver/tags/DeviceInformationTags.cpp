// Panel, counter and device information tags.
#include "tags/DeviceInformationTags.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/DeviceCommands.h"
#include "core/DriverMembers.h"
#include "core/SDK_DRIVERC.h"
#include "kit/choice.h"
#include "platform/module.h"
#include "platform/version.h"
#include "tags/TagSupport.h"
#include "tags/TagUtil.h"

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

int ScannerPanelCounterC::WriteCounter(long v) {
  try {
    DriverOf(*this).Send(kPanelItemPanelCounter, 0, static_cast<uint32_t>(v));
    return 0;
  } catch (int code) {
    return code;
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

int ScannerTotalCounterC::WriteCounter(long v) {
  SDK_DRIVERC& driver = DriverOf(*this);
  try {
    ServiceDataInfo info;
    driver.ReadServicePage(&info);
    info.PaperSupply = static_cast<uint32_t>(v);
    driver.WriteServicePage(info);
    return 0;
  } catch (int code) {
    return code;
  }
}

ChoicePtr ScannerConnectedC::BuildChoices() {
  return std::make_unique<SDKChoiceListLongC>(std::vector<long>{0, 1}, 1);
}

ChoicePtr LongPaperModeC::BuildChoices() { return tagutil::OffOnList(); }

namespace {

// The inquiry's product and revision texts with their NULs.
constexpr size_t kProductBytes = 17, kRevisionBytes = 5;

// The scanner's model and revision texts of the last inquiry answer, shared
// by the driver objects of the process as the inquiry itself is.
struct InquiryTexts {
  std::mutex lock;
  std::string product, revision;
};

InquiryTexts& LastInquiryTexts() {
  static InquiryTexts texts;
  return texts;
}

// Refreshes the kept texts from the driver's inquiry; a scanner that cannot
// be asked leaves them as they were.
InquiryTexts& RefreshInquiryTexts(SDK_DRIVERC& driver) {
  InquiryTexts& texts = LastInquiryTexts();
  char product[kProductBytes] = {}, revision[kRevisionBytes] = {};
  bool answered = false;
  try {
    if (driver.IsScannerOpen()) {
      driver.GetInquiryStrings(nullptr, product, revision);
      answered = true;
    }
  } catch (int) {
  }
  std::lock_guard hold(texts.lock);
  if (answered) {
    texts.product = product;
    texts.revision = revision;
  }
  return texts;
}

}  // namespace

std::string TovModelNameC::GetAscii() {
  InquiryTexts& texts = RefreshInquiryTexts(DriverOf(*this));
  std::lock_guard hold(texts.lock);
  return texts.product;
}

std::string ScannerVersionC::GetAscii() {
  InquiryTexts& texts = RefreshInquiryTexts(DriverOf(*this));
  std::lock_guard hold(texts.lock);
  return texts.revision;
}

std::string SerialNumberC::GetAscii() {
  ServiceDataInfo info;
  if (DriverOf(*this).GetServiceData(&info) == 0) return std::string();
  return info.SerialNumber;
}

// Rollers changed after a count was written back below their start read 0,
// not a count wrapped round.
long RollerCounterC::GetLong(int) {
  ServiceDataInfo info;
  if (DriverOf(*this).GetServiceData(&info) == 0) return 0;
  if (info.PaperSupply < info.RollerStartCount) return 0;
  return static_cast<long>(info.PaperSupply - info.RollerStartCount);
}

namespace {

// Inches as whole millimetres, the half rounded up.
long InchesToMillimetres(const SDKRatC& inches) {
  const SDKRatC mm = inches * SDKRatC(254, 10) + SDKRatC(1, 2);
  return mm.ToLong();
}

}  // namespace

// The scanner's own longest document, without the feeder's allowance at
// its ends; 0 while the scanner cannot tell it.
long PaperMaxLengthC::GetLong(int) {
  try {
    SDKRatC length;
    DriverOf(*this).SDK_DRIVERC::GetMaxLengthInch(&length);
    return InchesToMillimetres(length);
  } catch (int) {
    return 0;
  }
}

long LongPaperModeC::GetLong(int) {
  if (!Driver()) return 0;
  SDK_DRIVERC& driver = DriverOf(*this);
  if (!driver.Members()) return 0;
  const long standard = InchesToMillimetres(driver.Members()->m_Caps.standardMaxLength);
  return standard < driver.PaperMaxLength.GetLongValue(0) ? 1 : 0;
}

std::string DriverVersionC::FromFileVersion(const char* text) {
  std::string out;
  for (const char* p = text; *p; ++p) {
    if (*p == ' ') continue;
    out += *p == ',' ? '.' : *p;
  }
  return out;
}

std::string DriverVersionC::GetAscii() {
  // The version is read as at most 31 characters.
  constexpr size_t kVersionCapacity = 32;
  const std::filesystem::path module =
      platform::ModulePathOf(reinterpret_cast<const void*>(&DriverVersionC::FromFileVersion));
  if (module.empty()) return std::string();
  char version[kVersionCapacity] = {};
  if (!platform::ReadFileVersionString(module.c_str(), "FileVersion", version, sizeof version))
    return std::string();
  return FromFileVersion(version);
}
