// The one modal loop, ui::Dialog's message handling and data exchange.
#include "ui/dialog.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>

#include "dialog_detail.h"
#include "platform/thread.h"
#include "ui/messagebox.h"

namespace ui {
namespace {

using detail::kMsgNull;
constexpr uint32_t kMsgMouseFirst = 0x0200;
constexpr uint32_t kMsgMouseLast = 0x020D;

// How long the loop waits before it looks again whether its window went
// (another thread may destroy it without a message).
constexpr uint32_t kLoopWaitMs = 200;

// The property that marks a top-level window whose dialog was told to end.
constexpr const char* kPropEnding = "ui.dialog.ending";

// The result counts only once ended is true; until then the zero in it means nothing.
struct ModalState {
  bool ended = false;
  intptr_t result = 0;
};

// One table serves all threads, because EndModal may be called from a thread other than the one
// running the loop.
struct ModalTable {
  std::mutex lock;  // guards runs and accelerators
  // The running loops by their window; nested loops are distinct windows.
  std::map<WindowId, ModalState> runs;
  // The tables a loop offers each message first, by their window.
  std::map<WindowId, AcceleratorTable> accelerators;
};
// Allocated once and never freed, so the table can still be used while static objects are being
// destroyed at exit.
ModalTable& Table() {
  static auto* table = new ModalTable;
  return *table;
}

WindowId TopLevelOf(WindowId window) {
  while (window && GetParent(window)) window = GetParent(window);
  return window;
}

// The first visible, enabled control the Tab key stops at; 0 for none.
WindowId FirstTabStop(WindowId dialog) {
  for (WindowId c : GetChildren(dialog))
    if ((GetStyle(c) & kStyleTabStop) && IsShown(c) && IsWindowEnabled(c)) return c;
  return 0;
}

// Strips spaces and tabs only: "  12 " has first 2 and last 3 and gives "12". Text of nothing but
// blanks gives an empty string, which the number fields refuse.
std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

}  // namespace

// ------------------------------------------------------------ the loop

void SetModalAccelerators(WindowId window, AcceleratorTable table) {
  std::lock_guard guard(Table().lock);
  if (table.empty())
    Table().accelerators.erase(window);
  else
    Table().accelerators[window] = std::move(table);
}

namespace detail {

// Registers the run before its loop starts, so that an EndModal called during OnInit finds an
// entry to record its result in. An entry left for the same window is reset to not ended.
void OpenModalRun(WindowId window) {
  if (!window) return;
  {
    std::lock_guard guard(Table().lock);
    Table().runs[window] = {};
  }
  // A mark left from an earlier run would make IsDialogEnding true for a dialog that has just
  // begun.
  RemoveProp(window, kPropEnding);
}

void DropModalRun(WindowId window) {
  std::lock_guard guard(Table().lock);
  Table().runs.erase(window);
}

}  // namespace detail

// Shows the window and pumps messages until EndModal records a result, the window goes or the
// thread is told to quit. The last two return unanswered. The window is hidden afterwards, not
// destroyed; that is left to the caller, as Dialog::RunModal does.
intptr_t RunModal(WindowId window, WindowId owner, intptr_t unanswered) {
  if (!IsWindow(window)) {
    detail::DropModalRun(window);
    return unanswered;
  }
  std::optional<intptr_t> early;
  bool fresh = false;
  {
    std::lock_guard guard(Table().lock);
    // Keeps the entry OpenModalRun made, with a result it may already hold, and adds one for a
    // caller that never opened a run.
    auto [it, inserted] = Table().runs.try_emplace(window);
    fresh = inserted;
    if (it->second.ended) early = it->second.result;
  }
  // With an existing entry the mark must stay: OpenModalRun cleared it, and an EndModal since then
  // may have set it again.
  if (fresh) RemoveProp(window, kPropEnding);
  if (early) {
    // Ended while it was being initialised: the window is never shown
    // and its owner never waits.
    detail::DropModalRun(window);
    if (IsWindow(window)) ShowWindow(window, false);
    return *early;
  }
  // The owner may be a control: its top-level window waits meanwhile.
  owner = TopLevelOf(owner);
  // An owner that was already disabled, for instance by an outer loop, is not touched here and so
  // is not enabled too early at the end.
  const bool ownerWasEnabled = owner && owner != window && IsWindowEnabled(owner);
  if (ownerWasEnabled) EnableWindow(owner, false);
  ShowWindow(window, true, true);

  // Stays empty when the loop leaves without a result, which is what selects unanswered in the
  // return below.
  std::optional<intptr_t> answer;
  for (;;) {
    {
      // The result is looked at before the window, so an EndModal followed by the window's
      // destruction still returns its answer.
      std::lock_guard guard(Table().lock);
      const ModalState& s = Table().runs[window];
      if (s.ended) {
        answer = s.result;
        break;
      }
    }
    if (!IsWindow(window)) break;
    Message message;
    const GetResult got = GetMessage(message, kLoopWaitMs);
    if (got == GetResult::Quit) {
      // The thread is ending: the loop that ends it must see the quit too.
      PostThreadMessage(platform::CurrentThreadId(), kMsgQuit);
      break;
    }
    // A timeout, or the empty thread message EndModal posts, has nothing to dispatch; going round
    // again rechecks the state and the window.
    if (got != GetResult::Message || (message.window == 0 && message.message == kMsgNull)) continue;
    // The table is copied so that the lock is free during the translation. The mutex is not
    // recursive, and a handler that reached EndModal from there would lock it a second time.
    AcceleratorTable accelerators;
    {
      std::lock_guard guard(Table().lock);
      auto it = Table().accelerators.find(window);
      if (it != Table().accelerators.end()) accelerators = it->second;
    }
    if (!accelerators.empty() && TranslateAccelerator(window, accelerators, message)) continue;
    if (!IsDialogMessage(window, message)) DispatchMessage(message);
  }
  {
    std::lock_guard guard(Table().lock);
    Table().runs.erase(window);
  }
  if (IsWindow(window)) ShowWindow(window, false);
  if (ownerWasEnabled) {
    EnableWindow(owner, true);
    SetForegroundWindow(owner);
  }
  return answer.value_or(unanswered);
}

// Passes Return and Escape pressed in a control on to the dialog, whose Procedure turns them into
// the default button or Cancel. A key sent to the dialog itself returns false, since ordinary
// dispatch already takes it there.
bool IsDialogMessage(WindowId dialog, const Message& message) {
  if (message.message != kMsgKeyDown || (message.wParam != kKeyReturn && message.wParam != kKeyEscape))
    return false;
  if (!message.window || message.window == dialog) return false;
  // Only a control inside the dialog.
  WindowId up = GetParent(message.window);
  while (up && up != dialog) up = GetParent(up);
  if (up != dialog) return false;
  const uint32_t style = GetStyle(message.window);
  // An editable multi-line edit keeps Return for itself. Escape still goes to the dialog, and so
  // does Return in a read-only edit.
  if (message.wParam == kKeyReturn && GetKind(message.window) == ControlKind::Edit &&
      (style & kStyleMultiLine) && !(style & kStyleReadOnly))
    return false;
  DispatchMessage({dialog, message.message, message.wParam, message.lParam});
  return true;
}

// Records the result and wakes the loop; the window is still there when this returns. The window
// given may be any control inside the dialog. False means that no run is open for its top-level
// window.
bool EndModal(WindowId window, intptr_t result) {
  window = TopLevelOf(window);
  {
    std::lock_guard guard(Table().lock);
    auto it = Table().runs.find(window);
    if (it == Table().runs.end()) return false;
    // The first result stands: ending with 1 and then with 2 returns 1 from the loop, though both
    // calls return true.
    if (!it->second.ended) it->second = {true, result};
  }
  SetProp(window, kPropEnding, 1);
  // A loop waiting on another thread looks again at once.
  if (const uint32_t thread = GetWindowThreadId(window)) PostThreadMessage(thread, kMsgNull);
  return true;
}

// True from OpenModalRun on, so already during OnInit. Unlike EndModal this does not climb to the
// top-level window, so a control's id gives false.
bool IsInModalLoop(WindowId window) {
  std::lock_guard guard(Table().lock);
  return Table().runs.count(window) != 0;
}

// Reads the window's property and not the table, so the answer stays true after the loop has
// erased its run, for as long as the window keeps the property.
bool IsDialogEnding(WindowId window) { return GetProp(TopLevelOf(window), kPropEnding) != 0; }

// ------------------------------------------------------- data exchange

WindowId DataExchange::Control(int id) {
  const WindowId w = GetDlgItem(dialog_, id);
  return w;
}

void DataExchange::Fail(int id, std::string message) {
  failed_ = true;
  failedId_ = id;
  message_ = std::move(message);
}

std::string DataExchange::TooLongMessage(size_t maxLength) {
  return "Enter no more than " + std::to_string(maxLength) + " characters.";
}

// Once a field has failed, later exchanges do nothing, so the reported field is the first bad one.
// On a failure or a missing control the variable keeps its value. "-42" is stored, "12a" stops at
// the a, and "3000000000" parses but exceeds INT_MAX.
void DataExchange::Int(int id, int& value) {
  if (failed_) return;
  const WindowId w = Control(id);
  if (!w) return;
  if (!save_) {
    SetWindowText(w, std::to_string(value));
    return;
  }
  const std::string text = Trimmed(GetWindowText(w));
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would refuse
  // a good number.
  errno = 0;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  // Empty text needs its own test: strtoll would return 0 with end at the terminator, which looks
  // like a valid zero.
  if (text.empty() || *end != '\0' || errno == ERANGE || v < INT_MIN || v > INT_MAX) {
    Fail(id, kNotAnInteger);
    return;
  }
  value = static_cast<int>(v);
}

void DataExchange::UInt(int id, unsigned& value) {
  if (failed_) return;
  const WindowId w = Control(id);
  if (!w) return;
  if (!save_) {
    SetWindowText(w, std::to_string(value));
    return;
  }
  const std::string text = Trimmed(GetWindowText(w));
  char* end = nullptr;
  errno = 0;
  // strtoull takes "-1" and wraps it to a huge value, so the characters are checked first: digits,
  // with a plus sign allowed at the start only.
  const bool digits = !text.empty() && text.find_first_not_of("0123456789+") == std::string::npos &&
                      text.find('+', 1) == std::string::npos;
  const unsigned long long v = digits ? std::strtoull(text.c_str(), &end, 10) : 0;
  // The digits test must come first, because end is still null when strtoull was not called.
  if (!digits || *end != '\0' || errno == ERANGE || v > UINT_MAX) {
    Fail(id, kNotAPositiveInteger);
    return;
  }
  value = static_cast<unsigned>(v);
}

// A maxLength of 0 means no limit. The text is stored as typed, blanks included, and the length
// compared is that of the std::string, in bytes.
void DataExchange::Text(int id, std::string& value, size_t maxLength) {
  if (failed_) return;
  const WindowId w = Control(id);
  if (!w) return;
  if (!save_) {
    if (maxLength) SetTextLimit(w, maxLength);
    SetWindowText(w, value);
    return;
  }
  std::string text = GetWindowText(w);
  if (maxLength && text.size() > maxLength) {
    Fail(id, TooLongMessage(maxLength));
    return;
  }
  value = std::move(text);
}

void DataExchange::Check(int id, int& value) {
  if (failed_) return;
  const WindowId w = Control(id);
  if (!w) return;
  if (save_) value = GetCheck(w);
  else SetCheck(w, value);
}

// The index counts radio buttons only, so other controls among them do not shift it: with the
// second of three checked it becomes 1, with none checked -1.
void DataExchange::Radio(int firstId, int& index) {
  if (failed_) return;
  // The group: the radio buttons from firstId up to the next group start.
  std::vector<WindowId> group;
  bool in = false;
  for (WindowId c : GetChildren(dialog_)) {
    // The first button is taken before the group style is tested, since that style on it would
    // otherwise end the group at once.
    if (!in) {
      if (GetDlgCtrlID(c) == firstId) in = true;
      else continue;
    } else if (GetStyle(c) & kStyleGroup) {
      break;
    }
    if (GetKind(c) == ControlKind::RadioButton) group.push_back(c);
  }
  if (save_) {
    index = -1;
    for (size_t i = 0; i < group.size(); ++i)
      if (GetCheck(group[i])) index = static_cast<int>(i);
  } else {
    // An index outside the group, such as -1, clears all its buttons.
    for (size_t i = 0; i < group.size(); ++i) SetCheck(group[i], static_cast<int>(i) == index);
  }
}

void DataExchange::Choice(int id, int& index) {
  if (failed_) return;
  const WindowId w = Control(id);
  if (!w) return;
  if (save_) index = GetCurSel(w);
  else SetCurSel(w, index);
}

// -------------------------------------------------------------- Dialog

Dialog::Dialog(DialogTemplate t) : template_(std::move(t)) {}

// The procedure captures this, and the derived part is already gone here, so a derived OnDestroy
// does not run on this path. A class that needs it must call Destroy earlier.
Dialog::~Dialog() {
  if (window_ && IsWindow(window_)) {
    // The window may outlive nothing of this object's: its procedure
    // goes first.
    const WindowId w = window_;
    SetWindowProc(w, nullptr);
    window_ = 0;
    DestroyWindow(w);
  }
}

// Besides changing the template, a font set here makes Build ignore the program-wide override.
void Dialog::SetFont(DialogFont font) {
  template_.fontName = font.name;
  template_.fontPoints = font.points;
  font_ = std::move(font);
}

WindowId Dialog::Item(int id) const { return GetDlgItem(window_, id); }

// The order matters: controls first, then the procedure, the focus, the modal run and OnInit.
// False means a window was already held, none could be made, or OnInit destroyed it.
bool Dialog::Build(const BuildOptions& given, intptr_t param) {
  if (window_) return false;
  BuildOptions options = given;
  options.keepTemplateFont = options.keepTemplateFont || keepFont_ || font_.has_value();
  // The callers show the window after Build, so OnInit has filled the controls before anyone sees
  // them.
  options.visible = false;
  BuiltDialog built = BuildDialog(template_, options);
  if (!built.window) return false;
  window_ = built.window;
  // A default button chosen beforehand wins over the template's.
  if (!defaultId_) defaultId_ = built.defaultId;
  destroying_ = false;
  NotifyDestroy(window_);
  SetWindowProc(window_, [this](WindowId, uint32_t m, uintptr_t w, intptr_t l) { return Procedure(m, w, l); });
  if (const WindowId first = FirstTabStop(window_)) SetFocus(first);
  if (modal_) detail::OpenModalRun(window_);
  OnInit(param);
  return IsWindow(window_);
}

void Dialog::Forget() {
  if (window_ && IsWindow(window_)) SetWindowProc(window_, nullptr);
  window_ = 0;
  attached_ = false;
}

// Takes over a window made elsewhere. OnInit does not run here; RunModal calls it for an attached
// window.
bool Dialog::Attach(WindowId window) {
  if (window_ || !IsWindow(window)) return false;
  window_ = window;
  attached_ = true;
  destroying_ = false;
  if (!defaultId_) defaultId_ = kIdOk;
  NotifyDestroy(window_);
  SetWindowProc(window_, [this](WindowId, uint32_t m, uintptr_t w, intptr_t l) { return Procedure(m, w, l); });
  return true;
}

intptr_t Dialog::RunModal(WindowId owner, intptr_t param) {
  if (window_ && !attached_) return -1;  // one window at a time
  modal_ = true;
  if (attached_) {
    detail::OpenModalRun(window_);
    OnInit(param);
  } else {
    BuildOptions options;
    options.owner = owner;
    if (!Build(options, param)) {
      modal_ = false;
      detail::DropModalRun(window_);
      Forget();
      return -1;
    }
  }
  // A window destroyed without an answer, or a thread that quits, reads as Cancel.
  const intptr_t result = ui::RunModal(window_, owner, kIdCancel);
  modal_ = false;
  Destroy();
  return result;
}

WindowId Dialog::Create(WindowId owner, intptr_t param) {
  BuildOptions options;
  options.owner = owner;
  if (!Build(options, param)) return 0;
  ShowWindow(window_, true, true);
  return window_;
}

WindowId Dialog::CreateChild(WindowId parent, int placeholderId, intptr_t param) {
  BuildOptions options;
  options.parent = parent;
  const WindowId placeholder = placeholderId ? GetDlgItem(parent, placeholderId) : 0;
  if (placeholder) {
    const Rect r = GetWindowRect(placeholder).value_or(Rect{});
    options.origin = Point{r.left, r.top};
  }
  if (!Build(options, param)) return 0;
  if (placeholder) {
    ShowWindow(placeholder, false);
    // The child takes the placeholder's place in the tab order.
    PlaceAfter(window_, placeholder);
  }
  ShowWindow(window_, true);
  return window_;
}

// A modal dialog only records its result, and RunModal destroys the window after the loop. A
// modeless one is destroyed here, so window_ is normally 0 on return and the caller must not count
// on it.
void Dialog::EndModal(intptr_t result) {
  if (modal_) ui::EndModal(window_, result);
  else Destroy();
}

// DestroyWindow leads back into OnDestroy, which may itself call Destroy or EndModal; destroying_
// stops that second round. The next Build or Attach resets it.
void Dialog::Destroy() {
  if (!window_ || destroying_) return;
  destroying_ = true;
  const WindowId w = window_;
  DestroyWindow(w);  // OnDestroy runs while the windows still exist
  Forget();
}

// With save true the controls are read into the variables, otherwise the variables are written to
// the controls. Fields exchanged before a failing one have already been stored.
bool Dialog::UpdateData(bool save) {
  DataExchange dx(window_, save);
  DoDataExchange(dx);
  if (dx.failed()) {
    OnDataError(dx.failedId(), dx.failMessage());
    return false;
  }
  return true;
}

void Dialog::PressDefault() {
  const int id = defaultId_ ? defaultId_ : kIdOk;
  const WindowId button = Item(id);
  // A hidden or disabled default button swallows the key. With no such button the command is still
  // sent, so Return works in a dialog that lacks one.
  if (button && (!IsWindowVisible(button) || !IsWindowEnabled(button))) return;
  Procedure(kMsgCommand, static_cast<uintptr_t>(id & 0xFFFF), static_cast<intptr_t>(button));
}

// An override that does not call this must load the controls itself.
void Dialog::OnInit(intptr_t) { UpdateData(false); }
bool Dialog::OnCommand(int, uint16_t, WindowId) { return false; }
void Dialog::OnOk() {
  if (UpdateData(true)) EndModal(kIdOk);
}
void Dialog::OnCancel() { EndModal(kIdCancel); }
void Dialog::OnTimer(uintptr_t) {}
void Dialog::OnPaint() {}
void Dialog::OnSize(int, int) {}
bool Dialog::OnMouse(uint32_t, Point, uintptr_t) { return false; }
bool Dialog::OnKey(uint32_t) { return false; }
void Dialog::OnDestroy() {}
intptr_t Dialog::OnMessage(uint32_t, uintptr_t, intptr_t) { return 0; }
void Dialog::DoDataExchange(DataExchange&) {}

void Dialog::OnDataError(int id, const std::string& message) {
  ShowMessageBox(window_, message, std::nullopt, MessageBoxStyle{Buttons::Ok, Icon::Warning});
  if (const WindowId w = Item(id)) SetFocus(w);
}

// Turns window messages into the virtual handlers. Close and Escape are sent through the command
// case as Cancel, so an OnCommand override sees them like a click.
intptr_t Dialog::Procedure(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  switch (message) {
    case kMsgCommand: {
      const int id = static_cast<int>(wParam & 0xFFFF);
      const auto notification = static_cast<uint16_t>(wParam >> 16);
      // OnCommand sees all notifications, not just clicks, and returning true keeps OnOk and
      // OnCancel from running.
      if (OnCommand(id, notification, static_cast<WindowId>(lParam))) return 0;
      if (notification != kNotifyClicked) return 0;
      if (id == kIdOk) OnOk();
      else if (id == kIdCancel) OnCancel();
      return 0;
    }
    case kMsgClose:
      // The close box is Cancel.
      Procedure(kMsgCommand, kIdCancel, static_cast<intptr_t>(Item(kIdCancel)));
      return 0;
    case kMsgKeyDown:
      if (OnKey(static_cast<uint32_t>(wParam))) return 0;
      if (wParam == kKeyReturn) PressDefault();
      else if (wParam == kKeyEscape) Procedure(kMsgCommand, kIdCancel, static_cast<intptr_t>(Item(kIdCancel)));
      return 0;
    case kMsgTimer: OnTimer(wParam); return 0;
    case kMsgPaint: OnPaint(); return 0;
    case kMsgSize:
      // The width is in the low 16 bits and the height in the next 16: 0x00C80140 gives 320 by
      // 200.
      OnSize(static_cast<int>(lParam & 0xFFFF), static_cast<int>((lParam >> 16) & 0xFFFF));
      return 0;
    case kMsgDestroy: OnDestroy(); return 0;
    default:
      // A mouse message that OnMouse declines still reaches OnMessage.
      if (message >= kMsgMouseFirst && message <= kMsgMouseLast) {
        if (OnMouse(message, MousePointOf(lParam), wParam)) return 0;
      }
      return OnMessage(message, wParam, lParam);
  }
}

}  // namespace ui
