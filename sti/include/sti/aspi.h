// The ASPI library's interface (WNASPI32, loaded by name): its exports and
// the request records a caller passes to SendASPI32Command. Fields keep
// their order; the data pointer and the completion event are pointer-sized.
// The devices on its bus are the emulated scanners that devices.conf
// places with aspi=A:T.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sti/sti.h"

namespace platform {
class Event;
}

namespace sti::aspi {

inline constexpr const char* kLibraryName = "WNASPI32";

// Commands.
inline constexpr uint8_t kCommandHostAdapterInquiry = 0;
inline constexpr uint8_t kCommandExecute = 2;
inline constexpr uint8_t kCommandRescanBus = 7;

// Statuses of a request (and the high byte of GetASPI32SupportInfo's answer).
inline constexpr uint8_t kStatusPending = 0;
inline constexpr uint8_t kStatusCompleted = 1;
inline constexpr uint8_t kStatusAborted = 2;
inline constexpr uint8_t kStatusError = 4;
inline constexpr uint8_t kStatusInvalidCommand = 0x80;
inline constexpr uint8_t kStatusInvalidAdapter = 0x81;
inline constexpr uint8_t kStatusNoDevice = 0x82;
inline constexpr uint8_t kStatusInvalidRequest = 0xE0;  // a field the library cannot take
inline constexpr uint8_t kStatusNoAdapters = 0xE8;      // support info: nothing on the bus

// Flags of an execute request.
inline constexpr uint8_t kFlagDataIn = 0x08;
inline constexpr uint8_t kFlagDataOut = 0x10;
inline constexpr uint8_t kFlagEventNotify = 0x40;

// Target statuses.
inline constexpr uint8_t kTargetGood = 0x00;
inline constexpr uint8_t kTargetCheckCondition = 0x02;

// Adapter status of a request whose target did not answer (none there, or
// restarting).
inline constexpr uint8_t kAdapterSelectionTimeout = 0x11;

// The longest command block the devices on this bus take.
inline constexpr uint8_t kLongestCdb = 10;

struct HostAdapterInquiry {
  uint8_t command;  // kCommandHostAdapterInquiry
  uint8_t status;   // kStatusCompleted for an adapter that exists
  uint8_t adapter;
  uint8_t flags;
  uint32_t reserved;
  uint8_t adapterCount;  // answered: the number of adapters
  uint8_t adapterTarget; // answered: the adapter's own target id
  uint8_t managerId[16];
  uint8_t adapterId[16];
  uint8_t unique[16];    // answered: byte 3, the number of target ids
  uint16_t reserved2;
};

// SendASPI32Command answers kStatusPending and the library completes the
// request on its own thread: it fills the statuses and the sense area,
// stores the status last and then, with kFlagEventNotify, sets the event.
struct ExecScsiRequest {
  uint8_t command;   // kCommandExecute
  uint8_t status;    // set by the library
  uint8_t adapter;
  uint8_t flags;     // kFlagData... | kFlagEventNotify
  uint32_t reserved;
  uint8_t target;
  uint8_t lun;
  uint16_t reserved2;
  uint32_t dataLength;
  uint8_t* data;
  uint8_t senseLength;  // 14
  uint8_t cdbLength;
  uint8_t adapterStatus;  // set by the library: 0 when the adapter had no trouble
  uint8_t targetStatus;   // set by the library
  platform::Event* event;  // set by the library when a pending request completes
  void* reserved3;
  uint8_t reserved4[16];
  uint8_t cdb[16];
  uint8_t sense[16];  // the sense data of a CHECK CONDITION
};

struct RescanBus {
  uint8_t command;  // kCommandRescanBus
  uint8_t status;
  uint8_t adapter;
  uint8_t flags;
  uint32_t reserved;
};

// A transfer buffer of GetASPI32Buffer, page-aligned, freed with
// FreeASPI32Buffer.
struct Buffer {
  uint8_t* buffer;
  uint32_t size;
  uint32_t zeroFill;  // non-zero: the buffer starts zeroed
  uint32_t reserved;
};
inline constexpr uint32_t kLargestBuffer = 16u << 20;

// A device path of TranslateASPI32Address: adapter, bus, target and logical
// unit, one byte each from the top.
constexpr uint32_t Path(uint8_t adapter, uint8_t target) {
  return uint32_t(adapter) << 24 | uint32_t(target) << 8;
}

// The library's exports, bound by name.
using SendASPI32CommandFn = uint32_t (*)(void* request);  // the request's status; kStatusPending: wait for the event
using GetASPI32SupportInfoFn = uint32_t (*)();            // (status << 8) | adapter count
// 1 when the buffer was made (freed), 0 when not.
using GetASPI32BufferFn = int (*)(Buffer* buffer);
using FreeASPI32BufferFn = int (*)(Buffer* buffer);
// *devNode 0 asks for the device node of *path (1 + the device's place
// among ListAspiDevices); otherwise *path receives the node's path. 1 on
// success, 0 when no device is there.
using TranslateASPI32AddressFn = int (*)(uint32_t* path, uint32_t* devNode);

}  // namespace sti::aspi

namespace sti {

// The devices on the ASPI bus, in the order of devices.conf.
std::vector<DeviceInfo> ListAspiDevices(std::vector<std::string>* problems = nullptr);

// Opens the device at a bus position as a Device whose escapes reach it as
// Still Image's do (sti.h); nothing (Result::NoDevice) when no device sits
// there, Result::Disconnected while it is restarting.
std::unique_ptr<Device> OpenAspiDevice(AspiAddress at, Result* result = nullptr);

}  // namespace sti
