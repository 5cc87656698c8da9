// sticpl: opens a scanner's property sheet as the system's control panel
// does, and waits for the person; a script may play the person.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "sti/instance.h"
#include "sti/property_sheet.h"
#include "ui/dialog_template.h"
#include "ui/gui.h"
#include "ui/testing.h"

namespace {

constexpr const char* kUsage =
    "Usage: sticpl [--device NAME] [--script FILE [--screenshots DIR]]\n"
    "Show the property sheet of a scanner (default: the first listed) and\n"
    "wait until it is closed. With --script the script's lines play the\n"
    "person; --screenshots saves a picture of each window it meets.\n"
    "Exit status: 0 when the sheet was closed (OK or Cancel) and every\n"
    "script line passed, 1 when the sheet cannot be shown or a line failed,\n"
    "2 for a usage error.\n";

// One non-empty variable is enough; a variable set to nothing counts as unset. QT_QPA_PLATFORM is
// included because it can choose a Qt platform that needs no display server.
bool HasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

int Usage(const std::string& problem) {
  if (!problem.empty()) std::fprintf(stderr, "sticpl: %s\n", problem.c_str());
  std::fputs(kUsage, stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  ui::ScriptOptions options;
  std::string device;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    // The next argument is taken as the value whatever it looks like. An option at the end of the
    // line has none, fails this test and is reported below as incomplete.
    if ((arg == "--script" || arg == "--screenshots" || arg == "--device") && i + 1 < argc) {
      const std::string value = argv[++i];
      if (arg == "--device")
        device = value;
      else
        (arg == "--script" ? options.script : options.screenshots) = value;
      continue;
    }
    return Usage("unknown or incomplete argument " + arg);
  }
  if (!options.screenshots.empty() && options.script.empty()) return Usage("--screenshots needs --script");
  if (device.empty()) {
    std::unique_ptr<sti::Instance> instance = sti::Instance::Create(sti::kInstanceVersion);
    std::vector<sti::DeviceInfo> devices;
    // The order matters: the null test guards the call, and the list is looked at only after the
    // call succeeded. All three cases end with the same message.
    if (!instance || instance->GetDeviceList(&devices) != sti::Result::Ok || devices.empty()) {
      std::fprintf(stderr, "sticpl: no scanner is listed\n");
      return 1;
    }
    device = devices.front().internalName;
  }
  ui::ScriptSession script("sticpl", stderr);
  // Three ways to start: a script is prepared without asking for a display, otherwise a display
  // must be named, and only then is the toolkit started. The display test comes first so that its
  // absence gets a clear message.
  if (!options.script.empty()) {
    if (!script.Prepare(options)) return 1;
  } else if (!HasDisplay()) {
    std::fprintf(stderr, "sticpl: no display to show the property sheet on (DISPLAY is not set); "
                         "run it on a desktop or with --script FILE\n");
    return 2;
  } else if (!ui::StartGui()) {
    std::fprintf(stderr, "sticpl: the window toolkit could not start\n");
    return 2;
  }
  // Comes before the sheet is shown, because the call below returns only once the sheet is closed,
  // and the script is what closes it when no person is there.
  if (script.Prepared()) script.Play();
  std::string error;
  // A negative answer means the sheet could not be shown, and error says why. Zero and positive
  // answers both count as a closed sheet, so OK and Cancel give the same status.
  const intptr_t answer = sti::ShowDevicePropertySheet(device, 0, &error);
  if (answer < 0) std::fprintf(stderr, "sticpl: %s\n", error.c_str());
  int status = answer < 0 ? 1 : 0;
  if (script.Prepared()) {
    // The script is told whether the sheet failed. A non-zero result replaces the status, but a
    // zero one does not hide a failure: answer -1 with a result of 0 still exits with 1.
    const int played = script.Finish(answer < 0);
    if (played != 0) status = played;
  }
  // Reached after a failed sheet too, so the toolkit is stopped before either status is returned.
  ui::StopGui();
  return status;
}
