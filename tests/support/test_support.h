// Helpers shared by the tests: scratch folders and whole-file reads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include <sys/types.h>

namespace vxtest {

// A fresh folder, removed with everything in it when the object goes.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::string ReadFile(const std::filesystem::path& p);
void WriteFile(const std::filesystem::path& p, const std::string& bytes);

// How long a test waits for another thread before it gives up and fails:
// far beyond what any answer takes, even under a sanitizer on a busy
// machine, and well inside the test's own time-out, so that an answer that
// never comes fails the test where it waits instead of hanging it.
inline constexpr uint32_t kWaitMs = 60000;

// Polls `done` until it holds; false when it did not within kWaitMs.
bool WaitUntil(const std::function<bool()>& done);

// Runs a command line through /bin/sh and returns its exit status; its
// standard output goes to *out when given.
int RunCommand(const std::string& command, std::string* out = nullptr);

// Waits for a child process and returns its exit status, 128 + the signal
// that ended it, or -1 when it cannot be waited for.
int WaitForChild(pid_t pid);

}  // namespace vxtest
