// The headless window model: one table of windows under one lock, a
// message queue per thread, and window timers over the platform's timers.
// No window procedure ever runs while the lock is held, so a procedure may
// call back into the model freely.
#include "ui/window.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "platform/thread.h"
#include "platform/timer.h"

namespace ui {
namespace {

constexpr WindowId kFirstWindowId = 0x10010;
constexpr WindowId kWindowIdStep = 4;
constexpr Rect kDefaultDesktop{0, 0, 1920, 1080};

// A message sent from another thread: the sender waits for its answer.
struct SendState {
  // Run on the window's thread right before its procedure: what a user's
  // action does to a control happens on that thread, in turn with
  // everything else the thread does to its windows.
  std::function<void()> prepare;
  // Guards finished; done is signalled under it.
  std::mutex lock;
  std::condition_variable done;
  bool finished = false;
  intptr_t result = 0;
};

struct Queued {
  Message message;
  std::shared_ptr<SendState> send;  // null for a posted message
};

struct ThreadQueue {
  std::deque<Queued> items;
  std::condition_variable arrived;
};

struct Node {
  WindowId parent = 0;
  ControlKind kind = ControlKind::Window;
  int id = 0;
  std::string text;
  Rect rect;
  bool visible = true;
  bool enabled = true;
  int check = 0;
  std::string image;
  uint32_t color = 0;
  uintptr_t data = 0;
  std::shared_ptr<WindowProc> proc;
  uint32_t thread = 0;
  std::vector<WindowId> children;
  bool notifyDestroy = false;  // wants kMsgDestroy
  bool destroying = false;     // kMsgDestroy has been sent to it
};

struct TimerKey {
  WindowId window;
  uintptr_t id;
  auto operator<=>(const TimerKey&) const = default;
};

struct TimerEntry {
  uintptr_t platformId = 0;
  bool pending = false;  // a kMsgTimer is queued and not yet taken
};

struct Model {
  // Guards the whole model: every window, the desktop and the input state.
  std::mutex lock;
  std::map<WindowId, Node> windows;
  std::vector<WindowId> topLevel;
  WindowId nextId = kFirstWindowId;
  WindowId foreground = 0;
  Rect desktop = kDefaultDesktop;
  Point cursor;
  std::map<uint32_t, std::shared_ptr<ThreadQueue>> queues;
  std::map<TimerKey, TimerEntry> timers;
  std::map<uintptr_t, TimerKey> timerByPlatformId;
};

Model& M() {
  static Model* model = new Model;  // outlives every thread that may still post
  return *model;
}

Node* Find(Model& m, WindowId window) {
  auto it = m.windows.find(window);
  return it == m.windows.end() ? nullptr : &it->second;
}

ThreadQueue& QueueOf(Model& m, uint32_t thread) {
  auto& q = m.queues[thread];
  if (!q) q = std::make_shared<ThreadQueue>();
  return *q;
}

void Enqueue(Model& m, uint32_t thread, Queued item) {
  ThreadQueue& q = QueueOf(m, thread);
  q.items.push_back(std::move(item));
  q.arrived.notify_all();
}

void Finish(const std::shared_ptr<SendState>& send, intptr_t result) {
  std::lock_guard guard(send->lock);
  send->finished = true;
  send->result = result;
  send->done.notify_all();
}

// Applies `fn` to the window's node under the lock; false without it.
template <class Fn>
bool WithNode(WindowId window, Fn fn) {
  Model& m = M();
  std::lock_guard guard(m.lock);
  Node* n = Find(m, window);
  if (!n) return false;
  fn(*n);
  return true;
}

template <class T, class Fn>
T ReadNode(WindowId window, T fallback, Fn fn) {
  Model& m = M();
  std::lock_guard guard(m.lock);
  const Node* n = Find(m, window);
  return n ? fn(*n) : fallback;
}

void OnPlatformTimer(uintptr_t platformId) {
  Model& m = M();
  std::lock_guard guard(m.lock);
  auto key = m.timerByPlatformId.find(platformId);
  if (key == m.timerByPlatformId.end()) return;
  TimerEntry& entry = m.timers[key->second];
  const Node* n = Find(m, key->second.window);
  if (!n || entry.pending) return;
  entry.pending = true;
  Enqueue(m, n->thread, {{key->second.window, kMsgTimer, key->second.id, 0}, nullptr});
}

// Takes the timers of the windows out of the tables; the caller kills them
// once the lock is released (a platform kill waits for a running callback,
// which may itself be waiting for the lock).
std::vector<uintptr_t> TakeTimers(Model& m, const std::vector<WindowId>& windows) {
  std::vector<uintptr_t> ids;
  for (auto it = m.timers.begin(); it != m.timers.end();) {
    if (std::find(windows.begin(), windows.end(), it->first.window) != windows.end()) {
      ids.push_back(it->second.platformId);
      m.timerByPlatformId.erase(it->second.platformId);
      it = m.timers.erase(it);
    } else {
      ++it;
    }
  }
  return ids;
}

void CollectTree(const Model& m, WindowId window, std::vector<WindowId>& out) {
  out.push_back(window);
  auto it = m.windows.find(window);
  if (it == m.windows.end()) return;
  for (WindowId child : it->second.children) CollectTree(m, child, out);
}

const char* KindName(ControlKind kind) {
  switch (kind) {
    case ControlKind::Window: return "Window";
    case ControlKind::Button: return "Button";
    case ControlKind::Static: return "Static";
    case ControlKind::Edit: return "Edit";
    case ControlKind::CheckBox: return "CheckBox";
    case ControlKind::Icon: return "Icon";
  }
  return "?";
}

void DumpNode(const Model& m, WindowId window, int depth, std::string& out) {
  const Node& n = m.windows.at(window);
  char line[512];
  std::snprintf(line, sizeof line, "%*s%s %d \"%s\" (%d,%d)-(%d,%d) %s %s", depth * 2, "",
                KindName(n.kind), n.id, n.text.c_str(), n.rect.left, n.rect.top, n.rect.right,
                n.rect.bottom, n.visible ? "visible" : "hidden",
                n.enabled ? "enabled" : "disabled");
  out += line;
  if (n.kind == ControlKind::CheckBox) out += n.check ? " checked" : " unchecked";
  if (n.kind == ControlKind::Icon) {
    std::snprintf(line, sizeof line, " image=\"%s\" color=%06X", n.image.c_str(), n.color);
    out += line;
  }
  out += '\n';
  for (WindowId child : n.children) DumpNode(m, child, depth + 1, out);
}

// Runs one queued item on the calling thread: a sent message is run and
// answered; a posted one goes back to the caller.
bool RunSent(Queued& item) {
  if (!item.send) return false;
  if (item.send->prepare) item.send->prepare();
  Finish(item.send, DispatchMessage(item.message));
  return true;
}

}  // namespace

WindowId CreateWindow(WindowId parent, const WindowSpec& spec) {
  Model& m = M();
  std::lock_guard guard(m.lock);
  if (parent && !Find(m, parent)) return 0;
  const WindowId window = m.nextId;
  m.nextId += kWindowIdStep;
  Node n;
  n.parent = parent;
  n.kind = spec.kind;
  n.id = spec.id;
  n.text = spec.text;
  n.rect = spec.rect;
  n.visible = spec.visible;
  n.thread = platform::CurrentThreadId();
  m.windows.emplace(window, std::move(n));
  if (parent) m.windows.at(parent).children.push_back(window);
  else m.topLevel.push_back(window);
  return window;
}

bool DestroyWindow(WindowId window) {
  Model& m = M();
  // Each window hears of its end while it still exists, parent first;
  // a window that is already being destroyed is not told twice.
  std::vector<WindowId> told;
  {
    std::lock_guard guard(m.lock);
    if (!Find(m, window)) return false;
    std::vector<WindowId> tree;
    CollectTree(m, window, tree);
    for (WindowId w : tree) {
      Node& node = m.windows.at(w);
      if (!node.destroying) {
        node.destroying = true;
        if (node.notifyDestroy) told.push_back(w);
      }
    }
  }
  for (WindowId w : told) DispatchMessage({w, kMsgDestroy, 0, 0});
  std::vector<uintptr_t> timers;
  std::vector<std::shared_ptr<SendState>> orphaned;
  {
    std::lock_guard guard(m.lock);
    Node* n = Find(m, window);
    if (!n) return true;  // a procedure destroyed it meanwhile
    std::vector<WindowId> tree;
    CollectTree(m, window, tree);
    if (n->parent) {
      auto& siblings = m.windows.at(n->parent).children;
      siblings.erase(std::remove(siblings.begin(), siblings.end(), window), siblings.end());
    } else {
      m.topLevel.erase(std::remove(m.topLevel.begin(), m.topLevel.end(), window), m.topLevel.end());
    }
    timers = TakeTimers(m, tree);
    for (WindowId w : tree) {
      if (m.foreground == w) m.foreground = 0;
      m.windows.erase(w);
    }
    // Messages still queued for the windows go with them.
    for (auto& [thread, q] : m.queues) {
      auto gone = [&](const Queued& item) {
        return std::find(tree.begin(), tree.end(), item.message.window) != tree.end();
      };
      for (Queued& item : q->items)
        if (gone(item) && item.send) orphaned.push_back(item.send);
      q->items.erase(std::remove_if(q->items.begin(), q->items.end(), gone), q->items.end());
    }
  }
  for (uintptr_t id : timers) platform::KillTimer(id);
  for (auto& send : orphaned) Finish(send, 0);
  return true;
}

bool IsWindow(WindowId window) {
  return ReadNode(window, false, [](const Node&) { return true; });
}

WindowId GetParent(WindowId window) {
  return ReadNode(window, WindowId{0}, [](const Node& n) { return n.parent; });
}

WindowId GetDlgItem(WindowId parent, int id) {
  Model& m = M();
  std::lock_guard guard(m.lock);
  const Node* p = Find(m, parent);
  if (!p) return 0;
  for (WindowId child : p->children)
    if (m.windows.at(child).id == id) return child;
  return 0;
}

int GetDlgCtrlID(WindowId window) {
  return ReadNode(window, 0, [](const Node& n) { return n.id; });
}

std::optional<ControlKind> GetKind(WindowId window) {
  return ReadNode(window, std::optional<ControlKind>(),
                  [](const Node& n) { return std::optional<ControlKind>(n.kind); });
}

std::vector<WindowId> GetChildren(WindowId parent) {
  return ReadNode(parent, std::vector<WindowId>(), [](const Node& n) { return n.children; });
}

std::vector<WindowId> TopLevelWindows() {
  Model& m = M();
  std::lock_guard guard(m.lock);
  return m.topLevel;
}

WindowId FindWindow(std::string_view text) {
  Model& m = M();
  std::lock_guard guard(m.lock);
  for (WindowId w : m.topLevel)
    if (m.windows.at(w).text == text) return w;
  return 0;
}

uint32_t GetWindowThreadId(WindowId window) {
  return ReadNode(window, uint32_t{0}, [](const Node& n) { return n.thread; });
}

bool SetWindowText(WindowId window, std::string_view text) {
  return WithNode(window, [&](Node& n) { n.text = text; });
}

std::string GetWindowText(WindowId window) {
  return ReadNode(window, std::string(), [](const Node& n) { return n.text; });
}

bool SetDlgItemText(WindowId parent, int id, std::string_view text) {
  return SetWindowText(GetDlgItem(parent, id), text);
}

std::string GetDlgItemText(WindowId parent, int id) { return GetWindowText(GetDlgItem(parent, id)); }

bool ShowWindow(WindowId window, bool show, bool activate) {
  Model& m = M();
  std::lock_guard guard(m.lock);
  Node* n = Find(m, window);
  if (!n) return false;
  n->visible = show;
  if (show && activate && !n->parent) m.foreground = window;
  return true;
}

bool IsShown(WindowId window) {
  return ReadNode(window, false, [](const Node& n) { return n.visible; });
}

bool IsWindowVisible(WindowId window) {
  Model& m = M();
  std::lock_guard guard(m.lock);
  for (const Node* n = Find(m, window); n; n = n->parent ? Find(m, n->parent) : nullptr) {
    if (!n->visible) return false;
    if (!n->parent) return true;
  }
  return false;
}

bool EnableWindow(WindowId window, bool enable) {
  return WithNode(window, [&](Node& n) { n.enabled = enable; });
}

bool IsWindowEnabled(WindowId window) {
  return ReadNode(window, false, [](const Node& n) { return n.enabled; });
}

bool MoveWindow(WindowId window, const Rect& rect) {
  return WithNode(window, [&](Node& n) { n.rect = rect; });
}

std::optional<Rect> GetWindowRect(WindowId window) {
  return ReadNode(window, std::optional<Rect>(), [](const Node& n) { return std::optional<Rect>(n.rect); });
}

bool SetCheck(WindowId window, int state) {
  return WithNode(window, [&](Node& n) { n.check = state ? 1 : 0; });
}

int GetCheck(WindowId window) {
  return ReadNode(window, 0, [](const Node& n) { return n.check; });
}

bool SetImage(WindowId window, std::string_view name) {
  return WithNode(window, [&](Node& n) { n.image = name; });
}

std::string GetImage(WindowId window) {
  return ReadNode(window, std::string(), [](const Node& n) { return n.image; });
}

bool SetColor(WindowId window, uint32_t color) {
  return WithNode(window, [&](Node& n) { n.color = color; });
}

uint32_t GetColor(WindowId window) {
  return ReadNode(window, uint32_t{0}, [](const Node& n) { return n.color; });
}

bool SetWindowData(WindowId window, uintptr_t data) {
  return WithNode(window, [&](Node& n) { n.data = data; });
}

uintptr_t GetWindowData(WindowId window) {
  return ReadNode(window, uintptr_t{0}, [](const Node& n) { return n.data; });
}

bool SetWindowProc(WindowId window, WindowProc proc) {
  auto shared = std::make_shared<WindowProc>(std::move(proc));
  return WithNode(window, [&](Node& n) { n.proc = shared; });
}

// Subclassing.
WindowProc GetWindowProc(WindowId window) {
  std::shared_ptr<WindowProc> proc =
      ReadNode(window, std::shared_ptr<WindowProc>(), [](const Node& n) { return n.proc; });
  return proc ? *proc : WindowProc();
}

bool NotifyDestroy(WindowId window) {
  return WithNode(window, [](Node& n) { n.notifyDestroy = true; });
}

WindowId GetForegroundWindow() {
  Model& m = M();
  std::lock_guard guard(m.lock);
  return m.foreground;
}

bool SetForegroundWindow(WindowId window) {
  Model& m = M();
  std::lock_guard guard(m.lock);
  const Node* n = Find(m, window);
  if (!n || n->parent) return false;
  m.foreground = window;
  return true;
}

Rect GetDesktopRect() {
  Model& m = M();
  std::lock_guard guard(m.lock);
  return m.desktop;
}

void SetDesktopRect(const Rect& rect) {
  Model& m = M();
  std::lock_guard guard(m.lock);
  m.desktop = rect;
}

Point GetCursorPos() {
  Model& m = M();
  std::lock_guard guard(m.lock);
  return m.cursor;
}

void SetCursorPos(Point point) {
  Model& m = M();
  std::lock_guard guard(m.lock);
  m.cursor = point;
}

bool PostMessage(WindowId window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  Model& m = M();
  std::lock_guard guard(m.lock);
  const Node* n = Find(m, window);
  if (!n) return false;
  Enqueue(m, n->thread, {{window, message, wParam, lParam}, nullptr});
  return true;
}

bool PostThreadMessage(uint32_t threadId, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (threadId == 0) return false;
  Model& m = M();
  std::lock_guard guard(m.lock);
  Enqueue(m, threadId, {{0, message, wParam, lParam}, nullptr});
  return true;
}

// SendMessage with a step run on the window's thread before its procedure.
static intptr_t SendPrepared(WindowId window, uint32_t message, uintptr_t wParam, intptr_t lParam,
                             std::function<void()> prepare);

intptr_t SendMessage(WindowId window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return SendPrepared(window, message, wParam, lParam, nullptr);
}

static intptr_t SendPrepared(WindowId window, uint32_t message, uintptr_t wParam, intptr_t lParam,
                             std::function<void()> prepare) {
  const Message msg{window, message, wParam, lParam};
  auto send = std::make_shared<SendState>();
  {
    Model& m = M();
    std::lock_guard guard(m.lock);
    const Node* n = Find(m, window);
    if (!n) return 0;
    if (n->thread != platform::CurrentThreadId()) {
      send->prepare = std::move(prepare);
      Enqueue(m, n->thread, {msg, send});
    } else {
      send.reset();
    }
  }
  if (!send) {
    if (prepare) prepare();
    return DispatchMessage(msg);
  }
  std::unique_lock wait(send->lock);
  send->done.wait(wait, [&] { return send->finished; });
  return send->result;
}

GetResult GetMessage(Message& out, uint32_t timeoutMs) {
  Model& m = M();
  const uint32_t self = platform::CurrentThreadId();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::unique_lock guard(m.lock);
  std::shared_ptr<ThreadQueue> q = m.queues[self];
  if (!q) q = m.queues[self] = std::make_shared<ThreadQueue>();
  for (;;) {
    while (!q->items.empty()) {
      Queued item = std::move(q->items.front());
      q->items.pop_front();
      if (item.send) {
        guard.unlock();
        RunSent(item);
        guard.lock();
        continue;
      }
      if (item.message.message == kMsgTimer) {
        auto t = m.timers.find({item.message.window, item.message.wParam});
        if (t != m.timers.end()) t->second.pending = false;
      }
      out = item.message;
      return out.message == kMsgQuit && out.window == 0 ? GetResult::Quit : GetResult::Message;
    }
    if (timeoutMs == kInfinite) {
      q->arrived.wait(guard);
    } else if (q->arrived.wait_until(guard, deadline) == std::cv_status::timeout &&
               q->items.empty()) {
      return GetResult::Timeout;
    }
  }
}

bool WaitMessage(uint32_t timeoutMs) {
  Model& m = M();
  const uint32_t self = platform::CurrentThreadId();
  std::unique_lock guard(m.lock);
  std::shared_ptr<ThreadQueue> q = m.queues[self];
  if (!q) q = m.queues[self] = std::make_shared<ThreadQueue>();
  return q->arrived.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                             [&] { return !q->items.empty(); });
}

intptr_t DispatchMessage(const Message& message) {
  std::shared_ptr<WindowProc> proc =
      ReadNode(message.window, std::shared_ptr<WindowProc>(), [](const Node& n) { return n.proc; });
  if (!proc || !*proc) return 0;
  return (*proc)(message.window, message.message, message.wParam, message.lParam);
}

bool PumpMessages() {
  Message msg;
  for (;;) {
    switch (GetMessage(msg, 0)) {
      case GetResult::Message: DispatchMessage(msg); break;
      case GetResult::Quit: return false;
      case GetResult::Timeout: return true;
    }
  }
}

bool SetTimer(WindowId window, uintptr_t timerId, uint32_t intervalMs) {
  if (!IsWindow(window)) return false;
  const uintptr_t platformId = platform::SetTimer(intervalMs, &OnPlatformTimer);
  if (platformId == 0) return false;
  uintptr_t replaced = 0;
  {
    Model& m = M();
    std::lock_guard guard(m.lock);
    if (!Find(m, window)) {
      replaced = platformId;
    } else {
      TimerEntry& entry = m.timers[{window, timerId}];
      if (entry.platformId) {
        replaced = entry.platformId;
        m.timerByPlatformId.erase(entry.platformId);
      }
      entry.platformId = platformId;
      m.timerByPlatformId[platformId] = {window, timerId};
    }
  }
  if (replaced) platform::KillTimer(replaced);
  return replaced != platformId;
}

bool KillTimer(WindowId window, uintptr_t timerId) {
  uintptr_t platformId = 0;
  {
    Model& m = M();
    std::lock_guard guard(m.lock);
    auto it = m.timers.find({window, timerId});
    if (it == m.timers.end()) return false;
    platformId = it->second.platformId;
    m.timerByPlatformId.erase(platformId);
    m.timers.erase(it);
  }
  platform::KillTimer(platformId);
  return true;
}

namespace {

// Does to a visible, enabled control what a user would (`accepts` refuses
// a control of the wrong kind): `change` runs on the parent's thread right
// before the parent hears of it.
template <class Accepts, class Change>
bool UserAction(WindowId control, uint16_t notification, Accepts accepts, Change change) {
  WindowId parent = 0;
  int id = 0;
  {
    Model& m = M();
    std::lock_guard guard(m.lock);
    Node* n = Find(m, control);
    if (!n || !n->visible || !n->enabled || !accepts(*n)) return false;
    parent = n->parent;
    id = n->id;
  }
  auto apply = [control, change] { WithNode(control, change); };
  if (!parent) {
    apply();
    return true;
  }
  SendPrepared(parent, kMsgCommand, (static_cast<uintptr_t>(notification) << 16) | (id & 0xFFFF),
               static_cast<intptr_t>(control), apply);
  return true;
}

}  // namespace

bool Click(WindowId control) {
  return UserAction(
      control, kNotifyClicked,
      [](const Node& n) { return n.kind == ControlKind::Button || n.kind == ControlKind::CheckBox; },
      [](Node& n) {
        if (n.kind == ControlKind::CheckBox) n.check = n.check ? 0 : 1;
      });
}

bool TypeText(WindowId edit, std::string_view text) {
  return UserAction(
      edit, kNotifyChanged, [](const Node& n) { return n.kind == ControlKind::Edit; },
      [value = std::string(text)](Node& n) { n.text = value; });
}

std::string DumpWindow(WindowId window) {
  Model& m = M();
  std::lock_guard guard(m.lock);
  if (!Find(m, window)) return "(no window)\n";
  std::string out;
  DumpNode(m, window, 0, out);
  return out;
}

}  // namespace ui
