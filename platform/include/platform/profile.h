// Private-profile (.ini) files with the semantics Windows programs rely on.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::profile {

// A file name without a folder names a file in the Windows folder
// ($VX_HOME/Windows). Section and key names compare without regard to
// case; blanks around keys and values are dropped, and a value enclosed in
// matching quotes loses them. Every change is written atomically under a
// lock that holds across processes.

std::filesystem::path ResolvePath(std::string_view file);

// The value, or `def` when the section or key is missing.
std::string GetString(std::string_view file, std::string_view section,
                      std::string_view key, std::string_view def);

// The buffer form: copies at most size - 1 characters and a zero, and
// returns the number of characters copied (size - 1 when truncated).
uint32_t GetString(std::string_view file, std::string_view section,
                   std::string_view key, std::string_view def, char* buffer,
                   uint32_t size);

// The value read as a decimal integer (leading blanks and a sign allowed,
// reading stops at the first non-digit; no digits give 0), or `def` when
// the key is missing or its value empty.
int32_t GetInt(std::string_view file, std::string_view section,
               std::string_view key, int32_t def);

// Writes a value, creating file and section when missing. A missing key
// (nullopt) deletes the whole section, a missing value deletes the key.
bool WriteString(std::string_view file, std::string_view section,
                 std::optional<std::string_view> key,
                 std::optional<std::string_view> value);

// The lines "key=value" of a section (nullopt when it does not exist).
std::optional<std::vector<std::string>> GetSection(std::string_view file,
                                                   std::string_view section);

// Replaces a section by the given "key=value" lines.
bool WriteSection(std::string_view file, std::string_view section,
                  const std::vector<std::string>& lines);

std::vector<std::string> SectionNames(std::string_view file);
std::vector<std::string> KeyNames(std::string_view file, std::string_view section);

// The last damage found in a profile file, for messages: empty when none.
// A damaged file is read as far as it can be; before the first write to
// it, the damaged file is kept aside under a new name.
std::string ProfileError();

}  // namespace platform::profile
