// The trace clock: the load's local time carried forward by the counter.
#include "engine/TovTraceClock.h"

#include <gtest/gtest.h>

namespace trace_clock_test {

platform::LocalTime Time(int year, int month, int day, int h, int m, int s, int ms) {
  platform::LocalTime t;
  t.year = static_cast<uint16_t>(year);
  t.month = static_cast<uint16_t>(month);
  t.day = static_cast<uint16_t>(day);
  t.hour = static_cast<uint16_t>(h);
  t.minute = static_cast<uint16_t>(m);
  t.second = static_cast<uint16_t>(s);
  t.milliseconds = static_cast<uint16_t>(ms);
  return t;
}

std::string Text(const platform::LocalTime& t) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d.%03d", t.year, t.month, t.day,
                t.hour, t.minute, t.second, t.milliseconds);
  return buf;
}

struct ClockCase {
  platform::LocalTime base;
  int64_t frequency;
  int64_t ticks;
  const char* expected;
};

TEST(TraceClockTest, CarriesThroughTheDayButKeepsTheDate) {
  const ClockCase cases[] = {
      {Time(2024, 3, 9, 10, 20, 30, 400), 1000, 0, "2024/03/09 10:20:30.400"},
      {Time(2024, 3, 9, 10, 20, 30, 400), 1000, 599, "2024/03/09 10:20:30.999"},
      {Time(2024, 3, 9, 10, 20, 30, 400), 1000, 600, "2024/03/09 10:20:31.000"},
      {Time(2024, 3, 9, 10, 59, 59, 999), 1000, 1, "2024/03/09 11:00:00.000"},
      // Past midnight the hour starts again and the date is the load's.
      {Time(2024, 12, 31, 23, 59, 59, 900), 1000, 200, "2024/12/31 00:00:00.100"},
      {Time(2024, 12, 31, 23, 0, 0, 0), 1000, 3 * 3600 * 1000 + 61001, "2024/12/31 02:01:01.001"},
      // A counter of another frequency: 3 ticks a second.
      {Time(2024, 1, 1, 0, 0, 0, 0), 3, 4, "2024/01/01 00:00:01.333"},
      // A nanosecond counter after a year of running does not overflow.
      {Time(2024, 1, 1, 0, 0, 0, 0), 1000000000, 366LL * 86400 * 1000000000 + 5000000,
       "2024/01/01 00:00:00.005"},
      // Without a counter the base shows unchanged.
      {Time(2024, 5, 6, 7, 8, 9, 10), 0, 123456, "2024/05/06 07:08:09.010"},
  };
  for (const auto& c : cases) {
    TovTraceClockBase base;
    base.time = c.base;
    base.counter = 1000;
    base.frequency = c.frequency;
    EXPECT_EQ(Text(TraceClockTime(base, base.counter + c.ticks)), c.expected) << c.expected;
  }
}

TEST(TraceClockTest, TheBaseIsTakenOnceAndTheClockRunsFromIt) {
  const TovTraceClockBase& first = TraceClockBase();
  EXPECT_EQ(&first, &TraceClockBase());
  EXPECT_GT(first.frequency, 0);
  const platform::LocalTime now = TraceClockNow();
  EXPECT_EQ(now.year, first.time.year);
  EXPECT_EQ(now.month, first.time.month);
  EXPECT_EQ(now.day, first.time.day);
}

}  // namespace trace_clock_test
