// Image files for the feeder. Every read is bounded by the file's size and
// by the image limits, so a damaged or hostile file ends in a message.
#include "image_io.h"

#include <png.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <fstream>
#include <vector>

#include "buffer_pool.h"

namespace devsim {
namespace {

constexpr uintmax_t kMaxFileBytes = 512ull * 1024 * 1024;
constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr double kMetresPerInch = 0.0254;

bool Fail(const std::filesystem::path& file, const std::string& why, std::string* error) {
  if (error) *error = "image file " + file.string() + ": " + why;
  return false;
}

bool SizeAllowed(uint64_t width, uint64_t height) {
  return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide &&
         width * height <= kMaxImagePixels;
}

std::string TooLarge(uint64_t width, uint64_t height) {
  return "image of " + std::to_string(width) + " x " + std::to_string(height) +
         " pixels is larger than the feeder takes";
}

uint32_t Be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// The pHYs chunk's resolution in dots per inch, across and down; zero when
// the file has none in metres. Only the chunks before the image data count.
void PngResolution(const std::vector<uint8_t>& bytes, uint32_t* across, uint32_t* down) {
  *across = *down = 0;
  size_t at = sizeof kPngSignature;
  constexpr size_t kChunkHeader = 8, kChunkCrc = 4, kPhysSize = 9;
  while (at + kChunkHeader <= bytes.size()) {
    const uint32_t length = Be32(&bytes[at]);
    const char* type = reinterpret_cast<const char*>(&bytes[at + 4]);
    const size_t data = at + kChunkHeader;
    if (length > bytes.size() - data) return;
    if (std::memcmp(type, "IDAT", 4) == 0) return;
    if (std::memcmp(type, "pHYs", 4) == 0 && length == kPhysSize && bytes[data + 8] == 1) {
      *across = static_cast<uint32_t>(std::lround(Be32(&bytes[data]) * kMetresPerInch));
      *down = static_cast<uint32_t>(std::lround(Be32(&bytes[data + 4]) * kMetresPerInch));
      return;
    }
    at = data + length + kChunkCrc;
  }
}

bool ReadPng(const std::filesystem::path& file, const std::vector<uint8_t>& bytes,
             SheetSide* side, std::string* error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
    return Fail(file, std::string("damaged PNG: ") + image.message, error);
  if (!SizeAllowed(image.width, image.height)) {
    png_image_free(&image);
    return Fail(file, TooLarge(image.width, image.height), error);
  }
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb = TakeBuffer(PNG_IMAGE_SIZE(image));
  png_color white{0xFF, 0xFF, 0xFF};  // a transparent image lies on white paper
  if (!png_image_finish_read(&image, &white, rgb.data(), 0, nullptr))
    return Fail(file, std::string("damaged PNG: ") + image.message, error);
  side->width = image.width;
  side->height = image.height;
  GiveBuffer(std::move(side->rgb));
  side->rgb = std::move(rgb);
  uint32_t across = 0, down = 0;
  PngResolution(bytes, &across, &down);
  if (across == 0 || down == 0) {
    side->dpi = kDefaultImageDpi;
    return true;
  }
  if (across < kMinImageDpi || across > kMaxImageDpi || down < kMinImageDpi ||
      down > kMaxImageDpi)
    return Fail(file, "resolution of " + std::to_string(across) + " x " + std::to_string(down) +
                          " dpi is not that of a sheet image", error);
  side->dpi = across;
  if (across != down) {
    // Square pixels at the resolution across: rows repeated or dropped.
    const uint64_t height = std::max<uint64_t>(1, uint64_t{side->height} * across / down);
    if (!SizeAllowed(side->width, height)) return Fail(file, TooLarge(side->width, height), error);
    const size_t rowBytes = size_t{side->width} * 3;
    std::vector<uint8_t> square = TakeBuffer(rowBytes * height);
    for (uint64_t y = 0; y < height; ++y) {
      const uint64_t from = std::min<uint64_t>(side->height - 1, y * down / across);
      std::memcpy(&square[y * rowBytes], &side->rgb[from * rowBytes], rowBytes);
    }
    side->height = static_cast<uint32_t>(height);
    GiveBuffer(std::move(side->rgb));
    side->rgb = std::move(square);
  }
  return true;
}

// PNM header: magic, width, height, largest value, with comments; then one
// whitespace character before the samples.
class PnmHeader {
 public:
  explicit PnmHeader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}

  bool Number(uint64_t* value) {
    SkipSpace();
    if (at_ >= bytes_.size() || !std::isdigit(bytes_[at_])) return false;
    uint64_t v = 0;
    while (at_ < bytes_.size() && std::isdigit(bytes_[at_])) {
      v = v * 10 + (bytes_[at_++] - '0');
      if (v > 0xFFFFFFFFull) return false;
    }
    *value = v;
    return true;
  }
  // The single whitespace that ends the header; the offset of the samples.
  bool End(size_t* data) {
    if (at_ >= bytes_.size() || !std::isspace(bytes_[at_])) return false;
    *data = at_ + 1;
    return true;
  }
  void Seek(size_t at) { at_ = at; }

 private:
  void SkipSpace() {
    while (at_ < bytes_.size()) {
      if (bytes_[at_] == '#') {
        while (at_ < bytes_.size() && bytes_[at_] != '\n') ++at_;
      } else if (std::isspace(bytes_[at_])) {
        ++at_;
      } else {
        return;
      }
    }
  }
  const std::vector<uint8_t>& bytes_;
  size_t at_ = 0;
};

bool ReadPnm(const std::filesystem::path& file, const std::vector<uint8_t>& bytes,
             SheetSide* side, std::string* error) {
  const bool colour = bytes[1] == '6';
  PnmHeader header(bytes);
  header.Seek(2);
  uint64_t width = 0, height = 0, maxval = 0;
  size_t data = 0;
  if (!header.Number(&width) || !header.Number(&height) || !header.Number(&maxval) ||
      !header.End(&data))
    return Fail(file, "damaged PNM header", error);
  if (maxval == 0 || maxval > 0xFFFF) return Fail(file, "damaged PNM header", error);
  if (!SizeAllowed(width, height)) return Fail(file, TooLarge(width, height), error);
  const uint64_t channels = colour ? 3 : 1;
  const uint64_t sampleBytes = maxval > 0xFF ? 2 : 1;
  const uint64_t need = width * height * channels * sampleBytes;
  if (bytes.size() - data < need) return Fail(file, "PNM image data cut short", error);
  side->width = static_cast<uint32_t>(width);
  side->height = static_cast<uint32_t>(height);
  side->dpi = kDefaultImageDpi;
  GiveBuffer(std::move(side->rgb));
  side->rgb = TakeBuffer(width * height * 3);
  const uint8_t* in = &bytes[data];
  const uint64_t pixels = width * height;
  for (uint64_t i = 0; i < pixels; ++i) {
    for (uint64_t c = 0; c < 3; ++c) {
      const uint8_t* s = in + (i * channels + (colour ? c : 0)) * sampleBytes;
      const uint32_t v = sampleBytes == 2 ? (uint32_t{s[0]} << 8) | s[1] : s[0];
      // A sample above the largest value is damage we tolerate as white.
      side->rgb[i * 3 + c] = static_cast<uint8_t>((std::min<uint64_t>(v, maxval) * 255 + maxval / 2) / maxval);
    }
  }
  return true;
}

}  // namespace

bool ReadImageFile(const std::filesystem::path& file, SheetSide* side, std::string* error) {
  std::error_code ec;
  const uintmax_t size = std::filesystem::file_size(file, ec);
  if (ec) return Fail(file, "cannot be read (" + ec.message() + ")", error);
  if (size > kMaxFileBytes) return Fail(file, "file is larger than the feeder takes", error);
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> bytes = TakeBuffer(size);
  bool ok = false;
  if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size)))
    ok = Fail(file, "cannot be read", error);
  else if (bytes.size() >= sizeof kPngSignature &&
           std::memcmp(bytes.data(), kPngSignature, sizeof kPngSignature) == 0)
    ok = ReadPng(file, bytes, side, error);
  else if (bytes.size() >= 2 && bytes[0] == 'P' && (bytes[1] == '5' || bytes[1] == '6'))
    ok = ReadPnm(file, bytes, side, error);
  else
    ok = Fail(file, "neither a PNG nor a binary PNM (P5, P6) image", error);
  GiveBuffer(std::move(bytes));
  return ok;
}

}  // namespace devsim
