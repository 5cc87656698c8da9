// isisscan: scans from the VX-2200A through its ISIS driver.
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr const char* kUsage =
    "Usage: isisscan [OPTION]...\n"
    "Drive the VX-2200A ISIS driver as an ISIS application does.\n"
    "\n"
    "  -V, --version   print the version and exit\n"
    "  -h, --help      print this help and exit\n";

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--version" || arg == "-V") {
      std::printf("isisscan %s\n", VX_VERSION);
      return 0;
    }
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    std::fprintf(stderr, "isisscan: unknown option '%s'\nTry 'isisscan --help'.\n", argv[i]);
    return 2;
  }
  std::fputs(kUsage, stderr);
  return 2;
}
