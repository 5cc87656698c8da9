// Raw 12-bit samples as the scanner sends them in adjustment scans: the
// packing, gains that bring a level to a target, and shading.
#pragma once

#include <cstdint>

// Two samples from every three bytes, little-endian packed; returns the
// position after the last sample written, null without a source.
uint16_t* Unpack12(uint16_t* destination, const uint8_t* source, uint32_t count);

// The device's raw line: the sensor of each side is three chips (segments
// left, middle, right), read in parallel; a raw line interleaves their
// streams, one sample of each per step, and each stream runs from its
// segment's last pixel to its first.
enum RawSegment : int { kSegmentLeft = 0, kSegmentMiddle = 1, kSegmentRight = 2 };
struct RawStream {
  int side;  // 0 front, 1 back
  RawSegment segment;
};
// Stream j of a step, one-sided and two-sided. Every unpacking of raw lines
// places the samples by these tables.
inline constexpr RawStream kSimplexStreams[3] = {
    {0, kSegmentMiddle}, {0, kSegmentRight}, {0, kSegmentLeft}};
inline constexpr RawStream kDuplexStreams[6] = {
    {0, kSegmentRight}, {0, kSegmentLeft},  {1, kSegmentMiddle},
    {0, kSegmentMiddle}, {1, kSegmentRight}, {1, kSegmentLeft}};

// The sensor's geometry at a sampling resolution across (300 or 600 dpi;
// any other reads as 300): steps per stream in a raw line, samples the
// chip joints lose at the left, middle and right, and the pixels of a side.
struct RawGeometry {
  uint32_t steps;
  uint32_t lost[3];
  uint32_t pixels;
};
RawGeometry RawGeometryFor(int32_t xResolution);

// The pixel of a side that step t of a segment's stream carries, or -1 for
// a step the joints lose.
int32_t RawSegmentPixel(const RawGeometry& g, RawSegment segment, uint32_t t);

// Places one 8-bit raw line (the full sensor: steps x 3 bytes, twice that
// two-sided) into an image line of pixels x sides bytes, the back side after
// the front. Bytes of lost steps are not written. Returns the pixels placed.
uint32_t PlaceRawLine(uint8_t* line, const uint8_t* raw, int32_t xResolution, bool duplex);

// A two-sided 12-bit line of `count` samples (a multiple of 6, k = count /
// 6 steps) placed as six blocks of k pixels: front left, middle, right,
// then back left, middle, right, each block's pixels in image order. A
// count that is not a multiple of 6 writes nothing. Returns 0.
int Unpack12Segments(uint16_t* destination, const uint8_t* source, uint32_t count);

// The same for a one-sided line (a multiple of 3, k = count / 3 steps:
// three blocks, left, middle, right) or a two-sided one.
int Unpack12Streams(uint16_t* destination, const uint8_t* source, uint32_t count, bool duplex);

// Gains with 8 fraction bits that map each level to `target`; zero levels
// stay zero.
void MakeGains(uint32_t* levels, uint32_t count, uint32_t target);

// Subtracts the black level, applies the gain and clamps to 12 bits; the
// result goes into the low half of each sample element. Does nothing when an
// array is missing.
void ApplyShading12(uint32_t* samples, const uint32_t* gains, const uint32_t* blacks,
                    uint32_t count);
