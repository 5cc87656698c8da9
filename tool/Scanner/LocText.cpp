// The tool's localized texts.
#include "Scanner/LocText.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/folders.h"
#include "platform/language.h"

namespace {

constexpr uint16_t kLanguageEnglishUs = 1033;
constexpr const char* kLanguageListOpening = "1033=English";
constexpr const char* kGroupOpening = "English=";
constexpr uint16_t kPrimaryMask = 0x3FF;
constexpr uint16_t kSubLanguageDefault = 0x400;
constexpr int kDefaultFontSize = 8;

// Replaces each occurrence of from with the single character to. The search resumes behind the
// inserted character, so a replacement is not scanned again.
void ReplaceAll(std::string& s, const char* from, char to) {
  const size_t n = std::strlen(from);
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + 1)) s.replace(at, n, 1, to);
}

// Atomic because it is read and set without g_tableMutex being required.
std::atomic<uint16_t> g_language{kLanguageEnglishUs};
std::mutex g_tableMutex;  // guards g_table while it is filled and read
CLocText g_table;

}  // namespace

int CLocText::Load(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return 0;
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return LoadBytes(bytes.data(), bytes.size());
}

// Splits UTF-16LE data into UTF-8 lines and then rebuilds the language list. Lines are appended to
// those already held, so a clean load needs a fresh table, as LoadLocFileLocked provides.
int CLocText::LoadBytes(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  size_t at = 0;
  // Skips the byte order mark, which would otherwise become part of the first line and spoil its
  // comparison.
  if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE) at = 2;
  // Lines end at CR LF, a lone LF or a NUL; the end of the data ends the
  // last one. An odd last byte is no character and is left out.
  std::u16string line;
  auto finish = [&] {
    std::string text = platform::Utf16ToUtf8(std::u16string_view(line.data(), line.size()));
    line.clear();
    // A CR without a following LF does not end the line in the loop below, but whatever stands
    // behind it is cut off here.
    const size_t cut = text.find_first_of("\r\n");
    if (cut != std::string::npos) text.resize(cut);
    // Lines opening with ' or ; are comments and are dropped entirely. Empty lines are kept,
    // because they end the language list and each translation group.
    if (!text.empty() && (text[0] == '\'' || text[0] == ';')) return;
    if (text.find('\\') != std::string::npos) {
      ReplaceAll(text, "\\n", '\n');
      ReplaceAll(text, "\\t", '\t');
      ReplaceAll(text, "\\\"", '"');
    }
    m_lines.push_back(std::move(text));
  };
  // True while characters are pending, so that data ending in a line break does not gain an extra
  // empty line.
  bool open = false;
  for (; at + 1 < size; at += 2) {
    const char16_t u = static_cast<char16_t>(data[at] | data[at + 1] << 8);
    if (u == 0 || u == '\n') {
      finish();
      open = false;
      continue;
    }
    if (u == '\r' && at + 3 < size && data[at + 2] == '\n' && data[at + 3] == 0) {
      at += 2;
      finish();
      open = false;
      continue;
    }
    line.push_back(u);
    open = true;
  }
  if (open) finish();
  ParseLanguages();
  return 1;
}

// Collects the "<id>=<name>" lines from the opening line down to the first empty one. Without the
// opening line both lists stay empty, and Translate then returns the English text.
void CLocText::ParseLanguages() {
  m_ids.clear();
  m_names.clear();
  size_t first = 0;
  while (first < m_lines.size() && m_lines[first] != kLanguageListOpening) ++first;
  for (size_t i = first; i < m_lines.size() && !m_lines[i].empty(); ++i) {
    const std::string& l = m_lines[i];
    const size_t eq = l.find('=');
    if (eq == std::string::npos) continue;
    uint32_t id = 0;
    // Stopping once the id reaches 0x10000 keeps it at 655359 or less, so a long row of digits
    // cannot wrap round to a valid id. An oversized id is then skipped along with a missing one.
    for (size_t k = 0; k < eq && l[k] >= '0' && l[k] <= '9' && id < 0x10000; ++k) id = id * 10 + (l[k] - '0');
    if (id == 0 || id >= 0x10000) continue;
    m_ids.push_back(id);
    m_names.push_back(l.substr(eq + 1));
  }
}

// Looks for the exact id, then the default variant of the same primary language, then the first
// entry sharing that primary language. For example 2055 (0x0807) has primary part 0x007, so the
// second pass looks for 0x0407, which is 1031. An empty result means that none matched.
std::string CLocText::FindLanguageName(uint16_t languageId) const {
  for (size_t i = 0; i < m_ids.size(); ++i)
    if (m_ids[i] == languageId) return m_names[i];
  const uint32_t primaryDefault = (languageId & kPrimaryMask) | kSubLanguageDefault;
  for (size_t i = 0; i < m_ids.size(); ++i)
    if (m_ids[i] == primaryDefault) return m_names[i];
  for (size_t i = 0; i < m_ids.size(); ++i)
    if ((m_ids[i] & kPrimaryMask) == (languageId & kPrimaryMask)) return m_names[i];
  return {};
}

// Finds the group "English=<text>" and in it the line that begins with the language's name. An
// unknown language, a missing group, a missing line or an empty translation all fall back to the
// English text, so the caller has something to show.
std::string CLocText::Translate(const std::string& english, uint16_t languageId) const {
  const std::string name = FindLanguageName(languageId);
  if (name.empty()) return english;
  const std::string key = kGroupOpening + english;
  size_t i = 0;
  while (i < m_lines.size() && m_lines[i] != key) ++i;
  if (i == m_lines.size()) return english;
  // The first group with this key is the only one searched, and it ends at the next empty line.
  for (++i; i < m_lines.size() && !m_lines[i].empty(); ++i) {
    const std::string& l = m_lines[i];
    const size_t eq = l.find('=');
    if (eq == std::string::npos || l.compare(0, eq, name) != 0 || eq != name.size()) continue;
    std::string translation = l.substr(eq + 1);
    return translation.empty() ? english : translation;
  }
  return english;
}

int CLocText::GetTextLength(const std::string& english, uint16_t languageId) const {
  return static_cast<int>(Translate(english, languageId).size());
}

// The buffer must hold the translation's UTF-8 bytes and the closing zero, which is GetTextLength
// + 1 for the same text and language.
char* CLocText::GetText(char* buffer, const std::string& english, uint16_t languageId) const {
  const std::string text = Translate(english, languageId);
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return buffer;
}

void LocSetLanguage(uint16_t languageId) { g_language.store(languageId); }
uint16_t LocGetLanguage() { return g_language.load(); }

namespace {
// Under g_tableMutex.
void LoadLocFileLocked() {
  // Once lines are held the files are not read again, so a changed file goes unnoticed until
  // LocResetForTesting.
  if (!g_table.IsEmpty()) return;
  const std::filesystem::path candidates[] = {
      std::filesystem::path(std::string(kLocApplicationName) + ".LOC"),
      std::filesystem::path(kLocFileName),
      platform::FolderPath(platform::Folder::Windows) / kLocFolder / kLocFileName,
  };
  for (const auto& path : candidates) {
    // A new table for each candidate, moved into g_table only on success. The first file that
    // loads wins and the rest are not tried.
    CLocText table;
    if (table.Load(path)) {
      g_table = std::move(table);
      return;
    }
  }
}
}  // namespace

void LoadLocFile() {
  std::lock_guard<std::mutex> lock(g_tableMutex);
  LoadLocFileLocked();
}

// The length fits a later LocGetText only while the language and the table stay the same between
// the two calls, since the lock is released in between. LocString does both steps under one lock.
int LocGetTextLength(const char* english) {
  std::lock_guard<std::mutex> lock(g_tableMutex);
  LoadLocFileLocked();
  return g_table.GetTextLength(english ? english : "", LocGetLanguage());
}

char* LocGetText(char* buffer, const char* english) {
  std::lock_guard<std::mutex> lock(g_tableMutex);
  return g_table.GetText(buffer, english ? english : "", LocGetLanguage());
}

std::string LocString(const char* english) {
  std::lock_guard<std::mutex> lock(g_tableMutex);
  LoadLocFileLocked();
  return g_table.Translate(english ? english : "", LocGetLanguage());
}

// Without a '/' find gives npos, and substr then returns the whole text as the face.
std::string LocFontFace(const std::string& font) { return font.substr(0, font.find('/')); }

int LocFontSize(const std::string& font) {
  const size_t slash = font.find('/');
  if (slash == std::string::npos) return kDefaultFontSize;
  // "MS Sans Serif/8" gives 8. Text after the slash that does not start with a number gives 0, not
  // the default size.
  return std::atoi(font.c_str() + slash + 1);
}

// The chosen language is kept; only the table is emptied.
void LocResetForTesting() {
  std::lock_guard<std::mutex> lock(g_tableMutex);
  g_table = CLocText();
}
