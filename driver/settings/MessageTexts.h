// Message texts with one value filled in, after translation. A translated
// text is outside input: its conversion is filled in only when it is the
// one the English text has, else the English text is used.
#pragma once

#include <optional>
#include <string>

#include "kit/translate.h"

namespace messagetext {

// Replaces the one conversion `conversion` ("%d" or "%s") of the
// translated `english` with `value`.
inline std::string FillIn(const char* english, const char* conversion, const std::string& value) {
  auto fill = [&](const std::string& text) -> std::optional<std::string> {
    const size_t at = text.find(conversion);
    if (at == std::string::npos || text.find('%') != at ||
        text.find('%', at + 2) != std::string::npos)
      return std::nullopt;
    return text.substr(0, at) + value + text.substr(at + 2);
  };
  if (std::optional<std::string> filled = fill(kit::TranslateText(english))) return *filled;
  return fill(english).value_or(english);
}

inline std::string FillInNumber(const char* english, int value) {
  return FillIn(english, "%d", std::to_string(value));
}

inline std::string FillInText(const char* english, const std::string& value) {
  return FillIn(english, "%s", value);
}

}  // namespace messagetext
