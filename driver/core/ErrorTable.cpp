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
#include "kit/pixerr.h"
#include "kit/translate.h"
#include "platform/module.h"

namespace {

// The sense keys the table knows.
constexpr int32_t kNoSense = 0;
constexpr int32_t kRecoveredError = 1;
constexpr int32_t kNotReady = 2;
constexpr int32_t kMediumError = 3;
constexpr int32_t kHardwareError = 4;
constexpr int32_t kIllegalRequest = 5;
constexpr int32_t kUnitAttention = 6;
constexpr int32_t kDataProtect = 7;
constexpr int32_t kAbortedCommand = 11;
constexpr int32_t kMiscompare = 14;

// An ASC/ASCQ of 0: the row is its key's default.
constexpr uint16_t kKeyDefault = 0x0000;

}  // namespace

// Searched in this order (see SenseErrorCode); the additional sense code
// is in the high byte, its qualifier in the low one.
const SenseErrorEntry SenseErrorMap[] = {
    {kNoSense, kKeyDefault, PIX_ERR_UNKNOWN},
    {kRecoveredError, 0x3700, PIX_ERR_UNKNOWN},  // a parameter was rounded
    {kNotReady, 0x0401, PIX_ERR_NOTREADY},       // becoming ready
    {kNotReady, kKeyDefault, PIX_ERR_NOTREADY},
    {kMediumError, 0x3600, PIX_ERR_MODEL_TEXT},   // the model's text tells what
    {kMediumError, 0x3A00, PIX_ERR_NOPAGE},       // no paper
    {kMediumError, 0x6000, PIX_ERR_LAMP},         // lamp failure
    {kMediumError, 0x8000, PIX_ERR_PAPERJAM},     // paper jam
    {kMediumError, 0x8001, PIX_ERR_MEDIUM_8001},  // a feed error of the device's own
    {kMediumError, 0x8002, PIX_ERR_PAPERJAM},     // paper jam
    {kMediumError, 0x8101, PIX_ERR_DOUBLEFEED},   // double feed
    {kMediumError, 0x8102, PIX_ERR_MEDIUM_8102},  // feed errors of the
    {kMediumError, 0x8104, PIX_ERR_MEDIUM_8104},  //   device's own
    {kMediumError, 0x8105, PIX_ERR_MEDIUM_8105},  // passed on as 81 04's
    // The device's hardware errors; RECEIVE DIAGNOSTIC RESULTS gives the detail.
    {kHardwareError, 0x8001, PIX_ERR_HARDWARE},
    {kHardwareError, 0x8002, PIX_ERR_HARDWARE},
    {kHardwareError, 0x8003, PIX_ERR_HARDWARE},
    {kHardwareError, 0x8004, PIX_ERR_HARDWARE},
    {kIllegalRequest, 0x1A00, PIX_ERR_INVALID_PARAM},     // parameter list length
    {kIllegalRequest, 0x2000, PIX_ERR_INVALID_PARAM},     // operation code
    {kIllegalRequest, 0x2400, PIX_ERR_INVALID_PARAM},     // a field of the command
    {kIllegalRequest, 0x2500, PIX_ERR_INVALID_PARAM},     // unit not supported
    {kIllegalRequest, 0x2600, PIX_ERR_INVALID_PARAM},     // a field of the parameters
    {kIllegalRequest, 0x2C00, PIX_ERR_COMMAND_SEQUENCE},  // command out of sequence
    {kIllegalRequest, 0x2C01, PIX_ERR_INVALID_PARAM},     // too many windows
    {kIllegalRequest, 0x3D00, PIX_ERR_INVALID_PARAM},     // bits of the identify message
    {kIllegalRequest, 0x3A00, PIX_ERR_NOPAGE},            // no paper
    {kIllegalRequest, 0x5500, PIX_ERR_DEVICE_RESOURCE},   // the device's own resources
    {kUnitAttention, 0x2900, PIX_ERR_NOTREADY},           // power on or reset
    {kUnitAttention, 0x2A00, PIX_ERR_UNKNOWN},            // parameters changed
    {kAbortedCommand, kKeyDefault, PIX_ERR_UNKNOWN},
    {kAbortedCommand, 0x4500, PIX_ERR_UNKNOWN},       // select or reselect failure
    {kAbortedCommand, 0x4700, PIX_ERR_UNKNOWN},       // parity error
    {kAbortedCommand, 0x4800, PIX_ERR_UNKNOWN},       // initiator detected error
    {kAbortedCommand, 0x4900, PIX_ERR_UNKNOWN},       // invalid message
    {kAbortedCommand, 0x8000, PIX_ERR_ABORTED_8000},  // the device's own abort
    {kMiscompare, 0x3B0D, PIX_ERR_DESTINATION_FULL},  // output full
    {kMiscompare, 0x3B0E, PIX_ERR_SOURCE_EMPTY},      // input empty
    {kDataProtect, 0x0100, PIX_ERR_SOFTWARE},
    {kDataProtect, 0x0101, PIX_ERR_PROTECTED_0101},
};
const size_t kSenseErrorMapSize = std::size(SenseErrorMap);

// What a device error does to the page read so far: jams and like failures
// discard it on both sides; 81 05's code is passed on as 81 04's.
const DeviceErrorAction DeviceErrorActions[] = {
    // code, discard front, discard back, result
    {PIX_ERR_UNKNOWN, false, false, PIX_ERR_UNKNOWN},
    {PIX_ERR_NOTREADY, false, false, PIX_ERR_NOTREADY},
    {PIX_ERR_MODEL_TEXT, true, true, PIX_ERR_MODEL_TEXT},
    {PIX_ERR_NOPAGE, false, false, PIX_ERR_NOPAGE},
    {PIX_ERR_LAMP, false, false, PIX_ERR_LAMP},
    {PIX_ERR_PAPERJAM, true, true, PIX_ERR_PAPERJAM},
    {PIX_ERR_MEDIUM_8001, true, true, PIX_ERR_MEDIUM_8001},
    {PIX_ERR_DOUBLEFEED, true, true, PIX_ERR_DOUBLEFEED},
    {PIX_ERR_MEDIUM_8102, false, false, PIX_ERR_MEDIUM_8102},
    {PIX_ERR_MEDIUM_8104, false, false, PIX_ERR_MEDIUM_8104},
    {PIX_ERR_MEDIUM_8105, false, false, PIX_ERR_MEDIUM_8104},
    {PIX_ERR_HARDWARE, false, false, PIX_ERR_HARDWARE},
    {PIX_ERR_INVALID_PARAM, false, false, PIX_ERR_INVALID_PARAM},
    {PIX_ERR_COMMAND_SEQUENCE, false, false, PIX_ERR_COMMAND_SEQUENCE},
    {PIX_ERR_DEVICE_RESOURCE, false, false, PIX_ERR_DEVICE_RESOURCE},
    {PIX_ERR_ABORTED_8000, false, false, PIX_ERR_ABORTED_8000},
    {PIX_ERR_DESTINATION_FULL, false, false, PIX_ERR_DESTINATION_FULL},
    {PIX_ERR_SOURCE_EMPTY, false, false, PIX_ERR_SOURCE_EMPTY},
    {PIX_ERR_SOFTWARE, false, false, PIX_ERR_SOFTWARE},
    {PIX_ERR_PROTECTED_0101, false, false, PIX_ERR_PROTECTED_0101},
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
  const char* text = getMessage(driverName, PIX_ERR_HARDWARE, hardwareCode, 0);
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
    return PIX_ERR_END_OF_MEDIUM;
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
  if (code == PIX_ERR_CHECK_CONDITION) {
    SenseData sense;
    if (hooks.requestSense) hooks.requestSense(sense);
    int32_t residual = 0;
    code = DecodeSense(sense, residual);
    if (code == PIX_ERR_END_OF_MEDIUM && hooks.residualCount) *hooks.residualCount = residual;
  }
  if (hooks.clearFlagRecord) hooks.clearFlagRecord();
  const int32_t result = HandleDeviceError(code, hooks);
  if (result == PIX_ERR_HARDWARE) RecordHardwareError(g_checkErrorHardwareGuard, hooks);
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
      throw int{error};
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
