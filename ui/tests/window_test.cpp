// The headless window model: controls and their state, what a user can
// do to them, messages between threads, timers and the text dump.
#include "ui/window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "platform/thread.h"
#include "test_support.h"
#include "ui/gui.h"

using namespace ui;

namespace {

struct SeenMessage {
  uint32_t message;
  uintptr_t wParam;
  intptr_t lParam;
  uint32_t thread;
};

// A window whose procedure records what reaches it.
class Recorder {
 public:
  explicit Recorder(WindowId window) : window_(window) {
    SetWindowProc(window, [this](WindowId, uint32_t m, uintptr_t w, intptr_t l) -> intptr_t {
      std::lock_guard guard(lock_);
      seen_.push_back({m, w, l, platform::CurrentThreadId()});
      return static_cast<intptr_t>(m) + 1;
    });
  }
  std::vector<SeenMessage> Take() {
    std::lock_guard guard(lock_);
    return std::exchange(seen_, {});
  }

 private:
  WindowId window_;
  std::mutex lock_;
  std::vector<SeenMessage> seen_;
};

// A window owned by a thread of its own that runs a message loop until it
// is told to quit.
class LoopThread {
 public:
  LoopThread() {
    std::promise<WindowId> made;
    auto ready = made.get_future();
    thread_ = std::thread([this, &made] {
      id_ = platform::CurrentThreadId();
      const WindowId w = CreateWindow(0, {ControlKind::Window, 0, "Loop", {0, 0, 100, 50}});
      CreateWindow(w, {ControlKind::Button, 7, "Go", {1, 1, 20, 10}});
      made.set_value(w);
      Message msg;
      while (GetMessage(msg) == GetResult::Message) DispatchMessage(msg);
      DestroyWindow(w);
    });
    window_ = ready.get();
  }
  ~LoopThread() {
    PostThreadMessage(id_, kMsgQuit);
    thread_.join();
  }
  WindowId Window() const { return window_; }
  uint32_t Id() const { return id_; }

 private:
  std::thread thread_;
  std::atomic<uint32_t> id_{0};
  WindowId window_ = 0;
};

WindowId MakePanel() {
  const WindowId w = CreateWindow(0, {ControlKind::Window, 0, "Panel", {10, 10, 210, 90}});
  CreateWindow(w, {ControlKind::Button, 1000, "Start", {4, 4, 64, 24}});
  CreateWindow(w, {ControlKind::Edit, 1005, "128", {70, 4, 120, 24}});
  CreateWindow(w, {ControlKind::CheckBox, 1015, "Prescan", {4, 30, 90, 44}});
  CreateWindow(w, {ControlKind::Icon, 1020, "", {100, 30, 116, 46}});
  return w;
}

}  // namespace

// Without the toolkit a caption's width is the font's average character
// times its characters, its mnemonic marks left out.
TEST(WindowModel, WithoutTheToolkitACaptionIsMeasuredByItsCharacters) {
  ASSERT_FALSE(GuiRunning());
  EXPECT_EQ(TextWidth("Sharp"), 30);
  EXPECT_EQ(TextWidth("S&harp"), 30);
  EXPECT_EQ(TextWidth(""), 0);
}

TEST(WindowModel, ControlsKeepTheirStateAndAreFoundById) {
  const WindowId w = MakePanel();
  ASSERT_NE(w, 0u);
  EXPECT_EQ(FindWindow("Panel"), w);
  const WindowId start = GetDlgItem(w, 1000);
  ASSERT_NE(start, 0u);
  EXPECT_EQ(GetDlgCtrlID(start), 1000);
  EXPECT_EQ(GetParent(start), w);
  EXPECT_EQ(GetKind(start), ControlKind::Button);
  EXPECT_EQ(GetDlgItem(w, 999), 0u);
  EXPECT_EQ(GetChildren(w).size(), 4u);

  EXPECT_TRUE(SetDlgItemText(w, 1005, "40"));
  EXPECT_EQ(GetDlgItemText(w, 1005), "40");
  EXPECT_TRUE(SetCheck(GetDlgItem(w, 1015), 5));
  EXPECT_EQ(GetCheck(GetDlgItem(w, 1015)), 1);
  const WindowId lamp = GetDlgItem(w, 1020);
  SetImage(lamp, "STARTBUTTON");
  SetColor(lamp, 0x00FF00);
  EXPECT_EQ(GetImage(lamp), "STARTBUTTON");
  EXPECT_EQ(GetColor(lamp), 0x00FF00u);
  SetWindowData(w, 0x1234);
  EXPECT_EQ(GetWindowData(w), 0x1234u);

  // A child is visible only while its parent is.
  EXPECT_TRUE(IsWindowVisible(start));
  ShowWindow(w, false);
  EXPECT_TRUE(IsShown(start));
  EXPECT_FALSE(IsWindowVisible(start));
  ShowWindow(w, true, true);
  EXPECT_EQ(GetForegroundWindow(), w);
  EXPECT_TRUE(MoveWindow(w, {20, 30, 220, 110}));
  EXPECT_EQ(GetWindowRect(w), (Rect{20, 30, 220, 110}));

  EXPECT_TRUE(DestroyWindow(w));
  EXPECT_FALSE(IsWindow(w));
  EXPECT_FALSE(IsWindow(start));
  EXPECT_EQ(GetForegroundWindow(), 0u);
  EXPECT_FALSE(SetWindowText(start, "gone"));
  EXPECT_EQ(GetWindowText(start), "");
  EXPECT_FALSE(DestroyWindow(w));
  EXPECT_EQ(CreateWindow(w, {ControlKind::Button, 1, "orphan", {}}), 0u);
}

TEST(WindowModel, ClicksAndTypingReachTheParentOnlyForUsableControls) {
  const WindowId w = MakePanel();
  Recorder parent(w);
  const WindowId start = GetDlgItem(w, 1000), edit = GetDlgItem(w, 1005),
                 prescan = GetDlgItem(w, 1015);

  EXPECT_TRUE(Click(start));
  EXPECT_TRUE(Click(prescan));
  EXPECT_EQ(GetCheck(prescan), 1);
  EXPECT_TRUE(TypeText(edit, "77"));
  EXPECT_EQ(GetWindowText(edit), "77");
  std::vector<SeenMessage> seen = parent.Take();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].message, kMsgCommand);
  EXPECT_EQ(seen[0].wParam, 1000u);
  EXPECT_EQ(seen[0].lParam, static_cast<intptr_t>(start));
  EXPECT_EQ(seen[1].wParam, 1015u);
  EXPECT_EQ(seen[2].wParam, (uintptr_t{kNotifyChanged} << 16) | 1005u);

  // Disabled, hidden or of the wrong kind: nothing happens.
  EnableWindow(start, false);
  ShowWindow(prescan, false);
  EXPECT_FALSE(Click(start));
  EXPECT_FALSE(Click(prescan));
  EXPECT_EQ(GetCheck(prescan), 1);
  EXPECT_FALSE(Click(edit));
  EXPECT_FALSE(TypeText(start, "x"));
  EXPECT_TRUE(parent.Take().empty());
  DestroyWindow(w);
}

TEST(WindowModel, SentMessagesRunOnTheWindowsThreadAndPostedOnesInOrder) {
  LoopThread loop;
  Recorder rec(loop.Window());
  // A click from this thread is run by the loop thread before it returns.
  EXPECT_TRUE(Click(GetDlgItem(loop.Window(), 7)));
  std::vector<SeenMessage> seen = rec.Take();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].thread, loop.Id());
  EXPECT_NE(seen[0].thread, platform::CurrentThreadId());
  EXPECT_EQ(SendMessage(loop.Window(), kMsgUser + 1, 2, 3), static_cast<intptr_t>(kMsgUser + 2));

  for (uintptr_t i = 0; i < 5; ++i) PostMessage(loop.Window(), kMsgUser, i, 0);
  // A send behind the posts answers after they were run.
  SendMessage(loop.Window(), kMsgUser + 9);
  seen = rec.Take();
  ASSERT_EQ(seen.size(), 7u);
  for (uintptr_t i = 0; i < 5; ++i) EXPECT_EQ(seen[1 + i].wParam, i);
  EXPECT_EQ(seen[6].message, kMsgUser + 9);
  EXPECT_FALSE(PostMessage(0x7, kMsgUser));
  EXPECT_EQ(SendMessage(0x7, kMsgUser), 0);
}

TEST(WindowModel, ASendToAWindowThatGoesAnswersZero) {
  // The window's thread is not running its loop: the send waits until the
  // window is destroyed.
  const WindowId w = CreateWindow(0, {ControlKind::Window, 0, "Idle", {}});
  Recorder rec(w);
  std::promise<uint32_t> threadId;
  std::atomic<bool> queued{false};
  intptr_t answer = -1;
  std::thread sender([&] {
    threadId.set_value(platform::CurrentThreadId());
    queued = true;
    answer = SendMessage(w, kMsgUser);
  });
  threadId.get_future().get();
  ASSERT_TRUE(vxtest::WaitUntil([&] { return queued.load(); }));
  // Give the sender time to queue its message; the outcome is the same
  // either way (answered 0 through destruction, or no window at all).
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  DestroyWindow(w);
  sender.join();
  EXPECT_EQ(answer, 0);
  EXPECT_TRUE(rec.Take().empty());
  EXPECT_TRUE(PumpMessages());
}

TEST(WindowModel, TimersPostOneMessageAtATimeUntilKilled) {
  // Tests scale every delay by 0.001: 1000 ms is one millisecond.
  const WindowId w = CreateWindow(0, {ControlKind::Window, 0, "Timed", {}});
  Recorder rec(w);
  ASSERT_TRUE(SetTimer(w, 42, 1000));
  Message msg;
  ASSERT_EQ(GetMessage(msg, 2000), GetResult::Message);
  EXPECT_EQ(msg.window, w);
  EXPECT_EQ(msg.message, kMsgTimer);
  EXPECT_EQ(msg.wParam, 42u);
  DispatchMessage(msg);
  EXPECT_EQ(rec.Take().size(), 1u);

  // While a tick waits in the queue no second one is added, however many
  // intervals pass.
  ASSERT_TRUE(WaitMessage(2000));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(KillTimer(w, 42));
  int ticks = 0;
  while (GetMessage(msg, 0) == GetResult::Message) ++ticks;
  EXPECT_EQ(ticks, 1);
  EXPECT_FALSE(KillTimer(w, 42));

  // Destroying the window ends its timers.
  ASSERT_TRUE(SetTimer(w, 43, 1000));
  DestroyWindow(w);
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(GetMessage(msg, 0), GetResult::Timeout);
  EXPECT_FALSE(SetTimer(w, 44, 1000));
}

TEST(WindowModel, ThreadQuitEndsTheLoop) {
  const WindowId w = CreateWindow(0, {ControlKind::Window, 0, "Q", {}});
  Recorder rec(w);
  PostMessage(w, kMsgUser);
  PostThreadMessage(platform::CurrentThreadId(), kMsgQuit);
  PostMessage(w, kMsgUser + 1);
  EXPECT_FALSE(PumpMessages());
  EXPECT_EQ(rec.Take().size(), 1u);
  EXPECT_TRUE(PumpMessages());
  EXPECT_EQ(rec.Take().size(), 1u);
  DestroyWindow(w);
}

TEST(WindowModel, DesktopAndCursorArePlacedByTests) {
  EXPECT_EQ(GetDesktopRect(), (Rect{0, 0, 1920, 1080}));
  SetDesktopRect({0, 0, 800, 600});
  SetCursorPos({300, 200});
  EXPECT_EQ(GetDesktopRect().Height(), 600);
  EXPECT_EQ(GetCursorPos(), (Point{300, 200}));
  EXPECT_TRUE((Rect{0, 0, 10, 10}).Contains({0, 9}));
  EXPECT_FALSE((Rect{0, 0, 10, 10}).Contains({10, 0}));
  SetDesktopRect({0, 0, 1920, 1080});
  SetCursorPos({});
}

TEST(WindowModel, DumpShowsTheTreeWithItsState) {
  const WindowId w = MakePanel();
  EnableWindow(GetDlgItem(w, 1005), false);
  SetCheck(GetDlgItem(w, 1015), 1);
  SetImage(GetDlgItem(w, 1020), "NORMALICON");
  SetColor(GetDlgItem(w, 1020), 0x0000FF);
  EXPECT_EQ(DumpWindow(w),
            "Window 0 \"Panel\" (10,10)-(210,90) visible enabled\n"
            "  Button 1000 \"Start\" (4,4)-(64,24) visible enabled\n"
            "  Edit 1005 \"128\" (70,4)-(120,24) visible disabled\n"
            "  CheckBox 1015 \"Prescan\" (4,30)-(90,44) visible enabled checked\n"
            "  Icon 1020 \"\" (100,30)-(116,46) visible enabled image=\"NORMALICON\" color=0000FF\n");
  DestroyWindow(w);
  EXPECT_EQ(DumpWindow(w), "(no window)\n");
}
