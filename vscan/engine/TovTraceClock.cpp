// The clock of the trace log.
#include "engine/TovTraceClock.h"

namespace {

constexpr int64_t kMsPerSecond = 1000;
constexpr int64_t kSecondsPerMinute = 60;
constexpr int64_t kMinutesPerHour = 60;
constexpr int64_t kHoursPerDay = 24;

TovTraceClockBase TakeBase() {
  TovTraceClockBase base;
  // The time and counter are read back to back because they must describe the same moment; any gap
  // between them shifts every later stamp by that amount.
  base.time = platform::NowLocal();
  base.counter = platform::PerformanceCounter();
  base.frequency = platform::PerformanceFrequency();
  return base;
}

}  // namespace

const TovTraceClockBase& TraceClockBase() {
  // The language runs this initialisation once even when several threads arrive together; the
  // others wait for it.
  static const TovTraceClockBase base = TakeBase();
  return base;
}

platform::LocalTime TraceClockTime(const TovTraceClockBase& base, int64_t counter) {
  if (base.frequency <= 0) return base.time;
  // A counter older than the base counts as no time passed, so a stamp never precedes the base.
  const int64_t ticks = counter > base.counter ? counter - base.counter : 0;
  // Split before scaling so that a long run cannot overflow the product.
  const int64_t elapsed = ticks / base.frequency * kMsPerSecond +
                          ticks % base.frequency * kMsPerSecond / base.frequency;
  platform::LocalTime t = base.time;
  // Each unit passes its overflow upward before being reduced: 10:59:59.900 plus 250 ms makes 1150
  // ms, then 60 seconds, then 60 minutes, giving 11:00:00.150.
  int64_t ms = t.milliseconds + elapsed;
  int64_t seconds = t.second + ms / kMsPerSecond;
  int64_t minutes = t.minute + seconds / kSecondsPerMinute;
  int64_t hours = t.hour + minutes / kMinutesPerHour;
  t.milliseconds = static_cast<uint16_t>(ms % kMsPerSecond);
  t.second = static_cast<uint16_t>(seconds % kSecondsPerMinute);
  t.minute = static_cast<uint16_t>(minutes % kMinutesPerHour);
  t.hour = static_cast<uint16_t>(hours % kHoursPerDay);
  return t;
}

platform::LocalTime TraceClockNow() {
  return TraceClockTime(TraceClockBase(), platform::PerformanceCounter());
}
