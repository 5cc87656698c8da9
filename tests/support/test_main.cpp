// Entry of every test program: each process gets a VX_HOME of its own, so
// no test sees another's registry, settings or temporary files, and the
// system's waits are shortened unless the test run says otherwise.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>

// The leak check runs at the end of main instead of at exit: at the end of
// main every thread the tests left is idle and every static still holds
// what it owns, so nothing is missed.
extern "C" const char* __lsan_default_options() { return "leak_check_at_exit=0"; }

// The sanitizer's record of the thread-local blocks of modules loaded at
// run time misreads some of them with this C library (it takes a block's
// range from bytes in front of it that are no header) and its leak
// checker then crashes while it scans the bogus range, at random, after
// every test has passed. Those blocks are left out of the scan; the
// programs the tests start (isisscan, the stand-in programs) inherit it.
constexpr char kAsanOptions[] = "intercept_tls_get_addr=0";
extern "C" const char* __asan_default_options() { return kAsanOptions; }
#endif

namespace {

// Makes a fresh folder for VX_HOME and removes it again. Each test gets a
// home of its own, so that tests run in one process (a whole program run
// at once, or shuffled) see no registry, settings or temporary files of
// the tests before them, just as when each runs in a process of its own.
class FreshHome {
 public:
  void Make() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vxhome-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return;
    home_ = tmpl;
    setenv("VX_HOME", home_.c_str(), 1);
  }
  void Remove() {
    if (home_.empty() || getenv("VX_KEEP_TEST_HOME")) return;
    std::error_code ec;
    std::filesystem::remove_all(home_, ec);
    home_.clear();
  }

 private:
  std::string home_;
};

// One home for what a program does before and after its tests (suite
// set-ups, statics) ...
class ProgramHome : public ::testing::Environment {
 public:
  void SetUp() override { home_.Make(); }
  void TearDown() override { home_.Remove(); }

 private:
  FreshHome home_;
};

// ... and one for each test, the program's home back after it.
class TestHome : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override {
    const char* outer = getenv("VX_HOME");
    outer_ = outer ? outer : "";
    home_.Make();
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    home_.Remove();
    if (!outer_.empty()) setenv("VX_HOME", outer_.c_str(), 1);
  }

 private:
  FreshHome home_;
  std::string outer_;
};

}  // namespace

int main(int argc, char** argv) {
  setenv("VX_DELAY_SCALE", "0.001", 0);
  // Tests are headless whatever display the machine has: a test that looks
  // at real windows starts the ui layer's back end itself.
  setenv("VX_UI", "headless", 0);
#if defined(__SANITIZE_ADDRESS__)
  setenv("ASAN_OPTIONS", kAsanOptions, 0);
#endif
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new ProgramHome);
  ::testing::UnitTest::GetInstance()->listeners().Append(new TestHome);
  int result = RUN_ALL_TESTS();
#if defined(__SANITIZE_ADDRESS__)
  if (__lsan_do_recoverable_leak_check() != 0 && result == 0) result = 1;
#endif
  return result;
}
