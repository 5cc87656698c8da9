// Keys, accelerators, the system menu, the mouse beyond clicks, window
// icons and device changes: state of their own beside the window model,
// under one lock, entries of windows that went dropped as they are met.
#include "ui/input.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>

#include "backend.h"

namespace ui {
namespace {

constexpr DeviceNotification kFirstNotification = 0x30010;
constexpr DeviceNotification kNotificationStep = 4;

struct Icons {
  IconHandle large = 0;
  IconHandle small = 0;
};

struct Registration {
  WindowId window = 0;
  std::string interfaceClass;
};

struct Input {
  // Guards every field.
  std::mutex lock;
  std::map<WindowId, std::vector<MenuEntry>> appended;
  std::map<WindowId, Icons> icons;
  WindowId capture = 0;
  std::map<DeviceNotification, Registration> registrations;
  DeviceNotification nextNotification = kFirstNotification;
};

Input& I() {
  static Input* input = new Input;  // outlives every thread that may still post
  return *input;
}

// Drops the entries of windows that are gone.
template <class Map>
void Prune(Map& map) {
  for (auto it = map.begin(); it != map.end();) it = IsWindow(it->first) ? std::next(it) : map.erase(it);
}

bool Usable(WindowId window) { return IsWindowVisible(window) && IsWindowEnabled(window); }

bool InTree(WindowId root, WindowId window) {
  for (WindowId w = window; w; w = GetParent(w))
    if (w == root) return true;
  return false;
}

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

uint32_t KeyModifiersOf(intptr_t lParam) {
  return ((lParam & kKeyHeldControl) ? kModControl : 0) | ((lParam & kKeyHeldShift) ? kModShift : 0);
}

std::optional<KeyStroke> ParseKey(std::string_view name) {
  KeyStroke stroke;
  std::string rest = Upper(name);
  for (;;) {
    if (rest.rfind("CTRL+", 0) == 0) {
      stroke.modifiers |= kModControl;
      rest.erase(0, 5);
    } else if (rest.rfind("SHIFT+", 0) == 0) {
      stroke.modifiers |= kModShift;
      rest.erase(0, 6);
    } else {
      break;
    }
  }
  static const std::map<std::string, uint32_t, std::less<>> kNamed{
      {"ENTER", kKeyReturn}, {"RETURN", kKeyReturn}, {"ESCAPE", kKeyEscape}, {"ESC", kKeyEscape},
      {"TAB", kKeyTab},      {"SPACE", kKeySpace},   {"BACK", kKeyBack}};
  if (auto it = kNamed.find(rest); it != kNamed.end()) {
    stroke.key = it->second;
  } else if (rest.size() == 7 && rest.rfind("NUMPAD", 0) == 0 && std::isdigit(static_cast<unsigned char>(rest[6]))) {
    stroke.key = kKeyNumpad0 + uint32_t(rest[6] - '0');
  } else if (rest.size() >= 2 && rest.size() <= 3 && rest[0] == 'F' &&
             std::all_of(rest.begin() + 1, rest.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
    const int n = std::stoi(rest.substr(1));
    if (n < 1 || n > 12) return std::nullopt;
    stroke.key = kKeyF1 + uint32_t(n - 1);
  } else if (rest.size() == 1 && std::isalnum(static_cast<unsigned char>(rest[0]))) {
    stroke.key = static_cast<unsigned char>(rest[0]);  // the virtual keys of letters and digits are their capitals
  } else {
    return std::nullopt;
  }
  return stroke;
}

WindowId KeyTarget(WindowId window) {
  if (!IsWindow(window)) return 0;
  const WindowId focus = GetFocus();
  return focus && InTree(window, focus) ? focus : window;
}

bool PressKey(WindowId window, KeyStroke stroke) {
  const WindowId target = KeyTarget(window);
  if (!target) return false;
  intptr_t lParam = 1;
  if (stroke.modifiers & kModControl) lParam |= kKeyHeldControl;
  if (stroke.modifiers & kModShift) lParam |= kKeyHeldShift;
  // The release's transition and previous-state bits, as the system's.
  constexpr intptr_t kReleased = intptr_t{3} << 30;
  // The key went once its press was posted: the press may end the window
  // (Enter, Escape) before the release is posted, which then has nowhere
  // to go.
  if (!PostMessage(target, kMsgKeyDown, stroke.key, lParam)) return false;
  PostMessage(target, kMsgKeyUp, stroke.key, lParam | kReleased);
  return true;
}

bool TranslateAccelerator(WindowId window, const AcceleratorTable& table, const Message& message) {
  if (message.message != kMsgKeyDown || !message.window || !InTree(window, message.window)) return false;
  const KeyStroke stroke{static_cast<uint32_t>(message.wParam), KeyModifiersOf(message.lParam)};
  for (const Accelerator& entry : table) {
    if (entry.stroke != stroke) continue;
    SendMessage(window, kMsgCommand, (uintptr_t{kNotifyAccelerator} << 16) | entry.command, 0);
    return true;
  }
  return false;
}

std::vector<MenuEntry> GetSystemMenu(WindowId window) {
  if (!IsWindow(window) || GetParent(window)) return {};
  std::vector<MenuEntry> menu{{kSysCommandMove, "&Move"}};
  if (!(GetStyle(window) & kStyleNoClose)) menu.push_back({kSysCommandClose, "&Close"});
  Input& in = I();
  std::lock_guard guard(in.lock);
  if (auto it = in.appended.find(window); it != in.appended.end())
    menu.insert(menu.end(), it->second.begin(), it->second.end());
  return menu;
}

bool AppendSystemMenu(WindowId window, uint32_t id, std::string_view text) {
  if (!IsWindow(window) || GetParent(window)) return false;
  Input& in = I();
  std::lock_guard guard(in.lock);
  Prune(in.appended);
  in.appended[window].push_back({id, id ? std::string(text) : std::string()});
  return true;
}

bool ChooseSystemMenu(WindowId window, uint32_t id) {
  if (id == 0) return false;  // a separator is no choice
  const std::vector<MenuEntry> menu = GetSystemMenu(window);
  if (std::none_of(menu.begin(), menu.end(), [id](const MenuEntry& e) { return e.id == id; })) return false;
  return PostMessage(window, kMsgSysCommand, id, 0);
}

intptr_t DefaultWindowProc(WindowId window, uint32_t message, uintptr_t wParam, intptr_t) {
  switch (message) {
    case kMsgSysCommand:
      // The low four bits of a system command are the system's own.
      if ((wParam & 0xFFF0) == kSysCommandClose) CloseByUser(window);
      return 0;
    case kMsgDeviceChange: return 1;
    default: return 0;
  }
}

bool DoubleClick(WindowId window, Point point) {
  if (!Usable(window)) return false;
  const intptr_t at = MousePoint(point);
  return PostMessage(window, kMsgLButtonDown, kMouseLeftDown, at) && PostMessage(window, kMsgLButtonUp, 0, at) &&
         PostMessage(window, kMsgLButtonDblClk, kMouseLeftDown, at) && PostMessage(window, kMsgLButtonUp, 0, at);
}

bool SetCapture(WindowId window) {
  if (!IsWindow(window)) return false;
  Input& in = I();
  std::lock_guard guard(in.lock);
  in.capture = window;
  return true;
}

void ReleaseCapture() {
  Input& in = I();
  std::lock_guard guard(in.lock);
  in.capture = 0;
}

WindowId GetCapture() {
  WindowId capture = 0;
  {
    Input& in = I();
    std::lock_guard guard(in.lock);
    capture = in.capture;
  }
  return IsWindow(capture) ? capture : 0;
}

Point ClientToScreen(WindowId window, Point point) {
  for (WindowId w = window; w; w = GetParent(w)) {
    const Rect r = GetWindowRect(w).value_or(Rect{});
    point.x += r.left;
    point.y += r.top;
  }
  return point;
}

Point ScreenToClient(WindowId window, Point point) {
  const Point origin = ClientToScreen(window, {});
  return {point.x - origin.x, point.y - origin.y};
}

intptr_t MouseInput(WindowId window, uint32_t message, Point point) {
  WindowId target = window;
  if (const WindowId capture = GetCapture(); capture && capture != window) {
    point = ScreenToClient(capture, ClientToScreen(window, point));
    target = capture;
  }
  const uintptr_t held = message == kMsgLButtonUp ? 0 : kMouseLeftDown;
  return SendMessage(target, message, held, MousePoint(point));
}

bool DragMouse(WindowId window, Point from, Point to, int steps) {
  if (!Usable(window)) return false;
  steps = std::max(steps, 1);
  const Point start = ClientToScreen(window, from);
  const Point end = ClientToScreen(window, to);
  // Each message is sent, so the next point is taken where the window is
  // after the last one was handled.
  MouseInput(window, kMsgLButtonDown, from);
  for (int i = 1; i <= steps; ++i) {
    const Point screen{start.x + (end.x - start.x) * i / steps, start.y + (end.y - start.y) * i / steps};
    MouseInput(window, kMsgMouseMove, ScreenToClient(window, screen));
  }
  MouseInput(window, kMsgLButtonUp, ScreenToClient(window, end));
  return true;
}

bool ResizeByUser(WindowId window, int width, int height) {
  if (!IsWindow(window) || GetParent(window) || !(GetStyle(window) & kStyleResizable)) return false;
  const Rect r = GetWindowRect(window).value_or(Rect{});
  return MoveWindow(window, {r.left, r.top, r.left + std::max(width, 0), r.top + std::max(height, 0)});
}

bool SetWindowIcon(WindowId window, IconHandle icon, bool large) {
  if (!IsWindow(window)) return false;
  {
    Input& in = I();
    std::lock_guard guard(in.lock);
    Prune(in.icons);
    Icons& icons = in.icons[window];
    (large ? icons.large : icons.small) = icon;
  }
  detail::NotifyBackend(window, detail::Change::State);
  return true;
}

IconHandle GetWindowIcon(WindowId window, bool large) {
  if (!IsWindow(window)) return 0;
  Input& in = I();
  std::lock_guard guard(in.lock);
  auto it = in.icons.find(window);
  if (it == in.icons.end()) return 0;
  return large ? it->second.large : it->second.small;
}

DeviceNotification RegisterDeviceNotification(WindowId window, std::string_view interfaceClass) {
  if (!IsWindow(window)) return 0;
  Input& in = I();
  std::lock_guard guard(in.lock);
  const DeviceNotification handle = in.nextNotification;
  in.nextNotification += kNotificationStep;
  in.registrations[handle] = {window, Upper(interfaceClass)};
  return handle;
}

bool UnregisterDeviceNotification(DeviceNotification notification) {
  Input& in = I();
  std::lock_guard guard(in.lock);
  return in.registrations.erase(notification) > 0;
}

void DeviceChanged(uintptr_t event, std::string_view interfaceClass) {
  for (WindowId top : TopLevelWindows()) PostMessage(top, kMsgDeviceChange, kDeviceNodesChanged, 0);
  std::vector<WindowId> registered;
  {
    Input& in = I();
    std::lock_guard guard(in.lock);
    const std::string wanted = Upper(interfaceClass);
    for (const auto& [handle, r] : in.registrations)
      if (r.interfaceClass == wanted && std::find(registered.begin(), registered.end(), r.window) == registered.end())
        registered.push_back(r.window);
  }
  for (WindowId w : registered) PostMessage(w, kMsgDeviceChange, event, 0);
}

}  // namespace ui
