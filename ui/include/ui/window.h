// Windows and their controls as a headless model: ids, texts, state and
// geometry kept where a test can read and drive them, window procedures,
// messages posted or sent to a window's thread, and window timers.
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
};

struct Point {
  int x = 0;
  int y = 0;
  bool operator==(const Point&) const = default;
};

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

// --- Subclassing: the procedure a window has, so that a subclass can
// keep it and hand on what it does not handle; empty for none.
WindowProc GetWindowProc(WindowId window);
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
// Replaces the text of a visible, enabled edit field and sends
// kMsgCommand with kNotifyChanged to its parent.
bool TypeText(WindowId edit, std::string_view text);

// A text picture of a window and its children, one line each, for test
// failures and debugging:
//   Window 0 "Panel" (10,10)-(210,90) visible enabled
//     Button 1000 "Start" (4,4)-(64,24) visible enabled
std::string DumpWindow(WindowId window);

}  // namespace ui
