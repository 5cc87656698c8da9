// A program for the process tests: writes to the file named by
// VX_ARGDUMP_OUT the number of descriptors it got beyond the standard three,
// its working folder and each argument, every item NUL-terminated; sleeps
// VX_ARGDUMP_SLEEP_MS milliseconds; exits with VX_ARGDUMP_EXIT.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

constexpr int kHighestDescriptorLooked = 1024;

void Put(std::FILE* f, const std::string& item) { std::fwrite(item.c_str(), 1, item.size() + 1, f); }

}  // namespace

int main(int argc, char** argv) {
  int inherited = 0;
  for (int fd = 3; fd < kHighestDescriptorLooked; ++fd)
    if (::fcntl(fd, F_GETFD) != -1) ++inherited;
  if (const char* out = std::getenv("VX_ARGDUMP_OUT")) {
    std::FILE* f = std::fopen(out, "wb");
    if (!f) return 100;
    char cwd[4096] = {};
    if (!::getcwd(cwd, sizeof cwd)) cwd[0] = '\0';
    Put(f, std::to_string(inherited));
    Put(f, cwd);
    for (int i = 1; i < argc; ++i) Put(f, argv[i]);
    std::fclose(f);
  }
  if (const char* sleep = std::getenv("VX_ARGDUMP_SLEEP_MS"))
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(sleep)));
  const char* code = std::getenv("VX_ARGDUMP_EXIT");
  return code ? std::atoi(code) : 0;
}
