// The user's language id from the locale variables, and UTF-16 to UTF-8.
#include "platform/language.h"

#include <cstdlib>

namespace platform {
namespace {

// Turns locale names into numeric language ids and UTF-16 text into UTF-8. An id comes from the
// table of full language_TERRITORY names first, then from the language code combined with the
// default sub-language, and is US English when neither matches. The text conversion does not fail:
// unpaired surrogates become the replacement character. The byte version only assembles
// little-endian units and hands them to the other one.
struct Primary {
  const char* code;  // ISO 639-1
  uint16_t id;       // primary language
};

// The languages the system's translations come in, and their neighbours.
constexpr Primary kPrimaries[] = {
    {"cs", 0x05}, {"da", 0x06}, {"de", 0x07}, {"el", 0x08}, {"en", 0x09}, {"es", 0x0A},
    {"fi", 0x0B}, {"fr", 0x0C}, {"hu", 0x0E}, {"it", 0x10}, {"ja", 0x11}, {"ko", 0x12},
    {"nl", 0x13}, {"nb", 0x14}, {"no", 0x14}, {"pl", 0x15}, {"pt", 0x16}, {"ru", 0x19},
    {"sv", 0x1D}, {"tr", 0x1F}, {"zh", 0x04},
};

// These ids are complete and returned unchanged. The low ten bits repeat the primary language:
// 0x0C07 for de_AT holds 0x07, as for de.
struct Regional {
  const char* name;  // language_TERRITORY
  uint16_t id;
};

// Territories whose sub-language is not the language's default.
constexpr Regional kRegionals[] = {
    {"de_AT", 0x0C07}, {"de_CH", 0x0807}, {"de_LU", 0x1007}, {"en_AU", 0x0C09},
    {"en_CA", 0x1009}, {"en_GB", 0x0809}, {"en_IE", 0x1809}, {"en_NZ", 0x1409},
    {"es_ES", 0x0C0A}, {"es_MX", 0x080A}, {"fr_BE", 0x080C}, {"fr_CA", 0x0C0C},
    {"fr_CH", 0x100C}, {"it_CH", 0x0810}, {"nl_BE", 0x0813}, {"pt_PT", 0x0816},
    {"sv_FI", 0x081D}, {"zh_CN", 0x0804}, {"zh_HK", 0x0C04}, {"zh_SG", 0x1004},
    {"zh_TW", 0x0404},
};

constexpr uint16_t kSubLanguageDefault = 1;

}  // namespace

uint16_t LanguageIdOfLocale(std::string_view locale) {
  // "language[_TERRITORY][.codeset][@modifier]"
  const size_t end = locale.find_first_of(".@");
  const std::string_view name = locale.substr(0, end);
  const std::string_view language = name.substr(0, name.find('_'));
  // Territories come first, or de_CH would end as plain de. A name such as de_DE is not listed and
  // falls through to its language. Comparison is case-sensitive.
  for (const Regional& r : kRegionals)
    if (name == r.name) return r.id;
  for (const Primary& p : kPrimaries)
    if (language == p.code) return uint16_t(p.id | kSubLanguageDefault << kSubLanguageShift);
  return kLanguageEnglishUS;
}

uint16_t UserLanguageId() {
  // The first non-empty variable decides, even if its locale is unknown: LC_ALL=C gives US English
  // whatever LANG says.
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return LanguageIdOfLocale(value);
  }
  return kLanguageEnglishUS;
}

std::string Utf16LeToUtf8(const void* bytes, size_t size) {
  const auto* b = static_cast<const uint8_t*>(bytes);
  // An odd last byte is dropped by the division.
  std::u16string text(size / 2, u'\0');
  // Combining single bytes works for unaligned input and on hosts of either byte order: 34 12
  // gives 0x1234.
  for (size_t i = 0; i < text.size(); ++i) text[i] = char16_t(b[2 * i] | b[2 * i + 1] << 8);
  return Utf16ToUtf8(text);
}

std::string Utf16ToUtf8(std::u16string_view text) {
  constexpr char32_t kReplacement = 0xFFFD;
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
        // Each surrogate carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The
        // extra step of i skips the low half.
        c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00);
        ++i;
      } else {
        // The following unit is not consumed, so an ordinary character after a lone high surrogate
        // is kept.
        c = kReplacement;
      }
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      c = kReplacement;
    }
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | c >> 6);
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      // Shifts bind tighter than & and |, so each byte takes its own six-bit group: 0x20AC becomes
      // E2 82 AC.
      out += char(0xE0 | c >> 12);
      out += char(0x80 | (c >> 6 & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | c >> 18);
      out += char(0x80 | (c >> 12 & 0x3F));
      out += char(0x80 | (c >> 6 & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace platform
