// The virtual scanner's switches in the current user's registry.
#include "engine/TovRegistry.h"

#include "platform/module.h"

namespace {

constexpr const char kRegKeyBase[] = "Software\\Torvi Electronics Inc.\\TovVScan\\";

}  // namespace

std::string GetModuleTitle() {
  // Any address of the library's own code names the module it was loaded as.
  const void* self = reinterpret_cast<const void*>(&GetModuleTitle);
  return platform::ModulePathOf(self).stem().string();
}

std::string GetRegKeyPath() { return kRegKeyBase + GetModuleTitle(); }

bool OpenUserRegKey(const std::string& path, platform::RegKey& key) {
  platform::RegKey opened;
  if (platform::RegKey::Open(platform::Hive::CurrentUser, path, true, opened) !=
      platform::RegStatus::Ok)
    return false;
  key = opened;
  return true;
}

void CloseRegKey(platform::RegKey& key) { key = platform::RegKey(); }

uint32_t ReadRegDword(const platform::RegKey& key, const char* name, uint32_t def) {
  if (!key.IsOpen() || !name) return def;
  return key.GetDword(name).value_or(def);
}

void WriteRegDword(uint32_t value, const char* name, platform::RegKey& key) {
  if (!key.IsOpen() || !name) return;
  key.SetDword(name, value);
}
