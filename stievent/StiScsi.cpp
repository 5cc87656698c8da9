// The plug-in's pass-through to the scanner and the operations on it.
#include "StiScsi.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <vector>

#include "UserMessageMemory.h"
#include "sti/device_pages.h"
#include "sti/escape.h"
#include "sti/sti.h"

namespace {

// Set while this process's REQUEST SENSE is under way: a failing REQUEST
// SENSE must not ask for sense again.
std::atomic<bool> g_bSenseInProgress{false};

constexpr size_t kProductOffset = 16;
constexpr size_t kProductLength = 16;
constexpr uint8_t kStartKeyBit = 0x80;
constexpr int kReleaseReads = 4;

// Copied byte by byte, so the offset need not be aligned. These words are in the machine's byte
// order, unlike the scanner's pages.
void Put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
void Put16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
uint32_t Get32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
// Numbers in the scanner's pages have their high byte first: 00 00 01 2C reads as 300 on any
// machine.
uint32_t GetBe32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Turns a failed allocation into the integer 4, because the callers here catch only int.
std::vector<uint8_t> ZeroedBlock(size_t size) {
  try {
    return std::vector<uint8_t>(size, 0);
  } catch (const std::bad_alloc&) {
    throw kDeviceFailure;
  }
}

// Runs StiScsiExecute a second time from inside its own failure path. The flag keeps a failing
// REQUEST SENSE from starting another one without end, so it must be cleared on the throwing way
// out too. The sense bytes are read and dropped; the caller sees kDeviceFailure whether this
// succeeds or not.
void RequestSense(sti::Device* device) {
  uint8_t sense[sti::kSenseDataSize];
  g_bSenseInProgress.store(true);
  try {
    StiScsiExecute(device, sti::kRequestSenseCdb, sizeof sti::kRequestSenseCdb, sense,
                   sizeof sense, sti::kDirectionFromDevice);
  } catch (int) {
    g_bSenseInProgress.store(false);
    throw;
  }
  g_bSenseInProgress.store(false);
}

}  // namespace

// The request grows only for data out of more than 4 bytes: sending 8 takes the 24-byte header
// plus 8, so 32. Every other request has the fixed size.
size_t FlatRequestSize(uint32_t direction, uint32_t length) {
  return direction == sti::kDirectionToDevice && length > 4 ? sti::kFlatHeaderSize + length
                                                             : sti::kFlatReadInputSize;
}

size_t FlatReplySize(uint32_t direction, uint32_t length) {
  return direction == sti::kDirectionFromDevice && length >= 4 ? sti::kReplySize + length
                                                                : sti::kFlatOtherOutputSize;
}

void StiScsiExecute(sti::Device* device, const uint8_t* cdb, uint16_t cdbLength, void* data,
                    uint32_t length, uint32_t direction) {
  // The length check keeps the copy of the command block inside its field in the request.
  if (device == nullptr || cdbLength > sti::kFlatCdbCapacity) throw kDeviceFailure;
  const bool out = direction == sti::kDirectionToDevice;
  const bool in = direction == sti::kDirectionFromDevice;
  std::vector<uint8_t> request = ZeroedBlock(FlatRequestSize(direction, length));
  Put32(&request[sti::kFlatDirectionOffset], direction);
  std::memcpy(&request[sti::kFlatCdbOffset], cdb, cdbLength);
  Put16(&request[sti::kFlatCdbLengthOffset], cdbLength);
  Put32(&request[sti::kFlatTimeoutOffset], 0);
  Put32(&request[sti::kFlatDataLengthOffset], length);
  // Up to 4 bytes travel in the fixed-size request, so the copy is also bounded by the room behind
  // the header.
  if (out && length > 0)
    std::memcpy(&request[sti::kFlatHeaderSize], data, std::min<size_t>(length, request.size() - sti::kFlatHeaderSize));
  std::vector<uint8_t> reply = ZeroedBlock(FlatReplySize(direction, length));
  uint32_t returned = 0;
  // The escape's own result says nothing the reply's status does not.
  device->Escape(sti::kEscapeCommand, request.data(), static_cast<uint32_t>(request.size()),
                 reply.data(), static_cast<uint32_t>(reply.size()), &returned);
  if (Get32(&reply[sti::kReplyStatusOffset]) != sti::kReplyCompleted) {
    if (!g_bSenseInProgress.load()) RequestSense(device);
    throw kDeviceFailure;
  }
  // Reached only with a completed status: after a throw the caller's buffer is as it was.
  if (in && length > 0) std::memcpy(data, &reply[sti::kReplySize], length);
}

// A failure has already had its REQUEST SENSE inside StiScsiExecute by the time it is swallowed
// here.
void TestUnitReadyQuiet(sti::Device* device) {
  try {
    StiScsiExecute(device, kCdbTestUnitReady, sizeof kCdbTestUnitReady, nullptr, 0,
                   sti::kDirectionNone);
  } catch (int) {
  }
}

int ReadDeviceName(sti::Device* device, char* name) {
  uint8_t inquiry[kInquiryLength] = {};
  try {
    StiScsiExecute(device, kCdbInquiry, sizeof kCdbInquiry, inquiry, sizeof inquiry,
                   sti::kDirectionFromDevice);
  } catch (int) {
    return 0;
  }
  // The field is padded with blanks: "VX-2200A" fills 8 of the 16 bytes, so n falls from 16 to 8.
  // A full field puts the terminator at index 16, and an all-blank one gives an empty name with
  // result 1.
  size_t n = kProductLength;
  while (n > 0 && inquiry[kProductOffset + n - 1] == ' ') --n;
  std::memcpy(name, &inquiry[kProductOffset], n);
  name[n] = '\0';
  return 1;
}

void ReadRollerCounters(sti::Device* device) {
  TestUnitReadyQuiet(device);
  uint8_t page[sti::kServicePageSize] = {};
  StiScsiExecute(device, kCdbCounterPage, sizeof kCdbCounterPage, page, sizeof page,
                 sti::kDirectionFromDevice);
  // A total of 1200 over a base of 1000 stores 200 sheets for the present roller.
  const uint32_t total = GetBe32(&page[sti::kCounterTotal]);
  const uint32_t base = GetBe32(&page[sti::kCounterRollerBase1]);
  // A total below the base (a counter set back) is a roller just changed,
  // not one four billion sheets old.
  SetSharedRollerCount(total >= base ? total - base : 0);
  // Widened with its sign, so 0xFFFFFFFF is stored as -1. The message code compares this value for
  // equality with the one saved for the user.
  SetSharedRollerResetTime(static_cast<int64_t>(static_cast<int32_t>(GetBe32(&page[sti::kCounterRollerReset1]))));
  // Raised last, because MessageDue looks at this flag before it reads the count and the reset
  // time.
  SetSharedShowFlag(1);
}

void ReadButtonPage(sti::Device* device, uint8_t* buffer) {
  StiScsiExecute(device, kCdbButtonPage, sizeof kCdbButtonPage, buffer, kButtonPageLength,
                 sti::kDirectionFromDevice);
}

// The limit on reads keeps a key that is held down from blocking the caller, so a return does not
// prove that the key is up.
void WaitButtonRelease(sti::Device* device) {
  for (int read = 0; read < kReleaseReads; ++read) {
    uint8_t page[kButtonPageLength] = {};
    try {
      ReadButtonPage(device, page);
    } catch (int) {
      return;
    }
    if (!(page[0] & kStartKeyBit)) return;
  }
}
