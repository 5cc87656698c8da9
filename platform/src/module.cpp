// Loading shared libraries by path or by bare name, and their exports.
#include "platform/module.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cctype>
#include <system_error>

#include "platform/folders.h"

namespace fs = std::filesystem;

namespace platform {
namespace {

constexpr std::string_view kWindowsLibraryExtension = ".dll";
constexpr std::string_view kLibraryExtension = ".so";

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

void SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

// A bare name must stay inside the folder it is looked for in: no
// separator of either system, and no name that means a folder itself.
bool IsBareName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

// Comparable form of a folder, so that the same folder reached two ways
// is searched once.
fs::path NormalFolder(const fs::path& folder) {
  std::error_code ec;
  fs::path p = fs::weakly_canonical(folder, ec);
  return ec ? folder.lexically_normal() : p;
}

}  // namespace

Module::Module(void* handle, fs::path path) : handle_(handle), path_(std::move(path)) {}

Module::~Module() {
  if (handle_) dlclose(handle_);
}

std::unique_ptr<Module> Module::LoadPath(const fs::path& path, std::string* error) {
  // A relative path would be resolved against whatever the working folder
  // happens to be, which is no place to load code from.
  if (!path.is_absolute()) {
    SetError(error, "not an absolute path: " + path.string());
    return nullptr;
  }
  dlerror();
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* reason = dlerror();
    SetError(error, reason ? reason : "cannot load " + path.string());
    return nullptr;
  }
  return std::unique_ptr<Module>(new Module(handle, path));
}

std::unique_ptr<Module> Module::LoadByName(std::string_view name, const void* loader,
                                           std::string* error) {
  if (!IsBareName(name)) {
    SetError(error, "not a bare module name: " + std::string(name));
    return nullptr;
  }
  const std::string file = ModuleFileName(name);
  for (const fs::path& folder : ModuleSearchFolders(loader)) {
    fs::path candidate = folder / file;
    std::error_code ec;
    if (fs::is_regular_file(candidate, ec)) return LoadPath(candidate, error);
  }
  SetError(error, file + ": not found in the module search folders");
  return nullptr;
}

std::unique_ptr<Module> Module::Containing(const void* address) {
  Dl_info info{};
  link_map* map = nullptr;
  if (!address || !dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP))
    return nullptr;
  // The program has no name in the loader's list: the null name opens it.
  const bool program = !map || !map->l_name || map->l_name[0] == '\0';
  void* handle = dlopen(program ? nullptr : map->l_name, RTLD_NOW | RTLD_NOLOAD);
  if (!handle) return nullptr;
  return std::unique_ptr<Module>(new Module(handle, ModulePathOf(address)));
}

void* Module::Symbol(const char* name) const {
  if (!handle_ || !name) return nullptr;
  return dlsym(handle_, name);
}

std::string ModuleFileName(std::string_view name) {
  std::string file(name);
  const std::string ext = fs::path(file).extension().string();
  if (ext.empty()) return file + std::string(kLibraryExtension);
  if (EqualsNoCase(ext, kWindowsLibraryExtension)) {
    file.resize(file.size() - ext.size());
    file += kLibraryExtension;
  }
  return file;
}

std::vector<fs::path> ModuleSearchFolders(const void* loader) {
  std::vector<fs::path> candidates;
  if (fs::path own = ModulePathOf(loader); !own.empty()) candidates.push_back(own.parent_path());
  const fs::path stage = StageRoot();
  candidates.push_back(stage / "ProgramFiles" / "Torvi Electronics" / "VX2200A");
  candidates.push_back(stage / "CommonFiles" / "Torvi Electronics");
  candidates.push_back(stage / "System32");
  candidates.push_back(stage / "lib");

  std::vector<fs::path> folders;
  for (const fs::path& c : candidates) {
    // Only absolute folders: a relative one would mean the working folder.
    if (!c.is_absolute()) continue;
    fs::path folder = NormalFolder(c);
    if (std::find(folders.begin(), folders.end(), folder) == folders.end())
      folders.push_back(std::move(folder));
  }
  return folders;
}

fs::path ModulePathOf(const void* address) {
  Dl_info info{};
  link_map* map = nullptr;
  if (!address || !dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP))
    return {};
  // The program itself has no name in the loader's list; the kernel knows
  // its file.
  if (!map || !map->l_name || map->l_name[0] == '\0') {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path{} : exe;
  }
  return map->l_name;
}



std::vector<fs::path> LoadedModulePaths() {
  std::vector<fs::path> paths;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        if (info->dlpi_name && info->dlpi_name[0] == '/')
          static_cast<std::vector<fs::path>*>(data)->emplace_back(info->dlpi_name);
        return 0;
      },
      &paths);
  return paths;
}

}  // namespace platform
