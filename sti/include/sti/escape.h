// The records that travel through Device::Escape: codes, the flat command
// request, the reply record and its statuses. Every side that talks to the
// device's minidriver (driver, service tool, event plug-in, property page)
// takes the layout from here.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sti {

// Escape codes the minidriver answers.
inline constexpr uint32_t kEscapeCommand = 1;             // one command, flat form
inline constexpr uint32_t kEscapeGetState = 2;            // read the 4-byte ready state
inline constexpr uint32_t kEscapeSetState = 3;            // write the ready state
inline constexpr uint32_t kEscapeCommandTimeout = 0x8000; // 4-byte command time-out in
inline constexpr uint32_t kEscapeStatusWord = 0x8001;     // read the 4-byte status word

// The ready state that escape 2 reads and escape 3 writes; a device starts
// in kStateNotReady until a driver or the service tool sets it.
inline constexpr uint32_t kStateNotReady = 0;
inline constexpr uint32_t kStateReady = 1;

// Bits of the status word (escape 0x8001).
inline constexpr uint32_t kStatusConnected = 0x1;  // the device answers
inline constexpr uint32_t kStatusReady = 0x2;      // the ready state is kStateReady
inline constexpr uint32_t kStatusLocked = 0x4;     // this handle holds the device lock

// Flat command request, all fields little-endian:
//   offset  0, 4 bytes: direction (kDirection...)
//   offset  4, 10 bytes: CDB (only the first CDB-length bytes count)
//   offset 14, 2 bytes: CDB length, 1..10
//   offset 16, 4 bytes: time-out, 0
//   offset 20, 4 bytes: data length in bytes
// Data from the device: input is the header (the sender adds 4 bytes that
// carry nothing); output is the reply record followed by the data read,
// kReplySize + data length bytes.
// Any other direction: input is the header followed by the data to send,
// kFlatHeaderSize + data length bytes; output holds the reply record (the
// sender gives kFlatOtherOutputSize).
inline constexpr size_t kFlatDirectionOffset = 0;
inline constexpr size_t kFlatCdbOffset = 4;
inline constexpr size_t kFlatCdbCapacity = 10;
inline constexpr size_t kFlatCdbLengthOffset = 14;
inline constexpr size_t kFlatTimeoutOffset = 16;
inline constexpr size_t kFlatDataLengthOffset = 20;
inline constexpr size_t kFlatHeaderSize = 24;
inline constexpr size_t kFlatReadInputSize = 28;
inline constexpr size_t kFlatOtherOutputSize = 72;

inline constexpr uint32_t kDirectionNone = 0;
inline constexpr uint32_t kDirectionFromDevice = 1;
inline constexpr uint32_t kDirectionToDevice = 2;
// A status notification: the two CDB bytes carry a 16-bit code, low byte
// first; nothing reaches the device.
inline constexpr uint32_t kDirectionNotification = 3;

// Reply record: a 4-byte status word, then 64 sense bytes.
inline constexpr size_t kReplyStatusOffset = 0;
inline constexpr size_t kReplySenseOffset = 4;
inline constexpr size_t kReplySenseSize = 64;
inline constexpr size_t kReplySize = 68;

// Reply statuses. Every escape 1 first sets kReplyPending, so a reply that
// was never filled in cannot read as a success.
inline constexpr uint32_t kReplyPending = 0;
inline constexpr uint32_t kReplyCompleted = 1;
inline constexpr uint32_t kReplyAborted = 2;
inline constexpr uint32_t kReplyError = 4;          // the device failed it; sense bytes follow
inline constexpr uint32_t kReplyInvalidRequest = 0x80;
inline constexpr uint32_t kReplyNoDevice = 0x82;    // the device is gone

}  // namespace sti
