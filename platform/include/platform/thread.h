// Thread and process identities.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The kernel's id of the calling thread; unique in the system while the
// thread lives.
uint32_t CurrentThreadId();
uint32_t CurrentProcessId();

// Gives the calling thread a name that tools outside the process see (the
// task's name in /proc, debuggers, profilers): `name` without trailing
// blanks, cut to the kernel's 15 characters. The process's first thread
// keeps its name, which is the program's own. Naming a thread again with
// the same name costs nothing.
void SetCurrentThreadName(const char* name);
// The calling thread's name as the kernel holds it; empty when unknown.
std::string CurrentThreadName();

}  // namespace platform
