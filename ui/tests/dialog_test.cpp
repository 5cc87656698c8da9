// Dialogs: templates built with their font, the one modal loop, and
// ui::Dialog's handlers, keys and data exchange, driven as a person would
// from another thread while the dialog runs on its own.
#include "ui/dialog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "platform/thread.h"
#include "test_support.h"
#include "ui/controls.h"
#include "ui/input.h"
#include "ui/messagebox.h"

using namespace ui;

namespace {

// Builds dialogs from one shared template and checks their geometry, their modal loop, their data
// exchange and their keys. Modal runs block the thread they are on, so those tests start the run
// with std::async, find the window by its caption from the test thread, act on it, then collect
// the answer through the future. Building, data exchange and modeless dialogs run on the test
// thread itself. FormDialog records what its handlers saw, and RunningForm pairs it with its
// thread. Font override and message box records outlast a test, so tests that touch them put them
// back.
constexpr uint32_t kVisible = kItemVisible;
constexpr uint32_t kAutoRadio = 0x9;

// The order of the items matters as much as their ids: tests index the built controls by position
// (1 is the first edit, 4 the default button, 9 the VxGraph item) and one erases item 4. The
// default button is 1004 rather than OK, so a test can tell Enter pressing the default from Enter
// meaning OK. Changing the size or an item's place changes the pixel numbers expected below.
DialogTemplate Form(std::string caption = "Form") {
  DialogTemplate t;
  t.caption = std::move(caption);
  t.cx = 200;
  t.cy = 100;
  t.fontName = "MS Sans Serif";
  t.fontPoints = 8;
  t.style = kDialogPopup | kDialogCaption | kDialogSysMenu;
  t.items = {
      {kNoControlId, "STATIC", "&Count:", 7, 9, 40, 8, kVisible},
      {1001, "EDIT", "", 50, 7, 60, 12, kVisible | kItemTabStop | kItemBorder},
      {1002, "EDIT", "", 50, 23, 60, 12, kVisible | kItemTabStop},
      {1003, "BUTTON", "&Wide", 7, 40, 60, 10, kVisible | kButtonCheckBox | kItemTabStop},
      {1004, "BUTTON", "&Apply", 7, 80, 50, 14, kVisible | kButtonDefault | kItemTabStop},
      {kIdOk, "BUTTON", "OK", 88, 80, 50, 14, kVisible | kItemTabStop},
      {kIdCancel, "BUTTON", "Cancel", 143, 80, 50, 14, kVisible | kItemTabStop},
      {1005, "BUTTON", "Hidden", 7, 60, 50, 14, kButtonPush},
      {1006, "msctls_trackbar32", "", 120, 7, 70, 15, kVisible | 0x2},
      {1007, "VxGraph", "curve", 120, 30, 70, 40, kVisible},
      {1008, "STATIC", "", 120, 75, 10, 4, kVisible | kItemDisabled},
  };
  return t;
}

// Waits until a top-level window with the caption is shown.
WindowId WaitShown(const std::string& caption) {
  WindowId found = 0;
  // Polls because the window is made and shown on another thread. If the wait runs out the result
  // is 0, which callers check before acting on it. A dialog already ending is passed over, so a
  // form still closing is not taken for the next one of the same caption.
  vxtest::WaitUntil([&] {
    for (WindowId w : TopLevelWindows())
      if (GetWindowText(w) == caption && IsShown(w) && !IsDialogEnding(w)) found = w;
    return found != 0;
  });
  return found;
}

TEST(UiDialog, ATemplateBuildsIntoControlsOfTheStandardClasses) {
  const BuiltDialog b = BuildDialog(Form());
  ASSERT_NE(b.window, 0u);
  ASSERT_EQ(b.controls.size(), 11u);
  EXPECT_EQ(GetWindowText(b.window), "Form");
  EXPECT_FALSE(IsShown(b.window));  // shown once initialised
  EXPECT_EQ(GetWindowRect(b.window)->Width(), 300);  // 200 units of 6/4 pixels
  EXPECT_EQ(GetWindowRect(b.window)->Height(), 163);  // 100 units of 13/8
  EXPECT_EQ(GetKind(b.controls[0]), ControlKind::Static);
  EXPECT_EQ(GetDlgCtrlID(b.controls[0]), kNoControlId);
  EXPECT_EQ(GetKind(b.controls[1]), ControlKind::Edit);
  EXPECT_EQ(GetKind(b.controls[3]), ControlKind::CheckBox);
  EXPECT_EQ(GetKind(b.controls[4]), ControlKind::Button);
  EXPECT_EQ(GetKind(b.controls[8]), ControlKind::TrackBar);
  EXPECT_NE(GetStyle(b.controls[8]) & kStyleVertical, 0u);
  EXPECT_EQ(GetKind(b.controls[9]), ControlKind::Custom);  // a class of the program's
  // The edges are scaled, not the size: left 50 * 6 / 4 = 75, top 7 * 13 / 8 = 11.375, so 11,
  // right (50 + 60) * 6 / 4 = 165, bottom (7 + 12) * 13 / 8 = 30.875, so 31. The height is
  // therefore 20, the difference of two rounded edges.
  EXPECT_EQ(*GetWindowRect(b.controls[1]), (Rect{75, 11, 165, 31}));
  EXPECT_NE(GetStyle(b.controls[1]) & kStyleTabStop, 0u);
  EXPECT_EQ(GetStyle(b.controls[0]) & kStyleTabStop, 0u);
  // Item 7 is 1005, the one item of the form without the visible flag; item 10, checked next, is
  // the one with the disabled flag.
  EXPECT_FALSE(IsShown(b.controls[7]));
  EXPECT_FALSE(IsWindowEnabled(b.controls[10]));
  EXPECT_TRUE(IsWindowEnabled(b.controls[1]));
  EXPECT_EQ(b.defaultId, 1004);
  EXPECT_EQ(b.font, (DialogFont{"MS Sans Serif", 8}));
  EXPECT_EQ(DialogUnitsOf(b.window), (DialogBaseUnits{6, 13}));
  DestroyWindow(b.window);
}

TEST(UiDialog, AProgramsHookGivesItsOwnClassesTheirKindAndText) {
  BuildOptions options;
  std::vector<std::string> seen;
  // The hook gets the item and the spec about to be used, and what it writes there decides the
  // control. It runs once for an item, of a standard class or not, hence 11 names for 11 items,
  // and a spec it leaves alone keeps its usual kind.
  options.itemHook = [&](const DialogItem& item, WindowSpec& spec) {
    seen.push_back(item.className);
    if (item.className == "VxGraph") {
      spec.kind = ControlKind::Bitmap;
      spec.text = "graph:" + item.text;
    }
  };
  const BuiltDialog b = BuildDialog(Form(), options);
  EXPECT_EQ(seen.size(), 11u);
  EXPECT_EQ(GetKind(b.controls[9]), ControlKind::Bitmap);
  EXPECT_EQ(GetWindowText(b.controls[9]), "graph:curve");
  DestroyWindow(b.window);
}

TEST(UiDialog, DialogUnitsFollowTheTemplatesFontSize) {
  // The units grow in proportion to the 8-point cell of 6 x 13 and are rounded before the dialog
  // is scaled by them. At 9 points the cell is 6.75 x 14.625, so 7 x 15; the width is then 200 * 7
  // / 4 = 350 and the height 100 * 15 / 8 = 187.5, so 188.
  struct Case {
    int points;
    DialogBaseUnits units;
    int width, height;  // of the 200 x 100 unit dialog
  } cases[] = {
      {8, {6, 13}, 300, 163}, {0, {6, 13}, 300, 163},   // no size: the 8-point font
      {9, {7, 15}, 350, 188}, {10, {8, 16}, 400, 200},  // 6.75 and 14.6 round up
      {12, {9, 20}, 450, 250}, {6, {5, 10}, 250, 125},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BaseUnitsFor(c.points), c.units) << c.points;
    DialogTemplate t = Form();
    t.fontPoints = c.points;
    const BuiltDialog b = BuildDialog(t);
    EXPECT_EQ(GetWindowRect(b.window)->Width(), c.width) << c.points;
    EXPECT_EQ(GetWindowRect(b.window)->Height(), c.height) << c.points;
    EXPECT_EQ(DialogUnitsOf(b.window), c.units);
    // The dialog's text is drawn at its font's size; the 8-point font is
    // the layer's own.
    const std::optional<Font> font = GetFont(b.window);
    if (c.points == 8 || c.points == 0) {
      EXPECT_FALSE(font.has_value()) << c.points;
    } else {
      ASSERT_TRUE(font.has_value()) << c.points;
      // Integer rounding of 11 * points / 8 to the nearest pixel: 10 points give (110 + 4) / 8 =
      // 14, for 13.75, and 12 points give (132 + 4) / 8 = 17, for 16.5.
      EXPECT_EQ(font->height, (11 * c.points + 4) / 8) << c.points;
      EXPECT_EQ(font->face, "");
    }
    // The rectangle runs from one character cell to two in both directions, a cell being 4 x 8
    // units, so the result is whole multiples of the base units and no rounding can blur the
    // comparison.
    EXPECT_EQ(MapDialogRect(b.window, {4, 8, 8, 16}),
              (Rect{c.units.x, c.units.y, 2 * c.units.x, 2 * c.units.y}));
    DestroyWindow(b.window);
  }
}

TEST(UiDialog, AProgramReplacesEveryTemplatesFontUnlessOneKeepsItsOwn) {
  // The override holds for the dialogs built after it, not for one window. It has to be cleared
  // before this test ends, or later tests would build at 10 points, 400 pixels wide instead of
  // 300.
  SetDialogFontOverride(DialogFont{"Tahoma", 10});
  const BuiltDialog replaced = BuildDialog(Form());
  EXPECT_EQ(replaced.font, (DialogFont{"Tahoma", 10}));
  EXPECT_EQ(GetWindowRect(replaced.window)->Width(), 400);
  BuildOptions keep;
  keep.keepTemplateFont = true;
  const BuiltDialog kept = BuildDialog(Form(), keep);
  EXPECT_EQ(kept.font, (DialogFont{"MS Sans Serif", 8}));
  EXPECT_EQ(GetWindowRect(kept.window)->Width(), 300);
  SetDialogFontOverride(std::nullopt);
  const BuiltDialog own = BuildDialog(Form());
  EXPECT_EQ(own.font.points, 8);
  for (WindowId w : {replaced.window, kept.window, own.window}) DestroyWindow(w);
}

TEST(UiDialog, ADialogIsCentredOverItsOwnerOrPlacedWhereAsked) {
  const WindowId owner = CreateWindow(0, {ControlKind::Window, 0, "Owner", {100, 100, 700, 500}});
  const WindowId ownerButton = CreateWindow(owner, {ControlKind::Button, 5, "b", {0, 0, 10, 10}});
  BuildOptions options;
  options.owner = ownerButton;  // a control's dialog centres over its window
  const BuiltDialog b = BuildDialog(Form(), options);
  // The owner's box is 600 x 400 at (100, 100) and the dialog 300 x 163. The left edge is 100 +
  // (600 - 300) / 2 = 250 and the top 100 + (400 - 163) / 2 = 218, the half pixel dropped.
  // Centring over the 10-pixel button instead would give quite another place.
  EXPECT_EQ(*GetWindowRect(b.window), (Rect{250, 218, 550, 381}));
  options.origin = Point{3, 4};
  const BuiltDialog at = BuildDialog(Form(), options);
  // The origin is taken in pixels and is not scaled as dialog units: (3, 4) stays the corner, and
  // the size of 300 x 163 is added to it.
  EXPECT_EQ(*GetWindowRect(at.window), (Rect{3, 4, 303, 167}));
  for (WindowId w : {b.window, at.window, owner}) DestroyWindow(w);
}

// ------------------------------------------------------------ the loop

TEST(UiDialog, TheModalLoopRunsUntilEndModalAndGivesItsAnswer) {
  const WindowId owner = CreateWindow(0, {ControlKind::Window, 0, "Owner", {0, 0, 100, 100}});
  auto run = std::async(std::launch::async, [&] {
    // Created hidden, so that WaitShown can only find the window once RunModal has shown it.
    const WindowId w = CreateWindow(0, {ControlKind::Window, 0, "Loop", {0, 0, 50, 50}, false});
    const intptr_t r = RunModal(w, owner, -5);
    // Read before DestroyWindow, since it shows what the bare RunModal leaves behind: the window
    // is hidden but still exists, and destroying it is the caller's part.
    const bool hidden = !IsShown(w);
    DestroyWindow(w);
    return std::make_pair(r, hidden);
  });
  const WindowId w = WaitShown("Loop");
  ASSERT_NE(w, 0u);
  EXPECT_TRUE(IsInModalLoop(w));
  EXPECT_FALSE(IsWindowEnabled(owner));  // the owner waits meanwhile
  EXPECT_FALSE(IsDialogEnding(w));
  EXPECT_EQ(GetForegroundWindow(), w);
  ASSERT_TRUE(EndModal(w, 42));  // from another thread
  const auto [result, hidden] = run.get();
  EXPECT_EQ(result, 42);
  EXPECT_TRUE(hidden);
  EXPECT_TRUE(IsWindowEnabled(owner));
  // The window is gone and its loop with it, so there is nothing to give an answer to and EndModal
  // says so by returning false.
  EXPECT_FALSE(EndModal(w, 1));  // no loop any more
  DestroyWindow(owner);
}

TEST(UiDialog, AWindowThatGoesWithoutAnAnswerGivesTheUnansweredValue) {
  auto run = std::async(std::launch::async, [&] {
    const WindowId w = CreateWindow(0, {ControlKind::Window, 0, "Gone", {0, 0, 50, 50}, false});
    // The third argument is the answer for a run nobody answered. A value no EndModal call here
    // passes, such as -5, lets the test tell the two endings apart.
    return RunModal(w, 0, -5);
  });
  const WindowId w = WaitShown("Gone");
  ASSERT_NE(w, 0u);
  DestroyWindow(w);
  EXPECT_EQ(run.get(), -5);
}

TEST(UiDialog, AQuitEndsTheLoopAndReachesTheLoopOutside) {
  auto run = std::async(std::launch::async, [&] {
    const WindowId w = CreateWindow(0, {ControlKind::Window, 0, "Quit", {0, 0, 50, 50}, false});
    const intptr_t r = RunModal(w, 0, -7);
    Message m;
    // The quit message must not be used up by the modal loop. Read on the same thread after
    // RunModal has returned, it is still there for the loop outside, which would otherwise go on
    // running after a dialog swallowed it.
    const GetResult outer = GetMessage(m, 5000);
    DestroyWindow(w);
    return std::make_pair(r, outer);
  });
  const WindowId w = WaitShown("Quit");
  ASSERT_NE(w, 0u);
  PostThreadMessage(GetWindowThreadId(w), kMsgQuit);
  const auto [result, outer] = run.get();
  EXPECT_EQ(result, -7);
  EXPECT_EQ(outer, GetResult::Quit);
}

TEST(UiDialog, NestedLoopsEndEachForItsOwnWindow) {
  auto run = std::async(std::launch::async, [&] {
    const WindowId outer = CreateWindow(0, {ControlKind::Window, 0, "Outer", {0, 0, 50, 50}, false});
    const WindowId button = CreateWindow(outer, {ControlKind::Button, 9, "Open", {0, 0, 10, 10}});
    intptr_t innerResult = 0;
    // The inner dialog runs inside the outer window's command handler, so the outer loop is held
    // in its dispatch until the inner RunModal returns. That nesting is what makes the order of
    // the two endings worth testing.
    SetWindowProc(outer, [&](WindowId, uint32_t m, uintptr_t, intptr_t) -> intptr_t {
      if (m != kMsgCommand) return 0;
      const WindowId w = CreateWindow(0, {ControlKind::Window, 0, "Inner", {0, 0, 20, 20}, false});
      // The owner passed is a button, yet the window holding it is the one found disabled below: a
      // control stands for its top-level window here, as it does when a dialog is centred.
      innerResult = RunModal(w, button);
      DestroyWindow(w);
      return 0;
    });
    const intptr_t r = RunModal(outer);
    DestroyWindow(outer);
    return std::make_pair(r, innerResult);
  });
  const WindowId outer = WaitShown("Outer");
  ASSERT_NE(outer, 0u);
  // The click gets a thread of its own because the handler it sets off does not return before the
  // inner dialog ends, and the test thread has to be free to end it.
  auto click = std::async(std::launch::async, [&] { return Click(GetDlgItem(outer, 9)); });
  const WindowId inner = WaitShown("Inner");
  ASSERT_NE(inner, 0u);
  EXPECT_FALSE(IsWindowEnabled(outer));
  EXPECT_TRUE(IsInModalLoop(outer));
  // The answer 3 is kept while the inner loop runs. The outer dialog counts as ending from now on,
  // but the inner one stays shown and must be ended by its own answer, 8, before the outer loop
  // can return.
  EXPECT_TRUE(EndModal(outer, 3));  // the outer answer waits for the inner loop
  EXPECT_TRUE(IsDialogEnding(outer));
  EXPECT_FALSE(IsDialogEnding(inner));
  EXPECT_TRUE(IsShown(inner));
  EXPECT_TRUE(EndModal(inner, 8));
  EXPECT_TRUE(click.get());
  const auto [outerResult, innerResult] = run.get();
  EXPECT_EQ(innerResult, 8);
  EXPECT_EQ(outerResult, 3);
}

// -------------------------------------------------------------- Dialog

// A dialog of the form, recording what its handlers saw.
class FormDialog : public Dialog {
 public:
  FormDialog() : Dialog(Form()) {}
  int count = 5;
  unsigned copies = 2;
  std::string name = "scan";
  int wide = 1;
  intptr_t initParam = 0;
  std::vector<int> commands;
  std::vector<uint32_t> keys;
  std::vector<uintptr_t> timers;
  // The two counters are atomic because the test thread polls them while the dialog's thread is
  // still running. The vectors are read after a handler is known to have run.
  std::atomic<int> timerCount{0};
  std::atomic<int> commandCount{0};
  bool destroyed = false;
  bool handleKeys = false;
  Point size;

 protected:
  void OnInit(intptr_t param) override {
    initParam = param;
    // The base handler fills the controls from the members, so an override that leaves it out
    // would show empty fields.
    Dialog::OnInit(param);
    SetTimer(window(), 77, 10);
  }
  bool OnCommand(int id, uint16_t notification, WindowId control) override {
    // Edits send commands too when their text changes. Just the clicks are kept, so the tests can
    // compare the list exactly even after typing, while commandCount below goes up for any
    // notification.
    if (notification == kNotifyClicked) commands.push_back(id);
    ++commandCount;
    (void)control;
    // False hands the command on to the base class, which is how OK and Cancel still end the
    // dialog after being recorded.
    return false;
  }
  void OnTimer(uintptr_t id) override {
    timers.push_back(id);
    // Counted after the id is stored, so a waiter that sees the count go up also finds the entry.
    // The timer is then stopped, which leaves a single 77 in the list however long the dialog
    // stays open.
    ++timerCount;
    KillTimer(window(), id);
  }
  bool OnKey(uint32_t key) override {
    keys.push_back(key);
    // True keeps the key from the dialog's own handling, so Escape no longer cancels; false lets
    // Enter and Escape act as usual.
    return handleKeys;
  }
  void OnSize(int w, int h) override { size = {w, h}; }
  // Looks up a control instead of just setting a flag: the result is true only if the controls
  // still exist when the handler is called.
  void OnDestroy() override { destroyed = Item(1001) != 0; }
  // One method serves both directions, the exchange object knowing whether it fills or reads. The
  // order counts when reading, as the first failure stops the exchange: a bad count is reported
  // before the name is looked at.
  void DoDataExchange(DataExchange& dx) override {
    dx.Int(1001, count);
    dx.Text(1002, name, 8);
    dx.Check(1003, wide);
  }
};

// Runs the form on a thread of its own; the test acts on its window.
struct RunningForm {
  // Must stay declared before the future. Members are destroyed in reverse order, and the
  // destructor of a future from std::async waits for its thread, so the run is over before the
  // dialog it uses goes away.
  FormDialog dialog;
  std::future<intptr_t> result;
  WindowId window = 0;
  explicit RunningForm(intptr_t param = 0, WindowId owner = 0) {
    result = std::async(std::launch::async, [this, param, owner] { return dialog.RunModal(owner, param); });
    window = WaitShown("Form");
  }
  // Gives -99, which no dialog here answers, if the run has not ended in time, so a failing test
  // shows a wrong value instead of blocking at this call. Call it once for a form: get() empties
  // the future.
  intptr_t Result() {
    if (result.wait_for(std::chrono::milliseconds(vxtest::kWaitMs)) != std::future_status::ready) return -99;
    return result.get();
  }
};

TEST(UiDialog, InitGetsItsParameterAndFillsTheControlsFromTheMembers) {
  RunningForm f(1234);
  ASSERT_NE(f.window, 0u);
  EXPECT_EQ(f.dialog.initParam, 1234);
  EXPECT_EQ(GetDlgItemText(f.window, 1001), "5");
  EXPECT_EQ(GetDlgItemText(f.window, 1002), "scan");
  EXPECT_EQ(GetTextLimit(GetDlgItem(f.window, 1002)), 8u);  // the edit's limit set at init
  EXPECT_EQ(GetCheck(GetDlgItem(f.window, 1003)), 1);
  EXPECT_EQ(GetFocus(), GetDlgItem(f.window, 1001));  // the first tab stop
  EXPECT_TRUE(vxtest::WaitUntil([&] { return f.dialog.timerCount > 0; }));
  ASSERT_TRUE(Click(GetDlgItem(f.window, kIdCancel)));
  EXPECT_EQ(f.Result(), kIdCancel);
  EXPECT_EQ(f.dialog.timers, std::vector<uintptr_t>{77});
  EXPECT_TRUE(f.dialog.destroyed);  // told while its controls still existed
  EXPECT_FALSE(IsWindow(f.window));
  EXPECT_EQ(f.dialog.window(), 0u);
}

TEST(UiDialog, OkKeepsWhatWasTypedAndCancelKeepsTheMembers) {
  {
    RunningForm f;
    // Typing replaces the 5 that was there, and the blanks around the number are ignored when it
    // is read. The name is cut while typing, at the limit of 8 set on the edit at init: \"a long
    // name\" becomes \"a long n\".
    ASSERT_TRUE(TypeText(GetDlgItem(f.window, 1001), " -17 "));
    ASSERT_TRUE(TypeText(GetDlgItem(f.window, 1002), "a long name"));  // cut to its limit
    ASSERT_TRUE(Click(GetDlgItem(f.window, 1003)));
    ASSERT_TRUE(Click(GetDlgItem(f.window, kIdOk)));
    EXPECT_EQ(f.Result(), kIdOk);
    EXPECT_EQ(f.dialog.count, -17);
    EXPECT_EQ(f.dialog.name, "a long n");
    EXPECT_EQ(f.dialog.wide, 0);
    EXPECT_EQ(f.dialog.commands, (std::vector<int>{1003, kIdOk}));
  }
  {
    RunningForm f;
    ASSERT_TRUE(TypeText(GetDlgItem(f.window, 1001), "9"));
    ASSERT_TRUE(Click(GetDlgItem(f.window, kIdCancel)));
    EXPECT_EQ(f.Result(), kIdCancel);
    EXPECT_EQ(f.dialog.count, 5);
  }
}

TEST(UiDialog, ARefusedValueIsShownAndKeepsTheDialogOpenOnItsControl) {
  // Starts from an empty record, so that the box found below can only come from this test's own
  // dialogs.
  ClearMessageBoxes();
  struct Case {
    const char* typed;
    const char* message;
  } cases[] = {
      {"12a", "Please enter an integer."},
      {"", "Please enter an integer."},
      {"99999999999", "Please enter an integer."},
  };
  for (const Case& c : cases) {
    RunningForm f;
    ASSERT_TRUE(TypeText(GetDlgItem(f.window, 1001), c.typed));
    ASSERT_TRUE(Click(GetDlgItem(f.window, kIdOk)));
    // A timeout is the wanted outcome: OK was clicked, yet the run goes on because the value was
    // refused.
    EXPECT_EQ(f.result.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    EXPECT_TRUE(IsShown(f.window));
    EXPECT_EQ(GetFocus(), GetDlgItem(f.window, 1001));
    const std::vector<MessageBoxRecord> boxes = ShownMessageBoxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().text, c.message) << c.typed;
    EXPECT_EQ(boxes.back().owner, f.window);
    ASSERT_TRUE(TypeText(GetDlgItem(f.window, 1001), "3"));
    ASSERT_TRUE(Click(GetDlgItem(f.window, kIdOk)));
    EXPECT_EQ(f.Result(), kIdOk);
    EXPECT_EQ(f.dialog.count, 3);
  }
  ClearMessageBoxes();
}

TEST(UiDialog, DataExchangeReadsNumbersTextsAndChoices) {
  const BuiltDialog b = BuildDialog(Form());
  const WindowId w = b.window;
  // The ranges are tested at their edges. 2147483648 is one too many for an int but fits an
  // unsigned, 4294967296 is one too many for both, and -1 is refused as unsigned rather than
  // wrapped to a huge number. The lowest int is written as -2147483647 - 1 because 2147483648
  // alone is not an int literal.
  struct Case {
    const char* text;
    bool signedOk;
    int signedValue;
    bool unsignedOk;
    unsigned unsignedValue;
  } cases[] = {
      {"0", true, 0, true, 0},
      {" 42 ", true, 42, true, 42},
      {"-1", true, -1, false, 0},
      {"+7", true, 7, true, 7},
      {"2147483647", true, 2147483647, true, 2147483647u},
      {"2147483648", false, 0, true, 2147483648u},
      {"-2147483648", true, -2147483647 - 1, false, 0},
      {"4294967296", false, 0, false, 0},
      {"1 2", false, 0, false, 0},
      {"x", false, 0, false, 0},
  };
  for (const Case& c : cases) {
    SetDlgItemText(w, 1001, c.text);
    int s = 99;
    // The flag true reads from the controls into the variables; false, used in the radio test,
    // fills the controls. A fresh exchange is made for each read, since one that has failed stays
    // failed. The starting value 99 is in no row, so an overwritten variable would show.
    DataExchange sx(w, true);
    sx.Int(1001, s);
    EXPECT_EQ(!sx.failed(), c.signedOk) << c.text;
    if (c.signedOk) EXPECT_EQ(s, c.signedValue) << c.text;
    else EXPECT_EQ(s, 99) << c.text;  // a refused value leaves the member
    unsigned u = 99;
    DataExchange ux(w, true);
    ux.UInt(1001, u);
    EXPECT_EQ(!ux.failed(), c.unsignedOk) << c.text;
    if (c.unsignedOk) EXPECT_EQ(u, c.unsignedValue) << c.text;
    else EXPECT_EQ(ux.failMessage(), DataExchange::kNotAPositiveInteger) << c.text;
  }
  // A text longer than its most is refused with its message; the first
  // failure stops the exchange.
  SetDlgItemText(w, 1002, "123456789");
  std::string text = "old";
  int after = 0;
  DataExchange tx(w, true);
  tx.Text(1002, text, 8);
  tx.Check(1003, after);
  EXPECT_TRUE(tx.failed());
  EXPECT_EQ(tx.failedId(), 1002);
  EXPECT_EQ(tx.failMessage(), "Enter no more than 8 characters.");
  EXPECT_EQ(text, "old");
  DataExchange ok(w, true);
  ok.Text(1002, text);
  EXPECT_EQ(text, "123456789");
  DestroyWindow(w);
}

TEST(UiDialog, DataExchangeFillsAndReadsARadioGroupAndAList) {
  // A radio group runs from the item with the group flag up to the next item with that flag, so
  // 2001 to 2003 belong together and 2004 starts another. The value exchanged is the zero-based
  // place in the group: 1 stands for 2002, and with 2003 checked the read gives 2.
  DialogTemplate t = Form();
  t.items = {
      {2001, "BUTTON", "A", 0, 0, 10, 10, kVisible | kItemGroup | kAutoRadio},
      {2002, "BUTTON", "B", 0, 10, 10, 10, kVisible | kAutoRadio},
      {2003, "BUTTON", "C", 0, 20, 10, 10, kVisible | kAutoRadio},
      {2004, "BUTTON", "Next group", 0, 30, 10, 10, kVisible | kItemGroup | kAutoRadio},
      {2005, "COMBOBOX", "", 20, 0, 50, 50, kVisible | kComboDropDownList},
  };
  const BuiltDialog b = BuildDialog(t);
  for (const char* s : {"x", "y"}) AddItem(GetDlgItem(b.window, 2005), s);
  int radio = 1, choice = 1;
  DataExchange fill(b.window, false);
  fill.Radio(2001, radio);
  fill.Choice(2005, choice);
  EXPECT_EQ(GetCheck(GetDlgItem(b.window, 2002)), 1);
  EXPECT_EQ(GetCheck(GetDlgItem(b.window, 2001)), 0);
  EXPECT_EQ(GetCurSel(GetDlgItem(b.window, 2005)), 1);
  // The old choice is cleared by hand so that 2003 is the one checked button of its group when it
  // is read.
  SetCheck(GetDlgItem(b.window, 2002), 0);
  SetCheck(GetDlgItem(b.window, 2003), 1);
  SetCheck(GetDlgItem(b.window, 2004), 1);  // another group's
  SetCurSel(GetDlgItem(b.window, 2005), 0);
  DataExchange read(b.window, true);
  read.Radio(2001, radio);
  read.Choice(2005, choice);
  EXPECT_EQ(radio, 2);
  EXPECT_EQ(choice, 0);
  DestroyWindow(b.window);
}

TEST(UiDialog, EnterPressesTheDefaultButtonEscapeAndTheCloseBoxCancel) {
  {
    RunningForm f;
    // SendMessage returns after the dialog has handled the key, so the recorded commands can be
    // compared at once without waiting.
    SendMessage(f.window, kMsgKeyDown, kKeyReturn);
    EXPECT_EQ(f.dialog.commands, std::vector<int>{1004});  // the template's default button
    EXPECT_TRUE(IsShown(f.window));
    EnableWindow(GetDlgItem(f.window, 1004), false);
    SendMessage(f.window, kMsgKeyDown, kKeyReturn);  // a disabled default does nothing
    EXPECT_EQ(f.dialog.commands, std::vector<int>{1004});
    f.dialog.SetDefaultId(kIdOk);
    SendMessage(f.window, kMsgKeyDown, kKeyReturn);
    EXPECT_EQ(f.Result(), kIdOk);
    // Three keys but two commands: the dialog's key handler is asked first, even for the Enter
    // that then finds its default button disabled.
    EXPECT_EQ(f.dialog.keys, (std::vector<uint32_t>{kKeyReturn, kKeyReturn, kKeyReturn}));
  }
  {
    RunningForm f;
    SendMessage(f.window, kMsgKeyDown, kKeyEscape);
    EXPECT_EQ(f.Result(), kIdCancel);
    EXPECT_EQ(f.dialog.commands, std::vector<int>{kIdCancel});
  }
  {
    RunningForm f;
    f.dialog.handleKeys = true;  // a dialog that takes its keys itself
    SendMessage(f.window, kMsgKeyDown, kKeyEscape);
    EXPECT_TRUE(IsShown(f.window));
    // The close box does not pass through the key handler, so a dialog that keeps its keys to
    // itself can still be closed, and it reports that as an ordinary Cancel command.
    ASSERT_TRUE(CloseByUser(f.window));
    EXPECT_EQ(f.Result(), kIdCancel);
    EXPECT_EQ(f.dialog.commands, std::vector<int>{kIdCancel});
  }
}

TEST(UiDialog, KeysPressedInAControlReachTheDialog) {
  {
    RunningForm f;
    ASSERT_EQ(KeyTarget(f.window), GetDlgItem(f.window, 1001));  // the focused edit
    ASSERT_TRUE(PressKey(f.window, {kKeyReturn, 0}));
    // The key may still be on its way when PressKey returns, so the test waits for a command to be
    // counted before it reads the list.
    ASSERT_TRUE(vxtest::WaitUntil([&] { return SendMessage(f.window, kMsgUser) == 0 && f.dialog.commandCount > 0; }));
    EXPECT_EQ(f.dialog.commands, std::vector<int>{1004});
    ASSERT_TRUE(PressKey(f.window, {kKeyEscape, 0}));
    EXPECT_EQ(f.Result(), kIdCancel);
  }
  // A multi-line edit keeps its Enter; Escape still cancels.
  const BuiltDialog b = BuildDialog(Form());
  const WindowId multi = CreateWindow(b.window, {ControlKind::Edit, 1010, "", {0, 0, 10, 10}, true, kStyleMultiLine});
  // True means the message was used up as a dialog key. False leaves it to be dispatched normally,
  // which is how the multi-line edit gets its Enter and letters reach any edit. The last case
  // checks that Escape in another window's control does not cancel this dialog.
  EXPECT_FALSE(IsDialogMessage(b.window, {multi, kMsgKeyDown, kKeyReturn, 1}));
  EXPECT_FALSE(IsDialogMessage(b.window, {b.window, kMsgKeyDown, kKeyReturn, 1}));  // the dialog's own
  EXPECT_FALSE(IsDialogMessage(b.window, {multi, kMsgKeyDown, 'A', 1}));
  EXPECT_TRUE(IsDialogMessage(b.window, {multi, kMsgKeyDown, kKeyEscape, 1}));
  const WindowId other = CreateWindow(0, {ControlKind::Window, 0, "other", {0, 0, 10, 10}});
  const WindowId outside = CreateWindow(other, {ControlKind::Edit, 1, "", {0, 0, 10, 10}});
  EXPECT_FALSE(IsDialogMessage(b.window, {outside, kMsgKeyDown, kKeyEscape, 1}));
  DestroyWindow(other);
  DestroyWindow(b.window);
}

TEST(UiDialog, WithoutADefaultButtonEnterIsOk) {
  class Plain : public Dialog {
   public:
    Plain() : Dialog([] {
        DialogTemplate t = Form("Plain");
        // Item 4 is 1004, the one item with the default flag. Without it the dialog falls back to
        // OK as its default, so Enter ends the run with kIdOk.
        t.items.erase(t.items.begin() + 4);  // the default button
        return t;
      }()) {}
  } plain;
  auto f = std::async(std::launch::async, [&] { return plain.RunModal(); });
  const WindowId w = WaitShown("Plain");
  ASSERT_NE(w, 0u);
  EXPECT_EQ(plain.defaultId(), kIdOk);
  SendMessage(w, kMsgKeyDown, kKeyReturn);
  EXPECT_EQ(f.get(), kIdOk);
}

TEST(UiDialog, SizeAndMouseMessagesReachTheirHandlers) {
  class Tracking : public FormDialog {
   public:
    std::vector<std::pair<uint32_t, Point>> mouse;

   protected:
    bool OnMouse(uint32_t message, Point p, uintptr_t) override {
      mouse.push_back({message, p});
      return true;
    }
  } d;
  const WindowId w = d.Create();
  ASSERT_NE(w, 0u);
  // The size travels in one number, the height in the high half and the width in the low one: (80
  // << 16) | 120 reaches OnSize as 120 by 80.
  SendMessage(w, 0x0005, 0, (80 << 16) | 120);
  EXPECT_EQ(d.size, (Point{120, 80}));
  SendMessage(w, kMsgLButtonDown, kMouseLeftDown, MousePoint({7, 9}));
  ASSERT_EQ(d.mouse.size(), 1u);
  EXPECT_EQ(d.mouse[0].first, kMsgLButtonDown);
  EXPECT_EQ(d.mouse[0].second, (Point{7, 9}));
  d.Destroy();
}

TEST(UiDialog, AModelessDialogRunsOnTheThreadsLoopAndEndsByDestroy) {
  // Created on the test's own thread, with no loop running. Posted messages wait in the queue
  // until PumpMessages, so each step below is a post followed by a pump.
  FormDialog d;
  const WindowId w = d.Create(0, 5);
  ASSERT_NE(w, 0u);
  EXPECT_TRUE(IsShown(w));
  EXPECT_EQ(d.initParam, 5);
  EXPECT_FALSE(IsInModalLoop(w));
  PostMessage(w, kMsgCommand, 1003, static_cast<intptr_t>(GetDlgItem(w, 1003)));
  PumpMessages();
  EXPECT_EQ(d.commands, std::vector<int>{1003});
  PostMessage(w, kMsgCommand, kIdCancel, 0);  // Cancel ends a modeless dialog too
  PumpMessages();
  EXPECT_FALSE(IsWindow(w));
  EXPECT_TRUE(d.destroyed);
  EXPECT_EQ(d.window(), 0u);
}

TEST(UiDialog, AChildDialogTakesItsPlaceholdersPlace) {
  FormDialog outer;
  const WindowId w = outer.Create();
  class Child : public Dialog {
   public:
    Child() : Dialog([] {
        DialogTemplate t;
        t.caption = "child";
        t.cx = 40;
        t.cy = 16;
        t.style = kDialogChild;
        t.items = {{3001, "EDIT", "", 2, 2, 30, 12, kVisible | kItemTabStop}};
        return t;
      }()) {}
    std::vector<int> commands;

   protected:
    bool OnCommand(int id, uint16_t, WindowId) override {
      commands.push_back(id);
      return true;
    }
  } child;
  const WindowId placeholder = GetDlgItem(w, 1007);
  const WindowId c = child.CreateChild(w, 1007, 0);
  ASSERT_NE(c, 0u);
  EXPECT_EQ(GetParent(c), w);
  // The corner is the placeholder's, (120, 30) units, so 180 and 48.75, rounded to 49. The size is
  // the child's own 40 x 16 units, 60 x 26 pixels, and not the placeholder's 70 x 40 units.
  EXPECT_EQ(*GetWindowRect(c), (Rect{180, 49, 240, 75}));  // at the placeholder, its own size
  EXPECT_FALSE(IsShown(placeholder));
  EXPECT_TRUE(IsShown(c));
  const std::vector<WindowId> order = GetChildren(w);
  const auto at = std::find(order.begin(), order.end(), placeholder);
  ASSERT_NE(at + 1, order.end());
  // Coming right after the placeholder among the children keeps the child at the same point of the
  // order as the control it stands for.
  EXPECT_EQ(*(at + 1), c);
  // The child's controls tell the child.
  ASSERT_TRUE(TypeText(GetDlgItem(c, 3001), "x"));
  // This recorder keeps any notification, unlike FormDialog, so typing shows up as a command from
  // 3001.
  EXPECT_EQ(child.commands, std::vector<int>{3001});
  EXPECT_TRUE(outer.commands.empty());
  outer.Destroy();
  EXPECT_FALSE(IsWindow(c));
}

TEST(UiDialog, AProgramsOwnWindowRunsAsADialog) {
  std::vector<std::pair<uint32_t, uintptr_t>> seen;
  class Own : public Dialog {
   public:
    // The template stays empty because the window is made by hand and attached; the list is held
    // by reference so that it outlives the dialog, which ends with its thread's function.
    explicit Own(std::vector<std::pair<uint32_t, uintptr_t>>& seen) : Dialog(DialogTemplate{}), seen_(seen) {}

   protected:
    bool OnCommand(int id, uint16_t, WindowId) override {
      seen_.push_back({kMsgCommand, static_cast<uintptr_t>(id)});
      return false;
    }

   private:
    std::vector<std::pair<uint32_t, uintptr_t>>& seen_;
  };
  auto run = std::async(std::launch::async, [&] {
    const WindowId w = CreateWindow(0, {ControlKind::Window, 0, "Own", {0, 0, 200, 100}, false});
    CreateWindow(w, {ControlKind::Edit, 5, "", {0, 0, 50, 20}, true, kStyleTabStop});
    CreateWindow(w, {ControlKind::Button, kIdOk, "OK", {0, 30, 50, 50}, true, kStyleTabStop});
    Own own(seen);
    EXPECT_TRUE(own.Attach(w));
    EXPECT_FALSE(own.Attach(w));  // one window at a time
    const intptr_t r = own.RunModal();
    // Asked after the run: unlike the bare RunModal, a Dialog destroys its window at the end, even
    // one it was given through Attach.
    return std::make_pair(r, IsWindow(w));
  });
  const WindowId w = WaitShown("Own");
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(SetFocus(GetDlgItem(w, 5)));
  ASSERT_TRUE(PressKey(w, {kKeyReturn, 0}));  // OK, with no default button of a template
  const auto [result, stillThere] = run.get();
  EXPECT_EQ(result, kIdOk);
  EXPECT_FALSE(stillThere);
  EXPECT_EQ(seen, (std::vector<std::pair<uint32_t, uintptr_t>>{{kMsgCommand, kIdOk}}));
}

// A dialog that ends itself while it is initialised (a cancelled choice,
// a device gone) must not stay open waiting for a person.
TEST(UiDialog, EndModalDuringInitEndsTheRunAtOnceWithItsAnswerAndNeverShowsIt) {
  class EndsAtInit : public Dialog {
   public:
    EndsAtInit() : Dialog(Form("Ends at init")) {}
    std::atomic<bool> endingSeen{false};
    std::atomic<bool> shownAtInit{false};
    std::atomic<int> commands{0};

   protected:
    void OnInit(intptr_t param) override {
      Dialog::OnInit(param);
      // The init parameter doubles as the answer, so the 4321 given to RunModal must come back
      // from it. No loop is running yet at this point, and the ending has to be remembered until
      // the run would have started one.
      EndModal(param);
      endingSeen = IsDialogEnding(window());
      // A message already queued is not run once the dialog ended.
      PostMessage(window(), kMsgCommand, kIdOk, 0);
      shownAtInit = IsShown(window());
    }
    bool OnCommand(int, uint16_t, WindowId) override {
      ++commands;
      return true;
    }
  };
  struct Case {
    const char* name;
    bool attached;
  };
  for (const Case c : {Case{"from a template", false}, Case{"a program's own window", true}}) {
    SCOPED_TRACE(c.name);
    const WindowId owner = CreateWindow(0, {ControlKind::Window, 0, "Owner", {0, 0, 100, 100}});
    EndsAtInit dialog;
    // May stay 0 if the dialog has come and gone between two polls, so the checks on the window
    // afterwards are made only when it was seen.
    std::atomic<WindowId> made{0};
    std::atomic<bool> everShown{false};
    auto run = std::async(std::launch::async, [&] {
      if (c.attached) {
        const WindowId w = CreateWindow(0, {ControlKind::Window, 0, "Ends at init", {0, 0, 200, 100}, false});
        EXPECT_TRUE(dialog.Attach(w));
      }
      const intptr_t r = dialog.RunModal(owner, 4321);
      return r;
    });
    // The run must end by itself; if it does not, it is ended from here so
    // that the test reports the fault instead of hanging.
    bool ended = false;
    vxtest::WaitUntil([&] {
      for (WindowId w : TopLevelWindows())
        if (GetWindowText(w) == "Ends at init") {
          made = w;
          if (IsShown(w)) everShown = true;
        }
      // A wait of zero just asks whether the run is over and leaves the result in the future for
      // the get() below.
      ended = run.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
      return ended;
    });
    if (!ended && made) EndModal(made, -1);
    EXPECT_TRUE(ended);
    EXPECT_EQ(run.get(), 4321);
    EXPECT_TRUE(dialog.endingSeen);
    EXPECT_FALSE(dialog.shownAtInit);
    EXPECT_FALSE(everShown);
    EXPECT_EQ(dialog.commands, 0);
    EXPECT_TRUE(IsWindowEnabled(owner));  // the owner never waited
    EXPECT_EQ(dialog.window(), 0u);
    if (made) {
      EXPECT_FALSE(IsWindow(made));
      EXPECT_FALSE(IsInModalLoop(made));
      EXPECT_FALSE(EndModal(made, 1));  // nothing left registered
    }
    DestroyWindow(owner);
  }
}

TEST(UiDialog, ADialogThatCannotBeMadeAnswersMinusOne) {
  FormDialog d;
  const WindowId w = d.Create();
  // The second Create and the RunModal are both refused because the dialog already has a window,
  // each with its own failure value, 0 and -1. The first window must come through this untouched.
  EXPECT_EQ(d.Create(), 0u);  // one window at a time
  EXPECT_EQ(d.RunModal(), -1);
  EXPECT_EQ(d.window(), w);
  d.Destroy();
}

}  // namespace
