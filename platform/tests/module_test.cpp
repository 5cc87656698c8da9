// Loading modules by path and by bare name, and where bare names are found.
#include "platform/module.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <optional>

#include "platform_test_paths.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

// Loads small shared libraries and checks which copy was taken, by its path and by the number its
// export returns. Tests that search by bare name build a scratch tree, point VX_PREFIX at it and
// plant renamed copies of vxmod_b in its folders. The address passed as the loader decides the
// first folder searched: one inside vxmod_a stands for a call from that module, ProgramAddress for
// a call from the test program. The helpers change the environment and the working folder of the
// whole process, so these tests can't share a process in parallel.
const fs::path kModuleDir = VX_TEST_MODULE_DIR;
using AnswerFn = int (*)();

// An address inside the test program itself.
void ProgramMarker() {}
// Gives the search a loader that lies outside the module folder, so that folder isn't searched
// first.
const void* ProgramAddress() { return reinterpret_cast<const void*>(&ProgramMarker); }

// Points the staged tree somewhere else for the length of a test.
class PrefixOverride {
 public:
  explicit PrefixOverride(const fs::path& prefix) {
    // The old value is copied into a string because the setenv that follows may invalidate the
    // pointer from getenv.
    if (const char* old = getenv("VX_PREFIX")) old_ = old;
    setenv("VX_PREFIX", prefix.c_str(), 1);
  }
  ~PrefixOverride() {
    // An empty optional means the variable did not exist, so it is removed again rather than left
    // set to an empty value.
    if (old_)
      setenv("VX_PREFIX", old_->c_str(), 1);
    else
      unsetenv("VX_PREFIX");
  }

 private:
  std::optional<std::string> old_;
};

class WorkingFolder {
 public:
  // The current folder is read in the initializer list, before the body changes it. Relative paths
  // used while this object lives resolve against p.
  explicit WorkingFolder(const fs::path& p) : old_(fs::current_path()) { fs::current_path(p); }
  ~WorkingFolder() { fs::current_path(old_); }

 private:
  fs::path old_;
};

// A staged tree with all its search folders, empty.
struct ScratchStage {
  // Must stay the first member: the folder paths below are initialized from dir.path(), and
  // members are initialized in the order they are declared.
  vxtest::ScratchDir dir;
  fs::path programFolder = dir.path() / "ProgramFiles/Torvi Electronics/VX2200A";
  fs::path sharedFolder = dir.path() / "CommonFiles/Torvi Electronics";
  fs::path systemFolder = dir.path() / "System32";
  fs::path libFolder = dir.path() / "lib";
  // Creates the folders but does not set VX_PREFIX, so a test that wants them searched also needs
  // a PrefixOverride.
  ScratchStage() {
    for (const fs::path& p : {programFolder, sharedFolder, systemFolder, libFolder})
      fs::create_directories(p);
  }
};

// Copies a test module under another name, so that which copy was loaded
// shows in its answer and its path.
void Plant(const char* module, const fs::path& as) {
  fs::copy_file(kModuleDir / module, as, fs::copy_options::overwrite_existing);
}

// Returns -1 when the export is missing, which can't be mistaken for the 42 of vxmod_a or the 7 of
// vxmod_b.
int Answer(const Module& m) {
  auto fn = m.Function<AnswerFn>("ModuleAnswer");
  return fn ? fn() : -1;
}

}  // namespace

TEST(Module, LoadsByPathAndFindsExports) {
  std::string error;
  auto a = Module::LoadPath(kModuleDir / "vxmod_a.so", &error);
  ASSERT_TRUE(a) << error;
  EXPECT_EQ(a->Path(), kModuleDir / "vxmod_a.so");
  EXPECT_EQ(Answer(*a), 42);
  EXPECT_EQ(a->Symbol("ModuleExtra"), nullptr);
  EXPECT_EQ(a->Symbol("NoSuchExport"), nullptr);

  auto b = Module::LoadPath(kModuleDir / "vxmod_b.so");
  ASSERT_TRUE(b);
  EXPECT_EQ(Answer(*b), 7);
  EXPECT_NE(b->Symbol("ModuleExtra"), nullptr);
  // Each module answers with its own export, not the first one loaded.
  EXPECT_EQ(Answer(*a), 42);
}

TEST(Module, UnloadsWhenDestroyed) {
  const fs::path path = kModuleDir / "vxmod_b.so";
  {
    auto b = Module::LoadPath(path);
    ASSERT_TRUE(b);
    // RTLD_NOLOAD loads nothing: it gives a handle only if the library is already resident. Such a
    // handle holds a reference of its own, so without the dlclose the library would stay loaded
    // and the check after the block would fail.
    void* resident = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(resident, nullptr);
    if (resident) dlclose(resident);
  }
  void* resident = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  EXPECT_EQ(resident, nullptr);
  if (resident) dlclose(resident);
}

TEST(Module, LoadPathFailsWithAReason) {
  vxtest::ScratchDir dir;
  vxtest::WriteFile(dir.path() / "text.so", "not a library");
  // One file does not exist and the other exists but is no library. Both must fail with a message
  // that contains the file name.
  for (const fs::path& p : {dir.path() / "missing.so", dir.path() / "text.so"}) {
    std::string error;
    EXPECT_FALSE(Module::LoadPath(p, &error)) << p;
    EXPECT_NE(error.find(p.filename().string()), std::string::npos) << error;
  }
}

TEST(Module, RelativePathsAndNamesWithFoldersAreRefused) {
  // Every one of these would find a real library from the working folder or
  // from the loader's folder if it were let through.
  WorkingFolder cwd(kModuleDir);
  auto a = Module::LoadPath(kModuleDir / "vxmod_a.so");
  ASSERT_TRUE(a);
  const void* loader = a->Symbol("ModuleAnswer");

  std::string error;
  EXPECT_FALSE(Module::LoadPath("vxmod_a.so", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(Module::LoadPath("./vxmod_a.so"));

  // Climbs out of the working folder and back into it, so the name leads to the real vxmod_b.
  const std::string escape = "../" + kModuleDir.filename().string() + "/vxmod_b";
  // Proves that the file is there, so the refusal below comes from the form of the name and not
  // from a missing file.
  ASSERT_TRUE(fs::exists(kModuleDir / ModuleFileName(escape)));
  for (std::string name : {escape, std::string("./vxmod_b.dll"), kModuleDir.string() + "/vxmod_b",
                           std::string("sub\\vxmod_b.dll"), std::string(".."), std::string("")}) {
    // Cleared for each name, so a message left by the previous one can't satisfy the check.
    error.clear();
    EXPECT_FALSE(Module::LoadByName(name, loader, &error)) << name;
    EXPECT_FALSE(error.empty()) << name;
  }
}

// A .dll ending in any case becomes .so, and a name without an extension gets .so. Other
// extensions stay, and so does the case of the rest: "ZERUD.DLL" gives "ZERUD.so", while
// "qdx20.dllx" is unchanged because .dllx is not .dll.
TEST(Module, FileNamesOfBareNames) {
  const struct {
    const char* name;
    const char* file;
  } cases[] = {
      {"zerud.dll", "zerud.so"},       {"ZERUD.DLL", "ZERUD.so"},
      {"Zerud.Dll", "Zerud.so"},       {"zerud", "zerud.so"},
      {"TovVSRuva.so", "TovVSRuva.so"}, {"VX2200A.pxn", "VX2200A.pxn"},
      {"lib.v2.dll", "lib.v2.so"},     {"qdx20.dllx", "qdx20.dllx"},
  };
  for (const auto& c : cases) EXPECT_EQ(ModuleFileName(c.name), c.file) << c.name;
}

TEST(Module, PathOfTheProgramAndOfALibrary) {
  // The kernel keeps /proc/self/exe as a link to the running program, so the expected path doesn't
  // depend on how the test was started.
  EXPECT_EQ(ModulePathOf(ProgramAddress()), fs::read_symlink("/proc/self/exe"));
  auto a = Module::LoadPath(kModuleDir / "vxmod_a.so");
  ASSERT_TRUE(a);
  EXPECT_EQ(ModulePathOf(a->Symbol("ModuleAnswer")), kModuleDir / "vxmod_a.so");
  EXPECT_TRUE(ModulePathOf(nullptr).empty());
}

TEST(Module, TheModuleContainingAnAddressFindsItsOwnExports) {
  auto a = Module::LoadPath(kModuleDir / "vxmod_a.so");
  ASSERT_TRUE(a);
  const void* inside = a->Symbol("ModuleAnswer");
  auto same = Module::Containing(inside);
  ASSERT_TRUE(same);
  EXPECT_EQ(same->Path(), kModuleDir / "vxmod_a.so");
  // An equal address shows that the second handle refers to the same loaded library, not to
  // another copy.
  EXPECT_EQ(same->Symbol("ModuleAnswer"), inside);
  // Dropping the second handle leaves the library loaded for the first.
  same.reset();
  EXPECT_EQ(a->Symbol("ModuleAnswer"), inside);
  EXPECT_EQ(Module::Containing(ProgramAddress())->Path(), fs::read_symlink("/proc/self/exe"));
  EXPECT_FALSE(Module::Containing(nullptr));
}

TEST(Module, SearchFoldersStartWithTheLoaderFolder) {
  ScratchStage stage;
  PrefixOverride prefix(stage.dir.path());
  const fs::path programFolder = fs::read_symlink("/proc/self/exe").parent_path();
  // Expected order: the loader's folder, then the stage's program, shared, system and lib folders.
  const std::vector<fs::path> expected = {programFolder, stage.programFolder, stage.sharedFolder,
                                          stage.systemFolder, stage.libFolder};
  EXPECT_EQ(ModuleSearchFolders(ProgramAddress()), expected);

  // The loader's folder reached a second way (here as the stage's lib) is
  // searched once, first.
  fs::remove(stage.libFolder);
  // The empty lib folder had to be removed first, since a link can't be created over an existing
  // folder.
  fs::create_directory_symlink(kModuleDir, stage.libFolder);
  auto a = Module::LoadPath(kModuleDir / "vxmod_a.so");
  ASSERT_TRUE(a);
  // Four folders instead of five: lib now leads to the loader's folder, which already stands
  // first. The comparison uses the canonical path, in case kModuleDir itself goes through a link.
  const std::vector<fs::path> fromModule = {fs::canonical(kModuleDir), stage.programFolder,
                                            stage.sharedFolder, stage.systemFolder};
  EXPECT_EQ(ModuleSearchFolders(a->Symbol("ModuleAnswer")), fromModule);
}

TEST(Module, LoadByNameTakesTheFirstFolderThatHasIt) {
  ScratchStage stage;
  PrefixOverride prefix(stage.dir.path());
  auto a = Module::LoadPath(kModuleDir / "vxmod_a.so");
  ASSERT_TRUE(a);
  const void* inModule = a->Symbol("ModuleAnswer");

  // The same name in the stage and in the loader's folder: the loader's
  // folder wins; a loader elsewhere gets the stage's copy.
  Plant("vxmod_b.so", stage.libFolder / "vxmod_a.so");
  std::string error;
  // The stage's vxmod_a.so is really vxmod_b and would answer 7, so 42 proves that the copy beside
  // the loader was taken.
  auto own = Module::LoadByName("vxmod_a.dll", inModule, &error);
  ASSERT_TRUE(own) << error;
  EXPECT_EQ(Answer(*own), 42);
  auto staged = Module::LoadByName("VXMOD_A.dll", ProgramAddress(), &error);
  EXPECT_FALSE(staged) << "a name keeps its case";
  staged = Module::LoadByName("vxmod_a.dll", ProgramAddress(), &error);
  ASSERT_TRUE(staged) << error;
  EXPECT_EQ(staged->Path(), stage.libFolder / "vxmod_a.so");
  EXPECT_EQ(Answer(*staged), 7);

  // Among the stage's folders, the earlier one wins.
  Plant("vxmod_b.so", stage.systemFolder / "vxmod_c.so");
  // Both copies are the same module and give the same answer, so only the path can tell which
  // folder won.
  Plant("vxmod_b.so", stage.libFolder / "vxmod_c.so");
  auto c = Module::LoadByName("vxmod_c", ProgramAddress());
  ASSERT_TRUE(c);
  EXPECT_EQ(c->Path(), stage.systemFolder / "vxmod_c.so");
  Plant("vxmod_b.so", stage.programFolder / "vxmod_c.so");
  // The search runs before the assignment drops the old handle, so the system folder's copy is
  // still held here. The new copy in the program folder must win all the same.
  c = Module::LoadByName("vxmod_c", ProgramAddress());
  ASSERT_TRUE(c);
  EXPECT_EQ(c->Path(), stage.programFolder / "vxmod_c.so");

  EXPECT_FALSE(Module::LoadByName("vxmod_none.dll", ProgramAddress(), &error));
  // The message has to name the file that was looked for, with .so, rather than the .dll name that
  // was asked for.
  EXPECT_NE(error.find("vxmod_none.so"), std::string::npos) << error;
}

TEST(Module, ALibraryPlantedInTheWorkingFolderIsNeverLoaded) {
  ScratchStage stage;
  PrefixOverride prefix(stage.dir.path());
  vxtest::ScratchDir planted;
  Plant("vxmod_b.so", planted.path() / "vxmod_a.so");
  Plant("vxmod_b.so", planted.path() / "vxmod_d.so");
  WorkingFolder cwd(planted.path());

  auto a = Module::LoadPath(kModuleDir / "vxmod_a.so");
  ASSERT_TRUE(a);
  // The working folder holds a vxmod_a.so that would answer 7; the path and the 42 show that it
  // was passed over.
  auto found = Module::LoadByName("vxmod_a.dll", a->Symbol("ModuleAnswer"));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->Path(), kModuleDir / "vxmod_a.so");
  EXPECT_EQ(Answer(*found), 42);

  // vxmod_d exists only in the working folder, so a success for either loader would mean that this
  // folder was searched.
  EXPECT_FALSE(Module::LoadByName("vxmod_d.dll", ProgramAddress()));
  EXPECT_FALSE(Module::LoadByName("vxmod_d", a->Symbol("ModuleAnswer")));
}

TEST(Module, ARelativeStageIsNotSearched) {
  // A relative prefix would make the working folder part of the search.
  vxtest::ScratchDir planted;
  fs::create_directories(planted.path() / "stage/lib");
  Plant("vxmod_b.so", planted.path() / "stage/lib/vxmod_d.so");
  WorkingFolder cwd(planted.path());
  PrefixOverride prefix("stage");
  for (const fs::path& folder : ModuleSearchFolders(ProgramAddress()))
    EXPECT_TRUE(folder.is_absolute()) << folder;
  // If "stage" were joined to the working folder, stage/lib/vxmod_d.so would be found and this
  // load would succeed.
  EXPECT_FALSE(Module::LoadByName("vxmod_d", ProgramAddress()));
}
