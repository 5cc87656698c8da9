// From a failed device command to the driver's error code: the one sense
// table, the post-processing of device errors, the hardware-error record
// and its text.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "model/SenseData.h"

// The driver's name, under which the message log is written and which the
// hardware-error text library is given.
constexpr const char* kDriverLogName = "VX2200A";

struct SenseErrorEntry {
  int32_t senseKey;
  uint16_t senseCodeQualifier;  // 0: the key's default
  int32_t code;
};
// The sense table, in the order it is searched.
extern const SenseErrorEntry SenseErrorMap[];
extern const size_t kSenseErrorMapSize;

// The driver code for a sense key and its 16-bit additional sense code and
// qualifier: an exact entry wins, else the key's default, else
// PIX_ERR_UNKNOWN.
int32_t SenseErrorCode(int32_t senseKey, uint16_t senseCodeQualifier);
// Throws that code after the throw trace line.
[[noreturn]] void ThrowSenseError(int32_t senseKey, uint16_t senseCodeQualifier);

// The code that failed sense bytes stand for: PIX_ERR_END_OF_MEDIUM with the
// residual count when the device reached the end of the medium (whatever
// the key), else the sense table's code. `residual` is 0 otherwise.
int32_t DecodeSense(const SenseData& sense, int32_t& residual);

struct DeviceErrorAction {
  int32_t code;
  bool discardFront;
  bool discardBack;
  int32_t result;
};
extern const DeviceErrorAction DeviceErrorActions[];
extern const size_t kDeviceErrorActionsSize;
// The entry of a code, null for a code the table does not list.
const DeviceErrorAction* FindDeviceErrorAction(int32_t code);

// What the mapping of a failed command needs from the driver it runs in.
// Every hook may be empty, and is then skipped (the result of a missing
// diagnostic command is PIX_ERR_UNKNOWN).
struct CommandErrorHooks {
  const char* driverName = kDriverLogName;
  // The member block's residual count of the last short read, and its last
  // hardware error code.
  int32_t* residualCount = nullptr;
  uint32_t* hardwareErrorCode = nullptr;
  // The transport's check of the escape error and the reply status: returns
  // when the command succeeded, throws the status's code otherwise.
  std::function<void(int32_t error, const uint8_t* status)> checkStatus;
  // Fills the block with the sense data kept from the failure.
  std::function<void(SenseData&)> requestSense;
  // The driver's ClearFlagRecord.
  std::function<void()> clearFlagRecord;
  // Discards the page data read so far of one side; clears the page-sides
  // record.
  std::function<void(bool back)> discardPageData;
  std::function<void()> clearPageSides;
  // Sends RECEIVE DIAGNOSTIC RESULTS and gives the device's code, or the
  // code the command failed with (see ReceiveDiagnosticResults).
  std::function<uint32_t()> receiveDiagnosticResults;
};

// The post-processing every device error passes: discards the page data
// that the code's entry says to, clears the page-sides record and returns
// the resulting code.
int32_t HandleDeviceError(int32_t code, const CommandErrorHooks& hooks);

// Once per hardware error, guarded against the diagnostic command failing
// into the same path: asks the device for its diagnostic code, keeps it as
// the member block's hardware error code and writes "Scanner hardware
// problem: %03X" to the message log. Nothing while `guard` is set.
void RecordHardwareError(std::atomic<bool>& guard, const CommandErrorHooks& hooks);

// Turns a failed command into the driver's code and throws it: a check
// condition is decoded from the sense data, every other code passes as it
// is; then the flag record is cleared, HandleDeviceError applied and a
// hardware error recorded.
[[noreturn]] void ThrowCommandError(int32_t code, const CommandErrorHooks& hooks);

// The driver's check after every device command: clears the residual
// count, traces the error and status, lets the transport check them and
// returns on success; a failure leaves through ThrowCommandError.
void CheckError(int32_t error, const uint8_t* status, const CommandErrorHooks& hooks);

// RECEIVE DIAGNOSTIC RESULTS over `execRead`, which sends the command
// block and reads into the data block (the read executor): the device's
// diagnostic code, or the code the command threw.
using DiagnosticReader = std::function<void(CommandBlock& cdb, CommandBlock& data)>;
uint32_t ReceiveDiagnosticResults(const DiagnosticReader& execRead);

// The user's text for a hardware error: the maker's text from
// "tovdrvrerr.dll" when it is installed and has one, else "Scanner
// hardware problem: %03X", both translated. With a buffer (at least
// kHardwareErrorTextMax bytes) copies the text, cut to fit with its end
// byte, and returns the characters copied; without one returns the text's
// length plus one.
constexpr size_t kHardwareErrorTextMax = 256;
int32_t GetHardwareErrorText(uint32_t hardwareCode, char* buffer,
                             const char* driverName = kDriverLogName);
