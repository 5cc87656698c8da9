// DriverToZorbatch: the maker's one-touch bridge. A driver tells it when it
// starts (stage 0) and ends (stage 1); the bridge keeps a journal of those
// notices, one line each, in $VX_HOME/LocalAppData/DriverToZorbatch.log,
// which the one-touch launcher reads to know whether a driver holds the
// scanner.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "extlibs/export.h"
#include "platform/folders.h"
#include "platform/thread.h"

namespace {

constexpr const char* kJournal = "DriverToZorbatch.log";
constexpr size_t kModelChars = 64;

int Journal(const char* entry, int stage, const char* model, int second) {
  const std::string folder = platform::FolderText(platform::Folder::LocalAppData);
  if (folder.empty()) return -1;
  char line[160];
  std::snprintf(line, sizeof line, "%s stage=%d model=%.*s stage2=%d pid=%u\n", entry, stage,
                static_cast<int>(kModelChars), model ? model : "(null)", second,
                platform::CurrentProcessId());
  const int fd = ::open((folder + kJournal).c_str(),
                        O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  const std::string text(line);
  const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return ok ? 0 : -1;
}

}  // namespace

VX_EXTLIB_EXPORT int DriverToZorbatch3(int stage, const char* model, int stage2) {
  return Journal("DriverToZorbatch3", stage, model, stage2);
}

VX_EXTLIB_EXPORT int DriverToZorbatch(const char* model, int stage) {
  return Journal("DriverToZorbatch", stage, model, stage);
}
