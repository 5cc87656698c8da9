// The user's language as the system's 16-bit language id, and the
// conversion of the system's UTF-16 texts to the UTF-8 our code uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// A language id: the primary language in the low 10 bits, the sub-language
// in the upper 6.
inline constexpr uint16_t kLanguageEnglishUS = 1033;
inline constexpr uint16_t kPrimaryLanguageMask = 0x3FF;
inline constexpr int kSubLanguageShift = 10;

// The user's language, from the first of LC_ALL, LC_MESSAGES and LANG that
// is set and not empty ("de_DE.UTF-8" gives 1031): a language without its
// territory, or with one we do not know, gives its default sub-language;
// "C", "POSIX", nothing set and a language we do not know give 1033.
uint16_t UserLanguageId();

// The same for one locale name ("de_DE.UTF-8@euro", "fr", "C").
uint16_t LanguageIdOfLocale(std::string_view locale);

// `size` bytes of UTF-16 little-endian text to UTF-8. A surrogate without
// its partner becomes U+FFFD; an odd last byte is left out.
std::string Utf16LeToUtf8(const void* bytes, size_t size);
std::string Utf16ToUtf8(std::u16string_view text);

}  // namespace platform
