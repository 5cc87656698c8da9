// A driver dialog answered as a person would: the dialog runs modally on
// the calling thread, where the driver shows it, while a script on a
// thread of its own waits for its windows, clicks, types and chooses in
// them, answers the driver's message boxes and reads what they said.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <future>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "ui/messagebox.h"
#include "ui/window.h"

// The script could not go on: a window that did not appear, a control
// that is missing or could not be used.
struct ScriptFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class DialogScript {
 public:
  using Script = std::function<void(DialogScript&)>;

  // Runs `open`, which shows a dialog and returns when it has ended, on
  // this thread and `script` on another. When the script throws, every
  // dialog it left open is cancelled, and the exception is thrown on
  // here once `open` has returned. The result is `open`'s.
  static int32_t Run(const std::function<int32_t()>& open, const Script& script);

  // The newest shown top-level window that was not there when the last
  // such wait began (or the run started) and holds a control `id`.
  // Throws ScriptFailure, naming it `what`, when none comes in time or
  // the dialog ended first.
  ui::WindowId WaitForWindowWith(int id, const std::string& what);

  // A control of `window` or of a page inside it; throws ScriptFailure
  // when there is none.
  static ui::WindowId Control(ui::WindowId window, int id);

  // Clicks, types and chooses as ui:: does; throws ScriptFailure naming
  // the control when it cannot be used.
  static void Click(ui::WindowId control);
  static void Type(ui::WindowId edit, const std::string& text);
  static void Choose(ui::WindowId list, int index);

  // Clicks a button that opens a dialog over this one and returns that
  // dialog's window, holding a control `id`. The click returns when the
  // dialog has ended: FinishOpened waits for that.
  ui::WindowId ClickOpening(ui::WindowId button, int id, const std::string& what);
  void FinishOpened();

  // The driver's next message boxes take these answers.
  static void Answer(const std::vector<ui::Answer>& answers);
  // The boxes the driver showed since the run began (or since the last
  // call), in order.
  std::vector<ui::MessageBoxRecord> NewBoxes();

  // The texts of a list's items, empty ones left out.
  static std::vector<std::string> Items(ui::WindowId list);

 private:
  DialogScript();
  static std::set<ui::WindowId> ShownNow();
  void CancelWhatIsOpen();

  std::atomic<bool> ended_{false};
  const std::set<ui::WindowId> started_;  // shown before the run
  std::set<ui::WindowId> before_;         // shown before the last wait
  size_t boxesSeen_ = 0;
  std::vector<std::future<bool>> clicks_;
};
