// Entry of the service tool.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("2200Tool 1.0.0\n");
    return 0;
  }
  std::fprintf(stderr, "2200Tool: no device access in this build; see README\n");
  return 2;
}
