// Whole-driver settings save and restore: every persistent tag into one
// section of a settings file and back, through the kit's save and restore
// hooks.
#include <cinttypes>
#include <filesystem>
#include <mutex>

#include "core/SDK_DRIVERC.h"
#include "core/ScopeExit.h"
#include "core/TraceLog.h"
#include "platform/module.h"
#include "settings/SettingsFile.h"
#include "settings/TagFileWalk.h"

namespace {

constexpr const char* kSource = "SaveRestore.cpp";
// Traced values are cut to this many characters.
constexpr int kTracedValueLength = 255;

// The callbacks of the save or restore that runs, and its driver. One per
// process: two drivers of a process do not save or restore at once.
SDKDriverBaseC::TagSaveCallback g_pfnSave = nullptr;
SDKDriverBaseC::TagRestoreCallback g_pfnRestore = nullptr;
SDK_DRIVERC* g_pSaveRestoreDriver = nullptr;

int32_t SaveFileExCallback(void* first, const char* key, const char* value, void* context) {
  if (GetWriteLog() != 0 && key && value)
    TraceFormat("  %s=%.*s", key, kTracedValueLength, value);
  return g_pfnSave(first, key, value, context);
}

int32_t RestoreFileExCallback(void* first, const char* key, const char* def, char* buffer,
                              uint32_t size, void* context) {
  // A panel read of a running scan never interleaves with a restored value.
  std::lock_guard guard(g_pSaveRestoreDriver->Members()->m_csPanel);
  if (buffer && size) buffer[0] = '\0';
  const int32_t result = g_pfnRestore(first, key, def, buffer, size, context);
  if (GetWriteLog() != 0 && key && buffer && def)
    TraceFormat("  %s=%.*s (default=%s)", key, kTracedValueLength, buffer, def);
  return result;
}

// The driver library's file name up to its first ".".
std::string ModuleBaseName() {
  const std::filesystem::path path =
      platform::ModulePathOf(reinterpret_cast<const void*>(&ModuleBaseName));
  std::string name = path.filename().string();
  if (const size_t dot = name.find('.'); dot != std::string::npos) name.resize(dot);
  return name;
}

// Clears the run state of a whole-driver save or restore however it ends.
struct SettingsRun {
  SDK_DRIVERC& d;
  SettingsRun(SDK_DRIVERC& driver, const char* section) : d(driver) {
    d.m_strSettingsSection = section ? section : d.DefaultSettingsSection();
    d.m_bSettingsFileRunning = 1;
  }
  ~SettingsRun() {
    d.m_bSettingsFileRunning = 0;
    d.m_strSettingsSection.clear();
    d.m_pSettingsSectionRead = nullptr;
  }
};

// The walk's first argument: the driver during its own whole-driver save
// or restore, else the default section name.
void* WalkFirst(SDK_DRIVERC& d, const std::string& name) {
  return d.m_bSettingsFileRunning ? static_cast<void*>(&d) : const_cast<char*>(name.c_str());
}

}  // namespace

std::string SDK_DRIVERC::DefaultSettingsSection() {
  std::string section = ModuleBaseName() + "-";
  if (SDKTagBaseC* id = FindTagByName("ScannerID")) section += id->GetAsciiValue();
  return section;
}

int32_t SDK_DRIVERC::AddSettingsEntry(void* first, const char* key, const char* value, void*) {
  auto* driver = static_cast<SDK_DRIVERC*>(first);
  if (!driver || !key) return 0;
  return driver->m_SettingsBuffer.Add(key, value ? value : "");
}

int32_t SDK_DRIVERC::GetSettingsEntry(void* first, const char* key, const char* def,
                                      char* buffer, uint32_t size, void*) {
  auto* driver = static_cast<SDK_DRIVERC*>(first);
  static const CIniSection kEmpty;
  const CIniSection* section =
      driver && driver->m_pSettingsSectionRead ? driver->m_pSettingsSectionRead : &kEmpty;
  return static_cast<int32_t>(section->Find(key ? key : "", def, buffer, size));
}

int SDK_DRIVERC::SaveSettingsToFile(const char* section, const char* file) {
  SettingsRun run(*this, section);
  const char* path = file ? file : GetUserSetScanPath();
  int result = 0;
  {
    OnFailure clear([this] { m_SettingsBuffer.Clear(); });
    result = TagSaveFileEx(&AddSettingsEntry, const_cast<char*>(path));
  }
  // A failed save, and one the hook skipped before the driver started,
  // leave the file's section as it was.
  if (result < 0 || !Started()) {
    m_SettingsBuffer.Clear();
    return result;
  }
  return m_SettingsBuffer.Write(m_strSettingsSection.c_str(), path);
}

int SDK_DRIVERC::RestoreSettingsFromFile(const char* section, const char* file) {
  SettingsRun run(*this, section);
  const char* path = file ? file : GetUserSetScanPath();
  CIniSection read;
  read.Read(m_strSettingsSection.c_str(), path);
  m_pSettingsSectionRead = &read;
  return TagRestoreFileEx(&GetSettingsEntry, const_cast<char*>(path));
}

int SDK_DRIVERC::TagSaveFileEx(TagSaveCallback callback, void* context) {
  if (!Started()) {
    TraceFormat("%s(415) : Skip TagSaveFileEx because of not DriverStarted", kSource);
    return 0;
  }
  TraceFormat("TagSaveFileEx: lpfnCallback=0x%08" PRIxPTR, reinterpret_cast<uintptr_t>(callback));
  g_pfnSave = callback;
  g_pSaveRestoreDriver = this;
  const std::string name = DefaultSettingsSection();
  return SaveTagsWalk(*this, &SaveFileExCallback, WalkFirst(*this, name), context);
}

int SDK_DRIVERC::TagRestoreFileEx(TagRestoreCallback callback, void* context) {
  if (!Started()) {
    TraceFormat("%s(390) : Skip TagRestoreFileEx because of not DriverStarted", kSource);
    return 0;
  }
  TraceFormat("TagRestoreFileEx: lpfnCallback=0x%08" PRIxPTR,
              reinterpret_cast<uintptr_t>(callback));
  g_pfnRestore = callback;
  g_pSaveRestoreDriver = this;
  const std::string name = DefaultSettingsSection();
  return RestoreTagsWalk(*this, &RestoreFileExCallback, WalkFirst(*this, name), context);
}
