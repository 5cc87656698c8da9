// Where each sample of a raw row comes from: the three chips' streams,
// interleaved and written backwards into their segments of the sensor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "optics.h"

namespace devsim {

// The sensor's geometry at one sampling resolution across. The device
// samples at 300 or 600 dots per inch; any other value reads as 300.
struct SensorGeometry {
  uint32_t steps = 0;            // T: samples per stream in a raw row
  uint32_t lost[3] = {0, 0, 0};  // P0, P1, P2: samples the chip joints lose
  uint32_t pixels = 0;           // the image one side delivers: 3T - (P0 + P1 + P2)
  uint32_t dpi = 0;              // the resolution the geometry belongs to
};

SensorGeometry GeometryFor(uint16_t xResolution);

// The sensor's width in millimetres, the same at both resolutions.
double SensorWidthMm();

// For each sample of one channel's raw row: the side (0 front, 1 back) and
// the image pixel it carries, side * pixels + pixel; -1 where the window
// reaches beyond the sensor. A sample the joints lose carries the nearest
// pixel of its own segment, as the overlapping chips see about the same.
std::vector<int32_t> RawSampleMap(const RawFormat& format);

// Samples in one channel's raw row (both sides when duplex).
size_t RawRowSamples(const RawFormat& format);

// Writes `count` 12-bit samples as the device sends them: one byte each
// (the top 8 bits) or two in three bytes.
void PackSamples(const uint16_t* samples, size_t count, uint8_t bits, uint8_t* out);

}  // namespace devsim
