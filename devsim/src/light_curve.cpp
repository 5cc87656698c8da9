// The light-curve records of device memory, made from the device's own
// sensor model as the factory's measurement would find them.
#include "light_curve.h"

#include <algorithm>
#include <cmath>

#include "sensor_layout.h"
#include "sensor_model.h"
#include "store.h"

namespace devsim {
namespace {

// The measuring tool's scale for a ratio of 1.
constexpr uint32_t kRatioScale = 4096;
constexpr uint16_t kRecordHeaderSize = 34;
constexpr size_t kAreaHeadSize = 12;
constexpr uint16_t kBitsPerValue = 16;
constexpr uint16_t kPlanarLayout = 1;
constexpr uint32_t kCurveInUse = 1;
// When the factory measured: 2025-01-01, and a day within the year that
// follows that differs from device to device, so that caches of two
// devices never share a name.
constexpr uint32_t kFactoryEpoch = 1735689600;
constexpr uint32_t kMeasuringDays = 365;
constexpr uint32_t kSecondsPerDay = 86400;

// The lighting modes the factory measures, in its order.
struct Mode {
  uint16_t samples;
  uint8_t ledOnlyCode;  // drop-out curve
  uint8_t ledOffCode;   // emphasis curve: grey with one colour off
};
constexpr Mode kModes[] = {{1, 0, 0}, {3, 0, 0}, {1, 0, 1}};
constexpr uint16_t kResolutions[] = {300, 600};
constexpr int kSides = 2;

void PutLe16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void PutLe32(std::vector<uint8_t>& out, uint32_t v) {
  PutLe16(out, v & 0xFFFF);
  PutLe16(out, v >> 16);
}

void PutLe32At(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

void AppendRecord(std::vector<uint8_t>& out, const SensorModel& model, int side, uint16_t dpi,
                  const Mode& mode) {
  const SensorGeometry g = GeometryFor(dpi);
  const uint32_t n = g.pixels;
  const uint32_t planeBytes = n * (kBitsPerValue / 8);
  PutLe16(out, kRecordHeaderSize);
  PutLe16(out, static_cast<uint32_t>(side));
  PutLe16(out, mode.samples);
  PutLe16(out, kBitsPerValue);
  PutLe32(out, kRatioScale);
  PutLe32(out, n);
  PutLe32(out, planeBytes);
  PutLe32(out, planeBytes * mode.samples);
  PutLe16(out, dpi);
  PutLe16(out, kPlanarLayout);
  PutLe32(out, kCurveInUse);
  out.push_back(mode.ledOnlyCode);
  out.push_back(mode.ledOffCode);
  // The document's share does not depend on the colour, so every plane and
  // every mode carries the same ratio.
  std::vector<uint16_t> ratio(n);
  for (uint32_t p = 0; p < n; ++p) {
    const double v = std::round(model.DocumentShare(side, p, g) * kRatioScale);
    ratio[p] = static_cast<uint16_t>(std::clamp(v, 0.0, 65535.0));
  }
  for (uint16_t plane = 0; plane < mode.samples; ++plane)
    for (uint16_t v : ratio) PutLe16(out, v);
}

}  // namespace

uint32_t LightCurveTimeStamp(uint64_t patternSeed) {
  return kFactoryEpoch +
         static_cast<uint32_t>(MixBits(patternSeed) % (kMeasuringDays * kSecondsPerDay));
}

std::vector<uint8_t> LightCurveArea(uint64_t patternSeed) {
  const SensorModel model(patternSeed);
  std::vector<uint8_t> out;
  PutLe32(out, LightCurveTimeStamp(patternSeed));
  PutLe32(out, 0);
  PutLe32(out, 0);  // the record count, once they are written
  uint32_t records = 0;
  for (uint16_t dpi : kResolutions)
    for (const Mode& mode : kModes)
      for (int side = 0; side < kSides; ++side, ++records)
        AppendRecord(out, model, side, dpi, mode);
  PutLe32At(out, kAreaHeadSize - 4, records);
  return out;
}

bool InstallLightCurves(NvData* data) {
  auto first = data->memory.lower_bound(kLightCurveArea);
  if (first != data->memory.end() && first->first < kLightCurveArea + kLightCurveAreaSize)
    return false;
  const std::vector<uint8_t> area = LightCurveArea(data->patternSeed);
  data->WriteMemory(kLightCurveArea, area.data(), area.size());
  return true;
}

}  // namespace devsim
