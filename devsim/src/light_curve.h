// The light curves the factory measured and left in device memory: per
// side, lighting mode and resolution, the share of the white reference's
// light that a document in the paper path gets at each pixel.
#pragma once

#include <cstdint>
#include <vector>

namespace devsim {

struct NvData;

// The time stamp the device's curves carry, in seconds since 1970 as the
// measuring tool takes it; never 0xFFFFFFFF (which means no curves).
uint32_t LightCurveTimeStamp(uint64_t patternSeed);

// The bytes the curve area starts with for the device of this pattern
// seed: time stamp, a zero word and the record count (little-endian), then
// the records, each a 34-byte header and its 16-bit values.
std::vector<uint8_t> LightCurveArea(uint64_t patternSeed);

// Writes the device's curves into the curve area when it is erased; false,
// and nothing changed, when anything has been written there.
bool InstallLightCurves(NvData* data);

}  // namespace devsim
