// Entry of the benchmark program: a VX_HOME of its own, so that temporary
// files land in a scratch folder that is removed afterwards. Started with
// the child-batch flag, it scans one batch and reports (scan_session.h).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "scan_session.h"

int main(int argc, char** argv) {
  if (int status = 0; scanbench::ChildMain(argc, argv, &status)) return status;
  std::string home;
  if (!getenv("VX_HOME")) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vxbench-XXXXXX").string();
    if (mkdtemp(tmpl.data())) {
      home = tmpl;
      setenv("VX_HOME", home.c_str(), 1);
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (!home.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
  }
  return 0;
}
