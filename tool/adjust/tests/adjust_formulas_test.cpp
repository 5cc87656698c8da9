// The adjustments' closed formulas at the points where a wrong constant
// or step shows.
#include <gtest/gtest.h>

#include "adjust/AdjustFormulas.h"

namespace {

TEST(AdjustFormulas, IterativeOffsetAndGain) {
  // (335 - g)(level - least) 2000 / 2743650, at most 255.
  EXPECT_EQ(IterativeOffset(0, 330, 10), 78);
  EXPECT_EQ(IterativeOffset(135, 826, 10), 118);
  EXPECT_EQ(IterativeOffset(0, 4000, 10), 255);  // capped
  EXPECT_LT(IterativeOffset(0, 5, 10), 0);       // below the band: negative, for the caller to refuse
  // 335 - (335 - g) level / target, within [0, high].
  EXPECT_EQ(IterativeGain(35, 3685, 3685, 255), 35);  // on target: unchanged
  // Truncated twice: 335 - (300 x 1842 x 335 / 3685) / 335 = 335 - 149.
  EXPECT_EQ(IterativeGain(35, 1842, 3685, 255), 186);
  EXPECT_EQ(IterativeGain(35, 500, 3685, 255), 255);  // capped at the upper bound
  EXPECT_EQ(IterativeGain(0, 4094, 3685, 255), 0);    // far above the target: not below 0
  EXPECT_EQ(IterativeGain(100, 4000, 4000, 120), 100);
}

TEST(AdjustFormulas, SingleStepOffsetAndGain) {
  struct Offset {
    int64_t g, level, o, want;
  };
  for (const Offset c : {Offset{15, 10, 40, 40},     // a dark of exactly 10 leaves the offset
                         Offset{0, 374, 0, 75},      // 351 x 364 x 156 / 262400
                         Offset{100, 200, 20, 39},   // 251 x 190 x 156 / 382400 + 20
                         Offset{0, 4095, 200, 255},  // limited to 255
                         Offset{0, 0, 2, 0}})        // and to 0
    EXPECT_EQ(StepOffset(c.g, c.level, c.o), c.want) << c.g << " " << c.level;
  // L equal to T leaves the gain, up to rounding.
  for (int64_t g : {0, 15, 100, 200, 250}) EXPECT_NEAR(double(StepGain(g, 3000, 3000)), double(g), 1.0) << g;
  // The new gain's ratio is T / L times the old one.
  const int64_t g = StepGain(15, 1500, 3000);
  const double before = (3.0 * 15 + 656) / (351 - 15), after = (3.0 * g + 656) / (351 - g);
  EXPECT_NEAR(after / before, 2.0, 0.02);
  EXPECT_EQ(StepGain(0, 100, 4000), 255);  // limited
  EXPECT_EQ(StepGain(200, 4095, 100), 0);
}

TEST(AdjustFormulas, LedPowersAreHeldToTheLimitTogether) {
  struct Case {
    int dpi;
    int64_t in[3], want[3];
  };
  const Case cases[] = {{300, {900, 600, 300}, {850, 566, 283}},
                        {300, {850, 600, 300}, {850, 600, 300}},
                        {600, {900, 600, 300}, {900, 600, 300}},
                        {600, {3400, 1700, 100}, {1700, 850, 50}},
                        {200, {1000, 10, 0}, {850, 8, 0}}};
  for (const Case& c : cases) {
    int64_t led[3] = {c.in[0], c.in[1], c.in[2]};
    LimitLedPowers(led, c.dpi);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(led[i], c.want[i]) << c.dpi << " " << i;
  }
}

}  // namespace
