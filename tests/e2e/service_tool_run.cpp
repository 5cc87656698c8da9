/*
 * Builds shell commands that run the tool and isisscan without a display, and picks status, serial
 * number or saved pictures out of what they leave behind.
 */
#include "service_tool_run.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/folders.h"
#include "test_support.h"

namespace e2etool {

std::string Login(const std::string& code) { return "wait Password\ntype 1019 " + code + "\nclick 1\nwait 2200Tool\n"; }

Outcome RunToolScript(const std::string& script, const std::string& environment, const std::string& arguments,
                      const std::string& program) {
  // Each run overwrites the same file, so runs sharing a home folder must follow one another.
  const std::filesystem::path file = platform::VxHome() / "tool.script";
  vxtest::WriteFile(file, script);
  Outcome r;
  // kNoDisplay begins with env, which takes the NAME=value words of `environment` before starting
  // the program.
  r.status = vxtest::RunCommand(kNoDisplay + environment + " '" + program + "' --script '" + file.string() + "' " +
                                    arguments + " 2>&1",
                                &r.out);
  return r;
}

std::string ScreenshotsArgument(const std::filesystem::path& shots) {
  return shots.empty() ? "" : "--screenshots '" + shots.string() + "'";
}

bool ShotTaken(const std::filesystem::path& shots, const std::string& name) {
  // The iterator below would throw on a missing folder.
  if (!std::filesystem::is_directory(shots)) return false;
  for (const auto& e : std::filesystem::directory_iterator(shots))
    if (e.path().filename().string().find("-" + name + ".png") != std::string::npos) return true;
  return false;
}

std::string SerialOfIsisscan(const std::string& environment) {
  std::string info;
  // A failed run is recorded but doesn't stop the test.
  EXPECT_EQ(vxtest::RunCommand(kNoDisplay + environment + " '" + kIsisscan + "' --info 2>&1", &info), 0) << info;
  const size_t at = info.find("Serial number:");
  if (at == std::string::npos) return "?";
  // 14 is the length of "Serial number:".
  std::string serial = info.substr(info.find_first_not_of(' ', at + 14));
  return serial.substr(0, serial.find('\n'));
}

}  // namespace e2etool
