// CPixProfile: the one way to the driver's settings file. The maker's
// panel library decides where the settings live when it is installed;
// without it they are in the private-profile file "setscan.ini".
#pragma once

#include <cstdint>
#include <memory>

#include "platform/module.h"

class CPixProfile {
 public:
  // The panel library's profile functions, bound by name.
  using GetPixProfileNameProc = uint32_t (*)(char* buffer, uint32_t size);
  using GetPixProfileIntProc = int32_t (*)(const char* section, const char* key, int32_t def);
  using GetPixProfileStringProc = uint32_t (*)(const char* section, const char* key,
                                               const char* def, char* buffer, uint32_t size);
  using WritePixProfileStringProc = int32_t (*)(const char* section, const char* key,
                                                const char* value);

  static constexpr const char* kPanelLibrary = "tovpanel.dll";
  static constexpr const char* kSettingsFile = "setscan.ini";

  // Looks for the panel library once, through the shared-files search;
  // its absence is no error.
  CPixProfile();
  ~CPixProfile();
  CPixProfile(const CPixProfile&) = delete;
  CPixProfile& operator=(const CPixProfile&) = delete;

  // The value, or `def` when it is missing.
  int32_t GetProfileInt(const char* section, const char* key, int32_t def) const;
  // Copies the value (or `def`) into the buffer, cut to size - 1 characters
  // and a zero, and returns the number of characters copied.
  uint32_t GetProfileString(const char* section, const char* key, const char* def,
                            char* buffer, uint32_t size) const;
  // A null value deletes the key; a null key deletes the whole section.
  void WriteProfileString(const char* section, const char* key, const char* value) const;

  bool HasPanelLibrary() const { return m_hPanelLibrary != nullptr; }

 private:
  std::unique_ptr<platform::Module> m_hPanelLibrary;
  GetPixProfileNameProc m_pfnGetPixProfileName = nullptr;  // bound, never called
  GetPixProfileIntProc m_pfnGetPixProfileInt = nullptr;
  GetPixProfileStringProc m_pfnGetPixProfileString = nullptr;
  WritePixProfileStringProc m_pfnWritePixProfileString = nullptr;
};

// The driver's instance: made on first use and kept until the process
// ends. Freeing the panel library from the driver's own unload would let
// the system unload the driver's code while its destructors still run.
CPixProfile& PixProfile();
