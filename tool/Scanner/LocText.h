// The tool's localized texts: every text is written in English, which is
// also the key, and the user's language comes from one text file
// (UTF-16LE) of groups "English=<text>" followed by "<language>=<text>"
// lines. The same file names the dialogs' font ("MS Sans Serif/8").
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

// The application's name: the first file looked for is "<name>.LOC".
inline constexpr const char* kLocApplicationName = "2200ATool";
inline constexpr const char* kLocFileName = "ServiceTool.LOC";
inline constexpr const char* kLocFolder = "Daroved";  // under the Windows folder
inline constexpr const char* kLocFontKey = "MS Sans Serif/8";

class CLocText {
 public:
  // 1 when the file was read (it could be opened and holds a byte), else 0.
  int Load(const std::filesystem::path& path);
  // The same over a file's bytes.
  int LoadBytes(const uint8_t* data, size_t size);
  bool IsEmpty() const { return m_lines.empty(); }

  std::string FindLanguageName(uint16_t languageId) const;
  std::string Translate(const std::string& english, uint16_t languageId) const;
  int GetTextLength(const std::string& english, uint16_t languageId) const;
  char* GetText(char* buffer, const std::string& english, uint16_t languageId) const;

  const std::vector<std::string>& Lines() const { return m_lines; }
  const std::vector<uint32_t>& LanguageIds() const { return m_ids; }
  const std::vector<std::string>& LanguageNames() const { return m_names; }

 private:
  void ParseLanguages();

  std::vector<uint32_t> m_ids;
  std::vector<std::string> m_names;  // parallel to m_ids
  std::vector<std::string> m_lines;  // the kept lines, escapes resolved
};

// The language that every lookup translates into (a Windows language id:
// primary language in the low 10 bits).
void LocSetLanguage(uint16_t languageId);
uint16_t LocGetLanguage();

// Loads the file at the first lookup (and again at each lookup while none
// was found): "./2200ATool.LOC", "./ServiceTool.LOC", then the Windows
// folder's Daroved/ServiceTool.LOC.
void LoadLocFile();
int LocGetTextLength(const char* english);
// Copies the translation (or the English text) with its zero into buffer,
// which holds LocGetTextLength + 1 bytes; does not load the file.
char* LocGetText(char* buffer, const char* english);
// The two together: the text to show.
std::string LocString(const char* english);

// "Face/Size": the face before the first '/', the size after it (8 when
// there is no '/').
std::string LocFontFace(const std::string& font);
int LocFontSize(const std::string& font);

// Forgets the loaded file, so that the next lookup searches again: for
// tests that change the files or the current folder.
void LocResetForTesting();
