// Image dumps: raw page data appended to temporary files.
#include "core/ImageDump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/TraceLog.h"
#include "log_test_support.h"

using logtest::FilesMatching;
using logtest::ReadLines;
using logtest::TempFolder;

namespace {

class ImageDump : public logtest::LogTest {};

// Passes one piece of a page on. `close` ends the file after this piece, and `jpeg` matters for
// the piece that starts a file.
void Dump(const std::string& bytes, bool close, bool jpeg = false) {
  WriteBinaryImageIfOn(bytes.data(), bytes.size(), close, jpeg);
}

std::vector<std::string> DumpFiles() { return FilesMatching(TempFolder(), "Img.*"); }

std::string Contents(const std::string& name) { return vxtest::ReadFile(TempFolder() / name); }

}  // namespace

TEST_F(ImageDump, AppendsUntilTheCloseFlagThenStartsANewFile) {
  SetWriteImage(1);
  Dump("abc", false);
  Dump("def", false);
  // The piece that carries the close flag is still written before the file ends, so "gh" belongs
  // to the first file and "ij" to the next.
  Dump("gh", true);
  auto files = DumpFiles();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_THAT(files[0], testing::MatchesRegex("Img[0-9A-F]{4}\\.tmp"));
  EXPECT_EQ(Contents(files[0]), "abcdefgh");

  Dump("ij", true);
  auto after = DumpFiles();
  ASSERT_EQ(after.size(), 2u);
  // The generated names do not tell which file came first, so the new one is found by ruling out
  // the known one.
  const std::string& second = after[0] == files[0] ? after[1] : after[0];
  EXPECT_EQ(Contents(second), "ij");
  EXPECT_EQ(Contents(files[0]), "abcdefgh");
}

TEST_F(ImageDump, JpegFlagNamesTheFileTmpJpg) {
  SetWriteImage(1);
  Dump("jpeg data", false, true);
  Dump(" more", true, false);  // the flag only counts when a file starts
  auto files = DumpFiles();
  ASSERT_EQ(files.size(), 1u) << "the reserving .tmp file is gone";
  EXPECT_THAT(files[0], testing::MatchesRegex("Img[0-9A-F]{4}\\.tmp\\.jpg"));
  EXPECT_EQ(Contents(files[0]), "jpeg data more");
}

// Nothing is switched on here, so neither a plain piece nor a closing one may create a file.
TEST_F(ImageDump, SwitchedOffWritesNothing) {
  Dump("abc", false);
  Dump("def", true);
  EXPECT_TRUE(DumpFiles().empty());
}

TEST_F(ImageDump, SwitchingOnAgainStartsANewFile) {
  SetWriteImage(1);
  Dump("first", false);
  // The first file was not closed, yet switching on again lets go of it, so "second" does not land
  // behind "first".
  SetWriteImage(1);
  Dump("second", false);
  auto files = DumpFiles();
  ASSERT_EQ(files.size(), 2u);
  std::vector<std::string> contents{Contents(files[0]), Contents(files[1])};
  // Sorted because the order of the file names says nothing about the order of writing.
  std::sort(contents.begin(), contents.end());
  EXPECT_EQ(contents, (std::vector<std::string>{"first", "second"}));
}

TEST_F(ImageDump, TracesWhereTheDumpGoes) {
  SetWriteLog(1);
  SetWriteImage(1);
  Dump("raw", true);
  Dump("jpeg", true, true);
  auto files = DumpFiles();
  ASSERT_EQ(files.size(), 2u);
  // The two dumps are told apart by their suffix, whatever order the listing gives.
  const std::string raw = (TempFolder() / (files[0].ends_with(".jpg") ? files[1] : files[0])).string();
  const std::string jpeg = (TempFolder() / (files[0].ends_with(".jpg") ? files[0] : files[1])).string();

  auto lines = ReadLines(TempFolder() / "Ruva_Driver.LOG");
  // Three lines for two files: the raw dump leaves a "save to" and a "close" line, the JPEG dump a
  // "close" line alone.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(lines[0].ends_with("]  WriteBinaryImage save to " + raw)) << lines[0];
  EXPECT_TRUE(lines[1].ends_with("]  WriteBinaryImage close " + raw)) << lines[1];
  EXPECT_TRUE(lines[2].ends_with("]  WriteBinaryImage close " + jpeg)) << lines[2];
}
