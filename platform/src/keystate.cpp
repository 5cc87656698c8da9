// The state of the modifier keys the system looks at, settable by tests.
#include "platform/keystate.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

namespace platform {
namespace {

constexpr int kKeyCount = 4;
const char* const kKeyNames[kKeyCount] = {"shift", "ctrl", "alt", "home"};

// -1: not set by SetKeyDown, so VX_KEYS decides.
std::atomic<int> g_keys[kKeyCount] = {-1, -1, -1, -1};

bool NamedInEnvironment(Key key) {
  const char* env = std::getenv("VX_KEYS");
  if (!env) return false;
  std::string list = std::string(",") + env + ",";
  std::string name = std::string(",") + kKeyNames[static_cast<int>(key)] + ",";
  return list.find(name) != std::string::npos;
}

}  // namespace

bool IsKeyDown(Key key) {
  int v = g_keys[static_cast<int>(key)].load();
  return v < 0 ? NamedInEnvironment(key) : v != 0;
}

void SetKeyDown(Key key, bool down) { g_keys[static_cast<int>(key)].store(down ? 1 : 0); }

}  // namespace platform
