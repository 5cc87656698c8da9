// What the service tool's adjustments meet besides images: registration
// values and the registration error moving a document's frame, the
// registration test sheet, the AD converter with the document sensor and
// the paper sensor's threshold, and the front end's registers and ports,
// each colour's gain and offset.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <set>

#include "devsim/sheet.h"
#include "device_support.h"
#include "optics.h"
#include "sensor_layout.h"
#include "test_support.h"

using namespace devtest;
using devsim::Direction;
using devsim::Status;

namespace adjust_emulation_test {

constexpr uint32_t kRow300 = 3 * 936;  // raw samples of one side at 300 dpi
constexpr double kMmPerInch = 25.4;
constexpr double kLineMm = kMmPerInch / 300;
constexpr uint8_t kPaperLevel = 100;  // a raw sample above this sees white paper
constexpr double kA4HeightMm = 297;

Bytes Service(uint8_t sub, uint32_t length, uint32_t offset = 0) {
  return {0xFF, 0, sub, uint8_t(offset >> 16), uint8_t(offset >> 8), uint8_t(offset),
          uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length), 0};
}

Bytes In(devsim::Device& d, const Bytes& cdb, size_t length) {
  Bytes data(length, 0xA5);
  const devsim::Result r = Exec(d, cdb, Direction::FromDevice, &data);
  EXPECT_EQ(r.status, Status::Good);
  data.resize(r.transferred);
  return data;
}

Status Out(devsim::Device& d, const Bytes& cdb, Bytes data) {
  return Exec(d, cdb, Direction::ToDevice, &data).status;
}

Bytes MemoryRead(uint32_t address, uint32_t length) {
  return {0x3B, 0, uint8_t(address >> 24), uint8_t(address >> 16), uint8_t(address >> 8), uint8_t(address),
          uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length), 0};
}

void SetRegistration(devsim::Device& d, int16_t trail, int16_t lead) {
  Bytes values(4);
  PutBe(values, 0, uint16_t(trail), 2);
  PutBe(values, 2, uint16_t(lead), 2);
  ASSERT_EQ(Out(d, Service(0x48, 4), values), Status::Good);
}

// The lamps of both sides lit, so that paper shows against its path.
std::unique_ptr<devsim::Device> LitDevice(const std::string& name, const std::string& feeder) {
  constexpr uint16_t kLedPower = 700;
  Bytes block{1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  for (size_t side : {4u, 20u})
    for (size_t led = 0; led < 6; ++led) PutBe(block, side + 2 * led, kLedPower, 2);
  auto d = OpenDevice(name);
  EXPECT_EQ(Exec(*d, {0xE1, 0, 0, 0, 0, 0, 0, 0, uint8_t(block.size()), 0}, Direction::ToDevice, &block).status,
            Status::Good);
  d->SetFeederSource(feeder);
  return d;
}

// One grey 300 dpi page of the front, its frame from the paper's edge on
// (the registration values move it).
Bytes ScanPage(devsim::Device& d) {
  EXPECT_EQ(SetWindow(d, Window{0, 300, 300, 0, 0, 11232, 0, 2, 8}).status, Status::Good);
  EXPECT_EQ(Scan(d, {0}).status, Status::Good);
  Bytes page;
  for (;;) {
    Bytes chunk(1 << 20);
    const devsim::Result r = Exec(d, Read10(0x00, 0, uint32_t(chunk.size())), Direction::FromDevice, &chunk);
    page.insert(page.end(), chunk.begin(), chunk.begin() + r.transferred);
    if (r.status != Status::Good) break;
  }
  EXPECT_EQ(LastSense(d), (Code{0, 0, 0})) << "the page ends with a short read";
  return page;
}

// How many samples of each line see white paper.
std::vector<uint32_t> WhitePerLine(const Bytes& page) {
  std::vector<uint32_t> white(page.size() / kRow300);
  for (size_t line = 0; line < white.size(); ++line)
    for (size_t i = 0; i < kRow300; ++i) white[line] += page[line * kRow300 + i] > kPaperLevel;
  return white;
}

// Lines where a registration sheet shows: the first dark line (its leading
// edge, into its first bar, behind the white it brings ahead of it) and
// its last white line.
struct SheetLines {
  uint32_t lead = 0, last = 0;
};
std::optional<SheetLines> FindSheet(const Bytes& page) {
  const std::vector<uint32_t> white = WhitePerLine(page);
  const uint32_t half = kRow300 / 2, quarter = kRow300 / 4;
  SheetLines s;
  size_t i = 0;
  while (i < white.size() && white[i] >= quarter) ++i;
  if (i == white.size()) return std::nullopt;
  s.lead = uint32_t(i);
  size_t last = white.size();
  while (last > 0 && white[last - 1] < half) --last;
  if (last == 0) return std::nullopt;
  s.last = uint32_t(last - 1);
  return s;
}

// The second value starts the frame earlier (negative) or later, the
// registration error delays the paper, the first value lengthens the frame
// past the paper's end; the log of fed sheets has the lead each gave.
TEST(AdjustEmulation, RegistrationValuesAndErrorMoveTheDocumentFrame) {
  struct Case {
    const char* what;
    int16_t trail, lead;
    double errorMm;
    double leadMm;   // where the paper's leading edge lies in the frame
    double trailMm;  // frame past the paper's end
  };
  const Case cases[] = {
      {"no values, no error", 0, 0, 0, 0, 0},
      {"frame 100/600 inch earlier and longer", 100, -100, 0, 100 * kMmPerInch / 600,
       100 * kMmPerInch / 600},
      {"error of 2 mm", 0, 0, 2, 2, 0},
      {"error of 2 mm made up for", 0, 47, 2, 2 - 47 * kMmPerInch / 600, 0},
      {"frame ends before the paper's end", -60, -120, 0, 120 * kMmPerInch / 600, -60 * kMmPerInch / 600},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "regist-" + std::to_string(n++);
    auto d = LitDevice(name, "generate:1:0:kinds=registration");
    d->SetRegistrationError(c.errorMm);
    SetRegistration(*d, c.trail, c.lead);
    EXPECT_EQ(In(*d, Service(0x47, 4), 4),
              (Bytes{uint8_t(uint16_t(c.trail) >> 8), uint8_t(c.trail), uint8_t(uint16_t(c.lead) >> 8),
                     uint8_t(c.lead)}));
    const Bytes page = ScanPage(*d);
    const std::vector<devsim::SheetTruth> fed = devsim::ReadFedSheets(name);
    ASSERT_EQ(fed.size(), 1u);
    EXPECT_NEAR(fed[0].leadMm, c.leadMm, 1e-9);
    const double lines = double(page.size() / kRow300);
    EXPECT_NEAR(lines * kLineMm, c.leadMm + kA4HeightMm + c.trailMm, kLineMm);
    const std::optional<SheetLines> s = FindSheet(page);
    ASSERT_TRUE(s);
    EXPECT_NEAR(s->lead * kLineMm, std::max(c.leadMm, 0.0), 2 * kLineMm);
  }
}

// On the registration sheet the first fall down the page is the paper's
// leading edge, from the backing it brings ahead of it into its first bar;
// up from the end the paper's own trailing edge. Both where the log's lead
// puts them.
TEST(AdjustEmulation, TheRegistrationSheetShowsItsEdgesWhereTheLogPutsThem) {
  auto d = LitDevice("regist-sheet", "generate:2:0:kinds=registration");
  SetRegistration(*d, 100, -100);
  d->SetRegistrationError(2);
  const Bytes page = ScanPage(*d);
  const devsim::SheetTruth t = devsim::ReadFedSheets("regist-sheet").at(0);
  EXPECT_EQ(t.source, "generated registration");
  EXPECT_EQ(t.paper, "A4");
  ASSERT_EQ(t.front.size(), 2u);
  EXPECT_EQ(t.front[0].kind, "registration");
  EXPECT_DOUBLE_EQ(t.front[0].y, 0);
  EXPECT_DOUBLE_EQ(t.front[1].y + t.front[1].height, t.heightMm - devsim::kRegistrationInsetMm);
  EXPECT_TRUE(t.back.empty());
  EXPECT_NEAR(t.leadMm, 2 + 100 * kMmPerInch / 600, 1e-9);
  const std::optional<SheetLines> s = FindSheet(page);
  ASSERT_TRUE(s);
  EXPECT_NEAR(s->lead * kLineMm, t.leadMm, kLineMm);
  EXPECT_NEAR(s->last * kLineMm, t.leadMm + t.heightMm, 2 * kLineMm);
  // Ahead of the paper the backing is white across the line: the first
  // fall down the page is the paper's edge.
  const std::vector<uint32_t> white = WhitePerLine(page);
  ASSERT_GT(s->lead, 0u);
  EXPECT_GE(*std::min_element(white.begin(), white.begin() + s->lead), kRow300 * 9 / 10);
  const size_t trailBar = static_cast<size_t>((t.leadMm + t.front[1].y + t.front[1].height / 2) / kLineMm);
  ASSERT_LT(trailBar, white.size());
  EXPECT_LT(white[trailBar], kRow300 / 4);
}

TEST(AdjustEmulation, RegistrationSheetsNeedNoHoles) {
  std::string error;
  EXPECT_TRUE(devsim::Feeder::Create("generate:3:7:kinds=registration", &error)) << error;
  EXPECT_FALSE(devsim::Feeder::Create("generate:3:7:holes=2:kinds=registration", &error));
  EXPECT_NE(error.find("registration"), std::string::npos) << error;
}

// Sixteen channels that wander by a step from reading to reading; the
// document sensor's (byte 2) rises with paper over it and with dirt.
TEST(AdjustEmulation, TheAdConverterReadsSixteenLiveChannels) {
  auto empty = OpenDevice("ad-empty");
  empty->SetFeederSource("generate:0");
  auto loaded = OpenDevice("ad-paper");
  loaded->SetFeederSource("generate:1");
  auto dirty = OpenDevice("ad-dirty");
  dirty->SetFeederSource("generate:0");
  dirty->SetDocumentSensorDirt(60);
  constexpr int kReadings = 40;
  auto mean = [&](devsim::Device& d, size_t channel, std::set<Bytes>* seen) {
    double sum = 0;
    for (int i = 0; i < kReadings; ++i) {
      const Bytes b = In(d, Service(0x55, 16), 16);
      EXPECT_EQ(b.size(), 16u);
      if (b.size() != 16) return 0.0;
      if (seen) seen->insert(b);
      sum += b[channel];
    }
    return sum / kReadings;
  };
  std::set<Bytes> readings;
  const double emptyLevel = mean(*empty, 2, &readings);
  EXPECT_GT(readings.size(), 1u) << "live channels wander";
  for (const Bytes& b : readings)
    for (size_t c = 0; c < 16; ++c) EXPECT_GT(b[c], 0) << "channel " << c << " is live";
  EXPECT_NEAR(mean(*dirty, 2, nullptr) - emptyLevel, 60, 1);
  EXPECT_GT(mean(*loaded, 2, nullptr) - emptyLevel, 100);
  // The other channels do not see paper.
  EXPECT_NEAR(mean(*loaded, 5, nullptr), mean(*empty, 5, nullptr), 1);
}

// 0x4E's value is the paper sensor's threshold: dirt above it makes the
// sensor see paper in an empty hopper; a threshold above the paper's level
// makes it miss the paper there.
TEST(AdjustEmulation, ThePaperSensorComparesWithTheThresholdSet) {
  auto sensor = [](devsim::Device& d) { return ReadData(d, 0x8B, 0, 1).at(0); };
  auto threshold = [](devsim::Device& d, uint16_t v) {
    ASSERT_EQ(Out(d, Service(0x4E, 2), {uint8_t(v >> 8), uint8_t(v)}), Status::Good);
  };
  auto empty = OpenDevice("paper-sensor-empty");
  empty->SetFeederSource("generate:0");
  EXPECT_EQ(sensor(*empty), 0);
  empty->SetDocumentSensorDirt(120);
  EXPECT_EQ(sensor(*empty), 1) << "dirt above the factory threshold";
  threshold(*empty, 180);
  EXPECT_EQ(sensor(*empty), 0);
  auto loaded = OpenDevice("paper-sensor-loaded");
  loaded->SetFeederSource("generate:1");
  EXPECT_EQ(sensor(*loaded), 1);
  threshold(*loaded, 250);
  EXPECT_EQ(sensor(*loaded), 0);
  threshold(*loaded, 44);
  EXPECT_EQ(sensor(*loaded), 1);
}

// The front end's 32 registers (area 0x10): per side its mode, its
// channels, then gain and offset of each colour as the tool's block set
// them; the area takes no writes. The port words read as device memory.
TEST(AdjustEmulation, TheFrontEndsRegistersAndPortsAreReadable) {
  auto d = OpenDevice("front-end");
  d->SetFeederSource("generate:1");
  Bytes tool(40, 0);
  const uint8_t gains[2][3] = {{11, 12, 13}, {21, 22, 23}};
  const uint8_t offsets[2][3] = {{31, 32, 33}, {41, 42, 43}};
  for (int side = 0; side < 2; ++side)
    for (int c = 0; c < 3; ++c) {
      tool[side * 20 + c] = gains[side][c];
      tool[side * 20 + 4 + c] = offsets[side][c];
    }
  ASSERT_EQ(Out(*d, {0xE1, 0, 0, 0, 0, 3, 0, 0, 40, 0}, tool), Status::Good);
  const Bytes regs = In(*d, Service(0x10, 32), 32);
  ASSERT_EQ(regs.size(), 32u);
  for (int side = 0; side < 2; ++side) {
    SCOPED_TRACE(side);
    EXPECT_NE(regs[side * 16], 0);
    for (int c = 0; c < 3; ++c) {
      EXPECT_EQ(regs[side * 16 + 2 + c], gains[side][c]);
      EXPECT_EQ(regs[side * 16 + 5 + c], offsets[side][c]);
    }
  }
  EXPECT_EQ(In(*d, Service(0x10, 3, 18), 3), (Bytes{21, 22, 23}));
  EXPECT_EQ(Out(*d, Service(0x10, 1), {0}), Status::CheckCondition);
  EXPECT_EQ(LastSense(*d), (Code{5, 0x24, 0}));
  Bytes past(8);
  EXPECT_EQ(Exec(*d, Service(0x10, 8, 30), Direction::FromDevice, &past).status, Status::CheckCondition);

  // Port B: bit 0 a sheet at the scan position.
  EXPECT_EQ(In(*d, MemoryRead(0x05FFFFC2, 2), 2), (Bytes{0, 0}));
  ASSERT_EQ(Exec(*d, {0x31, 0x01, 0, 0, 0, 0, 0, 0, 0, 0}).status, Status::Good);  // load
  EXPECT_EQ(In(*d, MemoryRead(0x05FFFFC2, 2), 2), (Bytes{0, 1}));
  EXPECT_EQ(In(*d, MemoryRead(0x05FFFFC3, 1), 1), Bytes{1});
  // The shading bypass: while the front window asks for raw data.
  EXPECT_EQ(In(*d, MemoryRead(0x0E000056, 2), 2), (Bytes{0, 0}));
  Bytes raw = WindowBlock(Window{});
  raw[50] = 0x08;
  ASSERT_EQ(SetWindow(*d, raw).status, Status::Good);
  EXPECT_EQ(In(*d, MemoryRead(0x0E000056, 2), 2), (Bytes{0, 1}));
  Bytes over(4);
  EXPECT_EQ(Exec(*d, MemoryRead(0x0E000056, 4), Direction::FromDevice, &over).status, Status::CheckCondition);
}

// Per side and colour, the mean 8-bit sample of the first line of a lit
// two-sided colour frame of the whole sensor at 300 dpi.
using Levels = std::array<std::array<double, 3>, 2>;
Levels ColourLevels(devsim::Device& d) {
  Levels level{};
  for (uint8_t id : {0, 1})
    EXPECT_EQ(SetWindow(d, Window{id, 300, 300, 0, 0, 11232, 4 * 4, 5, 8}).status, Status::Good);
  EXPECT_EQ(Scan(d, {0xFE, 0xFE}).status, Status::Good);
  devsim::RawFormat f;
  f.pixelCount = kRow300;
  f.colour = true;
  f.duplex = true;
  const std::vector<int32_t> map = devsim::RawSampleMap(f);
  const size_t pixels = devsim::GeometryFor(300).pixels;
  const size_t rowBytes = devsim::RawRowBytes(f);
  const Bytes frame = ReadData(d, 0x00, 0, uint32_t(3 * rowBytes));
  EXPECT_EQ(Exec(d, {0x31, 0, 0, 0, 0, 0, 0, 0, 0, 0}).status, Status::Good);
  if (frame.size() != 3 * rowBytes || map.size() != rowBytes) {
    ADD_FAILURE() << frame.size() << " " << map.size();
    return level;
  }
  for (size_t c = 0; c < 3; ++c) {
    std::array<double, 2> count{};
    for (size_t k = 0; k < rowBytes; ++k) {
      if (map[k] < 0) continue;
      const size_t side = size_t(map[k]) / pixels;
      level[side][c] += frame[c * rowBytes + k];
      ++count[side];
    }
    for (size_t side = 0; side < 2; ++side) level[side][c] /= count[side];
  }
  return level;
}

TEST(AdjustEmulation, EachColoursGainAndOffsetChangeThatColourOfItsSideOnly) {
  auto d = OpenDevice("colour-registers");
  // The tool's block: each side's three gains, three offsets and LEDs.
  auto toolBlock = [](size_t side, size_t colour, uint8_t gain, uint8_t offset) {
    Bytes tool(40, 0);
    for (size_t s = 0; s < 2; ++s)
      for (size_t c = 0; c < 3; ++c) {
        const bool it = s == side && c == colour;
        tool[20 * s + c] = it ? gain : 1;
        tool[20 * s + 4 + c] = it ? offset : 1;
        PutBe(tool, 20 * s + 8 + 2 * c, 400, 2);
      }
    return tool;
  };
  ASSERT_EQ(Out(*d, {0xE1, 0, 0, 0, 0, 3, 0, 0, 40, 0}, toolBlock(0, 0, 1, 1)), Status::Good);
  const Levels before = ColourLevels(*d);
  for (const auto& side : before)
    for (double v : side) ASSERT_TRUE(v > 40 && v < 150) << v;  // lit, room to grow
  struct Case {
    size_t side, colour;
    uint8_t gain, offset;
    double ratio, drop;  // that colour's level on that side: times ratio, less drop
  };
  // Gain 60 against 1 amplifies by (3*60 + 656) / (351 - 60) over
  // (3 + 656) / 350, about 1.53; offset 40 takes 40 * 400 / 156 units off
  // before gain 1's 1.88, some 193 12-bit units, 12.1 of 8 bits.
  for (const Case c : {Case{0, 1, 60, 1, 1.53, 0}, Case{1, 1, 60, 1, 1.53, 0},
                       Case{1, 2, 60, 1, 1.53, 0}, Case{0, 2, 1, 40, 1, 12.1}}) {
    SCOPED_TRACE(testing::Message() << "side " << c.side << " colour " << c.colour);
    ASSERT_EQ(Out(*d, {0xE1, 0, 0, 0, 0, 3, 0, 0, 40, 0},
                  toolBlock(c.side, c.colour, c.gain, c.offset)),
              Status::Good);
    const Levels after = ColourLevels(*d);
    for (size_t s = 0; s < 2; ++s)
      for (size_t k = 0; k < 3; ++k) {
        const bool it = s == c.side && k == c.colour;
        const double expected = it ? before[s][k] * c.ratio - c.drop : before[s][k];
        EXPECT_NEAR(after[s][k], expected, 0.03 * expected) << s << " " << k;
      }
  }
  // The adjust data's own form: one gain and offset for every colour.
  Bytes block(32, 0);
  ASSERT_EQ(Exec(*d, {0xE0, 0, 0, 0, 0, 0, 0, 0, 32, 0}, Direction::FromDevice, &block).status,
            Status::Good);
  ASSERT_EQ(Out(*d, {0xE1, 0, 0, 0, 0, 0, 0, 0, 32, 0}, block), Status::Good);
  const Levels reset = ColourLevels(*d);
  for (size_t s = 0; s < 2; ++s)
    for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(reset[s][k], before[s][k], 0.5) << s << " " << k;
}

}  // namespace adjust_emulation_test
