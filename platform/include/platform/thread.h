// Thread and process identities.
#pragma once

#include <cstdint>

namespace platform {

// The kernel's id of the calling thread; unique in the system while the
// thread lives.
uint32_t CurrentThreadId();
uint32_t CurrentProcessId();

}  // namespace platform
