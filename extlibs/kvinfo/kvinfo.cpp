// kvinfo: the host's side of the driver's state keeping. It keeps the
// state block a driver hands it until a driver asks for it back, answers
// whether drivers should refuse a second user from a setting of its own,
// and keeps the exception-handler switch a driver sets.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "extlibs/export.h"
#include "platform/registry.h"

namespace {

// Blocks are small records; anything larger is no block of a driver.
constexpr uint32_t kMaxBlockSize = 256;
constexpr uint32_t kMinBlockSize = sizeof(uint32_t);

constexpr const char* kSettingsKey = "Software\\Torvi Electronics Inc.\\kvinfo";
constexpr const char* kMultiStartCheck = "MultiStartCheck";
constexpr uint32_t kMultiStartCheckDefault = 1;

struct State {
  // Guards both fields.
  std::mutex lock;
  std::vector<uint8_t> kept;
  bool handlerInstalled = false;
};

State& TheState() {
  static State state;
  return state;
}

}  // namespace

// Keeps a copy of the block; 1 when kept.
VX_EXTLIB_EXPORT int32_t KvSaveBuffer(void* buffer, uint32_t size) {
  if (!buffer || size < kMinBlockSize || size > kMaxBlockSize) return 0;
  State& state = TheState();
  std::lock_guard<std::mutex> hold(state.lock);
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  state.kept.assign(bytes, bytes + size);
  return 1;
}

// Hands the kept block back, at most `size` bytes, and forgets it, so that
// a state is restored once; 0 when nothing was kept.
VX_EXTLIB_EXPORT int32_t KvRestoreBuffer(void* buffer, uint32_t size) {
  if (!buffer) return 0;
  State& state = TheState();
  std::lock_guard<std::mutex> hold(state.lock);
  if (state.kept.empty()) return 0;
  std::memcpy(buffer, state.kept.data(), std::min<size_t>(size, state.kept.size()));
  state.kept.clear();
  return 1;
}

// Whether a driver should refuse a second user of its device: the user's
// setting "MultiStartCheck", on unless set to 0.
VX_EXTLIB_EXPORT int32_t KvIsMultiStartChecked() {
  platform::RegKey key;
  if (platform::RegKey::Open(platform::Hive::CurrentUser, kSettingsKey, false, key) !=
      platform::RegStatus::Ok)
    return 1;
  return key.GetDword(kMultiStartCheck).value_or(kMultiStartCheckDefault) != 0;
}

// Switches the host's exception handler on (install not 0) or off; returns
// whether it was on before. How the host reports and chains exceptions is
// the host's own affair: the two further switches are accepted as given.
VX_EXTLIB_EXPORT int32_t KvSetExceptionHandler(int32_t install, int32_t /*notifyHost*/,
                                               int32_t /*chainPrevious*/) {
  State& state = TheState();
  std::lock_guard<std::mutex> hold(state.lock);
  const bool wasInstalled = state.handlerInstalled;
  state.handlerInstalled = install != 0;
  return wasInstalled ? 1 : 0;
}
