// A test's script in code: its thread waits for the program's windows and
// works them through the window model, which hands each click to the
// dialog's own thread; a click that opens a dialog returns only when that
// dialog ends, so it runs on a thread of its own while the script answers
// the dialog.
#include "ui/testing.h"

#include <algorithm>
#include <exception>

namespace ui {
namespace {

// How long a dialog may take to appear, and a click to come back once its
// dialog has ended.
constexpr auto kScriptWaitLimit = std::chrono::seconds(30);
constexpr auto kScriptPoll = std::chrono::milliseconds(10);
constexpr int kScriptCancel = 2;

std::string DescribeControl(WindowId control) {
  return "control " + std::to_string(GetDlgCtrlID(control)) + " (\"" + GetWindowText(control) +
         "\")";
}

}  // namespace

WindowId FindControl(WindowId window, int id, bool hiddenPagesToo) {
  if (const WindowId c = GetDlgItem(window, id)) return c;
  for (WindowId child : GetChildren(window))
    if (GetKind(child) == ControlKind::Window && (hiddenPagesToo || IsShown(child)))
      if (const WindowId c = FindControl(child, id, hiddenPagesToo)) return c;
  return 0;
}

WindowId FrontWindow() {
  for (WindowId w : WindowOrder())
    if (IsShown(w)) return w;
  return 0;
}

WindowId WaitForWindow(const std::function<bool(WindowId)>& match, std::chrono::milliseconds limit,
                       const std::atomic<bool>* stop) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    for (WindowId w : WindowOrder())
      if (IsShown(w) && match(w)) return w;
    if ((stop && stop->load()) || std::chrono::steady_clock::now() >= end) return 0;
    std::this_thread::sleep_for(kScriptPoll);
  }
}

DialogScript::DialogScript()
    : started_(ShownNow()), before_(started_), boxesSeen_(ShownMessageBoxes().size()) {}

std::set<WindowId> DialogScript::ShownNow() {
  std::set<WindowId> shown;
  for (WindowId w : TopLevelWindows())
    if (IsShown(w)) shown.insert(w);
  return shown;
}

int32_t DialogScript::Run(const std::function<int32_t()>& open, const Script& script) {
  DialogScript s;
  std::exception_ptr failure;
  std::thread runner([&] {
    try {
      script(s);
    } catch (...) {
      failure = std::current_exception();
      s.CancelWhatIsOpen();
    }
  });
  int32_t result = 0;
  std::exception_ptr openFailure;
  try {
    result = open();
  } catch (...) {
    openFailure = std::current_exception();
  }
  s.ended_ = true;
  runner.join();
  // Answers the dialog did not ask for are not for the next boxes.
  ClearMessageBoxes();
  if (failure) std::rethrow_exception(failure);
  if (openFailure) std::rethrow_exception(openFailure);
  return result;
}

WindowId DialogScript::WaitForWindowWith(int id, const std::string& what) {
  const WindowId w = WaitForWindow(
      [&](WindowId w) { return !before_.count(w) && FindControl(w, id, true); },
      std::chrono::duration_cast<std::chrono::milliseconds>(kScriptWaitLimit), &ended_);
  if (w) {
    before_ = ShownNow();
    return w;
  }
  throw ScriptFailure(ended_.load() ? "the driver ended the dialog before " + what + " appeared"
                                    : what + " did not appear");
}

WindowId DialogScript::Control(WindowId window, int id) {
  if (const WindowId c = FindControl(window, id, true)) return c;
  throw ScriptFailure("the dialog \"" + GetWindowText(window) + "\" has no control " +
                      std::to_string(id));
}

void DialogScript::Click(WindowId control) {
  if (!ui::Click(control)) throw ScriptFailure("could not click " + DescribeControl(control));
}

void DialogScript::Type(WindowId edit, const std::string& text) {
  if (!TypeText(edit, text)) throw ScriptFailure("could not type into " + DescribeControl(edit));
}

void DialogScript::Choose(WindowId list, int index) {
  if (!SelectItem(list, index))
    throw ScriptFailure("could not choose item " + std::to_string(index) + " of " +
                        DescribeControl(list));
}

WindowId DialogScript::ClickOpening(WindowId button, int id, const std::string& what) {
  if (!IsShown(button) || !IsWindowEnabled(button))
    throw ScriptFailure("could not click " + DescribeControl(button));
  before_ = ShownNow();
  clicks_.push_back(std::async(std::launch::async, [button] { return ui::Click(button); }));
  return WaitForWindowWith(id, what);
}

void DialogScript::FinishOpened() {
  for (std::future<bool>& click : clicks_)
    if (click.wait_for(kScriptWaitLimit) != std::future_status::ready)
      throw ScriptFailure("a dialog's button did not come back after its dialog ended");
  clicks_.clear();
}

void DialogScript::Answer(const std::vector<ui::Answer>& answers) {
  ScriptMessageBoxAnswers(answers);
}

std::vector<MessageBoxRecord> DialogScript::NewBoxes() {
  std::vector<MessageBoxRecord> all = ShownMessageBoxes();
  std::vector<MessageBoxRecord> fresh;
  if (all.size() > boxesSeen_) fresh.assign(all.begin() + static_cast<long>(boxesSeen_), all.end());
  boxesSeen_ = all.size();
  return fresh;
}

std::vector<std::string> DialogScript::Items(WindowId list) {
  std::vector<std::string> texts;
  for (int i = 0; i < GetItemCount(list); ++i)
    if (std::string text = GetItemText(list, i); !text.empty()) texts.push_back(std::move(text));
  return texts;
}

// The newest first, as a person closes stacked dialogs. Windows without
// a Cancel button (the operation panel the settings dialog brings) go
// with their dialog.
void DialogScript::CancelWhatIsOpen() {
  for (WindowId w : WindowOrder()) {
    if (!IsShown(w) || started_.count(w)) continue;
    if (const WindowId cancel = GetDlgItem(w, kScriptCancel)) ui::Click(cancel);
  }
  for (std::future<bool>& click : clicks_) click.wait_for(kScriptWaitLimit);
}

}  // namespace ui
