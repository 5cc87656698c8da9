// The login: an access code from the key file beside the program, from the
// profile value `Key` or from the password dialog gives the user level.
// The program holds only hashes of its codes; a candidate is compared with
// them and wiped, never logged or kept.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

inline constexpr int32_t kLevelNone = 0;
inline constexpr int32_t kLevelService = 1;
inline constexpr int32_t kLevelChecker = 3;
inline constexpr int32_t kLevelFactory = 4;
inline constexpr int32_t kLevelAdministrator = 5;

// The longest first line taken from a key file.
inline constexpr size_t kKeyFileLineMax = 256;

struct AccessCode {
  const char* hash;  // yescrypt, of the upper-case code
  int32_t level;
};

// The program's six codes in the order they are tried: the three service
// codes, factory, checker, administrator.
const std::vector<AccessCode>& BuiltInAccessCodes();

// The level of the first code the upper-cased candidate matches; 0 when
// none does (an empty candidate matches none).
int32_t LevelOfCandidate(const std::string& candidate, const std::vector<AccessCode>& codes);

// The log line of a level ("User = SERVICE\n", ...).
std::string LevelLogLine(int32_t level);

// The program's path as it was started (argv[0]; a bare name is looked up
// along PATH), without following links.
std::filesystem::path ProgramPathAsStarted(const char* argv0);

// The file beside `program` named as it with `extension` in place of its
// own, its name matched in the folder without regard to case; empty when
// there is none.
std::filesystem::path SiblingFileAnyCase(const std::filesystem::path& program, const std::string& extension);

// The first line of a key file, at most kKeyFileLineMax bytes. A file that
// is not a regular file, or that others may write, counts as missing (a
// tool-log line says why); a missing file gives an empty text.
std::string ReadKeyFile(const std::filesystem::path& file);

// Where the candidates come from.
struct LoginSources {
  std::filesystem::path keyFile;  // empty: none
  // The profile text `Key` of the section "General".
  std::function<std::string()> profileKey;
  // Runs the password dialog: true with the text when it ended with OK.
  std::function<bool(std::string& text)> askPassword;
  const std::vector<AccessCode>* codes = nullptr;  // null: the built-in ones
};

// Key file, then profile, then the dialog until a known code or Cancel
// (level 0). The level's line goes to the tool log.
int32_t Login(const LoginSources& sources);

// Overwrites a text that held a candidate before it is freed.
void WipeText(std::string& text);
