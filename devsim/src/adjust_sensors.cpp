// What the service tool's adjustments read besides images: the AD
// converter's channels with the document sensor among them, the analog
// front end's registers and port words, and where the registration values
// put a document's frame.
#include <algorithm>
#include <cmath>

#include "bytes.h"
#include "engine.h"

namespace devsim {
namespace {

constexpr double kMmPerInch = 25.4;
constexpr double kRegistrationUnitsPerInch = 600;

// The channels of a device at rest, in AD steps; the document sensor's is
// the empty hopper's. A reading wanders by one step either way.
constexpr std::array<uint8_t, kAdChannels> kRestingChannels = {
    0xB2,  // supply, 24 V
    0xCC,  // supply, 5 V
    0x26,  // document sensor
    0x31,  // feed sensor before the rollers
    0x5A,  // front lamp's temperature
    0x57,  // back lamp's temperature
    0x82,  // ultrasonic receiver
    0x7D,  // ultrasonic reference
    0x14,  // main motor's current
    0x11,  // pick motor's current
    0x2F,  // exit sensor
    0x0C,  // flatbed home sensor
    0x9E,  // cover switch
    0x40,  // front sensor's reference voltage
    0x41,  // back sensor's reference voltage
    0x08,  // spare input
};
// Paper over the document sensor raises it this far above the empty level.
constexpr uint32_t kPaperRaise = 0xA4;
constexpr uint8_t kMostAdStep = 0xFF;
// The threshold the device works with until the service tool sets one.
constexpr uint32_t kFactoryPaperThreshold = 0x80;

// A channel's wander in a reading: -1, 0 or 1, the same for the same
// reading of the same device.
int Wander(uint64_t seed, uint64_t reading, size_t channel) {
  uint64_t x = seed ^ (reading * 0x9E3779B97F4A7C15ull) ^ (channel * 0xC2B2AE3D27D4EB4Full);
  x ^= x >> 31;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 29;
  return static_cast<int>(x % 3) - 1;
}

uint32_t DocumentSensorLevel(const Engine& e, bool paper) {
  const uint32_t level = kRestingChannels[kDocumentSensorChannel] + e.documentSensorDirt +
                         (paper ? kPaperRaise : 0);
  return std::min<uint32_t>(level, kMostAdStep);
}

uint8_t Step(int level) { return static_cast<uint8_t>(std::clamp(level, 0, int{kMostAdStep})); }

// Front end registers of one side: its mode, the channels it samples, then
// gain and offset of red, green and blue.
constexpr size_t kSideRegisters = kFrontEndRegisterCount / 2;
constexpr uint8_t kThreeChannelMode = 0x58;
constexpr uint8_t kAllChannels = 0xE0;
constexpr size_t kGainRegisters = 2;
constexpr size_t kOffsetRegisters = 5;

// The port words the service tool reads: the sensor hold's port B (bit 0
// a sheet at the scan position, bit 1 a frame running) and the shading
// bypass (bit 0 while the front window asks for raw data).
constexpr uint32_t kSensorHoldPortB = 0x05FFFFC2;
constexpr uint32_t kShadingBypass = 0x0E000056;
constexpr uint32_t kPortWordSize = 2;
constexpr size_t kRawFlagAt = 42;  // in the window descriptor
constexpr uint8_t kRawFlag = 0x08;

int16_t StoredRegistration(const Engine& e, size_t which) {
  uint8_t b[kRegistrationSize];
  e.nv.ReadMemory(kRegistrationAt, b, sizeof b);
  if (std::all_of(b, b + sizeof b, [](uint8_t v) { return v == 0xFF; })) return 0;  // never written
  return static_cast<int16_t>(GetBe16(b + 2 * which));
}

double RegistrationMm(int16_t units) { return units * kMmPerInch / kRegistrationUnitsPerInch; }

}  // namespace

std::array<uint8_t, kAdChannels> ReadAdChannels(Engine& e) {
  const uint64_t reading = e.adReadings++;
  std::array<uint8_t, kAdChannels> channels;
  for (size_t c = 0; c < kAdChannels; ++c) {
    const uint32_t level = c == kDocumentSensorChannel ? DocumentSensorLevel(e, HopperHasPaper(e))
                                                       : kRestingChannels[c];
    channels[c] = Step(static_cast<int>(level) + Wander(e.nv.patternSeed, reading, c));
  }
  return channels;
}

bool PaperSensorSeesPaper(Engine& e, bool paperInHopper) {
  uint8_t b[2];
  e.nv.ReadMemory(kDocumentSensorAt, b, sizeof b);
  uint32_t threshold = GetBe16(b);
  if (threshold == 0 || threshold == 0xFFFF) threshold = kFactoryPaperThreshold;
  return DocumentSensorLevel(e, paperInHopper) > threshold;
}

std::array<uint8_t, kFrontEndRegisterCount> FrontEndRegisters(const Engine& e) {
  const auto colours = ColourRegistersOf(e.nv);
  std::array<uint8_t, kFrontEndRegisterCount> regs{};
  for (size_t side = 0; side < 2; ++side) {
    uint8_t* r = regs.data() + side * kSideRegisters;
    const uint8_t* c = colours.data() + side * 2 * kColours;
    r[0] = kThreeChannelMode;
    r[1] = kAllChannels;
    std::copy_n(c, kColours, r + kGainRegisters);
    std::copy_n(c + kColours, kColours, r + kOffsetRegisters);
  }
  return regs;
}

std::optional<std::vector<uint8_t>> ReadFrontEndPort(const Engine& e, uint32_t address,
                                                     uint32_t length) {
  for (uint32_t port : {kSensorHoldPortB, kShadingBypass}) {
    if (address < port || length == 0 || length > kPortWordSize ||
        address - port > kPortWordSize - length)
      continue;
    uint32_t word = 0;
    if (port == kSensorHoldPortB) {
      word = (e.state.sheetLoaded ? 0x0001 : 0) |
             (e.scan.frame && !e.scan.frame->ended ? 0x0002 : 0);
    } else {
      auto front = e.scan.windows.find(kFrontWindow);
      word = front != e.scan.windows.end() && (front->second[kRawFlagAt] & kRawFlag) ? 0x0001 : 0;
    }
    uint8_t b[kPortWordSize];
    PutBe16(b, word);
    return std::vector<uint8_t>(b + (address - port), b + (address - port) + length);
  }
  return std::nullopt;
}

// The second registration value moves the frame's start: positive starts
// it later, so the paper lies that much less far into it; the first
// lengthens the frame past the paper's trailing edge. The registration
// error delays the paper against the device's timing at the start.
double RegistrationLeadShiftMm(const Engine& e) {
  return e.registrationErrorMm - RegistrationMm(StoredRegistration(e, 1));
}

double RegistrationTrailMm(const Engine& e) { return RegistrationMm(StoredRegistration(e, 0)); }

}  // namespace devsim
