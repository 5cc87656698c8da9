// The service tool run as a service person runs it, a script in the
// person's place: the programs, the login codes and the run itself, for
// every end-to-end test of the tool.
#pragma once

#include <filesystem>
#include <string>

#include "e2e_paths.h"

namespace e2etool {

// The program's codes are kept nowhere in clear: rotated by thirteen letters.
inline std::string Rot13(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>('a' + (c - 'a' + 13) % 26);
    if (c >= 'A' && c <= 'Z') c = static_cast<char>('A' + (c - 'A' + 13) % 26);
  }
  return s;
}

// Inline, so that a test file's own constants built from these are made
// after them.
inline const std::string kTool = std::string(VX_STAGE_DIR) + "/bin/2200Tool";
inline const std::string kIsisscan = std::string(VX_STAGE_DIR) + "/bin/isisscan";
// No screen: the tool runs its script under the offscreen platform.
inline const std::string kNoDisplay = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u VX_UI ";
// The service person's and the administrator's codes.
inline const std::string kService = Rot13("cybire");
inline const std::string kAdministrator = Rot13("QNAHS");

// The password dialog answered with `code`, up to the main dialog.
std::string Login(const std::string& code);

struct Outcome {
  int status = -1;
  std::string out;  // standard output and error
};

// Runs `program` with `script` (kept in the home folder) and no display;
// `environment` holds variables set for it ("NAME=value ..."), `arguments`
// goes after the script's.
Outcome RunToolScript(const std::string& script, const std::string& environment = "",
                      const std::string& arguments = "", const std::string& program = kTool);

// The argument that has the tool save its pictures into `shots`; none for
// an empty path.
std::string ScreenshotsArgument(const std::filesystem::path& shots);
// Whether the tool saved the picture its script named `name`.
bool ShotTaken(const std::filesystem::path& shots, const std::string& name);

// The serial number `isisscan --info` reads from the device ("?" when it
// names none); `environment` as for RunToolScript.
std::string SerialOfIsisscan(const std::string& environment = "");

}  // namespace e2etool
