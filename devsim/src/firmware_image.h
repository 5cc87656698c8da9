// The firmware image the device keeps at the start of its flash, which it
// runs at power-on and at each restart into its normal program when the
// image is whole.
//
// Layout at 0x10000000: "VX2200FW", the four-character revision, the body
// length and the zlib CRC-32 of the body (both big-endian), 12 bytes 0xFF;
// the body follows at 0x10000020 and ends before the data block
// (0x10070000).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace devsim {

struct NvData;

constexpr uint32_t kFirmwareImageAt = 0x10000000;
constexpr uint32_t kFirmwareHeaderSize = 32;
constexpr uint32_t kFirmwareImageEnd = 0x10070000;  // the data block
constexpr uint32_t kFirmwareBodyMost = kFirmwareImageEnd - kFirmwareImageAt - kFirmwareHeaderSize;

using Revision = std::array<char, 4>;

// A whole image (header and body) of this revision around `body`.
std::vector<uint8_t> MakeFirmwareImage(std::string_view revision, const std::vector<uint8_t>& body);

// The image a new device leaves the factory with: revision "0.02".
std::vector<uint8_t> FactoryFirmwareImage();

// The revision of the image in the flash when it is whole (its header,
// its length within the program area, its body's CRC); none when it is
// damaged, so that the device stays in its boot program.
std::optional<Revision> WholeFirmwareRevision(const NvData& data);

// Writes the factory image when the flash it takes is erased; false, and
// nothing changed, when anything has been written there.
bool InstallFirmwareImage(NvData* data);

}  // namespace devsim
