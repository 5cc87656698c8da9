// The headless window model: one table of windows under one lock, a
// message queue per thread, and window timers over the platform's timers.
// No window procedure ever runs while the lock is held, so a procedure may
// call back into the model freely.
#include "ui/window.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "backend.h"
#include "platform/thread.h"
#include "ui/controls.h"
#include "ui/input.h"
#include "ui/paint.h"
#include "platform/timer.h"

namespace ui {
namespace detail {

namespace {
// Atomic because NotifyBackend reads it from whichever thread changed a window, without the
// model's lock. Null means that no back end listens and notifications are dropped.
std::atomic<BackendListener> g_listener{nullptr};
}  // namespace

void SetBackendListener(BackendListener listener) { g_listener.store(listener); }

// Callers release the model's lock first, because the listener may call back into the model and a
// std::mutex cannot be taken twice by one thread. A window of 0 comes with Change::Order when the
// order of the top-level windows changed.
void NotifyBackend(WindowId window, Change change) {
  // The pointer is loaded once into a local, so a listener cleared by another thread between the
  // test and the call cannot turn this into a call through null.
  if (BackendListener listener = g_listener.load()) listener(window, change);
}

#ifndef VX_UI_QT
// Built without a toolkit (the fuzz target): the model is all there is.
void StartBackendIfWanted() {}
#endif

}  // namespace detail

namespace {

using detail::Change;
using detail::NotifyBackend;

// Ids run 0x10010, 0x10014, 0x10018 and so on. None of the first ids is 0, which the whole model
// uses for "no window" or "no parent".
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
  // The sender waits on this with a test of finished, so an answer given before the wait begins is
  // still seen.
  std::condition_variable done;
  bool finished = false;
  intptr_t result = 0;
};

// Posted and sent messages share one queue and are taken strictly in the order they came; only the
// send pointer tells them apart.
struct Queued {
  Message message;
  std::shared_ptr<SendState> send;  // null for a posted message
};

// Both members are guarded by the model's lock, not by one of their own. The queue is held by
// shared_ptr, so a thread waiting in GetMessage keeps it through its own reference.
struct ThreadQueue {
  std::deque<Queued> items;
  std::condition_variable arrived;
};

// One record serves every kind of control. Fields that belong to certain kinds stay at their
// defaults for the others, and the setters check the kind where it matters.
struct Node {
  WindowId parent = 0;
  ControlKind kind = ControlKind::Window;
  int id = 0;
  std::string text;
  Rect rect;
  bool visible = true;
  bool enabled = true;
  // Held as 0 or 1; SetCheck turns any other nonzero state into 1.
  int check = 0;
  std::string image;
  uint32_t color = 0;
  uintptr_t data = 0;
  // Shared so that DispatchMessage can take a reference under the lock and call the procedure
  // after releasing it. The procedure then survives being replaced, or its window being destroyed,
  // while it runs.
  std::shared_ptr<WindowProc> proc;
  // The thread that created the window. Its queue receives the window's posted messages and the
  // messages sent from other threads.
  uint32_t thread = 0;
  std::vector<WindowId> children;  // in Z order (the tab order)
  bool notifyDestroy = false;  // wants kMsgDestroy
  bool destroying = false;     // kMsgDestroy has been sent to it
  uint32_t style = 0;
  std::map<std::string, uintptr_t, std::less<>> props;
  struct Item {
    std::string text;
    uintptr_t data = 0;
    std::vector<std::string> columns;  // a list view's texts after the first column
  };
  std::vector<Item> items;
  // -1 means nothing is selected. InsertItem and DeleteItem shift it so that it keeps naming the
  // same item.
  int curSel = -1;
  Range range;
  // Kept inside range: SetRange, SetPos and Scroll clamp it before storing.
  int pos = 0;
  int pageSize = 10;
  int lineSize = 1;
  // Sorted and without duplicates; AddTick relies on the order to find the place for a new mark.
  std::vector<int> ticks;
  // The edit control that shows a spin's position, or 0 for none. DestroyWindow clears it when
  // that edit goes, so it does not name a dead window.
  WindowId buddy = 0;
  // 0 means no limit. Only TypeText applies it; text set by the program through SetWindowText is
  // stored whole.
  size_t textLimit = 0;
  bool paintPending = false;  // a kMsgPaint is queued and not yet taken
  bool topmost = false;       // a top-level window kept above the others
  std::vector<Column> columns;  // a list view's
  std::string toolTip;
  std::optional<Font> font;
  uintptr_t bitmapImage = 0;  // a static control's picture (kMsgSetImage)
};

// The defaulted comparison orders by window and then by id, which is what lets this be a map key.
// Two windows can therefore use the same timer id without clashing.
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
  // In order of creation, unlike the list below, which changes as windows are raised. FindWindow
  // searches this one, so raising a window does not change which of two equal titles it finds.
  std::vector<WindowId> topLevel;
  std::vector<WindowId> order;  // top-level windows, topmost first
  WindowId focus = 0;
  // Nodes hold only an image's name, so a window may name an image before it is registered.
  std::map<std::string, Image, std::less<>> images;
  WindowId nextId = kFirstWindowId;
  WindowId foreground = 0;
  Rect desktop = kDefaultDesktop;
  Point cursor;
  std::map<uint32_t, std::shared_ptr<ThreadQueue>> queues;
  std::map<TimerKey, TimerEntry> timers;
  // The way back from a platform timer to its window, because the platform's callback is given
  // nothing but the platform id. An entry here and its partner in timers are added and removed
  // under one hold of the lock.
  std::map<uintptr_t, TimerKey> timerByPlatformId;
};

Model& M() {
  // The language makes the first call thread-safe, and since the object is never deleted no static
  // destructor can pull it away from a running thread.
  static Model* model = new Model;  // outlives every thread that may still post
  return *model;
}

// The pointer is good only while the caller holds the lock. Adding windows does not move the nodes
// of a std::map, but once the lock is released another thread may erase this one.
Node* Find(Model& m, WindowId window) {
  auto it = m.windows.find(window);
  return it == m.windows.end() ? nullptr : &it->second;
}

// Creates the queue on first use, so messages posted to a thread before it first calls GetMessage
// are kept for it. The caller holds the model's lock.
ThreadQueue& QueueOf(Model& m, uint32_t thread) {
  auto& q = m.queues[thread];
  if (!q) q = std::make_shared<ThreadQueue>();
  return *q;
}

void Enqueue(Model& m, uint32_t thread, Queued item) {
  ThreadQueue& q = QueueOf(m, thread);
  q.items.push_back(std::move(item));
  // Waiters test the queue under the same lock that is held here, so no wake-up can fall between
  // their test and their wait.
  q.arrived.notify_all();
}

// Must be called without the model's lock, as its callers do. The result and the flag are set
// together under the send's own lock, so a woken sender reads a complete answer.
void Finish(const std::shared_ptr<SendState>& send, intptr_t result) {
  std::lock_guard guard(send->lock);
  send->finished = true;
  send->result = result;
  send->done.notify_all();
}

// Applies `fn` to the window's node under the lock and tells the back end;
// false without the window (or when `fn` refuses, for an fn answering bool).
template <class Fn>
bool WithNode(WindowId window, Fn fn) {
  {
    Model& m = M();
    std::lock_guard guard(m.lock);
    Node* n = Find(m, window);
    if (!n) return false;
    // The return type of fn picks the branch at compile time. An fn answering bool can refuse, and
    // then the function leaves before the back end is told of a change that did not happen.
    if constexpr (std::is_same_v<decltype(fn(*n)), bool>) {
      if (!fn(*n)) return false;
    } else {
      fn(*n);
    }
  }
  // Outside the block above on purpose: the lock is already released, so the listener may read the
  // window it is told about.
  NotifyBackend(window, Change::State);
  return true;
}



// The answer is returned by value, so the caller keeps nothing that points into the model. fn runs
// under the lock and must not call a function that takes it again.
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
  // A tick may come from a timer that was just killed, or from a new one that SetTimer has not yet
  // entered in the tables. Such a tick is dropped.
  if (key == m.timerByPlatformId.end()) return;
  TimerEntry& entry = m.timers[key->second];
  const Node* n = Find(m, key->second.window);
  // At most one kMsgTimer per timer waits in the queue. If a timer fires five times while its
  // thread is busy, the thread finds one message; GetMessage clears the flag when it takes it.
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
      // Both tables lose the timer in the same hold of the lock, so a tick that comes before the
      // platform kill finds no key and queues nothing.
      m.timerByPlatformId.erase(it->second.platformId);
      it = m.timers.erase(it);
    } else {
      ++it;
    }
  }
  return ids;
}

// Appends the window first and then each child's subtree, so a parent comes before its
// descendants. An id without a node still adds itself, since the push happens before the lookup.
void CollectTree(const Model& m, WindowId window, std::vector<WindowId>& out) {
  out.push_back(window);
  auto it = m.windows.find(window);
  if (it == m.windows.end()) return;
  for (WindowId child : it->second.children) CollectTree(m, child, out);
}

bool HasItems(ControlKind kind) {
  return kind == ControlKind::ComboBox || kind == ControlKind::ListBox || kind == ControlKind::Tab ||
         kind == ControlKind::ListView;
}

bool HasRange(ControlKind kind) {
  return kind == ControlKind::ScrollBar || kind == ControlKind::Spin ||
         kind == ControlKind::Progress || kind == ControlKind::TrackBar;
}

// A range may be given backwards, and std::clamp needs its low bound first. With min 10 and max 0,
// a position of 12 becomes 10 and -3 becomes 0.
int Clamp(const Range& r, int pos) { return std::clamp(pos, std::min(r.min, r.max), std::max(r.min, r.max)); }

const char* KindName(ControlKind kind) {
  switch (kind) {
    case ControlKind::Window: return "Window";
    case ControlKind::Button: return "Button";
    case ControlKind::Static: return "Static";
    case ControlKind::Edit: return "Edit";
    case ControlKind::CheckBox: return "CheckBox";
    case ControlKind::Icon: return "Icon";
    case ControlKind::RadioButton: return "RadioButton";
    case ControlKind::ComboBox: return "ComboBox";
    case ControlKind::ListBox: return "ListBox";
    case ControlKind::ScrollBar: return "ScrollBar";
    case ControlKind::Spin: return "Spin";
    case ControlKind::Progress: return "Progress";
    case ControlKind::TrackBar: return "TrackBar";
    case ControlKind::Tab: return "Tab";
    case ControlKind::GroupBox: return "GroupBox";
    case ControlKind::Bitmap: return "Bitmap";
    case ControlKind::Custom: return "Custom";
    case ControlKind::ListView: return "ListView";
  }
  // Reached only by a value that matches none of the enumerators above.
  return "?";
}

// Writes the window's line and then its children one level deeper. The caller holds the lock and
// has checked the window; a missing id would make at() throw.
void DumpNode(const Model& m, WindowId window, int depth, std::string& out) {
  const Node& n = m.windows.at(window);
  char line[512];
  // The width argument pads an empty string, so depth 2 gives four spaces of indent. snprintf
  // stops at the buffer's end, so a very long text is cut in the dump instead of overrunning the
  // line.
  std::snprintf(line, sizeof line, "%*s%s %d \"%s\" (%d,%d)-(%d,%d) %s %s", depth * 2, "",
                KindName(n.kind), n.id, n.text.c_str(), n.rect.left, n.rect.top, n.rect.right,
                n.rect.bottom, n.visible ? "visible" : "hidden",
                n.enabled ? "enabled" : "disabled");
  out += line;
  if (n.kind == ControlKind::CheckBox || n.kind == ControlKind::RadioButton)
    out += n.check ? " checked" : " unchecked";
  if (n.kind == ControlKind::Icon) {
    std::snprintf(line, sizeof line, " image=\"%s\" color=%06X", n.image.c_str(), n.color);
    out += line;
  }
  if (n.kind == ControlKind::Bitmap) out += " image=\"" + n.image + "\"";
  if (HasItems(n.kind)) {
    std::snprintf(line, sizeof line, " items=%zu sel=%d", n.items.size(), n.curSel);
    out += line;
  }
  if (HasRange(n.kind)) {
    std::snprintf(line, sizeof line, " range=%d..%d pos=%d", n.range.min, n.range.max, n.pos);
    out += line;
  }
  out += '\n';
  for (WindowId child : n.children) DumpNode(m, child, depth + 1, out);
}

// Runs one queued item on the calling thread: a sent message is run and
// answered; a posted one goes back to the caller.
bool RunSent(Queued& item) {
  // A posted message is left untouched for the caller to return from GetMessage.
  if (!item.send) return false;
  if (item.send->prepare) item.send->prepare();
  // Runs the window's procedure, so the model's lock must be free here. The answer wakes the
  // sender, or stays unread in the shared state if the sender did not wait.
  Finish(item.send, DispatchMessage(item.message));
  return true;
}

// Where a top-level window comes when it is raised: the very top for a
// topmost one, else right below the topmost ones.
std::vector<WindowId>::iterator TopOfLayer(Model& m, bool topmost) {
  auto at = m.order.begin();
  // With an order of T1, T2, A, B, where the T windows are topmost, this stops at A, so a raised
  // ordinary window lands third. Every id in the order must have a node, or at() throws.
  if (!topmost)
    while (at != m.order.end() && m.windows.at(*at).topmost) ++at;
  return at;
}

}  // namespace

static WindowId CreateNode(WindowId parent, const WindowSpec& spec);

// CreateNode holds the lock for its whole body, so the steps that reach the back end sit in this
// wrapper, before and after it.
WindowId CreateWindow(WindowId parent, const WindowSpec& spec) {
  if (!parent) detail::StartBackendIfWanted();
  const WindowId window = CreateNode(parent, spec);
  if (window) NotifyBackend(window, Change::Created);
  return window;
}

static WindowId CreateNode(WindowId parent, const WindowSpec& spec) {
  Model& m = M();
  std::lock_guard guard(m.lock);
  // An unknown parent fails the call before an id is used up. A parent of 0 asks for a top-level
  // window.
  if (parent && !Find(m, parent)) return 0;
  const WindowId window = m.nextId;
  // The counter is not wound back when a window is destroyed, so a stale id does not come to name
  // the next window created.
  m.nextId += kWindowIdStep;
  Node n;
  n.parent = parent;
  n.kind = spec.kind;
  n.id = spec.id;
  n.text = spec.text;
  n.rect = spec.rect;
  n.visible = spec.visible;
  n.style = spec.style;
  // The creating thread becomes the owner, so it is the one that must read messages for this
  // window.
  n.thread = platform::CurrentThreadId();
  // The node goes into the table before any list names it, because the code walking those lists
  // looks ids up with at().
  m.windows.emplace(window, std::move(n));
  if (parent) {
    m.windows.at(parent).children.push_back(window);
  } else {
    m.topLevel.push_back(window);
    // A new window is not topmost, so it starts at the top of the ordinary windows, below any
    // topmost ones. It does not become the foreground window by being created.
    m.order.insert(TopOfLayer(m, false), window);
  }
  return window;
}

// Works in two passes with the lock released between them: the first marks the tree and tells the
// windows, the second removes them. The pause is needed because the kMsgDestroy procedures may
// call the model.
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
      // The mark stops a procedure that calls DestroyWindow again from receiving a second
      // kMsgDestroy. That inner call still goes on to the second pass and removes the window.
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
    // Looked up again because the lock was released in between, so a pointer from the first pass
    // could name an erased node.
    Node* n = Find(m, window);
    if (!n) return true;  // a procedure destroyed it meanwhile
    // Collected afresh, since the procedures may have added or destroyed children after the first
    // tree was taken.
    std::vector<WindowId> tree;
    CollectTree(m, window, tree);
    if (n->parent) {
      auto& siblings = m.windows.at(n->parent).children;
      siblings.erase(std::remove(siblings.begin(), siblings.end(), window), siblings.end());
    } else {
      m.topLevel.erase(std::remove(m.topLevel.begin(), m.topLevel.end(), window), m.topLevel.end());
      m.order.erase(std::remove(m.order.begin(), m.order.end(), window), m.order.end());
    }
    timers = TakeTimers(m, tree);
    for (WindowId w : tree) {
      // No other window is chosen in its place; both foreground and focus stay 0 until someone
      // sets them.
      if (m.foreground == w) m.foreground = 0;
      if (m.focus == w) m.focus = 0;
      m.windows.erase(w);
    }
    // A spin whose buddy goes no longer steers it.
    for (auto& [id, node] : m.windows)
      if (node.buddy && std::find(tree.begin(), tree.end(), node.buddy) != tree.end()) node.buddy = 0;
    // Messages still queued for the windows go with them.
    for (auto& [thread, q] : m.queues) {
      auto gone = [&](const Queued& item) {
        return std::find(tree.begin(), tree.end(), item.message.window) != tree.end();
      };
      // The waiting senders must be gathered before the erase below drops their items. Otherwise a
      // thread that sent to this window would wait for an answer nobody can give.
      for (Queued& item : q->items)
        if (gone(item) && item.send) orphaned.push_back(item.send);
      q->items.erase(std::remove_if(q->items.begin(), q->items.end(), gone), q->items.end());
    }
  }
  for (uintptr_t id : timers) platform::KillTimer(id);
  // The message never ran, so its sender wakes with 0, the same answer it gets for a window that
  // does not exist.
  for (auto& send : orphaned) Finish(send, 0);
  // The back end hears of the destroyed root only, not of each descendant.
  NotifyBackend(window, Change::Destroyed);
  return true;
}

bool IsWindow(WindowId window) {
  return ReadNode(window, false, [](const Node&) { return true; });
}

WindowId GetParent(WindowId window) {
  return ReadNode(window, WindowId{0}, [](const Node& n) { return n.parent; });
}

// Looks at direct children only. When two share an id, the one earlier in Z order wins, so
// PlaceAfter can change the answer.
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

// The whole text must match exactly, and the earliest created top-level window with that text is
// returned.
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

// Changes the model and tells the back end, but the parent receives no kNotifyChanged; that
// message belongs to TypeText, which acts for the user.
bool SetWindowText(WindowId window, std::string_view text) {
  return WithNode(window, [&](Node& n) { n.text = text; });
}

std::string GetWindowText(WindowId window) {
  return ReadNode(window, std::string(), [](const Node& n) { return n.text; });
}

bool SetDlgItemText(WindowId parent, int id, std::string_view text) {
  // A missing child gives the id 0, which names no window, so the call simply returns false.
  return SetWindowText(GetDlgItem(parent, id), text);
}

std::string GetDlgItemText(WindowId parent, int id) { return GetWindowText(GetDlgItem(parent, id)); }

namespace {

// Brings a top-level window to the top of its layer of the window order.
void Raise(Model& m, WindowId window) {
  auto it = std::find(m.order.begin(), m.order.end(), window);
  if (it == m.order.end()) return;
  // Erased before the new place is looked up, because the erase would invalidate an iterator taken
  // earlier.
  m.order.erase(it);
  m.order.insert(TopOfLayer(m, m.windows.at(window).topmost), window);
}

}  // namespace

bool ShowWindow(WindowId window, bool show, bool activate) {
  bool raised = false;
  {
    Model& m = M();
    std::lock_guard guard(m.lock);
    Node* n = Find(m, window);
    if (!n) return false;
    n->visible = show;
    // Only showing a top-level window with activation moves it to the foreground. Hiding, or
    // showing a child, changes nothing but the visible flag.
    if (show && activate && !n->parent) {
      m.foreground = window;
      Raise(m, window);
      raised = true;
    }
  }
  NotifyBackend(window, Change::State);
  if (raised) NotifyBackend(0, Change::Order);
  return true;
}

// The window's own flag alone. A button shown inside a hidden dialog answers true here and false
// from IsWindowVisible.
bool IsShown(WindowId window) {
  return ReadNode(window, false, [](const Node& n) { return n.visible; });
}

bool IsWindowVisible(WindowId window) {
  Model& m = M();
  std::lock_guard guard(m.lock);
  // Climbs to the top-level window under a single hold of the lock, so the chain cannot change
  // halfway. One hidden ancestor is enough for false, and an unknown window never enters the loop.
  for (const Node* n = Find(m, window); n; n = n->parent ? Find(m, n->parent) : nullptr) {
    if (!n->visible) return false;
    if (!n->parent) return true;
  }
  return false;
}

bool EnableWindow(WindowId window, bool enable) {
  bool changed = false;
  if (!WithNode(window, [&](Node& n) {
        // The old value is compared in the same hold of the lock that writes the new one. Enabling
        // a window that is already enabled therefore sends no kMsgEnable.
        changed = n.enabled != enable;
        n.enabled = enable;
      }))
    return false;
  if (changed) DispatchMessage({window, kMsgEnable, enable ? 1u : 0u, 0});
  return true;
}

bool IsWindowEnabled(WindowId window) {
  return ReadNode(window, false, [](const Node& n) { return n.enabled; });
}

bool MoveWindow(WindowId window, const Rect& rect) {
  bool resized = false;
  uint32_t thread = 0;
  if (!WithNode(window, [&](Node& n) {
        // Only a change of width or height counts; moving a window without resizing it sends no
        // kMsgSize.
        resized = n.rect.Width() != rect.Width() || n.rect.Height() != rect.Height();
        thread = n.thread;
        n.rect = rect;
      }))
    return false;
  // The message packs the height into the high 16 bits and the width into the low 16. A size of
  // 800 by 600 becomes 0x02580320, and a negative extent counts as 0.
  if (resized) {
    // The size message is the window's thread's: from any other it is
    // posted, so that no thread waits here for one that may wait for it.
    const intptr_t size = static_cast<intptr_t>((static_cast<uint32_t>(std::max(rect.Height(), 0) & 0xFFFF) << 16) |
                                                (static_cast<uint32_t>(std::max(rect.Width(), 0)) & 0xFFFF));
    if (thread == platform::CurrentThreadId()) DispatchMessage({window, kMsgSize, kSizeRestored, size});
    else PostMessage(window, kMsgSize, kSizeRestored, size);
  }
  return true;
}

bool SetTopmost(WindowId window, bool topmost) {
  {
    Model& m = M();
    std::lock_guard guard(m.lock);
    Node* n = Find(m, window);
    if (!n || n->parent) return false;
    n->topmost = topmost;
    // Taken out first and put back at the top of its new layer. With W, T, A in order and W no
    // longer topmost, the result is T, W, A.
    m.order.erase(std::remove(m.order.begin(), m.order.end(), window), m.order.end());
    m.order.insert(TopOfLayer(m, topmost), window);
  }
  NotifyBackend(window, Change::State);
  NotifyBackend(0, Change::Order);
  return true;
}

bool IsTopmost(WindowId window) {
  return ReadNode(window, false, [](const Node& n) { return n.topmost; });
}

std::optional<Rect> GetWindowRect(WindowId window) {
  return ReadNode(window, std::optional<Rect>(), [](const Node& n) { return std::optional<Rect>(n.rect); });
}

// Sets this one control and leaves the other radio buttons of its group as they are. The parent
// gets no message; Click does both.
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

// Replaces whatever was there, including any chain that Subclass built. An empty procedure is
// accepted and leaves the window with ControlDefault's answers.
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

static intptr_t ControlDefault(WindowId window, uint32_t message, uintptr_t wParam, intptr_t lParam);

bool Subclass(WindowId window, SubclassHandler handler) {
  // An empty handler is refused here, because calling it later would throw std::bad_function_call
  // in the middle of a dispatch.
  if (!handler) return false;
  // Taken and replaced under one lock, so that two subclasses made at once
  // both stay in the chain.
  return WithNode(window, [&](Node& n) {
    std::shared_ptr<WindowProc> next = n.proc;
    // The new procedure holds the former one in next, so the latest subclass sees a message first
    // and decides whether to pass it on. After subclassing with A and then B, B runs first and
    // reaches A through its next argument.
    n.proc = std::make_shared<WindowProc>(
        [handler = std::move(handler), next](WindowId w, uint32_t m, uintptr_t wp, intptr_t lp) -> intptr_t {
          static const WindowProc kNone = ControlDefault;
          // A window that had no procedure still gives the handler something callable, so a
          // handler can pass messages on without testing for empty.
          return handler(next && *next ? *next : kNone, w, m, wp, lp);
        });
  });
}

WindowId SubclassDlgItem(WindowId dialog, int id, SubclassHandler handler) {
  const WindowId control = GetDlgItem(dialog, id);
  return control && Subclass(control, std::move(handler)) ? control : 0;
}

// Windows ask for kMsgDestroy one by one; DestroyWindow removes the others without telling them.
bool NotifyDestroy(WindowId window) {
  return WithNode(window, [](Node& n) { n.notifyDestroy = true; });
}

WindowId GetForegroundWindow() {
  Model& m = M();
  std::lock_guard guard(m.lock);
  return m.foreground;
}

bool SetForegroundWindow(WindowId window) {
  {
    Model& m = M();
    std::lock_guard guard(m.lock);
    const Node* n = Find(m, window);
    // A child window is refused, since only top-level windows appear in the window order.
    if (!n || n->parent) return false;
    m.foreground = window;
    Raise(m, window);
  }
  NotifyBackend(0, Change::Order);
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

// Only the stored position changes; no message goes to the window under the point.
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
  // The lookup and the queueing share one hold of the lock. A concurrent DestroyWindow therefore
  // either finds this message and removes it, or has already removed the window and the post
  // fails.
  Enqueue(m, n->thread, {{window, message, wParam, lParam}, nullptr});
  return true;
}

// The message carries window 0, and the thread is not checked for existence; its queue is created
// if needed. This is how a kMsgQuit that ends GetMessage is delivered, since it must have no
// window.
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

namespace {
// Set on the back end's thread: its sends to other threads are queued and
// not waited for, so that it never waits for a thread that waits for it.
thread_local bool t_sendsWithoutWait = false;
}  // namespace

// The flag is per thread, so it affects only sends made by the thread that calls this.
void detail::SendWithoutWaiting(bool on) { t_sendsWithoutWait = on; }

// On the window's own thread the step and the procedure run directly. From any other thread they
// are queued and the caller sleeps until they are answered, without serving its own queue
// meanwhile, so the target must not be waiting for the caller.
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
      // The answer 0 means only that the message was queued. The queue's own reference keeps the
      // send state alive after this function returns.
      if (t_sendsWithoutWait) return 0;
    } else {
      // An empty pointer marks the same-thread case for the code below, which must run after the
      // lock is released.
      send.reset();
    }
  }
  if (!send) {
    if (prepare) prepare();
    return DispatchMessage(msg);
  }
  std::unique_lock wait(send->lock);
  // The flag is tested before sleeping and after each wake, so an answer that came early or a
  // spurious wake does no harm.
  send->done.wait(wait, [&] { return send->finished; });
  return send->result;
}

GetResult GetMessage(Message& out, uint32_t timeoutMs) {
  Model& m = M();
  const uint32_t self = platform::CurrentThreadId();
  // Fixed once at the start, so sent messages handled along the way do not extend the total wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::unique_lock guard(m.lock);
  std::shared_ptr<ThreadQueue> q = m.queues[self];
  if (!q) q = m.queues[self] = std::make_shared<ThreadQueue>();
  for (;;) {
    while (!q->items.empty()) {
      // Taken off the queue before the lock is released. A procedure that runs its own message
      // loop would otherwise meet the same item again.
      Queued item = std::move(q->items.front());
      q->items.pop_front();
      if (item.send) {
        guard.unlock();
        RunSent(item);
        guard.lock();
        // A sent message is never returned to the caller. The loop looks at the queue again, as
        // more may have arrived while the procedure ran.
        continue;
      }
      if (item.message.message == kMsgTimer) {
        auto t = m.timers.find({item.message.window, item.message.wParam});
        // Cleared when the message is taken, not when it is handled, so the timer can queue its
        // next tick while this one is still being processed.
        if (t != m.timers.end()) t->second.pending = false;
      }
      if (item.message.message == kMsgPaint) {
        if (Node* n = Find(m, item.message.window)) n->paintPending = false;
      }
      out = item.message;
      // Only a kMsgQuit without a window ends a loop; one posted to a window comes back as an
      // ordinary message.
      return out.message == kMsgQuit && out.window == 0 ? GetResult::Quit : GetResult::Message;
    }
    if (timeoutMs == kInfinite) {
      // A wake without a message just goes round the loop and waits again.
      q->arrived.wait(guard);
    } else if (q->arrived.wait_until(guard, deadline) == std::cv_status::timeout &&
               q->items.empty()) {
      return GetResult::Timeout;
    }
  }
}

// Leaves the queue as it is, so a GetMessage must follow to take anything. It also returns true
// when only a sent message waits, which that GetMessage runs but does not return.
bool WaitMessage(uint32_t timeoutMs) {
  Model& m = M();
  const uint32_t self = platform::CurrentThreadId();
  std::unique_lock guard(m.lock);
  std::shared_ptr<ThreadQueue> q = m.queues[self];
  if (!q) q = m.queues[self] = std::make_shared<ThreadQueue>();
  return q->arrived.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                             [&] { return !q->items.empty(); });
}

// What a control answers of itself, under any procedure it was given:
// a static control keeps the bitmap image it is handed, which is not its
// to delete.
static intptr_t ControlDefault(WindowId window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  // Anything but setting or getting a bitmap image is answered with 0.
  if ((message != kMsgSetImage && message != kMsgGetImage) || wParam != kImageBitmap) return 0;
  Model& m = M();
  std::lock_guard guard(m.lock);
  Node* n = Find(m, window);
  if (!n || n->kind != ControlKind::Static) return 0;
  // Both messages answer with the picture held before the call. On a fresh control, setting 5
  // returns 0, setting 7 then returns 5, and a get returns 7.
  const uintptr_t previous = n->bitmapImage;
  if (message == kMsgSetImage) n->bitmapImage = static_cast<uintptr_t>(lParam);
  return static_cast<intptr_t>(previous);
}

// Runs the procedure on the calling thread, whichever thread owns the window; SendMessage is the
// call that crosses threads. The lock is held only while the procedure pointer is fetched.
intptr_t DispatchMessage(const Message& message) {
  std::shared_ptr<WindowProc> proc =
      ReadNode(message.window, std::shared_ptr<WindowProc>(), [](const Node& n) { return n.proc; });
  // Also taken for a window that no longer exists; ControlDefault finds no node and returns 0.
  if (!proc || !*proc) return ControlDefault(message.window, message.message, message.wParam, message.lParam);
  return (*proc)(message.window, message.message, message.wParam, message.lParam);
}

bool PumpMessages() {
  Message msg;
  for (;;) {
    // A timeout of 0 empties the queue before it reports Timeout, so this handles everything that
    // is waiting and then returns. A quit ends it at once and leaves later messages queued.
    switch (GetMessage(msg, 0)) {
      case GetResult::Message: DispatchMessage(msg); break;
      case GetResult::Quit: return false;
      case GetResult::Timeout: return true;
    }
  }
}

bool SetTimer(WindowId window, uintptr_t timerId, uint32_t intervalMs) {
  if (!IsWindow(window)) return false;
  // Started before the lock is taken, so the platform is not called with the model locked. If the
  // window vanishes in between, the check below hands the new timer over to be killed.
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
      // A nonzero id means that this window already runs a timer under the same number. The new
      // one takes its place, and a tick already queued still counts as pending.
      if (entry.platformId) {
        replaced = entry.platformId;
        m.timerByPlatformId.erase(entry.platformId);
      }
      entry.platformId = platformId;
      m.timerByPlatformId[platformId] = {window, timerId};
    }
  }
  if (replaced) platform::KillTimer(replaced);
  // The two are equal only when the window was gone and the new timer itself was killed, so that
  // is the one case that fails here.
  return replaced != platformId;
}

// Stops further ticks but leaves the queue alone, so a kMsgTimer that was already queued still
// reaches the window.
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

bool SetStyle(WindowId window, uint32_t style) {
  return WithNode(window, [&](Node& n) { n.style = style; });
}

uint32_t GetStyle(WindowId window) {
  return ReadNode(window, uint32_t{0}, [](const Node& n) { return n.style; });
}

// Works on the node directly instead of through WithNode, so the back end is not told; properties
// are the program's own data. An existing value under the name is overwritten.
bool SetProp(WindowId window, std::string_view name, uintptr_t value) {
  Model& m = M();
  std::lock_guard guard(m.lock);
  Node* n = Find(m, window);
  if (!n) return false;
  n->props[std::string(name)] = value;
  return true;
}

// A missing property and one stored as 0 give the same answer.
uintptr_t GetProp(WindowId window, std::string_view name) {
  return ReadNode(window, uintptr_t{0}, [&](const Node& n) {
    auto it = n.props.find(name);
    return it == n.props.end() ? uintptr_t{0} : it->second;
  });
}

uintptr_t RemoveProp(WindowId window, std::string_view name) {
  Model& m = M();
  std::lock_guard guard(m.lock);
  Node* n = Find(m, window);
  if (!n) return 0;
  auto it = n->props.find(name);
  if (it == n->props.end()) return 0;
  const uintptr_t value = it->second;
  n->props.erase(it);
  return value;
}

// Items.
namespace {

// Applies `fn` to a control that holds items; false for any other window.
template <class Fn>
bool WithItems(WindowId window, Fn fn) {
  return WithNode(window, [&](Node& n) -> bool {
    if (!HasItems(n.kind)) return false;
    // Lets an fn without an answer count as success, while an fn answering bool can still refuse,
    // for instance for a bad index.
    if constexpr (std::is_same_v<decltype(fn(n)), bool>) {
      return fn(n);
    } else {
      fn(n);
      return true;
    }
  });
}

// The sign is tested before the conversion to size_t, so -1, the value for "no selection", is
// refused and not turned into a huge index.
bool InList(const Node& n, int index) { return index >= 0 && size_t(index) < n.items.size(); }

}  // namespace

int AddItem(WindowId window, std::string_view text) {
  // Stays -1 when the window is missing or holds no items, since the function below then never
  // runs.
  int index = -1;
  WithItems(window, [&](Node& n) {
    n.items.push_back({std::string(text), 0, {}});
    index = int(n.items.size()) - 1;
  });
  return index;
}

bool InsertItem(WindowId window, int index, std::string_view text) {
  return WithItems(window, [&](Node& n) {
    // An index equal to the number of items is allowed and appends.
    if (index < 0 || size_t(index) > n.items.size()) return false;
    n.items.insert(n.items.begin() + index, {std::string(text), 0, {}});
    // Keeps the selection on the same item. With item 2 selected, inserting at 1 or 2 makes it 3,
    // while inserting at 3 leaves it at 2.
    if (n.curSel >= index) ++n.curSel;
    return true;
  });
}

bool DeleteItem(WindowId window, int index) {
  return WithItems(window, [&](Node& n) {
    if (!InList(n, index)) return false;
    n.items.erase(n.items.begin() + index);
    // Deleting the selected item clears the selection. With item 2 selected, deleting item 0 moves
    // it to 1.
    if (n.curSel == index) n.curSel = -1;
    else if (n.curSel > index) --n.curSel;
    return true;
  });
}

bool ClearItems(WindowId window) {
  return WithItems(window, [](Node& n) {
    n.items.clear();
    n.curSel = -1;
  });
}

std::vector<std::string> GetItems(WindowId window) {
  return ReadNode(window, std::vector<std::string>(), [](const Node& n) {
    std::vector<std::string> out;
    for (const auto& item : n.items) out.push_back(item.text);
    return out;
  });
}

int GetItemCount(WindowId window) {
  return ReadNode(window, 0, [](const Node& n) { return int(n.items.size()); });
}

std::string GetItemText(WindowId window, int index) {
  return ReadNode(window, std::string(),
                  [&](const Node& n) { return InList(n, index) ? n.items[size_t(index)].text : std::string(); });
}

bool SetItemData(WindowId window, int index, uintptr_t data) {
  return WithItems(window, [&](Node& n) {
    if (!InList(n, index)) return false;
    n.items[size_t(index)].data = data;
    return true;
  });
}

uintptr_t GetItemData(WindowId window, int index) {
  return ReadNode(window, uintptr_t{0},
                  [&](const Node& n) { return InList(n, index) ? n.items[size_t(index)].data : uintptr_t{0}; });
}

int FindItem(WindowId window, std::string_view text) {
  return ReadNode(window, -1, [&](const Node& n) {
    for (size_t i = 0; i < n.items.size(); ++i)
      if (n.items[i].text == text) return int(i);
    return -1;
  });
}

bool SetCurSel(WindowId window, int index) {
  return WithItems(window, [&](Node& n) {
    // -1 is accepted as the way to clear the selection. The parent is not told; SelectItem acts
    // for the user and does that.
    if (index != -1 && !InList(n, index)) return false;
    n.curSel = index;
    return true;
  });
}

int GetCurSel(WindowId window) {
  return ReadNode(window, -1, [](const Node& n) { return n.curSel; });
}

// Ranges.
namespace {

template <class Fn>
bool WithRange(WindowId window, Fn fn) {
  return WithNode(window, [&](Node& n) -> bool {
    if (!HasRange(n.kind)) return false;
    fn(n);
    return true;
  });
}

}  // namespace

bool SetRange(WindowId window, int min, int max) {
  if (!WithRange(window, [&](Node& n) {
        n.range = {min, max};
        // The old position may lie outside the new range. With the position at 80, a range of 0 to
        // 50 pulls it to 50.
        n.pos = Clamp(n.range, n.pos);
      }))
    return false;
  // The control's own procedure hears of the change once the lock is free. Widening through
  // intptr_t keeps the sign, so a minimum of -5 reads back as -5.
  DispatchMessage({window, kMsgSetRange, static_cast<uintptr_t>(static_cast<intptr_t>(min)), max});
  return true;
}

Range GetRange(WindowId window) {
  return ReadNode(window, Range{}, [](const Node& n) { return n.range; });
}

bool SetPos(WindowId window, int pos) {
  int now = 0;
  // The clamped value is kept for the message, so asking for 150 in a range of 0 to 100 stores and
  // announces 100.
  if (!WithRange(window, [&](Node& n) { now = n.pos = Clamp(n.range, pos); })) return false;
  DispatchMessage({window, kMsgSetPos, static_cast<uintptr_t>(static_cast<intptr_t>(now)), 0});
  return true;
}

int GetPos(WindowId window) {
  return ReadNode(window, 0, [](const Node& n) { return n.pos; });
}

bool SetPageSize(WindowId window, int size) {
  return WithRange(window, [&](Node& n) { n.pageSize = size; });
}

int GetPageSize(WindowId window) {
  return ReadNode(window, 0, [](const Node& n) { return n.pageSize; });
}

bool SetLineSize(WindowId window, int size) {
  return WithRange(window, [&](Node& n) { n.lineSize = size; });
}

int GetLineSize(WindowId window) {
  return ReadNode(window, 0, [](const Node& n) { return n.lineSize; });
}

bool ClearTicks(WindowId window) {
  return WithRange(window, [](Node& n) { n.ticks.clear(); });
}

bool AddTick(WindowId window, int pos) {
  return WithNode(window, [&](Node& n) {
    if (n.kind != ControlKind::TrackBar) return false;
    // The ends always have a mark; a mark outside the range is refused.
    const Range r = n.range;
    // In a range of 0 to 100, a mark at 50 is taken, while 0 and 100 are refused along with
    // anything beyond them.
    if (pos <= std::min(r.min, r.max) || pos >= std::max(r.min, r.max)) return false;
    // Adding a mark that is already there changes nothing and still returns true. A new one goes
    // in at its sorted place, so 20 added to 10 and 30 gives 10, 20, 30.
    if (std::find(n.ticks.begin(), n.ticks.end(), pos) == n.ticks.end()) {
      n.ticks.insert(std::upper_bound(n.ticks.begin(), n.ticks.end(), pos), pos);
    }
    return true;
  });
}

std::vector<int> GetTicks(WindowId window) {
  return ReadNode(window, std::vector<int>(), [](const Node& n) { return n.ticks; });
}

bool SetBuddy(WindowId spin, WindowId edit) {
  // Checked before WithNode because GetKind takes the lock itself. A missing window has no kind
  // and is refused too, while 0 passes and unties the spin.
  if (edit && GetKind(edit) != ControlKind::Edit) return false;
  return WithNode(spin, [&](Node& n) {
    if (n.kind != ControlKind::Spin) return false;
    n.buddy = edit;
    return true;
  });
}

WindowId GetBuddy(WindowId spin) {
  return ReadNode(spin, WindowId{0}, [](const Node& n) { return n.buddy; });
}

// Text already in the control is not shortened; the limit counts from the next TypeText.
bool SetTextLimit(WindowId edit, size_t limit) {
  return WithNode(edit, [&](Node& n) {
    if (n.kind != ControlKind::Edit) return false;
    n.textLimit = limit;
    return true;
  });
}

size_t GetTextLimit(WindowId edit) {
  return ReadNode(edit, size_t{0}, [](const Node& n) { return n.textLimit; });
}

namespace {

// The radio buttons of the group that `button` belongs to, with it.
std::vector<WindowId> RadioGroupOf(const Model& m, WindowId button) {
  // The caller holds the lock and the button must exist. The search goes through the siblings in Z
  // order, so reordering them can change the groups.
  const Node& self = m.windows.at(button);
  std::vector<WindowId> group;
  if (!self.parent) return {button};
  for (WindowId child : m.windows.at(self.parent).children) {
    const Node& n = m.windows.at(child);
    // A sibling with the group style, of whatever kind, starts a new group. With A and C so marked
    // in A, B, C, D, all radio buttons, asking for B gives A and B, and asking for D gives C and
    // D.
    if (n.style & kStyleGroup) {
      if (std::find(group.begin(), group.end(), button) != group.end()) break;
      group.clear();
    }
    if (n.kind == ControlKind::RadioButton) group.push_back(child);
  }
  return group;
}

}  // namespace

// Works by id range, both ends included, not by the group style. With ids 10 to 12 and checkId 11,
// only 11 ends up checked; a checkId outside the range clears them all.
bool CheckRadioButton(WindowId parent, int firstId, int lastId, int checkId) {
  std::vector<WindowId> changed;
  {
    Model& m = M();
    std::lock_guard guard(m.lock);
    const Node* p = Find(m, parent);
    if (!p) return false;
    for (WindowId child : p->children) {
      Node& n = m.windows.at(child);
      if (n.id < firstId || n.id > lastId) continue;
      n.check = n.id == checkId ? 1 : 0;
      changed.push_back(child);
    }
  }
  for (WindowId w : changed) NotifyBackend(w, Change::State);
  return true;
}

// The two directions undo each other: larger turns a page area into the whole control around it,
// otherwise the control's rectangle shrinks to its page. The header's height counts at the top
// edge only.
Rect AdjustTabRect(const Rect& rect, bool larger) {
  if (larger)
    return {rect.left - kTabBorder, rect.top - kTabHeaderHeight - kTabBorder, rect.right + kTabBorder,
            rect.bottom + kTabBorder};
  return {rect.left + kTabBorder, rect.top + kTabHeaderHeight + kTabBorder, rect.right - kTabBorder,
          rect.bottom - kTabBorder};
}

void RegisterImage(std::string_view name, Image image) {
  std::vector<WindowId> showing;
  {
    Model& m = M();
    std::lock_guard guard(m.lock);
    m.images[std::string(name)] = std::move(image);
    // Windows that already name this image are gathered under the lock and reported after it, so
    // the back end can redraw them with the new picture.
    for (const auto& [id, n] : m.windows)
      if (n.image == name) showing.push_back(id);
  }
  for (WindowId w : showing) NotifyBackend(w, Change::State);
}

Image FindImage(std::string_view name) {
  Model& m = M();
  std::lock_guard guard(m.lock);
  auto it = m.images.find(name);
  return it == m.images.end() ? Image{} : it->second;
}

bool SetFocus(WindowId window) {
  {
    Model& m = M();
    std::lock_guard guard(m.lock);
    // 0 is allowed and clears the focus.
    if (window && !Find(m, window)) return false;
    m.focus = window;
  }
  if (window) NotifyBackend(window, Change::State);
  return true;
}

WindowId GetFocus() {
  Model& m = M();
  std::lock_guard guard(m.lock);
  return m.focus;
}

bool PlaceAfter(WindowId window, WindowId after) {
  WindowId parent = 0;
  {
    Model& m = M();
    std::lock_guard guard(m.lock);
    const Node* n = Find(m, window);
    if (!n || after == window) return false;
    parent = n->parent;
    // Both windows must share a parent, which for two top-level windows is 0. This also guarantees
    // that the search below finds after in the list.
    if (after && (!Find(m, after) || m.windows.at(after).parent != parent)) return false;
    std::vector<WindowId>& list = parent ? m.windows.at(parent).children : m.order;
    list.erase(std::remove(list.begin(), list.end(), window), list.end());
    // Looked up after the erase, since removing the window shifts its siblings. From A, B, C,
    // placing A after C gives B, C, A, and an after of 0 puts the window first.
    auto at = after ? std::find(list.begin(), list.end(), after) + 1 : list.begin();
    list.insert(at, window);
  }
  NotifyBackend(parent, Change::Order);
  return true;
}

std::vector<WindowId> WindowOrder() {
  Model& m = M();
  std::lock_guard guard(m.lock);
  return m.order;
}

bool InvalidateWindow(WindowId window) {
  Model& m = M();
  std::lock_guard guard(m.lock);
  Node* n = Find(m, window);
  if (!n) return false;
  // Repeated calls before the thread takes the message add nothing, so ten invalidations cost one
  // kMsgPaint. GetMessage clears the flag, and the next call queues a new one.
  if (!n->paintPending) {
    n->paintPending = true;
    Enqueue(m, n->thread, {{window, kMsgPaint, 0, 0}, nullptr});
  }
  return true;
}

namespace {

// What a user's action does to a control, run on the parent's thread
// right before the parent hears of it, under the model's lock.
using Apply = std::function<void(Model&, Node&)>;

// Does to a visible, enabled control what a user would: `prepare` (under
// the lock) refuses a control it does not take, or makes the message the
// parent hears (its wParam) and the change; the change runs on the
// parent's thread right before the parent's procedure.
template <class Prepare>
bool UserAction(WindowId control, uint32_t message, Prepare prepare) {
  WindowId parent = 0;
  uintptr_t wParam = 0;
  Apply change;
  {
    Model& m = M();
    std::lock_guard guard(m.lock);
    Node* n = Find(m, control);
    if (!n || !n->visible || !n->enabled) return false;
    if (!prepare(*n, wParam, change)) return false;
    parent = n->parent;
  }
  // Holds the control's id and the change by value, because it may run on another thread, and
  // after this function has returned if the sender does not wait.
  auto apply = [control, change = std::move(change)] {
    Model& m = M();
    std::vector<WindowId> touched{control};
    {
      std::lock_guard guard(m.lock);
      // Looked up again, as the control may have been destroyed while the action waited in the
      // queue.
      Node* n = Find(m, control);
      if (!n) return;
      change(m, *n);
      // Checking one radio button unchecks its neighbours, so the back end must hear about the
      // whole group.
      if (n->kind == ControlKind::RadioButton) touched = RadioGroupOf(m, control);
    }
    for (WindowId w : touched) NotifyBackend(w, Change::State);
  };
  // Without a parent there is nobody to notify, so the change is made at once on the calling
  // thread.
  if (!parent) {
    apply();
    return true;
  }
  // The parent's answer is ignored; true means that the control accepted the action. The control's
  // id travels in lParam.
  SendPrepared(parent, message, wParam, static_cast<intptr_t>(control), apply);
  return true;
}

uintptr_t CommandWord(uint16_t notification, int id) {
  // Notification 1 from control 5 gives 0x00010005. Only the low 16 bits of the id fit, so 70000
  // arrives as 4464.
  return (static_cast<uintptr_t>(notification) << 16) | (static_cast<uint32_t>(id) & 0xFFFF);
}

}  // namespace

bool Click(WindowId control) {
  return UserAction(control, kMsgCommand, [control](const Node& n, uintptr_t& wParam, Apply& change) {
    switch (n.kind) {
      case ControlKind::Button: break;
      // The toggle reads the state when it runs, not when the click was made, so two clicks
      // waiting in the queue undo each other.
      case ControlKind::CheckBox: change = [](Model&, Node& c) { c.check = c.check ? 0 : 1; }; break;
      case ControlKind::RadioButton:
        change = [control](Model& m, Node& c) {
          // Runs with the lock already held by UserAction's step, so it works on the model
          // directly; a public setter would try to lock again.
          for (WindowId w : RadioGroupOf(m, control)) m.windows.at(w).check = 0;
          c.check = 1;
        };
        break;
      default: return false;
    }
    // A plain button has no state to change, but the step still calls the function, and calling an
    // empty std::function throws.
    if (!change) change = [](Model&, Node&) {};
    wParam = CommandWord(kNotifyClicked, n.id);
    return true;
  });
}

// Replaces the whole text; it does not append to it.
bool TypeText(WindowId edit, std::string_view text) {
  return UserAction(edit, kMsgCommand,
                    [value = std::string(text)](const Node& n, uintptr_t& wParam, Apply& change) {
                      if (n.kind != ControlKind::Edit || (n.style & kStyleReadOnly)) return false;
                      std::string cut = value;
                      // With a limit of 3, "12345" becomes "123" and the action still succeeds.
                      if (n.textLimit && cut.size() > n.textLimit) cut.resize(n.textLimit);
                      change = [cut](Model&, Node& c) { c.text = cut; };
                      wParam = CommandWord(kNotifyChanged, n.id);
                      return true;
                    });
}

bool SelectItem(WindowId control, int index) {
  const std::optional<ControlKind> kind = GetKind(control);
  // The message number has to be known before UserAction looks at the control, so the kind is read
  // in advance.
  const bool notify = kind == ControlKind::Tab || kind == ControlKind::ListView;
  return UserAction(control, notify ? kMsgNotify : kMsgCommand,
                    [index](const Node& n, uintptr_t& wParam, Apply& change) {
                      if (!HasItems(n.kind) || !InList(n, index)) return false;
                      change = [index](Model&, Node& c) {
                        // Checked a second time because items may have been deleted between the
                        // choice and the moment it is applied.
                        if (InList(c, index)) c.curSel = index;
                      };
                      const uint16_t code = n.kind == ControlKind::Tab        ? kNotifyTabChange
                                            : n.kind == ControlKind::ListView ? kNotifyItemChanged
                                                                              : kNotifySelChange;
                      wParam = CommandWord(code, n.id);
                      return true;
                    });
}

bool Scroll(WindowId control, int pos, uint16_t code) {
  const std::optional<ControlKind> kind = GetKind(control);
  const bool vertical = kind == ControlKind::Spin || (GetStyle(control) & kStyleVertical);
  WindowId buddy = 0;
  int now = 0;
  const bool done = UserAction(
      control, vertical ? kMsgVScroll : kMsgHScroll,
      [&](const Node& n, uintptr_t& wParam, Apply& change) {
        if (n.kind != ControlKind::ScrollBar && n.kind != ControlKind::TrackBar && n.kind != ControlKind::Spin)
          return false;
        // Set by reference while UserAction is still running, so the value is ready for the buddy
        // below. The change takes its own copy, since it may run later.
        now = Clamp(n.range, pos);
        buddy = n.kind == ControlKind::Spin ? n.buddy : 0;
        change = [now](Model&, Node& c) { c.pos = now; };
        // The position fills the high word and the code the low one. Only 16 bits of the position
        // fit, so -1 shows as 0xFFFF; GetPos gives it in full.
        wParam = (static_cast<uintptr_t>(static_cast<uint16_t>(now)) << 16) | code;
        return true;
      });
  // The buddy shows the new position as a user's typing would.
  if (done && buddy) TypeText(buddy, std::to_string(now));
  return done;
}

bool CloseByUser(WindowId window) {
  // GetParent answers 0 for a missing window as well as for a top-level one, so IsWindow is needed
  // to tell them apart.
  if (GetParent(window) || !IsWindow(window)) return false;
  if (GetStyle(window) & kStyleNoClose) return false;
  // Only asks: the window stays until its own thread takes the message and acts on it.
  return PostMessage(window, kMsgClose);
}

// List views, tooltips and fonts (ui/controls.h).
int InsertColumn(WindowId listView, int index, const Column& column) {
  int at = -1;
  WithNode(listView, [&](Node& n) {
    if (n.kind != ControlKind::ListView || index < 0 || size_t(index) > n.columns.size()) return false;
    // A row keeps the text of column k at columns[k - 1]. Inserting at 1 in a row holding "x" and
    // "y" gives "", "x", "y"; a row too short to reach the new column is left as it is.
    n.columns.insert(n.columns.begin() + index, column);
    // The rows' texts move with their columns; column 0 is the item's own.
    if (index > 0)
      for (Node::Item& item : n.items)
        if (item.columns.size() >= size_t(index)) item.columns.insert(item.columns.begin() + (index - 1), std::string());
    at = index;
    return true;
  });
  return at;
}

std::vector<Column> GetColumns(WindowId listView) {
  return ReadNode(listView, std::vector<Column>(), [](const Node& n) { return n.columns; });
}

bool SetItemText(WindowId listView, int row, int column, std::string_view text) {
  return WithNode(listView, [&](Node& n) {
    // A list view without columns still accepts column 0, the item's own text, because the count
    // is taken as at least 1.
    if (n.kind != ControlKind::ListView || !InList(n, row) || column < 0 ||
        size_t(column) >= std::max<size_t>(n.columns.size(), 1))
      return false;
    Node::Item& item = n.items[size_t(row)];
    if (column == 0) {
      item.text = text;
    } else {
      // Rows grow only when needed. Setting column 3 on a row with no further texts makes three
      // entries, with columns 1 and 2 empty and the text last.
      if (item.columns.size() < size_t(column)) item.columns.resize(size_t(column));
      item.columns[size_t(column) - 1] = text;
    }
    return true;
  });
}

std::string GetItemText(WindowId listView, int row, int column) {
  return ReadNode(listView, std::string(), [&](const Node& n) {
    if (!InList(n, row) || column < 0) return std::string();
    const Node::Item& item = n.items[size_t(row)];
    if (column == 0) return item.text;
    // A column whose text was never set reads as empty, the same as one outside the list.
    return size_t(column) <= item.columns.size() ? item.columns[size_t(column) - 1] : std::string();
  });
}

bool SetToolTip(WindowId window, std::string_view text) {
  return WithNode(window, [&](Node& n) { n.toolTip = text; });
}

std::string GetToolTip(WindowId window) {
  return ReadNode(window, std::string(), [](const Node& n) { return n.toolTip; });
}

bool SetFont(WindowId window, const Font& font) {
  return WithNode(window, [&](Node& n) { n.font = font; });
}

// Empty until SetFont was called, and also for a missing window.
std::optional<Font> GetFont(WindowId window) {
  return ReadNode(window, std::optional<Font>(), [](const Node& n) { return n.font; });
}

std::string DumpWindow(WindowId window) {
  Model& m = M();
  // Held for the whole walk, so the dump shows one moment of the tree and no child can vanish
  // between its parent's line and its own.
  std::lock_guard guard(m.lock);
  if (!Find(m, window)) return "(no window)\n";
  std::string out;
  DumpNode(m, window, 0, out);
  return out;
}

}  // namespace ui
