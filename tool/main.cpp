// Entry of the service tool.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/version.h"
#include "ui/Login.h"
#include "ui/ToolApp.h"
#include "ui/device_events.h"
#include "ui/gui.h"
#include "ui/testing.h"

// The version the About box shows, read from the program's file.
#define VX_TOOL_VERSION "1.0.0"
// The version must stay a string literal, since main joins it to its neighbours in the --version
// text.
VX_VERSION_RESOURCE("040904b0", VX_VERSION_VALUE("040904b0", "FileVersion", VX_TOOL_VERSION));

namespace {

constexpr const char* kUsage =
    "usage: 2200Tool [--script FILE [--screenshots DIR]]\n"
    "       2200Tool --version\n";

// A variable set to an empty text counts as unset. QT_QPA_PLATFORM is enough alone, as Qt can run
// on a platform without a display server.
bool HasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

}  // namespace

// Returns 2 for bad usage or no usable display, 1 when a script cannot be prepared, and otherwise
// the application's or the script's status.
int main(int argc, char** argv) {
  ui::ScriptOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--version") {
      std::printf("2200Tool " VX_TOOL_VERSION "\n");
      return 0;
    }
    // An option given last, without its value, falls through to the usage text.
    if ((arg == "--script" || arg == "--screenshots") && i + 1 < argc) {
      (arg == "--script" ? options.script : options.screenshots) = argv[++i];
      continue;
    }
    std::fputs(kUsage, stderr);
    return 2;
  }
  // Checked after the loop, so the two options may come in either order.
  if (!options.screenshots.empty() && options.script.empty()) {
    std::fprintf(stderr, "2200Tool: --screenshots needs --script\n");
    return 2;
  }
  ui::ScriptSession script("2200Tool", stderr);
  if (!options.script.empty()) {
    if (!script.Prepare(options)) return 1;
  } else if (!HasDisplay()) {
    std::fprintf(stderr, "2200Tool: no display to show the service tool on (DISPLAY is not set); "
                         "run it on a desktop or with --script FILE\n");
    return 2;
  } else if (!ui::StartGui()) {
    std::fprintf(stderr, "2200Tool: the window toolkit could not start\n");
    return 2;
  }
  int status = kExitDone;
  // The scanner's arrivals reach the windows that wait for it.
  const uint64_t forwarding = ui::ForwardDeviceEvents();
  {
    // The inner block destroys the application before event forwarding and the toolkit are
    // stopped.
    CRuvaToolApp app;
    app.SetProgramPath(ProgramPathAsStarted(argv[0]));
    // Play comes first because InitInstance already returns the final status.
    if (script.Prepared()) script.Play();
    status = app.InitInstance();
  }
  ui::StopForwardingDeviceEvents(forwarding);
  if (script.Prepared()) {
    const int played = script.Finish(false);
    // A script status of 0 does not hide a failure of the application.
    if (played != 0) status = played;
  }
  ui::StopGui();
  return status;
}
