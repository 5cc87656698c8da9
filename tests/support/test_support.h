// Helpers shared by the tests: scratch folders and whole-file reads.
#pragma once

#include <filesystem>
#include <string>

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

// Runs a command line through /bin/sh and returns its exit status; its
// standard output goes to *out when given.
int RunCommand(const std::string& command, std::string* out = nullptr);

}  // namespace vxtest
