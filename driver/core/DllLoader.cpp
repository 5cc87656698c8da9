// The shared-files search and CDllLoader.
#include "core/DllLoader.h"


#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/TraceLog.h"
#include "kit/pixerr.h"
#include "platform/registry.h"
#include "ui/messagebox.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kSharedFilesKey = "SOFTWARE\\Torvi Electronics Inc.\\Shared Files";
constexpr const char* kCurrentVersionKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
constexpr const char* kMakerFolder = "Torvi Electronics";
constexpr const char* kSharedFilesFolder = "Shared Files";

// What a failed registry read reports, numbered as the system numbers it.
constexpr int kReadPathNotFound = 3;
constexpr int kReadNotAString = -1;

// The loader's boxes: no owner, the default caption, OK, kept on top.
constexpr uint32_t kLoaderBoxStyle = ui::kStyleTopmost;
constexpr size_t kBoxTextSize = 1024;
constexpr size_t kCallbackTextSize = 1024;

std::atomic<LoadErrorCallback> g_loadErrorCallback{nullptr};

// The system keeps its last error per thread; so does the loader.
struct LastError {
  uint32_t code = 0;
  std::string text;
};
thread_local LastError t_lastError;

// Any address inside this module: bare names are looked for beside it.
const char kModuleAnchor = 0;

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

bool HasFolder(std::string_view name) {
  return name.find_first_of("/\\") != std::string_view::npos;
}

std::string WithSlashes(std::string_view name) {
  std::string path(name);
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// The file a library name stands for on this system: "zerud.dll" is
// "zerud.so", in whatever folder it was given.
fs::path SystemFilePath(const fs::path& path) {
  if (!path.has_filename()) return path;
  return path.parent_path() / platform::ModuleFileName(path.filename().string());
}

// The installer's file names match without regard to case. An exact match
// wins; among others the first in name order, so the choice is stable.
fs::path MatchFileCase(const fs::path& path) {
  std::error_code ec;
  if (!path.has_filename() || fs::exists(path, ec)) return path;
  const std::string wanted = path.filename().string();
  std::optional<std::string> best;
  fs::directory_iterator it(path.parent_path(), ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (EqualsNoCase(name, wanted) && (!best || name < *best)) best = std::move(name);
  }
  return best ? path.parent_path() / *best : path;
}

void SetLastLoadError(uint32_t code, std::string text) {
  t_lastError.code = code;
  t_lastError.text = std::move(text);
  errno = static_cast<int>(code);
}

// Records a failed attempt and tells the callback; the callback may do
// what it likes with errno, the caller still sees the attempt's own error.
void ReportFailedAttempt(const std::string& shown, uint32_t code, std::string text) {
  SetLastLoadError(code, std::move(text));
  if (LoadErrorCallback callback = g_loadErrorCallback.load()) {
    char line[kCallbackTextSize];
    std::snprintf(line, sizeof line, "Failed to load \"%s\". Error %u", shown.c_str(), code);
    callback(line);
    errno = static_cast<int>(code);
  }
}

// One load attempt of a library at a path.
std::unique_ptr<platform::Module> LoadFromPath(const fs::path& given) {
  const fs::path path = MatchFileCase(SystemFilePath(given));
  std::string reason;
  if (auto module = platform::Module::LoadPath(path, &reason)) return module;
  std::error_code ec;
  uint32_t code = ENOEXEC;
  // A relative path would be resolved against the working folder, which
  // is no place to take code from: it is refused.
  if (!path.is_absolute()) code = EINVAL;
  else if (!fs::exists(path, ec)) code = ENOENT;
  ReportFailedAttempt(path.string(), code, std::move(reason));
  return nullptr;
}

// The last step: the system's own search for a bare name.
std::unique_ptr<platform::Module> LoadByBareName(const std::string& name) {
  std::string reason;
  if (auto module = platform::Module::LoadByName(name, &kModuleAnchor, &reason)) return module;
  uint32_t code = ENOENT;
  const std::string file = platform::ModuleFileName(name);
  std::error_code ec;
  for (const fs::path& folder : platform::ModuleSearchFolders(&kModuleAnchor))
    if (fs::exists(folder / file, ec)) code = ENOEXEC;
  ReportFailedAttempt(name, code, std::move(reason));
  return nullptr;
}

// A string value of HKLM. The key is only opened, never created by a read;
// a value of another type than a plain string does not count.
int ReadSharedFilesValue(const char* keyPath, std::string_view valueName, std::string& out) {
  platform::RegKey key;
  platform::RegStatus status = platform::RegKey::Open(platform::Hive::LocalMachine, keyPath,
                                                      false, key);
  if (status == platform::RegStatus::NotFound) return kReadPathNotFound;
  if (status != platform::RegStatus::Ok) return static_cast<int>(status);
  platform::RegValue value;
  status = key.GetValue(valueName, value);
  if (status != platform::RegStatus::Ok) return static_cast<int>(status);
  if (value.type != platform::RegType::String) return kReadNotAString;
  const auto end = std::find(value.data.begin(), value.data.end(), uint8_t{0});
  out.assign(value.data.begin(), end);
  return 0;
}

std::string HandleText(const platform::Module* module) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%08llx",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(module)));
  return text;
}

}  // namespace

LoadErrorCallback SetLoadErrorCallback(LoadErrorCallback callback) {
  return g_loadErrorCallback.exchange(callback);
}

LoadError LastLoadError() { return {t_lastError.code, t_lastError.text.c_str()}; }

std::unique_ptr<platform::Module> LoadSharedLibrary(const char* name) {
  if (!name || !*name) {
    SetLastLoadError(EINVAL, "no library name");
    return nullptr;
  }
  if (HasFolder(name)) return LoadFromPath(WithSlashes(name));

  std::string value;
  if (ReadSharedFilesValue(kSharedFilesKey, name, value) == 0)
    if (auto module = LoadFromPath(value)) return module;
  if (ReadSharedFilesValue(kSharedFilesKey, "", value) == 0)
    if (auto module = LoadFromPath(fs::path(value) / name)) return module;
  if (ReadSharedFilesValue(kCurrentVersionKey, "ProgramFilesDir", value) == 0)
    if (auto module = LoadFromPath(fs::path(value) / kMakerFolder / kSharedFilesFolder / name))
      return module;
  if (ReadSharedFilesValue(kCurrentVersionKey, "CommonFilesDir", value) == 0)
    if (auto module = LoadFromPath(fs::path(value) / kMakerFolder / name)) return module;
  return LoadByBareName(name);
}

std::unique_ptr<platform::Module> FindLoadedLibrary(const char* name) {
  if (!name || !*name) return nullptr;
  const std::string file =
      platform::ModuleFileName(fs::path(WithSlashes(name)).filename().string());
  for (const fs::path& path : platform::LoadedModulePaths()) {
    if (!EqualsNoCase(path.filename().string(), file)) continue;
    // Opening a library that is loaded only counts one more user of it.
    if (auto module = platform::Module::LoadPath(path)) return module;
  }
  return nullptr;
}

CDllLoader::~CDllLoader() {
  if (!m_hModule) return;
  TraceFormat("FreeLibrary(%s)", HandleText(m_hModule.get()).c_str());
  m_hModule.reset();
}

platform::Module* CDllLoader::Load(const char* name) {
  if (m_hModule) return m_hModule.get();
  const char* library = name ? name : GetLibraryName();
  if (!library) library = "";
  // Every failed attempt of the search goes to the trace while it is on.
  if (GetWriteLog() != 0) SetLoadErrorCallback(&WriteTrace);

  m_hModule = LoadSharedLibrary(library);
  if (m_hModule) {
    TraceFormat("LoadLibrary(\"%s\") return %s", library, HandleText(m_hModule.get()).c_str());
    return m_hModule.get();
  }
  const uint32_t code = t_lastError.code;
  char text[kBoxTextSize];
  std::snprintf(text, sizeof text, "A required .DLL file, %s, was not found.\r\n%s\r\n(%u)",
                library, t_lastError.text.c_str(), code);
  WriteTrace(text);
  ui::ShowMessageBox(0, text, std::nullopt, kLoaderBoxStyle);
  throw int{PIX_ERR_LIB_NOTFOUND};
}

void* CDllLoader::GetProc(const char* exportName, bool required) {
  if (!m_hModule) throw int{PIX_ERR_UNKNOWN};
  if (!exportName) exportName = "";
  if (void* address = m_hModule->Symbol(exportName)) return address;

  const std::string file = m_hModule->Path().filename().string();
  SetLastLoadError(ENOENT, file + ": undefined symbol: " + exportName);
  if (!required) return nullptr;
  const char* library = GetLibraryName();
  if (!library) library = file.c_str();
  char text[kBoxTextSize];
  std::snprintf(text, sizeof text, "Illegal library : %s (%s)\r\n%s\r\n(%u)", library, exportName,
                t_lastError.text.c_str(), t_lastError.code);
  WriteTrace(text);
  ui::ShowMessageBox(0, text, std::nullopt, kLoaderBoxStyle);
  throw int{PIX_ERR_LIB_NOPROC};
}
