// The virtual scanner library's outside surface: the eleven functions the
// driver binds by name, the driver-information record and the callbacks
// through which the library reaches the device. Shared by both sides.
#pragma once

#include <cstdint>

// The exports stay visible although the library hides everything else.
#define VSCAN_EXPORT __attribute__((visibility("default")))

extern "C" {

// The device callbacks the driver registers. Each returns 0 on success or
// the driver's negative error code; `context` is the driver object.
// A CDB's length follows from its operation code, except for the no-data
// callback, which is given it.
typedef int (*TovWriteCallback)(const uint8_t* cdb, const uint8_t* data, uint32_t length,
                                void* context);
typedef int (*TovReadCallback)(const uint8_t* cdb, uint8_t* data, uint32_t length,
                               void* context);
typedef int (*TovNoDataCallback)(const uint8_t* cdb, uint32_t cdbLength, void* context);
// Called with the library's error codes as it produces them.
typedef void (*TovNotifyErrorCallback)(int error, void* context);

// Handed to SetDriverInformation; none of its members may be 0.
struct VirtualScanInfo {
  TovWriteCallback write;
  TovReadCallback read;
  TovNoDataCallback none;
  void* context;
  uint32_t maxTransferBytes;  // the largest image READ the driver asks for
};

// The exports, in the order the driver binds them.
VSCAN_EXPORT int ExecWrite(const uint8_t* cdb, uint8_t* data, uint32_t length);
VSCAN_EXPORT int ExecRead(const uint8_t* cdb, uint8_t* data, uint32_t length);
VSCAN_EXPORT int ExecNone(const uint8_t* cdb, uint32_t cdbLength);
VSCAN_EXPORT int CreateVirtualScan(void);
VSCAN_EXPORT int SetDriverInformation(const VirtualScanInfo* info);
VSCAN_EXPORT int DestroyVirtualScan(void);
VSCAN_EXPORT int SetSenseData(const uint8_t* sense, uint32_t length);
VSCAN_EXPORT int GetSenseData(uint8_t* buffer, uint32_t length);
VSCAN_EXPORT void SetNotifyErrorInfo(TovNotifyErrorCallback callback, void* context);
VSCAN_EXPORT void SetSimulationMode(uint32_t on);
VSCAN_EXPORT uint32_t IsSimulationMode(void);

}  // extern "C"

// The library's own result codes, the one place they are written: what its
// exports answer besides 0, and what its steps fail with.
constexpr int kTovErrBadCommand = -4996;      // null, unsupported or uncopyable block
constexpr int kTovErrHandlerThrew = -4997;    // the library state may be incomplete
constexpr int kTovErrBadArgument = -4998;     // a null pointer where one was required
constexpr int kTovErrCheckCondition = -4999;  // sense data wait in the driver's block
// The driver's code that a device callback answers a short read with (the
// end of the page's data); the library reads the residue then.
constexpr int kTovDeviceEndOfMedium = -4700;

// Pointer types of the exports, for binding by name.
namespace vscan {
using ExecWriteFn = decltype(&ExecWrite);
using ExecReadFn = decltype(&ExecRead);
using ExecNoneFn = decltype(&ExecNone);
using CreateVirtualScanFn = decltype(&CreateVirtualScan);
using SetDriverInformationFn = decltype(&SetDriverInformation);
using DestroyVirtualScanFn = decltype(&DestroyVirtualScan);
using SetSenseDataFn = decltype(&SetSenseData);
using GetSenseDataFn = decltype(&GetSenseData);
using SetNotifyErrorInfoFn = decltype(&SetNotifyErrorInfo);
using SetSimulationModeFn = decltype(&SetSimulationMode);
using IsSimulationModeFn = decltype(&IsSimulationMode);
}  // namespace vscan
