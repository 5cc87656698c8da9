// Script files played as the person against a modal dialog of the test's
// own, run on the test's thread as a program runs its dialogs: every
// command, the script's reading and its refusals, the names of pictures,
// a failing line named and every window cancelled, and a program that
// does not end after the last line.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"
#include "ui/input.h"
#include "ui/messagebox.h"
#include "ui/testing.h"
#include "ui/window.h"

namespace script_player_test {

using namespace std::chrono_literals;

constexpr int kOk = 1, kCancel = 2, kEdit = 10, kList = 11, kCombo = 12, kCheck = 13, kHidden = 14,
              kOff = 15, kStatus = 16, kMore = 17, kOnPage = 18;
constexpr uint32_t kStatusTimer = 7;
constexpr uint32_t kAboutEntry = 0x0110;

// What a dialog kept when it ended: 1 OK, 2 Cancel.
struct Ended {
  int how = 0;
  std::string text;
  int listChosen = -1, comboChosen = -1, check = 0;
  int hiddenCommands = 0;
  std::vector<std::string> keys;  // the keys pressed in it besides Enter and Escape
  int listDoubleClicks = 0;
  std::vector<uintptr_t> systemCommands;
  Ended* inner = nullptr;  // the dialog "More..." opens over it
};

ui::WindowId Make(ui::WindowId parent, ui::ControlKind kind, int id, const char* text, int x, int y,
                  uint32_t style = ui::kStyleTabStop) {
  ui::WindowSpec c;
  c.kind = kind;
  c.id = id;
  c.text = text;
  c.rect = {x, y, x + 60, y + 20};
  c.style = style;
  return ui::CreateWindow(parent, c);
}

// A modal dialog on the calling thread: an edit, a list, a combo box, a
// check box, a hidden button, a disabled one, a status line a timer sets
// to "ready" after a few ticks, a shown page with a control of its own, a
// button that opens another such dialog, OK and Cancel. Escape and Enter
// pressed in it end it as Cancel and OK do; other keys, double-clicks on
// the list and the system menu's entries are kept.
Ended RunDialog(const std::string& caption, Ended* inner, uint32_t style = 0,
                bool withCancel = true, bool askOnOk = false) {
  Ended ended;
  ended.inner = inner;
  ui::WindowSpec spec;
  spec.text = caption;
  spec.rect = {100, 100, 500, 400};
  spec.style = style;
  spec.visible = false;  // shown once whole, as a dialog is
  const ui::WindowId w = ui::CreateWindow(0, spec);
  Make(w, ui::ControlKind::Edit, kEdit, "", 10, 10);
  const ui::WindowId list = Make(w, ui::ControlKind::ListBox, kList, "", 80, 10);
  for (const char* item : {"first", "second"}) ui::AddItem(list, item);
  ui::SetWindowProc(list, [&](ui::WindowId, uint32_t message, uintptr_t, intptr_t) -> intptr_t {
    if (message == ui::kMsgLButtonDblClk) ++ended.listDoubleClicks;
    return 0;
  });
  const ui::WindowId combo = Make(w, ui::ControlKind::ComboBox, kCombo, "", 150, 10);
  for (const char* item : {"red", "green", "blue"}) ui::AddItem(combo, item);
  ui::SetCurSel(combo, 0);
  Make(w, ui::ControlKind::CheckBox, kCheck, "Check", 10, 40);
  ui::ShowWindow(Make(w, ui::ControlKind::Button, kHidden, "Hidden", 80, 40), false);
  ui::EnableWindow(Make(w, ui::ControlKind::Button, kOff, "Off", 150, 40), false);
  Make(w, ui::ControlKind::Static, kStatus, "waiting", 10, 70, 0);
  const ui::WindowId page = Make(w, ui::ControlKind::Window, 0, "", 10, 100, 0);
  Make(page, ui::ControlKind::Static, kOnPage, "on the page", 0, 0, 0);
  Make(w, ui::ControlKind::Button, kMore, "More...", 10, 200);
  Make(w, ui::ControlKind::Button, kOk, "OK", 80, 200);
  if (withCancel) Make(w, ui::ControlKind::Button, kCancel, "Cancel", 150, 200);
  ui::AppendSystemMenu(w, kAboutEntry, "About...");
  int ticks = 0;
  ui::SetWindowProc(w, [&](ui::WindowId, uint32_t message, uintptr_t wParam, intptr_t lParam) -> intptr_t {
    if (message == ui::kMsgTimer && ++ticks == 3) ui::SetDlgItemText(w, kStatus, "ready now");
    if (message == ui::kMsgClose) ended.how = kCancel;
    if (message == ui::kMsgSysCommand) ended.systemCommands.push_back(wParam);
    if (message == ui::kMsgKeyDown) {
      if (wParam == ui::kKeyReturn) ended.how = kOk;
      else if (wParam == ui::kKeyEscape) ended.how = kCancel;
      else
        ended.keys.push_back(((ui::KeyModifiersOf(lParam) & ui::kModControl) ? "Ctrl+" : "") +
                             std::to_string(wParam));
    }
    if (message != ui::kMsgCommand || (wParam >> 16) != ui::kNotifyClicked) return 0;
    switch (wParam & 0xFFFF) {
      case kOk:
        // Asked first: OK ends the dialog on Yes alone.
        if (!askOnOk || ui::ShowMessageBox(w, "Keep it?", "Question",
                                           ui::MessageBoxStyle{.buttons = ui::Buttons::YesNo}) ==
                            ui::Answer::Yes)
          ended.how = kOk;
        break;
      case kCancel:
        ended.how = kCancel;
        break;
      case kHidden:
        ++ended.hiddenCommands;
        break;
      case kMore:
        if (inner) *inner = RunDialog(caption + " over", nullptr);
        break;
    }
    return 0;
  });
  ui::SetTimer(w, kStatusTimer, 20);
  ui::ShowWindow(w, true, true);
  const auto end = std::chrono::steady_clock::now() + 60s;
  while (ended.how == 0 && std::chrono::steady_clock::now() < end) {
    ui::Message m;
    if (ui::GetMessage(m, 50) == ui::GetResult::Message) ui::DispatchMessage(m);
  }
  ended.text = ui::GetDlgItemText(w, kEdit);
  ended.listChosen = ui::GetCurSel(list);
  ended.comboChosen = ui::GetCurSel(combo);
  ended.check = ui::GetCheck(ui::GetDlgItem(w, kCheck));
  ui::DestroyWindow(w);
  return ended;
}

std::vector<ui::ScriptStep> Steps(const std::string& script) {
  std::vector<ui::ScriptStep> steps;
  std::string error;
  EXPECT_TRUE(ui::ParseScript(script, steps, error)) << error;
  return steps;
}

TEST(UiScriptPlayer, ReadsEachCommandWithItsWords) {
  std::vector<ui::ScriptStep> steps = Steps(
      "# a comment\n"
      "\n"
      "wait  Properties for VX2200A \n"
      "type 10 two  words\r\n"
      "type 10\n"
      "choose 11 2\n"
      "expect 65535 Done.\n"
      "key Ctrl+S\n"
      "pause 250\n"
      "shot first page\n"
      "until 16");
  ASSERT_EQ(steps.size(), 9u);
  const auto is = [](const ui::ScriptStep& s, int line, const char* command, int id, long number,
                     const char* text) {
    EXPECT_EQ(s.line, line);
    EXPECT_EQ(s.command, command);
    EXPECT_EQ(s.id, id);
    EXPECT_EQ(s.number, number);
    EXPECT_EQ(s.text, text);
    EXPECT_EQ(s.hasText, *text != '\0');
  };
  is(steps[0], 3, "wait", 0, 0, "Properties for VX2200A");
  is(steps[1], 4, "type", 10, 0, "two  words");
  is(steps[2], 5, "type", 10, 0, "");
  is(steps[3], 6, "choose", 11, 2, "");
  is(steps[4], 7, "expect", 65535, 0, "Done.");
  is(steps[5], 8, "key", 0, 0, "Ctrl+S");
  is(steps[6], 9, "pause", 0, 250, "");
  is(steps[7], 10, "shot", 0, 0, "first page");
  is(steps[8], 11, "until", 16, 0, "");
}

TEST(UiScriptPlayer, ABadLineIsRefusedWithItsNumber) {
  struct Case {
    const char* script;
    const char* error;
  };
  const Case cases[] = {
      {"# fine\npress 1\n", "line 2: no command \"press\""},
      {"click OK\n", "line 1: click takes a control id (0 to 65535), not \"OK\""},
      {"click 65536\n", "line 1: click takes a control id (0 to 65535), not \"65536\""},
      {"click 1 2\n", "line 1: more than click takes: \"2\""},
      {"wait\n", "line 1: wait needs a window's caption"},
      {"contains 5\n", "line 1: contains needs a text"},
      {"shot\n", "line 1: shot needs a name"},
      {"choose 11 -1\n", "line 1: choose takes an item's index (from 0), not \"-1\""},
      {"pause soon\n", "line 1: pause takes milliseconds (0 to 3600000), not \"soon\""},
      {"key Hyper\n", "line 1: no key \"Hyper\" (Enter, Escape, Numpad0 to Numpad9, Ctrl+...)"},
      {"key Numpad10\n",
       "line 1: no key \"Numpad10\" (Enter, Escape, Numpad0 to Numpad9, Ctrl+...)"},
  };
  for (const Case& c : cases) {
    std::vector<ui::ScriptStep> steps;
    std::string error;
    EXPECT_FALSE(ui::ParseScript(c.script, steps, error)) << c.script;
    EXPECT_EQ(error, c.error);
  }
}

TEST(UiScriptPlayer, PicturesAreNamedByOrderAndCaption) {
  EXPECT_EQ(ui::ScreenshotName(1, "Properties for VX2200A"), "01-Properties_for_VX2200A.png");
  EXPECT_EQ(ui::ScreenshotName(12, ""), "12-untitled.png");
  EXPECT_EQ(ui::ScreenshotName(3, "../x.y"), "03-___x_y.png");
  EXPECT_EQ(ui::ScreenshotName(100, "Z9"), "100-Z9.png");
}

// Every command that needs no picture, each acting on the dialog the
// lines wait for.
TEST(UiScriptPlayer, EveryCommandActsOnTheDialogAsAPersonWould) {
  ui::ScriptPlayer player(
      Steps("wait Outer\n"
            "# the fields\n"
            "type 10 typed text\n"
            "expect 10 typed text\n"
            "contains 10 ed te\n"
            "choose 11 1\n"
            "expect 11 second\n"
            "contains 12 blue\n"
            "expect 12 red\n"
            "unchecked 13\n"
            "click 13\n"
            "checked 13\n"
            "hidden 14\n"
            "command 14\n"
            "command 14\n"
            "disabled 15\n"
            "enabled 1\n"
            "shown 18\n"
            "expect 18 on the page\n"
            "until 16 ready\n"
            "pause 30\n"
            "shot ignored without a folder\n"
            "key Numpad7\n"
            "key Ctrl+S\n"
            "dblclick 11\n"
            "sysmenu 272\n"
            "key Enter\n"));
  Ended outer;
  const ui::ScriptOutcome outcome = player.Play([&] { outer = RunDialog("Outer", nullptr); });
  EXPECT_TRUE(outcome.passed) << "line " << outcome.line << ": " << outcome.message;
  EXPECT_EQ(outer.how, kOk);
  EXPECT_EQ(outer.text, "typed text");
  EXPECT_EQ(outer.listChosen, 1);
  EXPECT_EQ(outer.comboChosen, 0);
  EXPECT_EQ(outer.check, 1);
  EXPECT_EQ(outer.hiddenCommands, 2);
  EXPECT_EQ(outer.keys, (std::vector<std::string>{std::to_string(ui::kKeyNumpad0 + 7), "Ctrl+83"}));
  EXPECT_EQ(outer.listDoubleClicks, 1);
  EXPECT_EQ(outer.systemCommands, std::vector<uintptr_t>{kAboutEntry});
  EXPECT_TRUE(player.Pictures().empty());
}

// A click that opens a dialog comes back as the new dialog comes in
// front; Escape ends that one, and the lines after the next wait act on
// the first again.
TEST(UiScriptPlayer, AClickReturnsWhenItsDialogComesInFront) {
  ui::ScriptPlayer player(
      Steps("wait Outer\n"
            "click 17\n"
            "wait Outer over\n"
            "type 10 inside\n"
            "key Escape\n"
            "wait Outer\n"
            "type 10 outside\n"
            "click 1\n"));
  Ended outer, inner;
  const ui::ScriptOutcome outcome = player.Play([&] { outer = RunDialog("Outer", &inner); });
  EXPECT_TRUE(outcome.passed) << "line " << outcome.line << ": " << outcome.message;
  EXPECT_EQ(inner.how, kCancel);
  EXPECT_EQ(inner.text, "inside");
  EXPECT_EQ(outer.how, kOk);
  EXPECT_EQ(outer.text, "outside");
}

// A message box nothing listed answers is a window while the script
// plays: its text is control 65535, its buttons' ids their answers.
TEST(UiScriptPlayer, AMessageBoxIsAWindowTheScriptAnswers) {
  ui::ScriptPlayer player(Steps(
      "wait Outer\n"
      "click 1\n"
      "wait Question\n"
      "expect 65535 Keep it?\n"
      "click 7\n"
      "wait Outer\n"
      "click 1\n"
      "wait Question\n"
      "click 6\n"));
  Ended outer;
  const ui::ScriptOutcome outcome =
      player.Play([&] { outer = RunDialog("Outer", nullptr, 0, true, true); });
  EXPECT_TRUE(outcome.passed) << "line " << outcome.line << ": " << outcome.message;
  EXPECT_EQ(outer.how, kOk);
  EXPECT_FALSE(ui::BoxesAreWindows());  // as before the play
}

// A failing line is the outcome, named on the report, and every dialog
// the program opened is cancelled, the newest first, so that it ends.
TEST(UiScriptPlayer, AFailingLineIsNamedAndTheDialogsAreCancelled) {
  struct Case {
    std::string script;
    int line;
    std::string message;
  };
  const Case cases[] = {
      {"wait Outer\nclick 99\n", 2, "the window \"Outer\" has no control 99"},
      {"wait Outer\ntype 10 a\nexpect 10 b\n", 3, "control 10 holds \"a\", not \"b\""},
      {"wait Outer\ncontains 11 third\n", 2, "control 11 (\"\") holds nothing with \"third\""},
      {"wait Outer\nchecked 13\n", 2, "control 13 is not checked"},
      {"wait Outer\nunchecked 13\nclick 13\nunchecked 13\n", 4, "control 13 is checked"},
      {"wait Outer\nshown 14\n", 2, "control 14 is hidden"},
      {"wait Outer\nhidden 1\n", 2, "control 1 is shown"},
      {"wait Outer\nenabled 15\n", 2, "control 15 is disabled"},
      {"wait Outer\ndisabled 1\n", 2, "control 1 is enabled"},
      {"wait Outer\nclick 15\n", 2, "could not click control 15"},
      {"wait Outer\nclick 14\n", 2, "could not click control 14"},
      {"wait Outer\nchoose 11 5\n", 2, "could not choose item 5 of control 11"},
      {"wait Outer\ntype 16 x\n", 2, "could not type into control 16"},
      {"wait Other\n", 1, "no window \"Other\" came in front"},
      {"wait Outer\nuntil 16 never\n", 2,
       "the window in front did not show control 16 holding \"never\""},
      {"wait Outer\nclick 17\nwait Outer over\nclick 98\n", 4,
       "the window \"Outer over\" has no control 98"},
      {"wait Outer\ndblclick 15\n", 2, "could not double-click control 15"},
      {"wait Outer\nsysmenu 999\n", 2, "could not choose entry 999 of the system menu of \"Outer\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    vxtest::ScratchDir dir;
    const std::string reportFile = (dir.path() / "report").string();
    std::FILE* report = std::fopen(reportFile.c_str(), "w+");
    ASSERT_NE(report, nullptr);
    ui::ScriptLimits limits;
    limits.window = 300ms;
    limits.until = 300ms;
    ui::ScriptPlayer player(Steps(c.script), {}, limits);
    player.ReportTo(report, "prog: ");
    Ended outer, inner;
    const ui::ScriptOutcome outcome = player.Play([&] { outer = RunDialog("Outer", &inner); });
    EXPECT_FALSE(outcome.passed);
    EXPECT_EQ(outcome.line, c.line);
    EXPECT_EQ(outcome.message, c.message);
    EXPECT_EQ(outer.how, kCancel);
    std::rewind(report);
    char said[256] = {};
    EXPECT_NE(std::fgets(said, sizeof said, report), nullptr);
    std::fclose(report);
    EXPECT_EQ(std::string(said), "prog: line " + std::to_string(c.line) + ": " + c.message + "\n");
  }
}

TEST(UiScriptPlayer, AProgramThatEndsBeforeItsWindowComesFailsTheWait) {
  ui::ScriptPlayer player(Steps("# first\nwait Never\n"));
  const ui::ScriptOutcome outcome = player.Play([] { std::this_thread::sleep_for(50ms); });
  EXPECT_FALSE(outcome.passed);
  EXPECT_EQ(outcome.line, 2);
  EXPECT_EQ(outcome.message, "the program ended before a window \"Never\" came in front");
}

// A program that still runs after the last line fails the play: its
// dialogs are cancelled; one that cannot be cancelled is stuck.
TEST(UiScriptPlayer, AProgramStillRunningAfterTheLastLineFails) {
  ui::ScriptLimits limits;
  limits.end = 200ms;
  {
    ui::ScriptPlayer player(Steps("wait Outer\ntype 10 x\n"), {}, limits);
    bool stuck = false;
    player.OnStuck([&] { stuck = true; });
    Ended outer;
    const ui::ScriptOutcome outcome = player.Play([&] { outer = RunDialog("Outer", nullptr); });
    EXPECT_FALSE(outcome.passed);
    EXPECT_EQ(outcome.line, 0);
    EXPECT_EQ(outcome.message, "the program still runs 200 ms after the script's last line");
    EXPECT_EQ(outer.how, kCancel);
    EXPECT_FALSE(stuck);
  }
  {
    // Neither a Cancel button nor a close box: only its own OK ends it,
    // which the stuck hook clicks here as a program's end would come.
    ui::ScriptPlayer player(Steps("wait Fixed\n"), {}, limits);
    std::atomic<bool> stuck = false;
    player.OnStuck([&] {
      stuck = true;
      ui::Click(ui::GetDlgItem(ui::FindWindow("Fixed"), kOk));
    });
    Ended fixed;
    const ui::ScriptOutcome outcome =
        player.Play([&] { fixed = RunDialog("Fixed", nullptr, ui::kStyleNoClose, false); });
    EXPECT_FALSE(outcome.passed);
    EXPECT_TRUE(stuck.load());
    EXPECT_EQ(fixed.how, kOk);
  }
}

}  // namespace script_player_test
