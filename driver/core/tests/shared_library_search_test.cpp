// The shared-files search: its order, what makes a step count as failed,
// the failure texts, and the places it must never take a library from.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "core/DllLoader.h"
#include "driver_test_libs.h"
#include "library_test_support.h"
#include "platform/registry.h"

namespace fs = std::filesystem;
using libtest::FailedToLoad;
using libtest::FailureRecorder;
using libtest::kProbeLib;
using libtest::StagedTree;

namespace {

// The five places of the search, all configured, in search order.
struct Places {
  // Stores only the two registry values and plants no file, so every step fails until a test calls
  // PlantAt. The value under probe.dll holds a whole file path, the other only a folder, to which
  // the search adds the file name.
  explicit Places(const StagedTree& tree)
      : byValue(tree.Root() / "byvalue" / "probe.so"),
        sharedFolder(tree.Root() / "shared" / "probe.so"),
        programFiles(tree.ProgramFilesShared() / "probe.so"),
        commonFiles(tree.SharedFolder() / "probe.so"),
        system(tree.SystemFolder() / "probe.so") {
    auto key = libtest::SharedFilesKey();
    key.SetString("probe.dll", byValue.string());
    key.SetString("", sharedFolder.parent_path().string());
  }
  // The order has to match kSteps in the first test, which uses one index for both lists.
  std::vector<fs::path> All() const {
    return {byValue, sharedFolder, programFiles, commonFiles, system};
  }
  fs::path byValue, sharedFolder, programFiles, commonFiles, system;
};

void PlantAt(const fs::path& place) {
  StagedTree::Plant(kProbeLib, place.parent_path(), place.filename().string());
}

// Compares the files themselves, so two spellings of one path match. With the error_code overload
// a missing file gives false instead of an exception.
bool SameFile(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  return fs::equivalent(a, b, ec);
}

}  // namespace

// Each case plants the library at its own step and every later one: the
// earliest step must win.
TEST(SharedLibrarySearch, FirstStepThatLoadsWins) {
  const char* const kSteps[] = {"registry value", "key's default folder", "ProgramFilesDir",
                                "CommonFilesDir", "system search"};
  // With first = 2 the library lies at programFiles, commonFiles and system. The two registry
  // steps fail, programFiles loads, and two failure texts are recorded.
  for (size_t first = 0; first < std::size(kSteps); ++first) {
    SCOPED_TRACE(kSteps[first]);
    // Each round needs its own tree: a library planted at byValue in round 0 would still win in
    // round 1.
    StagedTree tree;
    Places places(tree);
    const auto all = places.All();
    for (size_t i = first; i < all.size(); ++i) PlantAt(all[i]);
    FailureRecorder recorder;

    auto module = LoadSharedLibrary("probe.dll");
    ASSERT_NE(module, nullptr);
    EXPECT_TRUE(SameFile(module->Path(), all[first])) << module->Path();
    EXPECT_NE(module->Symbol("IpGetLastError"), nullptr);
    // One text for each step before the winner and none for the later ones, so the search stops at
    // the first success.
    EXPECT_EQ(FailureRecorder::Texts().size(), first);
  }
}

TEST(SharedLibrarySearch, EveryFailedAttemptIsReportedAndErrnoIsTheLastOnes) {
  StagedTree tree;
  Places places(tree);
  FailureRecorder recorder;

  EXPECT_EQ(LoadSharedLibrary("probe.dll"), nullptr);
  // Checked straight after the load, because later library calls may overwrite errno.
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(LastLoadError().code, uint32_t{ENOENT});
  // The first four texts name a full path ending in .so, while the system search is reported under
  // the name as the caller gave it.
  EXPECT_EQ(FailureRecorder::Texts(),
            (std::vector<std::string>{FailedToLoad(places.byValue, ENOENT),
                                      FailedToLoad(places.sharedFolder, ENOENT),
                                      FailedToLoad(places.programFiles, ENOENT),
                                      FailedToLoad(places.commonFiles, ENOENT),
                                      FailedToLoad("probe.dll", ENOENT)}));
}

TEST(SharedLibrarySearch, MissingValuesLeaveTheirStepOut) {
  // Nothing stored: the key's default folder and the two system folders
  // read as the staged tree.
  StagedTree tree;
  FailureRecorder recorder;

  EXPECT_EQ(LoadSharedLibrary("probe.dll"), nullptr);
  // Four texts instead of five: the step for the named value is gone. SharedFolder appears twice,
  // first standing in for the key's default folder and then as the CommonFilesDir step.
  EXPECT_EQ(FailureRecorder::Texts(),
            (std::vector<std::string>{FailedToLoad(tree.SharedFolder() / "probe.so", ENOENT),
                                      FailedToLoad(tree.ProgramFilesShared() / "probe.so", ENOENT),
                                      FailedToLoad(tree.SharedFolder() / "probe.so", ENOENT),
                                      FailedToLoad("probe.dll", ENOENT)}));
}

TEST(SharedLibrarySearch, ValueThatIsNotAStringCountsAsNotFound) {
  StagedTree tree;
  Places places(tree);
  auto key = libtest::SharedFilesKey();
  // Holds the correct path and differs from a usable value only in its type, so the type alone
  // must rule it out.
  platform::RegValue expandable = platform::RegValue::FromString(places.byValue.string());
  expandable.type = platform::RegType::ExpandString;
  for (const auto& value : {platform::RegValue::FromDword(7),
                            platform::RegValue::FromBinary("/x", 2), expandable}) {
    ASSERT_EQ(key.SetValue("probe.dll", value), platform::RegStatus::Ok);
    PlantAt(places.byValue);  // would load, were the value read
    PlantAt(places.sharedFolder);
    FailureRecorder recorder;

    auto module = LoadSharedLibrary("probe.dll");
    ASSERT_NE(module, nullptr);
    EXPECT_TRUE(SameFile(module->Path(), places.sharedFolder));
    // A value of the wrong type makes no attempt and leaves no text, unlike a string naming a
    // missing file, which is reported with ENOENT.
    EXPECT_TRUE(FailureRecorder::Texts().empty());
  }
}

TEST(SharedLibrarySearch, NameWithAFolderIsLoadedFromThereAlone) {
  StagedTree tree;
  Places places(tree);
  // A decoy: a search that dropped the folder from the name would load this copy, and SameFile
  // would tell.
  PlantAt(places.sharedFolder);
  const fs::path elsewhere = StagedTree::Plant(kProbeLib, tree.Root() / "elsewhere", "probe.so");
  FailureRecorder recorder;

  std::string backslashed = (tree.Root() / "elsewhere" / "probe.dll").string();
  std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
  for (const std::string& name : {(tree.Root() / "elsewhere" / "probe.dll").string(),
                                  elsewhere.string(), backslashed}) {
    auto module = LoadSharedLibrary(name.c_str());
    ASSERT_NE(module, nullptr) << name;
    EXPECT_TRUE(SameFile(module->Path(), elsewhere)) << name;
  }

  // A path that does not hold the library is not searched for elsewhere.
  const fs::path nowhere = tree.Root() / "nowhere" / "probe.so";
  // The decoy in sharedFolder is still there, so falling back to the search would succeed. The
  // single text also shows that the three loads above reported no failure.
  EXPECT_EQ(LoadSharedLibrary(nowhere.c_str()), nullptr);
  EXPECT_EQ(FailureRecorder::Texts(),
            (std::vector<std::string>{FailedToLoad(nowhere, ENOENT)}));
}

TEST(SharedLibrarySearch, NeverLoadsFromTheWorkingFolder) {
  StagedTree tree;
  vxtest::ScratchDir cwd;
  StagedTree::Plant(kProbeLib, cwd.path(), "probe.so");
  // Planted so that sub/probe.dll fails by being refused and not because the file is missing.
  StagedTree::Plant(kProbeLib, cwd.path() / "sub", "probe.so");
  // Declared after cwd and therefore destroyed before it, while the folder still exists.
  libtest::WorkingFolder inCwd(cwd.path());
  FailureRecorder recorder;

  EXPECT_EQ(LoadSharedLibrary("probe.dll"), nullptr);
  EXPECT_EQ(LoadSharedLibrary("probe.so"), nullptr);
  // A relative path would mean the working folder too: refused.
  EXPECT_EQ(LoadSharedLibrary("sub/probe.dll"), nullptr);
  // EINVAL marks the refusal, where a file that was looked for and not found gives ENOENT. The
  // text already carries the .so ending.
  EXPECT_EQ(FailureRecorder::Texts().back(), FailedToLoad("sub/probe.so", EINVAL));
  auto key = libtest::SharedFilesKey();
  // Both stored values are relative and would lead to the planted copy if resolved against the
  // working folder.
  key.SetString("probe.dll", "probe.so");
  key.SetString("", ".");
  EXPECT_EQ(LoadSharedLibrary("probe.dll"), nullptr);
}

TEST(SharedLibrarySearch, FileNamesMatchWithoutRegardToCase) {
  StagedTree tree;
  StagedTree::Plant(kProbeLib, tree.SharedFolder(), "probe.so");
  // The last name has no extension and must still find probe.so.
  for (const char* name : {"PROBE.DLL", "Probe.dll", "probe"}) {
    auto module = LoadSharedLibrary(name);
    ASSERT_NE(module, nullptr) << name;
    EXPECT_TRUE(SameFile(module->Path(), tree.SharedFolder() / "probe.so"));
  }
}

TEST(SharedLibrarySearch, NoNameLoadsNothing) {
  StagedTree tree;
  FailureRecorder recorder;
  EXPECT_EQ(LoadSharedLibrary(nullptr), nullptr);
  EXPECT_EQ(LoadSharedLibrary(""), nullptr);
  // Without a name no step is tried, so there is no failure to report.
  EXPECT_TRUE(FailureRecorder::Texts().empty());
}

TEST(FindLoadedLibrary, FindsOnlyWhatTheProcessHasLoaded) {
  StagedTree tree;
  const fs::path planted = StagedTree::Plant(kProbeLib, tree.SharedFolder(), "probe.so");
  // The file lies where LoadSharedLibrary would find it, but being on disk is not enough here.
  EXPECT_EQ(FindLoadedLibrary("probe.dll"), nullptr);
  {
    auto host = platform::Module::LoadPath(planted);
    ASSERT_NE(host, nullptr);
    for (const char* name : {"probe.dll", "PROBE.DLL", "probe.so"}) {
      auto found = FindLoadedLibrary(name);
      ASSERT_NE(found, nullptr) << name;
      // Equal symbol addresses show that the handle refers to the image host loaded, not to a
      // second copy.
      EXPECT_EQ(found->Symbol("IpGetLastError"), host->Symbol("IpGetLastError"));
    }
  }
  // host and each found handle are released by now, so a lookup that kept its own reference would
  // still find the library.
  EXPECT_EQ(FindLoadedLibrary("probe.dll"), nullptr);
}

// The build lays out the maker's libraries as an installation would.
TEST(MakerLibraries, ControlLibraryIsInstalled) {
#if defined(VX_TEST_TOVCTRL_STAGED)
  // No StagedTree here: the search runs on the layout the build produced.
  auto tovctrl = LoadSharedLibrary("tovctrl.dll");
  ASSERT_NE(tovctrl, nullptr);
  EXPECT_TRUE(SameFile(tovctrl->Path(), VX_TEST_TOVCTRL_LIB));
  auto version = tovctrl->Function<uint32_t (*)()>("TovCtrlGetVersion");
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version(), 0x00010000u);
#else
  GTEST_SKIP() << "this build does not stage tovctrl";
#endif
}

TEST(MakerLibraries, KvInfoIsLeftToTheHost) {
#if defined(VX_TEST_KVINFO_STAGED)
  GTEST_SKIP() << "this build stages kvinfo";
#else
  EXPECT_EQ(LoadSharedLibrary("kvinfo.dll"), nullptr);
#endif
}
