// Finding and holding the maker's image library: the shared-files search
// and the two bases that every image-library wrapper is built on.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/module.h"

// The image library's name as the maker's installer registers it.
constexpr const char kZerudLibraryName[] = "zerud.dll";

// The special folders the search asks for by their system numbers.
enum : int {
  kFolderProgramFiles = 38,
  kFolderCommonFiles = 43,
};

// The system's special-folder query: the folder's path, or false when the
// system cannot answer. The search treats a null query as a system without
// one (the steps that need it are skipped).
using TovSpecialFolderQuery = bool (*)(int folder, std::string& path);

// The query of this system: the staged tree's program and common folders.
bool TovSpecialFolderPath(int folder, std::string& path);

// Loads a library by the maker's shared-files search, stopping at the first
// load that succeeds: the path under the library's name in HKLM
// "SOFTWARE\Torvi Electronics Inc.\Shared Files"; that key's default value
// as a folder; "<Program Files>\Torvi Electronics\Shared Files" from the
// special-folder query, then from "ProgramFilesDir"; "<Common
// Files>\Torvi Electronics" from the query, then from "CommonFilesDir"; and
// last the bare name by the system's search. A name holding a folder is
// loaded from that path alone. Every failed attempt is silent; null when
// nothing loads.
std::unique_ptr<platform::Module> LoadImageLibrary(
    const char* name, TovSpecialFolderQuery query = &TovSpecialFolderPath);

// The module of a loaded library; freed when the holder goes.
class CTovLibrary {
 public:
  CTovLibrary() = default;
  virtual ~CTovLibrary();
  CTovLibrary(const CTovLibrary&) = delete;
  CTovLibrary& operator=(const CTovLibrary&) = delete;

  bool IsLoaded() const { return m_hModule != nullptr; }
  const platform::Module* Module() const { return m_hModule.get(); }

 protected:
  // This holder's own load reference of the library (any held before is
  // freed first).
  bool LoadLibrary(const char* name);
  void FreeLibrary();
  // Null when the library is not loaded or lacks the export.
  void* GetProcAddress(const char* name) const;
  // Binds one export by name to a function pointer; false when missing.
  template <class Fn>
  bool Bind(Fn& function, const char* name) const {
    function = reinterpret_cast<Fn>(GetProcAddress(name));
    return function != nullptr;
  }

  std::unique_ptr<platform::Module> m_hModule;
};

// What every wrapper of the image library resolves besides its own exports.
class CZerUdBase {
 public:
  virtual ~CZerUdBase() = default;

 protected:
  // Resolved to prove the library is the maker's; never called.
  void* m_pIpGetLastError = nullptr;
};

// The loading common to the wrappers: the library by the shared-files
// search, `IpGetLastError`, then the wrapper's own exports.
class CZerUdWrapper : public CTovLibrary, public CZerUdBase {
 public:
  ~CZerUdWrapper() override = default;
  // False when the library is found nowhere or an export is missing; a
  // wrapper that failed may be loaded again.
  virtual bool Load();

 protected:
  // The wrapper's own exports, all required.
  virtual bool ResolveExports() = 0;
};
