// The firmware image in the device's flash.
#include "firmware_image.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "bytes.h"
#include "store.h"

namespace devsim {
namespace {

// Builds and checks a flash image made of a header and a body. MakeFirmwareImage joins the two,
// FactoryFirmwareImage feeds it a generated body, and InstallFirmwareImage stores the result in
// the device's memory if nothing lies there yet. WholeFirmwareRevision goes the other way: it
// reads the memory back and gives a revision only when magic, padding, length and checksum all
// agree. Writer and checker share the offsets below, so a change of layout has to reach both.
constexpr char kImageMagic[8] = {'V', 'X', '2', '2', '0', '0', 'F', 'W'};
constexpr size_t kImageRevisionAt = 8;
constexpr size_t kImageLengthAt = 12;
constexpr size_t kImageCrcAt = 16;
constexpr size_t kImagePadAt = 20;
constexpr char kFactoryRevision[] = "0.02";
// Small: the store is written whole after each flash command.
constexpr uint32_t kFactoryBodySize = 0x4000;

uint32_t BodyCrc(const uint8_t* body, size_t n) {
  return static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), body, static_cast<uInt>(n)));
}

}  // namespace

std::vector<uint8_t> MakeFirmwareImage(std::string_view revision, const std::vector<uint8_t>& body) {
  // The 0xFF fill stays in place from kImagePadAt to the header's end, where WholeFirmwareRevision
  // insists on it.
  std::vector<uint8_t> image(kFirmwareHeaderSize, 0xFF);
  std::memcpy(image.data(), kImageMagic, sizeof kImageMagic);
  // A longer revision is cut to four characters and a shorter one filled with blanks: "1.0" is
  // stored as "1.0 ".
  for (size_t i = 0; i < 4; ++i) image[kImageRevisionAt + i] = i < revision.size() ? revision[i] : ' ';
  PutBe32(image.data() + kImageLengthAt, static_cast<uint32_t>(body.size()));
  PutBe32(image.data() + kImageCrcAt, BodyCrc(body.data(), body.size()));
  image.insert(image.end(), body.begin(), body.end());
  return image;
}

std::vector<uint8_t> FactoryFirmwareImage() {
  std::vector<uint8_t> body(kFactoryBodySize);
  // The fixed seed gives the same body, and so the same CRC, on each call.
  uint32_t h = 0x2200F00Du;
  for (uint8_t& b : body) {
    h = h * 1103515245u + 12345u;
    b = static_cast<uint8_t>(h >> 16);
  }
  return MakeFirmwareImage(kFactoryRevision, body);
}

std::optional<Revision> WholeFirmwareRevision(const NvData& data) {
  uint8_t header[kFirmwareHeaderSize];
  data.ReadMemory(kFirmwareImageAt, header, sizeof header);
  if (std::memcmp(header, kImageMagic, sizeof kImageMagic) != 0) return std::nullopt;
  if (!std::all_of(header + kImagePadAt, header + kFirmwareHeaderSize, [](uint8_t b) { return b == 0xFF; }))
    return std::nullopt;
  const uint32_t length = GetBe32(header + kImageLengthAt);
  // The bound comes before the allocation, since a damaged length field can hold up to 0xFFFFFFFF.
  if (length > kFirmwareBodyMost) return std::nullopt;
  std::vector<uint8_t> body(length);
  data.ReadMemory(kFirmwareImageAt + kFirmwareHeaderSize, body.data(), length);
  if (BodyCrc(body.data(), body.size()) != GetBe32(header + kImageCrcAt)) return std::nullopt;
  Revision r;
  std::memcpy(r.data(), header + kImageRevisionAt, r.size());
  return r;
}

bool InstallFirmwareImage(NvData* data) {
  const std::vector<uint8_t> image = FactoryFirmwareImage();
  // The first key at or after the image's start decides; one past the image's end does not count.
  auto first = data->memory.lower_bound(kFirmwareImageAt);
  if (first != data->memory.end() && first->first < kFirmwareImageAt + image.size()) return false;
  data->WriteMemory(kFirmwareImageAt, image.data(), image.size());
  return true;
}

}  // namespace devsim
