// The closed formulas of the offset, gain and light adjustments, apart
// from the scans that feed them. Integer arithmetic; divisions truncate
// toward zero.
#pragma once

#include <cstdint>

// The iterative set, for a front end whose signal grows as 626 / (335 - g)
// with 2.19 units per offset code.
// The offset that brings a dark level measured above the band to its
// lower edge `least`, at most 255 (negative when the level lies below it).
int64_t IterativeOffset(int64_t gain, int64_t level, int64_t least);
// The gain that brings a white level to `target`; not below 0, not above
// `high`.
int64_t IterativeGain(int64_t gain, int64_t level, int64_t target, int64_t high);

// The single-step set, for today's front end: (3g + 656) / (351 - g),
// 400/156 units per offset code; both limited to 0..255.
// The offset that moves a dark level to 10.
int64_t StepOffset(int64_t gain, int64_t level, int64_t offset);
// The gain whose ratio (3g' + 656) / (351 - g') is target / level times
// the present one (255 when the divisor is 0).
int64_t StepGain(int64_t gain, int64_t level, int64_t target);

// A side's three LED powers held to the LEDs' limit (850 up to 300 dpi,
// 1700 above): all scaled by limit / largest when the largest is over it.
void LimitLedPowers(int64_t led[3], int32_t xResolution);
