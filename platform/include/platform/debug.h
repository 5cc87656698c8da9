// The debugger output channel.
#pragma once

#include <functional>
#include <string_view>

namespace platform {

// Text for a debugger: dropped unless VX_DEBUG_OUTPUT is set (then written
// to standard error) or a sink is installed (tests).
void DebugOutput(std::string_view text);

// Installs a sink that receives every text; an empty function removes it.
void SetDebugOutputSink(std::function<void(std::string_view)> sink);

}  // namespace platform
