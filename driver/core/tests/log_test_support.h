// Helpers shared by the log and dump tests.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/LogStateReset.h"
#include "platform/folders.h"
#include "test_support.h"

namespace logtest {

inline std::filesystem::path TempFolder() {
  return platform::FolderPath(platform::Folder::Temp);
}

// The lines of a log file without their "\r\n"; a missing file has none.
inline std::vector<std::string> ReadLines(const std::filesystem::path& file) {
  std::vector<std::string> lines;
  std::string text = vxtest::ReadFile(file);
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  EXPECT_EQ(start, text.size()) << "text after the last line end in " << file;
  return lines;
}

// Names of the files in `folder` that match `pattern` (POSIX extended), sorted.
inline std::vector<std::string> FilesMatching(const std::filesystem::path& folder,
                                              const std::string& pattern) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    std::string name = entry.path().filename().string();
    if (::testing::Value(name, ::testing::MatchesRegex(pattern))) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Every case starts with the logs as the library loads them and without
// the files of cases that ran before it in the same process.
class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetLogState();
    std::error_code ec;
    for (const char* folder : {"Temp", "LocalAppData"})
      std::filesystem::remove_all(platform::VxHome() / folder, ec);
  }
  void TearDown() override { ResetLogState(); }
};

// The generations the size limit keeps of a log: "Ruva_Driver0.LOG" is the
// newest, "Ruva_Driver10.LOG" the oldest.
constexpr int kOldestLogGeneration = 10;

// The driver trace's lines without their stamps, from the oldest generation
// to the file written now: a case whose trace passes the size limit and is
// rotated on the way still sees the whole of it.
inline std::vector<std::string> TraceTexts() {
  std::vector<std::filesystem::path> files;
  for (int n = kOldestLogGeneration; n >= 0; --n)
    files.push_back(TempFolder() / ("Ruva_Driver" + std::to_string(n) + ".LOG"));
  files.push_back(TempFolder() / "Ruva_Driver.LOG");
  std::vector<std::string> texts;
  for (const std::filesystem::path& file : files) {
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) continue;
    for (const std::string& line : ReadLines(file)) {
      const size_t end = line.find("]  ");
      texts.push_back(end == std::string::npos ? line : line.substr(end + 3));
    }
  }
  return texts;
}

}  // namespace logtest
