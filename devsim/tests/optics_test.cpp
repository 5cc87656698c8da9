// The reading head seen from the host: raw rows taken apart the way the
// host's rearrangement does it, and the analog front end driven the way the
// host's adjustment drives it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "devsim/sheet.h"
#include "optics.h"
#include "sensor_layout.h"

namespace optics_test {

using devsim::Optics;
using devsim::RawFormat;
using devsim::Sheet;
using devsim::Target;

using Line = std::vector<int>;  // one side's image row, 12-bit samples

// ---- the host's side of the raw layout, written from its description ----

struct HostGeometry {
  int steps, p0, p1, p2, pixels;
};

HostGeometry HostGeometryFor(int dpi) {
  return dpi == 600 ? HostGeometry{1872, 22, 468, 22, 5104} : HostGeometry{936, 11, 234, 11, 2552};
}

std::vector<int> Unpack(const uint8_t* row, size_t samples, int bits) {
  std::vector<int> s(samples);
  for (size_t i = 0; i < samples; ++i) {
    if (bits == 8) {
      s[i] = row[i];
      continue;
    }
    const uint8_t* b = row + (i / 2) * 3;
    s[i] = (i % 2 == 0) ? b[0] + 256 * (b[1] & 0x0F) : (b[1] >> 4) + 16 * b[2];
  }
  return s;
}

// Output segments from the right end, each fed backwards by one stream.
Line Rearrange(const std::vector<int>& raw, int dpi, int stride, int right, int middle, int left) {
  const HostGeometry g = HostGeometryFor(dpi);
  Line out(g.pixels, -1);
  const int n = g.pixels;
  for (int j = 0; j < g.steps - g.p2; ++j) out[n - 1 - j] = raw[stride * (g.p0 + j) + right];
  for (int j = 0; j < g.steps - g.p1; ++j)
    out[n - (g.steps - g.p2) - 1 - j] = raw[stride * j + middle];
  for (int j = 0; j < g.steps - g.p0; ++j) out[g.steps - g.p0 - 1 - j] = raw[stride * j + left];
  return out;
}

// One channel row of raw bytes: the front's image, and the back's when duplex.
std::array<Line, 2> HostRow(const uint8_t* row, const RawFormat& f) {
  const int dpi = f.xResolution;
  const HostGeometry g = HostGeometryFor(dpi);
  const size_t samples = size_t(3 * g.steps) * (f.duplex ? 2 : 1);
  const std::vector<int> raw = Unpack(row, samples, f.bits);
  if (!f.duplex) return {Rearrange(raw, dpi, 3, 1, 0, 2), Line{}};
  return {Rearrange(raw, dpi, 6, 0, 3, 1), Rearrange(raw, dpi, 6, 4, 2, 5)};
}

RawFormat Format(int dpi, bool colour, int bits, bool duplex) {
  RawFormat f;
  f.xResolution = f.yResolution = static_cast<uint16_t>(dpi);
  f.firstPixel = 0;
  f.pixelCount = static_cast<uint32_t>(3 * HostGeometryFor(dpi).steps);
  f.colour = colour;
  f.bits = static_cast<uint8_t>(bits);
  f.duplex = duplex;
  return f;
}

// The image rows of `count` lines: [line][side][channel row].
using Frame = std::vector<std::array<std::vector<Line>, 2>>;

Frame Scan(const Optics& optics, Target target, const Sheet* sheet, const RawFormat& f,
           const std::array<uint8_t, 32>& adjust, uint32_t first, uint32_t count) {
  std::vector<uint8_t> bytes(devsim::RawLineBytes(f) * count);
  optics.Render(target, sheet, f, first, count, adjust.data(), adjust.size(), bytes.data());
  Frame frame(count);
  const size_t rowBytes = devsim::RawRowBytes(f);
  const int rows = f.colour ? 3 : 1;
  for (uint32_t l = 0; l < count; ++l) {
    for (int r = 0; r < rows; ++r) {
      auto sides = HostRow(&bytes[(l * rows + r) * rowBytes], f);
      for (int s = 0; s < (f.duplex ? 2 : 1); ++s) frame[l][s].push_back(sides[s]);
    }
  }
  return frame;
}

// ---- the adjust data, as the host writes it ----

struct Adjust {
  std::array<uint8_t, 32> bytes{1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  int Gain(int side) const { return bytes[side * 16]; }
  int Offset(int side) const { return bytes[side * 16 + 2]; }
  void SetGain(int side, int g) { bytes[side * 16] = static_cast<uint8_t>(g); }
  void SetOffset(int side, int o) { bytes[side * 16 + 2] = static_cast<uint8_t>(o); }
  // LED and opposite LED of one colour.
  void SetLed(int side, int colour, int power) {
    for (int at : {4, 10}) {
      bytes[side * 16 + at + 2 * colour] = static_cast<uint8_t>(power >> 8);
      bytes[side * 16 + at + 2 * colour + 1] = static_cast<uint8_t>(power);
    }
  }
  int Led(int side, int colour) const {
    return bytes[side * 16 + 4 + 2 * colour] * 256 + bytes[side * 16 + 5 + 2 * colour];
  }
  void SetAllLeds(int power) {
    for (int s = 0; s < 2; ++s)
      for (int c = 0; c < 3; ++c) SetLed(s, c, power);
  }
};

// The averaged adjustment line per side and plane, as the host measures it.
struct Measured {
  std::array<std::vector<Line>, 2> planes;
  int Min(int side) const {
    int m = 1 << 30;
    for (const Line& p : planes[side]) m = std::min(m, *std::min_element(p.begin(), p.end()));
    return m;
  }
  int Max(int side, int plane = -1) const {
    int m = 0;
    for (size_t i = 0; i < planes[side].size(); ++i)
      if (plane < 0 || int(i) == plane)
        m = std::max(m, *std::max_element(planes[side][i].begin(), planes[side][i].end()));
    return m;
  }
};

constexpr uint32_t kAdjustLines = 8;

Measured Measure(const Optics& optics, Target target, const RawFormat& f, const Adjust& a) {
  const Frame frame = Scan(optics, target, nullptr, f, a.bytes, 0, kAdjustLines);
  Measured m;
  for (int s = 0; s < (f.duplex ? 2 : 1); ++s) {
    for (size_t r = 0; r < frame[0][s].size(); ++r) {
      Line avg(frame[0][s][r].size(), 0);
      for (const auto& line : frame)
        for (size_t x = 0; x < avg.size(); ++x) avg[x] += line[s][r][x];
      for (int& v : avg) v /= static_cast<int>(kAdjustLines);
      m.planes[s].push_back(avg);
    }
  }
  return m;
}

// The host's model of the analog front end.
int OffsetStep(int64_t level, int64_t target, int64_t g, int64_t o) {
  return static_cast<int>(
      std::clamp<int64_t>(o + (level - target) * (351 - g) * 156 / (1200 * g + 262400), 0, 255));
}
int GainStep(int64_t level, int64_t target, int64_t g) {
  const int64_t num = 351 * target * (3 * g + 656) - 656 * level * (351 - g);
  const int64_t den = target * (3 * g + 656) + 3 * level * (351 - g);
  return static_cast<int>(std::clamp<int64_t>(num / den, 0, 255));
}

constexpr int kOffsetTarget = 96;
constexpr int kGainTarget = 3072;
constexpr uint64_t kSeed = 0x5EED0042;

// ---- the layout ----

// A sheet as wide as the sensor whose pixels, at the sensor's own pitch, are
// black or white by a code of their position, channel (when colour) and side.
bool CodeBit(int x, int y, int channel, int side) {
  uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ uint32_t(channel) * 83492791u ^
               uint32_t(side) * 2654435761u;
  h ^= h >> 13;
  h *= 0x5bd1e995;
  h ^= h >> 15;
  return h & 1;
}

Sheet CodedSheet(int dpi, int lines, bool colour) {
  const int n = HostGeometryFor(dpi).pixels;
  Sheet sheet;
  sheet.truth.widthMm = n * 25.4 / dpi;
  sheet.truth.heightMm = lines * 25.4 / dpi;
  for (int s = 0; s < 2; ++s) {
    devsim::SheetSide& side = s == 0 ? sheet.front : sheet.back;
    side.width = static_cast<uint32_t>(n);
    side.height = static_cast<uint32_t>(lines);
    side.dpi = static_cast<uint32_t>(dpi);
    side.rgb.resize(size_t(n) * lines * 3);
    for (int y = 0; y < lines; ++y)
      for (int x = 0; x < n; ++x)
        for (int c = 0; c < 3; ++c)
          side.rgb[(size_t(y) * n + x) * 3 + c] = CodeBit(x, y, colour ? c : 0, s) ? 255 : 0;
  }
  return sheet;
}

struct LayoutCase {
  int dpi;
  bool duplex;
  int bits;
  bool colour;
};

class LayoutTest : public ::testing::TestWithParam<LayoutCase> {};

// Every pixel of the host's rearranged row is the pixel the sensor saw there:
// the code read back matches the sheet's, pixel for pixel, line for line.
TEST_P(LayoutTest, HostRearrangementGivesBackTheSheet) {
  const LayoutCase c = GetParam();
  const RawFormat f = Format(c.dpi, c.colour, c.bits, c.duplex);
  constexpr uint32_t kFirst = 5, kCount = 3;
  const Sheet sheet = CodedSheet(c.dpi, kFirst + kCount, c.colour);
  Adjust a;
  for (int s = 0; s < 2; ++s) a.SetOffset(s, 75);
  a.SetAllLeds(c.colour ? 600 * c.dpi / 300 : 250 * c.dpi / 300);
  Optics optics(kSeed);
  const Frame frame = Scan(optics, Target::Document, &sheet, f, a.bytes, kFirst, kCount);
  const int threshold = c.bits == 12 ? 1000 : 1000 / 16;
  for (uint32_t l = 0; l < kCount; ++l) {
    for (int s = 0; s < (c.duplex ? 2 : 1); ++s) {
      ASSERT_EQ(frame[l][s].size(), c.colour ? 3u : 1u);
      for (size_t r = 0; r < frame[l][s].size(); ++r) {
        const Line& row = frame[l][s][r];
        int wrong = 0;
        for (size_t x = 0; x < row.size(); ++x) {
          const bool expect = CodeBit(int(x), int(kFirst + l), int(r), s);
          if ((row[x] > threshold) != expect) ++wrong;
        }
        EXPECT_EQ(wrong, 0) << "line " << kFirst + l << " side " << s << " row " << r;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, LayoutTest,
                         ::testing::Values(LayoutCase{300, false, 8, false},
                                           LayoutCase{300, false, 12, true},
                                           LayoutCase{300, true, 8, true},
                                           LayoutCase{300, true, 12, false},
                                           LayoutCase{600, false, 8, true},
                                           LayoutCase{600, false, 12, false},
                                           LayoutCase{600, true, 8, false},
                                           LayoutCase{600, true, 12, true}));

TEST(Layout, RowSizesAndTheHostsExample) {
  EXPECT_EQ(devsim::RawRowBytes(Format(300, false, 8, false)), 2808u);
  EXPECT_EQ(devsim::RawRowBytes(Format(300, false, 12, true)), 2808u * 2 * 3 / 2);
  EXPECT_EQ(devsim::RawLineBytes(Format(600, true, 8, true)), 5616u * 2 * 3);
  RawFormat odd = Format(300, false, 12, false);
  odd.pixelCount = 5;
  EXPECT_EQ(devsim::RawRowBytes(odd), 8u);  // two samples in three bytes, the odd one in two
  // Raw byte 34 is stream 1 at step 11 and lands on position 2551; byte 0 on
  // 1626; byte 2 on 924.
  const auto map = devsim::RawSampleMap(Format(300, false, 8, false));
  EXPECT_EQ(map[34], 2551);
  EXPECT_EQ(map[0], 1626);
  EXPECT_EQ(map[2], 924);
}

// Eight bits are the top of the twelve; a side looks the same simplex and
// duplex; a window reaching past the sensor reads zeros there.
TEST(Layout, FormatsAgreeWithEachOther) {
  Optics optics(kSeed);
  const Sheet sheet = devsim::GenerateSheet(3, 0);
  Adjust a;
  a.SetAllLeds(500);
  for (bool colour : {false, true}) {
    const Frame wide = Scan(optics, Target::Document, &sheet, Format(300, colour, 12, true),
                            a.bytes, 400, 2);
    const Frame narrow = Scan(optics, Target::Document, &sheet, Format(300, colour, 8, false),
                              a.bytes, 400, 2);
    for (int l = 0; l < 2; ++l) {
      for (size_t r = 0; r < narrow[l][0].size(); ++r) {
        Line top(wide[l][0][r]);
        for (int& v : top) v >>= 4;
        EXPECT_EQ(top, narrow[l][0][r]);
      }
    }
  }
  RawFormat shifted = Format(300, false, 8, false);
  shifted.firstPixel = 2800;
  shifted.pixelCount = 16;
  std::vector<uint8_t> row(devsim::RawRowBytes(shifted), 0xAA);
  optics.Render(Target::WhiteReference, nullptr, shifted, 0, 1, a.bytes.data(), a.bytes.size(),
                row.data());
  EXPECT_NE(row[7], 0);
  for (size_t i = 8; i < row.size(); ++i) EXPECT_EQ(row[i], 0) << i;
}

// ---- the analog front end ----

// A resolution across and colour or grey.
struct ModeCase {
  int dpi;
  bool colour;
};

const auto kModes = ::testing::Values(ModeCase{300, false}, ModeCase{300, true},
                                      ModeCase{600, false}, ModeCase{600, true});

class FrontEndTest : public ::testing::TestWithParam<ModeCase> {};

// The host's offset formula, applied once from any gain, brings the dark
// level to its target: the offset moves the level as the formula models it.
TEST_P(FrontEndTest, DarkLevelFollowsTheOffsetFormula) {
  const ModeCase c = GetParam();
  const RawFormat f = Format(c.dpi, c.colour, 12, true);
  Optics optics(kSeed);
  for (int gain : {0, 1, 80, 160, 240}) {
    Adjust a;
    for (int s = 0; s < 2; ++s) a.SetGain(s, gain);
    const Measured before = Measure(optics, Target::DarkReference, f, a);
    for (int s = 0; s < 2; ++s) {
      EXPECT_GT(before.Min(s), kOffsetTarget) << "gain " << gain;
      a.SetOffset(s, OffsetStep(before.Min(s), kOffsetTarget, gain, a.Offset(s)));
    }
    const Measured after = Measure(optics, Target::DarkReference, f, a);
    for (int s = 0; s < 2; ++s) {
      // The offset code is an integer: one code moves the level by about
      // 2.6 x the gain's amplification.
      const double oneCode = 400.0 / 156 * (3.0 * gain + 656) / (351 - gain);
      EXPECT_NEAR(after.Min(s), kOffsetTarget, oneCode + 3) << "gain " << gain << " side " << s;
    }
  }
}

// The host's gain formula, applied once, brings the white level to its
// target: the gain scales the whole signal as the formula models it.
TEST_P(FrontEndTest, LitLevelFollowsTheGainFormula) {
  const ModeCase c = GetParam();
  const RawFormat f = Format(c.dpi, c.colour, 12, true);
  Optics optics(kSeed);
  Adjust a;
  a.SetAllLeds(c.colour ? 300 * c.dpi / 300 : 100 * c.dpi / 300);
  for (int s = 0; s < 2; ++s) a.SetOffset(s, 70);
  const Measured before = Measure(optics, Target::WhiteReference, f, a);
  for (int s = 0; s < 2; ++s) {
    EXPECT_LT(before.Max(s), kGainTarget * 3 / 4);
    a.SetGain(s, GainStep(before.Max(s), kGainTarget, a.Gain(s)));
  }
  const Measured after = Measure(optics, Target::WhiteReference, f, a);
  for (int s = 0; s < 2; ++s) EXPECT_NEAR(after.Max(s), kGainTarget, kGainTarget * 0.02);
}

// More LED power, more light, until the converter saturates; the dark frame
// does not see the lamps at all.
TEST_P(FrontEndTest, LedPowerRaisesTheLitLevelTowardsSaturation) {
  const ModeCase c = GetParam();
  const RawFormat f = Format(c.dpi, c.colour, 12, false);
  Optics optics(kSeed);
  Adjust a;
  a.SetOffset(0, 75);
  a.SetAllLeds(0);
  const int dark = Measure(optics, Target::WhiteReference, f, a).Max(0);
  EXPECT_EQ(dark, Measure(optics, Target::DarkReference, f, a).Max(0));
  int last = dark;
  for (int power : {50, 100, 200, 400, 800, 1600, 3200, 8191}) {
    a.SetAllLeds(power * c.dpi / 300);
    const int level = Measure(optics, Target::WhiteReference, f, a).Max(0);
    if (last < 4095)
      EXPECT_GT(level, last) << power;
    else
      EXPECT_EQ(level, 4095) << power;  // the converter stays at full scale
    if (power == 100) {  // about proportional at low power
      a.SetAllLeds(50 * c.dpi / 300);
      const int half = Measure(optics, Target::WhiteReference, f, a).Max(0);
      EXPECT_NEAR(double(level - dark) / (half - dark), 2.0, 0.1);
    }
    if (power == 8191) {
      EXPECT_EQ(level, 4095);
    }
    last = level;
    a.SetAllLeds(power * c.dpi / 300);
    EXPECT_EQ(Measure(optics, Target::DarkReference, f, a).Max(0), dark);
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, FrontEndTest, kModes);

// ---- the whole adjustment, as the host runs it ----

class AdjustmentTest : public ::testing::TestWithParam<ModeCase> {};

void AdjustOffsets(const Optics& optics, const RawFormat& f, Adjust* a) {
  const Measured m = Measure(optics, Target::DarkReference, f, *a);
  for (int s = 0; s < 2; ++s)
    a->SetOffset(s, OffsetStep(m.Min(s), kOffsetTarget, a->Gain(s), a->Offset(s)));
}

// Power and level pairs of one measurement: the overall level and each plane's.
struct Pair {
  int64_t power, level;
};

int64_t LightPower(const Pair& a, const Pair& b, int64_t target) {
  if (a.level == b.level) return b.power;
  return b.power + (a.power - b.power) * (target - b.level) / (a.level - b.level);
}
int64_t LevelZeroPower(const Pair& a, const Pair& b) {
  if (a.level == b.level) return 0;
  return (a.level * b.power - b.level * a.power) / (a.level - b.level);
}

void AdjustLight(const Optics& optics, int dpi, bool colourMode, Adjust* a) {
  const RawFormat f = Format(dpi, true, 12, true);  // the light is measured in colour
  const int scale = dpi == 300 ? 1 : 2;
  Adjust m = *a;
  m.SetAllLeds(0);
  const Measured dark = Measure(optics, Target::DarkReference, f, m);
  m.SetAllLeds(8191);
  const Measured saturated = Measure(optics, Target::WhiteReference, f, m);
  m.SetAllLeds(200);
  const Measured refDark = Measure(optics, Target::WhiteReference, f, m);
  const int refPower[3] = {450 * scale, 700 * scale, 500 * scale};
  for (int s = 0; s < 2; ++s)
    for (int col = 0; col < 3; ++col) m.SetLed(s, col, colourMode ? refPower[col] : 800 * scale);
  const Measured ref = Measure(optics, Target::WhiteReference, f, m);
  for (int s = 0; s < 2; ++s) {
    const int64_t target = dark.Min(s) + (saturated.Max(s) - dark.Min(s)) * 75 / 100;
    if (colourMode) {
      int64_t power[3];
      for (int col = 0; col < 3; ++col) {
        const Pair A{refPower[col], ref.Max(s, col)}, B{200, refDark.Max(s, col)};
        const int64_t p = LightPower(A, B, target), zero = LevelZeroPower(A, B);
        power[col] = zero + std::max<int64_t>(0, p - zero);
      }
      const int64_t limit = 850 * scale;
      const int64_t largest = *std::max_element(power, power + 3);
      for (int col = 0; col < 3; ++col) {
        if (largest > limit) power[col] = limit * power[col] / largest;
        ASSERT_GE(power[col], 0);
        a->SetLed(s, col, static_cast<int>(power[col]));
      }
    } else {
      const Pair A{800 * scale, ref.Max(s)}, B{200, refDark.Max(s)};
      const int64_t p = LightPower(A, B, target), zero = LevelZeroPower(A, B);
      const int64_t grey = zero + std::max<int64_t>(0, p - zero) / 3;
      ASSERT_GT(grey, 0);
      ASSERT_LE(grey, 8191);
      for (int col = 0; col < 3; ++col) a->SetLed(s, col, static_cast<int>(grey));
    }
  }
}

// Offset, light, gain and offset again converge to the host's targets, the
// white reference stays inside the converter's range, and the shading made
// from the two references flattens the fall-off and the pixels' differences.
TEST_P(AdjustmentTest, HostAdjustmentConvergesAndShadingFlattens) {
  const ModeCase c = GetParam();
  const RawFormat f = Format(c.dpi, c.colour, 12, true);
  Optics optics(kSeed ^ 0x77);
  Adjust a;
  AdjustOffsets(optics, f, &a);
  AdjustLight(optics, c.dpi, c.colour, &a);
  const Measured lit = Measure(optics, Target::WhiteReference, f, a);
  for (int s = 0; s < 2; ++s) a.SetGain(s, GainStep(lit.Max(s), kGainTarget, a.Gain(s)));
  AdjustOffsets(optics, f, &a);

  const Measured black = Measure(optics, Target::DarkReference, f, a);
  const Measured white = Measure(optics, Target::WhiteReference, f, a);
  for (int s = 0; s < 2; ++s) {
    EXPECT_NEAR(black.Min(s), kOffsetTarget, 12) << "side " << s;
    EXPECT_NEAR(white.Max(s), kGainTarget, kGainTarget * 0.05) << "side " << s;
    EXPECT_LT(white.Max(s), 4095);
    EXPECT_GT(black.Min(s), 0);
    // The ends of the sensor get less light than its middle.
    const Line& w = white.planes[s][0];
    EXPECT_LT(w[2], w[w.size() / 2] * 0.85);
  }

  // A mid-grey sheet covering the sensor, scanned in 8 bits and shaded with
  // the host's correction, comes out even across the whole width.
  Sheet grey;
  grey.truth.widthMm = 230;
  grey.truth.heightMm = 50;
  grey.truth.leftMm = -5;
  for (devsim::SheetSide* side : {&grey.front, &grey.back}) {
    side->width = 10;
    side->height = 10;
    side->rgb.assign(300, 128);
  }
  const RawFormat f8 = Format(c.dpi, c.colour, 8, true);
  const Frame page = Scan(optics, Target::Document, &grey, f8, a.bytes, 100, 1);
  const int target[3] = {c.colour ? 4636 : 4996, 4740, 4800};
  for (int s = 0; s < 2; ++s) {
    for (size_t r = 0; r < page[0][s].size(); ++r) {
      const Line& b = black.planes[s][r];
      const Line& w = white.planes[s][r];
      const Line& x = page[0][s][r];
      int low = 255, high = 0;
      for (size_t i = 0; i < x.size(); ++i) {
        const int d = w[i] - b[i];
        ASSERT_GT(d, 0);
        const int64_t gain = int64_t(target[r]) * 4096 / d;
        const int black8 = b[i] >> 4;
        const int64_t v = std::min<int64_t>(255, (x[i] > black8 ? x[i] - black8 : 0) * gain >> 12);
        low = std::min<int>(low, int(v));
        high = std::max<int>(high, int(v));
      }
      const double expected = 128 / 255.0 * 0.88 * target[r] / 16;
      EXPECT_NEAR(low, expected, 6) << "side " << s << " row " << r;
      EXPECT_NEAR(high, expected, 6) << "side " << s << " row " << r;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, AdjustmentTest, kModes);

// ---- the sheet under the sensor ----

// The first and last paper pixel of a line of the white-reference-bright
// paper against the dark path.
std::pair<int, int> PaperSpan(const Line& row, int threshold) {
  int first = -1, last = -1;
  for (int x = 0; x < int(row.size()); ++x)
    if (row[x] > threshold) {
      if (first < 0) first = x;
      last = x;
    }
  return {first, last};
}

// The paper lies where its truth says, skewed about its centre; the back
// sensor sees it from its own end, the skew the other way round.
TEST(Placement, PaperEdgesWhereTheTruthSaysOnBothSides) {
  Optics optics(kSeed);
  Adjust a;
  for (int s = 0; s < 2; ++s) a.SetOffset(s, 75);
  a.SetAllLeds(250);
  for (double skew : {0.0, 3.0, -4.5}) {
    Sheet sheet;
    sheet.truth.widthMm = 150;
    sheet.truth.heightMm = 100;
    sheet.truth.leftMm = 30;
    sheet.truth.leadMm = 20;
    sheet.truth.skewDegrees = skew;
    const RawFormat f = Format(300, false, 12, true);
    const uint32_t line = 70 * 300 / 25.4;  // the paper's centre line
    const Frame frame = Scan(optics, Target::Document, &sheet, f, a.bytes, line, 1);
    const double y = (line + 0.5) * 25.4 / 300 - 70;
    const double t = std::tan(skew * 3.14159265358979 / 180);
    const double half = 75 / std::cos(skew * 3.14159265358979 / 180);
    const double left = 105 - half - y * t, right = 105 + half - y * t;
    const auto front = PaperSpan(frame[0][0][0], 1000);
    EXPECT_NEAR(front.first * 25.4 / 300, left, 0.2) << skew;
    EXPECT_NEAR((front.second + 1) * 25.4 / 300, right, 0.2) << skew;
    const double sensor = 2552 * 25.4 / 300;
    const auto back = PaperSpan(frame[0][1][0], 1000);
    EXPECT_NEAR(back.first * 25.4 / 300, sensor - right, 0.2) << skew;
    EXPECT_NEAR((back.second + 1) * 25.4 / 300, sensor - left, 0.2) << skew;
  }
}

// In a two-sided scan the sensor that sits later along the path sees the
// sheet's lead by the sensors' distance later.
TEST(Placement, TheLaterSensorSeesTheLeadByTheirDistanceLater) {
  Optics optics(kSeed);
  Adjust a;
  for (int s = 0; s < 2; ++s) a.SetOffset(s, 75);
  a.SetAllLeds(250);
  Sheet sheet;
  sheet.truth.widthMm = 150;
  sheet.truth.heightMm = 100;
  sheet.truth.leftMm = 30;
  sheet.truth.leadMm = 20;
  constexpr uint32_t kLines = 400;
  for (double distance : {0.0, 10.16, -5.08}) {
    RawFormat f = Format(300, false, 12, true);
    f.backDelayMm = distance;
    const Frame frame = Scan(optics, Target::Document, &sheet, f, a.bytes, 0, kLines);
    for (int s = 0; s < 2; ++s) {
      const double delay = std::max(s == 0 ? -distance : distance, 0.0);
      int lead = -1;
      for (uint32_t l = 0; l < kLines && lead < 0; ++l)
        if (frame[l][s][0][1276] > 1000) lead = int(l);
      EXPECT_NEAR(lead, (20 + delay) * 300 / 25.4, 1) << "side " << s << ", distance " << distance;
    }
  }
  // One side alone has nothing to wait for.
  RawFormat one = Format(300, false, 12, false);
  one.backDelayMm = 10.16;
  EXPECT_EQ(devsim::SideDelayMm(one, 0), 0);
  EXPECT_EQ(devsim::SideDelayMm(one, 1), 0);
}

// The back image is the back as one reads it: its left half lies at the back
// sensor's left.
TEST(Placement, BackImageIsNotMirrored) {
  Sheet sheet;
  sheet.truth.widthMm = 2552 * 25.4 / 300;
  sheet.truth.heightMm = 20;
  for (devsim::SheetSide* side : {&sheet.front, &sheet.back}) {
    side->width = 2;
    side->height = 1;
    side->rgb = {0, 0, 0, 255, 255, 255};  // black left half, white right half
  }
  Optics optics(kSeed);
  Adjust a;
  for (int s = 0; s < 2; ++s) a.SetOffset(s, 75);
  a.SetAllLeds(250);
  const Frame frame = Scan(optics, Target::Document, &sheet, Format(300, false, 12, true),
                           a.bytes, 10, 1);
  for (int s = 0; s < 2; ++s) {
    EXPECT_LT(frame[0][s][0][400], 500) << s;
    EXPECT_GT(frame[0][s][0][2100], 1000) << s;
  }
}

TEST(Placement, SheetLinesCoverTheLowestCorner) {
  Optics optics(kSeed);
  Sheet sheet;
  sheet.truth.widthMm = 210;
  sheet.truth.heightMm = 297;
  sheet.truth.leadMm = 5;
  EXPECT_EQ(optics.SheetLines(sheet, 300), uint32_t(std::ceil(302 * 300 / 25.4)));
  EXPECT_EQ(optics.SheetLines(sheet, 600), uint32_t(std::ceil(302 * 600 / 25.4)));
  sheet.truth.skewDegrees = -5;
  const double a = 5 * 3.14159265358979 / 180;
  const double bottom = 5 + 148.5 + 105 * std::sin(a) + 148.5 * std::cos(a);
  EXPECT_EQ(optics.SheetLines(sheet, 300), uint32_t(std::ceil(bottom * 300 / 25.4)));
}

// The same lines render the same bytes every time; each device has its own
// pattern; the noise differs from line to line.
TEST(Pattern, DeterministicPerLineAndPerDevice) {
  const RawFormat f = Format(300, false, 12, false);
  Adjust a;
  a.SetAllLeds(300);
  const Optics one(1), again(1), other(2);
  auto render = [&](const Optics& o, uint32_t first) {
    std::vector<uint8_t> b(devsim::RawLineBytes(f));
    o.Render(Target::WhiteReference, nullptr, f, first, 1, a.bytes.data(), a.bytes.size(),
             b.data());
    return b;
  };
  EXPECT_EQ(render(one, 7), render(again, 7));
  EXPECT_NE(render(one, 7), render(other, 7));
  EXPECT_NE(render(one, 7), render(one, 8));
}

// A grey row is lit by the lamp colours its side asks for: red ink reads
// as paper under red light alone (drop-out), as dark under green or under
// green and blue (emphasis), and in between under all three. Each side
// keeps its own lamps.
TEST(Lamps, AGreyRowIsLitByTheColoursItsSideAsksFor) {
  Sheet sheet;
  sheet.truth.widthMm = 2552 * 25.4 / 300;
  sheet.truth.heightMm = 20;
  for (devsim::SheetSide* side : {&sheet.front, &sheet.back}) {
    side->width = 2;
    side->height = 1;
    side->rgb = {255, 0, 0, 255, 255, 255};  // red left half, white right half
  }
  Optics optics(kSeed);
  Adjust a;
  for (int s = 0; s < 2; ++s) a.SetOffset(s, 75);
  a.SetAllLeds(250);
  constexpr int kRed = 400, kWhite = 2100;
  RawFormat f = Format(300, false, 12, true);
  const Frame dark = Scan(optics, Target::DarkReference, nullptr, f, a.bytes, 10, 1);
  enum Share { kNone, kSome, kAll };
  struct Case {
    uint8_t lamps;
    Share redInk;  // how much of the paper's level the red ink reaches
  };
  const Case cases[] = {{0x7, kSome}, {0x1, kAll}, {0x2, kNone}, {0x4, kNone}, {0x6, kNone},
                        {0x5, kSome}};
  for (const Case& front : cases) {
    const Case& back = cases[(&front - cases + 1) % std::size(cases)];
    f.greyLamps = {front.lamps, back.lamps};
    const Frame frame = Scan(optics, Target::Document, &sheet, f, a.bytes, 10, 1);
    for (int s = 0; s < 2; ++s) {
      const Case& c = s == 0 ? front : back;
      SCOPED_TRACE(testing::Message() << "side " << s << " lamps " << int(c.lamps));
      const double base = dark[0][s][0][kRed];
      const double paper = frame[0][s][0][kWhite] - base;
      const double ink = frame[0][s][0][kRed] - base;
      ASSERT_GT(paper, 300);
      switch (c.redInk) {
        case kNone: EXPECT_LT(ink / paper, 0.05); break;
        case kAll: EXPECT_GT(ink / paper, 0.95); break;
        case kSome:
          EXPECT_GT(ink / paper, 0.1);
          EXPECT_LT(ink / paper, 0.7);
          break;
      }
    }
  }
}

}  // namespace optics_test
