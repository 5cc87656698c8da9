// CPixProfile: settings through the panel library or "setscan.ini".
#include "core/PixProfile.h"

#include <optional>
#include <string_view>

#include "core/DllLoader.h"
#include "platform/profile.h"

namespace {

// Sends each settings call to the panel library's export when that one was bound, and otherwise to
// the private-profile functions on the settings file. The choice is made per operation, so a
// library that lacks one export sends just that operation to the file.
std::string_view OrEmpty(const char* text) { return text ? text : ""; }

// Keeps null apart from empty text: null becomes no value, which stands for a deletion, while ""
// stays a value to store.
std::optional<std::string_view> Optional(const char* text) {
  if (!text) return std::nullopt;
  return std::string_view(text);
}

}  // namespace

CPixProfile::CPixProfile() : m_hPanelLibrary(LoadSharedLibrary(kPanelLibrary)) {
  if (!m_hPanelLibrary) return;
  const platform::Module& panel = *m_hPanelLibrary;
  m_pfnGetPixProfileName = panel.Function<GetPixProfileNameProc>("GetPixProfileName");
  m_pfnGetPixProfileInt = panel.Function<GetPixProfileIntProc>("GetPixProfileInt");
  m_pfnGetPixProfileString = panel.Function<GetPixProfileStringProc>("GetPixProfileString");
  m_pfnWritePixProfileString =
      panel.Function<WritePixProfileStringProc>("WritePixProfileString");
}

CPixProfile::~CPixProfile() = default;

int32_t CPixProfile::GetProfileInt(const char* section, const char* key, int32_t def) const {
  if (m_pfnGetPixProfileInt) return m_pfnGetPixProfileInt(section, key, def);
  return platform::profile::GetInt(kSettingsFile, OrEmpty(section), OrEmpty(key), def);
}

uint32_t CPixProfile::GetProfileString(const char* section, const char* key, const char* def,
                                       char* buffer, uint32_t size) const {
  // The library gets the arguments unchanged, nulls included; the checks below serve the file path
  // alone.
  if (m_pfnGetPixProfileString) return m_pfnGetPixProfileString(section, key, def, buffer, size);
  if (!buffer || size == 0) return 0;
  return platform::profile::GetString(kSettingsFile, OrEmpty(section), OrEmpty(key),
                                      OrEmpty(def), buffer, size);
}

void CPixProfile::WriteProfileString(const char* section, const char* key,
                                     const char* value) const {
  if (m_pfnWritePixProfileString) {
    m_pfnWritePixProfileString(section, key, value);
    return;
  }
  // A null section would name nothing to write or delete, and must not reach the conversion to
  // text.
  if (!section) return;
  platform::profile::WriteString(kSettingsFile, section, Optional(key), Optional(value));
}

CPixProfile& PixProfile() {
  // Concurrent first callers still get one instance, as the language initialises a local static
  // once.
  static CPixProfile* profile = new CPixProfile;
  return *profile;
}
