// The debugger output channel.
#include "platform/debug.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace platform {
namespace {

// Guards g_sink.
std::mutex g_mutex;
std::function<void(std::string_view)> g_sink;

}  // namespace

// The sink runs while g_mutex is held, so calls reach it one at a time. The mutex is not
// recursive: a sink must not call DebugOutput or SetDebugOutputSink.
void DebugOutput(std::string_view text) {
  std::lock_guard lock(g_mutex);
  if (g_sink) {
    g_sink(text);
    return;
  }
  // Presence alone counts here; an empty value also enables the output.
  if (std::getenv("VX_DEBUG_OUTPUT"))
    std::fprintf(stderr, "%.*s", static_cast<int>(text.size()), text.data());
}

void SetDebugOutputSink(std::function<void(std::string_view)> sink) {
  std::lock_guard lock(g_mutex);
  g_sink = std::move(sink);
}

}  // namespace platform
