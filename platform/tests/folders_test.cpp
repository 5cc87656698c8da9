// VX_HOME folders, the staged tree and exclusive temporary files.
#include "platform/folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/keystate.h"
#include "platform/tempfile.h"

namespace fs = std::filesystem;
using namespace platform;

TEST(Folders, LiveBelowVxHomeAndTempIsPrivate) {
  fs::path home = VxHome();
  EXPECT_EQ(FolderPath(Folder::Registry), home / "registry");
  EXPECT_EQ(FolderText(Folder::Windows), (home / "Windows").string() + "/");
  fs::path temp = FolderPath(Folder::Temp);
  ASSERT_EQ(temp, home / "Temp");
  // Opens the folder to everyone on purpose. The next FolderPath call must set the mode back to
  // 0700, so it is not enough to set it when the folder is created.
  chmod(temp.c_str(), 0777);
  FolderPath(Folder::Temp);
  struct stat st {};
  ASSERT_EQ(stat(temp.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(Folders, StageRootIsTheTreeOfThisLibrary) {
  unsetenv("VX_PREFIX");
  EXPECT_TRUE(fs::is_directory(StageRoot() / "lib")) << StageRoot();
  EXPECT_TRUE(fs::is_directory(FolderPath(Folder::ProgramFiles) / "Torvi Electronics" / "VX2200A"));
  // Set after StageRoot has already been used in this process, so the folder lookup must notice
  // the change and not keep an earlier answer.
  setenv("VX_PREFIX", "/opt/elsewhere", 1);
  EXPECT_EQ(FolderPath(Folder::CommonFiles), fs::path("/opt/elsewhere/CommonFiles"));
  unsetenv("VX_PREFIX");
}

TEST(TempFiles, AreUniqueAndNeverFollowALink) {
  fs::path a = MakeTempFileName("Img");
  fs::path b = MakeTempFileName("Img");
  ASSERT_FALSE(a.empty());
  EXPECT_NE(a, b);
  EXPECT_EQ(a.parent_path(), FolderPath(Folder::Temp));
  EXPECT_EQ(a.filename().string().substr(0, 3), "Img");
  EXPECT_EQ(a.extension(), ".tmp");
  // Three characters of prefix, four hex digits and the four of ".tmp".
  EXPECT_EQ(a.filename().string().size(), 3u + 4u + 4u);

  // Every other name is taken by a link to a victim file: creation must
  // skip them all, never write through one.
  fs::path victim = FolderPath(Folder::Home) / "victim";
  { FILE* f = fopen(victim.c_str(), "w"); fputs("keep", f); fclose(f); }
  // Links take the 32768 odd values. The even ones stay free except 0, which CreateTempFile skips,
  // so a free name is always one or two steps away.
  for (unsigned i = 1; i < 0x10000; i += 2) {
    char name[16];
    snprintf(name, sizeof name, "Lnk%04X.tmp", i);
    symlink(victim.c_str(), (FolderPath(Folder::Temp) / name).c_str());
  }
  // The start value varies from call to call, so several rounds make it likely that some begin on
  // a link and have to step past it.
  for (int i = 0; i < 20; ++i) {
    TempFile t = CreateTempFile("Lnk");
    ASSERT_GE(t.fd, 0);
    EXPECT_FALSE(fs::is_symlink(t.path));
    close(t.fd);
  }
  // Still the four bytes of "keep".
  EXPECT_EQ(fs::file_size(victim), 4u);
}

TEST(Clock, DelaysScaleButNeverVanish) {
  // The tests after this one in the same process keep the scale they had.
  struct Restore {
    // The destructor puts the scale back however the test is left.
    double scale = DelayScale();
    ~Restore() { SetDelayScale(scale); }
  } restore;
  SetDelayScale(0.001);
  EXPECT_EQ(ScaledDelay(5000), 5u);
  // 100 * 0.001 is 0.1, which is raised to 1 so that a real delay does not turn into none. Zero
  // stays zero, and the largest value passes through unscaled.
  EXPECT_EQ(ScaledDelay(100), 1u);
  EXPECT_EQ(ScaledDelay(0), 0u);
  EXPECT_EQ(ScaledDelay(0xFFFFFFFF), 0xFFFFFFFFu);
  SetDelayScale(1);
  EXPECT_EQ(ScaledDelay(5000), 5000u);
  EXPECT_EQ(PerformanceFrequency(), 1000000000);
  LocalTime t = NowLocal();
  EXPECT_GE(t.year, 2024);
  EXPECT_LE(t.milliseconds, 999);
}

TEST(KeyState, SetByTestsOrNamedInTheEnvironment) {
  EXPECT_FALSE(IsKeyDown(Key::Shift));
  SetKeyDown(Key::Shift, true);
  EXPECT_TRUE(IsKeyDown(Key::Shift));
  SetKeyDown(Key::Shift, false);
  EXPECT_FALSE(IsKeyDown(Key::Shift));
  // The variable is set after earlier IsKeyDown calls and must still take effect. Keys it does not
  // name, such as Alt, stay up.
  setenv("VX_KEYS", "ctrl,home", 1);
  EXPECT_TRUE(IsKeyDown(Key::Control));
  EXPECT_TRUE(IsKeyDown(Key::Home));
  EXPECT_FALSE(IsKeyDown(Key::Alt));
  unsetenv("VX_KEYS");
}
