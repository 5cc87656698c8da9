// The ASPI library's interface (WNASPI32, loaded by name): its exports and
// the request records a caller passes to SendASPI32Command. Fields keep
// their order; the data pointer and the completion event are pointer-sized.
#pragma once

#include <cstdint>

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

// Flags of an execute request.
inline constexpr uint8_t kFlagDataIn = 0x08;
inline constexpr uint8_t kFlagDataOut = 0x10;
inline constexpr uint8_t kFlagEventNotify = 0x40;

// Target statuses.
inline constexpr uint8_t kTargetGood = 0x00;
inline constexpr uint8_t kTargetCheckCondition = 0x02;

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
  uint8_t unique[16];
};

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

// The library's exports, bound by name.
using SendASPI32CommandFn = uint32_t (*)(void* request);  // the request's status; kStatusPending: wait for the event
using GetASPI32SupportInfoFn = uint32_t (*)();            // (status << 8) | adapter count

}  // namespace sti::aspi
