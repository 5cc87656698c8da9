// An open registry key with DWORD access, for the driver's switches.
#include "TovClassLib/RegistryKey.h"

#include <cstring>

namespace {

int32_t Code(platform::RegStatus status) { return static_cast<int32_t>(status); }

// Lets callers pass a null name without the platform layer ever receiving one.
const char* NameOrDefault(const char* name) { return name ? name : ""; }

}  // namespace

// Runs the fuller Create and drops the disposition, so it cannot tell a new key from an existing
// one.
int32_t CRegistryKey::Create(platform::Hive hRoot, const char* lpszSubKey) {
  return Create(hRoot, lpszSubKey, nullptr, 0, 0, nullptr, nullptr);
}

int32_t CRegistryKey::Create(platform::Hive hRoot, const char* lpszSubKey, const char*,
                             uint32_t, uint32_t, const void*, uint32_t* lpdwDisposition) {
  const char* subKey = NameOrDefault(lpszSubKey);
  platform::RegKey key;
  uint32_t disposition = kOpenedExistingKey;
  // The first try never creates, which is how an existing key is told from a new one. Only
  // NotFound leads to the second try; any other failure goes back to the caller as it is.
  platform::RegStatus status = platform::RegKey::Open(hRoot, subKey, false, key);
  if (status == platform::RegStatus::NotFound) {
    disposition = kCreatedNewKey;
    status = platform::RegKey::Open(hRoot, subKey, true, key);
  }
  if (status != platform::RegStatus::Ok) return Code(status);
  // The held key is given up only once the new one is open, so after a failure the object still
  // works on the old key and *lpdwDisposition is untouched.
  Close();
  m_hKey = key;
  if (lpdwDisposition) *lpdwDisposition = disposition;
  return 0;
}

int32_t CRegistryKey::Close() {
  m_hKey = platform::RegKey();
  return 0;
}

uint32_t CRegistryKey::ReadDword(const char* lpszName, uint32_t dwDefault) const {
  if (!m_hKey.IsOpen()) return dwDefault;
  // A stored value equal to the default looks the same as a missing one.
  return m_hKey.GetDword(NameOrDefault(lpszName)).value_or(dwDefault);
}

int32_t CRegistryKey::WriteDword(const char* lpszName, uint32_t dwValue) {
  if (!m_hKey.IsOpen()) return kErrorInvalidHandle;
  return Code(m_hKey.SetDword(NameOrDefault(lpszName), dwValue));
}

// The value is fetched whole and measured before the buffer is touched, so a null result leaves
// the buffer unchanged.
void* CRegistryKey::ReadValue(const char* lpszName, void* lpBuffer, uint32_t dwSize) const {
  if (!m_hKey.IsOpen() || !lpBuffer) return nullptr;
  platform::RegValue value;
  if (m_hKey.GetValue(NameOrDefault(lpszName), value) != platform::RegStatus::Ok) return nullptr;
  bool text = value.type == platform::RegType::String ||
              value.type == platform::RegType::ExpandString ||
              value.type == platform::RegType::MultiString;
  // Text needs room for the added zero: three characters take a buffer of 4 bytes, three binary
  // bytes one of 3.
  size_t needed = value.data.size() + (text ? 1 : 0);
  if (needed > dwSize) return nullptr;
  if (!value.data.empty()) std::memcpy(lpBuffer, value.data.data(), value.data.size());
  if (text) static_cast<char*>(lpBuffer)[value.data.size()] = '\0';
  return lpBuffer;
}
