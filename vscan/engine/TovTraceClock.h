// The clock of the trace log: the local time of the library's load carried
// forward by the high-resolution counter, so that lines are stamped to the
// millisecond without asking the system for the time on every line.
#pragma once

#include <cstdint>

#include "platform/clock.h"

struct TovTraceClockBase {
  platform::LocalTime time;
  int64_t counter = 0;
  int64_t frequency = 0;
};

// Takes the base on the first call (the library's load) and keeps it.
const TovTraceClockBase& TraceClockBase();

// The time `counter` stands for, given a base. The clock carries
// milliseconds into seconds, minutes and hours but never into the date:
// past midnight the hour starts again at 00 and the date stays that of the
// base. Without a counter (frequency 0) the base time is returned unchanged.
platform::LocalTime TraceClockTime(const TovTraceClockBase& base, int64_t counter);

// The time now by the process's base.
platform::LocalTime TraceClockNow();
