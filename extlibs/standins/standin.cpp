// The outside programs the driver starts (the adjustment program, the help
// viewer, the maker's utility) stand in here as one small program: each run
// appends its working folder and its arguments, byte for byte, to
// $VX_HOME/stand-ins/<program file name>.args and exits. While the file
// $VX_HOME/stand-ins/<program file name>.hold exists it keeps running, so
// that whoever started it can watch it run; its exit code is the number in
// <program file name>.exit when that file exists, else 0.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>

#include "platform/folders.h"

namespace fs = std::filesystem;

namespace {

// A held program gives up after this long, so that a test that forgot to
// let it go never leaves it behind for good.
constexpr auto kLongestHold = std::chrono::seconds(60);
constexpr auto kHoldPoll = std::chrono::milliseconds(2);

std::string ProgramName(const char* argv0) {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) return exe.filename().string();
  return fs::path(argv0 ? argv0 : "standin").filename().string();
}

// One record: "run <count>\n", "cwd <length>:<bytes>\n", then
// "arg <length>:<bytes>\n" per argument; lengths make any byte safe.
std::string Record(int argc, char** argv) {
  std::error_code ec;
  const std::string cwd = fs::current_path(ec).string();
  std::string out = "run " + std::to_string(argc - 1) + "\n";
  out += "cwd " + std::to_string(cwd.size()) + ":" + cwd + "\n";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    out += "arg " + std::to_string(arg.size()) + ":" + arg + "\n";
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path folder = platform::FolderPath(platform::Folder::Home) / "stand-ins";
  std::error_code ec;
  // Only under a home that is still there: a run started as its test ended
  // (the help viewer told to quit as the driver goes) must not make the
  // test's removed home again.
  fs::create_directory(folder, ec);
  const std::string name = ProgramName(argc > 0 ? argv[0] : nullptr);
  const std::string record = Record(argc, argv);
  const int fd = ::open((folder / (name + ".args")).c_str(),
                        O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return 2;
  const bool written = ::write(fd, record.data(), record.size()) == static_cast<ssize_t>(record.size());
  ::close(fd);
  if (!written) return 2;

  const auto until = std::chrono::steady_clock::now() + kLongestHold;
  while (fs::exists(folder / (name + ".hold"), ec) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(kHoldPoll);

  std::ifstream exitFile(folder / (name + ".exit"));
  int code = 0;
  if (exitFile >> code) return code;
  return 0;
}
