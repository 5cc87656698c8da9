// The model's controls beyond buttons and edits: items, ranges, tick
// marks, radio groups, spins with buddies, tabs, properties, focus, order,
// painting requests and what a user's actions tell the parent.
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "ui/window.h"

using namespace ui;

namespace {

// One message as a watched procedure got it. The window is kept too, since a Log can watch more
// than one.
struct Seen {
  WindowId window;
  uint32_t message;
  uintptr_t wParam;
  intptr_t lParam;
};

// Records what reaches the windows it watches; each message's procedure
// also notes a value the test reads at that moment (`probe`).
class Log {
 public:
  // Puts a recording procedure on the window. The probe runs inside it, so it reads the state at
  // the moment of delivery and not after the action has ended. It runs with lock_ held, so it must
  // not call this Log or cause a message to a window the same Log watches.
  void Watch(WindowId window, std::function<int()> probe = nullptr) {
    SetWindowProc(window, [this, probe](WindowId w, uint32_t m, uintptr_t wp, intptr_t lp) -> intptr_t {
      std::lock_guard guard(lock_);
      seen_.push_back({w, m, wp, lp});
      // A value is stored even without a probe, which keeps the two lists in step: probe i belongs
      // to message i.
      probes_.push_back(probe ? probe() : 0);
      return 0;
    });
  }
  // Empties both lists under one lock, so the messages returned and the probes set aside cover the
  // same deliveries.
  std::vector<Seen> Take() {
    std::lock_guard guard(lock_);
    probes_taken_ = std::exchange(probes_, {});
    return std::exchange(seen_, {});
  }
  // Returns the values that belong to the last Take, so Take has to be called first. Before that
  // the list is empty.
  std::vector<int> Probes() const { return probes_taken_; }

 private:
  std::mutex lock_;  // guards seen_ and probes_
  std::vector<Seen> seen_;
  std::vector<int> probes_;
  std::vector<int> probes_taken_;
};

// Fixture with a bare dialog. Unlike a recording fixture it sets no procedure, so a test attaches
// a Log to the dialog or to a control once its preparations are done, and counts only what
// follows.
class Controls : public ::testing::Test {
 protected:
  void SetUp() override { dialog_ = CreateWindow(0, {ControlKind::Window, 0, "Dialog", {0, 0, 300, 200}}); }
  void TearDown() override { DestroyWindow(dialog_); }
  WindowId Add(ControlKind kind, int id, uint32_t style = 0, std::string text = "") {
    return CreateWindow(dialog_, {kind, id, std::move(text), {0, 0, 50, 20}, true, style});
  }
  WindowId dialog_ = 0;
};

// The choice follows the item and not the index. "Letter" is chosen at 1, moves to 2 when "A3"
// goes in before it, returns to 1 when "A3" is deleted, and the choice becomes -1 when "Letter"
// itself goes.
TEST_F(Controls, ItemsKeepTheChoiceOnTheSameItemAsTheListChanges) {
  const WindowId combo = Add(ControlKind::ComboBox, 10);
  EXPECT_EQ(AddItem(combo, "A4"), 0);
  EXPECT_EQ(AddItem(combo, "Letter"), 1);
  EXPECT_TRUE(SetCurSel(combo, 1));
  EXPECT_TRUE(InsertItem(combo, 0, "A3"));  // before the choice: it moves along
  EXPECT_EQ(GetCurSel(combo), 2);
  EXPECT_EQ(GetItemText(combo, 2), "Letter");
  EXPECT_TRUE(DeleteItem(combo, 0));
  EXPECT_EQ(GetCurSel(combo), 1);
  EXPECT_TRUE(DeleteItem(combo, 1));  // the chosen one goes: no choice
  EXPECT_EQ(GetCurSel(combo), -1);
  EXPECT_EQ(GetItems(combo), (std::vector<std::string>{"A4"}));
  EXPECT_TRUE(SetItemData(combo, 0, 42));
  EXPECT_EQ(GetItemData(combo, 0), 42u);
  EXPECT_EQ(FindItem(combo, "A4"), 0);
  // The search minds upper and lower case.
  EXPECT_EQ(FindItem(combo, "a4"), -1);
  // Only "A4" is left, so index 1 is already outside. The refused insert at 3 below would leave a
  // gap.
  EXPECT_FALSE(SetCurSel(combo, 1));
  EXPECT_FALSE(InsertItem(combo, 3, "B5"));
  EXPECT_TRUE(ClearItems(combo));
  EXPECT_EQ(GetItemCount(combo), 0);
}

// AddItem returns the new item's index, so the first item gives 0, and -1 says that this kind of
// control holds no items.
TEST_F(Controls, OnlyListsAndTabsHoldItems) {
  for (ControlKind kind : {ControlKind::ComboBox, ControlKind::ListBox, ControlKind::Tab})
    EXPECT_EQ(AddItem(Add(kind, 1), "x"), 0);
  for (ControlKind kind : {ControlKind::Button, ControlKind::Edit, ControlKind::TrackBar})
    EXPECT_EQ(AddItem(Add(kind, 2), "x"), -1);
}

TEST_F(Controls, RangesKeepThePositionInsideAndTellTheControlsProcedure) {
  for (ControlKind kind : {ControlKind::ScrollBar, ControlKind::Spin, ControlKind::Progress, ControlKind::TrackBar}) {
    SCOPED_TRACE(static_cast<int>(kind));
    const WindowId c = Add(kind, 20);
    Log log;
    log.Watch(c);
    EXPECT_EQ(GetRange(c), (Range{0, 100}));
    EXPECT_TRUE(SetPos(c, 70));
    EXPECT_TRUE(SetRange(c, -5, 50));
    // Narrowing the range from 0..100 to -5..50 pulls the position from 70 down to 50.
    EXPECT_EQ(GetPos(c), 50);
    EXPECT_TRUE(SetPos(c, -9));
    EXPECT_EQ(GetPos(c), -5);
    auto seen = log.Take();
    // Two positions and one range make three messages. The move to 50 that the new range forced
    // sends no position message of its own.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].message, kMsgSetPos);
    EXPECT_EQ(seen[0].wParam, 70u);
    EXPECT_EQ(seen[1].message, kMsgSetRange);
    // The lower end travels in the unsigned wParam, so it has to be cast back to a signed type to
    // read as -5.
    EXPECT_EQ(static_cast<intptr_t>(seen[1].wParam), -5);
    EXPECT_EQ(seen[1].lParam, 50);
    // The message carries the position as kept, -5, and not the -9 that was asked for.
    EXPECT_EQ(static_cast<intptr_t>(seen[2].wParam), -5);
    // The control goes before the Log its procedure writes to, and the next kind can use id 20
    // again.
    DestroyWindow(c);
  }
  EXPECT_FALSE(SetPos(Add(ControlKind::Edit, 21), 3));
}

// A new control starts enabled, so the first call changes nothing, and neither does the second of
// the two disabling calls. Two messages remain, with wParam 0 for disabled and 1 for enabled.
TEST_F(Controls, EnablingTellsTheProcedureOnlyOfAChange) {
  const WindowId c = Add(ControlKind::TrackBar, 20);
  Log log;
  log.Watch(c);
  EnableWindow(c, true);
  EnableWindow(c, false);
  EnableWindow(c, false);
  EnableWindow(c, true);
  auto seen = log.Take();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].message, kMsgEnable);
  EXPECT_EQ(seen[0].wParam, 0u);
  EXPECT_EQ(seen[1].wParam, 1u);
}

TEST_F(Controls, TickMarksAreSortedOnceInsideTheRange) {
  const WindowId t = Add(ControlKind::TrackBar, 30);
  SetRange(t, 0, 30);
  EXPECT_TRUE(AddTick(t, 20));
  EXPECT_TRUE(AddTick(t, 10));
  // Adding a mark that is there already succeeds but stores nothing new, so the list below has 10
  // once.
  EXPECT_TRUE(AddTick(t, 10));
  EXPECT_FALSE(AddTick(t, 30));  // the ends have their marks already
  EXPECT_FALSE(AddTick(t, 0));
  EXPECT_FALSE(AddTick(t, 31));
  EXPECT_EQ(GetTicks(t), (std::vector<int>{10, 20}));
  EXPECT_TRUE(ClearTicks(t));
  EXPECT_TRUE(GetTicks(t).empty());
  // The value 5 lies inside the default range of 0..100, so it is the kind that is refused here,
  // not the position.
  EXPECT_FALSE(AddTick(Add(ControlKind::ScrollBar, 31), 5));
}

// A group runs from a control with kStyleGroup up to the next one that has it. Here that makes ids
// 1 to 4 one group and ids 5 and 6 another.
TEST_F(Controls, ClickingARadioButtonClearsOnlyItsOwnGroup) {
  const WindowId a1 = Add(ControlKind::RadioButton, 1, kStyleGroup);
  const WindowId a2 = Add(ControlKind::RadioButton, 2);
  Add(ControlKind::Static, 3);  // a label inside the group does not end it
  const WindowId a3 = Add(ControlKind::RadioButton, 4);
  const WindowId b1 = Add(ControlKind::RadioButton, 5, kStyleGroup);
  const WindowId b2 = Add(ControlKind::RadioButton, 6);
  SetCheck(a1, 1);
  SetCheck(b1, 1);
  Log log;
  // Packs both checks into one number: 100 would be the state before the click, 101 both checked,
  // and 1 only a3 checked.
  log.Watch(dialog_, [&] { return GetCheck(a1) * 100 + GetCheck(a3); });
  ASSERT_TRUE(Click(a3));
  EXPECT_EQ(GetCheck(a1), 0);
  EXPECT_EQ(GetCheck(a2), 0);
  EXPECT_EQ(GetCheck(a3), 1);
  EXPECT_EQ(GetCheck(b1), 1);
  EXPECT_EQ(GetCheck(b2), 0);
  auto seen = log.Take();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].message, kMsgCommand);
  EXPECT_EQ(seen[0].wParam, (uintptr_t{kNotifyClicked} << 16) | 4);
  EXPECT_EQ(log.Probes()[0], 1);  // the parent sees the group as it now is
  ASSERT_TRUE(Click(a3));  // a checked radio button stays checked
  EXPECT_EQ(GetCheck(a3), 1);
  // This call goes by ids and not by the group style: within 5 to 6 it checks 6 and clears the
  // other. Id 4 lies outside and keeps its check.
  EXPECT_TRUE(CheckRadioButton(dialog_, 5, 6, 6));
  EXPECT_EQ(GetCheck(b1), 0);
  EXPECT_EQ(GetCheck(b2), 1);
  EXPECT_EQ(GetCheck(a3), 1);
}

// SelectItem acts as the user does, so it tells the parent. A combo box and a list box do it with
// a command, a tab control with a notify message.
TEST_F(Controls, ChoosingAnItemTellsTheParentWithTheChoiceInPlace) {
  struct Case {
    ControlKind kind;
    uint32_t message;
    uint16_t notification;
  };
  for (const Case& c : {Case{ControlKind::ComboBox, kMsgCommand, kNotifySelChange},
                        Case{ControlKind::ListBox, kMsgCommand, kNotifySelChange},
                        Case{ControlKind::Tab, kMsgNotify, kNotifyTabChange}}) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    const WindowId list = Add(c.kind, 40);
    AddItem(list, "one");
    AddItem(list, "two");
    Log log;
    // The probe asks for the selection from within the parent's procedure. The value 1 expected
    // below proves that the choice was stored before the message went out.
    log.Watch(dialog_, [list] { return GetCurSel(list); });
    // Two items make 2 the first index outside. The refused call sends nothing either, or the
    // count below would be two.
    EXPECT_FALSE(SelectItem(list, 2));
    ASSERT_TRUE(SelectItem(list, 1));
    auto seen = log.Take();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].message, c.message);
    EXPECT_EQ(seen[0].wParam, (uintptr_t{c.notification} << 16) | 40);
    EXPECT_EQ(seen[0].lParam, static_cast<intptr_t>(list));
    EXPECT_EQ(log.Probes()[0], 1);
    DestroyWindow(list);
  }
}

// The style decides between the horizontal and the vertical message for track bars and scroll
// bars. A spin sends the vertical one even without the style.
TEST_F(Controls, MovingASliderTellsTheParentThePositionAndCode) {
  struct Case {
    ControlKind kind;
    uint32_t style;
    uint32_t message;
  };
  for (const Case& c : {Case{ControlKind::TrackBar, 0, kMsgHScroll},
                        Case{ControlKind::TrackBar, kStyleVertical, kMsgVScroll},
                        Case{ControlKind::ScrollBar, 0, kMsgHScroll},
                        Case{ControlKind::ScrollBar, kStyleVertical, kMsgVScroll},
                        Case{ControlKind::Spin, 0, kMsgVScroll}}) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    const WindowId s = Add(c.kind, 50, c.style);
    SetRange(s, 0, 255);
    Log log;
    log.Watch(dialog_, [s] { return GetPos(s); });
    ASSERT_TRUE(Scroll(s, 300, kScrollThumbTrack));  // beyond the end: the end
    auto seen = log.Take();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].message, c.message);
    // The position sits in the upper 16 bits and the scroll code in the lower. It is 255, the end
    // of the range, and not the 300 asked for.
    EXPECT_EQ(seen[0].wParam, (uintptr_t{255} << 16) | kScrollThumbTrack);
    EXPECT_EQ(seen[0].lParam, static_cast<intptr_t>(s));
    EXPECT_EQ(log.Probes()[0], 255);
    DestroyWindow(s);
  }
  EXPECT_FALSE(Scroll(Add(ControlKind::Progress, 51), 3));  // a user cannot move a progress bar
}

TEST_F(Controls, ASpinShowsItsPositionInItsBuddy) {
  const WindowId edit = Add(ControlKind::Edit, 60, 0, "3");
  const WindowId spin = Add(ControlKind::Spin, 61);
  EXPECT_FALSE(SetBuddy(spin, dialog_));
  ASSERT_TRUE(SetBuddy(spin, edit));
  SetRange(spin, 1, 9);
  Log log;
  // Watching starts only after the buddy and range are set, so just the messages of the Scroll
  // below are counted.
  log.Watch(dialog_);
  ASSERT_TRUE(Scroll(spin, 4, kScrollThumbPosition));
  EXPECT_EQ(GetWindowText(edit), "4");
  auto seen = log.Take();
  // One step gives two messages in a fixed order: first the spin's scroll, then the change of the
  // edit, id 60, whose text the spin has rewritten.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].message, kMsgVScroll);
  EXPECT_EQ(seen[1].message, kMsgCommand);
  EXPECT_EQ(seen[1].wParam, (uintptr_t{kNotifyChanged} << 16) | 60);
  DestroyWindow(edit);
  // The link is cleared with the buddy, so the spin never hands out the id of a window that is
  // gone.
  EXPECT_EQ(GetBuddy(spin), 0u);
}

TEST_F(Controls, TypingStopsAtTheLimitAndNotAtAProgramsText) {
  const WindowId edit = Add(ControlKind::Edit, 70);
  ASSERT_TRUE(SetTextLimit(edit, 4));
  EXPECT_EQ(GetTextLimit(edit), 4u);
  // TypeText succeeds although only four of the six characters fit. A true result therefore does
  // not mean that the whole text went in.
  ASSERT_TRUE(TypeText(edit, "123456"));
  EXPECT_EQ(GetWindowText(edit), "1234");
  SetWindowText(edit, "123456");
  EXPECT_EQ(GetWindowText(edit), "123456");
  EXPECT_FALSE(TypeText(Add(ControlKind::Edit, 71, kStyleReadOnly), "x"));
  EXPECT_FALSE(SetTextLimit(Add(ControlKind::Static, 72), 4));
}

// A missing property reads as 0, so a stored 0 could not be told from none. RemoveProp gives back
// the value it took away.
TEST_F(Controls, PropertiesStayUntilRemoved) {
  const WindowId c = Add(ControlKind::TrackBar, 80);
  EXPECT_TRUE(SetProp(c, "SliderPixel", 7));
  EXPECT_EQ(GetProp(c, "SliderPixel"), 7u);
  EXPECT_EQ(GetProp(c, "SliderWindows"), 0u);
  EXPECT_EQ(RemoveProp(c, "SliderPixel"), 7u);
  EXPECT_EQ(GetProp(c, "SliderPixel"), 0u);
  EXPECT_FALSE(SetProp(0, "x", 1));
}

TEST_F(Controls, ChildrenKeepTheirPlaceInTheTabOrder) {
  const WindowId a = Add(ControlKind::Button, 1);
  const WindowId b = Add(ControlKind::Button, 2);
  const WindowId c = Add(ControlKind::Button, 3);
  // Moves a behind c, which turns a, b, c into b, c, a.
  EXPECT_TRUE(PlaceAfter(a, c));
  EXPECT_EQ(GetChildren(dialog_), (std::vector<WindowId>{b, c, a}));
  // With 0 in place of a sibling the window goes to the front: b, c, a becomes c, b, a.
  EXPECT_TRUE(PlaceAfter(c, 0));
  EXPECT_EQ(GetChildren(dialog_), (std::vector<WindowId>{c, b, a}));
  EXPECT_FALSE(PlaceAfter(a, dialog_));  // not a sibling
  EXPECT_FALSE(PlaceAfter(a, a));
}

// The list runs from the top window down. Creating a window, bringing it to the foreground or
// showing it as below puts it first, and the others keep their order among themselves.
TEST_F(Controls, TopLevelWindowsKeepAWindowOrder) {
  const WindowId second = CreateWindow(0, {ControlKind::Window, 0, "Second", {}});
  const WindowId third = CreateWindow(0, {ControlKind::Window, 0, "Third", {}});
  EXPECT_EQ(WindowOrder(), (std::vector<WindowId>{third, second, dialog_}));  // a new one on top
  SetForegroundWindow(dialog_);
  EXPECT_EQ(WindowOrder(), (std::vector<WindowId>{dialog_, third, second}));
  ShowWindow(second, true, true);
  EXPECT_EQ(WindowOrder(), (std::vector<WindowId>{second, dialog_, third}));
  EXPECT_TRUE(PlaceAfter(second, third));  // right below it
  EXPECT_EQ(WindowOrder(), (std::vector<WindowId>{dialog_, third, second}));
  DestroyWindow(third);
  EXPECT_EQ(WindowOrder(), (std::vector<WindowId>{dialog_, second}));
  DestroyWindow(second);
}

TEST_F(Controls, FocusGoesWithItsWindow) {
  const WindowId edit = Add(ControlKind::Edit, 1);
  EXPECT_TRUE(SetFocus(edit));
  EXPECT_EQ(GetFocus(), edit);
  // Destroying the focused window leaves the focus at 0 rather than on a dead id, and that id
  // cannot take the focus again.
  DestroyWindow(edit);
  EXPECT_EQ(GetFocus(), 0u);
  EXPECT_FALSE(SetFocus(edit));
}

TEST_F(Controls, PaintRequestsBeforeThePaintMakeOnePaint) {
  const WindowId custom = Add(ControlKind::Custom, 1);
  // Empties the queue first, so that the paint found below comes from the requests made here.
  PumpMessages();
  EXPECT_TRUE(InvalidateWindow(custom));
  EXPECT_TRUE(InvalidateWindow(custom));
  Message msg;
  ASSERT_EQ(GetMessage(msg, 0), GetResult::Message);
  EXPECT_EQ(msg.window, custom);
  EXPECT_EQ(msg.message, kMsgPaint);
  // A timeout of 0 makes GetMessage return at once. Finding nothing proves that the two requests
  // were joined into one paint.
  EXPECT_EQ(GetMessage(msg, 0), GetResult::Timeout);
  EXPECT_TRUE(InvalidateWindow(custom));  // taken: a new request makes a new paint
  ASSERT_EQ(GetMessage(msg, 0), GetResult::Message);
  EXPECT_EQ(msg.message, kMsgPaint);
}

TEST_F(Controls, TabRectsConvertBothWays) {
  const Rect page{10, 40, 210, 140};
  const Rect tab = AdjustTabRect(page, true);
  // Going from page to tab adds the border on all four sides and the header height on top only.
  // The second call, with false, must undo exactly that.
  EXPECT_EQ(tab, (Rect{10 - kTabBorder, 40 - kTabHeaderHeight - kTabBorder, 210 + kTabBorder, 140 + kTabBorder}));
  EXPECT_EQ(AdjustTabRect(tab, false), page);
}

TEST_F(Controls, ImagesAreFoundByName) {
  RegisterImage("IDB_TEST", {2, 1, {0x0000FF, 0x00FF00}});
  const Image image = FindImage("IDB_TEST");
  EXPECT_EQ(image.width, 2);
  EXPECT_EQ(image.pixels, (std::vector<uint32_t>{0x0000FF, 0x00FF00}));
  // An unknown name gives an image of width 0, which is how a caller can tell that nothing was
  // found.
  EXPECT_EQ(FindImage("IDB_NONE").width, 0);
}

TEST_F(Controls, TheCloseBoxPostsCloseToATopLevelWindowOnly) {
  const WindowId button = Add(ControlKind::Button, 1);
  PumpMessages();
  EXPECT_FALSE(CloseByUser(button));
  ASSERT_TRUE(CloseByUser(dialog_));
  Message msg;
  // The close request is posted and not sent, so it waits in the queue until GetMessage takes it.
  ASSERT_EQ(GetMessage(msg, 0), GetResult::Message);
  EXPECT_EQ(msg.window, dialog_);
  EXPECT_EQ(msg.message, kMsgClose);
}

// Searches for parts of the dump, so other lines may be added freely. Within a control's line the
// order is fixed: kind, id, text, rectangle, flags, then the state that its kind has.
TEST_F(Controls, TheDumpShowsEachKindsState) {
  const WindowId list = Add(ControlKind::ListBox, 1);
  AddItem(list, "a");
  SetCurSel(list, 0);
  const WindowId bar = Add(ControlKind::Progress, 2);
  SetPos(bar, 30);
  const WindowId radio = Add(ControlKind::RadioButton, 3, 0, "On");
  SetCheck(radio, 1);
  const std::string dump = DumpWindow(dialog_);
  EXPECT_NE(dump.find("ListBox 1 \"\" (0,0)-(50,20) visible enabled items=1 sel=0"), std::string::npos) << dump;
  EXPECT_NE(dump.find("Progress 2 \"\" (0,0)-(50,20) visible enabled range=0..100 pos=30"), std::string::npos) << dump;
  EXPECT_NE(dump.find("RadioButton 3 \"On\" (0,0)-(50,20) visible enabled checked"), std::string::npos) << dump;
}

}  // namespace
