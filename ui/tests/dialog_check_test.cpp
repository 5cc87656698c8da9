// The dialog check on dialogs laid out by the test: what it finds wrong,
// and the shared room and orders it lets be.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/gui.h"
#include "ui/testing.h"
#include "ui/window.h"

namespace dialog_check_test {

using ui::ControlKind;

// One control of a dialog under test. The position in the list matters: items are created in that
// order, the Tab key checks rest on it, and a spin takes the item before it as its buddy.
struct Item {
  ControlKind kind;
  int id;
  ui::Rect rect;
  uint32_t style = ui::kStyleTabStop;
  bool visible = true;
  // The page must stand earlier in the list than its controls, because its window has to exist
  // when they are created.
  int inside = -1;  // the index of the page (a Window item) it is on; -1: the dialog
};

// A 300 x 200 dialog "Check" holding the items, destroyed with the object.
struct Laid {
  explicit Laid(const std::vector<Item>& items) {
    ui::WindowSpec spec;
    spec.text = "Check";
    // The corners make it 300 wide and 200 high. The items' rectangles count from the dialog's own
    // corner, not from the screen's.
    spec.rect = {50, 50, 350, 250};
    window = ui::CreateWindow(0, spec);
    std::vector<ui::WindowId> made;
    for (const Item& i : items) {
      ui::WindowSpec c;
      c.kind = i.kind;
      c.id = i.id;
      // The text follows from the id, so the expected messages can name control 11 as "c11" and a
      // page with id 0 as "c0".
      c.text = "c" + std::to_string(i.id);
      c.rect = i.rect;
      c.style = i.style;
      c.visible = i.visible;
      made.push_back(ui::CreateWindow(i.inside >= 0 ? made[size_t(i.inside)] : window, c));
    }
    // Runs after all the windows are made and links each spin to the item just before it. A spin
    // in first place has none and is left alone.
    for (size_t i = 0; i < items.size(); ++i)
      if (items[i].kind == ControlKind::Spin && i > 0) ui::SetBuddy(made[i], made[i - 1]);
  }
  ~Laid() { ui::DestroyWindow(window); }
  ui::WindowId window = 0;
};

constexpr uint32_t kStop = ui::kStyleTabStop, kNone = 0;

TEST(UiDialogCheck, FindsWhatIsOutsideOverAnotherOrOutOfOrder) {
  struct Case {
    const char* what;
    std::vector<Item> items;
    std::vector<std::string> problems;
  };
  // An empty list means the layout must pass. In the first case a hidden text covers the whole
  // dialog and is not reported, and the step from (10,40) to (200,10) goes up but to the right, so
  // it counts as a new column. In the second the spin starts at 58 while its buddy ends at 60, an
  // overlap allowed between the two. In the last the page is 190 x 90, so a control ending at
  // (250,95) reaches outside it although it would fit the dialog's width.
  const Case cases[] = {
      {"a sound row, a second row and a column beside them",
       {{ControlKind::Edit, 10, {10, 10, 100, 30}},
        {ControlKind::Button, 11, {110, 10, 150, 30}},
        {ControlKind::CheckBox, 12, {10, 40, 100, 60}},
        {ControlKind::Button, 1, {200, 10, 280, 30}},
        {ControlKind::Button, 2, {200, 40, 280, 60}},
        {ControlKind::Static, 13, {0, 0, 300, 200}, kNone, false}},
       {}},
      {"a frame round its controls, a spin over its buddy's edge, a page over its tab",
       {{ControlKind::GroupBox, 20, {5, 5, 150, 90}, kNone},
        {ControlKind::Edit, 21, {10, 20, 60, 40}},
        {ControlKind::Spin, 22, {58, 20, 70, 40}, kNone},
        {ControlKind::Button, 1, {10, 150, 60, 170}},
        {ControlKind::Tab, 23, {160, 5, 290, 190}},
        {ControlKind::Window, 0, {165, 30, 285, 185}, kNone}},
       {}},
      {"a control reaching out",
       {{ControlKind::Button, 1, {250, 10, 310, 30}}},
       {"\"Check\": control 1 (\"c1\") at (250,10)-(310,30) reaches outside its 300 x 200"}},
      {"two controls over one another",
       {{ControlKind::Edit, 10, {10, 10, 100, 30}},
        {ControlKind::Static, 11, {90, 20, 150, 40}, kNone},
        {ControlKind::Button, 1, {10, 100, 60, 120}}},
       {"\"Check\": control 11 (\"c11\") at (90,20)-(150,40) lies over control 10 (\"c10\") at "
        "(10,10)-(100,30)"}},
      {"the Tab key going back up and to the left",
       {{ControlKind::Button, 1, {100, 50, 150, 70}}, {ControlKind::Button, 2, {10, 10, 60, 30}}},
       {"\"Check\": the Tab key goes from control 1 (\"c1\") back to control 2 (\"c2\")"}},
      {"the Tab key going left along a row",
       {{ControlKind::Button, 1, {100, 10, 150, 30}}, {ControlKind::Button, 2, {10, 10, 60, 30}}},
       {"\"Check\": the Tab key goes from control 1 (\"c1\") back to control 2 (\"c2\")"}},
      {"nothing the Tab key stops at",
       {{ControlKind::Static, 10, {10, 10, 60, 30}, kNone}},
       {"\"Check\": no control the Tab key stops at"}},
      {"a page's controls checked on the page",
       {{ControlKind::Button, 1, {10, 150, 60, 170}},
        {ControlKind::Window, 0, {10, 10, 200, 100}, kNone},
        {ControlKind::Edit, 30, {10, 10, 100, 30}, kStop, true, 1},
        {ControlKind::Static, 31, {50, 20, 150, 40}, kNone, true, 1},
        {ControlKind::Edit, 32, {150, 80, 250, 95}, kStop, true, 1}},
       {"\"Check\" > control 0 (\"c0\"): control 31 (\"c31\") at (50,20)-(150,40) lies over "
        "control 30 "
        "(\"c30\") at (10,10)-(100,30)",
        "\"Check\" > control 0 (\"c0\"): control 32 (\"c32\") at (150,80)-(250,95) reaches outside "
        "its 190 x 90"}},
  };
  // The expected lists hold for the model alone, so the test stops here if the window toolkit is
  // running.
  ASSERT_FALSE(ui::GuiRunning());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Lives for one turn of the loop, so each dialog is destroyed before the next is laid out.
    Laid dialog(c.items);
    // Compares the whole list, so an extra problem, a missing one or a different order fails the
    // case.
    EXPECT_EQ(ui::CheckDialog(dialog.window), c.problems);
  }
}

TEST(UiDialogCheck, AWindowNotShownOrGoneIsSaid) {
  Laid dialog({{ControlKind::Button, 1, {10, 10, 60, 30}}});
  ui::ShowWindow(dialog.window, false);
  // A hidden window gives this one entry and nothing else.
  EXPECT_EQ(ui::CheckDialog(dialog.window), std::vector<std::string>{"\"Check\": not shown"});
  // Window 0 does not exist, and the check answers with a problem in the list as it does for the
  // others.
  EXPECT_EQ(ui::CheckDialog(0), std::vector<std::string>{"no such window"});
}

// Headless there is no picture to render, and the check says so.
TEST(UiDialogCheck, WithoutTheToolkitThePictureIsMissing) {
  Laid dialog({{ControlKind::Button, 1, {10, 10, 60, 30}}});
  // The layout itself is sound, so the missing picture is the only entry. It is reported because a
  // file name was passed; the calls without one get no such entry.
  EXPECT_EQ(ui::CheckDialog(dialog.window, "unused.png"),
            std::vector<std::string>{"\"Check\": no picture (the window toolkit does not run)"});
}

}  // namespace dialog_check_test
