// tovpanel's settings functions: the maker's drivers keep their settings
// in the private-profile file "setscan.ini" of the Windows folder.
#include <cstring>
#include <optional>
#include <string_view>

#include "extlibs/export.h"
#include "extlibs/tovpanel.h"
#include "platform/profile.h"

namespace {

// Each export forwards to platform::profile with this one file name, so callers choose only
// section and key. Reads turn null names into empty text, while a write keeps a null key or value
// distinct from an empty one.
constexpr const char* kSettingsFile = "setscan.ini";

std::string_view OrEmpty(const char* text) { return text ? text : ""; }

// Null becomes nullopt and "" an empty view, so WriteString can tell them apart; the view borrows
// the caller's text.
std::optional<std::string_view> Optional(const char* text) {
  if (!text) return std::nullopt;
  return std::string_view(text);
}

}  // namespace

VX_EXTLIB_EXPORT uint32_t GetPixProfileName(char* buffer, uint32_t size) {
  // Size 0 must leave here, or size - 1 below would wrap round.
  if (!buffer || size == 0) return 0;
  // strncpy adds no terminator when the name fills the count, hence the next line: size 5 yields
  // "sets" and returns 4.
  std::strncpy(buffer, kSettingsFile, size - 1);
  buffer[size - 1] = '\0';
  return static_cast<uint32_t>(std::strlen(buffer));
}

VX_EXTLIB_EXPORT int32_t GetPixProfileInt(const char* section, const char* key, int32_t def) {
  return platform::profile::GetInt(kSettingsFile, OrEmpty(section), OrEmpty(key), def);
}

VX_EXTLIB_EXPORT uint32_t GetPixProfileString(const char* section, const char* key,
                                              const char* def, char* buffer, uint32_t size) {
  if (!buffer || size == 0) return 0;
  return platform::profile::GetString(kSettingsFile, OrEmpty(section), OrEmpty(key), OrEmpty(def),
                                      buffer, size);
}

VX_EXTLIB_EXPORT int32_t WritePixProfileString(const char* section, const char* key,
                                               const char* value) {
  if (!section) return 0;
  return platform::profile::WriteString(kSettingsFile, section, Optional(key), Optional(value)) ? 1
                                                                                              : 0;
}
