// Opens the driver's dialog through its messages; with a picture asked
// for, a watcher thread waits for the dialog's window, saves it and
// cancels it as the person's close box would; with a script, the script
// plays the person while the dialog runs.
#include "DialogShow.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "kit/pixerr.h"
#include "kit/pixmsg.h"
#include "ui/gui.h"
#include "ui/window.h"

namespace {

// How long the dialog may take to appear before the picture is given up.
constexpr auto kAppearLimit = std::chrono::milliseconds(std::chrono::seconds(60));

struct Watch {
  std::atomic<bool> stop{false};
  bool saved = false;
  std::string failure;
};

void Picture(Watch& watch, const std::vector<ui::WindowId> before,
             const std::filesystem::path& file) {
  const ui::WindowId dialog = ui::WaitForWindow(
      [&](ui::WindowId w) { return std::find(before.begin(), before.end(), w) == before.end(); },
      kAppearLimit, &watch.stop);
  if (dialog) {
    watch.saved = ui::SaveWindowImage(dialog, file.string());
    if (!watch.saved) watch.failure = "the picture could not be written to " + file.string();
    ui::CloseByUser(dialog);
    return;
  }
  if (!watch.stop.load()) watch.failure = "the dialog did not appear";
}

}  // namespace

bool PrepareDialogPicture(const DialogOptions& o, std::FILE* err) {
  if (!o.show || o.screenshot.empty()) return true;
  const char* mode = std::getenv("VX_UI");
  if (mode && std::string(mode) == "headless") {
    std::fprintf(err, "isisscan: --screenshot needs windows, and VX_UI=headless asks for none\n");
    return false;
  }
  // Without a display the picture is made on the toolkit's offscreen
  // platform.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  if (!ui::StartGui()) {
    std::fprintf(err, "isisscan: --screenshot: the window toolkit could not start\n");
    return false;
  }
  return true;
}

int ShowDriverDialog(IsisDriver& d, const DialogOptions& o, std::FILE* out, std::FILE* err) {
  Watch watch;
  std::thread watcher;
  if (!o.screenshot.empty())
    watcher = std::thread(Picture, std::ref(watch), ui::TopLevelWindows(), o.screenshot);
  else if (o.session)
    o.session->Play();
  else if (!ui::GuiRunning())
    std::fprintf(err, "isisscan: no display: the dialog is accepted as it opens\n");

  uint32_t flags = 0;
  const int32_t result =
      o.name.empty() ? d.Message(PIX_DRV_SET_DIALOG, 0, &flags)
                     : d.Message(PIX_DRV_SHOW_DIALOG, 0, const_cast<char*>(o.name.c_str()));
  if (watcher.joinable()) {
    watch.stop = true;
    watcher.join();
  }
  const int code = IsisError{PIX_DRV_SET_DIALOG, result}.Code();
  const bool refused = result != 0 && code != PIX_ERR_CANCEL;
  const int scripted = o.session ? o.session->Finish(refused) : 0;
  // A dialog the driver refused was never there to be pictured: its own
  // error says why.
  if (refused) {
    std::fprintf(err, "isisscan: the dialog was not shown (error %d)\n", code);
    return 1;
  }
  if (!o.screenshot.empty()) {
    if (!watch.saved) {
      std::fprintf(err, "isisscan: --screenshot: %s\n",
                   watch.failure.empty() ? "no dialog was shown" : watch.failure.c_str());
      return 1;
    }
    std::fprintf(out, "Dialog saved to %s\n", o.screenshot.c_str());
    return 0;
  }
  std::fprintf(out, result == 0 ? "Dialog accepted\n" : "Dialog cancelled\n");
  if (o.session) return scripted;
  return result == 0 ? 0 : 3;
}
