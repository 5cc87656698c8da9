// Runs one disabled test of this test program again in a process of its
// own, for checks that need a second process (a device started twice) or
// the program in another folder (files beside the program).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/folders.h"
#include "platform/process.h"

namespace childtest {

// The child shares this process's VX_HOME under `homeVariable` and gets
// `expected` under `expectVariable`; the child's exit code, -1 when it
// could not be started.
inline int RunDisabledTest(const std::filesystem::path& program, const std::string& test,
                           const char* homeVariable, const char* expectVariable, long expected) {
  setenv(homeVariable, platform::VxHome().c_str(), 1);
  setenv(expectVariable, std::to_string(expected).c_str(), 1);
  platform::ProcessStart start;
  start.program = program.string();
  start.arguments = {"--gtest_filter=" + test, "--gtest_also_run_disabled_tests"};
  std::unique_ptr<platform::Process> child = platform::Process::Start(start);
  if (!child) return -1;
  child->Wait(platform::kInfinite);
  return child->ExitCode().value_or(-1);
}

}  // namespace childtest
