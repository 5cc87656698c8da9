// The kvinfo bridge: nothing happens while no host brought the library in,
// the state block round trip and the single-user answer when one did, and
// the exception handler the driver may have it install.
#include "core/KvInfo.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <string>

#include "core/DllLoader.h"
#include "core/PixProfile.h"
#include "driver_test_libs.h"
#include "library_test_support.h"
#include "platform/profile.h"
#include "platform/registry.h"

namespace fs = std::filesystem;
using libtest::kKvInfoBareLib;
using libtest::StagedTree;

namespace {

constexpr const char* kKvInfoSettings = "Software\\Torvi Electronics Inc.\\kvinfo";

void SetMultiStartCheck(uint32_t value) {
  platform::RegKey key;
  ASSERT_EQ(platform::RegKey::Open(platform::Hive::CurrentUser, kKvInfoSettings, true, key),
            platform::RegStatus::Ok);
  key.SetDword("MultiStartCheck", value);
}

bool Equal(const KvInfoBlock& block, uint32_t size, uint32_t value) {
  return block.size == size && block.twainExecBatchSep == value;
}

// Neither call touches the block, and multi-start counts as wanted.
void ExpectBridgeDoesNothing(KvInfoBlock block) {
  const KvInfoBlock before = block;
  KvSaveBuffer(block);
  EXPECT_TRUE(Equal(block, before.size, before.twainExecBatchSep));
  KvRestoreBuffer(block);
  EXPECT_TRUE(Equal(block, before.size, before.twainExecBatchSep));
  EXPECT_TRUE(KvIsMultiStartChecked());
}

class KvInfoBridge : public ::testing::Test {
 protected:
  void TearDown() override {
    platform::RegKey maker;
    if (platform::RegKey::Open(platform::Hive::CurrentUser, "Software\\Torvi Electronics Inc.",
                               false, maker) == platform::RegStatus::Ok)
      maker.DeleteSubKey("kvinfo");
    std::error_code ec;
    fs::remove(platform::profile::ResolvePath("setscan.ini"), ec);
  }
  void SetExceptionHandlerOption(const char* value) {
    platform::profile::WriteString("setscan.ini", "Options", "ExceptionHandler", value);
  }
  StagedTree tree_;
};

}  // namespace

TEST_F(KvInfoBridge, WithoutTheLibraryNothingHappensAndMultiStartIsWanted) {
  // Installed where every search would find it, but no host loaded it: the
  // bridge must not bring it in, not even for a moment.
  StagedTree::Plant(kKvInfoBareLib, tree_.SharedFolder(), "kvinfo.so");
  StagedTree::Plant(kKvInfoBareLib, tree_.SystemFolder(), "kvinfo.so");
  const fs::path record = tree_.Root() / "loads.txt";
  setenv("VX_TEST_LOAD_RECORD", record.c_str(), 1);

  ExpectBridgeDoesNothing(KvInfoBlock{5, 1});
  unsetenv("VX_TEST_LOAD_RECORD");
  EXPECT_FALSE(fs::exists(record));
}

TEST_F(KvInfoBridge, LibraryWithoutItsFunctionsIsLikeNoLibrary) {
  auto host = platform::Module::LoadPath(kKvInfoBareLib);
  ASSERT_NE(host, nullptr);
  ExpectBridgeDoesNothing(KvInfoBlock{0, 1});
}

#if defined(VX_TEST_KVINFO_LIB)

TEST_F(KvInfoBridge, HostsLibraryKeepsTheBlockAndAnswersTheSingleUserQuestion) {
  // The driver never brings the library in itself...
  StagedTree::Plant(VX_TEST_KVINFO_LIB, tree_.SharedFolder(), "kvinfo.so");
  EXPECT_TRUE(KvIsMultiStartChecked());
  ASSERT_EQ(FindLoadedLibrary(kKvInfoLibrary), nullptr);

  // ...but finds it once the host has it.
  auto host = platform::Module::LoadPath(VX_TEST_KVINFO_LIB);
  ASSERT_NE(host, nullptr);

  KvInfoBlock saved{0, 1};
  KvSaveBuffer(saved);
  EXPECT_TRUE(Equal(saved, 8, 1));

  KvInfoBlock restored{3, 3};
  KvRestoreBuffer(restored);
  EXPECT_TRUE(Equal(restored, 8, 1));
  // A state is handed back once; the block is cleared all the same.
  KvInfoBlock again{3, 3};
  KvRestoreBuffer(again);
  EXPECT_TRUE(Equal(again, 0, 0));

  EXPECT_TRUE(KvIsMultiStartChecked());
  SetMultiStartCheck(0);
  EXPECT_FALSE(KvIsMultiStartChecked());
  SetMultiStartCheck(1);
  EXPECT_TRUE(KvIsMultiStartChecked());
}

// The handler's library stays for the life of the process: the case runs
// in a process of its own.
TEST_F(KvInfoBridge, ExceptionHandlerIsInstalledWhenTheOptionIsSet) {
  StagedTree::Plant(VX_TEST_KVINFO_LIB, tree_.SystemFolder(), "kvinfo.so");
  EXPECT_EXIT(
      {
        CPixProfile profile;
        InstallExceptionHandler(profile);
        const bool untouched = FindLoadedLibrary(kKvInfoLibrary) == nullptr;
        SetExceptionHandlerOption("1");
        InstallExceptionHandler(profile);
        auto kept = FindLoadedLibrary(kKvInfoLibrary);
        auto install =
            kept ? kept->Function<KvSetExceptionHandlerProc>("KvSetExceptionHandler") : nullptr;
        // Switching it off tells whether it was on.
        const bool installed = install && install(0, 0, 0) == 1;
        std::_Exit(untouched && installed ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

#endif  // VX_TEST_KVINFO_LIB

TEST_F(KvInfoBridge, LibraryWithoutTheHandlerIsFreedAgainAtOnce) {
  StagedTree::Plant(kKvInfoBareLib, tree_.SystemFolder(), "kvinfo.so");
  const fs::path record = tree_.Root() / "loads.txt";
  setenv("VX_TEST_LOAD_RECORD", record.c_str(), 1);
  SetExceptionHandlerOption("1");

  CPixProfile profile;
  InstallExceptionHandler(profile);
  unsetenv("VX_TEST_LOAD_RECORD");
  EXPECT_EQ(vxtest::ReadFile(record), "load\nunload\n");
  EXPECT_EQ(FindLoadedLibrary(kKvInfoLibrary), nullptr);
}

TEST_F(KvInfoBridge, MissingLibraryForTheHandlerIsNoError) {
  SetExceptionHandlerOption("1");
  CPixProfile profile;
  InstallExceptionHandler(profile);
  EXPECT_EQ(FindLoadedLibrary(kKvInfoLibrary), nullptr);
}
