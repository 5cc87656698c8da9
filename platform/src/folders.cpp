// Where things live at run time: VX_HOME, its folders and the staged tree.
#include "platform/folders.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace fs = std::filesystem;

namespace platform {
namespace {

// Maps folder kinds to paths under two roots: the user's data home and the staged program tree.
// Environment variables take precedence for both; otherwise the home is derived from HOME and the
// stage from the location of the loaded library. Folders under the home are created on request,
// and an empty path reports failure, so callers must test for it. Stage folders are returned as
// computed, without creating them or checking that they exist.
constexpr mode_t kPrivateMode = 0700;

fs::path HomeFolderOfUser() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  return "/tmp";
}

// The final test decides, not the error of the creation, so a folder that another process creates
// meanwhile also counts.
bool EnsureFolder(const fs::path& p) {
  std::error_code ec;
  fs::create_directories(p, ec);
  return fs::is_directory(p, ec);
}

// The temporary folder must be the user's alone: other users must not be
// able to plant files or links where the system creates its own.
bool EnsurePrivateFolder(const fs::path& p) {
  if (!EnsureFolder(p)) return false;
  struct stat st {};
  // lstat does not follow a link, so a symbolic link to a folder is refused here although
  // EnsureFolder accepts it.
  if (lstat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  if (st.st_uid != geteuid()) return false;
  if ((st.st_mode & 0777) != kPrivateMode && chmod(p.c_str(), kPrivateMode) != 0)
    return false;
  return true;
}

}  // namespace

fs::path VxHome() {
  if (const char* home = std::getenv("VX_HOME"); home && *home) return home;
  return HomeFolderOfUser() / ".local/share/vx2200a";
}

fs::path StageRoot() {
  if (const char* prefix = std::getenv("VX_PREFIX"); prefix && *prefix) return prefix;
  Dl_info info{};
  // Looks up the loaded object that contains this very function. Two parent steps remove the file
  // name and its folder: /opt/x/lib/a.so gives /opt/x.
  if (dladdr(reinterpret_cast<const void*>(&StageRoot), &info) && info.dli_fname) {
    std::error_code ec;
    fs::path lib = fs::weakly_canonical(info.dli_fname, ec);
    return lib.parent_path().parent_path();
  }
  return {};
}

fs::path FolderPath(Folder folder) {
  const fs::path home = VxHome();
  fs::path p;
  switch (folder) {
    case Folder::Home: p = home; break;
    case Folder::Registry: p = home / "registry"; break;
    case Folder::Windows: p = home / "Windows"; break;
    case Folder::AppData: p = home / "AppData"; break;
    case Folder::CommonAppData: p = home / "CommonAppData"; break;
    case Folder::LocalAppData: p = home / "LocalAppData"; break;
    case Folder::Temp: return EnsurePrivateFolder(home / "Temp") ? home / "Temp" : fs::path{};
    case Folder::Devices: p = home / "devices"; break;
    case Folder::Run: p = home / "run"; break;
    case Folder::ProgramFiles: return StageRoot() / "ProgramFiles";
    case Folder::CommonFiles: return StageRoot() / "CommonFiles";
    case Folder::StageBin: return StageRoot() / "bin";
    case Folder::StageLib: return StageRoot() / "lib";
    case Folder::System: return StageRoot() / "System32";
  }
  return EnsureFolder(p) ? p : fs::path{};
}

std::string FolderText(Folder folder) {
  fs::path p = FolderPath(folder);
  if (p.empty()) return {};
  std::string s = p.string();
  // back() needs a non-empty string, which the test of p above ensures.
  if (s.back() != '/') s += '/';
  return s;
}

}  // namespace platform
