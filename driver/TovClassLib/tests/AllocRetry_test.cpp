// How often and how the class library retries a failed allocation.
#include "TovClassLib/AllocRetry.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Checks that the number of allocation attempts falls from 12 to 3 as memory grows, and that the
// retry loop stops at the first success and waits only between attempts.
TEST(AllocRetryTest, AttemptsFallWithPhysicalMemory) {
  struct Case {
    uint64_t mib;
    uint32_t attempts;
  };
  // The pairs fit one attempt fewer per 320 MiB from 448 on: 1088 is two steps further and gives
  // 9.
  const Case cases[] = {
      {0, 12},   {64, 12},  {127, 12},  {128, 12},  {447, 12},        {448, 11},
      {1088, 9}, {2048, 6}, {3007, 4},  {3008, 3},  {4096, 3},        {65536, 3},
      {UINT64_MAX >> 20, 3},
  };
  for (const Case& c : cases)
    EXPECT_EQ(classlib::AllocationAttemptsFor(c.mib), c.attempts) << c.mib << " MiB";
  // The machine's memory is unknown here, so only the range is checked.
  uint32_t here = classlib::AllocationAttempts();
  EXPECT_GE(here, 3u);
  EXPECT_LE(here, 12u);
}

TEST(AllocRetryTest, RetriesUntilAnAttemptSucceeds) {
  static int object;
  struct Case {
    uint32_t attempts;
    int failuresBeforeSuccess;
    bool succeeds;
    int calls;
    int waits;
  };
  const Case cases[] = {
      {3, 0, true, 1, 0},   // first attempt
      {3, 2, true, 3, 2},   // last attempt
      {3, 3, false, 3, 2},  // every attempt fails: no wait after the last
      {12, 5, true, 6, 5},
      {0, 0, false, 0, 0},
  };
  for (const Case& c : cases) {
    int calls = 0;
    int waits = 0;
    // With {12, 5}, five nulls cause five waits and the sixth call succeeds.
    void* p = classlib::RetryAllocation(
        [&]() -> void* { return calls++ < c.failuresBeforeSuccess ? nullptr : &object; },
        c.attempts, [&] { ++waits; });
    EXPECT_EQ(p != nullptr, c.succeeds) << c.attempts << "/" << c.failuresBeforeSuccess;
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(waits, c.waits);
  }
}

}  // namespace
