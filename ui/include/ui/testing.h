// Acting as the person in front of a program's windows, and checking what
// a dialog shows: a test's own script in code (DialogScript), a script
// file played against any program of the project (ScriptPlayer, taken by
// a program's --script FILE [--screenshots DIR]), and the check of a
// dialog's layout every dialog test makes (CheckDialog). All of it works
// through the window model: headless, or with the toolkit on its
// offscreen platform where pictures are wanted.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "ui/messagebox.h"
#include "ui/window.h"

namespace ui {

// The script could not go on: a window that did not appear, a control
// that is missing or could not be used.
struct ScriptFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A control of the window or of a shown page or child dialog inside it
// (the windows among its children, at any depth), or of a hidden one too
// when asked; 0 when there is none.
WindowId FindControl(WindowId window, int id, bool hiddenPagesToo = false);

// The frontmost shown top-level window; 0 when none is shown.
WindowId FrontWindow();

// Waits up to `limit` for a shown top-level window that `match` accepts,
// the frontmost first; 0 when none came in time or `stop` turned true.
WindowId WaitForWindow(const std::function<bool(WindowId)>& match, std::chrono::milliseconds limit,
                       const std::atomic<bool>* stop = nullptr);

// --- A test's script in code, against a dialog the test opens: the dialog
// runs modally on the calling thread, where its program shows it, while
// the script on a thread of its own waits for its windows, clicks, types
// and chooses in them, answers its message boxes and reads what they
// said.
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
  WindowId WaitForWindowWith(int id, const std::string& what);

  // A control of `window` or of a page inside it; throws ScriptFailure
  // when there is none.
  static WindowId Control(WindowId window, int id);

  // Clicks, types and chooses as ui:: does; throws ScriptFailure naming
  // the control when it cannot be used.
  static void Click(WindowId control);
  static void Type(WindowId edit, const std::string& text);
  static void Choose(WindowId list, int index);

  // Clicks a button that opens a dialog over this one and returns that
  // dialog's window, holding a control `id`. The click returns when the
  // dialog has ended: FinishOpened waits for that.
  WindowId ClickOpening(WindowId button, int id, const std::string& what);
  void FinishOpened();

  // The program's next message boxes take these answers.
  static void Answer(const std::vector<ui::Answer>& answers);
  // The boxes the program showed since the run began (or since the last
  // call), in order.
  std::vector<MessageBoxRecord> NewBoxes();

  // The texts of a list's items, empty ones left out.
  static std::vector<std::string> Items(WindowId list);

 private:
  DialogScript();
  static std::set<WindowId> ShownNow();
  void CancelWhatIsOpen();

  std::atomic<bool> ended_{false};
  const std::set<WindowId> started_;  // shown before the run
  std::set<WindowId> before_;         // shown before the last wait
  size_t boxesSeen_ = 0;
  std::vector<std::future<bool>> clicks_;
};

// --- Script files. A line is a command and its words; blank lines and
// lines starting with '#' are comments:
//   wait CAPTION       a window of that caption in front and enabled; the
//                      lines after it act on it
//   type ID TEXT       click ID       dblclick ID       sysmenu ID
//   key KEY            Enter, Escape, Numpad0..Numpad9, Ctrl+KEY
//   choose ID N        command ID (the command the control sends, even
//                      when it is hidden)
//   expect ID [TEXT]   contains ID TEXT
//   shown ID   hidden ID   enabled ID   disabled ID   checked ID   unchecked ID
//   until ID [TEXT]    the front window shows ID (holding TEXT)
//   pause MS           shot NAME
struct ScriptStep {
  int line = 0;  // in the file, from 1
  std::string command;
  int id = 0;        // the control, for the commands that name one
  long number = 0;   // choose's item, pause's milliseconds
  std::string text;  // the rest of the line: a caption, a text, a key, a name
  bool hasText = false;
};

// Reads a script. False, with "line N: why" in `error`, for a line that is
// not a command or lacks what its command needs.
bool ParseScript(std::string_view script, std::vector<ScriptStep>& steps, std::string& error);

// A picture's file name: the order as two digits or more, a hyphen, the
// caption or shot name with every character but letters and digits as
// '_' ("untitled" for none), ".png".
std::string ScreenshotName(int order, std::string_view caption);

struct ScriptLimits {
  std::chrono::milliseconds window{std::chrono::seconds(60)};  // wait, and an action's return
  std::chrono::milliseconds until{std::chrono::seconds(300)};  // until
  std::chrono::milliseconds end{std::chrono::seconds(60)};  // the program's end after the last line
};

// How a played script went: passed, or the line that failed (0 for none:
// the program did not end after the last line) and why.
struct ScriptOutcome {
  bool passed = false;
  int line = 0;
  std::string message;
};

// Plays a script as the person on a thread of its own while the program
// runs: each action is posted as a person's and returns once the program
// has handled it or a new window has come in front. With a folder for
// pictures, every top-level window is saved once painted, and each shot.
// A line that fails is reported on `report` (when given) with its number,
// and every window the program opened since the start is cancelled so
// that the program can end. While it plays, message boxes and file
// dialogs that no listed answer takes are windows for it to answer.
class ScriptPlayer {
 public:
  ScriptPlayer(std::vector<ScriptStep> steps, std::filesystem::path pictures = {},
               ScriptLimits limits = {});
  ~ScriptPlayer();  // ends the play as Finish does
  ScriptPlayer(const ScriptPlayer&) = delete;
  ScriptPlayer& operator=(const ScriptPlayer&) = delete;

  // Before Start: a failing line is said on `report`, after `prefix`.
  void ReportTo(std::FILE* report, std::string prefix);
  // Before Start: called when the program has not ended `limits.end`
  // after the last line (or a failure), and again as long after its
  // windows were cancelled; a program's session ends the process there.
  void OnStuck(std::function<void()> stuck);

  // Starts playing, once.
  void Start();
  // The program has ended: a line still waiting fails, the play stops
  // and its outcome is returned.
  ScriptOutcome Finish();
  // Runs `program` on the calling thread while the script plays, and
  // returns the play's outcome.
  ScriptOutcome Play(const std::function<void()>& program);

  // The pictures saved so far, in order.
  std::vector<std::filesystem::path> Pictures() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
  std::thread thread_;
  bool finished_ = false;
};

// A program's --script FILE [--screenshots DIR]: reads the script,
// prepares the window layer (the toolkit on its offscreen platform when
// there is no display) and plays it while the program runs.
struct ScriptOptions {
  std::filesystem::path script;       // empty: no script
  std::filesystem::path screenshots;  // empty: no pictures
};

class ScriptSession {
 public:
  // `program` begins what is said on `err`.
  ScriptSession(std::string program, std::FILE* err);
  ~ScriptSession();
  // Reads the script and prepares the window layer. False, with the
  // reason on `err`, when the script cannot be read or has a bad line,
  // or pictures are asked for and cannot be made.
  bool Prepare(const ScriptOptions& options);
  bool Prepared() const { return player_ != nullptr; }
  // Starts playing, for the windows the program opens from now on.
  void Play();
  // The program's part is over: 0 when every line passed and the program
  // did not fail, else 1 (a failed line is already on `err`).
  int Finish(bool programFailed);

 private:
  std::string program_;
  std::FILE* err_;
  std::unique_ptr<ScriptPlayer> player_;
};

// --- The check every dialog test makes of a shown dialog: each visible
// control inside its dialog, none over another (frames, a spin beside
// its buddy and the pages and child dialogs over a tab or placeholder
// aside; pages and child dialogs are checked as dialogs of their own), a
// Tab key order that visits the visible, enabled tab stops as they stand
// among their siblings and reads along rows or down columns, never back
// up and to the left, and, with a file named, a picture of it as a PNG.
// The problems found, each a line; empty when there are none.
std::vector<std::string> CheckDialog(WindowId dialog, const std::filesystem::path& picture = {});

}  // namespace ui
