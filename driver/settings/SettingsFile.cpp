// The settings file "setscan.ini": its per-user and all-users copies and
// the three-level lookup the driver and the kit read their keys through.
#include "settings/SettingsFile.h"

#include <strings.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "platform/folders.h"
#include "platform/profile.h"

namespace {

constexpr const char* kSettingsFile = "setscan.ini";
constexpr const char* kDriversFolder = "ISIS Drivers";
// Where the settings go when the special folder cannot be had.
constexpr const char* kFallbackFolder = "daroved";
// A text read that comes back as this value found nothing at that level.
constexpr const char* kAbsent = "ERR5435454142677";
// An integer is absent at a level only when both defaults come back.
constexpr int32_t kAbsentA = 203, kAbsentB = 175;

std::string BuildSetScanPath(platform::Folder special) {
  std::filesystem::path folder = platform::FolderPath(special);
  if (folder.empty()) folder = platform::FolderPath(platform::Folder::Windows) / kFallbackFolder;
  folder /= kDriversFolder;
  std::error_code ignored;  // an existing folder, or one that cannot be made
  std::filesystem::create_directory(folder, ignored);
  return (folder / kSettingsFile).string();
}

// Guards the kept paths: two threads that build a path at once build the
// same text, and the first one kept stays.
std::mutex g_pathLock;
std::optional<std::string> g_userPath;
std::optional<std::string> g_commonPath;

const char* KeptPath(std::optional<std::string>& kept, platform::Folder special) {
  std::lock_guard guard(g_pathLock);
  if (!kept) kept = BuildSetScanPath(special);
  return kept->c_str();
}

}  // namespace

const char* GetUserSetScanPath() { return KeptPath(g_userPath, platform::Folder::AppData); }

const char* GetCommonSetScanPath() {
  return KeptPath(g_commonPath, platform::Folder::CommonAppData);
}

void ForgetSetScanPaths() {
  std::lock_guard guard(g_pathLock);
  g_userPath.reset();
  g_commonPath.reset();
}

uint32_t ReadSetScanString(const char* section, const char* key, const char* def, char* buffer,
                           uint32_t size) {
  if (!buffer || size == 0) return 0;
  for (const char* file : {GetUserSetScanPath(), GetCommonSetScanPath()}) {
    const uint32_t n = platform::profile::GetString(file, section, key, kAbsent, buffer, size);
    if (strcasecmp(buffer, kAbsent) != 0) return n;
  }
  return platform::profile::GetString(kSettingsFile, section, key, def ? def : "", buffer, size);
}

int32_t ReadSetScanInt(const char* section, const char* key, int32_t def) {
  for (const char* file : {GetUserSetScanPath(), GetCommonSetScanPath()}) {
    int32_t v = platform::profile::GetInt(file, section, key, kAbsentA);
    if (v != kAbsentA) return v;
    v = platform::profile::GetInt(file, section, key, kAbsentB);
    if (v != kAbsentB) return v;
  }
  return platform::profile::GetInt(kSettingsFile, section, key, def);
}

void WriteSetScanString(const char* section, const char* key, const char* value) {
  // Failures are not reported: a value that cannot be written is lost.
  std::optional<std::string_view> k, v;
  if (key) k = key;
  if (value) v = value;
  platform::profile::WriteString(GetUserSetScanPath(), section, k, v);
}
