// The runtime's text translation.
#include "kit/translate.h"

#include <atomic>
#include <fstream>
#include <map>
#include <mutex>
#include <set>

#include "platform/folders.h"

namespace kit {
namespace {

// Atomic, so the language can be read and set without g_mutex, which guards only the tables.
std::atomic<int> g_language{kDefaultLanguage};
// Guards the tables and the set of languages loaded.
std::mutex g_mutex;
std::map<int, std::map<std::string, std::string>> g_tables;
std::set<int> g_loaded;

// Language files live beside the driver: "lang/<id>.txt", one
// "English<TAB>translation" pair per line.
void LoadLanguage(int language) {
  // The id is marked before the file is opened, so a missing file is tried once and afterwards
  // yields only untranslated text.
  if (!g_loaded.insert(language).second) return;
  std::filesystem::path file = platform::FolderPath(platform::Folder::ProgramFiles) /
                               "Torvi Electronics/VX2200A/lang" /
                               (std::to_string(language) + ".txt");
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t tab = line.find('\t');
    if (tab == std::string::npos || tab == 0) continue;
    // An entry already present stays: the first of two duplicate lines wins, and a text given
    // earlier by AddTranslation outlasts the file's.
    g_tables[language].emplace(line.substr(0, tab), line.substr(tab + 1));
  }
}

}  // namespace

int CurrentLanguage() { return g_language.load(); }

void SetCurrentLanguage(int language) { g_language.store(language); }

std::string TranslateText(const std::string& english) {
  // Read once, so a change made by another thread cannot split one lookup between two languages.
  int language = g_language.load();
  if (language == kDefaultLanguage) return english;
  std::lock_guard lock(g_mutex);
  LoadLanguage(language);
  auto table = g_tables.find(language);
  if (table == g_tables.end()) return english;
  auto it = table->second.find(english);
  return it == table->second.end() ? english : it->second;
}

void AddTranslation(int language, const std::string& english, const std::string& text) {
  std::lock_guard lock(g_mutex);
  // This replaces an existing text. It does not mark the language as loaded, so its file is still
  // read at the first lookup.
  g_tables[language][english] = text;
}

}  // namespace kit
