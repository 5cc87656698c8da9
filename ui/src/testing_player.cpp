// The script player. Its thread reads the program's windows through the
// model and acts on them as a person does; an action runs on a thread of
// its own, because a click that opens a modal dialog comes back only when
// that dialog ends, while the player goes on as soon as the program has
// handled it or a new window has come in front. A window is taken as
// painted once its thread has run every message queued for it before: a
// message sent to it waits behind them in the same queue.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "ui/dialog.h"
#include "ui/gui.h"
#include "ui/input.h"
#include "ui/messagebox.h"
#include "ui/testing.h"

namespace ui {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto kPoll = std::chrono::milliseconds(10);
// A window whose thread does not take the player's message in this time
// is pictured as it stands.
constexpr auto kPaintLimit = std::chrono::seconds(5);
// The message no window procedure acts on; sent to learn that a window's
// thread has run what was queued before it.
constexpr uint32_t kMsgNothing = 0;
constexpr int kLargestId = 0xFFFF;

// Commands and what follows their name.
enum class Takes { Caption, Id, IdText, IdMaybeText, IdNumber, Number, Key, Name };
const std::map<std::string, Takes, std::less<>> kCommands = {
    {"wait", Takes::Caption},    {"type", Takes::IdMaybeText},  {"click", Takes::Id},
    {"dblclick", Takes::Id},     {"key", Takes::Key},           {"sysmenu", Takes::Id},
    {"choose", Takes::IdNumber}, {"command", Takes::Id},        {"expect", Takes::IdMaybeText},
    {"contains", Takes::IdText}, {"shown", Takes::Id},          {"hidden", Takes::Id},
    {"enabled", Takes::Id},      {"disabled", Takes::Id},       {"checked", Takes::Id},
    {"unchecked", Takes::Id},    {"until", Takes::IdMaybeText}, {"pause", Takes::Number},
    {"shot", Takes::Name},
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// The first word of `rest`, taken off it with the blanks after it.
std::string_view TakeWord(std::string_view& rest) {
  size_t end = 0;
  while (end < rest.size() && !IsBlank(rest[end])) ++end;
  const std::string_view word = rest.substr(0, end);
  rest = Trimmed(rest.substr(end));
  return word;
}

bool Number(std::string_view word, long min, long max, long& out) {
  long value = 0;
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (word.empty() || ec != std::errc() || end != word.data() + word.size() || value < min ||
      value > max)
    return false;
  out = value;
  return true;
}

std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

// What a control holds: a list's chosen item, else its text.
std::string Holding(WindowId control) {
  const std::optional<ControlKind> kind = GetKind(control);
  if (kind == ControlKind::ComboBox || kind == ControlKind::ListBox || kind == ControlKind::Tab) {
    const int chosen = GetCurSel(control);
    return chosen >= 0 ? GetItemText(control, chosen) : std::string();
  }
  return GetWindowText(control);
}

bool HoldsSome(WindowId control, std::string_view text) {
  if (Holding(control).find(text) != std::string::npos) return true;
  for (const std::string& item : GetItems(control))
    if (item.find(text) != std::string::npos) return true;
  return false;
}

uintptr_t CommandWord(uint16_t notification, int id) {
  return (static_cast<uintptr_t>(notification) << 16) | static_cast<uint16_t>(id);
}

// Runs `work` on a thread of its own, which nobody waits for: a send to a
// window whose thread stopped taking messages comes back only when the
// window goes.
std::shared_future<bool> Detached(std::function<bool()> work) {
  auto promise = std::make_shared<std::promise<bool>>();
  std::shared_future<bool> result = promise->get_future().share();
  std::thread([promise, work = std::move(work)] { promise->set_value(work()); }).detach();
  return result;
}

bool Ready(const std::shared_future<bool>& f) {
  return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

}  // namespace

bool ParseScript(std::string_view script, std::vector<ScriptStep>& steps, std::string& error) {
  steps.clear();
  int number = 0;
  while (!script.empty() || number == 0) {
    const size_t eol = script.find('\n');
    std::string_view line = Trimmed(script.substr(0, eol));
    script = eol == std::string_view::npos ? std::string_view() : script.substr(eol + 1);
    ++number;
    if (line.empty() || line.front() == '#') continue;
    const auto fail = [&](const std::string& why) {
      error = "line " + std::to_string(number) + ": " + why;
      return false;
    };
    ScriptStep step;
    step.line = number;
    step.command = std::string(TakeWord(line));
    const auto found = kCommands.find(step.command);
    if (found == kCommands.end()) return fail("no command " + Quoted(step.command));
    const Takes takes = found->second;
    const bool id = takes == Takes::Id || takes == Takes::IdText || takes == Takes::IdMaybeText ||
                    takes == Takes::IdNumber;
    if (id) {
      long value = 0;
      const std::string_view word = TakeWord(line);
      if (!Number(word, 0, kLargestId, value))
        return fail(step.command + " takes a control id (0 to 65535), not " + Quoted(word));
      step.id = static_cast<int>(value);
    }
    if (takes == Takes::IdNumber || takes == Takes::Number) {
      const std::string_view word = TakeWord(line);
      if (!Number(word, 0, takes == Takes::Number ? 3600000 : 0x7FFF, step.number))
        return fail(step.command +
                    (takes == Takes::Number ? " takes milliseconds (0 to 3600000)"
                                            : " takes an item's index (from 0)") +
                    ", not " + Quoted(word));
    }
    step.text = std::string(line);
    step.hasText = !line.empty();
    const bool needsText = takes == Takes::Caption || takes == Takes::IdText ||
                           takes == Takes::Key || takes == Takes::Name;
    if (needsText && !step.hasText) {
      const char* what = takes == Takes::Caption ? "a window's caption"
                         : takes == Takes::Key   ? "a key"
                         : takes == Takes::Name  ? "a name"
                                                 : "a text";
      return fail(step.command + " needs " + what);
    }
    const bool endsThere = takes == Takes::Id || takes == Takes::IdNumber || takes == Takes::Number;
    if (endsThere && step.hasText)
      return fail("more than " + step.command + " takes: " + Quoted(line));
    if (takes == Takes::Key && !ParseKey(step.text))
      return fail("no key " + Quoted(step.text) + " (Enter, Escape, Numpad0 to Numpad9, Ctrl+...)");
    steps.push_back(std::move(step));
  }
  return true;
}

std::string ScreenshotName(int order, std::string_view caption) {
  char number[16];
  std::snprintf(number, sizeof number, "%02d-", order);
  std::string name = number;
  if (caption.empty()) caption = "untitled";
  for (char c : caption) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name + ".png";
}

struct ScriptPlayer::State {
  std::vector<ScriptStep> steps;
  fs::path pictures;
  ScriptLimits limits;
  std::FILE* report = nullptr;
  std::string prefix;
  std::function<void()> stuck;

  std::atomic<bool> ended{false};  // the program has ended
  bool boxesWereWindows = false;   // before the play made them windows
  std::mutex lock;
  std::condition_variable endedCv;
  ScriptOutcome outcome;

  // The player's own thread alone uses these, but for `saved`.
  std::set<WindowId> started;  // shown before the play
  WindowId current = 0;        // the window the lines act on
  int order = 0;
  std::set<WindowId> pictured;
  std::map<WindowId, std::pair<std::shared_future<bool>, Clock::time_point>> painting;
  mutable std::mutex savedLock;
  std::vector<fs::path> saved;

  void Run();
  void Perform(const ScriptStep& step);
  WindowId Target();
  WindowId Control(const ScriptStep& step, bool hiddenToo);
  void Act(const std::string& what, std::function<bool()> action);
  void Settle(WindowId window);
  void Press(const std::string& key);
  void Sleep(std::chrono::milliseconds time);
  bool WaitEnded(std::chrono::milliseconds limit);
  void TakePictures();
  void PictureNow(WindowId window);
  bool Save(WindowId window, std::string_view name);
  void CancelWhatIsOpen();
  void Fail(int line, const std::string& message);
};

void ScriptPlayer::State::Fail(int line, const std::string& message) {
  {
    std::lock_guard guard(lock);
    outcome = {false, line, message};
  }
  if (report) {
    if (line)
      std::fprintf(report, "%sline %d: %s\n", prefix.c_str(), line, message.c_str());
    else
      std::fprintf(report, "%s%s\n", prefix.c_str(), message.c_str());
    std::fflush(report);
  }
}

void ScriptPlayer::State::Run() {
  bool passed = true;
  for (const ScriptStep& step : steps) {
    try {
      Perform(step);
      TakePictures();
    } catch (const ScriptFailure& e) {
      Fail(step.line, e.what());
      passed = false;
      break;
    }
  }
  if (passed) {
    std::lock_guard guard(lock);
    outcome = {true, 0, {}};
  } else {
    CancelWhatIsOpen();
  }
  if (WaitEnded(limits.end)) return;
  const long ms = static_cast<long>(limits.end.count());
  const std::string time =
      ms % 1000 ? std::to_string(ms) + " ms" : std::to_string(ms / 1000) + " s";
  if (passed) Fail(0, "the program still runs " + time + " after the script's last line");
  CancelWhatIsOpen();
  if (!WaitEnded(limits.end) && stuck) stuck();
}

bool ScriptPlayer::State::WaitEnded(std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  while (!ended.load()) {
    if (Clock::now() >= end) return false;
    TakePictures();
    std::unique_lock guard(lock);
    endedCv.wait_for(guard, kPoll, [&] { return ended.load(); });
  }
  return true;
}

void ScriptPlayer::State::Sleep(std::chrono::milliseconds time) {
  const auto end = Clock::now() + time;
  while (Clock::now() < end && !ended.load()) {
    TakePictures();
    std::this_thread::sleep_for(std::min<Clock::duration>(kPoll, end - Clock::now()));
  }
}

WindowId ScriptPlayer::State::Target() {
  if (current) {
    if (IsWindow(current)) return current;
    throw ScriptFailure("the window the lines act on has gone");
  }
  if (const WindowId front = FrontWindow()) return front;
  throw ScriptFailure("no window is shown");
}

WindowId ScriptPlayer::State::Control(const ScriptStep& step, bool hiddenToo) {
  const WindowId target = Target();
  WindowId c = FindControl(target, step.id);
  if (!c && hiddenToo) c = FindControl(target, step.id, true);
  if (!c)
    throw ScriptFailure("the window " + Quoted(GetWindowText(target)) + " has no control " +
                        std::to_string(step.id));
  return c;
}

// The action goes to a thread of its own; it is done when the program
// has handled it, or when a window that was not shown before has come in
// front (the action may be waiting for that window's dialog to end).
void ScriptPlayer::State::Act(const std::string& what, std::function<bool()> action) {
  std::set<WindowId> before;
  for (WindowId w : TopLevelWindows())
    if (IsShown(w)) before.insert(w);
  const WindowId target = Target();
  const std::shared_future<bool> done = Detached(std::move(action));
  const auto end = Clock::now() + limits.window;
  for (;;) {
    if (Ready(done)) {
      if (!done.get()) throw ScriptFailure("could not " + what);
      Settle(target);
      return;
    }
    const WindowId front = FrontWindow();
    if (front && !before.count(front)) return;
    if (ended.load()) return;
    if (Clock::now() >= end) throw ScriptFailure("the program did not handle " + what);
    TakePictures();
    std::this_thread::sleep_for(kPoll);
  }
}

// Waits until the window's thread has run what the action queued for it.
void ScriptPlayer::State::Settle(WindowId window) {
  if (!IsWindow(window)) return;
  const std::shared_future<bool> settled = Detached([window] {
    SendMessage(window, kMsgNothing);
    return true;
  });
  const auto end = Clock::now() + limits.window;
  while (!Ready(settled) && !ended.load() && Clock::now() < end) std::this_thread::sleep_for(kPoll);
}

// A key goes where a person's would: to the control with the focus in
// the window, else to the window (a dialog takes Enter and Escape there).
void ScriptPlayer::State::Press(const std::string& key) {
  const WindowId target = Target();
  const KeyStroke stroke = *ParseKey(key);
  Act("press " + key + " in " + Quoted(GetWindowText(target)),
      [target, stroke] { return PressKey(target, stroke); });
}

void ScriptPlayer::State::Perform(const ScriptStep& s) {
  const std::string& c = s.command;
  const std::string control = "control " + std::to_string(s.id);
  if (c == "wait") {
    const WindowId w = WaitForWindow(
        [&](WindowId w) {
          return w == FrontWindow() && IsWindowEnabled(w) && !IsDialogEnding(w) &&
                 GetWindowText(w) == s.text;
        },
        limits.window, &ended);
    if (!w)
      throw ScriptFailure(ended.load() ? "the program ended before a window " + Quoted(s.text) +
                                             " came in front"
                                       : "no window " + Quoted(s.text) + " came in front");
    current = w;
    // A window back in front after a message box it showed ends may still
    // be in the handler that showed the box: what the script reads next is
    // what that handler leaves.
    Settle(w);
    PictureNow(w);
  } else if (c == "type") {
    const WindowId w = Control(s, false);
    Act("type into " + control, [w, text = s.text] { return TypeText(w, text); });
  } else if (c == "click") {
    const WindowId w = Control(s, false);
    Act("click " + control, [w] { return ui::Click(w); });
  } else if (c == "choose") {
    const WindowId w = Control(s, false);
    const int item = static_cast<int>(s.number);
    Act("choose item " + std::to_string(item) + " of " + control,
        [w, item] { return SelectItem(w, item); });
  } else if (c == "command") {
    const WindowId w = Control(s, true);
    const WindowId parent = GetParent(w);
    Act("send the command of " + control, [w, parent, id = s.id] {
      SendMessage(parent, kMsgCommand, CommandWord(kNotifyClicked, id), static_cast<intptr_t>(w));
      return true;
    });
  } else if (c == "key") {
    Press(s.text);
  } else if (c == "dblclick") {
    const WindowId w = Control(s, false);
    const Rect r = GetWindowRect(w).value_or(Rect{});
    const Point middle{r.Width() / 2, r.Height() / 2};
    Act("double-click " + control, [w, middle] { return DoubleClick(w, middle); });
  } else if (c == "sysmenu") {
    const WindowId target = Target();
    const uint32_t entry = static_cast<uint32_t>(s.id);
    Act("choose entry " + std::to_string(s.id) + " of the system menu of " + Quoted(GetWindowText(target)),
        [target, entry] { return ChooseSystemMenu(target, entry); });
  } else if (c == "expect") {
    const WindowId w = Control(s, true);
    if (s.hasText && Holding(w) != s.text)
      throw ScriptFailure(control + " holds " + Quoted(Holding(w)) + ", not " + Quoted(s.text));
  } else if (c == "contains") {
    const WindowId w = Control(s, true);
    if (!HoldsSome(w, s.text))
      throw ScriptFailure(control + " (" + Quoted(Holding(w)) + ") holds nothing with " +
                          Quoted(s.text));
  } else if (c == "shown" || c == "hidden") {
    if (IsWindowVisible(Control(s, true)) != (c == "shown"))
      throw ScriptFailure(control + " is " + (c == "shown" ? "hidden" : "shown"));
  } else if (c == "enabled" || c == "disabled") {
    if (IsWindowEnabled(Control(s, true)) != (c == "enabled"))
      throw ScriptFailure(control + " is " + (c == "enabled" ? "disabled" : "enabled"));
  } else if (c == "checked" || c == "unchecked") {
    const int check = GetCheck(Control(s, true));
    if ((check == 1) != (c == "checked"))
      throw ScriptFailure(control + " is " + (check == 1 ? "checked" : "not checked"));
  } else if (c == "until") {
    const WindowId w = WaitForWindow(
        [&](WindowId w) {
          if (w != FrontWindow() || IsDialogEnding(w)) return false;
          const WindowId found = FindControl(w, s.id);
          return found && IsWindowVisible(found) && (!s.hasText || HoldsSome(found, s.text));
        },
        limits.until, &ended);
    if (!w)
      throw ScriptFailure("the window in front did not show " + control +
                          (s.hasText ? " holding " + Quoted(s.text) : std::string()));
    current = w;
    PictureNow(w);
  } else if (c == "pause") {
    Sleep(std::chrono::milliseconds(s.number));
  } else if (c == "shot") {
    if (pictures.empty()) return;
    const WindowId w = Target();
    PictureNow(w);
    Settle(w);
    if (!Save(w, s.text))
      throw ScriptFailure("no picture of " + Quoted(GetWindowText(w)) + " could be saved");
  }
}

bool ScriptPlayer::State::Save(WindowId window, std::string_view name) {
  const fs::path file = pictures / ScreenshotName(order + 1, name);
  if (!SaveWindowImage(window, file.string())) return false;
  ++order;
  std::lock_guard guard(savedLock);
  saved.push_back(file);
  return true;
}

// A window the lines now act on is pictured before they do.
void ScriptPlayer::State::PictureNow(WindowId window) {
  if (pictures.empty() || pictured.count(window)) return;
  Settle(window);
  if (IsShown(window) && Save(window, GetWindowText(window))) {
    pictured.insert(window);
    painting.erase(window);
  }
}

// Every shown top-level window once, the oldest first, once its thread
// has run what was queued for it when it was first seen.
void ScriptPlayer::State::TakePictures() {
  if (pictures.empty()) return;
  std::vector<WindowId> order = WindowOrder();
  std::reverse(order.begin(), order.end());
  for (WindowId w : order) {
    if (!IsShown(w) || pictured.count(w)) continue;
    auto p = painting.find(w);
    if (p == painting.end()) {
      painting[w] = {Detached([w] {
                       SendMessage(w, kMsgNothing);
                       return true;
                     }),
                     Clock::now()};
      continue;
    }
    if (!Ready(p->second.first) && Clock::now() - p->second.second < kPaintLimit) continue;
    if (Save(w, GetWindowText(w))) {
      pictured.insert(w);
      painting.erase(p);
    }
  }
  for (auto p = painting.begin(); p != painting.end();)
    p = IsWindow(p->first) ? std::next(p) : painting.erase(p);
}

// The newest first, as a person closes stacked windows: Cancel where
// there is one, else the close box. What was shown before the play stays.
void ScriptPlayer::State::CancelWhatIsOpen() {
  for (WindowId w : WindowOrder()) {
    if (!IsShown(w) || started.count(w) || IsDialogEnding(w)) continue;
    const WindowId cancel = GetDlgItem(w, kIdCancel);
    if (cancel && IsWindowVisible(cancel) && IsWindowEnabled(cancel))
      Detached([cancel] { return ui::Click(cancel); });
    else
      CloseByUser(w);
  }
}

ScriptPlayer::ScriptPlayer(std::vector<ScriptStep> steps, fs::path pictures, ScriptLimits limits)
    : state_(std::make_shared<State>()) {
  state_->steps = std::move(steps);
  state_->pictures = std::move(pictures);
  state_->limits = limits;
}

ScriptPlayer::~ScriptPlayer() { Finish(); }

void ScriptPlayer::ReportTo(std::FILE* report, std::string prefix) {
  state_->report = report;
  state_->prefix = std::move(prefix);
}

void ScriptPlayer::OnStuck(std::function<void()> stuck) { state_->stuck = std::move(stuck); }

void ScriptPlayer::Start() {
  if (thread_.joinable() || finished_) return;
  // Taken here, before the program goes on to open its windows.
  for (WindowId w : TopLevelWindows())
    if (IsShown(w)) state_->started.insert(w);
  // The boxes nothing listed answers are the script's to answer.
  state_->boxesWereWindows = BoxesAreWindows();
  SetBoxesShownAsWindows(true);
  thread_ = std::thread([state = state_] { state->Run(); });
}

ScriptOutcome ScriptPlayer::Finish() {
  {
    std::lock_guard guard(state_->lock);
    state_->ended = true;
  }
  state_->endedCv.notify_all();
  if (thread_.joinable()) {
    thread_.join();
    SetBoxesShownAsWindows(state_->boxesWereWindows);
  }
  finished_ = true;
  std::lock_guard guard(state_->lock);
  return state_->outcome;
}

ScriptOutcome ScriptPlayer::Play(const std::function<void()>& program) {
  Start();
  program();
  return Finish();
}

std::vector<fs::path> ScriptPlayer::Pictures() const {
  std::lock_guard guard(state_->savedLock);
  return state_->saved;
}

ScriptSession::ScriptSession(std::string program, std::FILE* err)
    : program_(std::move(program)), err_(err) {}

ScriptSession::~ScriptSession() = default;

bool ScriptSession::Prepare(const ScriptOptions& options) {
  std::ifstream in(options.script, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  if (!in) {
    std::fprintf(err_, "%s: the script %s cannot be read\n", program_.c_str(),
                 options.script.c_str());
    return false;
  }
  std::vector<ScriptStep> steps;
  std::string error;
  if (!ParseScript(text.str(), steps, error)) {
    std::fprintf(err_, "%s: script %s, %s\n", program_.c_str(), options.script.c_str(),
                 error.c_str());
    return false;
  }
  if (!options.screenshots.empty()) {
    std::error_code ec;
    fs::create_directories(options.screenshots, ec);
    if (!fs::is_directory(options.screenshots, ec)) {
      std::fprintf(err_, "%s: --screenshots: the folder %s cannot be made\n", program_.c_str(),
                   options.screenshots.c_str());
      return false;
    }
  }
  const char* mode = std::getenv("VX_UI");
  const bool headless = mode && std::string(mode) == "headless";
  if (headless && !options.screenshots.empty()) {
    std::fprintf(err_, "%s: --screenshots needs windows, and VX_UI=headless asks for none\n",
                 program_.c_str());
    return false;
  }
  if (!headless) {
    // Without a display the script's person acts on the toolkit's
    // offscreen platform.
    const auto set = [](const char* variable) {
      const char* value = std::getenv(variable);
      return value && *value;
    };
    if (!set("DISPLAY") && !set("WAYLAND_DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (!StartGui() && !options.screenshots.empty()) {
      std::fprintf(err_, "%s: --screenshots: the window toolkit could not start\n",
                   program_.c_str());
      return false;
    }
  }
  player_ = std::make_unique<ScriptPlayer>(std::move(steps), options.screenshots);
  player_->ReportTo(err_, program_ + ": script " + options.script.string() + ", ");
  player_->OnStuck([err = err_, program = program_] {
    std::fprintf(err, "%s: the program did not end when its windows were cancelled\n",
                 program.c_str());
    std::fflush(err);
    std::_Exit(1);
  });
  return true;
}

void ScriptSession::Play() {
  if (player_) player_->Start();
}

int ScriptSession::Finish(bool programFailed) {
  if (!player_) return programFailed ? 1 : 0;
  const ScriptOutcome outcome = player_->Finish();
  player_.reset();
  return outcome.passed && !programFailed ? 0 : 1;
}

}  // namespace ui
