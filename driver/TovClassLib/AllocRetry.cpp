// How often the class library tries an allocation before it gives up.
#include "TovClassLib/AllocRetry.h"

#include <unistd.h>

#include <algorithm>

#include "platform/clock.h"

namespace classlib {
namespace {

// Works out how often a failed allocation is repeated, from the machine's physical memory, and
// runs the repeats. AllocationAttempts computes the count on its first call and keeps it for the
// process. RetryAllocation takes its count from the caller and does not consult it.
constexpr uint64_t kSmallMachineMiB = 128;
constexpr uint64_t kMostAttempts = 12;
constexpr uint64_t kFewestAttempts = 3;
// Six attempts fewer for every 1920 MiB above a small machine.
constexpr uint64_t kAttemptsStep = 6;
constexpr uint64_t kMiBPerStep = 1920;

uint64_t PhysicalMiB() {
  long pages = sysconf(_SC_PHYS_PAGES);
  long pageSize = sysconf(_SC_PAGESIZE);
  // A failed query gives 0 MiB, which counts as a small machine and gets 12 attempts.
  if (pages <= 0 || pageSize <= 0) return 0;
  return (static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize)) >> 20;
}

}  // namespace

uint32_t AllocationAttemptsFor(uint64_t physicalMiB) {
  if (physicalMiB < kSmallMachineMiB) return kMostAttempts;
  uint64_t fewer = (physicalMiB - kSmallMachineMiB) * kAttemptsStep / kMiBPerStep;
  // Tested before the subtraction so the result cannot fall below 3: 2048 MiB gives 6 fewer, so 6
  // attempts; from 3008 MiB on it is 3.
  if (fewer >= kMostAttempts - kFewestAttempts) return kFewestAttempts;
  return static_cast<uint32_t>(kMostAttempts - fewer);
}

uint32_t AllocationAttempts() {
  static const uint32_t attempts = AllocationAttemptsFor(PhysicalMiB());
  return attempts;
}

void* RetryAllocation(const std::function<void*()>& attempt, uint32_t attempts,
                      const std::function<void()>& afterWait) {
  for (uint32_t i = 0; i < attempts; ++i) {
    if (i > 0) {
      platform::SleepScaled(kAllocationRetryWaitMs);
      if (afterWait) afterWait();
    }
    if (void* p = attempt()) return p;
  }
  return nullptr;
}

}  // namespace classlib
