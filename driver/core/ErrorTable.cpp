// From a failed device command to the driver's error code: the one sense
// table, the post-processing of device errors, the hardware-error record
// and its text.
#include "core/ErrorTable.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "core/DllLoader.h"
#include "core/MessageLog.h"
#include "core/TraceLog.h"
#include "kit/translate.h"
#include "platform/module.h"

const SenseErrorEntry SenseErrorMap[] = {
    {0, 0x0000, -4523}, {1, 0x3700, -4523}, {2, 0x0401, -4400}, {2, 0x0000, -4400},
    {3, 0x3600, -4791}, {3, 0x3A00, -4401}, {3, 0x6000, -4430}, {3, 0x8000, -4426},
    {3, 0x8001, -4429}, {3, 0x8002, -4426}, {3, 0x8101, -4619}, {3, 0x8102, -4710},
    {3, 0x8104, -4707}, {3, 0x8105, -4709}, {4, 0x8001, -4431}, {4, 0x8002, -4431},
    {4, 0x8003, -4431}, {4, 0x8004, -4431}, {5, 0x1A00, -4408}, {5, 0x2000, -4408},
    {5, 0x2400, -4408}, {5, 0x2500, -4408}, {5, 0x2600, -4408}, {5, 0x2C00, -4438},
    {5, 0x2C01, -4408}, {5, 0x3D00, -4408}, {5, 0x3A00, -4401}, {5, 0x5500, -4708},
    {6, 0x2900, -4400}, {6, 0x2A00, -4523}, {11, 0x0000, -4523}, {11, 0x4500, -4523},
    {11, 0x4700, -4523}, {11, 0x4800, -4523}, {11, 0x4900, -4523}, {11, 0x8000, -4410},
    {14, 0x3B0D, -4761}, {14, 0x3B0E, -4762}, {7, 0x0100, -4433}, {7, 0x0101, -4763},
};
const size_t kSenseErrorMapSize = std::size(SenseErrorMap);

const DeviceErrorAction DeviceErrorActions[] = {
    {-4523, false, false, -4523}, {-4400, false, false, -4400}, {-4791, true, true, -4791},
    {-4401, false, false, -4401}, {-4430, false, false, -4430}, {-4426, true, true, -4426},
    {-4429, true, true, -4429},   {-4619, true, true, -4619},   {-4710, false, false, -4710},
    {-4707, false, false, -4707}, {-4709, false, false, -4707}, {-4431, false, false, -4431},
    {-4408, false, false, -4408}, {-4438, false, false, -4438}, {-4708, false, false, -4708},
    {-4410, false, false, -4410}, {-4761, false, false, -4761}, {-4762, false, false, -4762},
    {-4433, false, false, -4433}, {-4763, false, false, -4763},
};
const size_t kDeviceErrorActionsSize = std::size(DeviceErrorActions);

namespace {

constexpr const char* kHardwareProblemFormat = "Scanner hardware problem: %03X";
constexpr const char* kTextLibrary = "tovdrvrerr.dll";

// The maker's text for a driver error and its detail code; null for none.
using TovGetMessageFn = const char* (*)(const char* driverName, int32_t error, uint32_t detail,
                                        int32_t reserved);

// The guard of the device command path.
std::atomic<bool> g_checkErrorHardwareGuard{false};

// Whether a translated format takes exactly the one hexadecimal number the
// English one does; a translation is outside text and must not decide what
// the formatting reads.
bool TakesOneHexNumber(const std::string& format) {
  int conversions = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    if (i + 1 < format.size() && format[i + 1] == '%') {
      ++i;
      continue;
    }
    size_t j = i + 1;
    while (j < format.size() && std::isdigit(static_cast<unsigned char>(format[j]))) ++j;
    if (j >= format.size() || (format[j] != 'X' && format[j] != 'x')) return false;
    ++conversions;
    i = j;
  }
  return conversions == 1;
}

std::string MakerText(uint32_t hardwareCode, const char* driverName) {
  std::unique_ptr<platform::Module> library = LoadSharedLibrary(kTextLibrary);
  if (!library) return {};
  auto getMessage = library->Function<TovGetMessageFn>("TovGetMessage");
  if (!getMessage) return {};
  const char* text = getMessage(driverName, VX_ERR_HARDWARE, hardwareCode, 0);
  // Copied before the library, which owns the text, is unloaded.
  return text && *text ? std::string(text) : std::string();
}

}  // namespace

int32_t SenseErrorCode(int32_t senseKey, uint16_t senseCodeQualifier) {
  int32_t result = PIX_ERR_UNKNOWN;
  for (const SenseErrorEntry& e : SenseErrorMap) {
    if (e.senseKey != senseKey) continue;
    if (e.senseCodeQualifier == senseCodeQualifier) return e.code;
    if (e.senseCodeQualifier == 0) result = e.code;
  }
  return result;
}

void ThrowSenseError(int32_t senseKey, uint16_t senseCodeQualifier) {
  ThrowTraced(__FILE__, __LINE__, SenseErrorCode(senseKey, senseCodeQualifier));
}

int32_t DecodeSense(const SenseData& sense, int32_t& residual) {
  residual = 0;
  if (sense.EOM()) {
    residual = static_cast<int32_t>(sense.InformationBytes());
    return VX_ERR_END_OF_PAGE;
  }
  return SenseErrorCode(sense.SenseKey(), sense.SenseCodeQualifier());
}

const DeviceErrorAction* FindDeviceErrorAction(int32_t code) {
  for (const DeviceErrorAction& a : DeviceErrorActions)
    if (a.code == code) return &a;
  return nullptr;
}

int32_t HandleDeviceError(int32_t code, const CommandErrorHooks& hooks) {
  int32_t result = code;
  if (const DeviceErrorAction* action = FindDeviceErrorAction(code)) {
    if (hooks.discardPageData) {
      if (action->discardFront) hooks.discardPageData(false);
      if (action->discardBack) hooks.discardPageData(true);
    }
    result = action->result;
  }
  if (hooks.clearPageSides) hooks.clearPageSides();
  return result;
}

void RecordHardwareError(std::atomic<bool>& guard, const CommandErrorHooks& hooks) {
  if (guard.exchange(true)) return;
  struct Release {
    std::atomic<bool>& guard;
    ~Release() { guard = false; }
  } release{guard};
  const uint32_t code = hooks.receiveDiagnosticResults
                            ? hooks.receiveDiagnosticResults()
                            : static_cast<uint32_t>(PIX_ERR_UNKNOWN);
  if (hooks.hardwareErrorCode) *hooks.hardwareErrorCode = code;
  MessageLogFormat(hooks.driverName ? hooks.driverName : kDriverLogName, kHardwareProblemFormat,
                   code);
}

void ThrowCommandError(int32_t code, const CommandErrorHooks& hooks) {
  if (code == VX_ERR_CHECK_CONDITION) {
    SenseData sense;
    if (hooks.requestSense) hooks.requestSense(sense);
    int32_t residual = 0;
    code = DecodeSense(sense, residual);
    if (code == VX_ERR_END_OF_PAGE && hooks.residualCount) *hooks.residualCount = residual;
  }
  if (hooks.clearFlagRecord) hooks.clearFlagRecord();
  const int32_t result = HandleDeviceError(code, hooks);
  if (result == VX_ERR_HARDWARE) RecordHardwareError(g_checkErrorHardwareGuard, hooks);
  ThrowTraced(__FILE__, __LINE__, result);
}

void CheckError(int32_t error, const uint8_t* status, const CommandErrorHooks& hooks) {
  if (hooks.residualCount) *hooks.residualCount = 0;
  if (status)
    TraceFormat("CheckError: iError = %d, SRB_Cmd = %d, SRB_Status = %d, SRB_HaId = %d", error,
                status[0], status[1], status[2]);
  try {
    if (hooks.checkStatus) {
      hooks.checkStatus(error, status);
    } else if (error != 0) {
      throw static_cast<int>(error);
    }
    return;
  } catch (int code) {
    ThrowCommandError(code, hooks);
  }
}

uint32_t ReceiveDiagnosticResults(const DiagnosticReader& execRead) {
  ReceiveDiagnosticResultsCdb cdb;
  ReceiveDiagnosticResultsData data;
  try {
    if (!execRead) return static_cast<uint32_t>(PIX_ERR_UNKNOWN);
    execRead(cdb, data);
  } catch (int code) {
    return static_cast<uint32_t>(code);
  }
  return data.ErrorCode();
}

int32_t GetHardwareErrorText(uint32_t hardwareCode, char* buffer, const char* driverName) {
  std::string text = MakerText(hardwareCode, driverName ? driverName : kDriverLogName);
  if (!text.empty()) {
    text = kit::TranslateText(text);
  } else {
    std::string format = kit::TranslateText(kHardwareProblemFormat);
    if (!TakesOneHexNumber(format)) format = kHardwareProblemFormat;
    const int length = std::snprintf(nullptr, 0, format.c_str(), hardwareCode);
    text.assign(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    std::snprintf(text.data(), text.size() + 1, format.c_str(), hardwareCode);
  }
  if (!buffer) return static_cast<int32_t>(text.size()) + 1;
  const size_t copied = std::min(text.size(), kHardwareErrorTextMax - 1);
  std::memcpy(buffer, text.data(), copied);
  buffer[copied] = '\0';
  return static_cast<int32_t>(copied);
}
