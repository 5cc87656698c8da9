// The model's driver class and the factory the kit calls on open.
#include "model/RuvaDriver.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/PixProfile.h"
#include "kit/pixerr.h"
#include "kit/translate.h"
#include "platform/clock.h"

namespace {

// The waits between the TEST UNIT READYs of a scanner that is not ready.
constexpr uint32_t kUnitReadyWaitsMs[] = {100, 200, 400, 800};

const uint32_t kSupportedList[] = {8466, 1, 2, 6, 9, 0};

constexpr uint32_t kBusUsb = 2;
const SDK_DRIVERC::StiDeviceEntry kStiDevices[] = {
    {"TORVI VX-2200A USB", 150, kBusUsb},
    {nullptr, 0, 0},
};

constexpr int kDialogTwain = 2;
constexpr const char* kStandardDialog = "STANDARD_DLG";
constexpr const char* kPropertiesTitle = "Properties for %1";
constexpr char kTabPageSeparator = '|';

// This machine has no host adapter: the device object has neither adapter
// nor target number, and both read 0.
constexpr int kHostAdapterNumber = 0;
constexpr int kTargetNumber = 0;

// Copies a whole text into a buffer of `capacity` bytes; false (the
// buffer left as it is) when it does not fit.
bool CopyWhole(const std::string& text, char* buffer, size_t capacity) {
  if (!buffer || text.size() >= capacity) return false;
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return true;
}

template <class... Args>
std::string Format(const char* format, Args... args) {
  const int length = std::snprintf(nullptr, 0, format, args...);
  if (length <= 0) return {};
  std::string text(static_cast<size_t>(length), '\0');
  std::snprintf(text.data(), text.size() + 1, format, args...);
  return text;
}

}  // namespace

RuvaDriverC::RuvaDriverC() = default;

RuvaDriverC::~RuvaDriverC() {
  // The keep-alive timer would otherwise still route its commands through
  // a library that is going.
  StopKeepAliveTimer();
  // A driver that goes without having ended its scanning must not leave
  // the library's object calling back into it.
  if (m_bVirtualScanCreated) UnloadVirtualScanner();
}

void RuvaDriverC::GetDialogName(int kind, std::string& name, uint8_t& flag) {
  m_nUseStandardISISUI = PixProfile().GetProfileInt("Scanner", "UseStandardISISUI", 0);
  if (m_nUseStandardISISUI != 0) {
    name = kStandardDialog;
    flag = 0;
    return;
  }
  std::vector<std::string>& tabs = Members()->m_TabPageNames;
  tabs.clear();
  const auto add = [&tabs](const char* page) {
    if (tabs.size() == DriverMembersC::kMaxTabPages) return;
    tabs.emplace_back(std::string(page).substr(0, DriverMembersC::kMaxTabPageName));
  };
  if (kind == 0) add("TAB_BASIC_SETTING");
  if (kind == 1) add("TAB_OPENDIRECT_BASIC_SETTING");
  if (kind == kDialogTwain) {
    for (const char* page : {"TAB_TWAIN_BASIC_SETTING", "TAB_BRIGHTNESS_SETTING",
                             "TAB_TWAIN_IMAGEPROCESSING_SETTING", "TAB_TWAIN_OTHERS_SETTING"})
      add(page);
  } else {
    for (const char* page :
         {"TAB_BRIGHTNESS_SETTING", "TAB_IMAGEPROCESSING_SETTING", "TAB_OTHERS_SETTING"})
      add(page);
  }
  // The kit's engine reads the pages up to the first ",", and the
  // dialog's caption after it.
  name.clear();
  for (const std::string& tab : tabs) {
    if (!name.empty()) name += kTabPageSeparator;
    name += tab;
  }
  name += ",";
  name += Translate(kPropertiesTitle);
  if (kind != kDialogTwain) flag = 1;
}

int RuvaDriverC::IsScanImpossible(int) {
  m_pMembers->m_bScanImpossible = 0;
  return m_pMembers->m_bScanImpossible;
}

bool RuvaDriverC::IsScannerMemoryShort() {
  const uint8_t wasShort = m_pMembers->m_bScannerMemoryShort;
  m_pMembers->m_bScannerMemoryShort = 0;
  return wasShort != 0;
}

const uint32_t* RuvaDriverC::GetSupportedList() const { return kSupportedList; }

const SDK_DRIVERC::StiDeviceEntry* RuvaDriverC::GetStiDeviceList() const { return kStiDevices; }

int RuvaDriverC::CheckUnitReady() {
  for (size_t attempt = 0;; ++attempt) {
    const int code = TestUnitReady();
    if (code != PIX_ERR_NOTREADY) return code;
    platform::SleepScaled(kUnitReadyWaitsMs[attempt]);
    if (attempt + 1 == std::size(kUnitReadyWaitsMs)) return PIX_ERR_NOTREADY;
  }
}

int RuvaDriverC::GetMaxTransfer(int hostAdapter) {
  return std::min(SDK_DRIVERC::GetMaxTransfer(hostAdapter), kMaxTransferLimit);
}

char* RuvaDriverC::MaintenanceCommand(char* program, uint32_t programSize, char* arguments,
                                      uint32_t argumentsSize) {
  SDK_DRIVERC::MaintenanceCommand(program, programSize, arguments, argumentsSize);
  std::string folder;
  if (GetDriverProgramFolder(folder) != 0) return nullptr;
  const std::string path = folder + "shading.exe";
  const std::string line = Format("-card %d -target %d -lang %d -ignore_multiple",
                                  kHostAdapterNumber, kTargetNumber, kit::CurrentLanguage());
  // A cut path would start another program, and cut arguments another
  // adjustment: neither is given unless both fit whole.
  if (!program || !arguments || path.size() >= programSize || line.size() >= argumentsSize)
    return nullptr;
  CopyWhole(path, program, programSize);
  CopyWhole(line, arguments, argumentsSize);
  return program;
}

char* RuvaDriverC::GetShadingFileName(char* buffer, size_t capacity) {
  if (!buffer) return nullptr;
  if (capacity) *buffer = '\0';
  std::string folder;
  if (GetDriverProgramFolder(folder) != 0) return nullptr;
  const bool stillImage = !Device().IsSimulated() && !Device().IsHostAdapter();
  const std::string path =
      folder + (stillImage ? std::string("ShadingSTI.dat") : Format("Shading%d.dat", kTargetNumber));
  return CopyWhole(path, buffer, capacity) ? buffer : nullptr;
}

SDKDriverBaseC* CreateDriver() {
  auto* driver = new (std::nothrow) RuvaDriverC;
  if (!driver) throw int{PIX_ERR_NOMEM};
  return driver;
}

// --- The start of scanning.
int RuvaDriverC::StartDriver() {
  SDK_DRIVERC::StartDriver();
  try {
    InquiryInformation info;
    Inquiry(&info, false);
    ExchangePanelValue(0);
  } catch (int) {
    // A device that does not answer now is met again by the batch.
  }
  return 0;
}
// --- end of the start of scanning.
