// The device's sense codes and its 14-byte fixed-format sense data.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace devsim {

struct SenseCode {
  uint8_t key = 0;
  uint8_t asc = 0;
  uint8_t ascq = 0;
};

// The conditions the device reports. The host's error table decides what
// each means to the user; these are chosen to land on its entries.
namespace sense {
constexpr SenseCode kNone{0x0, 0x00, 0x00};
constexpr SenseCode kNotReady{0x2, 0x04, 0x01};
constexpr SenseCode kNoPaper{0x3, 0x3A, 0x00};
constexpr SenseCode kPaperJam{0x3, 0x80, 0x00};
constexpr SenseCode kDoubleFeed{0x3, 0x81, 0x01};
constexpr SenseCode kHardware{0x4, 0x80, 0x01};
// A part of the mechanism does not move or answer; the diagnostic results
// name it.
constexpr SenseCode kMechanism{0x4, 0x80, 0x04};
constexpr SenseCode kParameterListLength{0x5, 0x1A, 0x00};
constexpr SenseCode kInvalidOpcode{0x5, 0x20, 0x00};
constexpr SenseCode kInvalidFieldInCdb{0x5, 0x24, 0x00};
constexpr SenseCode kLunNotSupported{0x5, 0x25, 0x00};
constexpr SenseCode kInvalidFieldInParameters{0x5, 0x26, 0x00};
constexpr SenseCode kPowerOnReset{0x6, 0x29, 0x00};
}  // namespace sense

constexpr size_t kSenseLength = 14;

// Sense data as kept between a CHECK CONDITION and the REQUEST SENSE.
struct Sense {
  SenseCode code;
  bool ili = false;          // the length asked for differs from the data's
  bool eom = false;          // the end of the page's data was reached
  uint32_t information = 0;  // the residue: bytes asked for but not there

  std::array<uint8_t, kSenseLength> Encode() const;
};

}  // namespace devsim
