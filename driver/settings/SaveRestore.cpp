// Whole-driver settings save and restore: every persistent tag into one
// section of a settings file and back, through the kit's save and restore
// hooks.
#include <strings.h>

#include <cctype>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>

#include "core/DriverStrings.h"
#include "core/PixProfile.h"
#include "core/SDK_DRIVERC.h"
#include "core/ScopeExit.h"
#include "core/TraceLog.h"
#include "platform/folders.h"
#include "platform/module.h"
#include "settings/SettingsFile.h"
#include "settings/SaveRestoreHooks.h"
#include "settings/TagFileWalk.h"

namespace {

constexpr const char* kSource = "SaveRestore.cpp";
// Traced values are cut to this many characters.
constexpr int kTracedValueLength = 255;
constexpr const char* kCountSuffix = ".Length";
// The per-program settings file: its switch, and where it lies below the
// local application data folder.
constexpr const char* kPerProgramSwitch = "TwainSettingFile";
constexpr const char* kMakerFolder = "Torvi Electronics";
constexpr const char* kTwainFolder = "Twain";
constexpr const char* kPerProgramExtension = ".ini";
// The path is kept in a text of the system's path length; a longer one
// names no file.
constexpr size_t kMaxPath = 259;
constexpr int kPanelAllTags = 0;
constexpr int kPanelValueChanged = 23;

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

// Runs one effect of a restored value; a value the tag refuses leaves the
// walk going (the walk stores it as it is).
template <class F>
void Effect(const char* key, F fn) {
  try {
    fn();
  } catch (int code) {
    TraceFormat("RestoreFileExCallback: %s refused with %d", key, code);
  }
}

// The restored value of a tag that takes effect at once through its own
// set, in the window the key names, the current window kept.
void SetInWindow(SDK_DRIVERC& d, SDKTagBaseC& tag, long window, const char* value) {
  const long kept = d.CurrentWindow();
  ScopeExit back([&d, kept] { d.SelectWindow(kept); });
  d.SelectWindow(window);
  const long before = tag.GetLong(0);
  tag.SetLong(0, std::strtol(value, nullptr, 10));
  TraceFormat("  %s(%ld): %ld -> %ld", tag.GetName(), window, before, tag.GetLong(0));
}

// A set at window 0, as an application makes it.
void SetAtMainWindow(SDK_DRIVERC& d, SDKTagBaseC& tag, long value) {
  const long kept = d.CurrentWindow();
  ScopeExit back([&d, kept] { d.SelectWindow(kept); });
  d.SelectWindow(0);
  tag.SetLongValue(0, value);
}

void ApplyRestored(SDK_DRIVERC& d, const char* key, const char* value) {
  const SettingsKeyParts parts = ParseSettingsKey(key);
  if (parts.countKey) return;
  const std::string& name = parts.name;
  const bool empty = value[0] == '\0';
  if (name == "TagPreScan") {
    if (std::isdigit(static_cast<unsigned char>(value[0])))
      Effect(key, [&] { SetAtMainWindow(d, d.TagPreScan, std::strtol(value, nullptr, 10)); });
    return;
  }
  for (SDKTagBaseC* tag : {static_cast<SDKTagBaseC*>(&d.BrightnessAuto),
                           static_cast<SDKTagBaseC*>(&d.BrightnessManual),
                           static_cast<SDKTagBaseC*>(&d.ContrastAuto),
                           static_cast<SDKTagBaseC*>(&d.ContrastManual)}) {
    if (name != tag->GetName()) continue;
    if (!empty) Effect(key, [&] { SetInWindow(d, *tag, parts.index, value); });
    return;
  }
  // A key the section lacks reads as empty and keeps the setting, as the
  // walk keeps it.
  if (empty) return;
  if (name == "PageSize") {
    Effect(key, [&] { d.PageSize.SetAsciiValue(value); });
  } else if (name == "UserPreference") {
    Effect(key, [&] { d.UserPreference.SetAsciiValue(value); });
  } else {
    for (SDKTagBaseC* tag :
         {static_cast<SDKTagBaseC*>(&d.ScanType), static_cast<SDKTagBaseC*>(&d.TagBlankSkip),
          static_cast<SDKTagBaseC*>(&d.ManualFeedEx),
          static_cast<SDKTagBaseC*>(&d.NotSeparateButton),
          static_cast<SDKTagBaseC*>(&d.BarTypeCount),
          static_cast<SDKTagBaseC*>(&d.BarOrientationCount)}) {
      if (name != tag->GetName()) continue;
      Effect(key, [&] { SetAtMainWindow(d, *tag, std::strtol(value, nullptr, 10)); });
      return;
    }
  }
}

int32_t RestoreFileExCallback(void* first, const char* key, const char* def, char* buffer,
                              uint32_t size, void* context) {
  // A panel read of a running scan never interleaves with a restored value.
  std::lock_guard guard(g_pSaveRestoreDriver->Members()->m_csPanel);
  if (buffer && size) buffer[0] = '\0';
  const int32_t result = g_pfnRestore(first, key, def, buffer, size, context);
  if (GetWriteLog() != 0 && key && buffer && def)
    TraceFormat("  %s=%.*s (default=%s)", key, kTracedValueLength, buffer, def);
  // A value that filled the buffer is asked for again in a larger one: it
  // takes effect once it is whole.
  if (key && buffer && size && result >= 0 && static_cast<uint32_t>(result) < size - 1)
    ApplyRestored(*g_pSaveRestoreDriver, key, buffer);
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

// The executable's file name as a file name of the per-program folder:
// its last extension becomes ".ini", and every character that is not
// plainly part of a name is written %XX, so that no program name reaches
// another folder or a name the folder's readers would take otherwise.
std::string PerProgramFileName(const std::string& program) {
  std::string base = program;
  if (const size_t dot = base.rfind('.'); dot != std::string::npos) base.resize(dot);
  std::string name;
  for (const char c : base) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u) || std::strchr(" ._-+(),", c)) {
      name += c;
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", u);
      name += escaped;
    }
  }
  return name + kPerProgramExtension;
}

}  // namespace

SettingsKeyParts ParseSettingsKey(const std::string& key) {
  SettingsKeyParts parts;
  const size_t open = key.find('(');
  const size_t dot = key.find('.');
  parts.name = key.substr(0, open != std::string::npos ? open : dot);
  if (open != std::string::npos) parts.index = std::strtol(key.c_str() + open + 1, nullptr, 10);
  parts.countKey = dot != std::string::npos && strcasecmp(key.c_str() + dot, kCountSuffix) == 0;
  return parts;
}

const char* GetPerProgramSettingsFile(SDK_DRIVERC& driver) {
  (void)driver;
  static std::string s_path;
  const std::string section = DriverSettingsSection();
  if (PixProfile().GetProfileInt(section.c_str(), kPerProgramSwitch, 0) == 0) return nullptr;
  std::error_code ec;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || !program.has_filename()) return nullptr;
  const std::filesystem::path local = platform::FolderPath(platform::Folder::LocalAppData);
  if (local.empty()) return nullptr;
  std::filesystem::path folder = local / kMakerFolder;
  std::filesystem::create_directory(folder, ec);
  folder /= kTwainFolder;
  std::filesystem::create_directory(folder, ec);
  const std::string path = (folder / PerProgramFileName(program.filename().string())).string();
  if (path.size() > kMaxPath) return nullptr;
  s_path = path;
  return s_path.c_str();
}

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
  // What the panel shows now is part of the settings.
  try {
    ScanReadPanel();
  } catch (int code) {
    TraceFormat("TagSaveFileEx: ScanReadPanel throw %d", code);
  }
  if (!context && IsTwainBridge()) context = const_cast<char*>(GetPerProgramSettingsFile(*this));
  g_pfnSave = callback;
  g_pSaveRestoreDriver = this;
  const std::string name = DefaultSettingsSection();
  return SaveTagsWalk(*this, &SaveFileExCallback, WalkFirst(*this, name), context);
}

namespace {
thread_local const SDK_DRIVERC* t_restoringDriver = nullptr;
}  // namespace

bool IsRestoringSettings(const SDK_DRIVERC& driver) { return t_restoringDriver == &driver; }

int SDK_DRIVERC::TagRestoreFileEx(TagRestoreCallback callback, void* context) {
  if (!Started()) {
    TraceFormat("%s(390) : Skip TagRestoreFileEx because of not DriverStarted", kSource);
    return 0;
  }
  TraceFormat("TagRestoreFileEx: lpfnCallback=0x%08" PRIxPTR,
              reinterpret_cast<uintptr_t>(callback));
  g_pfnRestore = callback;
  g_pSaveRestoreDriver = this;
  if (!context && IsTwainBridge()) context = const_cast<char*>(GetPerProgramSettingsFile(*this));
  const std::string name = DefaultSettingsSection();
  {
    // A restored preference name is shown, not loaded: the walk restores
    // the settings themselves.
    UserPreference.SetLoadOnSet(false);
    ScopeExit load([this] { UserPreference.SetLoadOnSet(true); });
    const SDK_DRIVERC* const outer = t_restoringDriver;
    t_restoringDriver = this;
    ScopeExit restoring([outer] { t_restoringDriver = outer; });
    const int result =
        RestoreTagsWalk(*this, &RestoreFileExCallback, WalkFirst(*this, name), context);
    if (result < 0) return result;
  }
  RestoreFollowUp();
  return 0;
}

void SDK_DRIVERC::RestoreFollowUp() {
  auto step = [](const char* what, auto fn) {
    try {
      fn();
    } catch (int code) {
      TraceFormat("TagRestoreFileEx: %s throw %d", what, code);
    }
  };
  const long kept = CurrentWindow();
  ScopeExit back([this, kept] { SelectWindow(kept); });
  SelectWindow(0);
  step("SendSettingsToPanel", [this] { SendSettingsToPanel(kPanelAllTags, kPanelValueChanged); });
  const long rotation = TagRotationPage.GetLongValue(0);
  // The area is checked again at the restored resolutions. The resolutions
  // themselves stay as restored: setting them again would put a value the
  // device does not list back to the default.
  step("resolutions", [this] {
    XResolution.ApplyArea();
    YResolution.ApplyArea();
  });
  SelectWindow(0);
  for (SDKTagBaseC* tag : {static_cast<SDKTagBaseC*>(&TwainScanModeEx),
                           static_cast<SDKTagBaseC*>(&TagSpreadSize),
                           static_cast<SDKTagBaseC*>(&DocumentPlace)})
    step(tag->GetName(), [tag] { tag->SetLongValue(0, tag->GetLongValue(0)); });
  SelectWindow(0);
  if (TagBatchPartition.GetLongValue(0) != 0)
    step("PatchcodeEnable", [this] { SetLongForWindows(PatchcodeEnable, 0, 0); });
  SelectWindow(0);
  step("TagRotationPage", [this, rotation] { TagRotationPage.SetLongValue(0, rotation); });
  SelectWindow(0);
  // A file saved while the area still had the scanner's whole extent beside
  // a smaller page size: the area is the page's, as the scan would cut it.
  // The name of a restored preference stays: the area it was saved with
  // was cut to the page when scanned, as it is here.
  step("scan area", [this] {
    const std::string preference = UserPreference.GetAscii();
    PageSize.KeepAreaWithinPage();
    if (UserPreference.GetAscii() != preference) UserPreference.SDKTagAsciiC::SetAscii(preference);
  });
  SelectWindow(0);
  if (DetectPageType.GetLongValue(0) == 0) {
    step("WindowCountFront", [this] { SetLongForWindows(WindowCountFront, 0, 1); });
    step("WindowCountBack", [this] { SetLongForWindows(WindowCountBack, 0, 1); });
  }
  SelectWindow(0);
  if (IsTwainBridge()) step("DetectJobSep", [this] { SetLongForWindows(DetectJobSep, 0, 0); });
}
