// Message boxes and file dialogs as windows a person answers: their
// controls and ids, the keys and the close box, and the listed answers
// that still come first.
#include <gtest/gtest.h>

#include <cstdlib>
#include <future>

#include "test_support.h"
#include "ui/controls.h"
#include "ui/dialog.h"
#include "ui/filedialog.h"
#include "ui/input.h"
#include "ui/messagebox.h"

using namespace ui;

namespace {

// Message boxes and file dialogs are run the way a person meets them: the blocking call goes to a
// second thread, while the test thread waits for its window, works the controls and then collects
// the result from a future. The same calls are also made directly where a listed answer is
// expected to return without a window. Listed answers, records and the windows switch are shared
// by all tests here, so the fixture resets them on both sides of each test.
class UiBoxes : public ::testing::Test {
 protected:
  // A leftover listed answer would be taken before a window came, and WaitFor would then wait in
  // vain.
  void SetUp() override {
    unsetenv("VX_UI_ANSWERS");
    unsetenv("VX_UI_FILES");
    ClearMessageBoxes();
    ClearFileDialogs();
    SetBoxesShownAsWindows(true);
  }
  void TearDown() override {
    SetBoxesShownAsWindows(false);
    unsetenv("VX_UI_ANSWERS");
    unsetenv("VX_UI_FILES");
    ClearMessageBoxes();
    ClearFileDialogs();
    // Windows a test leaves open go here, such as the owner in the first test.
    for (WindowId w : TopLevelWindows()) DestroyWindow(w);
  }

  // The shown window of that caption; 0 when none came.
  static WindowId WaitFor(const std::string& caption) {
    WindowId found = 0;
    vxtest::WaitUntil([&] {
      // Existing is not enough: the window is built on the other thread, so keys and clicks wait
      // until it is shown and its modal loop runs.
      found = FindWindow(caption);
      return found && IsShown(found) && IsInModalLoop(found);
    });
    return found;
  }

  template <class F>
  static auto Later(F f) {
    // The async policy matters: a deferred call would start only in get(), and no window would
    // ever appear to answer. Lambdas passed here capture locals by reference, so those must
    // outlive the call.
    return std::async(std::launch::async, f);
  }

  template <class T>
  static T Get(std::future<T>& f, T timedOut) {
    // The wait is bounded so that a box nobody answered fails the test instead of hanging here.
    // Pass a timedOut value that the expected result can't equal. A future can be collected only
    // once, as get() empties it.
    if (f.wait_for(std::chrono::milliseconds(vxtest::kWaitMs)) != std::future_status::ready) return timedOut;
    return f.get();
  }
};

TEST_F(UiBoxes, ABoxIsAWindowWithItsTextItsIconAndAButtonPerAnswer) {
  const WindowId owner = CreateWindow(0, {ControlKind::Window, 0, "Owner", {0, 0, 800, 600}});
  MessageBoxStyle style{Buttons::YesNoCancel, Icon::Question, DefaultButton::Second};
  auto answer = Later([&] { return ShowMessageBox(owner, "Save the changes?\nThey are lost otherwise.", "Tool", style); });
  const WindowId box = WaitFor("Tool");
  ASSERT_NE(box, 0u);
  EXPECT_FALSE(IsWindowEnabled(owner));  // the owner waits
  EXPECT_EQ(GetDlgItemText(box, kMessageBoxTextId), "Save the changes?\nThey are lost otherwise.");
  EXPECT_EQ(GetImage(GetDlgItem(box, kMessageBoxIconId)), SystemIconName(kIconQuestion));
  // The ids are also the numeric values of the answers, which a later test relies on when it casts
  // an Answer to a control id. The rows stand in the expected left-to-right order, not in id
  // order.
  const struct {
    int id;
    const char* text;
  } buttons[] = {{6, "Yes"}, {7, "No"}, {2, "Cancel"}};
  int left = -1;
  for (const auto& b : buttons) {
    const WindowId w = GetDlgItem(box, b.id);
    ASSERT_NE(w, 0u) << b.id;
    EXPECT_EQ(GetWindowText(w), b.text);
    EXPECT_GT(GetWindowRect(w)->left, left);  // from left to right
    left = GetWindowRect(w)->left;
  }
  EXPECT_EQ(GetFocus(), GetDlgItem(box, 7));  // the default button
  // Two lines of text make the text two lines high; the box is centred
  // over its owner.
  EXPECT_EQ(GetWindowRect(GetDlgItem(box, kMessageBoxTextId))->Height(), 26);
  const Rect r = *GetWindowRect(box);
  // The owner spans 0 to 800, so its middle is 400. The tolerance of 1 allows for halving an odd
  // width: 301 wide at left 249 gives 249 + 150 = 399.
  EXPECT_NEAR(r.left + r.Width() / 2, 400, 1);
  ASSERT_TRUE(Click(GetDlgItem(box, 7)));
  EXPECT_EQ(Get(answer, Answer::Abort), Answer::No);
  // Checked only after the answer is collected: by then the call has returned, so the box must be
  // gone and the owner enabled again.
  EXPECT_FALSE(IsWindow(box));
  EXPECT_TRUE(IsWindowEnabled(owner));
  const std::vector<MessageBoxRecord> shown = ShownMessageBoxes();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].source, AnswerSource::Person);
  EXPECT_EQ(shown[0].answer, Answer::No);
  EXPECT_EQ(shown[0].caption, "Tool");
}

// Escape and the close box give Cancel where there is one and Ok where that is the only button.
// Yes/No and Abort/Retry/Ignore have no such neutral answer, so the box must stay open.
TEST_F(UiBoxes, EnterEscapeAndTheCloseBoxAnswerAsTheBoxesButtonsAllow) {
  struct Case {
    Buttons buttons;
    DefaultButton byDefault;
    const char* act;  // "enter", "escape", "close"
    std::optional<Answer> answer;  // nothing: the box stays open
  } cases[] = {
      {Buttons::YesNo, DefaultButton::Second, "enter", Answer::No},
      {Buttons::OkCancel, DefaultButton::First, "escape", Answer::Cancel},
      {Buttons::OkCancel, DefaultButton::First, "close", Answer::Cancel},
      {Buttons::Ok, DefaultButton::First, "escape", Answer::Ok},
      {Buttons::Ok, DefaultButton::First, "close", Answer::Ok},
      {Buttons::YesNo, DefaultButton::First, "escape", std::nullopt},
      {Buttons::YesNo, DefaultButton::First, "close", std::nullopt},
      {Buttons::AbortRetryIgnore, DefaultButton::Third, "close", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.act) + " " + std::to_string(static_cast<int>(c.buttons)));
    // Every pass uses the same caption, so each must collect its answer before the next starts, or
    // WaitFor could find the previous box.
    auto answer = Later([&] { return ShowMessageBox(0, "text", "Keys", {c.buttons, Icon::None, c.byDefault}); });
    const WindowId box = WaitFor("Keys");
    ASSERT_NE(box, 0u);
    const std::string act = c.act;
    // Only the close row changes this; for the key rows it stays true and the check below passes.
    bool closable = true;
    if (act == "enter") PressKey(box, {kKeyReturn, 0});
    if (act == "escape") PressKey(box, {kKeyEscape, 0});
    if (act == "close") closable = CloseByUser(box);
    if (c.answer) {
      EXPECT_TRUE(closable);
      EXPECT_EQ(Get(answer, Answer::Abort), *c.answer);
      continue;
    }
    // Staying open can only be shown by waiting, so each of the three rows without an answer costs
    // the full 150 ms.
    EXPECT_EQ(answer.wait_for(std::chrono::milliseconds(150)), std::future_status::timeout);
    EXPECT_TRUE(IsShown(box));
    if (act == "close") {
      EXPECT_FALSE(closable);  // no close box
    }
    // The box is still up, so its last button is clicked to let the other thread finish.
    const Answer last = MessageBoxStyle{c.buttons}.Answers().back();
    ASSERT_TRUE(Click(GetDlgItem(box, static_cast<int>(last))));
    EXPECT_EQ(Get(answer, Answer::Abort), last);
  }
}

TEST_F(UiBoxes, AListedAnswerStillComesFirst) {
  ScriptMessageBoxAnswers({Answer::Retry});
  // Called on the test thread, without Later: a listed answer returns at once, even with windows
  // switched on.
  EXPECT_EQ(ShowMessageBox(0, "scripted", "S", {Buttons::RetryCancel}), Answer::Retry);
  setenv("VX_UI_ANSWERS", "No", 1);
  EXPECT_EQ(ShowMessageBox(0, "listed", "L", {Buttons::YesNo}), Answer::No);
  const std::vector<MessageBoxRecord> shown = ShownMessageBoxes();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].source, AnswerSource::Script);
  EXPECT_EQ(shown[1].source, AnswerSource::Environment);
  EXPECT_EQ(FindWindow("S"), 0u);
  EXPECT_EQ(FindWindow("L"), 0u);
  // Without windows, and nothing listed, the default as ever.
  SetBoxesShownAsWindows(false);
  EXPECT_FALSE(BoxesAreWindows());
  EXPECT_EQ(ShowMessageBox(0, "alone", "A", {Buttons::YesNo, Icon::None, DefaultButton::Second}), Answer::No);
  // The variable still holds "No", and the default button is No as well, so only the source tells
  // them apart: the listed answer was used up by the earlier call.
  EXPECT_EQ(ShownMessageBoxes().back().source, AnswerSource::Unattended);
}

// -------------------------------------------------------------- files

struct Folder {
  vxtest::ScratchDir dir;
  Folder() {
    // The upper-case extension checks that *.txt matches regardless of case; notes.md is matched
    // by the *.* type alone.
    for (const char* name : {"b.TXT", "a.txt", "scan.tif", "notes.md"}) vxtest::WriteFile(dir.path() / name, "x");
  }
  std::string Path() const { return dir.path().string(); }
};

FileDialogRequest Request(FileDialogKind kind, const Folder& folder) {
  FileDialogRequest r;
  r.kind = kind;
  r.title = kind == FileDialogKind::Open ? "Load Firmware" : "Save Image";
  // Label and pattern alternate between bars, a semicolon separates patterns within one type, and
  // a double bar ends the list. This gives three types, numbered from 0 in the type box.
  r.filters = ParseFileFilter("Text (*.txt)|*.txt|Pictures (*.tif;*.bmp)|*.tif;*.bmp|All (*.*)|*.*||");
  r.initialFolder = folder.Path();
  r.defaultExtension = "tif";
  return r;
}

TEST_F(UiBoxes, AnOpenDialogListsTheFolderByTypeAndGivesTheChosenPath) {
  Folder folder;
  auto chosen = Later([&] { return ShowFileDialog(Request(FileDialogKind::Open, folder)); });
  const WindowId dialog = WaitFor("Load Firmware");
  ASSERT_NE(dialog, 0u);
  const WindowId list = GetDlgItem(dialog, kFileListId);
  const WindowId types = GetDlgItem(dialog, kFileTypeId);
  EXPECT_EQ(GetItems(types), (std::vector<std::string>{"Text (*.txt)", "Pictures (*.tif;*.bmp)", "All (*.*)"}));
  EXPECT_EQ(GetItems(list), (std::vector<std::string>{"a.txt", "b.TXT"}));
  ASSERT_TRUE(SelectItem(types, 1));
  EXPECT_EQ(GetItems(list), std::vector<std::string>{"scan.tif"});
  ASSERT_TRUE(SelectItem(types, 2));
  EXPECT_EQ(GetItemCount(list), 4);
  EXPECT_EQ(GetWindowText(GetDlgItem(dialog, kIdOk)), "&Open");
  // Nothing typed: Open waits for a name.
  ASSERT_TRUE(Click(GetDlgItem(dialog, kIdOk)));
  EXPECT_TRUE(IsShown(dialog));
  // Picking a file in the list puts its name in the name field, which is what Open then reads.
  ASSERT_TRUE(SelectItem(list, FindItem(list, "notes.md")));
  EXPECT_EQ(GetDlgItemText(dialog, kFileNameId), "notes.md");
  ASSERT_TRUE(Click(GetDlgItem(dialog, kIdOk)));
  // An empty optional means cancelled, so a timeout needs a text of its own.
  const std::optional<std::string> path = Get(chosen, std::optional<std::string>("timed out"));
  EXPECT_EQ(path, (folder.dir.path() / "notes.md").string());
  ASSERT_EQ(ShownFileDialogs().size(), 1u);
  EXPECT_EQ(ShownFileDialogs()[0].source, AnswerSource::Person);
}

TEST_F(UiBoxes, ASaveDialogCompletesATypedNameAndCancelGivesNothing) {
  Folder folder;
  auto chosen = Later([&] { return ShowFileDialog(Request(FileDialogKind::Save, folder)); });
  WindowId dialog = WaitFor("Save Image");
  ASSERT_NE(dialog, 0u);
  EXPECT_EQ(GetWindowText(GetDlgItem(dialog, kIdOk)), "&Save");
  ASSERT_TRUE(TypeText(GetDlgItem(dialog, kFileNameId), "page1"));
  PressKey(dialog, {kKeyReturn, 0});  // Enter in the name is Save
  // The added extension comes from defaultExtension, not from the first type, which is *.txt:
  // "page1" becomes "page1.tif".
  EXPECT_EQ(Get(chosen, std::optional<std::string>("timed out")), (folder.dir.path() / "page1.tif").string());

  for (const char* act : {"cancel", "escape", "close"}) {
    chosen = Later([&] { return ShowFileDialog(Request(FileDialogKind::Save, folder)); });
    dialog = WaitFor("Save Image");
    ASSERT_NE(dialog, 0u);
    // With a name filled in, an empty result can only come from cancelling, not from a missing
    // name.
    ASSERT_TRUE(TypeText(GetDlgItem(dialog, kFileNameId), "ignored"));
    const std::string a = act;
    if (a == "cancel") Click(GetDlgItem(dialog, kIdCancel));
    if (a == "escape") PressKey(dialog, {kKeyEscape, 0});
    if (a == "close") CloseByUser(dialog);
    EXPECT_EQ(Get(chosen, std::optional<std::string>("timed out")), std::nullopt) << act;
  }
}

TEST_F(UiBoxes, AListedFileAnswerStillComesFirst) {
  Folder folder;
  // Entries are used in order, one per dialog. A bare name is joined to the initial folder and
  // need not exist there, even for Open; "cancel" gives an empty result.
  setenv("VX_UI_FILES", "listed.txt;cancel", 1);
  EXPECT_EQ(ShowFileDialog(Request(FileDialogKind::Open, folder)), (folder.dir.path() / "listed.txt").string());
  EXPECT_EQ(ShowFileDialog(Request(FileDialogKind::Open, folder)), std::nullopt);
  EXPECT_EQ(FindWindow("Load Firmware"), 0u);
  // The cancelled dialog is recorded too.
  EXPECT_EQ(ShownFileDialogs().size(), 2u);
}

}  // namespace
