// Encoding of the fixed-format sense data.
#include "sense.h"

#include "bytes.h"

namespace devsim {
namespace {
constexpr uint8_t kCurrentErrorValid = 0xF0;  // response code 0x70 with the valid bit
constexpr uint8_t kIliBit = 0x20;
constexpr uint8_t kEomBit = 0x40;
constexpr uint8_t kAdditionalLength = kSenseLength - 8;
}  // namespace

std::array<uint8_t, kSenseLength> Sense::Encode() const {
  std::array<uint8_t, kSenseLength> b{};
  b[0] = kCurrentErrorValid;
  b[2] = static_cast<uint8_t>((code.key & 0x0F) | (ili ? kIliBit : 0) | (eom ? kEomBit : 0));
  PutBe32(&b[3], information);
  b[7] = kAdditionalLength;
  b[12] = code.asc;
  b[13] = code.ascq;
  return b;
}

}  // namespace devsim
