// The analog front end the device is built with: today's, and the first
// generation that the tool's iterative adjustment inverts.
#include <gtest/gtest.h>

#include "device_support.h"

using namespace devtest;
using devsim::Direction;
using devsim::Status;

namespace front_end_test {

constexpr uint8_t kDark = 0xFF;
constexpr uint32_t kPixels = 2808;  // the whole sensor at 300 dpi
constexpr uint32_t kLines = 4;

// The mean 12-bit sample of a dark frame with the front's gain and offset
// codes (the back's the same).
double DarkMean(devsim::Device& d, uint8_t gain, uint8_t offset) {
  Bytes block(32, 0);
  for (int s = 0; s < 2; ++s) {
    block[16 * s] = gain;
    block[16 * s + 2] = offset;
  }
  EXPECT_EQ(Exec(d, {0xE1, 0, 0, 0, 0, 0, 0, 0, 32, 0}, Direction::ToDevice, &block).status, Status::Good);
  EXPECT_EQ(SetWindow(d, Window{0, 300, 300, 0, 0, kPixels * 4, kLines * 4, 2, 12}).status, Status::Good);
  EXPECT_EQ(Scan(d, {kDark}).status, Status::Good);
  const Bytes frame = ReadData(d, 0x00, 0, kLines * kPixels * 3 / 2);
  EXPECT_EQ(frame.size(), kLines * kPixels * 3 / 2);
  double sum = 0;
  for (size_t g = 0; g + 2 < frame.size(); g += 3)
    sum += (frame[g] | (frame[g + 1] & 0x0F) << 8) + (frame[g + 1] >> 4 | frame[g + 2] << 4);
  return sum / (frame.size() / 3 * 2);
}

TEST(AdjustEmulation, TheFrontEndsGainAndOffsetFollowItsGenerationsFormulas) {
  struct Case {
    int generation;
    double gain(int g) const {
      return generation == 1 ? 626.0 / (335 - g) : (3.0 * g + 656) / (351 - g);
    }
    double offsetStep;
  };
  for (const Case c : {Case{0, 400.0 / 156}, Case{1, 2.19}}) {
    SCOPED_TRACE(c.generation);
    auto d = OpenDevice(c.generation ? "first-generation" : "today");
    if (c.generation) d->SetFrontEnd(1);
    const double base = DarkMean(*d, 0, 0);
    // The dark signal grows with the gain as the generation's formula says.
    for (int g : {100, 200, 250})
      EXPECT_NEAR(DarkMean(*d, uint8_t(g), 0) / base, c.gain(g) / c.gain(0), 0.01 * c.gain(g) / c.gain(0)) << g;
    // Each offset code takes its units off the dark signal before the gain:
    // at gain 0 the dark (some 200 units) loses 40 codes' worth.
    const double units = base / c.gain(0);
    const double lost = (base - DarkMean(*d, 0, 40)) / c.gain(0);
    EXPECT_NEAR(lost / 40, c.offsetStep, 0.03) << units;
  }
}

}  // namespace front_end_test
