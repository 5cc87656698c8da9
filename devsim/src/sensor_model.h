// The sensor's analog side: the device's own per-pixel dark level and
// sensitivity, the lamps' light, and the analog front end's offset and gain
// as the adjust data set them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sensor_layout.h"

namespace devsim {

constexpr int kColours = 3;       // red, green, blue: one LED colour each
constexpr uint16_t kFullScale = 4095;  // the converter's largest sample
constexpr uint16_t kMaxLedPower = 8191;

// One side's settings in the adjust data. The front end has a gain and an
// offset register per colour channel; the adjust data carry one for all.
struct FrontEndSettings {
  std::array<uint8_t, kColours> gain{1, 1, 1};
  std::array<uint8_t, kColours> offset{1, 1, 1};
  std::array<uint16_t, kColours> led{};       // the lamp's LEDs
  std::array<uint16_t, kColours> opposite{};  // the second LED row of the same colour
  bool operator==(const FrontEndSettings&) const = default;
};

// Both sides' settings from the 32-byte block as stored; a short block keeps
// the values of a new block for the bytes it lacks. Where the block goes on
// past its 32 bytes, the 12 that follow are the registers per colour (each
// side's three gains, then its three offsets); without them every colour
// has the block's one gain and offset.
std::array<FrontEndSettings, 2> ParseAdjustData(const uint8_t* data, size_t size);
constexpr size_t kAdjustWithColourRegisters = 32 + 2 * 2 * kColours;

// The side's settings with every colour through channel `c`'s registers.
FrontEndSettings ThroughChannel(const FrontEndSettings& settings, int c);

// The front end's amplification for a gain code: the signal grows in
// proportion to (3g + 656) / (351 - g).
double AnalogGain(uint8_t gainCode);
// How far one offset code lowers the signal before amplification.
double OffsetStep();
// The first-generation front end: the signal grows in proportion to
// 626 / (335 - g), and one offset code lowers it by 2.19 units.
double FirstGenerationGain(uint8_t gainCode);
double FirstGenerationOffsetStep();

// The light one colour's LEDs give on the white reference at the centre of
// the sensor, in signal units before amplification: nearly proportional to
// the power at first, saturating towards the top of the range. At 600 dpi a
// pixel sees half the light of a 300 dpi pixel at the same power.
double LedLight(int colour, uint16_t power, uint32_t dpi);

// What lights the line the sensor reads.
enum class Lighting {
  Dark,       // the LEDs are off whatever their power
  Reference,  // the lamps on the white reference strip
  Document,   // the lamps on a document in the paper path
};

// Lamp faults of one device (see devsim::Fault): each colour of each side
// gives this share of its light; a dead channel reads its dark level only.
struct LampFaults {
  std::array<std::array<float, kColours>, 2> ledShare{{{1, 1, 1}, {1, 1, 1}}};
  std::array<std::array<bool, kColours>, 2> deadChannel{};
  // The analog front end the device is built with (not a fault, but it
  // travels with the lamps to every render): 0 today's, 1 the first
  // generation.
  int frontEnd = 0;
  bool operator==(const LampFaults&) const = default;
};

// The lamp faults of the device whose command runs on this thread: the
// device sets them for the length of a command, so that the reading head
// renders them without the scan path carrying them along.
class LampFaultScope {
 public:
  explicit LampFaultScope(const LampFaults& faults);
  ~LampFaultScope();
  LampFaultScope(const LampFaultScope&) = delete;
  LampFaultScope& operator=(const LampFaultScope&) = delete;

 private:
  const LampFaults* previous_;
};
// None (every LED whole, every channel alive) outside a scope.
const LampFaults& CurrentLampFaults();

// Per pixel of one side, what a sample is made of: the amplified dark level
// (less the offset), the amplified light of each colour on a white of
// reflectance 1 (sensitivity and illumination fall-off included), and the
// amplified noise amplitude.
struct ColumnTables {
  std::vector<float> base;
  std::array<std::vector<float>, kColours> lit;
  float noise = 0;
};

class SensorModel {
 public:
  explicit SensorModel(uint64_t seed);

  // The tables through the first (red) channel's gain and offset: what a
  // grey row is read through; a colour row of another channel takes the
  // tables of ThroughChannel.

  ColumnTables Columns(int side, Lighting lighting, const SensorGeometry& geometry,
                       const FrontEndSettings& settings,
                       const LampFaults& faults = LampFaults{}) const;

  // How much of the white reference's light a document in the paper path
  // gets at a pixel of one side: the path lies a little further from the
  // light guide than the reference strip, so the ends lose a little more,
  // with a faint ripple of the guide that is the device's own. The light
  // curves in device memory hold this ratio.
  double DocumentShare(int side, uint32_t pixel, const SensorGeometry& geometry) const;

  // The noise of one row: a fixed sequence, entered at a place that the
  // line, side and row choose, so that a line renders the same every time.
  const float* NoiseRow(uint32_t line, int side, int row) const;
  static constexpr size_t kNoiseMask = 8191;

  uint64_t Seed() const { return seed_; }

 private:
  uint64_t seed_;
  std::vector<float> noise_;  // kNoiseMask + 1 values in [-1, 1], then a copy to read past the end
};

uint64_t MixBits(uint64_t x);
// A value in [0, 1) from the bits.
double UnitFromBits(uint64_t bits);

}  // namespace devsim
