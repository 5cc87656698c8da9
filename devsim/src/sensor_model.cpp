// The sensor's analog model. The numbers are chosen so that the host's
// adjustment finds its targets inside the codes' ranges: the dark level
// starts well above the offset target, full lamp power drives the converter
// into saturation, and the working powers stay below the lamps' limits.
#include "sensor_model.h"

#include <algorithm>
#include <cmath>

#include "bytes.h"

namespace devsim {
namespace {

// Adjust data places (big-endian words); the back side's fields follow the
// front's at kBackSideOffset.
constexpr size_t kGainByte = 0;
constexpr size_t kOffsetByte = 2;
constexpr size_t kLedWord = 4;
constexpr size_t kOppositeLedWord = 10;
constexpr size_t kBackSideOffset = 16;
constexpr size_t kAdjustBlockSize = 32;
// A new block: gains and offsets 1, LEDs off.
constexpr uint8_t kNewBlock[kAdjustBlockSize] = {1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// Signal units before amplification.
constexpr double kDarkLevel = 200;         // mean dark signal of a pixel
constexpr double kDarkSpread = 6;          // pixel to pixel, either way
constexpr double kChipDarkSpread = 4;      // chip to chip, either way
constexpr double kSensitivitySpread = 0.03;
constexpr double kChipSensitivitySpread = 0.02;
constexpr double kEndFalloff = 0.25;       // light lost at the sensor's two ends
constexpr double kNoiseAmplitude = 1.0;
constexpr double kOffsetPerCode = 400.0 / 156.0;
constexpr double kFirstGenerationGainScale = 626;
constexpr double kFirstGenerationGainPole = 335;
constexpr double kFirstGenerationOffsetPerCode = 2.19;
// The paper path against the reference strip: the share of light lost at
// the sensor's very ends, and the light guide's ripple along the sensor.
constexpr double kDocumentEndLoss = 0.02;
constexpr double kGuideRipple = 0.004;
constexpr double kGuideRippleWaves = 7;
constexpr double kSensorModelPi = 3.14159265358979323846;

// Light per unit of power of each colour at 300 dpi, and the power at which
// the LEDs' output bends towards saturation.
constexpr double kLedEfficiency[kColours] = {2.2, 2.5, 2.0};
constexpr double kLedKnee = 8000;
constexpr uint32_t kBaseDpi = 300;

enum PatternKey : uint64_t { kDarkKey = 1, kSensitivityKey = 2, kChipDarkKey = 3, kChipGainKey = 4,
                             kNoiseKey = 5, kNoiseRowKey = 6, kRippleKey = 7 };

uint64_t PatternBits(uint64_t seed, uint64_t key, uint64_t a, uint64_t b = 0, uint64_t c = 0) {
  uint64_t h = MixBits(seed ^ (key * 0x9E3779B97F4A7C15ull));
  h = MixBits(h ^ a);
  h = MixBits(h ^ (b << 20) ^ (c << 40));
  return h;
}

// A value in [-1, 1].
double Signed(uint64_t bits) { return 2 * UnitFromBits(bits) - 1; }

// Which chip a pixel of the side's image belongs to: left, middle, right.
int ChipOf(const SensorGeometry& g, uint32_t pixel) {
  const uint32_t leftEnd = g.steps - g.lost[0];
  const uint32_t rightStart = g.pixels - (g.steps - g.lost[2]);
  return pixel < leftEnd ? 0 : pixel < rightStart ? 1 : 2;
}

uint16_t Word(const uint8_t* block, size_t offset) {
  return static_cast<uint16_t>(GetBe16(block + offset));
}

// Across the sensor from -1 to 1.
double Across(const SensorGeometry& g, uint32_t pixel) {
  return (2.0 * pixel + 1) / g.pixels - 1;
}

const LampFaults kNoLampFaults;
thread_local const LampFaults* currentLampFaults = nullptr;

}  // namespace

uint64_t MixBits(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

double UnitFromBits(uint64_t bits) { return static_cast<double>(bits >> 11) * 0x1.0p-53; }

std::array<FrontEndSettings, 2> ParseAdjustData(const uint8_t* data, size_t size) {
  uint8_t block[kAdjustBlockSize];
  std::copy(kNewBlock, kNewBlock + kAdjustBlockSize, block);
  if (data) std::copy(data, data + std::min(size, kAdjustBlockSize), block);
  std::array<FrontEndSettings, 2> sides;
  for (int s = 0; s < 2; ++s) {
    const uint8_t* b = block + s * kBackSideOffset;
    FrontEndSettings& f = sides[s];
    f.gain.fill(b[kGainByte]);
    f.offset.fill(b[kOffsetByte]);
    if (data && size >= kAdjustWithColourRegisters) {
      const uint8_t* r = data + kAdjustBlockSize + s * 2 * kColours;
      std::copy_n(r, kColours, f.gain.begin());
      std::copy_n(r + kColours, kColours, f.offset.begin());
    }
    for (int c = 0; c < kColours; ++c) {
      f.led[c] = Word(b, kLedWord + 2 * c);
      f.opposite[c] = Word(b, kOppositeLedWord + 2 * c);
    }
  }
  return sides;
}

FrontEndSettings ThroughChannel(const FrontEndSettings& settings, int c) {
  FrontEndSettings f = settings;
  f.gain.fill(settings.gain[c]);
  f.offset.fill(settings.offset[c]);
  return f;
}

LampFaultScope::LampFaultScope(const LampFaults& faults) : previous_(currentLampFaults) {
  currentLampFaults = &faults;
}

LampFaultScope::~LampFaultScope() { currentLampFaults = previous_; }

const LampFaults& CurrentLampFaults() {
  return currentLampFaults ? *currentLampFaults : kNoLampFaults;
}

double AnalogGain(uint8_t g) { return (3.0 * g + 656.0) / (351.0 - g); }

double OffsetStep() { return kOffsetPerCode; }

double FirstGenerationGain(uint8_t g) { return kFirstGenerationGainScale / (kFirstGenerationGainPole - g); }

double FirstGenerationOffsetStep() { return kFirstGenerationOffsetPerCode; }

double LedLight(int colour, uint16_t power, uint32_t dpi) {
  const double p = std::min<double>(power, kMaxLedPower);
  const double knee = kLedKnee * dpi / kBaseDpi;
  return kLedEfficiency[colour] * kLedKnee * (1 - std::exp(-p / knee));
}

SensorModel::SensorModel(uint64_t seed) : seed_(seed), noise_(2 * (kNoiseMask + 1)) {
  for (size_t i = 0; i <= kNoiseMask; ++i) {
    noise_[i] = static_cast<float>(Signed(PatternBits(seed_, kNoiseKey, i)));
    noise_[i + kNoiseMask + 1] = noise_[i];
  }
}

const float* SensorModel::NoiseRow(uint32_t line, int side, int row) const {
  const uint64_t at = PatternBits(seed_, kNoiseRowKey, line, static_cast<uint64_t>(side),
                                  static_cast<uint64_t>(row));
  return noise_.data() + (at & kNoiseMask);
}

double SensorModel::DocumentShare(int side, uint32_t pixel, const SensorGeometry& g) const {
  const double a = Across(g, pixel);
  const double phase = 2 * kSensorModelPi * UnitFromBits(PatternBits(seed_, kRippleKey, side));
  return 1 - kDocumentEndLoss * a * a * a * a +
         kGuideRipple * std::sin(kSensorModelPi * kGuideRippleWaves * (a + 1) + phase);
}

ColumnTables SensorModel::Columns(int side, Lighting lighting, const SensorGeometry& g,
                                  const FrontEndSettings& f, const LampFaults& faults) const {
  const bool first = faults.frontEnd == 1;
  const double gain = first ? FirstGenerationGain(f.gain[0]) : AnalogGain(f.gain[0]);
  const double offset = (first ? kFirstGenerationOffsetPerCode : kOffsetPerCode) * f.offset[0];
  const int s = side == 0 ? 0 : 1;
  double light[kColours] = {0, 0, 0};
  if (lighting != Lighting::Dark) {
    // Each colour has two LED rows along the light guide; each lights half.
    for (int c = 0; c < kColours; ++c)
      light[c] = faults.deadChannel[s][c]
                     ? 0
                     : 0.5 * faults.ledShare[s][c] *
                           (LedLight(c, f.led[c], g.dpi) + LedLight(c, f.opposite[c], g.dpi));
  }
  double chipDark[3], chipGain[3][kColours];
  for (uint64_t chip = 0; chip < 3; ++chip) {
    chipDark[chip] = kChipDarkSpread * Signed(PatternBits(seed_, kChipDarkKey, chip, side, g.dpi));
    for (int c = 0; c < kColours; ++c)
      chipGain[chip][c] = kChipSensitivitySpread *
                          Signed(PatternBits(seed_, kChipGainKey, chip * 4 + c, side, g.dpi));
  }
  ColumnTables t;
  t.base.resize(g.pixels);
  for (auto& l : t.lit) l.resize(g.pixels);
  t.noise = static_cast<float>(gain * kNoiseAmplitude);
  for (uint32_t p = 0; p < g.pixels; ++p) {
    const int chip = ChipOf(g, p);
    const double dark =
        kDarkLevel + chipDark[chip] + kDarkSpread * Signed(PatternBits(seed_, kDarkKey, p, side, g.dpi));
    t.base[p] = static_cast<float>(gain * (dark - offset));
    // The light guide is weaker at its ends.
    const double a = Across(g, p);
    double falloff = 1 - kEndFalloff * a * a * a * a;
    if (lighting == Lighting::Document) falloff *= DocumentShare(side, p, g);
    for (int c = 0; c < kColours; ++c) {
      const double sens = 1 + chipGain[chip][c] +
                          kSensitivitySpread *
                              Signed(PatternBits(seed_, kSensitivityKey, p * 4 + c, side, g.dpi));
      t.lit[c][p] = static_cast<float>(gain * light[c] * sens * falloff);
    }
  }
  return t;
}

}  // namespace devsim
