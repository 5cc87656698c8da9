// Starting outside programs: the argument vector reaches the program as it
// was given, the working folder and the exit code, waits with time-out.
#include "platform/process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/sync.h"
#include "platform_test_paths.h"
#include "test_support.h"

using namespace platform;

namespace {

// What the argument dump program wrote: inherited descriptors, working
// folder, arguments.
struct Dump {
  // Stays -1 when the dump is missing its first two items, so an unreadable dump can't pass for a
  // program that inherited nothing.
  int inherited = -1;
  std::string cwd;
  std::vector<std::string> arguments;
};

Dump ReadDump(const std::filesystem::path& file) {
  const std::string bytes = vxtest::ReadFile(file);
  std::vector<std::string> items;
  size_t start = 0;
  // Each NUL ends an item, so an empty argument survives as an empty string. The bytes 0 NUL /w
  // NUL a NUL NUL give "0", "/w", "a" and "", that is, the arguments "a" and "". Text after the
  // last NUL is dropped.
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\0') {
      items.push_back(bytes.substr(start, i - start));
      start = i + 1;
    }
  }
  Dump dump;
  if (items.size() < 2) return dump;
  dump.inherited = std::stoi(items[0]);
  dump.cwd = items[1];
  dump.arguments.assign(items.begin() + 2, items.end());
  return dump;
}

class ProcessTest : public ::testing::Test {
 protected:
  // The settings go into this process's own environment, which the started program inherits. Sleep
  // and exit code are cleared so that values from outside don't change a test.
  void SetUp() override {
    out_ = scratch_.path() / "dump";
    ::setenv("VX_ARGDUMP_OUT", out_.c_str(), 1);
    ::unsetenv("VX_ARGDUMP_SLEEP_MS");
    ::unsetenv("VX_ARGDUMP_EXIT");
  }
  void TearDown() override {
    ::unsetenv("VX_ARGDUMP_OUT");
    ::unsetenv("VX_ARGDUMP_SLEEP_MS");
    ::unsetenv("VX_ARGDUMP_EXIT");
  }
  vxtest::ScratchDir scratch_;
  std::filesystem::path out_;
};

TEST_F(ProcessTest, ArgumentsReachTheProgramUnchanged) {
  // A shell would expand, split or run many of these. The empty string and the one with a line
  // break also show that arguments aren't joined into one text and split again.
  const std::vector<std::string> arguments = {
      "two words",  "$HOME",      "`id`",        "$(id)",   "a;b", "x|y", "&", "> /tmp/vx-out",
      "*",          "'single'",   "\"double\"",  "back\\slash", "",   "new\nline", "-lang",
      "--", "~"};
  auto process = Process::Start({VX_TEST_ARGDUMP, arguments, {}});
  ASSERT_NE(process, nullptr);
  // The dump is read only after the program has ended, because before that the file may be
  // incomplete.
  ASSERT_TRUE(process->Wait(kInfinite));
  EXPECT_EQ(process->ExitCode(), 0);
  const Dump dump = ReadDump(out_);
  EXPECT_EQ(dump.arguments, arguments);
  // Would exist if a shell had taken "> /tmp/vx-out" as a redirection.
  EXPECT_FALSE(std::filesystem::exists("/tmp/vx-out"));
}

TEST_F(ProcessTest, ProgramGetsNoPrivateDescriptors) {
  // A descriptor of ours without close-on-exec must not reach the program.
  const int fd = ::open(out_.parent_path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  // The descriptor stays open across Start and is closed only afterwards; closed earlier, the test
  // would prove nothing.
  auto process = Process::Start({VX_TEST_ARGDUMP, {}, {}});
  ::close(fd);
  ASSERT_NE(process, nullptr);
  ASSERT_TRUE(process->Wait(kInfinite));
  // The program counts its open descriptors from 3 to 1023, so 0 means that it got only the
  // standard three.
  EXPECT_EQ(ReadDump(out_).inherited, 0);
}

TEST_F(ProcessTest, WorkingFolderAndExitCode) {
  const std::filesystem::path folder = scratch_.path() / "work dir";
  std::filesystem::create_directories(folder);
  ::setenv("VX_ARGDUMP_EXIT", "37", 1);
  auto process = Process::Start({VX_TEST_ARGDUMP, {"a"}, folder.string()});
  ASSERT_NE(process, nullptr);
  ASSERT_TRUE(process->Wait(kInfinite));
  EXPECT_EQ(process->ExitCode(), 37);
  EXPECT_FALSE(process->IsRunning());
  EXPECT_EQ(ReadDump(out_).cwd, folder.string());
}

TEST_F(ProcessTest, WaitTimesOutWhileTheProgramRuns) {
  ::setenv("VX_ARGDUMP_SLEEP_MS", "300", 1);
  // The program sleeps 300 ms, which leaves room to see it running and to let a 5 ms wait expire
  // before the unlimited wait.
  auto process = Process::Start({VX_TEST_ARGDUMP, {}, {}});
  ASSERT_NE(process, nullptr);
  EXPECT_TRUE(process->IsRunning());
  EXPECT_FALSE(process->Wait(5));
  // There is no exit code while the program runs, which keeps that state apart from an exit with
  // 0.
  EXPECT_EQ(process->ExitCode(), std::nullopt);
  EXPECT_TRUE(process->Wait(kInfinite));
  EXPECT_EQ(process->ExitCode(), 0);
}

// A program that can't be started is reported by Start itself as a null result with an errno
// value, not as the exit code of a process. That includes a bad working folder, although the
// program itself exists.
TEST_F(ProcessTest, StartFailures) {
  struct Case {
    const char* what;
    ProcessStart start;
    int error;
  };
  const std::filesystem::path plain = scratch_.path() / "not-a-program";
  // Has a valid script header but no execute permission, so the expected error is EACCES rather
  // than ENOENT.
  vxtest::WriteFile(plain, "#!/bin/sh\necho hi\n");  // not executable
  const Case cases[] = {
      {"missing program", {(scratch_.path() / "none").string(), {}, {}}, ENOENT},
      {"empty program", {"", {}, {}}, ENOENT},
      {"not executable", {plain.string(), {}, {}}, EACCES},
      {"working folder is a file", {VX_TEST_ARGDUMP, {}, VX_TEST_ARGDUMP}, ENOTDIR},
      {"missing working folder", {VX_TEST_ARGDUMP, {}, (scratch_.path() / "gone").string()},
       ENOENT},
      // No search along PATH: a bare name is a file of the working folder.
      {"bare name", {"sh", {"-c", "true"}, {}}, ENOENT},
  };
  for (const Case& c : cases) {
    int error = 0;
    EXPECT_EQ(Process::Start(c.start, &error), nullptr) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
  }
}

// Quotes group words and backslashes count only before a quote. The text a\"b gives a"b, with the
// quote kept as a letter. In a\\"b c" the two backslashes become one and the quote opens a group,
// giving a\b c. The backslashes in C:\Program Files stay, and "" is one empty word. Shell
// characters such as $ and ; have no meaning here.
TEST(SplitArgumentTextTest, WordsAsProgramsReadThem) {
  struct Case {
    const char* text;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"-card 0 -target 0 -lang 1033 -ignore_multiple",
       {"-card", "0", "-target", "0", "-lang", "1033", "-ignore_multiple"}},
      {"  spaced\t out  ", {"spaced", "out"}},
      {"\"C:\\Program Files\\x\" y", {"C:\\Program Files\\x", "y"}},
      {"a\\\"b", {"a\"b"}},
      {"a\\\\\"b c\"", {"a\\b c"}},
      {"\"\"", {""}},
      {"$HOME;rm `x`", {"$HOME;rm", "`x`"}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitArgumentText(c.text), c.words) << c.text;
}

}  // namespace

namespace {

// The environment additions reach the program; one the caller has too
// replaces the caller's value, and the caller's others stay.
TEST_F(ProcessTest, EnvironmentAdditionsReachTheProgram) {
  ::setenv("VX_PROCESS_TEST_KEPT", "kept", 1);
  ::setenv("VX_PROCESS_TEST_REPLACED", "old", 1);
  const std::filesystem::path out = scratch_.path() / "env";
  // With sh -c, the first argument after the command text becomes $0, so the output path reaches
  // the script without being pasted into it.
  ProcessStart start{"/bin/sh",
                     {"-c", "printf '%s|%s|%s' \"$VX_PROCESS_TEST_KEPT\" \"$VX_PROCESS_TEST_REPLACED\" "
                            "\"$VX_STI_LAUNCH\" > \"$0\"",
                      out.string()},
                     {}};
  // One entry replaces a variable that the caller has, the other adds a new one. The doubled
  // backslash is a single one in the value, and printf's %s prints it as it is.
  start.environment = {"VX_PROCESS_TEST_REPLACED=new", "VX_STI_LAUNCH=Image\\0000"};
  // Called while the two variables are still set here; they can be removed right after it because
  // the program has its own copy of the environment.
  auto process = Process::Start(start);
  ::unsetenv("VX_PROCESS_TEST_KEPT");
  ::unsetenv("VX_PROCESS_TEST_REPLACED");
  ASSERT_NE(process, nullptr);
  ASSERT_TRUE(process->Wait(kInfinite));
  EXPECT_EQ(process->ExitCode(), 0);
  // The three fields show, in order, a variable passed through, one replaced and one added.
  EXPECT_EQ(vxtest::ReadFile(out), "kept|new|Image\\0000");
  EXPECT_EQ(std::getenv("VX_STI_LAUNCH"), nullptr);  // the caller's own stays as it was
}

}  // namespace
