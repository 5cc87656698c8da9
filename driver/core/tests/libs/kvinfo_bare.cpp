// A kvinfo without any of the functions the driver asks for. It notes
// each load and unload in the file named by VX_TEST_LOAD_RECORD, so a test
// can tell a library that was loaded and freed from one never loaded.
#include <cstdio>
#include <cstdlib>

namespace {

void Note(const char* what) {
  const char* file = std::getenv("VX_TEST_LOAD_RECORD");
  if (!file) return;
  if (FILE* f = std::fopen(file, "a")) {
    std::fprintf(f, "%s\n", what);
    std::fclose(f);
  }
}

struct LoadRecord {
  LoadRecord() { Note("load"); }
  ~LoadRecord() { Note("unload"); }
} g_loadRecord;

}  // namespace
