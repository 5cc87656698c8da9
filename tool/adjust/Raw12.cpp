// Raw 12-bit samples: unpacking, gains, shading.
#include "adjust/Raw12.h"

#include <algorithm>

// Three bytes hold two samples: the middle byte gives its low nibble to the top of the first and
// its high nibble to the bottom of the second. Bytes 34 12 AB (hex) give 0x234 and 0xAB1.
uint16_t* Unpack12(uint16_t* destination, const uint8_t* source, uint32_t count) {
  if (!source) return nullptr;
  for (uint32_t i = 0; i < count; i += 2, source += 3) {
    *destination++ = static_cast<uint16_t>(source[0] | (source[1] & 0x0F) << 8);
    // With an odd count the last pass writes one sample and leaves source[2] unread.
    if (i + 1 < count) *destination++ = static_cast<uint16_t>(source[1] >> 4 | source[2] << 4);
  }
  return destination;
}

int Unpack12Segments(uint16_t* destination, const uint8_t* source, uint32_t count) {
  return Unpack12Streams(destination, source, count, true);
}

int Unpack12Streams(uint16_t* destination, const uint8_t* source, uint32_t count, bool duplex) {
  const uint32_t streams = duplex ? 6 : 3;
  if (!destination || !source || count % streams != 0) return 0;
  const RawStream* table = duplex ? kDuplexStreams : kSimplexStreams;
  const uint32_t k = count / streams;
  uint16_t step[6];
  // Six samples are nine bytes; three samples take four and a half, so a
  // one-sided step pair is unpacked at once.
  uint32_t at = 0;
  for (uint32_t g = 0; g < k; ++g) {
    for (uint32_t j = 0; j < streams; ++j, ++at) {
      // at counts samples over the whole line, so one-sided groups may start in mid-byte: group 1
      // begins at sample 3, the high nibble of byte 4.
      const uint8_t* b = source + 3 * (at / 2);
      step[j] = static_cast<uint16_t>(at % 2 == 0 ? b[0] | (b[1] & 0x0F) << 8 : b[1] >> 4 | b[2] << 4);
    }
    for (uint32_t j = 0; j < streams; ++j) {
      const RawStream& s = table[j];
      // A stream's first sample belongs at the end of its block, hence k - 1 - g. With twelve
      // two-sided samples k is 2, and the front right stream (j = 0) fills index 5, then 4.
      destination[(3 * s.side + s.segment) * k + k - 1 - g] = step[j];
    }
  }
  return 0;
}

RawGeometry RawGeometryFor(int32_t xResolution) {
  if (xResolution == 600) return {1872, {22, 468, 22}, 3 * 1872 - (22 + 468 + 22)};
  return {936, {11, 234, 11}, 3 * 936 - (11 + 234 + 11)};
}

// At 300 dpi the left chip fills pixels 924 down to 0, the middle 1626 down to 925 and the right
// 2551 down to 1627, so the three meet without gap or overlap. The left and middle lose their last
// steps, the right its first 11.
int32_t RawSegmentPixel(const RawGeometry& g, RawSegment segment, uint32_t t) {
  const int64_t T = g.steps, n = g.pixels, p0 = g.lost[0], p1 = g.lost[1];
  const int64_t step = t;
  switch (segment) {
    case kSegmentLeft:
      return step < T - p0 ? int32_t(T - p0 - 1 - step) : -1;
    case kSegmentMiddle:
      return step < T - p1 ? int32_t(2 * T - p0 - p1 - 1 - step) : -1;
    case kSegmentRight:
      return step >= p0 && step < T ? int32_t(n - 1 - (step - p0)) : -1;
  }
  return -1;
}

uint32_t PlaceRawLine(uint8_t* line, const uint8_t* raw, int32_t xResolution, bool duplex) {
  const RawGeometry g = RawGeometryFor(xResolution);
  const RawStream* streams = duplex ? kDuplexStreams : kSimplexStreams;
  const uint32_t count = duplex ? 6 : 3;
  uint32_t placed = 0;
  for (uint32_t t = 0; t < g.steps; ++t)
    for (uint32_t j = 0; j < count; ++j, ++raw) {
      // raw advances for lost steps too, since their bytes are still in the line; skipping one
      // would shift every later stream.
      const int32_t pixel = RawSegmentPixel(g, streams[j].segment, t);
      if (pixel < 0) continue;
      line[uint32_t(streams[j].side) * g.pixels + uint32_t(pixel)] = *raw;
      ++placed;
    }
  return placed;
}

void MakeGains(uint32_t* levels, uint32_t count, uint32_t target) {
  const uint32_t scaled = target * 256u;  // modulo 2^32, as the gains were always made
  // A level of 2000 with a target of 4000 becomes 512, which is 2.0 with 8 fraction bits. The test
  // also keeps a zero level from being a divisor.
  for (uint32_t i = 0; i < count; ++i)
    if (levels[i] != 0) levels[i] = scaled / levels[i];
}

void ApplyShading12(uint32_t* samples, const uint32_t* gains, const uint32_t* blacks,
                    uint32_t count) {
  if (!samples || !gains || !blacks) return;
  for (uint32_t i = 0; i < count; ++i) {
    // A sample below its black level counts as 0 instead of going negative. Sample 1100, black 100
    // and gain 512 give 1000 * 512 >> 8 = 2000; the product is formed in 64 bits.
    int64_t d = std::max<int64_t>(int64_t(int32_t(samples[i])) - int32_t(blacks[i]), 0);
    int64_t v = std::clamp<int64_t>((d * int32_t(gains[i])) >> 8, 0, 4095);
    samples[i] = (samples[i] & 0xFFFF0000u) | static_cast<uint32_t>(v);
  }
}
