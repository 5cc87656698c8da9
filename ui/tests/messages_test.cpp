// Keys and accelerators, the system menu, double-clicks, capture and
// dragging, size messages, topmost windows, window icons and device
// changes: what reaches a window's procedure when a person or the system
// does each.
#include "ui/input.h"

#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "devsim/operator.h"
#include "sti/sti.h"
#include "ui/device_events.h"
#include "ui/messagebox.h"
#include "ui/window.h"

using namespace ui;

// Named apart: the test sources are compiled together in batches.
namespace messages_test {

struct Seen {
  WindowId window;
  uint32_t message;
  uintptr_t wParam;
  intptr_t lParam;
  bool operator==(const Seen&) const = default;
};

// Records what reaches the windows it watches; `answer` is what each
// procedure returns.
class Log {
 public:
  void Watch(WindowId window, intptr_t answer = 0) {
    SetWindowProc(window, [this, answer](WindowId w, uint32_t m, uintptr_t wp, intptr_t lp) -> intptr_t {
      std::lock_guard guard(lock_);
      seen_.push_back({w, m, wp, lp});
      return answer;
    });
  }
  std::vector<Seen> Take() {
    std::lock_guard guard(lock_);
    return std::exchange(seen_, {});
  }

 private:
  std::mutex lock_;  // guards seen_
  std::vector<Seen> seen_;
};

// Runs the queued messages and hands back what the log saw.
std::vector<Seen> Pumped(Log& log) {
  PumpMessages();
  return log.Take();
}

class UiMessages : public ::testing::Test {
 protected:
  void SetUp() override {
    dialog_ = CreateWindow(0, {ControlKind::Window, 0, "Dialog", {100, 50, 400, 250}});
    edit_ = CreateWindow(dialog_, {ControlKind::Edit, 10, "", {10, 10, 110, 30}, true, kStyleTabStop});
    log_.Watch(dialog_);
    log_.Watch(edit_);
  }
  void TearDown() override {
    for (WindowId w : TopLevelWindows()) DestroyWindow(w);
    ReleaseCapture();
    SetFocus(0);
    PumpMessages();
  }
  WindowId dialog_ = 0;
  WindowId edit_ = 0;
  Log log_;
  bool closed_ = false;
};

TEST_F(UiMessages, KeyNamesBecomeStrokes) {
  struct Case {
    const char* name;
    std::optional<KeyStroke> stroke;
  };
  const Case cases[] = {
      {"Enter", KeyStroke{0x0D, 0}},
      {"escape", KeyStroke{0x1B, 0}},
      {"Numpad0", KeyStroke{0x60, 0}},
      {"Numpad7", KeyStroke{0x67, 0}},
      {"Ctrl+Numpad9", KeyStroke{0x69, kModControl}},
      {"Shift+Ctrl+A", KeyStroke{'A', kModControl | kModShift}},
      {"F12", KeyStroke{0x7B, 0}},
      {"Tab", KeyStroke{0x09, 0}},
      {"Numpad10", std::nullopt},
      {"F13", std::nullopt},
      {"Ctrl+", std::nullopt},
      {"Hyper+A", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseKey(c.name), c.stroke) << c.name;
}

TEST_F(UiMessages, AKeyGoesToTheFocusInsideTheWindowElseToTheWindow) {
  ASSERT_TRUE(PressKey(dialog_, {kKeyNumpad0 + 1, 0}));
  std::vector<Seen> seen = Pumped(log_);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], (Seen{dialog_, kMsgKeyDown, 0x61, 1}));
  EXPECT_EQ(seen[1].message, kMsgKeyUp);
  EXPECT_EQ(seen[1].wParam, 0x61u);

  SetFocus(edit_);
  ASSERT_TRUE(PressKey(dialog_, {kKeyReturn, kModControl}));
  seen = Pumped(log_);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].window, edit_);
  EXPECT_EQ(seen[0].wParam, kKeyReturn);
  EXPECT_EQ(KeyModifiersOf(seen[0].lParam), kModControl);

  // The focus in another window does not take this window's keys.
  const WindowId other = CreateWindow(0, {ControlKind::Window, 0, "Other", {0, 0, 50, 50}});
  const WindowId field = CreateWindow(other, {ControlKind::Edit, 1, "", {0, 0, 40, 20}});
  SetFocus(field);
  EXPECT_EQ(KeyTarget(dialog_), dialog_);
  EXPECT_EQ(KeyTarget(other), field);
  EXPECT_FALSE(PressKey(0x77777, {kKeyReturn, 0}));
}

TEST_F(UiMessages, AcceleratorsTurnTheirKeysIntoCommandsWithTheModifiersExact) {
  const AcceleratorTable table{
      {{kKeyNumpad0 + 1, 0}, 1029},
      {{kKeyNumpad0 + 2, 0}, 1311},
      {{kKeyNumpad0 + 9, kModControl}, 2},
  };
  struct Case {
    KeyStroke stroke;
    int command;  // -1: not translated
  };
  const Case cases[] = {
      {{kKeyNumpad0 + 1, 0}, 1029},
      {{kKeyNumpad0 + 2, 0}, 1311},
      {{kKeyNumpad0 + 9, kModControl}, 2},
      {{kKeyNumpad0 + 9, 0}, -1},              // without Ctrl it is no accelerator
      {{kKeyNumpad0 + 1, kModControl}, -1},    // nor with one it does not name
      {{'1', 0}, -1},                          // the main keys' 1 is not the keypad's
  };
  SetFocus(edit_);
  for (const Case& c : cases) {
    PressKey(dialog_, c.stroke);
    Message msg;
    ASSERT_EQ(GetMessage(msg, 1000), GetResult::Message);
    ASSERT_EQ(msg.message, kMsgKeyDown);
    EXPECT_EQ(TranslateAccelerator(dialog_, table, msg), c.command >= 0) << c.stroke.key;
    // The release is never an accelerator.
    ASSERT_EQ(GetMessage(msg, 1000), GetResult::Message);
    EXPECT_FALSE(TranslateAccelerator(dialog_, table, msg));
    const std::vector<Seen> seen = log_.Take();
    if (c.command < 0) {
      EXPECT_TRUE(seen.empty());
    } else {
      ASSERT_EQ(seen.size(), 1u);
      EXPECT_EQ(seen[0], (Seen{dialog_, kMsgCommand, (1u << 16) | uint32_t(c.command), 0}));
    }
  }
  // A key of another window's tree is not this table's.
  const WindowId other = CreateWindow(0, {ControlKind::Window, 0, "Other", {0, 0, 50, 50}});
  EXPECT_FALSE(TranslateAccelerator(dialog_, table, {other, kMsgKeyDown, kKeyNumpad0 + 1, 1}));
}

TEST_F(UiMessages, TheSystemMenuHoldsItsStandardAndAppendedEntriesAndPostsTheChoice) {
  EXPECT_EQ(GetSystemMenu(dialog_), (std::vector<MenuEntry>{{kSysCommandMove, "&Move"}, {kSysCommandClose, "&Close"}}));
  ASSERT_TRUE(AppendSystemMenu(dialog_, 0, "ignored"));
  ASSERT_TRUE(AppendSystemMenu(dialog_, 16, "&About Service Tool..."));
  EXPECT_FALSE(AppendSystemMenu(edit_, 17, "a control has no system menu"));
  const std::vector<MenuEntry> menu = GetSystemMenu(dialog_);
  ASSERT_EQ(menu.size(), 4u);
  EXPECT_EQ(menu[2], (MenuEntry{0, ""}));
  EXPECT_EQ(menu[3], (MenuEntry{16, "&About Service Tool..."}));

  ASSERT_TRUE(ChooseSystemMenu(dialog_, 16));
  EXPECT_EQ(Pumped(log_), (std::vector<Seen>{{dialog_, kMsgSysCommand, 16, 0}}));
  EXPECT_FALSE(ChooseSystemMenu(dialog_, 0));   // the separator
  EXPECT_FALSE(ChooseSystemMenu(dialog_, 17));  // no such entry

  // Close is carried out by the default handling.
  SetWindowProc(dialog_, [this](WindowId w, uint32_t m, uintptr_t wp, intptr_t lp) -> intptr_t {
    if (m == kMsgClose) closed_ = true;
    return DefaultWindowProc(w, m, wp, lp);
  });
  ASSERT_TRUE(ChooseSystemMenu(dialog_, kSysCommandClose));
  PumpMessages();
  PumpMessages();
  EXPECT_TRUE(closed_);
  // A window without a close box has no Close entry.
  SetStyle(dialog_, kStyleNoClose);
  EXPECT_FALSE(ChooseSystemMenu(dialog_, kSysCommandClose));
  EXPECT_EQ(GetSystemMenu(dialog_).size(), 3u);
}

TEST_F(UiMessages, ADoubleClickIsDownUpDoubleClickUpAtThePoint) {
  ASSERT_TRUE(DoubleClick(edit_, {12, 7}));
  const intptr_t at = MousePoint({12, 7});
  EXPECT_EQ(Pumped(log_), (std::vector<Seen>{{edit_, kMsgLButtonDown, kMouseLeftDown, at},
                                             {edit_, kMsgLButtonUp, 0, at},
                                             {edit_, kMsgLButtonDblClk, kMouseLeftDown, at},
                                             {edit_, kMsgLButtonUp, 0, at}}));
  EnableWindow(edit_, false);
  log_.Take();
  EXPECT_FALSE(DoubleClick(edit_));
  ShowWindow(dialog_, false);
  EXPECT_FALSE(DoubleClick(dialog_));
}

TEST_F(UiMessages, TheCaptureTakesEveryMouseMessageInItsOwnCoordinates) {
  EXPECT_EQ(ClientToScreen(edit_, {1, 2}), (Point{111, 62}));
  EXPECT_EQ(ScreenToClient(edit_, {111, 62}), (Point{1, 2}));
  ASSERT_TRUE(SetCapture(edit_));
  EXPECT_EQ(GetCapture(), edit_);
  MouseInput(dialog_, kMsgMouseMove, {5, 5});
  EXPECT_EQ(log_.Take(), (std::vector<Seen>{{edit_, kMsgMouseMove, kMouseLeftDown, MousePoint({-5, -5})}}));
  ReleaseCapture();
  MouseInput(dialog_, kMsgLButtonUp, {5, 5});
  EXPECT_EQ(log_.Take(), (std::vector<Seen>{{dialog_, kMsgLButtonUp, 0, MousePoint({5, 5})}}));
  // The capture goes with its window.
  SetCapture(edit_);
  DestroyWindow(edit_);
  EXPECT_EQ(GetCapture(), 0u);
}

TEST_F(UiMessages, DraggingMovesAWindowThatFollowsThePointer) {
  // A graph that moves its dialog while the left button drags over it, as
  // a window without a caption is moved.
  const WindowId graph = CreateWindow(dialog_, {ControlKind::Static, 20, "", {50, 50, 150, 100}});
  struct Drag {
    bool on = false;
    Point press;
  } drag;
  std::vector<Point> seen;
  SetWindowProc(graph, [&](WindowId w, uint32_t m, uintptr_t, intptr_t lp) -> intptr_t {
    const Point p = MousePointOf(lp);
    seen.push_back(p);
    if (m == kMsgLButtonDown && SetCapture(w) && GetCapture() == w) drag = {true, p};
    if (m == kMsgMouseMove && drag.on) {
      const Rect r = *GetWindowRect(dialog_);
      const int dx = p.x - drag.press.x;
      const int dy = p.y - drag.press.y;
      MoveWindow(dialog_, {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy});
    }
    if (m == kMsgLButtonUp && drag.on) {
      ReleaseCapture();
      drag.on = false;
    }
    return 0;
  });
  ASSERT_TRUE(DragMouse(graph, {10, 10}, {40, 30}, 3));
  EXPECT_EQ(*GetWindowRect(dialog_), (Rect{130, 70, 430, 270}));
  // Each move is seen from where the dialog went after the one before,
  // and the release on the point pressed, the dialog having followed.
  EXPECT_EQ(seen, (std::vector<Point>{{10, 10}, {20, 16}, {20, 17}, {20, 17}, {10, 10}}));
  EXPECT_EQ(GetCapture(), 0u);
  EXPECT_FALSE(drag.on);
}

TEST_F(UiMessages, ANewSizeIsToldAtOnceAndOnlyWhenTheSizeChanged) {
  MoveWindow(dialog_, {0, 0, 300, 200});  // moved, same size
  EXPECT_TRUE(log_.Take().empty());
  MoveWindow(dialog_, {0, 0, 320, 240});
  EXPECT_EQ(log_.Take(), (std::vector<Seen>{{dialog_, kMsgSize, kSizeRestored, (240 << 16) | 320}}));
  // A person resizes only a resizable window, keeping its corner.
  EXPECT_FALSE(ResizeByUser(dialog_, 500, 400));
  SetStyle(dialog_, kStyleResizable);
  ASSERT_TRUE(ResizeByUser(dialog_, 500, 400));
  EXPECT_EQ(*GetWindowRect(dialog_), (Rect{0, 0, 500, 400}));
  EXPECT_EQ(log_.Take(), (std::vector<Seen>{{dialog_, kMsgSize, kSizeRestored, (400 << 16) | 500}}));
  EXPECT_FALSE(ResizeByUser(edit_, 10, 10));
}

TEST_F(UiMessages, ASizeFromAnotherThreadIsPosted) {
  std::thread([this] { MoveWindow(edit_, {0, 0, 60, 25}); }).join();
  EXPECT_TRUE(log_.Take().empty());
  EXPECT_EQ(Pumped(log_), (std::vector<Seen>{{edit_, kMsgSize, kSizeRestored, (25 << 16) | 60}}));
}

TEST_F(UiMessages, TopmostWindowsStayAboveTheOthers) {
  const WindowId a = CreateWindow(0, {ControlKind::Window, 0, "A", {0, 0, 10, 10}});
  ASSERT_TRUE(SetTopmost(dialog_, true));
  EXPECT_TRUE(IsTopmost(dialog_));
  EXPECT_EQ(WindowOrder(), (std::vector<WindowId>{dialog_, a}));
  // Neither a new window nor one brought to the foreground goes above it.
  const WindowId b = CreateWindow(0, {ControlKind::Window, 0, "B", {0, 0, 10, 10}});
  SetForegroundWindow(a);
  EXPECT_EQ(WindowOrder(), (std::vector<WindowId>{dialog_, a, b}));
  // Of two topmost windows the later raised is on top.
  SetTopmost(b, true);
  EXPECT_EQ(WindowOrder(), (std::vector<WindowId>{b, dialog_, a}));
  SetForegroundWindow(dialog_);
  EXPECT_EQ(WindowOrder(), (std::vector<WindowId>{dialog_, b, a}));
  SetTopmost(dialog_, false);
  EXPECT_EQ(WindowOrder(), (std::vector<WindowId>{b, dialog_, a}));
  EXPECT_FALSE(SetTopmost(edit_, true));
}

TEST_F(UiMessages, AWindowKeepsItsLargeAndSmallIcon) {
  const IconHandle icon = CreateIcon("IDI_TOOL");
  EXPECT_EQ(GetWindowIcon(dialog_, true), 0u);
  ASSERT_TRUE(SetWindowIcon(dialog_, icon, true));
  EXPECT_EQ(GetWindowIcon(dialog_, true), icon);
  EXPECT_EQ(GetWindowIcon(dialog_, false), 0u);
  ASSERT_TRUE(SetWindowIcon(dialog_, icon, false));
  EXPECT_EQ(GetWindowIcon(dialog_, false), icon);
  const WindowId gone = dialog_;
  DestroyWindow(dialog_);
  EXPECT_EQ(GetWindowIcon(gone, true), 0u);
  EXPECT_FALSE(SetWindowIcon(gone, icon, true));
  DestroyIcon(icon);
}

TEST_F(UiMessages, DeviceChangesReachEveryWindowAndArrivalsTheRegisteredOnes) {
  const WindowId waiting = CreateWindow(0, {ControlKind::Window, 0, "Wait", {0, 0, 10, 10}});
  Log other;
  other.Watch(waiting);
  const DeviceNotification n = RegisterDeviceNotification(waiting, kImagingDeviceClass);
  ASSERT_NE(n, 0u);
  // The class is matched whatever the case of its digits.
  const DeviceNotification lower =
      RegisterDeviceNotification(dialog_, "{6bdd1fc6-810f-11d0-bec7-08002be2092f}");
  ASSERT_TRUE(UnregisterDeviceNotification(lower));
  EXPECT_FALSE(UnregisterDeviceNotification(lower));

  DeviceChanged(kDeviceArrival, kImagingDeviceClass);
  PumpMessages();
  EXPECT_EQ(log_.Take(), (std::vector<Seen>{{dialog_, kMsgDeviceChange, kDeviceNodesChanged, 0}}));
  EXPECT_EQ(other.Take(), (std::vector<Seen>{{waiting, kMsgDeviceChange, kDeviceNodesChanged, 0},
                                             {waiting, kMsgDeviceChange, kDeviceArrival, 0}}));
  // Another class's arrival reaches only as nodes changed.
  DeviceChanged(kDeviceArrival, "{00000000-0000-0000-0000-000000000000}");
  PumpMessages();
  EXPECT_EQ(other.Take(), (std::vector<Seen>{{waiting, kMsgDeviceChange, kDeviceNodesChanged, 0}}));
  UnregisterDeviceNotification(n);
  DeviceChanged(kDeviceRemoveComplete, kImagingDeviceClass);
  PumpMessages();
  EXPECT_EQ(other.Take(), (std::vector<Seen>{{waiting, kMsgDeviceChange, kDeviceNodesChanged, 0}}));
  EXPECT_EQ(DefaultWindowProc(waiting, kMsgDeviceChange, kDeviceArrival, 0), 1);
}

}  // namespace messages_test

// Named apart: the test sources are compiled together in batches.
namespace device_events_test {

// The scanner unplugged and plugged in again, through Still Image: every
// window hears that the device nodes changed, the one waiting for imaging
// devices hears of the removal and the arrival.
TEST(UiMessagesDevices, StillImagesEventsBecomeDeviceChangeMessages) {
  const WindowId waiting = CreateWindow(0, {ControlKind::Window, 0, "Wait", {0, 0, 10, 10}});
  const WindowId other = CreateWindow(0, {ControlKind::Window, 0, "Other", {0, 0, 10, 10}});
  std::vector<std::pair<WindowId, uintptr_t>> seen;
  for (WindowId w : {waiting, other})
    SetWindowProc(w, [&seen](WindowId self, uint32_t m, uintptr_t wp, intptr_t) -> intptr_t {
      if (m == kMsgDeviceChange) seen.push_back({self, wp});
      return 0;
    });
  const DeviceNotification n = RegisterDeviceNotification(waiting, kImagingDeviceClass);
  const uint64_t forwarding = ForwardDeviceEvents();
  ASSERT_NE(forwarding, 0u);
  ASSERT_TRUE(sti::SimulateRemoval(sti::kDefaultInternalName));
  ASSERT_TRUE(sti::SimulateArrival(sti::kDefaultInternalName));
  PumpMessages();
  const std::vector<std::pair<WindowId, uintptr_t>> expected{
      {waiting, kDeviceNodesChanged}, {other, kDeviceNodesChanged}, {waiting, kDeviceRemoveComplete},
      {waiting, kDeviceNodesChanged}, {other, kDeviceNodesChanged}, {waiting, kDeviceArrival}};
  EXPECT_EQ(seen, expected);
  // Stopped, the events reach no window.
  StopForwardingDeviceEvents(forwarding);
  seen.clear();
  ASSERT_TRUE(sti::SimulateRemoval(sti::kDefaultInternalName));
  ASSERT_TRUE(sti::SimulateArrival(sti::kDefaultInternalName));
  PumpMessages();
  EXPECT_TRUE(seen.empty());
  UnregisterDeviceNotification(n);
  DestroyWindow(waiting);
  DestroyWindow(other);
}

// The person at the emulated scanner does what the boxes they answer ask:
// a box answered from the script or the environment, or in its window,
// puts the plate in or clears the path; one nobody answered, one turned
// down and one that asks nothing of the path change nothing.
TEST(UiMessagesDevices, TheOperatorDoesWhatTheBoxesTheyAnswerAsk) {
  ClearMessageBoxes();
  devsim::PutInPath(devsim::PathObject::None);
  ScriptMessageBoxAnswers({Answer::Ok});
  ShowMessageBox(0, "白板を入れて", std::nullopt);
  EXPECT_EQ(devsim::InPath(), devsim::PathObject::WhitePlate);
  ShowMessageBox(0, "搬送路をクリアにして", std::nullopt);  // unattended
  EXPECT_EQ(devsim::InPath(), devsim::PathObject::WhitePlate);
  ScriptMessageBoxAnswers({Answer::Cancel, Answer::Ok, Answer::Ok});
  ShowMessageBox(0, "搬送路をクリアにして", std::nullopt, MessageBoxStyle{Buttons::OkCancel});
  EXPECT_EQ(devsim::InPath(), devsim::PathObject::WhitePlate);
  ShowMessageBox(0, "Remove the plate", std::nullopt);
  EXPECT_EQ(devsim::InPath(), devsim::PathObject::WhitePlate);
  ShowMessageBox(0, "搬送路をクリアにして", std::nullopt);
  EXPECT_EQ(devsim::InPath(), devsim::PathObject::None);
  ScriptMessageBoxAnswers({Answer::Ok});
  ShowMessageBox(0, "set front shade sheet", "set front shade sheet");
  EXPECT_EQ(devsim::InPath(), devsim::PathObject::ShadingSheet);
  devsim::PutInPath(devsim::PathObject::None);
  ClearMessageBoxes();
}

// A watcher hears each answered box once, with its answer, before the box
// returns; stopped, it hears no more.
TEST(UiMessagesDevices, AWatcherHearsEachAnsweredBoxBeforeItReturns) {
  ClearMessageBoxes();
  std::vector<std::pair<std::string, Answer>> heard;
  const uint64_t watch = WatchAnsweredBoxes([&heard](const MessageBoxRecord& box) {
    heard.push_back({box.text, box.answer});
  });
  ScriptMessageBoxAnswers({Answer::No});
  EXPECT_EQ(ShowMessageBox(0, "first", std::nullopt, MessageBoxStyle{Buttons::YesNo}), Answer::No);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(ShowMessageBox(0, "second", std::nullopt), Answer::Ok);
  StopWatchingBoxes(watch);
  ShowMessageBox(0, "third", std::nullopt);
  EXPECT_EQ(heard, (std::vector<std::pair<std::string, Answer>>{{"first", Answer::No}, {"second", Answer::Ok}}));
  ClearMessageBoxes();
}

}  // namespace device_events_test
