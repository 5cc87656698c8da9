// The raw row layout of the contact sensor: three chips per side, read in
// parallel, each chip's stream mirrored into its segment of the image.
#include "sensor_layout.h"

#include <algorithm>

namespace devsim {
namespace {

constexpr uint32_t kSteps300 = 936;
constexpr uint32_t kSteps600 = 1872;
constexpr uint32_t kLost300[3] = {11, 234, 11};
constexpr uint32_t kLost600[3] = {22, 468, 22};
constexpr uint32_t kSensorLayoutStreamsPerSide = 3;

enum class Segment { Right, Middle, Left };

struct StreamRole {
  int side;
  Segment segment;
};

// Stream k of a one-sided row, and of a two-sided row.
constexpr StreamRole kSimplexStreams[3] = {
    {0, Segment::Middle}, {0, Segment::Right}, {0, Segment::Left}};
constexpr StreamRole kDuplexStreams[6] = {{0, Segment::Right}, {0, Segment::Left},
                                          {1, Segment::Middle}, {0, Segment::Middle},
                                          {1, Segment::Right},  {1, Segment::Left}};

// The image pixel of step t of a stream feeding `segment`; steps the joint
// loses are held to the segment's end.
int32_t PixelOf(const SensorGeometry& g, Segment segment, uint32_t t) {
  const int64_t n = g.pixels;
  const int64_t T = g.steps;
  const int64_t p0 = g.lost[0], p2 = g.lost[2];  // the middle segment is what they leave
  int64_t first = 0, last = 0, pos = 0;  // the segment's pixels [first, last]
  switch (segment) {
    case Segment::Right:
      first = n - (T - p2);
      last = n - 1;
      pos = last - (int64_t{t} - p0);
      break;
    case Segment::Middle:
      first = T - p0;
      last = n - (T - p2) - 1;
      pos = last - int64_t{t};
      break;
    case Segment::Left:
      first = 0;
      last = T - p0 - 1;
      pos = last - int64_t{t};
      break;
  }
  return static_cast<int32_t>(std::clamp(pos, first, last));
}

}  // namespace

SensorGeometry GeometryFor(uint16_t xResolution) {
  SensorGeometry g;
  const bool fine = xResolution == 600;
  g.steps = fine ? kSteps600 : kSteps300;
  const uint32_t* lost = fine ? kLost600 : kLost300;
  std::copy(lost, lost + 3, g.lost);
  g.pixels = kSensorLayoutStreamsPerSide * g.steps - (lost[0] + lost[1] + lost[2]);
  g.dpi = fine ? 600 : 300;
  return g;
}

double SensorWidthMm() {
  const SensorGeometry g = GeometryFor(300);
  return g.pixels * 25.4 / g.dpi;
}

size_t RawRowSamples(const RawFormat& format) {
  return size_t{format.pixelCount} * (format.duplex ? 2 : 1);
}

std::vector<int32_t> RawSampleMap(const RawFormat& format) {
  const SensorGeometry g = GeometryFor(format.xResolution);
  const uint32_t streams =
      format.duplex ? 2 * kSensorLayoutStreamsPerSide : kSensorLayoutStreamsPerSide;
  const StreamRole* roles = format.duplex ? kDuplexStreams : kSimplexStreams;
  const uint64_t rowSamples = uint64_t{streams} * g.steps;
  const uint64_t start = uint64_t{format.firstPixel} * (format.duplex ? 2 : 1);
  std::vector<int32_t> map(RawRowSamples(format));
  for (size_t i = 0; i < map.size(); ++i) {
    const uint64_t r = start + i;
    if (r >= rowSamples) {
      map[i] = -1;
      continue;
    }
    const StreamRole& role = roles[r % streams];
    const uint32_t t = static_cast<uint32_t>(r / streams);
    map[i] = role.side * static_cast<int32_t>(g.pixels) + PixelOf(g, role.segment, t);
  }
  return map;
}

void PackSamples(const uint16_t* s, size_t count, uint8_t bits, uint8_t* out) {
  if (bits != 12) {
    for (size_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(s[i] >> 4);
    return;
  }
  size_t i = 0;
  for (; i + 1 < count; i += 2) {
    *out++ = static_cast<uint8_t>(s[i]);
    *out++ = static_cast<uint8_t>((s[i] >> 8) | ((s[i + 1] & 0x0F) << 4));
    *out++ = static_cast<uint8_t>(s[i + 1] >> 4);
  }
  if (i < count) {  // an odd last sample fills the first two bytes of a group
    *out++ = static_cast<uint8_t>(s[i]);
    *out++ = static_cast<uint8_t>(s[i] >> 8);
  }
}

}  // namespace devsim
