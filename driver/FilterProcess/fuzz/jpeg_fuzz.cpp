// Fuzz target of the JPEG stream code: the input is a page buffer as the
// device or a file gives it. The marker functions, the private page
// header, the stream parser and the header rebuild work on copies exactly
// as long as the input (and, for the rebuild, with the spare room it is
// given), so that a read or write past a buffer is caught.
#include <cstdint>
#include <cstring>
#include <vector>

#include "FilterProcess/JpegStream.h"

namespace {

constexpr uint8_t kCodes[] = {0xD8, 0xD9, 0xC0, 0xC4, 0xDB, 0xDD, 0xDA, 0xE0, 0xD0, 0xD5, 0xD7};
// The spare room the filter thread gives a gathered stream, and none.
constexpr size_t kSpares[] = {1024, 18, 0};

volatile uint32_t g_sink;

void Markers(const std::vector<uint8_t>& in) {
  const uint8_t* p = in.data();
  const size_t n = in.size();
  uint32_t sum = JpegHasPrivateHeader(p, n);
  for (uint8_t code : kCodes)
    if (const uint8_t* at = JpegFindMarker(p, n, code)) sum += at[0] + at[1];
  sum += uint32_t(JpegStreamLength(p, n));
  size_t length = n;
  if (const uint8_t* stream = JpegLocateStream(p, &length)) sum += stream[0] + stream[length - 1];
  if (const uint8_t* sof = JpegFindSOF0(p, n)) sum += sof[1];
  JpegPrivateHeader header;
  if (ReadJpegPrivateHeader(p, n, &header)) {
    // Every byte the header gives the page must be in the buffer.
    for (uint32_t i = header.headerStart; i < header.headerEnd; ++i) sum += p[i];
    for (uint32_t i = 0; i < header.size; ++i) sum += p[header.headerEnd + i];
  }
  g_sink = sum;
}

void FrameSize(const std::vector<uint8_t>& in, bool locate) {
  std::vector<uint8_t> copy(in);
  SetJpegImageSize(copy.data(), copy.size(), 4961, 7016, locate);
  SetJpegImageSize(copy.data(), copy.size(), 0, 1, locate);
}

void Parser(const std::vector<uint8_t>& in) {
  std::vector<uint8_t> copy(in);
  CJpegStream stream;
  stream.Init(copy.data(), copy.size());
  uint32_t sum = 0;
  for (uint8_t code : kCodes) {
    sum += uint32_t(stream.FindMarker(code));
    sum += uint32_t(stream.FindSegmentEnd(code));
    sum += uint32_t(stream.FindMarkerBackward(code));
  }
  if (stream.ReadHeaders()) stream.FixEnd(copy.size());
  g_sink = sum + uint32_t(stream.Length());
}

void Rebuild(const std::vector<uint8_t>& in, size_t spare) {
  std::vector<uint8_t> room(in.size() + spare);
  if (!in.empty()) std::memcpy(room.data(), in.data(), in.size());
  room.shrink_to_fit();
  try {
    const uint32_t length = RebuildJpegHeader(room.data(), uint32_t(in.size()), uint32_t(room.size()), 300, 200);
    if (length > room.size()) __builtin_trap();
    g_sink = room[length ? length - 1 : 0];
  } catch (int) {
    // Refused: the stream had no SOI, no frame header or no room.
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> in(data, data + size);
  Markers(in);
  FrameSize(in, true);
  FrameSize(in, false);
  Parser(in);
  for (size_t spare : kSpares) Rebuild(in, spare);
  return 0;
}
