// Loading shared libraries by path or by bare name, and their exports.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A loaded shared library; unloaded when destroyed.
class Module {
 public:
  ~Module();
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  // Loads the library at an absolute path. Null on failure, with the
  // reason in *error when given.
  static std::unique_ptr<Module> LoadPath(const std::filesystem::path& path,
                                          std::string* error = nullptr);

  // Loads a library by bare name ("zerud.dll" or "zerud"): ".dll" becomes
  // ".so" and the name is looked for in ModuleSearchFolders(loader), never
  // in the current working directory. `loader` is any address inside the
  // module that asks (a function of its own).
  static std::unique_ptr<Module> LoadByName(std::string_view name, const void* loader,
                                            std::string* error = nullptr);

  // The module (library or program) that contains `address`, already
  // loaded, so that a module can find its own exports by name. Null when
  // the address lies in no module. A program's exports are visible only
  // when it was linked to export them.
  static std::unique_ptr<Module> Containing(const void* address);

  // An export by name, null when the library lacks it. Required exports
  // are the caller's to check.
  void* Symbol(const char* name) const;
  template <class Fn>
  Fn Function(const char* name) const {
    return reinterpret_cast<Fn>(Symbol(name));
  }

  const std::filesystem::path& Path() const { return path_; }

 private:
  Module(void* handle, std::filesystem::path path);
  void* handle_;
  std::filesystem::path path_;
};

// The file name a bare module name has on this system: "zerud.dll" and
// "zerud" give "zerud.so"; a name with another extension keeps it.
std::string ModuleFileName(std::string_view name);

// The search order for bare names: the folder of the module containing
// `loader`, then the staged tree's folders (the driver's program folder,
// the maker's shared folder, the system folder, stage/lib).
std::vector<std::filesystem::path> ModuleSearchFolders(const void* loader);

// The absolute paths of every library the process has loaded.
std::vector<std::filesystem::path> LoadedModulePaths();

// The file of the module (library or program) that contains `address`.
std::filesystem::path ModulePathOf(const void* address);

}  // namespace platform
