// Windows and their controls as a model: ids, texts, state and geometry
// kept where a test can read and drive them, window procedures, messages
// posted or sent to a window's thread, and window timers. Without a display
// the model is all there is; with one (or under Qt's offscreen platform)
// the back end shows every window as a real one (ui/gui.h).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/types.h"

namespace ui {

enum class ControlKind : uint8_t {
  Window,    // a top-level window or dialog
  Button,    // a push button
  Static,    // a label
  Edit,      // a one-line edit field
  CheckBox,  // a button with a check state
  Icon,      // a picture or a lamp: an image name and a colour
  RadioButton,  // a button of a radio group: clicking it clears the others
  ComboBox,     // a drop-down list of texts, one chosen
  ListBox,      // a list of texts, one chosen
  ScrollBar,    // a scroll bar over a range (kStyleVertical: upright)
  Spin,         // up and down arrows over a range; may steer a buddy edit
  Progress,     // a progress bar over a range
  TrackBar,     // a slider over a range, with tick marks
  Tab,          // a row of tabs (the items), one chosen
  GroupBox,     // a frame with a caption around other controls
  Bitmap,       // a picture: the image registered under its name (SetImage)
  Custom,       // a window its owner paints itself (ui/paint.h)
  ListView,     // a report list: rows (the items) under columns (ui/controls.h)
};

// Style bits of a window (WindowSpec::style).
inline constexpr uint32_t kStyleGroup = 0x1;      // starts a group (radio buttons, arrow keys)
inline constexpr uint32_t kStyleTabStop = 0x2;    // the Tab key stops here
inline constexpr uint32_t kStyleVertical = 0x4;   // scroll bars and track bars: upright
inline constexpr uint32_t kStyleReadOnly = 0x8;   // edits: shown, not typed into
inline constexpr uint32_t kStyleTicksTop = 0x10;  // track bars: tick marks above (else below)
inline constexpr uint32_t kStyleNoTicks = 0x20;   // track bars: no tick marks drawn
inline constexpr uint32_t kStyleMultiLine = 0x40; // edits: several lines
// Top-level windows: no close box; the user closes them only through
// their own buttons (CloseByUser refuses). 0x80 is the toolkit's (ui/gui.h).
inline constexpr uint32_t kStyleNoClose = 0x100;

struct Point {
  int x = 0;
  int y = 0;
  bool operator==(const Point&) const = default;
};

// A mouse message's point: x in the low 16 bits, y in the next 16, each
// signed.
inline intptr_t MousePoint(Point p) {
  return static_cast<intptr_t>((static_cast<uint32_t>(p.y & 0xFFFF) << 16) |
                               static_cast<uint32_t>(p.x & 0xFFFF));
}
inline Point MousePointOf(intptr_t lParam) {
  return {static_cast<int16_t>(lParam & 0xFFFF), static_cast<int16_t>((lParam >> 16) & 0xFFFF)};
}

struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool Contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  bool operator==(const Rect&) const = default;
};

// The message numbers the model itself produces; callers may use any other
// number of their own from kMsgUser on.
inline constexpr uint32_t kMsgClose = 0x0010;
inline constexpr uint32_t kMsgCommand = 0x0111;  // wParam: (notification << 16) | control id; lParam: the control
inline constexpr uint32_t kMsgTimer = 0x0113;    // wParam: the timer's id
inline constexpr uint32_t kMsgUser = 0x0400;
// Notifications of kMsgCommand.
inline constexpr uint16_t kNotifyClicked = 0;
inline constexpr uint16_t kNotifyChanged = 0x0300;
inline constexpr uint16_t kNotifySelChange = 1;  // a combo or list box's choice changed
// A scroll bar, track bar or spin that a user moved tells its parent with
// kMsgHScroll (or kMsgVScroll when upright); wParam: (position << 16) |
// the kScroll code (the position as 16 bits); lParam: the control.
inline constexpr uint32_t kMsgHScroll = 0x0114;
inline constexpr uint32_t kMsgVScroll = 0x0115;
inline constexpr uint16_t kScrollLineUp = 0;
inline constexpr uint16_t kScrollLineDown = 1;
inline constexpr uint16_t kScrollPageUp = 2;
inline constexpr uint16_t kScrollPageDown = 3;
inline constexpr uint16_t kScrollThumbPosition = 4;
inline constexpr uint16_t kScrollThumbTrack = 5;
inline constexpr uint16_t kScrollTop = 6;
inline constexpr uint16_t kScrollBottom = 7;
inline constexpr uint16_t kScrollEnd = 8;
// A tab control whose chosen tab a user changed tells its parent with
// kMsgNotify; wParam: (kNotifyTabChange << 16) | control id; lParam: the control.
inline constexpr uint32_t kMsgNotify = 0x004E;
inline constexpr uint16_t kNotifyTabChange = 0xFDD9;
// Sent to a control's own procedure (on the calling thread, after the
// change) when a program changes it, so that a subclass can follow:
// kMsgEnable (wParam: 1 enabled, 0 disabled), kMsgSetPos (wParam: the new
// position) and kMsgSetRange (wParam: the minimum, lParam: the maximum).
inline constexpr uint32_t kMsgEnable = 0x000A;
// The left mouse button pressed, the mouse moved and the button released
// over a window (or over a control of it that takes no clicks of its own):
// lParam MousePoint's packing of the point in the window's client area,
// wParam kMouseLeftDown while the button is held.
inline constexpr uint32_t kMsgMouseMove = 0x0200;
inline constexpr uint32_t kMsgLButtonDown = 0x0201;
inline constexpr uint32_t kMsgLButtonUp = 0x0202;
inline constexpr uintptr_t kMouseLeftDown = 0x0001;
inline constexpr uint32_t kMsgSetPos = 0x0405;
inline constexpr uint32_t kMsgSetRange = 0x0406;

// A window procedure; runs on the thread that created the window. Its
// answer is what SendMessage returns.
using WindowProc = std::function<intptr_t(WindowId window, uint32_t message, uintptr_t wParam,
                                          intptr_t lParam)>;

struct WindowSpec {
  ControlKind kind = ControlKind::Window;
  int id = 0;  // a control's id within its parent
  std::string text;
  Rect rect;  // screen coordinates for a top-level window, else within the parent
  bool visible = true;
  uint32_t style = 0;  // kStyle bits
};

// Creates a window, owned by the calling thread; a parent of 0 makes a
// top-level window. 0 when the parent does not exist.
WindowId CreateWindow(WindowId parent, const WindowSpec& spec);
// Destroys the window with its children and timers; a send still waiting
// for it answers 0. False when there was no such window.
bool DestroyWindow(WindowId window);
bool IsWindow(WindowId window);

WindowId GetParent(WindowId window);
// The child with a control id; 0 when there is none.
WindowId GetDlgItem(WindowId parent, int id);
int GetDlgCtrlID(WindowId window);
std::optional<ControlKind> GetKind(WindowId window);
// Children in creation order.
std::vector<WindowId> GetChildren(WindowId parent);
// Top-level windows in creation order.
std::vector<WindowId> TopLevelWindows();
// The first top-level window with this text; 0 when there is none.
WindowId FindWindow(std::string_view text);
// The kernel id of the thread that created the window; 0 for none.
uint32_t GetWindowThreadId(WindowId window);

bool SetWindowText(WindowId window, std::string_view text);
std::string GetWindowText(WindowId window);
bool SetDlgItemText(WindowId parent, int id, std::string_view text);
std::string GetDlgItemText(WindowId parent, int id);

// Shows or hides a window; a top-level window shown with `activate` comes
// to the foreground.
bool ShowWindow(WindowId window, bool show, bool activate = false);
// Visible itself; IsWindowVisible also asks that every parent is.
bool IsShown(WindowId window);
bool IsWindowVisible(WindowId window);
bool EnableWindow(WindowId window, bool enable);
bool IsWindowEnabled(WindowId window);
bool MoveWindow(WindowId window, const Rect& rect);
std::optional<Rect> GetWindowRect(WindowId window);

// Check boxes: 0 clear, 1 checked.
bool SetCheck(WindowId window, int state);
int GetCheck(WindowId window);
// Icons and lamps: the image's resource name and a colour (0x00BBGGRR).
bool SetImage(WindowId window, std::string_view name);
std::string GetImage(WindowId window);
bool SetColor(WindowId window, uint32_t color);
uint32_t GetColor(WindowId window);
// A word of the window's owner, 0 until set.
bool SetWindowData(WindowId window, uintptr_t data);
uintptr_t GetWindowData(WindowId window);

bool SetWindowProc(WindowId window, WindowProc proc);

// Style bits (kStyle...).
bool SetStyle(WindowId window, uint32_t style);
uint32_t GetStyle(WindowId window);

// Named words kept on a window until removed or the window goes.
bool SetProp(WindowId window, std::string_view name, uintptr_t value);
uintptr_t GetProp(WindowId window, std::string_view name);  // 0 when not set
uintptr_t RemoveProp(WindowId window, std::string_view name);  // the word it had

// --- Items: the texts of combo boxes, list boxes and tab controls, each
// with a word of the owner's; the chosen one (-1: none).
int AddItem(WindowId window, std::string_view text);  // its index; -1 for no such control
bool InsertItem(WindowId window, int index, std::string_view text);
bool DeleteItem(WindowId window, int index);
bool ClearItems(WindowId window);
std::vector<std::string> GetItems(WindowId window);
int GetItemCount(WindowId window);
std::string GetItemText(WindowId window, int index);
bool SetItemData(WindowId window, int index, uintptr_t data);
uintptr_t GetItemData(WindowId window, int index);
int FindItem(WindowId window, std::string_view text);  // exact text; -1 when none
// False for an index out of the list (other than -1).
bool SetCurSel(WindowId window, int index);
int GetCurSel(WindowId window);

// --- Ranges of scroll bars, spins, progress bars and track bars: 0..100
// and position 0 until set. Positions are kept inside the range.
struct Range {
  int min = 0;
  int max = 100;
  bool operator==(const Range&) const = default;
};
bool SetRange(WindowId window, int min, int max);
Range GetRange(WindowId window);
bool SetPos(WindowId window, int pos);
int GetPos(WindowId window);
// The step of a page (Page Up/Down, a click beside the thumb) and of a line
// (arrow keys): 10 and 1 until set.
bool SetPageSize(WindowId window, int size);
int GetPageSize(WindowId window);
bool SetLineSize(WindowId window, int size);
int GetLineSize(WindowId window);
// Track bars' tick marks, between the ends (which always have one).
bool ClearTicks(WindowId window);
bool AddTick(WindowId window, int pos);
std::vector<int> GetTicks(WindowId window);
// A spin's buddy: an edit that shows the spin's position as a number.
bool SetBuddy(WindowId spin, WindowId edit);
WindowId GetBuddy(WindowId spin);

// --- Edits: the most characters a user can type (0: no limit). A program
// may still set a longer text.
bool SetTextLimit(WindowId edit, size_t limit);
size_t GetTextLimit(WindowId edit);

// --- Radio groups: the radio buttons among a parent's children from one
// with kStyleGroup up to the next control with kStyleGroup. Checks the
// button with checkId and clears the others with ids firstId..lastId.
bool CheckRadioButton(WindowId parent, int firstId, int lastId, int checkId);

// --- Tab controls: the area the chosen tab's page takes inside the
// control's rectangle, and back (larger: from a page's area to the
// control's rectangle that holds it).
inline constexpr int kTabHeaderHeight = 24;
inline constexpr int kTabBorder = 2;
Rect AdjustTabRect(const Rect& rect, bool larger);

// --- Images by name, for bitmaps and icons: pixels 0x00BBGGRR, row by row.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
};
void RegisterImage(std::string_view name, Image image);
// The registered image; empty (0 x 0) when there is none of that name.
Image FindImage(std::string_view name);

// --- Keyboard focus: one window at a time; 0 when none has it.
bool SetFocus(WindowId window);
WindowId GetFocus();

// --- Order. A parent's children are kept in Z order, which is also the tab
// order and the order of GetChildren; top-level windows in a window order
// of their own, topmost first: a new window goes on top, and so does one
// that is brought to the foreground. Places the window right after
// `after` among its siblings (top-level: right below it); 0 puts it first.
bool PlaceAfter(WindowId window, WindowId after);
std::vector<WindowId> WindowOrder();

// --- Painting: marks a window for painting; kMsgPaint is posted to its
// thread (once for any number of marks before it is taken), whose
// procedure paints into the window's surface (ui/paint.h), which the back
// end shows in place of the control's own look.
inline constexpr uint32_t kMsgPaint = 0x000F;
bool InvalidateWindow(WindowId window);

// --- Subclassing: the procedure a window has, so that a subclass can
// keep it and hand on what it does not handle; empty for none.
WindowProc GetWindowProc(WindowId window);
// A subclass's handler sees each message of its window first and hands
// what it does not take to `next`, the procedure the window had (which
// answers 0 when the window had none).
using SubclassHandler = std::function<intptr_t(const WindowProc& next, WindowId window, uint32_t message,
                                               uintptr_t wParam, intptr_t lParam)>;
// Binds the handler over the window's procedure; false without the window.
bool Subclass(WindowId window, SubclassHandler handler);
// The same for the control of a dialog with the id (a control of its
// template): the control, 0 when the dialog has none of that id.
WindowId SubclassDlgItem(WindowId dialog, int id, SubclassHandler handler);
// Sent by DestroyWindow, on the destroying thread, to each window of the
// tree that asked for it with NotifyDestroy (parent first), while the
// windows still exist.
inline constexpr uint32_t kMsgDestroy = 0x0002;
bool NotifyDestroy(WindowId window);

// The foreground window (0 when there is none); it stays the foreground
// window until another takes its place or it goes.
WindowId GetForegroundWindow();
bool SetForegroundWindow(WindowId window);

// The desktop and the mouse cursor, which tests place: 1920 x 1080 and the
// origin until set.
Rect GetDesktopRect();
void SetDesktopRect(const Rect& rect);
Point GetCursorPos();
void SetCursorPos(Point point);

// --- Messages. Each thread that owns windows has one queue.
struct Message {
  WindowId window = 0;  // 0: a message to the thread
  uint32_t message = 0;
  uintptr_t wParam = 0;
  intptr_t lParam = 0;
};

// Queues a message for the window's thread; false without such a window.
bool PostMessage(WindowId window, uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0);
// Queues a window-less message for a thread (kMsgQuit ends its loop).
inline constexpr uint32_t kMsgQuit = 0x0012;
bool PostThreadMessage(uint32_t threadId, uint32_t message, uintptr_t wParam = 0,
                       intptr_t lParam = 0);
// Runs the window's procedure and returns its answer: at once on the
// window's own thread, else through that thread's queue, waiting until its
// loop has run it. 0 without such a window or procedure.
intptr_t SendMessage(WindowId window, uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0);

enum class GetResult { Message, Quit, Timeout };
// Waits up to timeoutMs (kInfinite: without limit) for the next posted
// message of the calling thread; messages sent meanwhile are run while it
// waits.
inline constexpr uint32_t kInfinite = 0xFFFFFFFF;
GetResult GetMessage(Message& out, uint32_t timeoutMs = kInfinite);
// Waits up to timeoutMs for a message in the calling thread's queue and
// leaves it there; false when none came.
bool WaitMessage(uint32_t timeoutMs);
// Runs the message's window procedure; 0 for a thread message.
intptr_t DispatchMessage(const Message& message);
// Runs every message that is already queued for the calling thread;
// false when the quit message was among them.
bool PumpMessages();

// --- Timers: kMsgTimer with the timer's id is posted to the window every
// platform::ScaledDelay(intervalMs); one at a time, as the system does.
bool SetTimer(WindowId window, uintptr_t timerId, uint32_t intervalMs);
bool KillTimer(WindowId window, uintptr_t timerId);

// --- Driving the model as a user would.
// Clicks a visible, enabled button or check box (a check box toggles):
// sends kMsgCommand with kNotifyClicked to its parent. False when the
// control cannot be clicked.
bool Click(WindowId control);
// Clicking a radio button checks it and clears the others of its group.
// Replaces the text of a visible, enabled edit field (cut to its limit) and
// sends kMsgCommand with kNotifyChanged to its parent.
bool TypeText(WindowId edit, std::string_view text);
// Chooses an item of a combo or list box (kMsgCommand with
// kNotifySelChange) or a tab (kMsgNotify with kNotifyTabChange).
bool SelectItem(WindowId control, int index);
// Moves a scroll bar, track bar or spin to a position (kept in its range):
// kMsgHScroll or kMsgVScroll with the code to its parent; a spin with a
// buddy also sets the buddy's text, which tells the parent as typing does.
bool Scroll(WindowId control, int pos, uint16_t code = kScrollThumbPosition);
// Asks a top-level window to close as its close box does: posts kMsgClose.
// False for a window without a close box (kStyleNoClose).
bool CloseByUser(WindowId window);

// A text picture of a window and its children, one line each, for test
// failures and debugging:
//   Window 0 "Panel" (10,10)-(210,90) visible enabled
//     Button 1000 "Start" (4,4)-(64,24) visible enabled
std::string DumpWindow(WindowId window);

}  // namespace ui
