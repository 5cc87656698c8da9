// What the boot program answers, and which commands drive a broken part.
#pragma once

#include <cstdint>

#include "engine.h"

namespace devsim {

// The commands the boot program knows: readiness, identification, sense
// data, the flash and the restarts. Every other command ends with an
// invalid operation code.
bool AnsweredInBootProgram(const Command& cmd);

// The diagnostic code that names `fault` when `cmd` drives that part of
// the mechanism; 0 when it does not (or nothing is broken).
uint32_t BrokenPartCode(HardwareFault fault, const Command& cmd);

}  // namespace devsim
