// The shared-files search that finds the maker's libraries wherever its
// installer put them, and CDllLoader, the base of every wrapper over one.
#pragma once

#include <cstdint>
#include <memory>

#include "kit/pixerr.h"
#include "platform/module.h"

// CDllLoader fails with PIX_ERR_LIB_NOTFOUND when a library is found
// nowhere and with PIX_ERR_LIB_NOPROC when a required export is missing.

// Receives "Failed to load \"<path>\". Error <code>" for every load attempt
// of the shared-files search that fails.
using LoadErrorCallback = int (*)(const char* text);

// Installs the callback for every later search of the process (atomically,
// so any thread may search meanwhile); null removes it. Returns the one it
// replaces.
LoadErrorCallback SetLoadErrorCallback(LoadErrorCallback callback);

// Loads one of the maker's libraries. A name holding a folder ('/' or '\')
// is loaded from that absolute path alone. A bare file name ("zerud.dll")
// is tried, until one loads, at: the path stored under its own name in
// HKLM "SOFTWARE\Torvi Electronics Inc.\Shared Files"; that key's default
// folder; ProgramFilesDir + "/Torvi Electronics/Shared Files"; CommonFilesDir
// + "/Torvi Electronics"; and last the system's search for bare names,
// which never looks in the current working directory. ".dll" names the
// ".so" file, and file names match without regard to case, as the
// installer's names did. Null when nothing loads; errno then holds the
// last attempt's error.
std::unique_ptr<platform::Module> LoadSharedLibrary(const char* name);

// A library that the process has already loaded, found by its file name
// as LoadSharedLibrary names it; never loads one itself. The handle keeps
// the library loaded while it lives.
std::unique_ptr<platform::Module> FindLoadedLibrary(const char* name);

// The error of the calling thread's last failed load attempt or export
// look-up: an errno number and the loader's text for it.
struct LoadError {
  uint32_t code = 0;
  const char* text = "";
};
LoadError LastLoadError();

// Holds one outside library: loaded on demand, its exports resolved as
// required or optional, freed when the wrapper goes.
class CDllLoader {
 public:
  CDllLoader() = default;
  virtual ~CDllLoader();
  CDllLoader(const CDllLoader&) = delete;
  CDllLoader& operator=(const CDllLoader&) = delete;

  // The file name of the wrapper's own library; the base has none.
  virtual const char* GetLibraryName() const { return nullptr; }

  // Loads the library (null: the wrapper's own) through the shared-files
  // search, once. A library found nowhere is shown in a box and thrown as
  // PIX_ERR_LIB_NOTFOUND.
  platform::Module* Load(const char* name = nullptr);

  // The export's address. A missing required export is shown in a box and
  // thrown as PIX_ERR_LIB_NOPROC; a missing optional one is null. Asking
  // before the library is loaded throws PIX_ERR_UNKNOWN.
  void* GetProc(const char* exportName, bool required);
  template <class Fn>
  Fn GetProcAs(const char* exportName, bool required) {
    return reinterpret_cast<Fn>(GetProc(exportName, required));
  }

  platform::Module* Module() const { return m_hModule.get(); }

 protected:
  std::unique_ptr<platform::Module> m_hModule;
};
