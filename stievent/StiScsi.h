// The plug-in's pass-through to the scanner: fixed command blocks sent
// through the Still Image device's escape in the flat request form, and
// the operations built on them. A device failure throws the integer 4.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sti {
class Device;
}

// The exception a failed command throws.
inline constexpr int kDeviceFailure = 4;

// Command blocks as sent.
inline constexpr uint8_t kCdbTestUnitReady[6] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
inline constexpr uint8_t kCdbInquiry[6] = {0x12, 0x00, 0x00, 0x00, 0x24, 0x00};
inline constexpr uint8_t kCdbCounterPage[10] = {0x28, 0x00, 0x8C, 0x00, 0x00,
                                                0x00, 0x00, 0x00, 0x80, 0x00};
inline constexpr uint8_t kCdbButtonPage[10] = {0x28, 0x00, 0x84, 0x00, 0x00,
                                               0x00, 0x00, 0x00, 0x08, 0x00};
inline constexpr uint32_t kInquiryLength = 36;
inline constexpr uint32_t kButtonPageLength = 8;
// The device name's room in the shared memory, terminator included.
inline constexpr size_t kDeviceNameSize = 36;

// The blocks StiScsiExecute sends: the request (the header, with the data
// to send from offset 24 when they pass 4 bytes) and the reply (the reply
// record and the data read, at least the 72 bytes of a reply without data).
size_t FlatRequestSize(uint32_t direction, uint32_t length);
size_t FlatReplySize(uint32_t direction, uint32_t length);

// Sends one command block through escape 1; for direction in (1) copies
// `length` bytes of the answer to `data`, for direction out (2) sends
// them. A reply whose status is not "completed" is followed by REQUEST
// SENSE (unless one is already under way in this process) and throws
// kDeviceFailure, as does a block that cannot be allocated.
void StiScsiExecute(sti::Device* device, const uint8_t* cdb, uint16_t cdbLength, void* data,
                    uint32_t length, uint32_t direction);

// TEST UNIT READY, every failure swallowed.
void TestUnitReadyQuiet(sti::Device* device);
// The product identification of INQUIRY (bytes 16-31) without trailing
// blanks into `name` (at least 17 bytes); 1, or 0 when the command failed
// (name untouched).
int ReadDeviceName(sti::Device* device, char* name);
// The counter page into the shared memory: the roller count (0 when the
// total is below the roller's base count), the roller's reset time and
// the show flag. Throws kDeviceFailure when the page cannot be read
// (nothing is stored then).
void ReadRollerCounters(sti::Device* device);
// The 8-byte button (operation panel) page.
void ReadButtonPage(sti::Device* device, uint8_t* buffer);
// Reads the button page up to 4 times until the start key is up; a failed
// read ends the wait.
void WaitButtonRelease(sti::Device* device);
