// The lamps and the front end as the host and the service tool set them: a
// weak LED or a dead channel keeps the host's light adjustment from its
// target, the tool's 40-byte form of the adjust data is the same settings
// as the library's 32 bytes, and the tool's feed brings a sheet in.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "device_support.h"
#include "devsim/sheet.h"

using namespace devtest;
using devsim::Direction;
using devsim::Fault;
using devsim::Status;

namespace lamp_fault_test {

constexpr int kColours = 3;
constexpr uint8_t kLit = 0xFE, kDark = 0xFF;
constexpr size_t kRowBytes = 2808;  // one 8-bit row of the whole sensor at 300 dpi
constexpr uint32_t kLines = 2;
const Bytes kFactoryBlock{1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                          1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

Bytes AdjustCdb(uint8_t opcode, uint8_t selector, uint8_t length) {
  return {opcode, 0, 0, 0, 0, selector, 0, 0, length, 0};
}

devsim::Result SetAdjust(devsim::Device& d, Bytes block, uint8_t selector = 0) {
  return Exec(d, AdjustCdb(0xE1, selector, uint8_t(block.size())), Direction::ToDevice, &block);
}

Bytes GetAdjust(devsim::Device& d, uint8_t selector, uint8_t length) {
  Bytes block(length, 0xA5);
  EXPECT_EQ(Exec(d, AdjustCdb(0xE0, selector, length), Direction::FromDevice, &block).status,
            Status::Good);
  return block;
}

// The front side's settings in the library's block; the back keeps the
// factory's.
struct Front {
  uint8_t gain = 1, offset = 1;
  std::array<uint16_t, kColours> led{}, opposite{};
  Bytes Block() const {
    Bytes b = kFactoryBlock;
    b[0] = gain;
    b[2] = offset;
    for (int c = 0; c < kColours; ++c) {
      PutBe(b, 4 + 2 * c, led[c], 2);
      PutBe(b, 10 + 2 * c, opposite[c], 2);
    }
    return b;
  }
  void SetAll(uint16_t power) {
    led.fill(power);
    opposite.fill(power);
  }
};

enum class Pick { Largest, Smallest };

// Per colour row of the front's first line with the adjust data the device
// holds: its largest or smallest sample, in 12-bit units from the 8-bit
// frame.
std::array<int, kColours> Levels(devsim::Device& d, uint8_t window, bool colour, Pick pick) {
  EXPECT_EQ(SetWindow(d, Window{0, 300, 300, 0, 0, 11232, kLines * 4, uint8_t(colour ? 5 : 2), 8})
                .status,
            Status::Good);
  EXPECT_EQ(Scan(d, {window}).status, Status::Good);
  const int rows = colour ? kColours : 1;
  Bytes frame = ReadData(d, 0x00, 0, uint32_t(kLines * rows * kRowBytes));
  EXPECT_EQ(Exec(d, {0x31, 0, 0, 0, 0, 0, 0, 0, 0, 0}).status, Status::Good);
  std::array<int, kColours> level{};
  if (frame.size() < rows * kRowBytes) return level;
  for (int r = 0; r < rows; ++r) {
    const auto row = frame.begin() + long(r * kRowBytes);
    const auto at = pick == Pick::Largest ? std::max_element(row, row + long(kRowBytes))
                                          : std::min_element(row, row + long(kRowBytes));
    level[r] = *at * 16;
  }
  return level;
}

// As the host measures: the largest sample of a lit frame, the smallest of
// a dark one.
std::array<int, kColours> Measure(devsim::Device& d, const Front& front, uint8_t window,
                                  bool colour = true) {
  EXPECT_EQ(SetAdjust(d, front.Block()).status, Status::Good);
  return Levels(d, window, colour, window == kLit ? Pick::Largest : Pick::Smallest);
}

int Lowest(const std::array<int, kColours>& a) { return *std::min_element(a.begin(), a.end()); }
int Highest(const std::array<int, kColours>& a) { return *std::max_element(a.begin(), a.end()); }

// The host's colour light adjustment of the front at 300 dpi: dark,
// saturation, a reference and a dark reference per colour, then the power
// on the line through them that meets the target, under the power limit.
struct LightResult {
  Front front;
  int target = 0;
};

LightResult AdjustLight(devsim::Device& d) {
  Front f;
  const int dark = Lowest(Measure(d, f, kDark));
  f.SetAll(8191);
  const int saturate = Highest(Measure(d, f, kLit));
  f.SetAll(200);
  const std::array<int, kColours> refDark = Measure(d, f, kLit);
  const int target = dark + (saturate - dark) * 75 / 100;
  const std::array<int64_t, kColours> refPower{450, 700, 500};
  for (int c = 0; c < kColours; ++c) f.led[c] = f.opposite[c] = uint16_t(refPower[c]);
  const std::array<int, kColours> ref = Measure(d, f, kLit);
  std::array<int64_t, kColours> power{};
  for (int c = 0; c < kColours; ++c) {
    const int64_t pa = refPower[c], pb = 200, la = ref[c], lb = refDark[c];
    const int64_t p = pb + (la == lb ? 0 : (pa - pb) * (target - lb) / (la - lb));
    const int64_t zero = la == lb ? 0 : (la * pb - lb * pa) / (la - lb);
    power[c] = zero + std::max<int64_t>(p - zero, 0);
  }
  const int64_t limit = 850, most = *std::max_element(power.begin(), power.end());
  for (int c = 0; c < kColours; ++c) {
    const int64_t p = most > limit ? limit * power[c] / most : power[c];
    f.led[c] = f.opposite[c] = uint16_t(std::clamp<int64_t>(p, 0, 8191));
  }
  return {f, target};
}

TEST(LampFaults, WeakLedKeepsTheLitLevelBelowTheTarget) {
  auto healthy = OpenDevice("lamps-healthy");
  const LightResult ok = AdjustLight(*healthy);
  const std::array<int, kColours> okLevel = Measure(*healthy, ok.front, kLit);
  for (int c = 0; c < kColours; ++c) EXPECT_NEAR(okLevel[c], ok.target, ok.target * 0.06) << c;

  auto weak = OpenDevice("lamps-weak");
  weak->InjectFault(Fault::WeakLed, devsim::LampFault{0, 1, 0.25});
  const LightResult r = AdjustLight(*weak);
  const std::array<int, kColours> level = Measure(*weak, r.front, kLit);
  // The limit holds every power down, so green stays far below, and with
  // it the colours scaled down alongside.
  for (int c = 0; c < kColours; ++c) {
    EXPECT_LE(r.front.led[c], 850) << c;
    EXPECT_LT(level[c], r.target * 0.8) << c;
  }
  EXPECT_LT(level[1], r.target * 0.5);
  // Only the front is hit; once cleared the lamp gives its full light.
  weak->ClearFault(Fault::WeakLed);
  EXPECT_NEAR(Measure(*weak, ok.front, kLit)[1], okLevel[1], 48);
}

TEST(LampFaults, DeadChannelReadsItsDarkLevelOnly) {
  auto d = OpenDevice("lamps-dead");
  Front f;
  f.SetAll(700);
  const std::array<int, kColours> before = Measure(*d, f, kLit);
  d->InjectFault(Fault::DeadChannel, devsim::LampFault{0, 2, 1.0});
  for (uint16_t power : {700, 8191}) {
    f.SetAll(power);
    const std::array<int, kColours> lit = Measure(*d, f, kLit);
    // Sample for sample what the dark frame of the same lines holds.
    EXPECT_EQ(lit[2], Levels(*d, kDark, true, Pick::Largest)[2]) << "blue at power " << power;
    const std::array<int, kColours> dark = Levels(*d, kDark, true, Pick::Largest);
    EXPECT_GT(lit[0], dark[0] + 1000) << power;
    EXPECT_GT(lit[1], dark[1] + 1000) << power;
  }
  // The adjustment finds no light to interpolate and ends within its limits.
  const LightResult r = AdjustLight(*d);
  EXPECT_LE(*std::max_element(r.front.led.begin(), r.front.led.end()), 850);
  EXPECT_LT(Measure(*d, r.front, kLit)[2], r.target / 2);
  // A grey frame lights every colour at once: it lacks the dead one's share.
  Front grey;
  grey.SetAll(230);
  const int greyDead = Measure(*d, grey, kLit, false)[0];
  d->ClearFault(Fault::DeadChannel);
  f.SetAll(700);
  EXPECT_EQ(Measure(*d, f, kLit), before);
  EXPECT_LT(greyDead, Measure(*d, grey, kLit, false)[0] - 500);
}

// ---- the service tool's form of the adjust data ----

Bytes ToolBlock(std::array<uint8_t, 2> gain, std::array<uint8_t, 2> offset,
                std::array<std::array<uint16_t, kColours>, 2> led) {
  Bytes b(40, 0);
  for (size_t s = 0; s < 2; ++s) {
    for (size_t i = 0; i < 3; ++i) {
      b[20 * s + i] = gain[s];
      b[20 * s + 4 + i] = offset[s];
    }
    for (size_t c = 0; c < kColours; ++c) PutBe(b, 20 * s + 8 + 2 * c, led[s][c], 2);
  }
  return b;
}

TEST(ToolAdjustBlock, IsTheLibraryBlockSeenAnotherWay) {
  auto d = OpenDevice("tool-adjust");
  EXPECT_EQ(GetAdjust(*d, 3, 40), ToolBlock({1, 1}, {1, 1}, {}));
  // The flatbed's own bytes and the unused ones, which the tool's form
  // does not carry.
  Bytes library = kFactoryBlock;
  library[1] = 7, library[3] = 9, library[17] = 0x11, library[19] = 0x13;
  ASSERT_EQ(SetAdjust(*d, library).status, Status::Good);

  const Bytes tool = ToolBlock({15, 20}, {3, 4}, {{{1023, 1000, 900}, {800, 810, 820}}});
  ASSERT_EQ(SetAdjust(*d, tool, 3).status, Status::Good);
  EXPECT_EQ(GetAdjust(*d, 3, 40), tool);
  Bytes expected = library;
  expected[0] = 15, expected[2] = 3, expected[16] = 20, expected[18] = 4;
  const uint16_t powers[2][3] = {{1023, 1000, 900}, {800, 810, 820}};
  for (size_t s = 0; s < 2; ++s)
    for (size_t c = 0; c < 3; ++c) {
      PutBe(expected, 16 * s + 4 + 2 * c, powers[s][c], 2);
      PutBe(expected, 16 * s + 10 + 2 * c, powers[s][c], 2);  // both LED rows alike
    }
  EXPECT_EQ(GetAdjust(*d, 0, 32), expected);

  // The library's form keeps working, and the tool sees what it wrote.
  Front f;
  f.gain = 30;
  f.led = {100, 200, 300};
  ASSERT_EQ(SetAdjust(*d, f.Block()).status, Status::Good);
  EXPECT_EQ(GetAdjust(*d, 0, 32), f.Block());
  EXPECT_EQ(GetAdjust(*d, 3, 40), ToolBlock({30, 1}, {1, 1}, {{{100, 200, 300}, {}}}));

  // Each form has its own length.
  for (auto [selector, length] : {std::pair{3, 32}, std::pair{0, 40}}) {
    Bytes wrong(length, 0);
    EXPECT_EQ(SetAdjust(*d, wrong, uint8_t(selector)).status, Status::CheckCondition);
    EXPECT_EQ(LastSense(*d), (Code{5, 0x24, 0}));
  }
  EXPECT_EQ(GetAdjust(*d, 0, 32), f.Block());
}

// What the tool writes drives the lamps as the library's block does.
TEST(ToolAdjustBlock, ItsPowersLightTheLamps) {
  auto d = OpenDevice("tool-lamps");
  Front f;
  f.SetAll(700);
  const std::array<int, kColours> library = Measure(*d, f, kLit);
  EXPECT_GT(library[1], Measure(*d, Front{}, kLit)[1] + 1000);
  ASSERT_EQ(SetAdjust(*d, ToolBlock({1, 1}, {1, 1}, {{{700, 700, 700}, {}}}), 3).status,
            Status::Good);
  EXPECT_EQ(GetAdjust(*d, 0, 32), f.Block());
  EXPECT_EQ(Levels(*d, kLit, true, Pick::Largest), library);
}

// ---- the tool's feed ----

TEST(ToolFeed, BringsASheetInWithoutScanningUntilEjected) {
  const std::string name = "tool-feed";
  auto d = OpenDevice(name);
  d->SetFeederSource("generate:2");
  const Bytes feedIn{0x31, 0x05, 0, 0, 0, 0, 0, 0, 0, 0};
  const Bytes eject{0x31, 0x04, 0, 0, 0, 0, 0, 0, 0, 0};
  const uint32_t fed = Be32(ReadData(*d, 0x8C, 0, 128), 28);
  ASSERT_EQ(Exec(*d, feedIn).status, Status::Good);
  EXPECT_EQ(Be32(ReadData(*d, 0x8C, 0, 128), 28), fed + 1);
  // An unscanned sheet is logged once it has left the path.
  EXPECT_EQ(devsim::ReadFedSheets(name).size(), 0u);
  ASSERT_EQ(Exec(*d, eject).status, Status::Good);
  EXPECT_EQ(devsim::ReadFedSheets(name).size(), 1u);
  ASSERT_EQ(Exec(*d, feedIn).status, Status::Good);
  ASSERT_EQ(Exec(*d, eject).status, Status::Good);
  EXPECT_EQ(devsim::ReadFedSheets(name).size(), 2u);
  // The hopper is empty now.
  EXPECT_EQ(Exec(*d, feedIn).status, Status::CheckCondition);
  EXPECT_EQ(LastSense(*d), (Code{3, 0x3A, 0}));
}

}  // namespace lamp_fault_test
