// Thread timers without a window: a callback run on the process's timer
// thread each time an interval has passed, until the timer is killed.
#pragma once

#include <cstdint>

namespace platform {

// Called on the timer thread with the id SetTimer gave.
using TimerCallback = void (*)(uintptr_t id);

// Starts a timer that fires every ScaledDelay(intervalMs) (at least 1 ms)
// and returns its id, never 0; 0 when no timer could be started (a null
// callback).
uintptr_t SetTimer(uint32_t intervalMs, TimerCallback callback);

// Stops a timer; false when no timer has that id. Once it returns, the
// callback of that timer neither runs nor will run, unless KillTimer was
// called from that very callback.
bool KillTimer(uintptr_t id);

}  // namespace platform
