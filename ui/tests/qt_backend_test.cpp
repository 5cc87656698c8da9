// The Qt back end under the offscreen platform: every kind of control is
// drawn, windows made on any thread show on the GUI thread, and a person's
// clicks, typing, slider moves, tab changes and closing reach the model as
// its messages.
#include <gtest/gtest.h>

#include <QAbstractSlider>
#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTabBar>
#include <QTest>
#include <QThread>
#include <QTreeWidget>
#include <QWidget>

#include <atomic>
#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/keystate.h"
#include "qt_backend.h"
#include "test_support.h"
#include "ui/controls.h"
#include "ui/dialog.h"
#include "ui/messagebox.h"
#include "ui/property_sheet.h"
#include "ui/gui.h"
#include "ui/input.h"
#include "ui/paint.h"
#include "ui/testing.h"
#include "ui/window.h"

using namespace ui;

namespace {

// The tests look at pictures, which must not depend on a display.
const bool kOffscreen = (setenv("QT_QPA_PLATFORM", "offscreen", 1), true);

// The toolkit ends before the program does, as a program that shows
// windows ends it before it returns from main (ui/gui.h).
class StopGuiAtEnd : public ::testing::Environment {
 public:
  // Runs after the last suite has finished. When the suite that stops the toolkit itself has run,
  // this is a second StopGui on a toolkit that has already ended.
  void TearDown() override { StopGui(); }
};
// The initialiser registers the environment before main runs the tests. GoogleTest takes ownership
// of the object, so it must not be deleted here, and the pointer is kept just to give the
// registration a place at namespace scope.
[[maybe_unused]] ::testing::Environment* const kStopGui = ::testing::AddGlobalTestEnvironment(new StopGuiAtEnd);

// One message as the procedure received it. The window id is left out, as a log watches a single
// window in these tests.
struct Seen {
  uint32_t message;
  uintptr_t wParam;
  intptr_t lParam;
};

// Records what reaches the dialog's procedure.
class Log {
 public:
  // Replaces the window's procedure with one that records and answers 0 to everything, so the
  // window takes no action of its own on a message. The procedure holds `this`: the log must stay
  // where it is for as long as the window may still call it.
  void Watch(WindowId window) {
    SetWindowProc(window, [this](WindowId, uint32_t m, uintptr_t w, intptr_t l) -> intptr_t {
      std::lock_guard guard(lock_);
      seen_.push_back({m, w, l});
      return 0;
    });
  }
  // Every message of that number seen so far, in order.
  std::vector<Seen> All(uint32_t message) {
    // A copy is returned, so the caller can go through it without holding the lock while more
    // messages arrive.
    std::lock_guard guard(lock_);
    std::vector<Seen> out;
    for (const Seen& s : seen_)
      if (s.message == message) out.push_back(s);
    return out;
  }
  // Runs the calling thread's messages until `match` has been seen.
  bool PumpUntil(uint32_t message, uintptr_t wParam) {
    // Each round first empties the queue, 10 being the wait for a further message, and then
    // searches the whole log. A message recorded before the call therefore counts too, and one
    // that was already seen cannot be used to wait for a second of the same kind.
    return vxtest::WaitUntil([&] {
      Message msg;
      while (GetMessage(msg, 10) == GetResult::Message) DispatchMessage(msg);
      // Taken after the dispatching, not before: DispatchMessage runs the recording procedure on
      // this thread, and that locks the same mutex, which is not recursive.
      std::lock_guard guard(lock_);
      for (const Seen& s : seen_)
        if (s.message == message && s.wParam == wParam) return true;
      return false;
    });
  }

 private:
  std::mutex lock_;  // guards seen_
  std::vector<Seen> seen_;
};

// Pixels are stored row by row, so in a picture 200 wide the point (3, 2) is element 403. Nothing
// is checked here, so a picture that may be empty has to have its width tested first.
uint32_t At(const Image& image, int x, int y) { return image.pixels[size_t(y) * size_t(image.width) + size_t(x)]; }

// Packs two 16-bit halves as the messages carry them: Word(101, code) is 101 in the upper half and
// the code in the lower. The mask keeps a negative low part from spilling into the upper half; -1
// becomes 0xFFFF.
uintptr_t Word(uint16_t high, int low) { return (uintptr_t{high} << 16) | (uint32_t(low) & 0xFFFF); }

template <class T>
T* Widget(WindowId window) {
  T* out = nullptr;
  detail::RunOnGuiThread([&] { out = qobject_cast<T*>(detail::WidgetOf(window)); });
  return out;
}

// First in the program: the toolkit runs once per process (Qt binds its
// application to the first thread that runs it), so only a process in
// which it has not started yet can show this.
TEST(QtBackendStart, WindowsMadeBeforeTheStartAreShownAfterIt) {
  // The constant's initialiser has set the platform variable before main. That has to come before
  // Qt creates its application, which picks its platform at that moment.
  ASSERT_TRUE(kOffscreen);
  ASSERT_FALSE(GuiRunning());
  setenv("VX_UI", "headless", 1);  // else the new window would start it again
  const WindowId dialog = CreateWindow(0, {ControlKind::Window, 0, "Early", {0, 0, 100, 60}});
  unsetenv("VX_UI");
  EXPECT_FALSE(GuiRunning());
  // The start has to go through the windows the model already holds and make widgets for them,
  // since none was made when this dialog was created.
  ASSERT_TRUE(StartGui());
  bool shown = false;
  // Widgets are looked at on the GUI thread alone. The null test comes first, so that a missing
  // widget fails the expectation below instead of ending the program.
  ASSERT_TRUE(detail::RunOnGuiThread([&] { shown = detail::WidgetOf(dialog) && detail::WidgetOf(dialog)->isVisible(); }));
  EXPECT_TRUE(shown);
  // This suite has no fixture to clear up after it, so the window is destroyed by hand.
  DestroyWindow(dialog);
}

class QtBackend : public ::testing::Test {
 protected:
  // Runs before each test, so StartGui has to succeed on a toolkit that is already running as
  // well. A failed assertion here makes GoogleTest skip the test's body.
  void SetUp() override {
    ASSERT_TRUE(kOffscreen);
    ASSERT_TRUE(StartGui());
  }
  // Destroys whatever top-level windows the test left, also when an assertion ended it early. That
  // is why the tests do not destroy their dialogs, and why a caption can be looked up without
  // meeting a window of an earlier test.
  void TearDown() override {
    for (WindowId w : TopLevelWindows()) DestroyWindow(w);
  }
};

// A dialog with one control of each kind, each with something to show.
struct KindCase {
  ControlKind kind;
  const char* text;
};
// The order matters: the position gives each control its id (100 and up) and its place in the
// grid, and the test below reads entry 14 as the bitmap and the last entry as the self-painted
// control.
const KindCase kKinds[] = {
    {ControlKind::Button, "OK"},          {ControlKind::Static, "Resolution:"},
    {ControlKind::Edit, "300"},           {ControlKind::CheckBox, "Duplex"},
    {ControlKind::Icon, ""},              {ControlKind::RadioButton, "Colour"},
    {ControlKind::ComboBox, ""},          {ControlKind::ListBox, ""},
    {ControlKind::ScrollBar, ""},         {ControlKind::Spin, ""},
    {ControlKind::Progress, ""},          {ControlKind::TrackBar, ""},
    {ControlKind::Tab, ""},               {ControlKind::GroupBox, "Paper"},
    {ControlKind::Bitmap, ""},            {ControlKind::Custom, ""},
};

TEST_F(QtBackend, EveryKindOfControlIsDrawnInItsRectangle) {
  RegisterImage("IDB_SAMPLE", {8, 8, std::vector<uint32_t>(64, 0x000000FF)});
  // The rectangle holds edges, not a size: 100 to 460 and 100 to 300 make the 360 by 200 picture
  // asserted below.
  const WindowId dialog = CreateWindow(0, {ControlKind::Window, 0, "Every control", {100, 100, 460, 300}});
  std::vector<std::pair<WindowId, Rect>> controls;
  int index = 0;
  for (const KindCase& c : kKinds) {
    // Four columns 110 apart and rows 48 apart, with cells of 100 by 40. Index 14 falls in column
    // 2 of row 3, which gives left 230, top 154, right 330 and bottom 194.
    const Rect r{10 + (index % 4) * 110, 10 + (index / 4) * 48, 10 + (index % 4) * 110 + 100, 10 + (index / 4) * 48 + 40};
    const WindowId w = CreateWindow(dialog, {c.kind, 100 + index, c.text, r});
    controls.push_back({w, r});
    ++index;
    switch (c.kind) {
      case ControlKind::ComboBox:
      case ControlKind::ListBox:
      case ControlKind::Tab:
        AddItem(w, "First");
        AddItem(w, "Second");
        SetCurSel(w, 0);
        break;
      case ControlKind::Progress:
      case ControlKind::ScrollBar:
      case ControlKind::TrackBar: SetPos(w, 40); break;
      case ControlKind::Icon: SetColor(w, 0x0000C000); break;
      case ControlKind::Bitmap: SetImage(w, "IDB_SAMPLE"); break;
      case ControlKind::Custom:
        // A custom control has no look of its own, so its procedure must paint it. The drawing
        // stands between BeginPaint and EndPaint, and the brush is deleted once nothing draws with
        // it any more. The brush's colour is what the wait below looks for.
        SetWindowProc(w, [](WindowId self, uint32_t m, uintptr_t, intptr_t) -> intptr_t {
          if (m != kMsgPaint) return 0;
          PaintRecord record;
          const PaintContext dc = BeginPaint(self, record);
          const GdiObject brush = CreateBrush({kBrushSolid, 0x00FF0000, 0});
          FillRect(dc, {2, 2, 30, 30}, brush);
          EndPaint(self, record);
          DeleteObject(brush);
          return 0;
        });
        break;
      default: break;
    }
  }
  // The self-painted window is asked to paint through this thread's queue.
  Image picture;
  // Pumping lets the custom control's procedure run on this thread. Until its surface has a size
  // there is no point in taking a picture. The sampled point, 10 in from its corner, lies inside
  // the filled square from 2 to 30. The last picture taken is the one the checks below read.
  ASSERT_TRUE(vxtest::WaitUntil([&] {
    PumpMessages();
    if (GetSurface(controls.back().first).width == 0) return false;
    picture = GrabWindow(dialog);
    const Rect r = controls.back().second;
    return picture.width > 0 && At(picture, r.left + 10, r.top + 10) == 0x00FF0000;
  }));
  ASSERT_EQ(picture.width, 360);
  ASSERT_EQ(picture.height, 200);
  // Two pixels in from the bottom-right corner, at (358, 198), is below the last row of controls,
  // which ends at 194, so this is the dialog's bare face.
  const uint32_t background = At(picture, picture.width - 2, picture.height - 2);
  for (size_t i = 0; i < controls.size(); ++i) {
    const Rect r = controls[i].second;
    int drawn = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) drawn += At(picture, x, y) != background;
    // A low bar on purpose of being independent of the style: more than 20 pixels that differ from
    // the face show that something was drawn. The dump names the control that failed.
    EXPECT_GT(drawn, 20) << DumpWindow(controls[i].first);
  }
  // The bitmap shows its image.
  const Rect bitmap = controls[14].second;
  // Three pixels in is still within the 8 by 8 image when that stands at the control's top-left
  // corner.
  EXPECT_EQ(At(picture, bitmap.left + 3, bitmap.top + 3), 0x000000FFu);
}

TEST_F(QtBackend, AWindowMadeOnAnotherThreadLivesOnTheGuiThread) {
  // Two promises order the threads: `made` hands over the window once its button exists too, and
  // `finish` keeps the owner alive, and with it the window, until the checks are done.
  std::promise<WindowId> made;
  std::promise<void> finish;
  std::thread owner([&] {
    const WindowId w = CreateWindow(0, {ControlKind::Window, 0, "Owned elsewhere", {0, 0, 200, 100}});
    CreateWindow(w, {ControlKind::Button, 1, "Go", {10, 10, 80, 34}});
    made.set_value(w);
    // The owner waits here without pumping messages, so the widget must appear and be shown
    // without any help from the thread that owns the window.
    finish.get_future().wait();
    DestroyWindow(w);
  });
  const WindowId window = made.get_future().get();
  bool shown = false;
  bool onGuiThread = false;
  bool buttonInside = false;
  // The flags are plain locals written on the GUI thread and read after the call, which relies on
  // RunOnGuiThread returning only when the function has run.
  EXPECT_TRUE(detail::RunOnGuiThread([&] {
    QWidget* w = detail::WidgetOf(window);
    if (!w) return;
    shown = w->isVisible() && w->isWindow() && w->windowTitle() == "Owned elsewhere";
    onGuiThread = w->thread() == QThread::currentThread() && QThread::currentThread() == qApp->thread();
    QWidget* button = detail::WidgetOf(GetDlgItem(window, 1));
    // QRect takes a position and a size while the model's rectangle takes edges: 10 to 80 and 10
    // to 34 become 70 by 24. The button's parent must be the dialog's widget, so its position
    // counts from there.
    buttonInside = button && button->parentWidget() == w && button->geometry() == QRect(10, 10, 70, 24);
  }));
  EXPECT_TRUE(shown);
  EXPECT_TRUE(onGuiThread);
  EXPECT_TRUE(buttonInside);
  finish.set_value();
  // Joining first makes sure that the owner's DestroyWindow has returned before the widget is
  // looked for.
  owner.join();
  bool gone = false;
  EXPECT_TRUE(detail::RunOnGuiThread([&] { gone = detail::WidgetOf(window) == nullptr; }));
  EXPECT_TRUE(gone);
}

TEST_F(QtBackend, APersonsInputBecomesTheModelsMessages) {
  const WindowId dialog = CreateWindow(0, {ControlKind::Window, 0, "Settings", {50, 50, 400, 260}});
  const WindowId ok = CreateWindow(dialog, {ControlKind::Button, 1, "OK", {300, 220, 380, 244}});
  const WindowId edit = CreateWindow(dialog, {ControlKind::Edit, 1060, "", {10, 10, 110, 32}});
  const WindowId slider = CreateWindow(dialog, {ControlKind::TrackBar, 1253, "", {10, 50, 210, 80}});
  const WindowId tab = CreateWindow(dialog, {ControlKind::Tab, 1300, "", {10, 90, 390, 200}});
  const WindowId combo = CreateWindow(dialog, {ControlKind::ComboBox, 1031, "", {230, 10, 380, 32}});
  const WindowId check = CreateWindow(dialog, {ControlKind::CheckBox, 1070, "Duplex", {230, 50, 380, 70}});
  SetRange(slider, 0, 255);
  SetPos(slider, 100);
  AddItem(tab, "Basic");
  AddItem(tab, "Image");
  SetCurSel(tab, 0);
  AddItem(combo, "Gray");
  AddItem(combo, "Colour");
  SetCurSel(combo, 0);
  // Three characters, so that the four typed below cannot all fit.
  SetTextLimit(edit, 3);
  Log log;
  // Watched only after the controls have been filled, so what the setup does is not part of what
  // this procedure is given to record.
  log.Watch(dialog);
  ASSERT_TRUE(detail::RunOnGuiThread([] {}));  // the widgets are made

  ASSERT_TRUE(detail::RunOnGuiThread([&] { QTest::mouseClick(detail::WidgetOf(ok), Qt::LeftButton); }));
  // The click happens on the GUI thread while its message arrives in the queue of this thread,
  // which made the dialog. The notification is in the upper half of wParam and the control's id in
  // the lower.
  EXPECT_TRUE(log.PumpUntil(kMsgCommand, Word(kNotifyClicked, 1)));

  ASSERT_TRUE(detail::RunOnGuiThread([&] { QTest::keyClicks(detail::WidgetOf(edit), "2400"); }));
  EXPECT_TRUE(log.PumpUntil(kMsgCommand, Word(kNotifyChanged, 1060)));
  // One change notice is enough for PumpUntil, so the final text is waited for separately.
  EXPECT_TRUE(vxtest::WaitUntil([&] {
    PumpMessages();
    return GetWindowText(edit) == "240";  // cut at the limit
  }));

  ASSERT_TRUE(detail::RunOnGuiThread([&] { QTest::keyClick(detail::WidgetOf(slider), Qt::Key_Right); }));
  // Here the upper half is the new position and the lower the scroll code, with no control id: one
  // key step to the right takes the slider from 100 to 101.
  EXPECT_TRUE(log.PumpUntil(kMsgHScroll, Word(101, kScrollLineDown)));
  EXPECT_EQ(GetPos(slider), 101);

  ASSERT_TRUE(detail::RunOnGuiThread([&] {
    // The tab control's widget holds its tab bar as a child, and the click must go to that child,
    // at a point in the bar's own coordinates. Tab 1 is the second, as tab 0 is already selected
    // and choosing it again would change nothing.
    QTabBar* bar = detail::WidgetOf(tab)->findChild<QTabBar*>();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
  }));
  EXPECT_TRUE(log.PumpUntil(kMsgNotify, Word(kNotifyTabChange, 1300)));
  EXPECT_EQ(GetCurSel(tab), 1);

  // A Down key on the closed list moves the selection from entry 0 to entry 1 without opening it.
  ASSERT_TRUE(detail::RunOnGuiThread([&] { QTest::keyClick(detail::WidgetOf(combo), Qt::Key_Down); }));
  EXPECT_TRUE(log.PumpUntil(kMsgCommand, Word(kNotifySelChange, 1031)));
  EXPECT_EQ(GetCurSel(combo), 1);

  ASSERT_TRUE(detail::RunOnGuiThread([&] {
    QWidget* box = detail::WidgetOf(check);  // on its tick box
    // The control is 150 wide, and a click given no point lands in the middle of the widget, which
    // may be past the end of the short caption. Hence a point near the left edge at half the
    // height.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
  }));
  EXPECT_TRUE(log.PumpUntil(kMsgCommand, Word(kNotifyClicked, 1070)));
  EXPECT_EQ(GetCheck(check), 1);

  ASSERT_TRUE(detail::RunOnGuiThread([&] { detail::WidgetOf(dialog)->close(); }));
  EXPECT_TRUE(log.PumpUntil(kMsgClose, 0));
  // The recording procedure answers the close message with 0 and destroys nothing, so the window
  // has to survive its widget being asked to close.
  EXPECT_TRUE(IsWindow(dialog));  // closing is the owner's to do
}

// The left button over a window, or over a picture of it that takes no
// clicks, reaches the window as the model's mouse messages with the point
// in the window's client area; other buttons do not.
// A button pressed with a key held tells the system's key state so before
// its command arrives; pressed without, the key counts as released.
TEST_F(QtBackend, AKeyHeldWithAButtonPressIsHeldForItsCommand) {
  const WindowId dialog = CreateWindow(0, {ControlKind::Window, 0, "Sizes", {50, 50, 300, 150}});
  const WindowId remove =
      CreateWindow(dialog, {ControlKind::Button, 1118, "Delete", {10, 10, 90, 34}});
  Log log;
  log.Watch(dialog);
  ASSERT_TRUE(detail::RunOnGuiThread([] {}));
  // The modifiers sent with a click, and the state each of the two keys must have once the command
  // has arrived.
  struct Press {
    Qt::KeyboardModifiers keys;
    bool shift, control;
  };
  size_t presses = 0;
  // The order carries the test: the second press, with no key held, shows that Shift from the
  // first is let go again, and the third shows that Control is told apart from Shift.
  for (const Press p : {Press{Qt::ShiftModifier, true, false}, Press{Qt::NoModifier, false, false},
                        Press{Qt::ControlModifier, false, true}}) {
    ASSERT_TRUE(detail::RunOnGuiThread(
        [&] { QTest::mouseClick(detail::WidgetOf(remove), Qt::LeftButton, p.keys); }));
    ++presses;
    // Waits for the exact number of commands, one per press. PumpUntil would not do, as the log
    // still holds the first press's command and would match at once.
    EXPECT_TRUE(vxtest::WaitUntil([&] {
      Message msg;
      while (GetMessage(msg, 10) == GetResult::Message) DispatchMessage(msg);
      return log.All(kMsgCommand).size() == presses;
    }));
    EXPECT_EQ(platform::IsKeyDown(platform::Key::Shift), p.shift);
    EXPECT_EQ(platform::IsKeyDown(platform::Key::Control), p.control);
  }
  // The last press leaves Control counted as held, and that state belongs to the process and not
  // to the window, so it is put back for the tests that follow.
  platform::SetKeyDown(platform::Key::Control, false);
}

TEST_F(QtBackend, TheLeftButtonOverAWindowOrItsPictureIsTheWindowsMouse) {
  const WindowId dialog = CreateWindow(0, {ControlKind::Window, 0, "Curves", {50, 50, 300, 250}});
  // Its corner at (20, 30) in the dialog is the offset that the points checked below must have
  // gained.
  const WindowId picture = CreateWindow(dialog, {ControlKind::Custom, 1234, "", {20, 30, 120, 130}});
  Log log;
  log.Watch(dialog);
  ASSERT_TRUE(detail::RunOnGuiThread([] {}));  // the widgets are made
  ASSERT_TRUE(detail::RunOnGuiThread([&] {
    QWidget* w = detail::WidgetOf(picture);
    // Builds the event by hand to choose the changed button and the held buttons separately.
    // sendEvent delivers it before returning, so the five events keep their order.
    auto send = [w](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
      QMouseEvent event(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, held, Qt::NoModifier);
      QApplication::sendEvent(w, &event);
    };
    // The right button comes first and must leave no trace: the counts of exactly one press and
    // one release below would catch it.
    send(QEvent::MouseButtonPress, {5, 7}, Qt::RightButton, Qt::RightButton);
    send(QEvent::MouseButtonRelease, {5, 7}, Qt::RightButton, Qt::NoButton);
    send(QEvent::MouseButtonPress, {5, 7}, Qt::LeftButton, Qt::LeftButton);
    // A move has no button of its own that changed; the left one is given as held.
    send(QEvent::MouseMove, {25, 17}, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, {25, 17}, Qt::LeftButton, Qt::NoButton);
  }));
  // The release is the last event sent, so once it is in the log the press and the move before it
  // are there as well. Its wParam is 0 because no button is held any longer.
  EXPECT_TRUE(log.PumpUntil(kMsgLButtonUp, 0));
  const std::vector<Seen> downs = log.All(kMsgLButtonDown), moves = log.All(kMsgMouseMove);
  ASSERT_EQ(downs.size(), 1u);
  EXPECT_EQ(downs[0].wParam, kMouseLeftDown);
  // The point (5, 7) in the picture plus the picture's corner (20, 30) is (25, 37) in the dialog.
  // The move and the release at (25, 17) become (45, 47) in the same way.
  EXPECT_EQ(MousePointOf(downs[0].lParam), (Point{25, 37}));
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].wParam, kMouseLeftDown);
  EXPECT_EQ(MousePointOf(moves[0].lParam), (Point{45, 47}));
  const std::vector<Seen> ups = log.All(kMsgLButtonUp);
  ASSERT_EQ(ups.size(), 1u);
  EXPECT_EQ(MousePointOf(ups[0].lParam), (Point{45, 47}));
  // The packing keeps points left of and above the window.
  EXPECT_EQ(MousePointOf(MousePoint({-3, -40})), (Point{-3, -40}));
}

TEST_F(QtBackend, AProgramsChangesShowWithoutTellingTheParent) {
  const WindowId dialog = CreateWindow(0, {ControlKind::Window, 0, "Shown", {0, 0, 300, 120}});
  const WindowId label = CreateWindow(dialog, {ControlKind::Static, 1, "&Start X:", {10, 10, 120, 30}});
  const WindowId slider = CreateWindow(dialog, {ControlKind::TrackBar, 2, "", {10, 40, 210, 70}});
  const WindowId combo = CreateWindow(dialog, {ControlKind::ComboBox, 3, "", {130, 10, 290, 30}});
  Log log;
  log.Watch(dialog);
  SetRange(slider, 0, 30);
  SetPos(slider, 20);
  AddItem(combo, "A4");
  AddItem(combo, "Letter");
  SetCurSel(combo, 1);
  EnableWindow(combo, false);
  QString text;
  int pos = -1;
  int current = -1;
  bool enabled = true;
  // Everything is copied into locals on the GUI thread and compared afterwards, so no widget is
  // touched from the test's thread.
  ASSERT_TRUE(detail::RunOnGuiThread([&] {
    text = qobject_cast<QLabel*>(detail::WidgetOf(label))->text();
    pos = qobject_cast<QAbstractSlider*>(detail::WidgetOf(slider))->value();
    current = qobject_cast<QComboBox*>(detail::WidgetOf(combo))->currentIndex();
    enabled = detail::WidgetOf(combo)->isEnabled();
  }));
  // The ampersand marks the mnemonic and is not part of what a person sees.
  EXPECT_EQ(text, "Start X:");
  EXPECT_EQ(pos, 20);
  EXPECT_EQ(current, 1);
  EXPECT_FALSE(enabled);
  PumpMessages();
  Message msg;
  EXPECT_EQ(GetMessage(msg, 0), GetResult::Timeout);  // nothing was sent to the dialog
}

// An etched static is a line across its rectangle; a static without text
// and without that style shows nothing.
TEST_F(QtBackend, AnEtchedStaticDrawsALineAndAnEmptyOneNothing) {
  const WindowId dialog = CreateWindow(0, {ControlKind::Window, 0, "Lines", {0, 0, 220, 60}});
  // Both rectangles are 200 wide and two rows high, and 20 rows apart, so the ink of one cannot be
  // counted for the other.
  const Rect etched{10, 10, 210, 12}, plain{10, 30, 210, 32};
  // The two values after the rectangle are the visible flag and the style; left out, as for the
  // next control, they take their defaults.
  CreateWindow(dialog, {ControlKind::Static, 1, "", etched, true, kStyleEtchedLine});
  CreateWindow(dialog, {ControlKind::Static, 2, "", plain});
  const Image picture = GrabWindow(dialog);
  ASSERT_EQ(picture.width, 220);
  const uint32_t background = At(picture, picture.width - 2, picture.height - 2);
  const auto drawn = [&](const Rect& r) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) n += At(picture, x, y) != background;
    return n;
  };
  // More than half of the width, here 100 pixels, is asked for, so a short stroke does not pass
  // for a line across the rectangle.
  EXPECT_GT(drawn(etched), etched.Width() / 2);
  EXPECT_EQ(drawn(plain), 0);
}

// Captions are measured in the font they are shown in, without their
// mnemonic marks.
TEST_F(QtBackend, ACaptionIsMeasuredInTheShownFont) {
  int shown = 0;
  // The reference is taken from Qt itself on the GUI thread, with the application's font.
  // TextWidth, called from this thread, must then match it to the pixel.
  ASSERT_TRUE(detail::RunOnGuiThread(
      [&] { shown = QFontMetrics(QApplication::font()).horizontalAdvance(QStringLiteral("Sharp")); }));
  EXPECT_GT(shown, 0);
  EXPECT_EQ(TextWidth("Sharp"), shown);
  EXPECT_EQ(TextWidth("S&harp"), shown);
  // Measured, not counted: a wide letter takes more room than a narrow one.
  EXPECT_GT(TextWidth("WWWW"), TextWidth("iiii"));
}

TEST_F(QtBackend, AWindowIsSavedAsAPictureOfItsSize) {
  const WindowId dialog = CreateWindow(0, {ControlKind::Window, 0, "Saved", {0, 0, 240, 90}});
  CreateWindow(dialog, {ControlKind::Button, 1, "OK", {150, 60, 230, 84}});
  vxtest::ScratchDir dir;
  const std::string path = (dir.path() / "dialog.png").string();
  ASSERT_TRUE(SaveWindowImage(dialog, path));
  QImage image;
  ASSERT_TRUE(image.load(QString::fromStdString(path)));
  EXPECT_EQ(image.size(), QSize(240, 90));
  // The id stands for no window, and the call must answer false instead of writing a picture.
  EXPECT_FALSE(SaveWindowImage(dialog + 4000, path));
}

// The Tab key stops at the controls whose style asks for it, visible and
// enabled, as they stand among their siblings; not at the others, nor at a
// spin control's arrows.
TEST_F(QtBackend, TheTabKeyStopsAtTheTabStopsInTheirOrder) {
  const WindowId dialog = CreateWindow(0, {ControlKind::Window, 0, "Tabs", {0, 0, 300, 200}});
  // Each control gets the same left and right edges and a height of 20, so that the order among
  // the siblings, the style and the state decide the chain. The `true` makes it visible.
  const auto add = [&](ControlKind kind, int id, uint32_t style, int top) {
    return CreateWindow(dialog, {kind, id, "", {10, top, 110, top + 20}, true, style});
  };
  const WindowId edit = add(ControlKind::Edit, 1, kStyleTabStop, 10);
  add(ControlKind::Spin, 2, 0, 10);
  add(ControlKind::CheckBox, 3, 0, 40);
  const WindowId combo = add(ControlKind::ComboBox, 4, kStyleTabStop, 70);
  const WindowId off = add(ControlKind::Button, 5, kStyleTabStop, 100);
  const WindowId hidden = add(ControlKind::Button, 6, kStyleTabStop, 130);
  const WindowId ok = add(ControlKind::Button, 7, kStyleTabStop, 160);
  add(ControlKind::Static, 8, 0, 185);
  ASSERT_TRUE(EnableWindow(off, false));
  ASSERT_TRUE(ShowWindow(hidden, false, false));
  // Five of the eight controls have the style. Control 5 is disabled and control 6 hidden, which
  // leaves 1, 4 and 7.
  EXPECT_EQ(TabChain(dialog), (std::vector<WindowId>{edit, combo, ok}));
  // Moved after the OK button, the combo box comes after it too; enabled
  // again, the button is a stop again.
  ASSERT_TRUE(PlaceAfter(combo, ok));
  ASSERT_TRUE(EnableWindow(off, true));
  // The siblings now stand as 1, 2, 3, 5, 6, 7, 4, 8. With 5 enabled and 6 still hidden the stops
  // are 1, 5, 7 and 4.
  EXPECT_EQ(TabChain(dialog), (std::vector<WindowId>{edit, off, ok, combo}));
  // A window that does not exist has an empty chain, not an error.
  EXPECT_TRUE(TabChain(dialog + 4000).empty());
}

TEST_F(QtBackend, APersonsKeysReachTheFocusedControlWithTheirModifiers) {
  const WindowId dialog = CreateWindow(0, {ControlKind::Window, 0, "Keys", {0, 0, 200, 100}});
  const WindowId edit = CreateWindow(dialog, {ControlKind::Edit, 10, "", {10, 10, 100, 30}, true, kStyleTabStop});
  Log log;
  // The edit is watched and not the dialog, because the key messages go to the control that has
  // the focus.
  log.Watch(edit);
  ShowWindow(dialog, true, true);
  SetFocus(edit);
  ASSERT_TRUE(detail::RunOnGuiThread([&] {
    QWidget* w = detail::WidgetOf(edit);
    // The keypad modifier tells the keypad's digits from those of the main row. It chooses the key
    // code, kKeyNumpad0 plus the digit, and is not reported as a modifier, so the first key is
    // expected with none.
    QTest::keyClick(w, Qt::Key_1, Qt::KeypadModifier);
    QTest::keyClick(w, Qt::Key_9, Qt::KeypadModifier | Qt::ControlModifier);
    QTest::keyClick(w, Qt::Key_Return);
  }));
  // Return is the last key sent, so its arrival means that the other two are in the log.
  ASSERT_TRUE(log.PumpUntil(kMsgKeyDown, kKeyReturn));
  const std::vector<Seen> downs = log.All(kMsgKeyDown);
  ASSERT_EQ(downs.size(), 3u);
  EXPECT_EQ(downs[0].wParam, kKeyNumpad0 + 1);
  EXPECT_EQ(KeyModifiersOf(downs[0].lParam), 0u);
  EXPECT_EQ(downs[1].wParam, kKeyNumpad0 + 9);
  EXPECT_EQ(KeyModifiersOf(downs[1].lParam), kModControl);
  EXPECT_EQ(log.All(kMsgKeyUp).size(), 3u);
  // The edit still takes what is typed into it (the keypad's 1 too).
  ASSERT_TRUE(detail::RunOnGuiThread([&] { QTest::keyClicks(detail::WidgetOf(edit), "42"); }));
  // The text must end in the two digits just typed and be at least three long, which leaves room
  // for the 1 from the keypad before them.
  ASSERT_TRUE(vxtest::WaitUntil([&] {
    PumpMessages();
    const std::string text = GetWindowText(edit);
    return text.size() >= 3 && text.compare(text.size() - 2, 2, "42") == 0;
  })) << GetWindowText(edit);
}

TEST_F(QtBackend, AltSpaceOpensTheSystemMenuWithTheAppendedEntries) {
  const WindowId dialog = CreateWindow(0, {ControlKind::Window, 0, "Menu", {0, 0, 200, 100}});
  Log log;
  log.Watch(dialog);
  // An entry without a text becomes a separator, which shows up as "-" in the list below.
  AppendSystemMenu(dialog, 0, "");
  AppendSystemMenu(dialog, 16, "&About Service Tool...");
  ShowWindow(dialog, true, true);
  std::vector<std::string> entries;
  // The whole use of the menu happens in one call on the GUI thread, so opening it must not block
  // there until the menu is closed.
  ASSERT_TRUE(detail::RunOnGuiThread([&] {
    QTest::keyClick(detail::WidgetOf(dialog), Qt::Key_Space, Qt::AltModifier);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    // Without a menu the list stays empty, and the comparison below reports that.
    if (!menu) return;
    for (QAction* a : menu->actions()) entries.push_back(a->isSeparator() ? "-" : a->text().toStdString());
    // Triggering the last action stands for a person choosing it; the menu is then closed so that
    // no popup stays open for the next test.
    menu->actions().back()->trigger();
    menu->close();
  }));
  EXPECT_EQ(entries, (std::vector<std::string>{"&Move", "&Close", "-", "&About Service Tool..."}));
  // The wParam is the id given to AppendSystemMenu, not the entry's place in the menu.
  ASSERT_TRUE(log.PumpUntil(kMsgSysCommand, 16));
  // Alt+Space is the menu's, not a key of the window.
  EXPECT_TRUE(log.All(kMsgKeyDown).empty());
}

TEST_F(QtBackend, IconsTopmostAndResizableWindowsShowAsTheModelSays) {
  RegisterImage("IDI_TOOL", {4, 4, std::vector<uint32_t>(16, 0x000000FF)});
  const WindowId dialog = CreateWindow(0, {ControlKind::Window, 0, "Frame", {0, 0, 200, 100}});
  Log log;
  log.Watch(dialog);
  const IconHandle icon = CreateIcon("IDI_TOOL");
  SetWindowIcon(dialog, icon, true);
  SetTopmost(dialog, true);
  bool hasIcon = false;
  bool onTop = false;
  bool fixed = false;
  ASSERT_TRUE(detail::RunOnGuiThread([&] {
    QWidget* w = detail::WidgetOf(dialog);
    hasIcon = !w->windowIcon().isNull();
    onTop = w->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    // Equal minimum and maximum sizes are how Qt is told that a window cannot be resized. This is
    // read before the resizable style is set below.
    fixed = w->minimumSize() == w->maximumSize();
  }));
  EXPECT_TRUE(hasIcon);
  EXPECT_TRUE(onTop);
  EXPECT_TRUE(fixed);
  // A resizable window takes a person's new size, and hears of it.
  SetStyle(dialog, kStyleResizable);
  ASSERT_TRUE(detail::RunOnGuiThread([&] { detail::WidgetOf(dialog)->resize(260, 140); }));
  ASSERT_TRUE(log.PumpUntil(kMsgSize, kSizeRestored));
  // The resize was made on the widget, so a matching rectangle here shows that the model has
  // followed it.
  EXPECT_EQ(GetWindowRect(dialog)->Width(), 260);
  EXPECT_EQ(GetWindowRect(dialog)->Height(), 140);
  DestroyIcon(icon);
}

// --- Pictures: what is drawn, read back exactly.

class UiPictures : public QtBackend {
 protected:
  // Adds the position to the size because a rectangle holds edges. A picture of the window then
  // measures width by height, and points in it count from the dialog's own corner, whatever its
  // place on the screen.
  WindowId Dialog(int width = 200, int height = 120) {
    return CreateWindow(0, {ControlKind::Window, 0, "Pictures", {50, 50, 50 + width, 50 + height}});
  }
};

TEST_F(UiPictures, ABitmapShowsTheModelsPixelsExactly) {
  // Four colours whose bytes differ, so a swapped channel or a shifted row
  // shows.
  const uint32_t colours[] = {0x00123456, 0x00ABCDEF, 0x000000FF, 0x00FF0000};
  Image image{4, 3, {}};
  // Pixels are appended row by row, each row starting one colour later than the one above: 0, 1,
  // 2, 3 and then 1, 2, 3, 0. Neighbours therefore differ both across and down.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) image.pixels.push_back(colours[(x + y) % 4]);
  RegisterImage("IDB_FOUR", image);
  const WindowId dialog = Dialog();
  // The control is 40 by 30 and the image 4 by 3. The pixels are looked for one to one from the
  // control's corner (20, 30), so an image stretched to fit would fail.
  const WindowId bitmap = CreateWindow(dialog, {ControlKind::Bitmap, 1, "", {20, 30, 60, 60}});
  SetImage(bitmap, "IDB_FOUR");
  const Image picture = GrabWindow(dialog);
  ASSERT_EQ(picture.width, 200);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(At(picture, 20 + x, 30 + y), colours[(x + y) % 4]) << x << "," << y;
}


// The columns of a window's rectangle that hold ink: pixels that differ
// from the window's own background, taken at its bottom-right corner.
struct Ink {
  // The leftmost and the rightmost column with ink, both -1 while there is none, and the number of
  // inked pixels.
  int first = -1;
  int last = -1;
  int count = 0;
};
// Goes column by column, so `first` is set once and `last` ends at the rightmost inked column;
// with the rows outside, `last` would follow the last row instead. Without ink the width last -
// first is 0, so the tests check the count as well before they trust a width.
Ink InkIn(const Image& picture, const Rect& r, uint32_t background) {
  Ink ink;
  for (int x = r.left; x < r.right; ++x)
    for (int y = r.top; y < r.bottom; ++y)
      if (At(picture, x, y) != background) {
        if (ink.first < 0) ink.first = x;
        ink.last = x;
        ++ink.count;
      }
  return ink;
}

TEST_F(UiPictures, StaticsAndEditsPutTheirTextWhereTheirStyleSays) {
  const WindowId dialog = Dialog(320, 160);
  const Rect left{10, 10, 310, 30};
  const Rect centre{10, 40, 310, 60};
  const Rect right{10, 70, 310, 90};
  CreateWindow(dialog, {ControlKind::Static, 1, "Total Count :", left});
  CreateWindow(dialog, {ControlKind::Static, 2, "Total Count :", centre, true, kStyleCenter});
  CreateWindow(dialog, {ControlKind::Static, 3, "Total Count :", right, true, kStyleRight});
  const Image picture = GrabWindow(dialog);
  ASSERT_EQ(picture.width, 320);
  const uint32_t background = At(picture, 315, 155);
  const Ink l = InkIn(picture, left, background);
  const Ink c = InkIn(picture, centre, background);
  const Ink r = InkIn(picture, right, background);
  ASSERT_GT(l.count, 20);
  // The same text, so the same width, in three places.
  EXPECT_NEAR(c.last - c.first, l.last - l.first, 2);
  // The field starts at 10, and its text must start within the next 10 pixels.
  EXPECT_LT(l.first, 20);
  // The middle of a field from 10 to 310 is 160; the 4 allows for uneven side bearings and
  // rounding.
  EXPECT_NEAR((c.first + c.last) / 2, 160, 4);
  EXPECT_GT(r.last, 300);
}

TEST_F(UiPictures, APasswordEditShowsBulletsAndALeftButtonItsCaptionAtTheLeft) {
  const WindowId dialog = Dialog(320, 120);
  const Rect plain{10, 10, 150, 32};
  const Rect hidden{160, 10, 300, 32};
  CreateWindow(dialog, {ControlKind::Edit, 1, "WWWW", plain});
  CreateWindow(dialog, {ControlKind::Edit, 2, "WWWW", hidden, true, kStylePassword});
  const Rect centred{10, 50, 150, 80};
  const Rect leftward{160, 50, 300, 80};
  CreateWindow(dialog, {ControlKind::Button, 3, "1: All", centred});
  CreateWindow(dialog, {ControlKind::Button, 4, "1: All", leftward, true, kStyleButtonLeft});
  const Image picture = GrabWindow(dialog);
  ASSERT_EQ(picture.width, 320);
  // The inner part of each field, inside its frame.
  auto inner = [](Rect r) { return Rect{r.left + 3, r.top + 3, r.right - 3, r.bottom - 3}; };
  // Sampled inside the first edit, to the right of its text, because an edit's field need not have
  // the colour of the dialog's face.
  const uint32_t field = At(picture, plain.right - 5, plain.bottom - 5);
  const Ink text = InkIn(picture, inner(plain), field);
  const Ink bullets = InkIn(picture, inner(hidden), field);
  ASSERT_GT(text.count, 10);
  ASSERT_GT(bullets.count, 4);
  // Four bullets are far narrower than four W's.
  EXPECT_LT(bullets.last - bullets.first, text.last - text.first);
  // The style changes what is drawn, not what the model keeps.
  EXPECT_EQ(GetWindowText(GetDlgItem(dialog, 2)), "WWWW");

  // A caption is the dark ink on the lighter face and frame.
  auto dark = [&](Rect r) {
    Ink ink;
    for (int x = r.left; x < r.right; ++x)
      for (int y = r.top; y < r.bottom; ++y) {
        const uint32_t p = At(picture, x, y);
        // The three colour bytes must average below 96, whatever their order. A grey of 0x40 adds
        // up to 192 and counts as ink; one of 0xC0 adds up to 576 and does not.
        if ((p & 0xFF) + ((p >> 8) & 0xFF) + ((p >> 16) & 0xFF) < 3 * 96) {
          if (ink.first < 0) ink.first = x;
          ink.last = x;
          ++ink.count;
        }
      }
    return ink;
  };
  const Ink middle = dark(inner(centred));
  const Ink atLeft = dark(inner(leftward));
  ASSERT_GT(middle.count, 10);
  ASSERT_GT(atLeft.count, 10);
  // Both buttons are 140 wide. The centred caption must start more than 30 pixels in, the other
  // one less than 16, and the next check holds their widths to be the same.
  EXPECT_GT(middle.first - centred.left, 30);
  EXPECT_LT(atLeft.first - leftward.left, 16);
  EXPECT_NEAR(atLeft.last - atLeft.first, middle.last - middle.first, 2);
}

TEST_F(UiPictures, TheSystemsWarningAndInformationIconsAreDrawn) {
  const WindowId dialog = Dialog(120, 60);
  const WindowId warning = CreateWindow(dialog, {ControlKind::Icon, 1, "", {10, 10, 42, 42}});
  const WindowId information = CreateWindow(dialog, {ControlKind::Icon, 2, "", {60, 10, 92, 42}});
  SetImage(warning, SystemIconName(kIconWarning));
  SetImage(information, SystemIconName(kIconInformation));
  const Image picture = GrabWindow(dialog);
  const uint32_t background = At(picture, 115, 55);
  const Ink w = InkIn(picture, {10, 10, 42, 42}, background);
  const Ink i = InkIn(picture, {60, 10, 92, 42}, background);
  EXPECT_GT(w.count, 100);
  EXPECT_GT(i.count, 100);
  // Two different pictures, neither the colour disc of a lamp.
  int differ = 0;
  // Compares the two icons at the same offset from their own corners, which lie 50 pixels apart.
  for (int y = 10; y < 42; ++y)
    for (int x = 0; x < 32; ++x) differ += At(picture, 10 + x, y) != At(picture, 60 + x, y);
  EXPECT_GT(differ, 100);
}

TEST_F(UiPictures, AFixedPitchFontGivesEveryCharacterOneWidth) {
  const WindowId dialog = Dialog(320, 80);
  const Rect narrow{10, 10, 310, 30};
  const Rect wide{10, 40, 310, 60};
  const WindowId a = CreateWindow(dialog, {ControlKind::Static, 1, "iiiiiiii", narrow});
  const WindowId b = CreateWindow(dialog, {ControlKind::Static, 2, "MMMMMMMM", wide});
  const Image proportional = GrabWindow(dialog);
  const uint32_t background = At(proportional, 315, 75);
  const Ink pi = InkIn(proportional, narrow, background);
  const Ink pm = InkIn(proportional, wide, background);
  // Establishes the difference first: in the default font the M's are at least 21 pixels wider
  // than the i's, so their near equality afterwards must come from the new font.
  EXPECT_GT((pm.last - pm.first) - (pi.last - pi.first), 20);
  // The last member asks for a fixed pitch. Size and weight are the same for both labels, so their
  // widths can be compared.
  const Font fixed{"", 12, 400, false, true};
  SetFont(a, fixed);
  SetFont(b, fixed);
  const Image mono = GrabWindow(dialog);
  const Ink mi = InkIn(mono, narrow, background);
  const Ink mm = InkIn(mono, wide, background);
  // The ink of an i sits inside its cell, an M's fills it: the starts of
  // the cells stand the same, so the ends differ by less than one cell.
  EXPECT_LT(std::abs((mm.last - mm.first) - (mi.last - mi.first)), 8);
}

TEST_F(UiPictures, AReportListShowsItsColumnsAndRows) {
  const WindowId dialog = Dialog(240, 140);
  const WindowId list = CreateWindow(dialog, {ControlKind::ListView, 1, "", {10, 10, 230, 130}});
  InsertColumn(list, 0, {"Name", 100});
  InsertColumn(list, 1, {"Value", 100, TextAlign::Right});
  // AddItem fills column 0 of a new row; the other columns are set by row and column, both counted
  // from 0.
  AddItem(list, "Gain");
  SetItemText(list, 0, 1, "12");
  AddItem(list, "Offset");
  SetItemText(list, 1, 1, "34");
  ASSERT_TRUE(detail::RunOnGuiThread([] {}));
  std::vector<std::string> shown;
  ASSERT_TRUE(detail::RunOnGuiThread([&] {
    auto* tree = qobject_cast<QTreeWidget*>(detail::WidgetOf(list));
    // Leaves the list empty, so a widget of another type fails the comparison below instead of
    // being used through a null pointer.
    if (!tree) return;
    shown.push_back(tree->headerItem()->text(0).toStdString() + "|" + tree->headerItem()->text(1).toStdString());
    for (int r = 0; r < tree->topLevelItemCount(); ++r)
      shown.push_back(tree->topLevelItem(r)->text(0).toStdString() + "|" + tree->topLevelItem(r)->text(1).toStdString());
  }));
  EXPECT_EQ(shown, (std::vector<std::string>{"Name|Value", "Gain|12", "Offset|34"}));
  const Image picture = GrabWindow(dialog);
  const uint32_t background = At(picture, 5, 5);
  EXPECT_GT(InkIn(picture, {10, 10, 230, 130}, background).count, 200);
}

TEST_F(UiPictures, AMultiLineEditShowsItsScrollBarOnlyWhenItsStyleAsks) {
  const WindowId dialog = Dialog(240, 100);
  const Rect with{10, 10, 110, 90};
  const Rect without{120, 10, 220, 90};
  CreateWindow(dialog, {ControlKind::Edit, 1, "one", with, true, kStyleMultiLine | kStyleReadOnly | kStyleVScroll});
  CreateWindow(dialog, {ControlKind::Edit, 2, "one", without, true, kStyleMultiLine | kStyleReadOnly});
  const Image picture = GrabWindow(dialog);
  // The right-hand strip of each: a scroll bar in one, the empty field in
  // the other.
  int differ = 0;
  // Compares the two edits at equal distances, 4 to 11 pixels, from their right edges and leaves
  // out 4 rows at the top and bottom for the frames. That is 8 columns by 72 rows, 576 pixels, of
  // which more than 50 must differ.
  for (int y = with.top + 4; y < with.bottom - 4; ++y)
    for (int x = 4; x < 12; ++x) differ += At(picture, with.right - x, y) != At(picture, without.right - x, y);
  EXPECT_GT(differ, 50);
}

TEST_F(UiPictures, WhereNothingWasPaintedTheDialogsBackgroundShows) {
  const WindowId dialog = Dialog(120, 80);
  const WindowId custom = CreateWindow(dialog, {ControlKind::Custom, 1, "", {10, 10, 50, 50}});
  // A static painted by its owner shows neither its own text nor white.
  const WindowId label = CreateWindow(dialog, {ControlKind::Static, 2, "WWWWWWWW", {60, 10, 110, 50}});
  // Paints a square of 10 by 10 and nothing else, so the rest of the control is what the test
  // looks at. It captures nothing and can serve both windows.
  auto paintSquare = [](WindowId self, uint32_t m, uintptr_t, intptr_t) -> intptr_t {
    if (m != kMsgPaint) return 0;
    PaintRecord record;
    const PaintContext dc = BeginPaint(self, record);
    const GdiObject brush = CreateBrush({kBrushSolid, 0x000000FF, 0});
    FillRect(dc, {0, 0, 10, 10}, brush);
    EndPaint(self, record);
    DeleteObject(brush);
    return 0;
  };
  SetWindowProc(custom, paintSquare);
  SetWindowProc(label, paintSquare);
  Image picture;
  // Both squares have to be in the same picture: (15, 15) lies in the first control's and (65, 15)
  // in the second's. Before that, an unpainted control would pass for a clean background.
  ASSERT_TRUE(vxtest::WaitUntil([&] {
    PumpMessages();
    picture = GrabWindow(dialog);
    return picture.width > 0 && At(picture, 15, 15) == 0x000000FF && At(picture, 65, 15) == 0x000000FF;
  }));
  const uint32_t background = At(picture, 115, 75);
  EXPECT_NE(background, 0x00FFFFFFu);  // the dialog's face, not white
  for (const Rect& r : {Rect{10, 10, 50, 50}, Rect{60, 10, 110, 50}}) {
    int other = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x)
        if (x >= r.left + 10 || y >= r.top + 10) other += At(picture, x, y) != background;
    EXPECT_EQ(other, 0) << r.left;
  }
}

TEST_F(UiPictures, APicturesKeyColourShowsTheBackgroundAndTextIsDrawnInItsFont) {
  constexpr uint32_t kKey = 0x00D8E9EC;
  // The image is filled with the key colour, with a square of another colour over rows and columns
  // 4 to 11, so all its edges and corners are key.
  Image lamp{16, 16, std::vector<uint32_t>(256, kKey)};
  for (int i = 4; i < 12; ++i)
    for (int j = 4; j < 12; ++j) lamp.pixels[size_t(i) * 16 + size_t(j)] = 0x0000FF00;
  // Registered under the name made from 230, the number by which the paint procedure loads it.
  RegisterImage(ResourceName(230), lamp);
  const WindowId dialog = Dialog(160, 60);
  const WindowId key = CreateWindow(dialog, {ControlKind::Static, 1250, "", {10, 10, 26, 26}});
  const WindowId text = CreateWindow(dialog, {ControlKind::Custom, 1016, "", {40, 10, 150, 40}});
  // The procedure captures nothing; it can use kKey because that is a constant expression.
  SetWindowProc(key, [](WindowId self, uint32_t m, uintptr_t, intptr_t) -> intptr_t {
    if (m != kMsgPaint) return 0;
    PaintRecord record;
    const PaintContext dc = BeginPaint(self, record);
    const GdiObject bitmap = LoadBitmap(230);
    const PaintContext memory = CreateCompatibleDC(dc);
    // The bitmap is drawn from a memory context it is selected into. The object that was there
    // before is put back ahead of the two deletions, as neither a context nor a bitmap should be
    // deleted while the bitmap is still selected.
    const GdiObject previous = SelectObject(memory, bitmap);
    TransparentBlt(dc, 0, 0, 16, 16, memory, 0, 0, 16, 16, kKey);
    SelectObject(memory, previous);
    DeleteDC(memory);
    DeleteObject(bitmap);
    EndPaint(self, record);
    return 0;
  });
  // The font is created for this paint alone. It is taken out of the context again before EndPaint
  // and deleted after it, when nothing refers to it.
  SetWindowProc(text, [](WindowId self, uint32_t m, uintptr_t, intptr_t) -> intptr_t {
    if (m != kMsgPaint) return 0;
    PaintRecord record;
    const PaintContext dc = BeginPaint(self, record);
    const GdiObject font = CreateFont({"", 16, 700, false, false});
    const GdiObject previous = SelectObject(dc, font);
    SetTextColor(dc, 0x000000FF);
    DrawText(dc, "F : Max", {0, 0, 110, 30});
    SelectObject(dc, previous);
    EndPaint(self, record);
    DeleteObject(font);
    return 0;
  });
  Image picture;
  // Waits for both controls, since each is painted by its own message: (18, 18) is the lamp's
  // point (8, 8), inside its coloured square, and the text's surface must hold some text.
  ASSERT_TRUE(vxtest::WaitUntil([&] {
    PumpMessages();
    picture = GrabWindow(dialog);
    return picture.width > 0 && At(picture, 18, 18) == 0x0000FF00 && !GetSurfaceText(text).empty();
  }));
  const uint32_t background = At(picture, 155, 55);
  // These are the lamp's points (1, 1) and (15, 15), both of the key colour, so the dialog must
  // show through there.
  EXPECT_EQ(At(picture, 11, 11), background);
  EXPECT_EQ(At(picture, 25, 25), background);
  // The text's glyphs, in its colour, inside its rectangle.
  int red = 0;
  for (int y = 10; y < 40; ++y)
    for (int x = 40; x < 150; ++x) red += At(picture, x, y) == 0x000000FF;
  // Exact matches are counted, so pixels blended at the edges of the glyphs do not help to reach
  // the 40.
  EXPECT_GT(red, 40);
  // The top-right pixel of the text's surface stays unpainted: drawing the text sets its glyphs
  // and does not fill the rectangle behind them.
  EXPECT_TRUE(GetSurface(text).Painted(GetSurface(text).width - 1, 0) == false);
}

// A modal dialog on the calling thread with an edit, OK and Cancel and a
// button that opens one more over it; ends on OK or Cancel.
void RunScriptedDialog(const std::string& caption, bool opensMore) {
  // Shown once whole, as a dialog is.
  const WindowId dialog = CreateWindow(0, {ControlKind::Window, 0, caption, {40, 40, 280, 160}, false});
  CreateWindow(dialog, {ControlKind::Edit, 10, "", {10, 10, 150, 30}, true, kStyleTabStop});
  CreateWindow(dialog, {ControlKind::Button, 11, "More...", {10, 50, 90, 74}, true, kStyleTabStop});
  CreateWindow(dialog, {ControlKind::Button, 1, "OK", {70, 90, 150, 114}, true, kStyleTabStop});
  CreateWindow(dialog, {ControlKind::Button, 2, "Cancel", {155, 90, 235, 114}, true, kStyleTabStop});
  bool ended = false;
  // The lower half of a command's wParam is the control's id. Button 11 runs a second dialog
  // inside this procedure, so this one stays open beneath it and goes on when the inner loop ends;
  // `false` keeps that dialog from opening a further one.
  SetWindowProc(dialog, [&](WindowId, uint32_t m, uintptr_t w, intptr_t) -> intptr_t {
    if (m == kMsgCommand && (w & 0xFFFF) == 11 && opensMore) RunScriptedDialog(caption + ": more", false);
    if (m == kMsgCommand && ((w & 0xFFFF) == 1 || (w & 0xFFFF) == 2)) ended = true;
    // Enter and Escape end the dialog as OK and Cancel do, which is how the script closes both
    // dialogs.
    if (m == kMsgKeyDown && (w == kKeyReturn || w == kKeyEscape)) ended = true;
    return 0;
  });
  ShowWindow(dialog, true, true);
  // This is the modal loop. `ended` is tested before each message, so nothing more is dispatched
  // once the dialog has been answered, and the window is destroyed after the loop.
  vxtest::WaitUntil([&] {
    Message msg;
    while (!ended && GetMessage(msg, 10) == GetResult::Message) DispatchMessage(msg);
    return ended;
  });
  DestroyWindow(dialog);
}

// With a folder for pictures, each window is saved once as it first
// shows, before the lines act on it, and each shot as the script names
// it, numbered in the order they were taken.
TEST_F(UiPictures, TheScriptPlayerSavesEachWindowOnceAndEachShot) {
  vxtest::ScratchDir dir;
  std::vector<ui::ScriptStep> steps;
  std::string error;
  // Escape ends the inner dialog and Enter the outer. "Settings" is waited for twice, and one shot
  // name is used twice, to tell a window's single picture from a shot's one picture each time.
  ASSERT_TRUE(ui::ParseScript("wait Settings\n"
                              "type 10 typed\n"
                              "shot typed in\n"
                              "click 11\n"
                              "wait Settings: more\n"
                              "key Escape\n"
                              "wait Settings\n"
                              "shot typed in\n"
                              "key Enter\n",
                              steps, error))
      << error;
  ui::ScriptPlayer player(steps, dir.path());
  // The player is given the function that runs the dialog, since that call does not return until
  // the script has closed it.
  const ui::ScriptOutcome outcome = player.Play([] { RunScriptedDialog("Settings", true); });
  EXPECT_TRUE(outcome.passed) << "line " << outcome.line << ": " << outcome.message;
  const std::vector<std::filesystem::path> want = {
      dir.path() / "01-Settings.png", dir.path() / "02-typed_in.png", dir.path() / "03-Settings__more.png",
      dir.path() / "04-typed_in.png"};
  // The one counter runs through windows and shots alike. The space in "typed in" becomes an
  // underscore, and the colon and the space in "Settings: more" become two.
  EXPECT_EQ(player.Pictures(), want);
  for (const std::filesystem::path& file : want) {
    QImage image;
    EXPECT_TRUE(image.load(QString::fromStdString(file.string()))) << file;
    // Both dialogs use the rectangle from (40, 40) to (280, 160), so all four pictures are 240 by
    // 120.
    EXPECT_EQ(image.size(), QSize(240, 120));
  }
}

// The dialog check with the toolkit: the Tab key's chain as shown agrees,
// and the picture is the dialog's.
TEST_F(UiPictures, TheDialogCheckRendersASoundDialog) {
  const WindowId dialog = CreateWindow(0, {ControlKind::Window, 0, "Sound", {0, 0, 240, 120}});
  CreateWindow(dialog, {ControlKind::Edit, 10, "", {70, 10, 230, 30}, true, kStyleTabStop});
  CreateWindow(dialog, {ControlKind::Button, 11, "More...", {10, 50, 90, 74}, true, kStyleTabStop});
  CreateWindow(dialog, {ControlKind::Button, 1, "OK", {70, 90, 150, 114}, true, kStyleTabStop});
  CreateWindow(dialog, {ControlKind::Button, 2, "Cancel", {155, 90, 235, 114}, true, kStyleTabStop});
  vxtest::ScratchDir dir;
  const std::filesystem::path file = dir.path() / "sound.png";
  // An empty list means that the check found nothing to report.
  EXPECT_EQ(ui::CheckDialog(dialog, file), std::vector<std::string>{});
  QImage image;
  ASSERT_TRUE(image.load(QString::fromStdString(file.string())));
  EXPECT_EQ(image.size(), QSize(240, 120));
  // Out of order as shown: the toolkit's chain is held to the same order.
  ASSERT_TRUE(PlaceAfter(GetDlgItem(dialog, 11), GetDlgItem(dialog, 2)));
  // The chain is now 10, 1, 2, 11, while the "More..." button is still drawn above OK and Cancel.
  // Only the step from Cancel back up to it is to be reported.
  const std::vector<std::string> problems = ui::CheckDialog(dialog);
  ASSERT_EQ(problems.size(), 1u) << problems.back();
  EXPECT_EQ(problems[0], "\"Sound\": the Tab key goes from control 2 (\"Cancel\") back to control 11 (\"More...\")");
}

// Last in the program, as it ends the toolkit for the process: a suite of
// its own, as the suites run in the order they are first seen.
// --- Dialogs from templates, property sheets and message boxes.

// The rows of a rectangle that hold ink (pixels other than `background`).
int InkRows(const Image& picture, const Rect& r, uint32_t background) {
  // Goes row by row and leaves a row at its first inked pixel. The result is the span from the
  // first to the last such row, blank ones between included: ink in rows 5 and 12 gives 8. Without
  // ink it is 0.
  int first = -1, last = -1;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x)
      if (At(picture, x, y) != background) {
        if (first < 0) first = y;
        last = y;
        break;
      }
  return first < 0 ? 0 : last - first + 1;
}

TEST_F(UiPictures, ATemplatesFontSizeShowsInItsDialogsText) {
  // Builds the same template at a given point size, so the two dialogs differ in their font and in
  // what is measured from it.
  auto make = [](int points) {
    DialogTemplate t;
    t.caption = "Font " + std::to_string(points);
    t.cx = 120;
    t.cy = 40;
    t.fontPoints = points;
    t.items = {{1, "STATIC", "HHHHHH", 4, 4, 110, 30, kItemVisible}};
    BuildOptions options;
    options.visible = true;
    return BuildDialog(t, options);
  };
  const BuiltDialog small = make(8), large = make(12);
  const Image a = GrabWindow(small.window), b = GrabWindow(large.window);
  ASSERT_EQ(a.width, 180);  // 120 units of 6/4
  ASSERT_EQ(b.width, 270);  // of 9/4
  const Rect textA = *GetWindowRect(small.controls[0]), textB = *GetWindowRect(large.controls[0]);
  const int rowsA = InkRows(a, textA, At(a, a.width - 2, a.height - 2));
  const int rowsB = InkRows(b, textB, At(b, b.width - 2, b.height - 2));
  // Guards the comparison that follows, which would hold for no ink at all. That one asks for at
  // least 1.3 times the rows in whole numbers: 8 rows need 11, as 110 is not less than 104.
  ASSERT_GT(rowsA, 4);
  // Capital letters of the 11- and the 17-pixel font.
  EXPECT_GE(rowsB * 10, rowsA * 13) << rowsA << " " << rowsB;
}

TEST_F(UiPictures, ASheetShowsItsTabsItsPageAndItsButtons) {
  class Page : public PropertyPage {
   public:
    // The base class needs the finished template before this constructor's body can run, so a
    // lambda called on the spot builds it in the initialiser list.
    Page(const char* caption)
        : PropertyPage([caption] {
            DialogTemplate t;
            t.caption = caption;
            t.cx = 160;
            t.cy = 60;
            t.style = kDialogChild;
            t.items = {{1001, "EDIT", "", 10, 10, 100, 14, kItemVisible | kItemTabStop | kItemBorder}};
            return t;
          }()) {}
  } general("General"), more("Advanced");
  // The same two pages serve both forms in turn. Each run is ended and its sheet destroyed before
  // the next sheet takes them.
  for (const bool wizard : {false, true}) {
    SCOPED_TRACE(wizard ? "wizard" : "sheet");
    PropertySheet sheet("Pictured", wizard);
    sheet.AddPage(&general);
    sheet.AddPage(&more);
    // RunModal does not return until the sheet is answered, so it has a thread of its own while
    // this one looks at the window.
    auto run = std::async(std::launch::async, [&] { return sheet.RunModal(); });
    WindowId w = 0;
    // The window exists before it is shown and before its loop runs. All three are waited for, so
    // that the click at the end finds a loop to handle it.
    ASSERT_TRUE(vxtest::WaitUntil([&] { return (w = FindWindow("Pictured")) && IsShown(w) && IsInModalLoop(w); }));
    Image picture;
    ASSERT_TRUE(vxtest::WaitUntil([&] { return (picture = GrabWindow(w)).width > 0; }));
    EXPECT_EQ(picture.width, GetWindowRect(w)->Width());
    const uint32_t face = At(picture, picture.width - 2, picture.height - 2);
    const Rect page = sheet.PageRect();
    // The page's edit is drawn where the page lies.
    const Rect edit = *GetWindowRect(GetDlgItem(general.window(), 1001));
    // The edit's rectangle counts from the page and the page's from the sheet, so both are added
    // to find it in the picture. One row at half the edit's height is looked at, and more than
    // half of it must differ from the sheet's face.
    int inEdit = 0;
    for (int x = page.left + edit.left; x < page.left + edit.right; ++x)
      inEdit += At(picture, x, page.top + edit.top + edit.Height() / 2) != face;
    EXPECT_GT(inEdit, edit.Width() / 2);
    if (!wizard) {
      // The tab captions stand above the page.
      EXPECT_GT(InkRows(picture, {page.left, page.top - kTabHeaderHeight, page.right, page.top - 2}, face), 4);
    } else {
      // The wizard's line runs between the page and the buttons.
      const int lineTop = GetWindowRect(GetDlgItem(w, 0x3026))->top;
      int line = 0;
      for (int x = 10; x < picture.width - 10; ++x)
        line += At(picture, x, lineTop) != face || At(picture, x, lineTop + 1) != face;
      // Of the width less 20 columns looked at, at most 9 may be without ink. A column counts when
      // either of the line's two rows differs from the face.
      EXPECT_GT(line, picture.width - 30);
    }
    ASSERT_TRUE(Click(GetDlgItem(w, kIdCancel)));
    // Waits for the modal call to return, so the sheet is no longer in use when it goes out of
    // scope.
    EXPECT_EQ(run.get(), kIdCancel);
  }
}

TEST_F(UiPictures, AMessageBoxShowsItsIconItsTextAndItsButtons) {
  // Set before the box is asked for and put back at the end, as the setting is not tied to one
  // box.
  SetBoxesShownAsWindows(true);
  auto answer = std::async(std::launch::async, [] {
    return ShowMessageBox(0, "The counter cannot be reset.", "Torvi", {Buttons::OkCancel, Icon::Warning});
  });
  WindowId box = 0;
  // The box is made on the other thread, so it is found by its caption, and it has to be in its
  // loop before the click below can answer it.
  ASSERT_TRUE(vxtest::WaitUntil([&] { return (box = FindWindow("Torvi")) && IsShown(box) && IsInModalLoop(box); }));
  Image picture;
  ASSERT_TRUE(vxtest::WaitUntil([&] { return (picture = GrabWindow(box)).width > 0; }));
  const uint32_t face = At(picture, picture.width - 2, picture.height - 2);
  const Rect icon = *GetWindowRect(GetDlgItem(box, kMessageBoxIconId));
  const Rect text = *GetWindowRect(GetDlgItem(box, kMessageBoxTextId));
  int iconInk = 0;
  for (int y = icon.top; y < icon.bottom; ++y)
    for (int x = icon.left; x < icon.right; ++x) iconInk += At(picture, x, y) != face;
  EXPECT_GT(iconInk, 200);
  EXPECT_GT(InkRows(picture, text, face), 4);
  // The ids are those of the two buttons that OkCancel asks for; each must have ink over more than
  // 10 rows.
  for (int id : {kIdOk, kIdCancel}) {
    const Rect b = *GetWindowRect(GetDlgItem(box, id));
    EXPECT_GT(InkRows(picture, b, face), 10) << id;
  }
  ASSERT_TRUE(Click(GetDlgItem(box, kIdCancel)));
  // The click on Cancel must come back as the answer of the blocking call, and fetching it waits
  // for that thread.
  EXPECT_EQ(answer.get(), Answer::Cancel);
  SetBoxesShownAsWindows(false);
  ClearMessageBoxes();
}

// The same fixture under another name, which makes it a separate suite. Once its test has stopped
// the toolkit StartGui fails, so a QtBackend test run later would already fail in its SetUp.
class QtBackendEnd : public QtBackend {};

TEST_F(QtBackendEnd, StoppingLeavesTheOpenWindowsToTheModel) {
  const WindowId dialog = CreateWindow(0, {ControlKind::Window, 0, "Still open", {0, 0, 120, 60}});
  ASSERT_TRUE(detail::RunOnGuiThread([] {}));
  StopGui();  // a window that does not close by itself does not hold the toolkit
  EXPECT_FALSE(GuiRunning());
  EXPECT_FALSE(detail::RunOnGuiThread([] {}));  // its loop has ended
  // The model outlives the toolkit: the window still exists, and the fixture's TearDown destroys
  // it with no widget behind it.
  EXPECT_TRUE(IsWindow(dialog));
  EXPECT_FALSE(StartGui());
}

}  // namespace
