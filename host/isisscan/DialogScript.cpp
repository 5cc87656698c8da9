// The script's thread waits for the driver's windows and works them
// through the window model, which hands each click to the dialog's own
// thread; a click that opens a dialog returns only when that dialog ends,
// so it runs on a thread of its own while the script answers the dialog.
#include "DialogScript.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <thread>

#include "ui/window.h"

namespace {

// How long a dialog may take to appear, and a click to come back once its
// dialog has ended.
constexpr auto kScriptWaitLimit = std::chrono::seconds(30);
constexpr auto kScriptPoll = std::chrono::milliseconds(10);
constexpr int kScriptCancel = 2;

// A control of the window or of a page inside it (the pages of a tabbed
// dialog are windows inside it); 0 when there is none.
ui::WindowId FindControl(ui::WindowId window, int id) {
  if (const ui::WindowId c = ui::GetDlgItem(window, id)) return c;
  for (ui::WindowId child : ui::GetChildren(window))
    if (ui::GetKind(child) == ui::ControlKind::Window)
      if (const ui::WindowId c = ui::GetDlgItem(child, id)) return c;
  return 0;
}

std::string DescribeControl(ui::WindowId control) {
  return "control " + std::to_string(ui::GetDlgCtrlID(control)) + " (\"" +
         ui::GetWindowText(control) + "\")";
}

}  // namespace

DialogScript::DialogScript()
    : started_(ShownNow()), before_(started_), boxesSeen_(ui::ShownMessageBoxes().size()) {}

std::set<ui::WindowId> DialogScript::ShownNow() {
  std::set<ui::WindowId> shown;
  for (ui::WindowId w : ui::TopLevelWindows())
    if (ui::IsShown(w)) shown.insert(w);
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
  ui::ClearMessageBoxes();
  if (failure) std::rethrow_exception(failure);
  if (openFailure) std::rethrow_exception(openFailure);
  return result;
}

ui::WindowId DialogScript::WaitForWindowWith(int id, const std::string& what) {
  const auto end = std::chrono::steady_clock::now() + kScriptWaitLimit;
  while (std::chrono::steady_clock::now() < end && !ended_.load()) {
    for (ui::WindowId w : ui::WindowOrder()) {
      if (!ui::IsShown(w) || before_.count(w) || !FindControl(w, id)) continue;
      before_ = ShownNow();
      return w;
    }
    std::this_thread::sleep_for(kScriptPoll);
  }
  throw ScriptFailure(ended_.load() ? "the driver ended the dialog before " + what + " appeared"
                                    : what + " did not appear");
}

ui::WindowId DialogScript::Control(ui::WindowId window, int id) {
  if (const ui::WindowId c = FindControl(window, id)) return c;
  throw ScriptFailure("the dialog \"" + ui::GetWindowText(window) + "\" has no control " +
                      std::to_string(id));
}

void DialogScript::Click(ui::WindowId control) {
  if (!ui::Click(control)) throw ScriptFailure("could not click " + DescribeControl(control));
}

void DialogScript::Type(ui::WindowId edit, const std::string& text) {
  if (!ui::TypeText(edit, text)) throw ScriptFailure("could not type into " + DescribeControl(edit));
}

void DialogScript::Choose(ui::WindowId list, int index) {
  if (!ui::SelectItem(list, index))
    throw ScriptFailure("could not choose item " + std::to_string(index) + " of " + DescribeControl(list));
}

ui::WindowId DialogScript::ClickOpening(ui::WindowId button, int id, const std::string& what) {
  if (!ui::IsShown(button) || !ui::IsWindowEnabled(button))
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
  ui::ScriptMessageBoxAnswers(answers);
}

std::vector<ui::MessageBoxRecord> DialogScript::NewBoxes() {
  std::vector<ui::MessageBoxRecord> all = ui::ShownMessageBoxes();
  std::vector<ui::MessageBoxRecord> fresh;
  if (all.size() > boxesSeen_) fresh.assign(all.begin() + static_cast<long>(boxesSeen_), all.end());
  boxesSeen_ = all.size();
  return fresh;
}

std::vector<std::string> DialogScript::Items(ui::WindowId list) {
  std::vector<std::string> texts;
  for (int i = 0; i < ui::GetItemCount(list); ++i)
    if (std::string text = ui::GetItemText(list, i); !text.empty()) texts.push_back(std::move(text));
  return texts;
}

// The newest first, as a person closes stacked dialogs. Windows without
// a Cancel button (the operation panel the settings dialog brings) go
// with their dialog.
void DialogScript::CancelWhatIsOpen() {
  for (ui::WindowId w : ui::WindowOrder()) {
    if (!ui::IsShown(w) || started_.count(w)) continue;
    if (const ui::WindowId cancel = ui::GetDlgItem(w, kScriptCancel)) ui::Click(cancel);
  }
  for (std::future<bool>& click : clicks_) click.wait_for(kScriptWaitLimit);
}
