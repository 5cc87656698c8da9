// The roller-replacement message as a user meets it: the watching process
// that rundll runs at logon shows it once the event service has seen a
// scanner whose rollers are due, and ends when told to.
#include <gtest/gtest.h>

#include <png.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "e2e_paths.h"
#include "platform/registry.h"
#include "test_support.h"

namespace roller_message_e2e_test {

namespace fs = std::filesystem;

const std::string kBin = std::string(VX_STAGE_DIR) + "/bin/";
// The test frame keeps its own windows headless; the watcher's pictures
// need the toolkit, on its offscreen platform.
const std::string kWithWindows = "env -u VX_UI QT_QPA_PLATFORM=offscreen ";

// The size of a PNG file; 0 x 0 when it cannot be read.
std::pair<unsigned, unsigned> PictureSize(const fs::path& file) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, file.c_str())) return {0, 0};
  const std::pair<unsigned, unsigned> size{image.width, image.height};
  png_image_free(&image);
  return size;
}

TEST(RollerMessageE2e, TheWatcherShowsTheDueMessageOnceTheServiceSawTheDeviceAndEndsOnShutdown) {
  vxtest::ScratchDir dir;
  const std::string d = dir.path().string();
  vxtest::WriteFile(dir.path() / "script", "wait VX-2200A Attention!\nshot roller\n");
  // The watcher starts first, as at logon: the message waits for the
  // service to read the counters.
  const std::string script =
      "set -e; cd '" + d + "'; mkfifo presses\n"
      "'" + kBin + "isisscan' --set-counter total 500000 > counter\n" +
      kWithWindows + "'" + kBin + "rundll' --script script --screenshots shots"
      " VX220SVC.dll,EntryPointUserMessage > watch 2>&1 & watch=$!\n"
      "sleep 1; [ -z \"$(ls shots 2>/dev/null)\" ] || echo 'shown before the service saw the device'\n"
      "'" + kBin + "stisvc' < presses > out 2> err & svc=$!\n"
      "exec 3> presses\n"
      "for i in $(seq 600); do [ -f shots/02-roller.png ] && break; sleep 0.1; done\n"
      "'" + kBin + "rundll' VX220SVC.dll,EntryPointUserMessageShutDown\n"
      "status=0; wait $watch || status=$?; echo \"watcher $status\"\n"
      "exec 3>&-; wait $svc\n";
  std::string output;
  ASSERT_EQ(vxtest::RunCommand(script + " 2>&1", &output), 0)
      << output << vxtest::ReadFile(dir.path() / "watch") << vxtest::ReadFile(dir.path() / "err");
  EXPECT_EQ(output, "watcher 0\n") << vxtest::ReadFile(dir.path() / "watch");
  // The dialog as it showed, and the script's shot of it: 245 x 138
  // dialog units of the 8-point font.
  const auto shown = PictureSize(dir.path() / "shots" / "01-VX_2200A_Attention_.png");
  EXPECT_EQ(shown, (std::pair<unsigned, unsigned>{368, 224}));
  EXPECT_EQ(PictureSize(dir.path() / "shots" / "02-roller.png"), shown);
  // The Run value that starts the watcher at logon.
  platform::RegKey run;
  ASSERT_EQ(platform::RegKey::Open(platform::Hive::LocalMachine,
                                   "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", false, run),
            platform::RegStatus::Ok);
  EXPECT_EQ(run.GetString("TORVI VX2200A SVC"), "rundll32.exe VX220SVC.dll,EntryPointUserMessage");
}

// EntryPointInst starts the watcher as the Run value says, through rundll;
// a second watcher of the same logon ends at once.
TEST(RollerMessageE2e, InstStartsTheWatcherThroughRundllAndASecondOneEndsAtOnce) {
  vxtest::ScratchDir dir;
  const std::string d = dir.path().string();
  // The watcher holds its one-per-logon mutex, whose handles hold a shared
  // lock on its file while it runs. The probe's own exclusive lock looks
  // like a handle to a process deciding whether the mutex exists, so it
  // probes under the mutex's guard, as such a process decides; before the
  // watcher made its file, nothing is held.
  const std::string script =
      "set -e; cd '" + d + "'\n"
      "m=\"$VX_HOME/run/mutex-VX220SVC_EntryPointUserMessage\"\n"
      "held() { [ -e \"$m.ref\" ] && ! flock -x \"$m.guard\" flock -n -x \"$m.ref\" true; }\n"
      "'" + kBin + "rundll' VX220SVC.dll,EntryPointInst\n"
      "for i in $(seq 600); do held && break; sleep 0.1; done\n"
      "held && echo watching\n"
      "timeout 60 '" + kBin + "rundll' VX220SVC.dll,EntryPointUserMessage && echo second\n"
      "'" + kBin + "rundll' VX220SVC.dll,EntryPointUserMessageShutDown\n"
      "for i in $(seq 600); do held || break; sleep 0.1; done\n"
      "held || echo ended\n";
  std::string output;
  ASSERT_EQ(vxtest::RunCommand(script + " 2>&1", &output), 0) << output;
  EXPECT_EQ(output, "watching\nsecond\nended\n");
}

// What rundll cannot call is refused.
TEST(RollerMessageE2e, RundllRefusesWhatItCannotCall) {
  struct Case {
    std::string arguments;
    int status;
    std::string says;
  } cases[] = {
      {"VX220SVC.dll,NoSuchEntry", 1, "rundll: Error in VX220SVC.dll: Missing entry: NoSuchEntry"},
      {"NOSUCH.dll,EntryPointInst", 1, "rundll: Error loading NOSUCH.dll"},
      {"../VX220SVC.dll,EntryPointInst", 1, "a library is a bare name or an absolute path"},
      {"VX220SVC.dll", 2, "not LIBRARY,ENTRY"},
      {"", 2, "LIBRARY,ENTRY is missing"},
      {"--screenshots x VX220SVC.dll,EntryPointUserMessageShutDown", 2, "--screenshots needs --script"},
  };
  for (const Case& c : cases) {
    std::string output;
    EXPECT_EQ(vxtest::RunCommand("'" + kBin + "rundll' " + c.arguments + " 2>&1", &output), c.status)
        << c.arguments << ": " << output;
    EXPECT_NE(output.find(c.says), std::string::npos) << c.arguments << ": " << output;
  }
}

}  // namespace roller_message_e2e_test
