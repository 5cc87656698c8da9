// Property sheets and wizards: pages made when first shown, Apply enabled
// by a page's change, the pages' answers to Apply, OK and Cancel, and a
// wizard's buttons as its pages offer them, driven as a person would from
// another thread while the sheet runs on its own.
#include "ui/property_sheet.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>

#include "test_support.h"
#include "ui/input.h"
#include "ui/testing.h"

using namespace ui;

namespace {

// The caption becomes the page's tab label in an ordinary sheet. The sizes are dialog units, not
// pixels: at this font 150 by 80 units come out as 225 by 130 pixels, which the first test checks.
DialogTemplate PageTemplate(const std::string& caption, int cx = 150, int cy = 80) {
  DialogTemplate t;
  t.caption = caption;
  t.cx = cx;
  t.cy = cy;
  t.fontPoints = 8;
  t.style = kDialogChild;
  // 1001 is the number field bound to the page's value, and 1002 the button whose click marks the
  // page as changed.
  t.items = {
      {1001, "EDIT", "", 7, 7, 60, 12, kItemVisible | kItemTabStop},
      {1002, "BUTTON", "Change", 7, 25, 50, 14, kItemVisible | kItemTabStop},
  };
  return t;
}

// A page that records what the sheet asked of it, in one log shared by
// all pages (names like "A:apply").
class LogPage : public PropertyPage {
 public:
  // The base class is built before the members, so the template still reads the name before it is
  // moved into name_. The 7 is the page's parameter, which comes back through OnInit.
  LogPage(std::string name, std::vector<std::string>& log, std::mutex& lock, int cx = 150)
      : PropertyPage(PageTemplate(name, cx), 7), name_(std::move(name)), log_(log), lock_(lock) {}

  int value = 0;
  // The tests set these answers before the sheet runs, or between clicks while its thread has
  // nothing to do, because no lock guards them.
  PageAnswer applyAnswer = PageAnswer::NoError;
  bool refuseLeave = false;
  // What OnWizardNext returns: kWizardGoOn lets the wizard leave for the following page,
  // kWizardStay holds it on this one.
  int next = kWizardGoOn;
  uint32_t buttons = kWizardNext;
  intptr_t initParam = 0;

 protected:
  // Called on the thread that runs the sheet while the test empties the log from its own, hence
  // the lock.
  void Log(const std::string& what) {
    std::lock_guard guard(lock_);
    log_.push_back(name_ + ":" + what);
  }
  void OnInit(intptr_t param) override {
    initParam = param;
    PropertyPage::OnInit(param);
    Log("init");
  }
  // A wizard's buttons are set anew each time a page is shown, so a page never inherits those of
  // the page shown before it.
  bool OnSetActive() override {
    Log("active");
    if (sheet()->wizard()) sheet()->SetWizardButtons(buttons);
    return true;
  }
  // The base class reads the controls through DoDataExchange and refuses when the field holds no
  // number, so leaving can fail even with refuseLeave false.
  bool OnKillActive() override {
    Log("leave");
    return !refuseLeave && PropertyPage::OnKillActive();
  }
  // Only an accepted Apply clears the page's change mark, which is what disables the Apply button
  // again.
  PageAnswer OnApply() override {
    Log("apply");
    if (applyAnswer == PageAnswer::NoError) SetModified(false);
    return applyAnswer;
  }
  void OnReset() override { Log("reset"); }
  int OnWizardNext() override {
    Log("next");
    return next;
  }
  int OnWizardBack() override {
    Log("back");
    return kWizardGoOn;
  }
  bool OnWizardFinish() override {
    Log("finish");
    return true;
  }
  bool OnCommand(int id, uint16_t notification, WindowId) override {
    if (id == 1002 && notification == kNotifyClicked) SetModified(true);
    return false;
  }
  // Binds the edit field to value. The typed number is in value once the page has been left: "12"
  // typed gives 12.
  void DoDataExchange(DataExchange& dx) override { dx.Int(1001, value); }

 private:
  std::string name_;
  std::vector<std::string>& log_;
  std::mutex& lock_;
};

// Runs a sheet on its own thread for one test. The member order matters: the log and lock outlive
// the pages that refer to them, the pages outlive the sheet, and the future, destroyed before all
// of these, waits for the sheet's thread to end.
struct SheetRun {
  std::vector<std::string> log;
  std::mutex lock;
  LogPage a{"A", log, lock}, b{"B", log, lock, 200}, c{"C", log, lock};
  PropertySheet sheet;
  std::future<intptr_t> result;
  WindowId window = 0;

  SheetRun(bool wizard, int pages = 2) : sheet(wizard ? "Wizard" : "Sheet", wizard) {
    sheet.AddPage(&a);
    sheet.AddPage(&b);
    if (pages > 2) sheet.AddPage(&c);
  }
  void Run() {
    // The async policy is needed: a deferred call would not start until the result was asked for,
    // and the wait below would find no window.
    result = std::async(std::launch::async, [this] { return sheet.RunModal(); });
    const std::string caption = sheet.wizard() ? "Wizard" : "Sheet";
    vxtest::WaitUntil([&] {
      window = FindWindow(caption);
      return window && IsShown(window);
    });
  }
  // Empties the log as it reads it, so each check sees just what happened since the one before.
  std::vector<std::string> TakeLog() {
    std::lock_guard guard(lock);
    return std::exchange(log, {});
  }
  // Finds the sheet's own controls, or 0 when there is none with that id. A page's controls are
  // looked up through the page's window instead.
  WindowId Item(int id) const { return GetDlgItem(window, id); }
  // Returns -99 when the sheet has not closed in time, so a stuck sheet fails the comparison. Call
  // it once only, since get() uses up the future.
  intptr_t Result() {
    if (result.wait_for(std::chrono::milliseconds(vxtest::kWaitMs)) != std::future_status::ready) return -99;
    return result.get();
  }
};

using PageLog = std::vector<std::string>;

TEST(UiPropertySheet, ATabPerPageAndPagesAreMadeWhenFirstShown) {
  SheetRun f(false);
  f.Run();
  ASSERT_NE(f.window, 0u);
  const WindowId tab = f.Item(kIdSheetTab);
  EXPECT_EQ(GetItems(tab), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(GetCurSel(tab), 0);
  EXPECT_EQ(f.TakeLog(), (PageLog{"A:init", "A:active"}));
  EXPECT_EQ(f.b.window(), 0u);
  EXPECT_EQ(f.a.initParam, 7);
  EXPECT_EQ(GetParent(f.a.window()), f.window);
  // The sheet holds its widest page: B is 200 units, 300 pixels.
  EXPECT_EQ(f.sheet.PageRect().Width(), 300);
  // A keeps its own size, 225 by 130 pixels, in the top left corner of the 300 pixel wide area
  // made for B.
  EXPECT_EQ(*GetWindowRect(f.a.window()), (Rect{f.sheet.PageRect().left, f.sheet.PageRect().top,
                                                f.sheet.PageRect().left + 225, f.sheet.PageRect().top + 130}));
  for (int id : {kIdOk, kIdCancel, kIdApply}) EXPECT_TRUE(IsShown(f.Item(id))) << id;
  EXPECT_FALSE(IsWindowEnabled(f.Item(kIdApply)));
  ASSERT_TRUE(SelectItem(tab, 1));
  // The old page is asked to leave before the new one is made. Reading the log at once relies on
  // SelectItem returning only after the sheet has handled the change.
  EXPECT_EQ(f.TakeLog(), (PageLog{"A:leave", "B:init", "B:active"}));
  EXPECT_TRUE(IsShown(f.b.window()));
  EXPECT_FALSE(IsShown(f.a.window()));
  ASSERT_TRUE(SelectItem(tab, 0));
  EXPECT_EQ(f.TakeLog(), (PageLog{"B:leave", "A:active"}));  // made once
  ASSERT_TRUE(Click(f.Item(kIdCancel)));
  EXPECT_EQ(f.Result(), kIdCancel);
  // Cancel resets each page that was made, shown or not, and asks none of them to leave, so
  // nothing is validated.
  EXPECT_EQ(f.TakeLog(), (PageLog{"A:reset", "B:reset"}));
  EXPECT_FALSE(IsWindow(f.window));
  EXPECT_EQ(f.a.window(), 0u);
}

TEST(UiPropertySheet, ApplyIsEnabledByAChangeAndAppliesTheShownPages) {
  SheetRun f(false);
  f.Run();
  f.TakeLog();
  ASSERT_TRUE(Click(GetDlgItem(f.a.window(), 1002)));  // the page reports a change
  EXPECT_TRUE(IsWindowEnabled(f.Item(kIdApply)));
  ASSERT_TRUE(TypeText(GetDlgItem(f.a.window(), 1001), "12"));
  ASSERT_TRUE(Click(f.Item(kIdApply)));
  EXPECT_EQ(f.TakeLog(), (PageLog{"A:leave", "A:apply"}));  // B was never shown
  EXPECT_FALSE(IsWindowEnabled(f.Item(kIdApply)));
  EXPECT_TRUE(IsShown(f.window));
  // OK applies, then closes.
  ASSERT_TRUE(SelectItem(f.Item(kIdSheetTab), 1));
  f.TakeLog();
  ASSERT_TRUE(Click(f.Item(kIdOk)));
  EXPECT_EQ(f.Result(), kIdOk);
  // Only the page showing is asked to leave. Then the pages that were made are applied in page
  // order, A before B although B is in front.
  EXPECT_EQ(f.TakeLog(), (PageLog{"B:leave", "A:apply", "B:apply"}));
  EXPECT_EQ(f.a.value, 12);
}

TEST(UiPropertySheet, AnInvalidAnswerKeepsTheSheetOpenOnThatPage) {
  SheetRun f(false);
  f.b.applyAnswer = PageAnswer::Invalid;
  f.Run();
  ASSERT_TRUE(SelectItem(f.Item(kIdSheetTab), 1));
  ASSERT_TRUE(SelectItem(f.Item(kIdSheetTab), 0));
  f.TakeLog();
  ASSERT_TRUE(Click(f.Item(kIdOk)));
  // A accepts and B refuses, so the sheet goes back to B and activates it instead of closing.
  EXPECT_EQ(f.TakeLog(), (PageLog{"A:leave", "A:apply", "B:apply", "B:active"}));
  // Waiting does not use up the future, so Result() can still be called at the end.
  EXPECT_EQ(f.result.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  EXPECT_EQ(f.sheet.ActiveIndex(), 1);
  EXPECT_EQ(GetCurSel(f.Item(kIdSheetTab)), 1);
  EXPECT_TRUE(IsShown(f.b.window()));
  // Without a page change the sheet stays on the page it shows.
  f.b.applyAnswer = PageAnswer::NoError;  // read by the sheet's thread in the click below
  f.a.applyAnswer = PageAnswer::InvalidNoChangePage;
  ASSERT_TRUE(Click(f.Item(kIdOk)));
  // A's refusal ends the round: B is not asked to apply, and no page is activated.
  EXPECT_EQ(f.TakeLog(), (PageLog{"B:leave", "A:apply"}));
  EXPECT_EQ(f.sheet.ActiveIndex(), 1);
  f.a.applyAnswer = PageAnswer::NoError;
  ASSERT_TRUE(Click(f.Item(kIdOk)));
  EXPECT_EQ(f.Result(), kIdOk);
}

TEST(UiPropertySheet, APageThatRefusesToBeLeftKeepsItsTab) {
  SheetRun f(false);
  f.Run();
  // The base class's OnKillActive turns this text down, not refuseLeave.
  ASSERT_TRUE(TypeText(GetDlgItem(f.a.window(), 1001), "not a number"));
  f.TakeLog();
  // The selection itself succeeds; the refusal shows in the tab being set back to 0 and in B never
  // being made.
  ASSERT_TRUE(SelectItem(f.Item(kIdSheetTab), 1));
  EXPECT_EQ(f.TakeLog(), (PageLog{"A:leave"}));
  EXPECT_EQ(GetCurSel(f.Item(kIdSheetTab)), 0);
  EXPECT_EQ(f.sheet.ActiveIndex(), 0);
  EXPECT_EQ(f.b.window(), 0u);
  // Escape and the close box are the sheet's Cancel, from a page too.
  SendMessage(f.a.window(), kMsgKeyDown, kKeyEscape);
  EXPECT_EQ(f.Result(), kIdCancel);
  // The bad number does not hold up Cancel, and B has nothing to reset as it was never made.
  EXPECT_EQ(f.TakeLog(), (PageLog{"A:reset"}));
}

TEST(UiPropertySheet, EnterIsOkAndTheCloseBoxCancel) {
  {
    // Each run has its own scope, so the first sheet is gone before the second is looked up under
    // the same caption.
    SheetRun f(false);
    f.Run();
    SendMessage(f.window, kMsgKeyDown, kKeyReturn);
    EXPECT_EQ(f.Result(), kIdOk);
  }
  {
    SheetRun f(false);
    f.Run();
    ASSERT_TRUE(CloseByUser(f.window));
    EXPECT_EQ(f.Result(), kIdCancel);
  }
}

// --------------------------------------------------------------- wizard

TEST(UiPropertySheet, AWizardCarriesTheSystemsButtonIdsAndNoTab) {
  SheetRun f(true, 3);
  f.Run();
  ASSERT_NE(f.window, 0u);
  EXPECT_EQ(f.Item(kIdSheetTab), 0u);
  EXPECT_EQ(f.Item(kIdApply), 0u);
  // The ids are checked as plain numbers because scripts name the buttons by them.
  EXPECT_EQ(kIdWizardBack, 12323);
  EXPECT_EQ(kIdWizardNext, 12324);
  EXPECT_EQ(kIdWizardFinish, 12325);
  EXPECT_EQ(GetWindowText(f.Item(kIdCancel)), "Cancel");
  EXPECT_TRUE(IsShown(f.Item(kIdWizardNext)));
  EXPECT_FALSE(IsShown(f.Item(kIdWizardFinish)));
  // Finish takes Next's place; Back sits right against it.
  EXPECT_EQ(*GetWindowRect(f.Item(kIdWizardFinish)), *GetWindowRect(f.Item(kIdWizardNext)));
  EXPECT_EQ(GetWindowRect(f.Item(kIdWizardBack))->right, GetWindowRect(f.Item(kIdWizardNext))->left);
  ASSERT_TRUE(Click(f.Item(kIdCancel)));
  EXPECT_EQ(f.Result(), kIdCancel);
}

TEST(UiPropertySheet, AWizardWalksThroughItsPagesAsTheyAllow) {
  SheetRun f(true, 3);
  f.a.buttons = kWizardNext;
  f.b.buttons = kWizardBack | kWizardNext;
  f.c.buttons = kWizardBack | kWizardFinish;
  f.Run();
  EXPECT_EQ(f.TakeLog(), (PageLog{"A:init", "A:active"}));
  EXPECT_FALSE(IsWindowEnabled(f.Item(kIdWizardBack)));
  EXPECT_FALSE(Click(f.Item(kIdWizardBack)));
  ASSERT_TRUE(Click(f.Item(kIdWizardNext)));
  // The page is asked about Next first, and only when it agrees is it asked to leave.
  EXPECT_EQ(f.TakeLog(), (PageLog{"A:next", "A:leave", "B:init", "B:active"}));
  EXPECT_TRUE(IsWindowEnabled(f.Item(kIdWizardBack)));
  ASSERT_TRUE(Click(f.Item(kIdWizardBack)));
  EXPECT_EQ(f.TakeLog(), (PageLog{"B:back", "B:leave", "A:active"}));
  // Enter is Next while Next shows.
  SendMessage(f.window, kMsgKeyDown, kKeyReturn);
  SendMessage(f.window, kMsgKeyDown, kKeyReturn);
  // The two Enters go from A to B and from B to C. B was made earlier, so only C logs an init.
  EXPECT_EQ(f.TakeLog(), (PageLog{"A:next", "A:leave", "B:active", "B:next", "B:leave", "C:init", "C:active"}));
  EXPECT_FALSE(IsShown(f.Item(kIdWizardNext)));
  EXPECT_TRUE(IsShown(f.Item(kIdWizardFinish)));
  EXPECT_TRUE(IsWindowEnabled(f.Item(kIdWizardFinish)));
  ASSERT_TRUE(Click(f.Item(kIdWizardFinish)));
  EXPECT_EQ(f.Result(), kIdWizardFinish);
  // Finish ends the wizard on the page's word alone: no leave, apply or reset follows.
  EXPECT_EQ(f.TakeLog(), (PageLog{"C:finish"}));
}

TEST(UiPropertySheet, AWizardPageStaysWhenItSaysSoAndOffersNoButtonAtAll) {
  SheetRun f(true, 3);
  f.a.next = kWizardStay;
  f.b.buttons = 0;  // neither Back nor Next: the page moves on by itself
  f.Run();
  f.TakeLog();
  ASSERT_TRUE(Click(f.Item(kIdWizardNext)));
  // Staying is decided before the page is asked to leave, so no "A:leave" appears.
  EXPECT_EQ(f.TakeLog(), (PageLog{"A:next"}));
  EXPECT_EQ(f.sheet.ActiveIndex(), 0);
  // The page moves itself on (as a check that ends does), and showing the
  // same page again runs its leaving and showing anew.
  auto go = [&](int index) {
    return SendMessage(f.window, kMsgUser + 1, static_cast<uintptr_t>(index));
  };
  // Wraps the sheet's procedure so that a message can call SetActivePage from within the sheet's
  // own message handling. All other messages must go on to the old procedure, or the sheet would
  // stop working.
  SetWindowProc(f.window, [old = GetWindowProc(f.window), &f](WindowId w, uint32_t m, uintptr_t wp,
                                                               intptr_t lp) -> intptr_t {
    if (m == kMsgUser + 1) return f.sheet.SetActivePage(static_cast<int>(wp));
    return old(w, m, wp, lp);
  });
  EXPECT_EQ(go(1), 1);
  EXPECT_EQ(go(1), 1);
  // Moving by SetActivePage does not ask OnWizardNext, so A's kWizardStay does not hold it. The
  // second call leaves and activates B without making it again.
  EXPECT_EQ(f.TakeLog(), (PageLog{"A:leave", "B:init", "B:active", "B:leave", "B:active"}));
  for (int id : {kIdWizardBack, kIdWizardNext}) EXPECT_FALSE(IsWindowEnabled(f.Item(id))) << id;
  EXPECT_FALSE(Click(f.Item(kIdWizardNext)));
  EXPECT_FALSE(IsShown(f.Item(kIdWizardFinish)));
  ASSERT_TRUE(Click(f.Item(kIdCancel)));
  EXPECT_EQ(f.Result(), kIdCancel);
  // C was never reached, so it gets no reset.
  EXPECT_EQ(f.TakeLog(), (PageLog{"A:reset", "B:reset"}));
}

// The wizard as the script player drives it: the buttons by their ids,
// Enter for Next, the page's own controls through the sheet's window.
TEST(UiPropertySheet, AScriptWalksTheWizardByTheSystemsButtonIds) {
  std::vector<std::string> log;
  std::mutex lock;
  LogPage a{"A", log, lock}, b{"B", log, lock}, c{"C", log, lock};
  a.buttons = kWizardNext;
  b.buttons = kWizardBack | kWizardNext;
  c.buttons = kWizardBack | kWizardFinish;
  PropertySheet sheet("Checker", true);
  for (LogPage* p : {&a, &b, &c}) sheet.AddPage(p);
  std::vector<ScriptStep> steps;
  std::string error;
  // Types 41 on A, goes to B and back to find 41 still there, then takes Enter twice to reach C,
  // where Finish has replaced Next. Id 1001 means the field of whichever page is showing.
  ASSERT_TRUE(ParseScript("wait Checker\n"
                          "disabled 12323\n"
                          "hidden 12325\n"
                          "type 1001 41\n"
                          "click 12324\n"
                          "enabled 12323\n"
                          "click 12323\n"
                          "expect 1001 41\n"
                          "key Enter\n"
                          "key Enter\n"
                          "shown 12325\n"
                          "hidden 12324\n"
                          "type 1001 7\n"
                          "click 12325\n",
                          steps, error))
      << error;
  ScriptPlayer player(steps);
  intptr_t result = 0;
  const ScriptOutcome outcome = player.Play([&] { result = sheet.RunModal(); });
  EXPECT_TRUE(outcome.passed) << "line " << outcome.line << ": " << outcome.message;
  EXPECT_EQ(result, kIdWizardFinish);
  // The number was carried into value when A was left.
  EXPECT_EQ(a.value, 41);
  // Read without the lock, as the sheet has ended by now.
  EXPECT_EQ(log, (PageLog{"A:init", "A:active", "A:next", "A:leave", "B:init", "B:active", "B:back", "B:leave",
                          "A:active", "A:next", "A:leave", "B:active", "B:next", "B:leave", "C:init", "C:active",
                          "C:finish"}));
}

// RunModal can be called on the test's own thread here because it returns at once, with -1, which
// is no button's id.
TEST(UiPropertySheet, ASheetWithoutPagesIsNotShown) {
  PropertySheet empty("Empty");
  EXPECT_EQ(empty.RunModal(), -1);
  EXPECT_EQ(FindWindow("Empty"), 0u);
}

}  // namespace
