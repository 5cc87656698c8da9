// How a batch ends as the user sees it: the summary, the progress lines,
// and a batch ended by a signal, with its pages whole.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "e2e_paths.h"
#include "page_compare.h"
#include "test_support.h"

namespace isisscan_batch_test {

namespace fs = std::filesystem;

const std::string kIsisscan = std::string(VX_STAGE_DIR) + "/bin/isisscan";

// The files in a folder by name, hidden ones too.
std::vector<std::string> Files(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Pages written, the time and the rate, and the folder they are in; with
// -p and no terminal one plain line per page.
TEST(BatchSummary, TellsThePagesWrittenTheRateAndTheFolder) {
  vxtest::ScratchDir out;
  std::string output;
  const int status = vxtest::RunCommand(
      "VX_FEEDER=generate:2 '" + kIsisscan + "' --scan --duplex --mode gray --dpi 100 -p --out '" +
          out.path().string() + "/pages' --batch=p%d.png 2>&1",
      &output);
  ASSERT_EQ(status, 0) << output;
  const std::string folder = (out.path() / "pages").lexically_normal().string();
  EXPECT_NE(output.find("Scanned 4 pages in "), std::string::npos) << output;
  EXPECT_NE(output.find(" pages per minute)\n4 pages written to " + folder + "\n"),
            std::string::npos)
      << output;
  for (int page = 1; page <= 4; ++page)
    EXPECT_EQ(Count(output, "Progress: page " + std::to_string(page) + ", 100.0%\n"), 1u) << output;
  EXPECT_EQ(Count(output, "Progress:"), 4u) << output;
  EXPECT_EQ(output.find('\r'), std::string::npos) << "a terminal's line on a pipe";
  EXPECT_EQ(Files(out.path() / "pages"),
            (std::vector<std::string>{"p1.png", "p2.png", "p3.png", "p4.png"}));
}

// A process of its own, its standard output and error into a file; the
// command is a shell line (that execs the program, so that a signal
// reaches it).
class Child {
 public:
  Child(const std::string& command, const fs::path& log) {
    pid_ = fork();
    if (pid_ == 0) {
      const std::string line = command + " >'" + log.string() + "' 2>&1";
      execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~Child() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  // The wait status; -1 when the child did not end within the tests' wait.
  int Wait() {
    int status = 0;
    const bool done = vxtest::WaitUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; });
    if (!done) return -1;
    ended_ = true;
    return status;
  }

 private:
  pid_t pid_ = -1;
  bool ended_ = false;
};

// Pages under their own names (not hidden) in the folder.
size_t PagesWritten(const fs::path& folder) {
  size_t n = 0;
  for (const std::string& name : Files(folder)) n += name[0] != '.';
  return n;
}

// Every page under its own name is a whole image.
void ExpectWholePages(const fs::path& folder) {
  for (const std::string& name : Files(folder)) {
    if (name[0] == '.') continue;
    e2e::Image page;
    std::string error;
    EXPECT_TRUE(e2e::LoadPng(folder / name, &page, &error)) << name << ": " << error;
  }
}

constexpr int kLongBatch = 200;  // sheets: far more than a scan reaches before the signal

struct Interruption {
  int signal;
  const char* name;
};

void PrintTo(const Interruption& i, std::ostream* os) { *os << i.name; }

class InterruptedBatch : public ::testing::TestWithParam<Interruption> {};

// The signal ends the batch after the page in hand: the pages taken are
// written whole, the message says how many, and the status is not 0.
TEST_P(InterruptedBatch, KeepsThePagesWrittenAndSaysHowMany) {
  vxtest::ScratchDir out;
  const fs::path log = out.path() / "log";
  const fs::path pages = out.path() / "pages";
  Child child("VX_FEEDER=generate:" + std::to_string(kLongBatch) + " exec '" + kIsisscan +
                  "' --scan --mode gray --dpi 100 --format png --out '" + pages.string() + "'",
              log);
  ASSERT_TRUE(vxtest::WaitUntil([&] { return PagesWritten(pages) >= 2; }))
      << vxtest::ReadFile(log);
  ASSERT_EQ(kill(child.pid(), GetParam().signal), 0);
  const int status = child.Wait();
  const std::string output = vxtest::ReadFile(log);
  ASSERT_NE(status, -1) << "isisscan did not end after " << GetParam().name << "\n" << output;
  ASSERT_TRUE(WIFEXITED(status)) << output;
  EXPECT_EQ(WEXITSTATUS(status), 128 + GetParam().signal) << output;
  const size_t written = PagesWritten(pages);
  EXPECT_GE(written, 2u);
  EXPECT_LT(written, static_cast<size_t>(kLongBatch));
  EXPECT_EQ(Files(pages).size(), written) << "a hidden partial page was left";
  const std::string n = std::to_string(written);
  EXPECT_NE(output.find("isisscan: the scan was interrupted (" + std::string(GetParam().name) +
                        ") after " + n + " pages; " + n + " written to " + pages.string()),
            std::string::npos)
      << output;
  ExpectWholePages(pages);
}

// With automatic feeding the scanner waits for more paper once the hopper
// is empty, as long as nobody stops it: the signal ends that wait, and the
// batch with it, the pages scanned written.
TEST(InterruptedAutomaticFeeding, EndsTheWaitForPaperWithThePagesWritten) {
  vxtest::ScratchDir out;
  const fs::path log = out.path() / "log";
  const fs::path pages = out.path() / "pages";
  Child child("VX_FEEDER=generate:2 exec '" + kIsisscan +
                  "' --scan --mode gray --dpi 100 --format png --manual-feed auto --out '" +
                  pages.string() + "'",
              log);
  ASSERT_TRUE(vxtest::WaitUntil([&] { return PagesWritten(pages) == 2; })) << vxtest::ReadFile(log);
  // The wait is no silent one: the user hears of it and how to end it.
  EXPECT_NE(vxtest::ReadFile(log).find(
                "isisscan: --manual-feed auto: once the feeder is empty the scanner waits for more "
                "paper; Ctrl-C ends the wait and the batch, with the pages scanned written\n"),
            std::string::npos)
      << vxtest::ReadFile(log);
  ASSERT_EQ(kill(child.pid(), SIGINT), 0);
  const int status = child.Wait();
  const std::string output = vxtest::ReadFile(log);
  ASSERT_NE(status, -1) << "isisscan kept waiting for paper after SIGINT\n" << output;
  ASSERT_TRUE(WIFEXITED(status)) << output;
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGINT) << output;
  EXPECT_EQ(Files(pages).size(), 2u) << output;
  EXPECT_NE(output.find("isisscan: the scan was interrupted (SIGINT) after 2 pages; 2 written to " +
                        pages.string()),
            std::string::npos)
      << output;
  ExpectWholePages(pages);
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedBatch,
                         ::testing::Values(Interruption{SIGINT, "SIGINT"},
                                           Interruption{SIGTERM, "SIGTERM"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Killed outright, the program leaves no page's name on a page cut short:
// a page takes its name only when it is whole.
TEST(KilledBatch, LeavesNoCutPageUnderAPagesName) {
  vxtest::ScratchDir out;
  const fs::path pages = out.path() / "pages";
  Child child("VX_FEEDER=generate:" + std::to_string(kLongBatch) + " exec '" + kIsisscan +
                  "' --scan --mode color --dpi 300 --format png --out '" + pages.string() + "'",
              out.path() / "log");
  ASSERT_TRUE(vxtest::WaitUntil([&] { return PagesWritten(pages) >= 2; }))
      << vxtest::ReadFile(out.path() / "log");
  ASSERT_EQ(kill(child.pid(), SIGKILL), 0);
  const int status = child.Wait();
  ASSERT_NE(status, -1);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_GE(PagesWritten(pages), 2u);
  ExpectWholePages(pages);
}

// A driver error reaches the user in the driver's own words, with its
// code: here the scanner held by another program's scan.
TEST(DriverError, IsShownInTheDriversWordsWithItsCode) {
  vxtest::ScratchDir out;
  Child first("VX_FEEDER=generate:" + std::to_string(kLongBatch) + " exec '" + kIsisscan +
                  "' --scan --mode gray --dpi 100 --discard",
              out.path() / "log");
  ASSERT_TRUE(vxtest::WaitUntil([&] {
    return vxtest::ReadFile(out.path() / "log").find("Page 1 ") != std::string::npos;
  }));
  std::string output;
  EXPECT_EQ(vxtest::RunCommand("VX_FEEDER=generate:1 '" + kIsisscan +
                                   "' --scan --mode gray --dpi 100 --discard 2>&1",
                               &output),
            1);
  EXPECT_NE(output.find("isisscan: The driver is busy. (error -4539)"), std::string::npos) << output;
  ASSERT_EQ(kill(first.pid(), SIGTERM), 0);
  EXPECT_NE(first.Wait(), -1);
}

// A settings folder that cannot take a file fails the driver with an
// unknown error, which has no room for a path: isisscan names the folder
// and why, beside the driver's words and code.
TEST(DriverError, AnUnwritableSettingsFolderIsNamed) {
  const char* home = std::getenv("VX_HOME");
  ASSERT_NE(home, nullptr);
  const fs::path windows = fs::path(home) / "Windows";
  fs::remove_all(windows);
  vxtest::WriteFile(windows, "not a folder\n");
  std::string output;
  EXPECT_EQ(vxtest::RunCommand("VX_FEEDER=generate:1 '" + kIsisscan +
                                   "' --scan --mode gray --dpi 100 --discard 2>&1",
                               &output),
            1);
  EXPECT_NE(output.find("isisscan: An unknown error occurred. (error -4523)"), std::string::npos)
      << output;
  EXPECT_NE(output.find("isisscan: the settings folder " + windows.string() +
                        " cannot be written: it is not a folder\n"),
            std::string::npos)
      << output;
  EXPECT_EQ(vxtest::ReadFile(windows), "not a folder\n");
}

// The emulated scanner's store, damaged: cut short, or overwritten with
// other bytes. The scan ends with the driver's words for a scanner it
// cannot open; standard error names the store and where its bytes are
// kept; the next scan starts the scanner with a fresh store.
TEST(DriverError, ADamagedDeviceStoreIsNamedAndKeptAside) {
  struct Damage {
    const char* name;
    std::string (*damage)(const std::string& store);
    const char* why;
  };
  const Damage damages[] = {
      {"cut", [](const std::string& s) { return s.substr(0, s.size() / 2); }, "truncated"},
      {"garbage", [](const std::string& s) { return std::string(s.size(), '\x5a'); },
       "not a device store"},
  };
  const char* home = std::getenv("VX_HOME");
  ASSERT_NE(home, nullptr);
  const fs::path store = fs::path(home) / "devices" / "Image_0000.nvs";
  const std::string scan =
      "VX_FEEDER=generate:1 '" + kIsisscan + "' --scan --mode gray --dpi 100 --discard 2>&1";
  std::string output;
  ASSERT_EQ(vxtest::RunCommand(scan, &output), 0) << output;
  const std::string whole = vxtest::ReadFile(store);
  ASSERT_FALSE(whole.empty()) << store;
  int kept = 0;
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.name);
    const std::string damaged = d.damage(vxtest::ReadFile(store));
    vxtest::WriteFile(store, damaged);
    output.clear();  // the command's output is added to it
    EXPECT_EQ(vxtest::RunCommand(scan, &output), 1);
    const fs::path aside = store.string() + ".damaged-" + std::to_string(++kept);
    EXPECT_NE(output.find("device store " + store.string() + " is damaged (" + d.why +
                          "); kept as " + aside.string()),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("isisscan: The scanner connection cannot be opened. (error -4437)"),
              std::string::npos)
        << output;
    EXPECT_EQ(Count(output, "Page 1 "), 0u) << output;
    EXPECT_EQ(vxtest::ReadFile(aside), damaged);
    output.clear();
    ASSERT_EQ(vxtest::RunCommand(scan, &output), 0) << output;
    EXPECT_NE(output.find("Scanned 1 page"), std::string::npos) << output;
    EXPECT_TRUE(fs::is_regular_file(store));
  }
}

}  // namespace isisscan_batch_test
