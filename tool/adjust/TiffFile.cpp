// The test scan's TIFF file: a fixed 256-byte head (little-endian, twelve
// directory entries, the rationals and bits per sample after them), then
// the lines.
#include "adjust/TiffFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/tempfile.h"

namespace {

// The parts must not overlap. The directory takes 2 + 12 x 12 + 4 = 150 bytes from offset 8 and
// ends at 158, before the first rational at 160. Adding an entry means moving the offsets that
// follow.
constexpr uint32_t kHeadSize = 256;
constexpr uint32_t kDirectoryAt = 8;
constexpr uint16_t kEntries = 12;
constexpr uint32_t kXResolutionAt = 160;
constexpr uint32_t kYResolutionAt = 168;
constexpr uint32_t kBitsPerSampleAt = 224;
constexpr uint16_t kShort = 3, kLong = 4, kRational = 5;

// Written byte by byte, so the file is little-endian whatever the host's order.
void PutTiff16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void PutTiff32(uint8_t* p, uint32_t v) {
  PutTiff16(p, v & 0xFFFF);
  PutTiff16(p + 2, v >> 16);
}

std::vector<uint8_t> TiffHead(uint32_t width, uint32_t lines, uint32_t resolution, bool colour, uint32_t lineBytes) {
  // The zero fill also provides the four bytes after the last entry, which mark that no further
  // directory follows.
  std::vector<uint8_t> h(kHeadSize, 0);
  h[0] = h[1] = 'I';
  PutTiff16(&h[2], 42);
  PutTiff32(&h[4], kDirectoryAt);
  PutTiff16(&h[8], kEntries);
  struct Entry {
    uint16_t tag, type;
    uint32_t count, value;
  };
  // TIFF wants the entries in ascending tag order. Three bit depths need six bytes and do not fit
  // the four-byte value field, so colour stores their offset instead. The product of line bytes
  // and lines fits 32 bits because WriteTiffFile has checked the file's size.
  const Entry entries[kEntries] = {
      {254, kLong, 1, 0},
      {256, kLong, 1, width},
      {257, kLong, 1, lines},
      {258, kShort, colour ? 3u : 1u, colour ? kBitsPerSampleAt : 16u},
      {259, kShort, 1, 1},
      {262, kShort, 1, colour ? 2u : 1u},
      {273, kLong, 1, kHeadSize},
      {277, kShort, 1, colour ? 3u : 1u},
      {279, kLong, 1, lineBytes * lines},
      {282, kRational, 1, kXResolutionAt},
      {283, kRational, 1, kYResolutionAt},
      {296, kShort, 1, 2},
  };
  uint8_t* p = &h[10];
  for (const Entry& e : entries) {
    PutTiff16(p, e.tag);
    PutTiff16(p + 2, e.type);
    PutTiff32(p + 4, e.count);
    // A SHORT stands in the value's first two bytes.
    if (e.type == kShort && e.count == 1)
      PutTiff16(p + 8, e.value);
    else
      PutTiff32(p + 8, e.value);
    p += 12;
  }
  for (uint32_t at : {kXResolutionAt, kYResolutionAt}) {
    // A rational is a numerator and a denominator, so 300 is stored as 300 / 1.
    PutTiff32(&h[at], resolution & 0xFFFF);
    PutTiff32(&h[at + 4], 1);
  }
  if (colour)
    for (int i = 0; i < 3; ++i) PutTiff16(&h[kBitsPerSampleAt + 2 * i], 16);
  return h;
}

// A write may take only part of the bytes, so the loop goes on from where it stopped. An
// interrupted call is repeated; a return of 0 counts as failure, since the loop would otherwise
// never end.
bool WriteTiffBytes(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    const ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= size_t(w);
  }
  return true;
}

}  // namespace

int WriteTiffFile(const char* path, const uint8_t* samples, uint32_t width, uint32_t lines, uint32_t stride,
                  uint32_t resolution, uint32_t depth) {
  if (!path || (depth != 16 && depth != 48)) return -1;
  const bool colour = depth == 48;
  const uint64_t lineBytes = uint64_t{width} * (colour ? 6 : 2);
  // The stride test comes first for a reason: it bounds lineBytes to 32 bits, so the 64-bit
  // product in the size test cannot overflow. With no lines, null samples are allowed and the file
  // is just the head.
  if (stride < lineBytes || (lines > 0 && lineBytes > 0 && !samples) ||
      kHeadSize + lineBytes * lines > UINT32_MAX)
    return -1;
  const std::filesystem::path target(path);
  const std::filesystem::path folder = target.parent_path();
  // Making the temporary file in the target's folder keeps the rename within one file system. A
  // bare file name has no parent path, hence the ".".
  platform::TempFile temp = platform::CreateTempFile("tif", folder.empty() ? "." : folder);
  if (temp.fd < 0) return -1;
  const std::vector<uint8_t> head = TiffHead(width, lines, resolution, colour, uint32_t(lineBytes));
  bool ok = WriteTiffBytes(temp.fd, head.data(), head.size());
  // Only lineBytes of each input line are written; any padding up to the stride is skipped.
  for (uint32_t y = 0; ok && y < lines; ++y) ok = WriteTiffBytes(temp.fd, samples + size_t{y} * stride, lineBytes);
  // close stands first so that it runs even after a failed write, and its own error counts as a
  // failure too. A file already at the target is not touched before the rename.
  ok = close(temp.fd) == 0 && ok;
  std::error_code ec;
  if (ok) std::filesystem::rename(temp.path, target, ec);
  if (!ok || ec) {
    std::filesystem::remove(temp.path, ec);
    return -1;
  }
  return 0;
}
