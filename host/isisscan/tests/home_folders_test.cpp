// Which folder below VX_HOME cannot take a new file: named by its kind and
// path, the first in the driver's order, and the nearest existing folder
// above one that is still to be made.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "HomeFolders.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

TEST(HomeFolders, TheFirstFolderThatCannotTakeAFileIsNamed) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& home)> make;
    // What is said, with "HOME" for the home's path; empty: nothing.
    std::string said;
  };
  const Case cases[] = {
      {"every folder takes files", [](const fs::path&) {}, ""},
      {"folders not made yet", [](const fs::path& home) { fs::remove_all(home / "Windows"); }, ""},
      {"a file for the settings folder",
       [](const fs::path& home) {
         fs::remove_all(home / "Windows");
         vxtest::WriteFile(home / "Windows", "");
       },
       "the settings folder HOME/Windows cannot be written: it is not a folder"},
      {"the first of two in the driver's order",
       [](const fs::path& home) {
         fs::remove_all(home / "devices");
         vxtest::WriteFile(home / "devices", "");
         fs::remove_all(home / "AppData");
         vxtest::WriteFile(home / "AppData", "x");
       },
       "the settings folder HOME/AppData cannot be written: it is not a folder"},
      {"a file for the temporary folder",
       [](const fs::path& home) {
         fs::remove_all(home / "Temp");
         vxtest::WriteFile(home / "Temp", "");
       },
       "the temporary folder HOME/Temp cannot be written: it is not a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vxtest::ScratchDir home;
    for (const char* f : {"registry", "Windows", "AppData", "Temp", "devices", "run"})
      fs::create_directory(home.path() / f);
    c.make(home.path());
    ASSERT_EQ(setenv("VX_HOME", home.path().c_str(), 1), 0);
    std::string said = c.said;
    if (const size_t at = said.find("HOME"); at != std::string::npos)
      said.replace(at, 4, home.path().string());
    const std::optional<std::string> found = UnwritableHomeFolder();
    EXPECT_EQ(found.value_or(""), said);
  }
}

// A home whose folder is still to be made below a file: the file is named.
TEST(HomeFolders, AHomeToBeMadeNamesTheFileInItsWay) {
  vxtest::ScratchDir scratch;
  vxtest::WriteFile(scratch.path() / "file", "");
  const fs::path home = scratch.path() / "file" / "home";
  ASSERT_EQ(setenv("VX_HOME", home.c_str(), 1), 0);
  EXPECT_EQ(UnwritableHomeFolder().value_or(""),
            "the folder VX_HOME " + home.string() + " cannot be made: " +
                (scratch.path() / "file").string() + ": it is not a folder");
}

// A folder without write permission, for a user whom permissions bind.
TEST(HomeFolders, AFolderWithoutWritePermissionIsNamedWithTheReason) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  vxtest::ScratchDir home;
  fs::create_directory(home.path() / "registry");
  fs::create_directory(home.path() / "Windows");
  ASSERT_EQ(chmod((home.path() / "Windows").c_str(), 0500), 0);
  ASSERT_EQ(setenv("VX_HOME", home.path().c_str(), 1), 0);
  EXPECT_EQ(UnwritableHomeFolder().value_or(""),
            "the settings folder " + (home.path() / "Windows").string() +
                " cannot be written: Permission denied");
  chmod((home.path() / "Windows").c_str(), 0700);
}

}  // namespace
