// The maker's shared-files search for the image library and the wrappers'
// common loading.
#include "pipeline/TovZerudLibrary.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "platform/folders.h"
#include "platform/registry.h"

namespace {

constexpr const char kSharedFilesKey[] = "SOFTWARE\\Torvi Electronics Inc.\\Shared Files";
constexpr const char kCurrentVersionKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
constexpr const char kProgramFilesDir[] = "ProgramFilesDir";
constexpr const char kCommonFilesDir[] = "CommonFilesDir";
constexpr const char kFolderFormat[] = "%s\\%s";
constexpr const char kProgramFilesFormat[] = "%s\\Torvi Electronics\\Shared Files\\%s";
constexpr const char kCommonFilesFormat[] = "%s\\Torvi Electronics\\%s";
constexpr const char kIpGetLastError[] = "IpGetLastError";
// The installer's paths were limited to this many characters.
constexpr size_t kMaxPath = 260;

// Any address inside this module: a bare name is looked for beside it.
const char kModuleAnchor = 0;

// A string value of HKLM. The key is created when missing, as the system's
// reader does, but only a key that was already there can answer.
bool ReadMachineString(const char* keyPath, std::string_view name, std::string& out) {
  platform::RegKey key;
  if (platform::RegKey::Open(platform::Hive::LocalMachine, keyPath, false, key) !=
      platform::RegStatus::Ok) {
    platform::RegKey created;
    platform::RegKey::Open(platform::Hive::LocalMachine, keyPath, true, created);
    return false;
  }
  platform::RegValue value;
  if (key.GetValue(name, value) != platform::RegStatus::Ok ||
      value.type != platform::RegType::String)
    return false;
  const auto end = std::find(value.data.begin(), value.data.end(), uint8_t{0});
  out.assign(value.data.begin(), end);
  return true;
}

// One attempt at a path as the installer wrote it: '\' separates folders,
// and the ".dll" of the file name is this system's ".so". A path that is
// not absolute is not tried: it would be looked for in the working folder.
std::unique_ptr<platform::Module> LoadFromPath(const std::string& given) {
  std::string path = given;
  std::replace(path.begin(), path.end(), '\\', '/');
  std::filesystem::path file(path);
  if (!file.has_filename() || !file.is_absolute()) return nullptr;
  file = file.parent_path() / platform::ModuleFileName(file.filename().string());
  return platform::Module::LoadPath(file);
}

// An attempt at a formatted path; a path too long for the installer's
// buffers would be cut off, so it is not tried at all.
std::unique_ptr<platform::Module> LoadFormatted(const char* format, const std::string& folder,
                                                const char* name) {
  char path[kMaxPath];
  const int length = std::snprintf(path, sizeof path, format, folder.c_str(), name);
  if (length < 0 || static_cast<size_t>(length) >= sizeof path) return nullptr;
  return LoadFromPath(path);
}

}  // namespace

bool TovSpecialFolderPath(int folder, std::string& path) {
  platform::Folder which;
  if (folder == kFolderProgramFiles) which = platform::Folder::ProgramFiles;
  else if (folder == kFolderCommonFiles) which = platform::Folder::CommonFiles;
  else return false;
  path = platform::FolderPath(which).string();
  return !path.empty();
}

std::unique_ptr<platform::Module> LoadImageLibrary(const char* name,
                                                   TovSpecialFolderQuery query) {
  if (!name || !*name) return nullptr;
  if (std::string_view(name).find_first_of("\\/") != std::string_view::npos)
    return LoadFromPath(name);

  std::string value;
  std::unique_ptr<platform::Module> module;
  if (ReadMachineString(kSharedFilesKey, name, value) && value.size() < kMaxPath)
    if ((module = LoadFromPath(value))) return module;
  if (ReadMachineString(kSharedFilesKey, "", value))
    if ((module = LoadFormatted(kFolderFormat, value, name))) return module;
  if (query && query(kFolderProgramFiles, value))
    if ((module = LoadFormatted(kProgramFilesFormat, value, name))) return module;
  if (ReadMachineString(kCurrentVersionKey, kProgramFilesDir, value))
    if ((module = LoadFormatted(kProgramFilesFormat, value, name))) return module;
  if (query && query(kFolderCommonFiles, value))
    if ((module = LoadFormatted(kCommonFilesFormat, value, name))) return module;
  if (ReadMachineString(kCurrentVersionKey, kCommonFilesDir, value))
    if ((module = LoadFormatted(kCommonFilesFormat, value, name))) return module;
  return platform::Module::LoadByName(name, &kModuleAnchor);
}

CTovLibrary::~CTovLibrary() { FreeLibrary(); }

bool CTovLibrary::LoadLibrary(const char* name) {
  FreeLibrary();
  m_hModule = LoadImageLibrary(name);
  return m_hModule != nullptr;
}

void CTovLibrary::FreeLibrary() { m_hModule.reset(); }

void* CTovLibrary::GetProcAddress(const char* name) const {
  return m_hModule ? m_hModule->Symbol(name) : nullptr;
}

bool CZerUdWrapper::Load() {
  m_pIpGetLastError = nullptr;
  if (!LoadLibrary(kZerudLibraryName)) return false;
  m_pIpGetLastError = GetProcAddress(kIpGetLastError);
  if (!m_pIpGetLastError || !ResolveExports()) {
    // A half-bound wrapper must not be used: it is left unloaded.
    FreeLibrary();
    return false;
  }
  return true;
}
