// The closed formulas of the adjustments.
#include "adjust/AdjustFormulas.h"

#include <algorithm>

namespace {
// Turns a measured level and the present codes into the next offset, gain or LED powers. The
// functions keep no state, so a caller repeats measuring and computing as its method needs.
// Products are formed before the division to keep precision in integers.
constexpr int64_t kIterativePole = 335;
// 2743650 / 2000 = 626 x 2.19 (rounded): output units per offset code per
// unit of (335 - g).
constexpr int64_t kIterativeOffsetScale = 2000;
constexpr int64_t kIterativeOffsetDivisor = 2743650;
constexpr int64_t kStepPole = 351;
constexpr int64_t kStepLevelBase = 10;
constexpr int64_t kMaxCode = 255;
constexpr int64_t kLimitLow = 850, kLimitHigh = 1700;
}  // namespace

int64_t IterativeOffset(int64_t g, int64_t level, int64_t least) {
  return std::min((kIterativePole - g) * (level - least) * kIterativeOffsetScale / kIterativeOffsetDivisor, kMaxCode);
}

int64_t IterativeGain(int64_t g, int64_t level, int64_t target, int64_t high) {
  if (target <= 0) target = 1;
  const int64_t next = kIterativePole - ((kIterativePole - g) * level * kIterativePole / target) / kIterativePole;
  return std::clamp<int64_t>(next, 0, std::max<int64_t>(high, 0));
}

int64_t StepOffset(int64_t g, int64_t level, int64_t offset) {
  // The divisor is 400 * (3g + 656). With g = 0, level 110 and offset 50 the step is 5475600 /
  // 262400 = 20, giving 70.
  const int64_t next = (kStepPole - g) * (level - kStepLevelBase) * 156 / (g * 1200 + 262400) + offset;
  return std::clamp<int64_t>(next, 0, kMaxCode);
}

int64_t StepGain(int64_t g, int64_t level, int64_t target) {
  const int64_t divisor = target * (3 * g + 656) + 3 * level * (kStepPole - g);
  if (divisor == 0) return kMaxCode;
  const int64_t next = (kStepPole * target * (3 * g + 656) - 656 * level * (kStepPole - g)) / divisor;
  return std::clamp<int64_t>(next, 0, kMaxCode);
}

void LimitLedPowers(int64_t led[3], int32_t xResolution) {
  const int64_t limit = xResolution <= 300 ? kLimitLow : kLimitHigh;
  const int64_t largest = std::max({led[0], led[1], led[2]});
  // At 300 dpi, powers 1700, 850 and 400 become 850, 425 and 200, so their ratio stays.
  if (largest > limit)
    for (int c = 0; c < 3; ++c) led[c] = led[c] * limit / largest;
}
