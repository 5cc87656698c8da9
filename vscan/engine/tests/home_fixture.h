// A VX_HOME of the test's own, so that registry values and temporary files
// of one test never meet another's, and a trace log that starts closed.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/TovTraceLog.h"
#include "test_support.h"

// The lines of a trace log file without their prefix.
inline std::vector<std::string> TraceTexts(const std::filesystem::path& file) {
  std::vector<std::string> texts;
  std::string all = vxtest::ReadFile(file);
  size_t start = 0;
  for (size_t end; (end = all.find("\r\n", start)) != std::string::npos; start = end + 2) {
    std::string line = all.substr(start, end - start);
    size_t afterPrefix = line.find("]  ");
    texts.push_back(afterPrefix == std::string::npos ? line : line.substr(afterPrefix + 3));
  }
  EXPECT_EQ(start, all.size()) << "every line ends in CR LF";
  return texts;
}

class OwnHomeTest : public testing::Test {
 protected:
  void SetUp() override {
    if (const char* old = getenv("VX_HOME")) oldHome_ = old;
    setenv("VX_HOME", home_.path().c_str(), 1);
    CTovTraceLog::DeleteInstance();
    CTovTraceLog::ReleaseThreadName();
  }
  void TearDown() override {
    CTovTraceLog::DeleteInstance();
    CTovTraceLog::ReleaseThreadName();
    setenv("VX_HOME", oldHome_.c_str(), 1);
  }

  std::filesystem::path Temp(const std::string& name) const { return home_.path() / "Temp" / name; }

  vxtest::ScratchDir home_;
  std::string oldHome_;
};
