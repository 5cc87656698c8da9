// Clocks, local time and the delays the system waits on.
#pragma once

#include <cstdint>

namespace platform {

// Milliseconds since an arbitrary start, 32 bits, wrapping after 49.7 days.
uint32_t TickCount();

// A high-resolution counter and its frequency in counts per second.
int64_t PerformanceCounter();
int64_t PerformanceFrequency();

// Local time in the fields the system's time records carry.
struct LocalTime {
  uint16_t year = 0;
  uint16_t month = 0;      // 1..12
  uint16_t dayOfWeek = 0;  // 0 Sunday
  uint16_t day = 0;        // 1..31
  uint16_t hour = 0;
  uint16_t minute = 0;
  uint16_t second = 0;
  uint16_t milliseconds = 0;
};
LocalTime NowLocal();

// Every time-out and retry delay that the system waits on passes through
// here, so that tests can shorten them: the result is `ms` times the delay
// scale (1 by default; VX_DELAY_SCALE or SetDelayScale). An infinite wait
// (0xFFFFFFFF) stays infinite, and a non-zero delay never becomes 0.
uint32_t ScaledDelay(uint32_t ms);
void SetDelayScale(double scale);
double DelayScale();

// Sleeps for ScaledDelay(ms).
void SleepScaled(uint32_t ms);

}  // namespace platform
