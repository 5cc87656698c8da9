// Which folder below VX_HOME cannot take a new file.
#include "HomeFolders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

#include "kit/pixerr.h"
#include "platform/folders.h"

namespace fs = std::filesystem;

namespace {

struct HomeFolder {
  const char* name;  // below VX_HOME
  const char* what;  // what the user is told it holds
};

// In the order the driver meets them when it starts and scans.
constexpr HomeFolder kHomeFolders[] = {
    {"registry", "registry folder"},
    {"Windows", "settings folder"},
    {"AppData", "settings folder"},
    {"CommonAppData", "settings folder"},
    {"LocalAppData", "settings folder"},
    {"Temp", "temporary folder"},
    {"devices", "device folder"},
    {"run", "run-time folder"},
};

// Why `folder` cannot take a new file; nothing when it can. A folder that
// does not exist yet is made when it is first needed: then the nearest
// folder above it that exists must take it, and is the one named.
struct Refusal {
  fs::path folder;     // the folder that refuses
  std::string reason;  // "it is not a folder", or the system's words
};

std::optional<Refusal> Refuses(const fs::path& folder) {
  struct stat st {};
  if (stat(folder.c_str(), &st) != 0) {
    const int error = errno;
    const fs::path parent = folder.parent_path();
    // A missing folder, or a file where a folder above it should be.
    if ((error != ENOENT && error != ENOTDIR) || parent.empty() || parent == folder)
      return Refusal{folder, std::strerror(error)};
    return Refuses(parent);
  }
  if (!S_ISDIR(st.st_mode)) return Refusal{folder, "it is not a folder"};
  // The permissions do not tell all (a read-only file system, a user whom
  // every permission lets through): a file made and removed again does.
  std::string probe = (folder / ".isisscan-XXXXXX").string();
  const int fd = mkstemp(probe.data());
  if (fd < 0) return Refusal{folder, std::strerror(errno)};
  close(fd);
  unlink(probe.c_str());
  return std::nullopt;
}

std::string Sentence(const std::string& what, const fs::path& folder, const Refusal& r) {
  if (r.folder == folder) return what + " " + folder.string() + " cannot be written: " + r.reason;
  return what + " " + folder.string() + " cannot be made: " + r.folder.string() + ": " + r.reason;
}

}  // namespace

std::optional<std::string> UnwritableHomeFolder() {
  const fs::path home = platform::VxHome();
  if (std::optional<Refusal> r = Refuses(home)) return Sentence("the folder VX_HOME", home, *r);
  for (const HomeFolder& f : kHomeFolders) {
    const fs::path folder = home / f.name;
    if (std::optional<Refusal> r = Refuses(folder))
      return Sentence("the " + std::string(f.what), folder, *r);
  }
  return std::nullopt;
}

void NameUnwritableHomeFolder(int code, std::FILE* err) {
  if (code != PIX_ERR_UNKNOWN) return;
  if (std::optional<std::string> folder = UnwritableHomeFolder())
    std::fprintf(err, "isisscan: %s\n", folder->c_str());
}
