// The login and its key file.
#include "ui/Login.h"

#include <crypt.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <system_error>

#include "Scanner/Profile.h"

namespace fs = std::filesystem;

namespace {

// crypt_r needs a large work area: one on the heap per check, wiped after.
struct CryptArea {
  // Zeroed at the start because crypt_r expects a cleared work area on its first use.
  crypt_data data{};
  ~CryptArea() { explicit_bzero(&data, sizeof data); }
};

// Hashes the candidate with the method and salt that stand at the front of the stored hash, so the
// same code gives the same full text. On failure crypt_r returns null or a text beginning with
// '*', and neither counts as a match.
bool Matches(const std::string& upper, const char* hash) {
  auto area = std::make_unique<CryptArea>();
  const char* out = crypt_r(upper.c_str(), hash, &area->data);
  return out && out[0] != '*' && std::strcmp(out, hash) == 0;
}

std::string Upper(std::string s) {
  // The cast to unsigned char is needed because toupper is undefined for the negative values a
  // plain char can hold.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

const std::vector<AccessCode>& BuiltInAccessCodes() {
  static const std::vector<AccessCode> codes = {
      {"$y$j9T$WwkvYBE0CZbtCxbAXtJNP.$vJwW5PSbqiWcPgEMTcC4ilf6rA8hjDPjNoNOYX4D5N1", kLevelService},
      {"$y$j9T$oSGk7NMFwIhADgXFTGxKI1$IGHmv45qQcrinmEEOrfFj3tnYnvt22A25wAcfhnBVZ/", kLevelService},
      {"$y$j9T$X7J/yfvE3kjs0TegIRTIV.$xWjhESx5SEUyqVkbJsjCJFzE6U1ZF.rsafmP0BSThM8", kLevelService},
      {"$y$j9T$6YIhY9J1PgOMMeqp7Rbsc0$E1jnrcvY8/.UPjoIiq3y0hQDAHLe4b0dCOAJGgELpF9", kLevelFactory},
      {"$y$j9T$jKsmfLc9qA.jrReCCAG9c.$vt.D.KNpnfdWCh./QUnXR23.LpVo/ZLUfIZkA3iYdC0", kLevelChecker},
      {"$y$j9T$SXO/gP6H3MCq1YWlSnWX41$dJ7nPsfWNGnsmLgk/BCpTvquijf8bYIf1F/LrRMucr9", kLevelAdministrator},
  };
  return codes;
}

void WipeText(std::string& text) {
  // clear() only sets the length and would leave the characters in memory. explicit_bzero is used
  // because a plain memset before the end of a buffer's use may be optimized away.
  if (!text.empty()) explicit_bzero(text.data(), text.size());
  text.clear();
}

int32_t LevelOfCandidate(const std::string& candidate, const std::vector<AccessCode>& codes) {
  if (candidate.empty()) return kLevelNone;
  std::string upper = Upper(candidate);
  int32_t level = kLevelNone;
  for (const AccessCode& code : codes) {
    if (Matches(upper, code.hash)) {
      level = code.level;
      // Leaves the loop instead of returning, so that the upper-case copy is wiped after a match
      // too.
      break;
    }
  }
  WipeText(upper);
  return level;
}

std::string LevelLogLine(int32_t level) {
  switch (level) {
    case kLevelService: return "User = SERVICE\n";
    case kLevelChecker: return "User = CHECKER\n";
    case kLevelFactory: return "User = FACTORY\n";
    case kLevelAdministrator: return "User = ADMIN\n";
    default: return "User = None\n";
  }
}

// A name with a slash is taken relative to the current folder; a bare one is tried in each PATH
// folder until an executable is found. Empty when there is no name or no folder has it.
fs::path ProgramPathAsStarted(const char* argv0) {
  if (!argv0 || !*argv0) return {};
  const std::string name = argv0;
  if (name.find('/') != std::string::npos) return fs::absolute(name);
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  size_t start = 0;
  // An empty entry means the current folder: "/usr/bin::/opt" tries "/usr/bin", "." and "/opt".
  // The test is <= so that an entry after a final colon, or an empty PATH, still gets its turn.
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const fs::path dir = dirs.substr(start, end - start).empty() ? fs::path(".") : fs::path(dirs.substr(start, end - start));
    const fs::path candidate = dir / name;
    if (access(candidate.c_str(), X_OK) == 0) return fs::absolute(candidate);
    start = end + 1;
  }
  return {};
}

fs::path SiblingFileAnyCase(const fs::path& program, const std::string& extension) {
  if (program.empty()) return {};
  // Only the last extension is replaced: "tool.1.bin" with ".key" looks for "tool.1.key".
  const std::string wanted = program.stem().string() + extension;
  const fs::path folder = program.parent_path();
  std::error_code ec;
  // A folder that cannot be opened or read on ends the search through ec, without an exception,
  // and gives the empty path. Should several names differ only in case, the first the folder lists
  // is taken.
  for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() == wanted.size() && strcasecmp(name.c_str(), wanted.c_str()) == 0) return it->path();
  }
  return {};
}

std::string ReadKeyFile(const fs::path& file) {
  if (file.empty()) return {};
  struct stat st {};
  // stat follows links, so the type and permission tests below apply to the file a link points to.
  if (stat(file.c_str(), &st) != 0) return {};
  if (!S_ISREG(st.st_mode)) {
    WriteToolLog("Key file %s is not a regular file: not read\n", file.c_str());
    return {};
  }
  if (st.st_mode & S_IWOTH) {
    WriteToolLog("Key file %s may be written by others: not read\n", file.c_str());
    return {};
  }
  std::ifstream in(file, std::ios::binary);
  std::string line;
  char c;
  while (line.size() < kKeyFileLineMax && in.get(c) && c != '\n') line.push_back(c);
  // Takes off the carriage return of a line that ended in CR LF.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// The first attempt takes the key file, the second the profile, and each later one asks the
// dialog. An empty or unknown candidate leads to the next attempt, so a missing source needs no
// special case.
int32_t Login(const LoginSources& sources) {
  const std::vector<AccessCode>& codes = sources.codes ? *sources.codes : BuiltInAccessCodes();
  for (int attempt = 1;; ++attempt) {
    std::string candidate;
    if (attempt == 1) {
      candidate = ReadKeyFile(sources.keyFile);
    } else if (attempt == 2) {
      if (sources.profileKey) candidate = sources.profileKey();
    } else if (!sources.askPassword || !sources.askPassword(candidate)) {
      // Text may have been typed before Cancel, so it is wiped on this way out too.
      WipeText(candidate);
      return kLevelNone;
    }
    const int32_t level = LevelOfCandidate(candidate, codes);
    WipeText(candidate);
    if (level != kLevelNone) {
      WriteToolLog("%s", LevelLogLine(level).c_str());
      return level;
    }
  }
}
