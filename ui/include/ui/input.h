// What reaches a window from the keyboard, the mouse, the system menu and
// the system itself beyond clicks and typing: key-down messages and
// accelerator tables, the system menu, double-clicks, mouse capture and
// dragging, size messages, topmost windows, window icons and device
// changes. Each has a call that does it as a person (or the system) would,
// so that tests and the script player drive it without a screen.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/paint.h"
#include "ui/window.h"

namespace ui {

// --- Keys. A key pressed goes to the window that has the focus when it
// lies in the top-level window, else to the top-level window itself, as
// kMsgKeyDown then kMsgKeyUp; wParam: the virtual key; lParam: a repeat
// count of 1, with kKeyHeldControl and kKeyHeldShift for the modifier keys
// held with it.
inline constexpr uint32_t kMsgKeyDown = 0x0100;
inline constexpr uint32_t kMsgKeyUp = 0x0101;
inline constexpr intptr_t kKeyHeldControl = intptr_t{1} << 25;
inline constexpr intptr_t kKeyHeldShift = intptr_t{1} << 26;

// Virtual keys.
inline constexpr uint32_t kKeyBack = 0x08;
inline constexpr uint32_t kKeyTab = 0x09;
inline constexpr uint32_t kKeyReturn = 0x0D;
inline constexpr uint32_t kKeyShift = 0x10;
inline constexpr uint32_t kKeyControl = 0x11;
inline constexpr uint32_t kKeyEscape = 0x1B;
inline constexpr uint32_t kKeySpace = 0x20;
inline constexpr uint32_t kKeyNumpad0 = 0x60;  // kKeyNumpad0 + n for keypad digit n
inline constexpr uint32_t kKeyNumpad9 = 0x69;
inline constexpr uint32_t kKeyF1 = 0x70;

// Modifier keys of a key stroke.
inline constexpr uint32_t kModControl = 0x1;
inline constexpr uint32_t kModShift = 0x2;

struct KeyStroke {
  uint32_t key = 0;
  uint32_t modifiers = 0;  // kMod bits
  bool operator==(const KeyStroke&) const = default;
};

// The modifiers held with a key message (its lParam).
uint32_t KeyModifiersOf(intptr_t lParam);
// A key by name: "Enter", "Escape", "Tab", "Space", "Back", "F1".."F12",
// "Numpad0".."Numpad9", a letter or digit of the main keys, each after any
// number of "Ctrl+" and "Shift+" (case ignored). Empty for another name.
std::optional<KeyStroke> ParseKey(std::string_view name);

// Where a key pressed in the window goes (see above); 0 without the window.
WindowId KeyTarget(WindowId window);
// Presses and releases a key as a person does while the window is in front:
// posts kMsgKeyDown and kMsgKeyUp to KeyTarget(window). False without it.
bool PressKey(WindowId window, KeyStroke stroke);

// --- Accelerator tables: key strokes that stand for commands.
struct Accelerator {
  KeyStroke stroke;
  uint16_t command = 0;
};
using AcceleratorTable = std::vector<Accelerator>;
// The notification of kMsgCommand that an accelerator sends.
inline constexpr uint16_t kNotifyAccelerator = 1;
// A key-down message of the window's tree whose stroke is in the table
// (modifiers exactly as held) becomes kMsgCommand with kNotifyAccelerator
// and the command, sent to the window: true, and the key message is not to
// be dispatched. False for any other message.
bool TranslateAccelerator(WindowId window, const AcceleratorTable& table, const Message& message);

// --- The system menu of a top-level window: its standard entries (Move,
// and Close unless kStyleNoClose) and what the program appended. Choosing
// one posts kMsgSysCommand with its id to the window; DefaultWindowProc
// carries out the standard ones.
inline constexpr uint32_t kMsgSysCommand = 0x0112;
inline constexpr uint32_t kSysCommandMove = 0xF010;
inline constexpr uint32_t kSysCommandClose = 0xF060;
struct MenuEntry {
  uint32_t id = 0;  // 0: a separator
  std::string text;
  bool operator==(const MenuEntry&) const = default;
};
std::vector<MenuEntry> GetSystemMenu(WindowId window);
// Appends an entry (id 0: a separator); false for no top-level window.
bool AppendSystemMenu(WindowId window, uint32_t id, std::string_view text);
// Chooses an entry as a person does; false when the menu has no such entry.
bool ChooseSystemMenu(WindowId window, uint32_t id);

// What a window does with a message its procedure leaves to the system:
// the system menu's Close posts kMsgClose; a device change answers 1;
// anything else 0.
intptr_t DefaultWindowProc(WindowId window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// --- The mouse. A double-click of the left button: down, up, kMsgLButtonDblClk
// and up, with the point as the other mouse messages carry it.
inline constexpr uint32_t kMsgLButtonDblClk = 0x0203;
// Posts the four messages to the window as a person's double-click at the
// point (client co-ordinates); false for no visible, enabled window.
bool DoubleClick(WindowId window, Point point = {});

// While a window has captured the mouse, every mouse message goes to it,
// with the point in its own client co-ordinates wherever the pointer is.
bool SetCapture(WindowId window);  // false for no window
void ReleaseCapture();
WindowId GetCapture();  // 0 when none (or the window went)

// Client co-ordinates of a window to screen co-ordinates and back.
Point ClientToScreen(WindowId window, Point point);
Point ScreenToClient(WindowId window, Point point);

// A person's mouse message at a point of the window (client co-ordinates):
// sent to the capture window (its point translated) while there is one,
// else to the window; the answer of its procedure, 0 when none went.
intptr_t MouseInput(WindowId window, uint32_t message, Point point);
// Presses the left button at `from`, moves the pointer to `to` in `steps`
// equal steps, and releases it there; both points in the window's client
// co-ordinates at the start. The pointer moves over the screen, so a
// window that moves meanwhile sees it at its new place. False for no
// visible, enabled window.
bool DragMouse(WindowId window, Point from, Point to, int steps = 4);

// --- Size. kMsgSize tells a window its new size (wParam: kSizeRestored;
// lParam: (height << 16) | width) when MoveWindow changes it; on the
// window's own thread at once, posted from any other.
inline constexpr uint32_t kMsgSize = 0x0005;
inline constexpr uintptr_t kSizeRestored = 0;
// A top-level window a person may resize.
inline constexpr uint32_t kStyleResizable = 0x200;
// Resizes a top-level window as a person does by its frame, keeping its
// top-left corner; false for a window without kStyleResizable.
bool ResizeByUser(WindowId window, int width, int height);

// --- Topmost windows stay above every other top-level window of the
// window order, whichever comes to the foreground.
bool SetTopmost(WindowId window, bool topmost);
bool IsTopmost(WindowId window);

// --- Window icons, large and small (the title bar's and the task bar's).
bool SetWindowIcon(WindowId window, IconHandle icon, bool large);
IconHandle GetWindowIcon(WindowId window, bool large);  // 0 when none

// --- Device changes. kMsgDeviceChange, wParam the event: device nodes
// changed goes to every top-level window, a device interface's arrival and
// removal to each window registered for its class; lParam 0.
inline constexpr uint32_t kMsgDeviceChange = 0x0219;
inline constexpr uintptr_t kDeviceNodesChanged = 0x0007;
inline constexpr uintptr_t kDeviceArrival = 0x8000;
inline constexpr uintptr_t kDeviceRemoveComplete = 0x8004;
// The imaging device class, the scanner's.
inline constexpr std::string_view kImagingDeviceClass = "{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}";
using DeviceNotification = uintptr_t;  // 0 is none
DeviceNotification RegisterDeviceNotification(WindowId window, std::string_view interfaceClass);
bool UnregisterDeviceNotification(DeviceNotification notification);
// A device of the class arrived or went (kDeviceArrival or
// kDeviceRemoveComplete): posts device nodes changed to every top-level
// window, then the event to the windows registered for the class.
void DeviceChanged(uintptr_t event, std::string_view interfaceClass);

}  // namespace ui
