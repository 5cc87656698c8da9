// The runtime's text translation: the English text is the key and the
// fallback, and the language is 1033 until someone sets another.
#pragma once

#include <string>

namespace kit {

constexpr int kDefaultLanguage = 1033;

int CurrentLanguage();
void SetCurrentLanguage(int language);

// The text in the current language, or the English text itself.
std::string TranslateText(const std::string& english);

// Adds a translation for a language (read from the language files, or
// given by tests).
void AddTranslation(int language, const std::string& english, const std::string& text);

}  // namespace kit
