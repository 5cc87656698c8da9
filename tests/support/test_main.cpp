// Entry of every test program: each process gets a VX_HOME of its own, so
// no test sees another's registry, settings or temporary files, and the
// system's waits are shortened unless the test run says otherwise.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace {

class FreshHome : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vxhome-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return;
    home_ = tmpl;
    setenv("VX_HOME", home_.c_str(), 1);
  }
  void TearDown() override {
    if (home_.empty() || getenv("VX_KEEP_TEST_HOME")) return;
    std::error_code ec;
    std::filesystem::remove_all(home_, ec);
  }

 private:
  std::string home_;
};

}  // namespace

int main(int argc, char** argv) {
  setenv("VX_DELAY_SCALE", "0.001", 0);
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new FreshHome);
  return RUN_ALL_TESTS();
}
