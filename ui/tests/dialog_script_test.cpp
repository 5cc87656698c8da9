// The scripted dialog on a modal dialog of the test's own, run as the
// driver runs its dialogs: the script types, chooses and clicks while the
// dialog's thread runs its loop, answers the boxes the dialog shows,
// opens a dialog over it and finishes it; a script that fails leaves no
// dialog open and its failure is the run's.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "ui/messagebox.h"
#include "ui/testing.h"
#include "ui/window.h"

namespace dialog_script_test {

using ui::DialogScript;
using ui::ScriptFailure;

constexpr int kEdit = 10, kList = 11, kOpenOver = 20, kOk = 1, kCancel = 2;

// What a dialog kept when it ended: 1 OK, 2 Cancel, with its field and
// its list's choice.
struct Ended {
  int how = 0;
  std::string text;
  int chosen = -1;
  ui::Answer asked = ui::Answer::Ok;
};

// A modal dialog on the calling thread: a field, a list, OK (which asks a
// yes-or-no question first), Cancel and a button that opens another such
// dialog over it, whose ending goes to `inner`.
Ended RunDialog(const std::string& title, Ended* inner) {
  Ended ended;
  ui::WindowSpec spec;
  spec.text = title;
  spec.rect = {10, 10, 300, 200};
  const ui::WindowId w = ui::CreateWindow(0, spec);
  const auto control = [w](ui::ControlKind kind, int id, const char* text) {
    ui::WindowSpec c;
    c.kind = kind;
    c.id = id;
    c.text = text;
    c.rect = {0, 0, 50, 20};
    return ui::CreateWindow(w, c);
  };
  control(ui::ControlKind::Edit, kEdit, "");
  const ui::WindowId list = control(ui::ControlKind::ListBox, kList, "");
  for (const char* item : {"", "first", "second"}) ui::AddItem(list, item);
  control(ui::ControlKind::Button, kOk, "OK");
  control(ui::ControlKind::Button, kCancel, "Cancel");
  control(ui::ControlKind::Button, kOpenOver, "More...");
  ui::SetWindowProc(w, [&](ui::WindowId, uint32_t message, uintptr_t wParam, intptr_t) -> intptr_t {
    if (message != ui::kMsgCommand || (wParam >> 16) != ui::kNotifyClicked) return 0;
    switch (wParam & 0xFFFF) {
      case kOk:
        ended.asked = ui::ShowMessageBox(w, "Keep it?", title,
                                         ui::MessageBoxStyle{.buttons = ui::Buttons::YesNo});
        ended.how = 1;
        break;
      case kCancel:
        ended.how = 2;
        break;
      case kOpenOver:
        if (inner) *inner = RunDialog(title + " over", nullptr);
        break;
    }
    return 0;
  });
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (ended.how == 0 && std::chrono::steady_clock::now() < end) {
    ui::Message m;
    if (ui::GetMessage(m, 50) == ui::GetResult::Message) ui::DispatchMessage(m);
  }
  ended.text = ui::GetDlgItemText(w, kEdit);
  ended.chosen = ui::GetCurSel(list);
  ui::DestroyWindow(w);
  return ended;
}

TEST(DialogScript, TypesChoosesAndClicksAsAPersonAndAnswersTheBoxes) {
  Ended outer, inner;
  std::vector<ui::MessageBoxRecord> boxes;
  std::vector<std::string> items;
  const int32_t result = DialogScript::Run(
      [&] {
        outer = RunDialog("Outer", &inner);
        return outer.how;
      },
      [&](DialogScript& s) {
        const ui::WindowId w = s.WaitForWindowWith(kOpenOver, "the outer dialog");
        DialogScript::Type(DialogScript::Control(w, kEdit), "typed");
        const ui::WindowId list = DialogScript::Control(w, kList);
        items = DialogScript::Items(list);
        DialogScript::Choose(list, 2);
        const ui::WindowId over =
            s.ClickOpening(DialogScript::Control(w, kOpenOver), kEdit, "the dialog over it");
        EXPECT_NE(over, w);
        EXPECT_EQ(ui::GetWindowText(over), "Outer over");
        DialogScript::Type(DialogScript::Control(over, kEdit), "inside");
        DialogScript::Answer({ui::Answer::Yes});
        DialogScript::Click(DialogScript::Control(over, kOk));
        s.FinishOpened();
        DialogScript::Answer({ui::Answer::No});
        DialogScript::Click(DialogScript::Control(w, kOk));
        boxes = s.NewBoxes();
      });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(items, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(outer.text, "typed");
  EXPECT_EQ(outer.chosen, 2);
  EXPECT_EQ(outer.asked, ui::Answer::No);
  EXPECT_EQ(inner.how, 1);
  EXPECT_EQ(inner.text, "inside");
  EXPECT_EQ(inner.asked, ui::Answer::Yes);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].caption, "Outer over");
  EXPECT_EQ(boxes[1].caption, "Outer");
  EXPECT_EQ(boxes[1].answer, ui::Answer::No);
}

// A script that gives up with a dialog open over another cancels both,
// the newest first, and its failure is thrown once the dialog has ended;
// answers it did not use are not left for later boxes.
TEST(DialogScript, AFailingScriptCancelsEveryDialogItOpenedAndItsFailureIsThrown) {
  Ended outer, inner;
  try {
    DialogScript::Run(
        [&] {
          outer = RunDialog("Outer", &inner);
          return outer.how;
        },
        [&](DialogScript& s) {
          const ui::WindowId w = s.WaitForWindowWith(kOpenOver, "the outer dialog");
          s.ClickOpening(DialogScript::Control(w, kOpenOver), kEdit, "the dialog over it");
          DialogScript::Answer({ui::Answer::No});
          throw std::runtime_error("given up");
        });
    ADD_FAILURE() << "no failure thrown";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "given up");
  }
  EXPECT_EQ(inner.how, 2);
  EXPECT_EQ(outer.how, 2);
  EXPECT_EQ(
      ui::ShowMessageBox(0, "Later", "Later", ui::MessageBoxStyle{.buttons = ui::Buttons::YesNo}),
      ui::Answer::Yes);
}

// A control the dialog lacks, and a dialog that ends before its window
// shows, fail the script with what it waited for.
TEST(DialogScript, WhatTheScriptWaitsForInVainIsNamed) {
  try {
    DialogScript::Run([] { return RunDialog("Plain", nullptr).how; },
                      [](DialogScript& s) {
                        const ui::WindowId w = s.WaitForWindowWith(kEdit, "the plain dialog");
                        DialogScript::Control(w, 99);
                      });
    ADD_FAILURE() << "no failure thrown";
  } catch (const ScriptFailure& e) {
    EXPECT_EQ(std::string(e.what()), "the dialog \"Plain\" has no control 99");
  }
  try {
    DialogScript::Run([] { return -1; },
                      [](DialogScript& s) { s.WaitForWindowWith(kEdit, "the refused dialog"); });
    ADD_FAILURE() << "no failure thrown";
  } catch (const ScriptFailure& e) {
    EXPECT_EQ(std::string(e.what()),
              "the driver ended the dialog before the refused dialog appeared");
  }
}

}  // namespace dialog_script_test
