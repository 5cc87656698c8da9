// Controls beyond their plain look: alignment by style, password and
// read-only edits, push-like check boxes, tooltips and fonts, the system's
// icons and the report list view.
#include "ui/controls.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "ui/dialog.h"
#include "ui/window.h"

using namespace ui;

// Named apart: the test sources are compiled together in batches.
namespace control_styles_test {

// Fixture that gives each test its own dialog, whose window procedure records what it is told.
// Controls made by Add are children of that dialog, so what a click or a choice sends to the
// parent lands in seen_, and Take hands it to the test.
class UiControls : public ::testing::Test {
 protected:
  void SetUp() override {
    dialog_ = CreateWindow(0, {ControlKind::Window, 0, "Dialog", {0, 0, 300, 200}});
    // The procedure captures the fixture itself, so the dialog has to go before the members it
    // writes to. TearDown sees to that.
    SetWindowProc(dialog_, [this](WindowId, uint32_t m, uintptr_t w, intptr_t l) -> intptr_t {
      std::lock_guard guard(lock_);
      seen_.push_back({m, w, l});
      return 0;
    });
  }
  void TearDown() override { DestroyWindow(dialog_); }
  // Each control gets the same 50 x 20 rectangle at the origin. They lie over one another, which
  // does not matter here because the tests address them by window and not by place.
  WindowId Add(ControlKind kind, int id, uint32_t style = 0, std::string text = "") {
    return CreateWindow(dialog_, {kind, id, std::move(text), {0, 0, 50, 20}, true, style});
  }
  struct Seen {
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
  };
  // Swapping in an empty vector under the lock means that a second call returns only what arrived
  // after the first. A test can therefore call it just to drop earlier messages.
  std::vector<Seen> Take() {
    std::lock_guard guard(lock_);
    return std::exchange(seen_, {});
  }
  WindowId dialog_ = 0;
  std::mutex lock_;  // guards seen_
  std::vector<Seen> seen_;
};

TEST_F(UiControls, TheStyleAlignsTheText) {
  struct Case {
    ControlKind kind;
    uint32_t style;
    TextAlign align;
  };
  // The read-only bit beside kStyleRight shows that other bits do not disturb the alignment.
  // Without alignment bits a static text starts at the left and a button's caption is centred.
  const Case cases[] = {
      {ControlKind::Static, 0, TextAlign::Left},
      {ControlKind::Static, kStyleCenter, TextAlign::Center},
      {ControlKind::Static, kStyleRight, TextAlign::Right},
      {ControlKind::Edit, kStyleRight | kStyleReadOnly, TextAlign::Right},
      {ControlKind::Edit, kStyleCenter, TextAlign::Center},
      {ControlKind::Button, 0, TextAlign::Center},
      {ControlKind::Button, kStyleButtonLeft, TextAlign::Left},
      // The same bit on a top-level window is its missing close box.
      {ControlKind::Static, kStyleButtonLeft, TextAlign::Left},
  };
  // Ids run from 100 to 107, one for each case. The kind and style are streamed because all the
  // cases share this one line and a failure could not be placed otherwise.
  int id = 100;
  for (const Case& c : cases) EXPECT_EQ(AlignmentOf(Add(c.kind, id++, c.style)), c.align) << int(c.kind) << " " << c.style;
}

// Both styles act on the user's side only: the password style leaves the stored text readable, and
// the read-only style stops TypeText but not SetWindowText.
TEST_F(UiControls, APasswordEditKeepsItsTextAndAReadOnlyOneRefusesTyping) {
  const WindowId password = Add(ControlKind::Edit, 10, kStylePassword);
  ASSERT_TRUE(TypeText(password, "secret"));
  EXPECT_EQ(GetWindowText(password), "secret");
  const WindowId log = Add(ControlKind::Edit, 11, kStyleMultiLine | kStyleReadOnly | kStyleVScroll, "line 1\r\nline 2");
  // A refused typing is told by the return value, and the text stays as it was, line break
  // included.
  EXPECT_FALSE(TypeText(log, "typed"));
  EXPECT_EQ(GetWindowText(log), "line 1\r\nline 2");
  ASSERT_TRUE(SetWindowText(log, "a program still writes it"));
  EXPECT_EQ(GetWindowText(log), "a program still writes it");
}

// The push-like style does not change the behaviour: two clicks take the check from 0 to 1 and
// back to 0, and each click sends the parent one command.
TEST_F(UiControls, APushLikeCheckBoxTogglesAsABoxDoes) {
  const WindowId monitor = Add(ControlKind::CheckBox, 1009, kStylePushLike | kStyleTabStop, "&Monitor");
  ASSERT_TRUE(Click(monitor));
  EXPECT_EQ(GetCheck(monitor), 1);
  ASSERT_TRUE(Click(monitor));
  EXPECT_EQ(GetCheck(monitor), 0);
  const std::vector<Seen> seen = Take();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].message, kMsgCommand);
  // The whole wParam equals the id, so the notification code in its upper 16 bits is zero for a
  // click.
  EXPECT_EQ(seen[0].wParam, 1009u);
}

TEST_F(UiControls, TooltipsAndFontsStayWithTheirControl) {
  const WindowId button = Add(ControlKind::Button, 1);
  const WindowId dump = Add(ControlKind::Edit, 2);
  EXPECT_EQ(GetToolTip(button), "");
  // The font is an optional value: empty means none was set for this control, which differs from
  // having some default font.
  EXPECT_FALSE(GetFont(dump).has_value());
  ASSERT_TRUE(SetToolTip(button, "Starts the adjustment"));
  const Font fixed{"", 12, 400, false, true};
  ASSERT_TRUE(SetFont(dump, fixed));
  EXPECT_EQ(GetToolTip(button), "Starts the adjustment");
  EXPECT_EQ(GetFont(dump), fixed);
  // Only the control that asked has the font.
  EXPECT_FALSE(GetFont(button).has_value());
  // The font must not outlive its window. Afterwards the old id reads as having no font, and
  // setting one on it fails.
  DestroyWindow(dump);
  EXPECT_FALSE(GetFont(dump).has_value());
  EXPECT_FALSE(SetFont(dump, fixed));
}

// The named constants and the plain resource numbers both lead to the name. A number that is no
// system icon, such as 128, gives an empty string and not an error.
TEST_F(UiControls, TheSystemsIconsHaveNames) {
  EXPECT_EQ(SystemIconName(kIconWarning), "IDI_WARNING");
  EXPECT_EQ(SystemIconName(32515), "IDI_WARNING");
  EXPECT_EQ(SystemIconName(kIconInformation), "IDI_INFORMATION");
  EXPECT_EQ(SystemIconName(32516), "IDI_INFORMATION");
  EXPECT_EQ(SystemIconName(kIconError), "IDI_ERROR");
  EXPECT_EQ(SystemIconName(128), "");
}

// Column 0 holds the text given to AddItem, and SetItemText fills the columns after it. The test
// then changes columns and rows to see that each text stays with its own.
TEST_F(UiControls, AReportListKeepsEachRowsTextsUnderTheirColumns) {
  const WindowId list = Add(ControlKind::ListView, 1500);
  EXPECT_EQ(InsertColumn(list, 0, {"Name", 80}), 0);
  EXPECT_EQ(InsertColumn(list, 1, {"Value", 40, TextAlign::Right}), 1);
  // With two columns the next free index is 2. Index 3 would leave a gap, so it is refused with
  // -1.
  EXPECT_EQ(InsertColumn(list, 3, {"Beyond"}), -1);
  EXPECT_EQ(InsertColumn(Add(ControlKind::ListBox, 1501), 0, {"Not a list view"}), -1);
  ASSERT_EQ(AddItem(list, "Gain"), 0);
  ASSERT_EQ(AddItem(list, "Offset"), 1);
  ASSERT_TRUE(SetItemText(list, 0, 1, "12"));
  ASSERT_TRUE(SetItemText(list, 1, 1, "34"));
  // Rows and columns both count from 0, so with two of each the index 2 is the first one outside.
  EXPECT_FALSE(SetItemText(list, 2, 1, "no such row"));
  EXPECT_FALSE(SetItemText(list, 0, 2, "no such column"));
  EXPECT_EQ(GetItemText(list, 1, 0), "Offset");
  EXPECT_EQ(GetItemText(list, 1, 1), "34");

  // A column put between moves the texts after it along.
  ASSERT_EQ(InsertColumn(list, 1, {"Unit"}), 1);
  // The new column starts empty in the rows that exist, and "12", written at column 1, is now read
  // at column 2.
  EXPECT_EQ(GetItemText(list, 0, 1), "");
  EXPECT_EQ(GetItemText(list, 0, 2), "12");
  EXPECT_EQ((std::vector<std::string>{GetColumns(list)[0].text, GetColumns(list)[1].text, GetColumns(list)[2].text}),
            (std::vector<std::string>{"Name", "Unit", "Value"}));
  // The alignment belongs to the column and moves with it from index 1 to 2.
  EXPECT_EQ(GetColumns(list)[2].align, TextAlign::Right);
  // A row goes with its texts.
  ASSERT_TRUE(DeleteItem(list, 0));
  // The later row moves up whole: "Offset" and its "34" were in row 1 and are now in row 0.
  EXPECT_EQ(GetItemText(list, 0, 0), "Offset");
  EXPECT_EQ(GetItemText(list, 0, 2), "34");
  // A person's choice of a row is a notification with the row chosen.
  Take();
  ASSERT_TRUE(SelectItem(list, 0));
  const std::vector<Seen> seen = Take();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].message, kMsgNotify);
  // The upper 16 bits carry the notification code and the lower 16 the control's id, here 1500.
  EXPECT_EQ(seen[0].wParam, (uintptr_t{kNotifyItemChanged} << 16) | 1500u);
  EXPECT_EQ(GetCurSel(list), 0);
  EXPECT_NE(DumpWindow(list).find("ListView 1500"), std::string::npos);
}

// The same low bits mean different things by window class: 0x2 aligns an edit to the right, while
// 0x3 makes a button a check box. BuildDialog has to read them together with the class name.
TEST_F(UiControls, ATemplatesStyleBitsBecomeTheControlsStyles) {
  DialogTemplate t;
  t.caption = "Styles";
  t.cx = 200;
  t.cy = 100;
  const uint32_t visible = kItemVisible;
  t.items = {
      {1139, "EDIT", "", 72, 242, 33, 12, visible | kEditReadOnly | 0x2},   // right-aligned, read-only
      {1, "EDIT", "", 0, 0, 30, 12, visible | 0x20},                         // password
      {2, "EDIT", "", 0, 20, 90, 40, visible | kEditMultiLine | kEditReadOnly | kItemVScroll},
      {1134, "STATIC", "Wait!", 7, 25, 159, 35, visible | kStaticCenter},
      {1316, "STATIC", "Total", 7, 42, 58, 12, visible | kStaticRight},
      {1029, "BUTTON", "1: All Adjustment", 24, 108, 87, 19, visible | 0x100},
      {1009, "BUTTON", "&Monitor", 0, 0, 40, 14, visible | 0x3 | 0x1000},  // an automatic check box, push-like
      {1500, "SysListView32", "", 0, 60, 100, 30, visible},
  };
  const BuiltDialog built = BuildDialog(t);
  ASSERT_NE(built.window, 0u);
  auto style = [&](int id) { return GetStyle(GetDlgItem(built.window, id)); };
  // The comparison is exact, so the visible bit of the template must not turn up among the
  // control's styles.
  EXPECT_EQ(style(1139), kStyleReadOnly | kStyleRight);
  EXPECT_EQ(style(1), kStylePassword);
  EXPECT_EQ(style(2), kStyleMultiLine | kStyleReadOnly | kStyleVScroll);
  EXPECT_EQ(style(1134), kStyleCenter);
  EXPECT_EQ(style(1316), kStyleRight);
  EXPECT_EQ(AlignmentOf(GetDlgItem(built.window, 1029)), TextAlign::Left);
  EXPECT_EQ(GetKind(GetDlgItem(built.window, 1009)), ControlKind::CheckBox);
  // The bits that chose the check box are used up by the kind. Only the push-like bit is left as a
  // style.
  EXPECT_EQ(style(1009), kStylePushLike);
  EXPECT_EQ(GetKind(GetDlgItem(built.window, 1500)), ControlKind::ListView);
  // This window comes from the template and is not the fixture's dialog_, so TearDown would not
  // destroy it.
  DestroyWindow(built.window);
}

}  // namespace control_styles_test
