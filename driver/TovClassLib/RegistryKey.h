// An open registry key with DWORD access, for the driver's switches.
#pragma once

#include <cstdint>

#include "platform/registry.h"

class CRegistryKey {
 public:
  // The error code of an operation on a key that is not open, numbered as
  // the system numbers it; the others are platform::RegStatus.
  static constexpr int32_t kErrorInvalidHandle = 6;
  // What the fuller Create reports in lpdwDisposition.
  static constexpr uint32_t kCreatedNewKey = 1;
  static constexpr uint32_t kOpenedExistingKey = 2;

  CRegistryKey() = default;
  ~CRegistryKey() { Close(); }
  CRegistryKey(const CRegistryKey&) = delete;
  CRegistryKey& operator=(const CRegistryKey&) = delete;

  // Creates or opens the subkey; on success it replaces the key held so
  // far. Returns the error code, 0 on success.
  int32_t Create(platform::Hive hRoot, const char* lpszSubKey);
  // The class, options, access and security are accepted for the callers
  // that state them; every key is opened with all rights.
  int32_t Create(platform::Hive hRoot, const char* lpszSubKey, const char* lpszClass,
                 uint32_t dwOptions, uint32_t samDesired, const void* lpSecurityAttributes,
                 uint32_t* lpdwDisposition);

  int32_t Close();

  // The DWORD value, or the default when it cannot be read.
  uint32_t ReadDword(const char* lpszName, uint32_t dwDefault) const;
  int32_t WriteDword(const char* lpszName, uint32_t dwValue);
  // Reads a value of any type into the buffer, strings with a terminating
  // zero. The buffer, or null when the value is missing or does not fit.
  void* ReadValue(const char* lpszName, void* lpBuffer, uint32_t dwSize) const;

  bool IsOpen() const { return m_hKey.IsOpen(); }

 private:
  platform::RegKey m_hKey;
};
