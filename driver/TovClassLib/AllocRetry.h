// How often the class library tries an allocation before it gives up.
#pragma once

#include <cstdint>
#include <functional>

namespace classlib {

// A failed allocation is tried again after this wait, in the hope that a
// neighbouring page or process gives memory back in the meantime.
constexpr uint32_t kAllocationRetryWaitMs = 5000;

// Number of attempts for a machine with this much physical memory: 12 on
// small machines, fewer the more memory there is (a shortage on a large
// machine rarely passes), never fewer than 3.
uint32_t AllocationAttemptsFor(uint64_t physicalMiB);

// The attempts for this machine.
uint32_t AllocationAttempts();

// Calls `attempt` up to `attempts` times until it gives non-null, waiting
// kAllocationRetryWaitMs (scaled) between two attempts and calling
// `afterWait` after each wait. Null when every attempt failed.
void* RetryAllocation(const std::function<void*()>& attempt, uint32_t attempts,
                      const std::function<void()>& afterWait = {});

}  // namespace classlib
