// Every dialog resource of the driver as a person sees it: built by the
// kit's engine with the driver's own callbacks and shown by the window
// toolkit on its offscreen platform. Each opens, renders, shows its
// controls inside itself without one over another, and closes cleanly;
// the settings dialog is driven by clicks and typing; the buttons open
// what they name.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/DialogLibrary.h"
#include "core/DialogSetup.h"
#include "core/DialogWindowTable.h"
#include "core/GammaDialog.h"
#include "driver_test_libs.h"
#include "library_test_support.h"
#include "platform/module.h"
#include "settings/BarcodeDialog.h"
#include "settings/BarcodeRecords.h"
#include "core/SDK_DRIVERC.h"
#include "core/ScopeExit.h"
#include "core/TovPanel.h"
#include "kit/choice.h"
#include "kit/dialog.h"
#include "kit/pixerr.h"
#include "kit/pixmsg.h"
#include "kit/translate.h"
#include "model/RuvaDriver.h"
#include "platform/folders.h"
#include "platform/keystate.h"
#include "resources/DialogResources.h"
#include "settings/PageSizeDialog.h"
#include "tags/SpecialTags.h"
#include "test_support.h"
#include "ui/gui.h"
#include "ui/messagebox.h"
#include "ui/paint.h"
#include "ui/testing.h"
#include "ui/window.h"

namespace {

namespace fs = std::filesystem;
constexpr auto kWait = std::chrono::seconds(30);

// Windows the driver runs on threads of its own, not as modal dialogs.
const std::set<std::string> kModeless = {"STATUSWINDOW", "SENDDATAWINDOW"};
// Controls a start hides by design: the Area button unless the dialog
// request asks for it (and the About box's version line without its
// file), the ultrasonic check box without that option.
const std::set<int> kHiddenByStart = {kCtrlAreaButton, kCtrlUltrasonicCheck};

class TestDriver : public SDK_DRIVERC {
 public:
  ~TestDriver() override { StopKeepAliveTimer(); }
  // The model's own choice of the settings dialog: the tabbed one.
  void GetDialogName(int kind, std::string& name, uint8_t& flag) override {
    RuvaDriverC model;
    model.GetDialogName(kind, name, flag);
  }
};

// The engine finds the driver's callbacks by name in the program, as it
// does in the driver module: naming one links them all in.
[[gnu::used]] int (*const kKeepDialogCallbacks)(SDKDriverBaseC*, ui::WindowId) = &OnSDKDialogOpen;
[[gnu::used]] int (*const kKeepPageSizeCallbacks)(SDKDriverBaseC*, ui::WindowId) = &SDKAddPageSize;
[[gnu::used]] int (*const kKeepBarcodeCallbacks)(SDKDriverBaseC*, ui::WindowId) = &SDKBarcodeDlgFunc;

// The toolkit runs once in a process: started before the first case and
// ended after the last.
class Toolkit : public ::testing::Environment {
 public:
  void SetUp() override { ASSERT_TRUE(ui::StartGui()); }
  void TearDown() override { ui::StopGui(); }
};
[[maybe_unused]] ::testing::Environment* const kToolkit =
    ::testing::AddGlobalTestEnvironment(new Toolkit);

std::vector<std::string> ModalResources() {
  std::vector<std::string> names;
  for (const ui::DialogTemplate& t : DriverDialogResources())
    if (!kModeless.count(t.name)) names.push_back(t.name);
  return names;
}

const ui::DialogTemplate& Resource(const std::string& name) {
  const ui::DialogTemplate* t = FindDriverDialogResource(name);
  EXPECT_NE(t, nullptr) << name;
  static const ui::DialogTemplate kNone;
  return t ? *t : kNone;
}

// Closes a dialog still open when a test leaves it, so that nothing
// waits for an answer that will not come.
struct CloseWhenDone {
  ui::WindowId window;
  ~CloseWhenDone() {
    if (ui::IsWindow(window)) ui::CloseByUser(window);
  }
};

bool Overlap(const ui::Rect& a, const ui::Rect& b) {
  return std::max(a.left, b.left) < std::min(a.right, b.right) &&
         std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

class DialogWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    d.NewDriver();
    d.StartDriver();
  }
  void TearDown() override {
    for (ui::WindowId w : ui::TopLevelWindows())
      if (ui::IsShown(w)) ui::CloseByUser(w);
  }

  std::future<int> Open(const std::string& name, uint32_t flags = 0) {
    return std::async(std::launch::async, [this, name, flags] {
      return kit::RunDialogWithFlags(&d, name, 0, flags);
    });
  }
  // The top-level windows shown now.
  static std::set<ui::WindowId> ShownNow() {
    std::set<ui::WindowId> shown;
    for (ui::WindowId w : ui::TopLevelWindows())
      if (ui::IsShown(w)) shown.insert(w);
    return shown;
  }
  // The newest shown top-level window other than `besides`; 0 after the
  // time-out.
  static ui::WindowId Shown(const std::set<ui::WindowId>& besides) {
    const auto end = std::chrono::steady_clock::now() + kWait;
    while (std::chrono::steady_clock::now() < end) {
      for (ui::WindowId w : ui::WindowOrder())
        if (ui::IsShown(w) && !besides.count(w)) return w;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return 0;
  }
  static int Result(std::future<int>& f) {
    return f.wait_for(kWait) == std::future_status::ready ? f.get() : -99999;
  }
  // Controls shown in a window, with the template item each stands for.
  static void CheckLayout(ui::WindowId w, const ui::DialogTemplate& t) {
    const std::vector<ui::WindowId> children = ui::GetChildren(w);
    ASSERT_EQ(children.size(), t.items.size());
    const ui::Rect client = *ui::GetWindowRect(w);
    std::vector<std::pair<ui::WindowId, ui::Rect>> solid;
    for (size_t i = 0; i < children.size(); ++i) {
      const ui::DialogItem& item = t.items[i];
      const ui::WindowId c = children[i];
      SCOPED_TRACE(t.name + " control " + std::to_string(item.id) + " " + item.className);
      // Shown in the resource's order, which is the order of the Tab key.
      EXPECT_EQ(ui::GetDlgCtrlID(c), item.id);
      const bool timer = item.className == "SDKTimer";
      const bool shown = (item.style & ui::kItemVisible) && !timer &&
                         !(kHiddenByStart.count(item.id) && !ui::IsShown(c));
      if (!shown) continue;
      EXPECT_TRUE(ui::IsWindowVisible(c));
      const ui::Rect r = *ui::GetWindowRect(c);
      EXPECT_GE(r.left, 0);
      EXPECT_GE(r.top, 0);
      EXPECT_LE(r.right, client.Width());
      EXPECT_LE(r.bottom, client.Height());
      const ui::ControlKind kind = *ui::GetKind(c);
      const bool frame = kind == ui::ControlKind::GroupBox ||
                         (item.className == "STATIC" &&
                          (item.style & ui::kStaticTypeMask) == ui::kStaticEtchedLine);
      // An edit reaches two pixels into the up-down beside it, as its buddy.
      if (frame || kind == ui::ControlKind::Spin) continue;
      for (const auto& [other, o] : solid)
        EXPECT_FALSE(Overlap(r, o)) << "over control " << ui::GetDlgCtrlID(other);
      solid.emplace_back(c, r);
    }
  }
  // The Tab key, as the toolkit shows the dialog, stops at each visible,
  // enabled tab stop in the dialog's order, and that order reads as a
  // person reads: along a row from the left, then the rows from the top.
  static void CheckTabOrder(ui::WindowId w) {
    std::vector<ui::WindowId> stops;
    for (ui::WindowId c : ui::GetChildren(w))
      if ((ui::GetStyle(c) & ui::kStyleTabStop) && ui::IsWindowVisible(c) && ui::IsWindowEnabled(c))
        stops.push_back(c);
    const std::vector<ui::WindowId> chain = ui::TabChain(w);
    std::vector<int> want, got;
    for (ui::WindowId c : stops) want.push_back(ui::GetDlgCtrlID(c));
    for (ui::WindowId c : chain) got.push_back(ui::GetDlgCtrlID(c));
    EXPECT_FALSE(want.empty()) << "no control the Tab key stops at";
    EXPECT_EQ(got, want) << "the controls the Tab key visits";
    for (size_t i = 1; i < stops.size(); ++i) {
      const ui::Rect a = *ui::GetWindowRect(stops[i - 1]), b = *ui::GetWindowRect(stops[i]);
      const bool sameRow = a.top < b.bottom && b.top < a.bottom;
      EXPECT_TRUE(sameRow ? b.left >= a.right : b.top >= a.bottom)
          << ui::GetDlgCtrlID(stops[i - 1]) << " then " << ui::GetDlgCtrlID(stops[i]);
    }
  }
  static void CheckPicture(ui::WindowId w, const std::string& name) {
    const ui::Image picture = ui::GrabWindow(w);
    const ui::Rect r = *ui::GetWindowRect(w);
    EXPECT_EQ(picture.width, r.Width());
    EXPECT_EQ(picture.height, r.Height());
    ASSERT_FALSE(picture.pixels.empty());
    const uint32_t first = picture.pixels.front();
    EXPECT_TRUE(std::any_of(picture.pixels.begin(), picture.pixels.end(),
                            [first](uint32_t p) { return p != first; }))
        << "an empty picture";
    const fs::path file = platform::VxHome() / (name + ".png");
    ASSERT_TRUE(ui::SaveWindowImage(w, file.string()));
    std::ifstream in(file, std::ios::binary);
    char signature[8] = {};
    in.read(signature, sizeof signature);
    EXPECT_EQ(std::string(signature + 1, 3), "PNG");
  }
  CDialogWindowTable& Table() { return d.Members()->m_DialogWindows; }
  // No dialog of the settings user interface is registered (the panel's
  // own window, id 1, is the panel's).
  bool NoneRegistered() {
    for (int id = 2; id <= 40; ++id)
      if (Table().IsOpen(id)) return false;
    return true;
  }

  TestDriver d;
};

class EachDialog : public DialogWindows, public ::testing::WithParamInterface<std::string> {};

TEST_P(EachDialog, OpensRendersShowsItsControlsAndClosesCleanly) {
  const std::string name = GetParam();
  const ui::DialogTemplate& t = Resource(name);
  const std::set<ui::WindowId> before = ShownNow();
  auto f = Open(name);
  const ui::WindowId w = Shown(before);
  ASSERT_NE(w, 0u);
  EXPECT_EQ(ui::GetWindowText(w), kit::TranslateCaption(t.caption));
  EXPECT_EQ(ui::GetWindowRect(w)->Width(), ui::DialogUnitsToPixelsX(t.cx));
  EXPECT_EQ(ui::GetWindowRect(w)->Height(), ui::DialogUnitsToPixelsY(t.cy));
  CheckLayout(w, t);
  CheckTabOrder(w);
  CheckPicture(w, name);
  // The check every dialog test makes, which the template's own above
  // goes beyond.
  for (const std::string& problem : ui::CheckDialog(w)) ADD_FAILURE() << problem;
  ASSERT_TRUE(ui::CloseByUser(w));
  EXPECT_EQ(Result(f), kit::kDialogCancel);
  EXPECT_FALSE(ui::IsWindow(w));
  EXPECT_TRUE(NoneRegistered());  // every start's registration released
}

// A tag's value as one text, whatever its type.
std::string Reading(SDKTagBaseC& tag) {
  switch (tag.GetType()) {
    case PIX_TYPE_ASCII: return tag.GetAsciiValue();
    case PIX_TYPE_RATIONAL: {
      const SDKRatC r = tag.GetRatValue(0);
      return std::to_string(r.Numerator()) + "/" + std::to_string(r.Denominator());
    }
    default: return std::to_string(tag.GetLongValue(0));
  }
}

// Changes the first control of the dialog that a person can use and whose
// tag takes the change: another item of a combo box, a click on a check
// box, a slider moved. The control, or 0 when none takes a change.
ui::WindowId ChangeAControl(ui::WindowId w, SDKTagBaseC** changed, std::string* was) {
  for (ui::WindowId c : ui::GetChildren(w)) {
    const kit::ControlBinding* b = kit::BindingOf(c);
    SDKTagBaseC* tag = kit::BoundTag(c);
    if (!b || !tag || !ui::IsWindowVisible(c) || !ui::IsWindowEnabled(c)) continue;
    const std::string before = Reading(*tag);
    bool used = false;
    switch (b->kind) {
      case kit::BindingKind::ComboBox: {
        const int count = ui::GetItemCount(c);
        if (count < 2) continue;
        used = ui::SelectItem(c, (ui::GetCurSel(c) + 1) % count);
        break;
      }
      case kit::BindingKind::CheckBox: used = ui::Click(c); break;
      case kit::BindingKind::HSlider: {
        const ui::Range range = ui::GetRange(c);
        if (range.min >= range.max) continue;
        const int quarter = range.min + (range.max - range.min) / 4;
        used = ui::Scroll(c, ui::GetPos(c) == quarter ? range.max : quarter);
        break;
      }
      default: continue;
    }
    if (used && Reading(*tag) != before) {
      *changed = tag;
      *was = before;
      return c;
    }
  }
  return 0;
}

// Dialogs without a control bound to a setting: the About box, and the
// name of a user preference (a plain edit its exit reads).
const std::set<std::string> kNothingToChange = {"ABOUTDIALOG", "PREFERENCEDIALOG"};
// Dialogs whose OK keeps no field of their own: the page-size dialog
// stores the size it is given a name for and puts every field back.
const std::set<std::string> kFieldsPutBackOnOk = {"PAGESIZEDIALOG"};
// The page-size dialog's name field.
constexpr int kPageSizeName = 1177;

// What a dialog's own button asks before it opens it: the switch that
// offers the dialog's setting (the model's ground-colour removal or blank
// skip, which this test's generic driver lacks).
void PrepareFor(const std::string& name, SDK_DRIVERC& d) {
  if (name == "TAB_BLEEDTHROUGH_SETTING") {
    d.Members()->m_Caps.groundColorRemovalSupported = 1;
    d.TransparentAndGroundColorRemoveEnable.SetLongValue(0, 1);
  }
  if (name == "TAB_SCANWAIT_SETTING") d.ManualFeedEx.SetLongValue(0, 3);  // automatic feeding
  if (name == "TAB_BLACKRATIO_SETTING") {
    d.Members()->m_Caps.blankSkipSupported = 1;
    d.TagBlankSkip.SetLongValue(0, 1);
  }
}

// Each dialog as an application opens it by name: a control changed there
// reaches its tag at once; OK keeps it, Cancel puts it back.
TEST_P(EachDialog, AChangeIsKeptOnOkAndPutBackOnCancel) {
  const std::string name = GetParam();
  PrepareFor(name, d);
  for (const bool ok : {false, true}) {
    SCOPED_TRACE(ok ? "OK" : "Cancel");
    const std::set<ui::WindowId> before = ShownNow();
    PixInstance instance;
    instance.driver = &d;
    auto f = std::async(std::launch::async, [&] {
      return d.HandleMessage(&instance, PIX_DRV_SHOW_DIALOG, 0, const_cast<char*>(name.c_str()));
    });
    const ui::WindowId w = Shown(before);
    ASSERT_NE(w, 0u);
    const CloseWhenDone closing{w};
    SDKTagBaseC* tag = nullptr;
    std::string was;
    const ui::WindowId control = ChangeAControl(w, &tag, &was);
    if (kNothingToChange.count(name)) {
      EXPECT_EQ(control, 0u) << ui::GetDlgCtrlID(control);
      ui::CloseByUser(w);
      EXPECT_EQ(f.wait_for(kWait), std::future_status::ready);
      return;
    }
    ASSERT_NE(control, 0u) << "no control takes a change";
    SCOPED_TRACE(std::string(tag->GetName()) + " in control " +
                 std::to_string(ui::GetDlgCtrlID(control)));
    const std::string changed = Reading(*tag);
    CheckPicture(w, name + "-changed");
    const bool putBack = kFieldsPutBackOnOk.count(name) != 0;
    if (ok && putBack) {
      ASSERT_TRUE(ui::TypeText(ui::GetDlgItem(w, kPageSizeName), "Own size"));
    }
    const ui::WindowId button = ui::GetDlgItem(w, ok ? kit::kDialogOk : kit::kDialogCancel);
    if (button && ui::IsWindowVisible(button)) {
      ASSERT_TRUE(ui::Click(button));
    } else {
      // A page of the settings sheet, shown alone, has no buttons of its
      // own: the command they would send, on the dialog's thread.
      const int id = ok ? kit::kDialogOk : kit::kDialogCancel;
      ui::SendMessage(w, ui::kMsgCommand, (uintptr_t{ui::kNotifyClicked} << 16) | id, 0);
    }
    ASSERT_EQ(f.wait_for(kWait), std::future_status::ready);
    EXPECT_EQ(f.get(), ok ? 0 : d.PackError(PIX_ERR_CANCEL));
    EXPECT_EQ(Reading(*tag), ok && !putBack ? changed : was);
    EXPECT_TRUE(NoneRegistered());
  }
}

INSTANTIATE_TEST_SUITE_P(Driver, EachDialog, ::testing::ValuesIn(ModalResources()),
                         [](const auto& info) { return info.param; });

// An unavailable combo shows the name its tag's own choices give the value
// it reports, never that value's bare number, in every dialog.
TEST_P(EachDialog, AnUnavailableComboNamesItsValue) {
  const std::string name = GetParam();
  PrepareFor(name, d);
  const std::set<ui::WindowId> before = ShownNow();
  auto f = Open(name);
  const ui::WindowId w = Shown(before);
  ASSERT_NE(w, 0u);
  const CloseWhenDone closing{w};
  for (ui::WindowId c : ui::GetChildren(w)) {
    const kit::ControlBinding* b = kit::BindingOf(c);
    SDKTagBaseC* tag = kit::BoundTag(c);
    if (!b || b->kind != kit::BindingKind::ComboBox || !tag || ui::IsWindowEnabled(c)) continue;
    if (tag->GetType() != PIX_TYPE_LONG) continue;
    SCOPED_TRACE(b->tag);
    ChoicePtr own = tag->BuildChoices();
    if (!own || own->Kind() != ChoiceKind::List) continue;
    const int n = own->FindLong(tag->GetLongValue(0));
    const char* text = n >= 0 ? own->ItemText(static_cast<uint32_t>(n)) : nullptr;
    if (!text) continue;
    EXPECT_EQ(ui::GetItems(c), (std::vector<std::string>{kit::TranslateText(text)}));
    EXPECT_EQ(ui::GetCurSel(c), 0);
  }
  ASSERT_TRUE(ui::CloseByUser(w));
  EXPECT_EQ(Result(f), kit::kDialogCancel);
}

// The extended dialog's scanning option, which only the TWAIN bridge may
// change, shows the mode the scan will use by its name.
TEST_F(DialogWindows, TheUnavailableScanningOptionShowsItsModeByName) {
  ASSERT_FALSE(d.TwainScanModeEx.IsEnabled());
  for (const auto& [scanAhead, shown] :
       std::vector<std::pair<long, std::string>>{{0, "Standard"}, {1, "Scan Ahead"}}) {
    SCOPED_TRACE(shown);
    d.ScanAhead.SetLongValue(0, scanAhead);
    const std::set<ui::WindowId> before = ShownNow();
    auto f = Open("EXTENDEDDIALOG");
    const ui::WindowId w = Shown(before);
    ASSERT_NE(w, 0u);
    const CloseWhenDone closing{w};
    const ui::WindowId option = ui::GetDlgItem(w, 1005);
    ASSERT_EQ(kit::BoundTag(option), &d.TwainScanModeEx);
    EXPECT_FALSE(ui::IsWindowEnabled(option));
    EXPECT_EQ(ui::GetItems(option), (std::vector<std::string>{shown}));
    EXPECT_EQ(ui::GetCurSel(option), 0);
    ASSERT_TRUE(ui::CloseByUser(w));
    EXPECT_EQ(Result(f), kit::kDialogCancel);
  }
}

// The edge slider's labels are as wide as their texts in the shown font,
// the slider between them eight border widths from each.
TEST_F(DialogWindows, TheEdgeSlidersLabelsFitTheirTexts) {
  const std::set<ui::WindowId> before = ShownNow();
  auto f = Open("FILTERDIALOGEX");
  const ui::WindowId w = Shown(before);
  ASSERT_NE(w, 0u);
  const ui::WindowId soft = ui::GetDlgItem(w, 1255), sharp = ui::GetDlgItem(w, 1256),
                     slider = ui::GetDlgItem(w, 1253);
  ASSERT_NE(soft, 0u);
  ASSERT_NE(sharp, 0u);
  ASSERT_NE(slider, 0u);
  const ui::Rect l = *ui::GetWindowRect(soft), r = *ui::GetWindowRect(sharp),
                 s = *ui::GetWindowRect(slider);
  EXPECT_EQ(l.Width(), ui::TextWidth(ui::GetWindowText(soft)));
  EXPECT_EQ(r.Width(), ui::TextWidth(ui::GetWindowText(sharp)));
  EXPECT_EQ(s.left, l.right + 8);
  EXPECT_EQ(s.right, r.left - 8);
  EXPECT_LE(r.right, ui::GetWindowRect(w)->Width());
  ui::CloseByUser(w);
  EXPECT_EQ(Result(f), kit::kDialogCancel);
}

// A driver whose dialogs lose their Close command: the close box refuses,
// the dialog stays open and answers only its buttons.
TEST_F(DialogWindows, WithoutItsCloseCommandADialogClosesOnlyThroughItsButtons) {
  d.Members()->m_nNoClose = 1;
  const std::set<ui::WindowId> before = ShownNow();
  auto f = Open("FILTERDIALOGEX");
  const ui::WindowId w = Shown(before);
  ASSERT_NE(w, 0u);
  EXPECT_NE(ui::GetStyle(w) & ui::kStyleNoClose, 0u);
  EXPECT_FALSE(ui::CloseByUser(w));
  EXPECT_EQ(f.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  EXPECT_TRUE(ui::IsShown(w));
  ASSERT_TRUE(ui::Click(ui::GetDlgItem(w, 2)));
  EXPECT_EQ(Result(f), kit::kDialogCancel);
  EXPECT_FALSE(ui::IsWindow(w));

  // Without the flag the close box cancels, as every dialog's does.
  d.Members()->m_nNoClose = 0;
  auto g = Open("FILTERDIALOGEX");
  const ui::WindowId v = Shown(before);
  ASSERT_NE(v, 0u);
  EXPECT_EQ(ui::GetStyle(v) & ui::kStyleNoClose, 0u);
  ASSERT_TRUE(ui::CloseByUser(v));
  EXPECT_EQ(Result(g), kit::kDialogCancel);
}

// The page's Save... button asks for the preference's name in a dialog of
// its own, shown by the same engine: OK with a name keeps the settings
// under it and the page's list shows it; Cancel keeps nothing.
TEST_F(DialogWindows, SaveAsksForTheNameInADialogAndKeepsThePreference) {
  for (const bool ok : {false, true}) {
    SCOPED_TRACE(ok ? "OK" : "Cancel");
    const std::set<ui::WindowId> before = ShownNow();
    auto f = Open("TAB_BASIC_SETTING");
    const ui::WindowId page = Shown(before);
    ASSERT_NE(page, 0u);
    const ui::WindowId save = ui::GetDlgItem(page, 1126), list = ui::GetDlgItem(page, 1033);
    ASSERT_TRUE(ui::IsWindowEnabled(save));
    const std::set<ui::WindowId> under = ShownNow();
    auto click = std::async(std::launch::async, [save] { return ui::Click(save); });
    const ui::WindowId named = Shown(under);
    ASSERT_NE(named, 0u);
    EXPECT_EQ(ui::GetWindowText(named), kit::TranslateCaption(Resource("PREFERENCEDIALOG").caption));
    ASSERT_TRUE(ui::TypeText(ui::GetDlgItem(named, 1167), "  Office  "));
    ASSERT_TRUE(ui::Click(ui::GetDlgItem(named, ok ? 1 : 2)));
    ASSERT_EQ(click.wait_for(kWait), std::future_status::ready);
    EXPECT_FALSE(ui::IsWindow(named));
    const std::vector<std::string>& names = d.UserPreference.Names();
    EXPECT_EQ(std::count(names.begin(), names.end(), "Office"), ok ? 1 : 0);
    EXPECT_EQ(ui::FindItem(list, "Office") >= 0, ok);
    if (ok) {
      EXPECT_EQ(ui::GetItemText(list, ui::GetCurSel(list)), "Office");
    }
    ui::CloseByUser(page);
    EXPECT_EQ(Result(f), kit::kDialogCancel);
  }
}

// The settings dialog as the application asks for it.
class SettingsDialog : public DialogWindows {
 protected:
  std::future<int32_t> Ask() {
    instance.driver = &d;
    return std::async(std::launch::async, [this] {
      uint32_t flags = 0;
      return d.HandleMessage(&instance, PIX_DRV_SET_DIALOG, 0, &flags);
    });
  }
  // The settings dialog's own window (the panel it creates shows first).
  static ui::WindowId Sheet() {
    const auto end = std::chrono::steady_clock::now() + kWait;
    while (std::chrono::steady_clock::now() < end) {
      const ui::WindowId w = ui::FindWindow("Properties for driver_dialog_window_tests");
      if (w && ui::IsShown(w)) return w;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return 0;
  }
  static ui::WindowId TabOf(ui::WindowId sheet) {
    for (ui::WindowId c : ui::GetChildren(sheet))
      if (ui::GetKind(c) == ui::ControlKind::Tab) return c;
    return 0;
  }
  // The page of the sheet that holds a control.
  static ui::WindowId Control(ui::WindowId sheet, int id, int page) {
    std::vector<ui::WindowId> pages;
    for (ui::WindowId c : ui::GetChildren(sheet))
      if (ui::GetKind(c) == ui::ControlKind::Window) pages.push_back(c);
    return page < static_cast<int>(pages.size()) ? ui::GetDlgItem(pages[page], id) : 0;
  }
  static int ItemIndex(ui::WindowId combo, const std::string& text) {
    return ui::FindItem(combo, text);
  }
  PixInstance instance;
};

TEST_F(SettingsDialog, ClicksAndTypingReachTheTagsAndOkKeepsThem) {
  auto f = Ask();
  const ui::WindowId sheet = Sheet();
  ASSERT_NE(sheet, 0u);
  EXPECT_EQ(d.Members()->m_nDialogKind, 1);
  const ui::WindowId tab = TabOf(sheet);
  ASSERT_NE(tab, 0u);
  EXPECT_EQ(ui::GetItemCount(tab), 4);
  CheckPicture(sheet, "settings");

  const ui::WindowId mode = Control(sheet, 1031, 0), dpi = Control(sheet, 1060, 0);
  ASSERT_NE(mode, 0u);
  ASSERT_NE(dpi, 0u);

  const int modeIndex = (ui::GetCurSel(mode) + 1) % ui::GetItemCount(mode);
  const int dpiIndex = (ui::GetCurSel(dpi) + 1) % ui::GetItemCount(dpi);
  const std::string modeText = ui::GetItemText(mode, modeIndex);
  const std::string dpiText = ui::GetItemText(dpi, dpiIndex);
  ASSERT_TRUE(ui::SelectItem(mode, modeIndex));
  ASSERT_TRUE(ui::SelectItem(dpi, dpiIndex));
  ASSERT_TRUE(ui::SelectItem(tab, 1));
  EXPECT_TRUE(ui::IsWindowVisible(Control(sheet, 1045, 1)));  // the brightness page shows
  ASSERT_TRUE(ui::Click(ui::GetDlgItem(sheet, 1)));
  EXPECT_EQ(f.wait_for(kWait), std::future_status::ready);
  EXPECT_EQ(f.get(), 0);
  EXPECT_EQ(d.FindTagByName("ModeEx")->ValueToText(0, 0), modeText);
  EXPECT_EQ(dpiText.rfind(d.FindTagByName("XResolution")->ValueToText(0, 0), 0), 0u) << dpiText;
  EXPECT_EQ(d.Members()->m_nDialogKind, 0);
  EXPECT_TRUE(NoneRegistered());
}

// The brightness page's slider sets the brightness as a person moves it:
// the page's own tag follows at once, the scan's brightness at OK, and
// Cancel leaves both as they were.
TEST_F(SettingsDialog, TheBrightnessSliderSetsTheBrightness) {
  for (const bool ok : {false, true}) {
    SCOPED_TRACE(ok ? "OK" : "Cancel");
    SDKTagBaseC* brightness = d.FindTagByName("Brightness");
    SDKTagBaseC* shown = d.FindTagByName("BrightnessEx");
    const long before = brightness->GetLongValue(0);
    ASSERT_EQ(shown->GetLongValue(0), before);
    auto f = Ask();
    const ui::WindowId sheet = Sheet();
    ASSERT_NE(sheet, 0u);
    // A failed check leaves no dialog open for the answer's wait.
    const CloseWhenDone closing{sheet};
    ASSERT_TRUE(ui::SelectItem(TabOf(sheet), 1));
    const ui::WindowId slider = Control(sheet, 1045, 1), value = Control(sheet, 1028, 1);
    ASSERT_NE(slider, 0u);
    ASSERT_TRUE(ui::IsWindowEnabled(slider));
    const ui::Range range = ui::GetRange(slider);
    ASSERT_LT(range.min, range.max) << ui::DumpWindow(slider);
    EXPECT_EQ(ui::GetPos(slider), before);
    // A quarter of the way along: away from the default in the middle.
    const int wanted = range.min + (range.max - range.min) / 4;
    ASSERT_NE(wanted, before);
    ASSERT_TRUE(ui::Scroll(slider, wanted));
    EXPECT_EQ(shown->GetLongValue(0), wanted);
    EXPECT_EQ(ui::GetWindowText(value), std::to_string(wanted));
    ASSERT_TRUE(ui::Click(ui::GetDlgItem(sheet, ok ? 1 : 2)));
    ASSERT_EQ(f.wait_for(kWait), std::future_status::ready);
    EXPECT_EQ(f.get(), ok ? 0 : d.PackError(PIX_ERR_CANCEL));
    EXPECT_EQ(brightness->GetLongValue(0), ok ? wanted : before);
    EXPECT_EQ(shown->GetLongValue(0), ok ? wanted : before);
  }
}

// OK on the brightness page copies the page's brightness and the user's
// contrast into every window of both sides, whatever each held.
TEST_F(SettingsDialog, OkCopiesTheBrightnessAndContrastToEveryWindow) {
  constexpr long kStale = 7, kStaleContrast = 1;
  const long contrast = d.ContrastManualUser.GetLongValue(0);
  ASSERT_NE(contrast, kStaleContrast);
  auto each = [&](const std::function<void(long)>& f) {
    for (long w = -2; w <= 2; ++w) {
      if (w == 0) continue;
      d.SelectWindow(w);
      f(w);
    }
    d.SelectWindow(0);
  };
  each([&](long) {
    d.BrightnessManual.SDKTagLongC::SetLong(0, kStale);
    d.ContrastManual.SDKTagLongC::SetLong(0, kStaleContrast);
  });
  auto f = Ask();
  const ui::WindowId sheet = Sheet();
  ASSERT_NE(sheet, 0u);
  const CloseWhenDone closing{sheet};
  ASSERT_TRUE(ui::SelectItem(TabOf(sheet), 1));
  const ui::WindowId slider = Control(sheet, 1045, 1);
  ASSERT_NE(slider, 0u);
  const ui::Range range = ui::GetRange(slider);
  const int wanted = range.min + (range.max - range.min) / 4;
  ASSERT_NE(wanted, kStale);
  ASSERT_TRUE(ui::Scroll(slider, wanted));
  ASSERT_TRUE(ui::Click(ui::GetDlgItem(sheet, 1)));
  ASSERT_EQ(f.wait_for(kWait), std::future_status::ready);
  EXPECT_EQ(f.get(), 0);
  each([&](long w) {
    EXPECT_EQ(d.BrightnessManual.SDKTagLongC::GetLong(0), wanted) << w;
    EXPECT_EQ(d.ContrastManual.SDKTagLongC::GetLong(0), contrast) << w;
  });
}

TEST_F(SettingsDialog, CancelPutsEveryTagBack) {
  SDKTagBaseC* x = d.FindTagByName("XResolution");
  const long dpiBefore = x->GetRatValue(0).ToLong();
  const std::string mode = d.FindTagByName("ModeEx")->ValueToText(0, 0);
  auto f = Ask();
  const ui::WindowId sheet = Sheet();
  ASSERT_NE(sheet, 0u);
  const ui::WindowId dpi = Control(sheet, 1060, 0), modes = Control(sheet, 1031, 0);
  ASSERT_TRUE(ui::SelectItem(dpi, (ui::GetCurSel(dpi) + 1) % ui::GetItemCount(dpi)));
  ASSERT_TRUE(ui::SelectItem(modes, (ui::GetCurSel(modes) + 1) % ui::GetItemCount(modes)));
  EXPECT_NE(x->GetRatValue(0).ToLong(), dpiBefore);
  ASSERT_TRUE(ui::Click(ui::GetDlgItem(sheet, 2)));
  EXPECT_EQ(f.wait_for(kWait), std::future_status::ready);
  EXPECT_EQ(f.get(), d.PackError(PIX_ERR_CANCEL));
  EXPECT_EQ(x->GetRatValue(0).ToLong(), dpiBefore);
  EXPECT_EQ(d.FindTagByName("ModeEx")->ValueToText(0, 0), mode);
}

// The scan area typed in inches: the width reaches its tag when OK ends the
// typing; Cancel leaves the tag as it was.
TEST_F(DialogWindows, TheAreaTypedInInchesIsKeptOnOk) {
  d.Members()->m_bAreaSwitch = 1;  // the model's: the area is the user's to set
  d.Units.SetLongValue(0, 1);
  SDKTagBaseC& width = d.ImageWidthInch;
  ASSERT_TRUE(width.IsEnabled());
  const SDKRatC before = width.GetRatValue(0);
  ASSERT_NE(before, SDKRatC(11, 2));
  for (const bool ok : {false, true}) {
    SCOPED_TRACE(ok ? "OK" : "Cancel");
    const std::set<ui::WindowId> shown = ShownNow();
    PixInstance instance;
    instance.driver = &d;
    auto f = std::async(std::launch::async, [&] {
      return d.HandleMessage(&instance, PIX_DRV_SHOW_DIALOG, 0, const_cast<char*>("AREADIALOG"));
    });
    const ui::WindowId w = Shown(shown);
    ASSERT_NE(w, 0u);
    const CloseWhenDone closing{w};
    const ui::WindowId edit = ui::GetDlgItem(w, 1111);
    ASSERT_TRUE(ui::IsWindowEnabled(edit));
    ASSERT_TRUE(ui::TypeText(edit, "5.5"));
    CheckPicture(w, ok ? "area-typed-ok" : "area-typed-cancel");
    ASSERT_TRUE(ui::Click(ui::GetDlgItem(w, ok ? 1 : 2)));
    ASSERT_EQ(f.wait_for(kWait), std::future_status::ready);
    EXPECT_EQ(f.get(), ok ? 0 : d.PackError(PIX_ERR_CANCEL));
    EXPECT_EQ(width.GetRatValue(0), ok ? SDKRatC(11, 2) : before);
  }
}

// The gamma dialog's controls (the dialog library's).
enum : int {
  kGammaChannel = 101,
  kGammaOn = 102,
  kGammaUseTable = 103,
  kGammaUseFactor = 104,
  kGammaFactor = 106,
  kGammaCurve = 107,
};

// Waits until the check holds; false after the time-out.
template <class Check>
bool Eventually(Check check) {
  const auto end = std::chrono::steady_clock::now() + kWait;
  while (std::chrono::steady_clock::now() < end) {
    if (check()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return check();
}

// Whether the gamma dialog's picture shows the curve of factor f for the
// grey curve (white on the dark square): at each input level sampled, the
// level the factor gives is drawn, the identity's level is not.
bool ShowsFactorCurve(ui::WindowId curve, double f) {
  const ui::Surface s = ui::GetSurface(curve);
  if (s.width < 258 || s.height < 258) return false;
  for (int i : {16, 64, 128, 200}) {
    const int level = std::min(255, static_cast<int>(256 * std::pow(i / 256.0, 1 / f)));
    if (s.At(1 + i, 256 - level) != 0xFFFFFFu) return false;
    if (level != i && s.At(1 + i, 256 - i) == 0xFFFFFFu) return false;
  }
  return true;
}

// The Gamma button of the advanced settings opens the gamma dialog as the
// application opens the settings: its picture shows the chosen curve, OK
// keeps what it was given (here the grey curve computed from the factor
// 2.0), Cancel leaves every curve as it was.
TEST_F(DialogWindows, TheGammaButtonEditsTheCurvesOkKeepsThemCancelLeavesThem) {
  // The red curve's kind, which the dialog is not asked to change.
  d.Gamma.SetLongValue(0, 1);
  const long redMode = d.GammaModeRedFront.GetLongValue(0);
  d.Gamma.SetLongValue(0, 0);
  for (const bool ok : {true, false}) {
    SCOPED_TRACE(ok ? "OK" : "Cancel");
    const std::set<ui::WindowId> before = ShownNow();
    PixInstance instance;
    instance.driver = &d;
    const std::string name = "MOREDIALOGEX";
    auto f = std::async(std::launch::async, [&] {
      return d.HandleMessage(&instance, PIX_DRV_SHOW_DIALOG, 0, const_cast<char*>(name.c_str()));
    });
    const ui::WindowId w = Shown(before);
    ASSERT_NE(w, 0u);
    const CloseWhenDone closing{w};
    const ui::WindowId button = ui::GetDlgItem(w, 1122);
    ASSERT_TRUE(ui::IsWindowEnabled(button));
    const std::set<ui::WindowId> under = ShownNow();
    auto click = std::async(std::launch::async, [button] { return ui::Click(button); });
    const ui::WindowId gamma = Shown(under);
    ASSERT_NE(gamma, 0u);
    const CloseWhenDone closingGamma{gamma};
    EXPECT_EQ(ui::GetWindowText(gamma), "Gamma Settings");
    const ui::WindowId channel = ui::GetDlgItem(gamma, kGammaChannel);
    EXPECT_EQ(ui::GetItems(channel),
              (std::vector<std::string>{"Front - Gray", "Front - Red", "Front - Green",
                                        "Front - Blue", "Back - Gray", "Back - Red",
                                        "Back - Green", "Back - Blue"}));
    const ui::WindowId curve = ui::GetDlgItem(gamma, kGammaCurve);
    if (ok) {
      // Custom curves off: the picture shows the identity.
      EXPECT_EQ(ui::GetCheck(ui::GetDlgItem(gamma, kGammaOn)), 0);
      EXPECT_TRUE(Eventually([&] { return ShowsFactorCurve(curve, 1.0); }));
      ASSERT_TRUE(ui::Click(ui::GetDlgItem(gamma, kGammaOn)));
      ASSERT_TRUE(ui::SelectItem(channel, 0));
      ASSERT_TRUE(ui::Click(ui::GetDlgItem(gamma, kGammaUseFactor)));
      ASSERT_TRUE(ui::TypeText(ui::GetDlgItem(gamma, kGammaFactor), "2.0"));
      EXPECT_TRUE(Eventually([&] { return ShowsFactorCurve(curve, 2.0); }));
      CheckPicture(gamma, "GAMMADIALOG");
    } else {
      // What the first round kept is what the dialog shows now.
      EXPECT_EQ(ui::GetCheck(ui::GetDlgItem(gamma, kGammaOn)), 1);
      EXPECT_EQ(ui::GetCheck(ui::GetDlgItem(gamma, kGammaUseFactor)), 1);
      EXPECT_EQ(ui::GetWindowText(ui::GetDlgItem(gamma, kGammaFactor)), "2.0");
      EXPECT_TRUE(Eventually([&] { return ShowsFactorCurve(curve, 2.0); }));
      ASSERT_TRUE(ui::Click(ui::GetDlgItem(gamma, kGammaUseTable)));
      ASSERT_TRUE(ui::SelectItem(channel, 1));
      ASSERT_TRUE(ui::Click(ui::GetDlgItem(gamma, kGammaUseFactor)));
      ASSERT_TRUE(ui::TypeText(ui::GetDlgItem(gamma, kGammaFactor), "3.5"));
      ASSERT_TRUE(ui::Click(ui::GetDlgItem(gamma, kGammaOn)));
    }
    ASSERT_TRUE(ui::Click(ui::GetDlgItem(gamma, ok ? 1 : 2)));
    ASSERT_EQ(click.wait_for(kWait), std::future_status::ready);
    EXPECT_FALSE(ui::IsWindow(gamma));
    // Kept (or left) in the tags at once, and by the settings' OK.
    ASSERT_TRUE(ui::Click(ui::GetDlgItem(w, kit::kDialogOk)));
    ASSERT_EQ(f.wait_for(kWait), std::future_status::ready);
    EXPECT_EQ(f.get(), 0);
    EXPECT_EQ(d.Gamma.GetLongValue(0), 1);
    EXPECT_EQ(d.GammaModeGrayFront.GetLongValue(0), 1);
    const SDKRatC factor = d.GammaFactorGrayFront.GetRatValue(0);
    EXPECT_EQ(int64_t{factor.Numerator()}, int64_t{factor.Denominator()} * 2);
    EXPECT_EQ(d.GammaGrayFront.GetLongValue(64), 128);  // 256 x (1/4)^(1/2)
    EXPECT_EQ(d.GammaModeRedFront.GetLongValue(0), redMode);
    EXPECT_EQ(d.GammaRedFront.GetLongValue(64), 64);
    const SDKRatC red = d.GammaFactorRedFront.GetRatValue(0);
    EXPECT_EQ(red.Numerator(), red.Denominator());
  }
}

// The Barcodes button of the advanced settings is offered while the driver
// has its barcode library, and opens the library's dialog over the
// settings; what the dialog accepts is in the tags at once and kept by OK.
TEST_F(DialogWindows, TheBarcodesButtonOpensTheBarcodeLibrarysDialog) {
  libtest::StagedTree tree;
  std::unique_ptr<platform::Module> reader = platform::Module::LoadPath(
      libtest::StagedTree::Plant(VX_TEST_BARCODE_READER_LIB, tree.SharedFolder(), "deroro.so"));
  ASSERT_NE(reader, nullptr);
  reader->Function<void (*)()>("TestClear")();
  const BarcodeTypeEntry accepted{15, 0, 0};
  reader->Function<void (*)(int32_t, const BarcodeTypeEntry*, int32_t)>("TestSetDialog")(0, &accepted, 1);
  d.FreeBarcodeLibrary();
  d.LoadBarcodeLibrary();
  for (const bool present : {false, true}) {
    SCOPED_TRACE(present ? "with the library" : "without the library");
    d.Members()->m_bBarcodePresent = present ? 1 : 0;
    d.BarcodeEnable.SetLongValue(0, 1);
    d.BarType.SetLongValue(0, 23);
    const std::set<ui::WindowId> before = ShownNow();
    auto f = Open("MOREDIALOGEX");
    const ui::WindowId w = Shown(before);
    ASSERT_NE(w, 0u);
    const CloseWhenDone closing{w};
    const ui::WindowId button = ui::GetDlgItem(w, 1155);
    ASSERT_NE(button, 0u);
    EXPECT_EQ(ui::IsWindowEnabled(button), present);
    if (present) {
      ASSERT_TRUE(ui::Click(button));
    }
    ASSERT_TRUE(ui::Click(ui::GetDlgItem(w, kit::kDialogOk)));
    ASSERT_EQ(f.wait_for(kWait), std::future_status::ready);
    const BarcodeTypeEntry* types = nullptr;
    int32_t count = 0, calls = 0, released = 0;
    const BarcodeDialogParams* given =
        reader->Function<const BarcodeDialogParams* (*)(const BarcodeTypeEntry**, int32_t*, int32_t*, int32_t*)>(
            "TestDialogGiven")(&types, &count, &calls, &released);
    EXPECT_EQ(calls, present ? 1 : 0);
    if (!present) continue;
    EXPECT_EQ(given->barcodeEnable, 1);
    EXPECT_EQ(count, 3) << "every type the library reads, selected";
    EXPECT_EQ(d.BarType.Selected(), (std::vector<long>{15}));
    EXPECT_EQ(d.BarSearchCount.GetLongValue(0), 2);
  }
  d.FreeBarcodeLibrary();
}

// The colour dialog's fields (the dialog library's).
enum : int { kColourRed = 201, kColourGreen = 203, kColourBlue = 205, kColourRange = 207 };

// The custom drop-out colour of each side through its button's export: the
// dialog shows the side's colour and tolerance, OK gives that side the
// typed ones, Cancel and a press repeated within a second change nothing.
TEST_F(DialogWindows, TheCustomDropOutButtonsEditTheirSidesColour) {
  auto at = [&](long window, SDKTagBaseC& tag) {
    const long previous = d.CurrentWindow();
    d.SelectWindow(window);
    const long v = tag.GetLongValue(0);
    d.SelectWindow(previous);
    return v;
  };
  // A model with a drop-out colour of the user's own: its colour and
  // tolerance are offered.
  d.Members()->m_Caps.dropOutRgb = 1;
  d.SelectWindow(1);
  d.DropOutRGB.SetLongValue(0, 0x203040);
  d.DropOutRange.SetLongValue(0, 50);
  d.SelectWindow(0);
  struct Round {
    long side;
    bool ok;
  };
  for (const Round r : {Round{1, true}, Round{-1, false}}) {
    SCOPED_TRACE(r.side);
    const long colourBefore = at(r.side, d.DropOutRGB), rangeBefore = at(r.side, d.DropOutRange);
    const std::set<ui::WindowId> before = ShownNow();
    auto press = std::async(std::launch::async, [&] {
      return r.side > 0 ? SDKCustomDropoutFrontFunc(&d, 0) : SDKCustomDropoutBackFunc(&d, 0);
    });
    const ui::WindowId w = Shown(before);
    ASSERT_NE(w, 0u);
    const CloseWhenDone closing{w};
    EXPECT_EQ(ui::GetWindowText(w), "Color Settings");
    EXPECT_EQ(ui::GetWindowText(ui::GetDlgItem(w, kColourRed)), std::to_string(colourBefore & 0xFF));
    EXPECT_EQ(ui::GetWindowText(ui::GetDlgItem(w, kColourBlue)),
              std::to_string((colourBefore >> 16) & 0xFF));
    EXPECT_EQ(ui::GetWindowText(ui::GetDlgItem(w, kColourRange)), std::to_string(rangeBefore));
    ASSERT_TRUE(ui::TypeText(ui::GetDlgItem(w, kColourRed), "200"));
    ASSERT_TRUE(ui::TypeText(ui::GetDlgItem(w, kColourGreen), "10"));
    ASSERT_TRUE(ui::TypeText(ui::GetDlgItem(w, kColourRange), "100"));
    // A tolerance out of the tag's range is not taken.
    ASSERT_TRUE(ui::TypeText(ui::GetDlgItem(w, kColourBlue), "300"));
    if (r.ok) CheckPicture(w, "COLORDIALOG");
    ASSERT_TRUE(ui::Click(ui::GetDlgItem(w, r.ok ? 1 : 2)));
    ASSERT_EQ(press.wait_for(kWait), std::future_status::ready);
    EXPECT_EQ(press.get(), r.ok ? 0 : PIX_ERR_CANCEL);
    EXPECT_EQ(at(r.side, d.DropOutRGB),
              r.ok ? ((colourBefore & 0xFF0000) | (10 << 8) | 200) : colourBefore);
    EXPECT_EQ(at(r.side, d.DropOutRange), r.ok ? 100 : rangeBefore);
    EXPECT_EQ(at(-r.side, d.DropOutRGB), r.side > 0 ? 0 : (0x203040 & 0xFF0000) | (10 << 8) | 200);
    // Pressed again at once: refused without a dialog.
    const std::set<ui::WindowId> shown = ShownNow();
    EXPECT_EQ(SDKCustomDropoutFrontFunc(&d, 0), PIX_ERR_CANCEL);
    EXPECT_EQ(ShownNow(), shown);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  }
}

// An application asks for the drop-out colour dialog through CustomDialog:
// it opens over the request's window with the request's title and the
// colour and tolerance in use; OK gives every window the typed ones and the
// tag reads 0; a request repeated within a second is refused without a
// dialog, the tag reads the refusal and nothing changes.
TEST_F(DialogWindows, ACustomDialogRequestForTheDropOutColourSetsEveryWindow) {
  auto at = [&](long window, SDKTagBaseC& tag) {
    d.SelectWindow(window);
    const long v = tag.GetLongValue(0);
    d.SelectWindow(0);
    return v;
  };
  d.Members()->m_Caps.dropOutRgb = 1;
  d.SetLongForWindows(d.DropOutRGB, 0, 0x102030);
  d.SetLongForWindows(d.DropOutRange, 0, 40);
  ui::WindowSpec spec;
  spec.text = "Application";
  spec.rect = {200, 200, 600, 500};
  const ui::WindowId application = ui::CreateWindow(0, spec);
  ASSERT_NE(application, 0u);
  const ScopeExit destroy([application] { ui::DestroyWindow(application); });
  const std::string title = "Colour to leave out";
  CustomDialogRequest request;
  request.owner = application;
  request.title = title.c_str();
  request.kind = 1;
  const long address = static_cast<long>(reinterpret_cast<uintptr_t>(&request));
  const std::set<ui::WindowId> before = ShownNow();
  PixInstance instance;
  instance.driver = &d;
  auto f = std::async(std::launch::async, [&] {
    long value = address;
    return d.HandleMessage(&instance, PIX_TAG_SET_LONG, PixTagValue(1883), &value);
  });
  const ui::WindowId w = Shown(before);
  ASSERT_NE(w, 0u);
  const CloseWhenDone closing{w};
  EXPECT_EQ(ui::GetWindowText(w), title);
  EXPECT_FALSE(ui::IsWindowEnabled(application));
  EXPECT_EQ(ui::GetWindowText(ui::GetDlgItem(w, kColourRed)), "48");  // 0x30
  EXPECT_EQ(ui::GetWindowText(ui::GetDlgItem(w, kColourRange)), "40");
  ASSERT_TRUE(ui::TypeText(ui::GetDlgItem(w, kColourRed), "200"));
  ASSERT_TRUE(ui::TypeText(ui::GetDlgItem(w, kColourRange), "90"));
  ASSERT_TRUE(ui::Click(ui::GetDlgItem(w, 1)));
  ASSERT_EQ(f.wait_for(kWait), std::future_status::ready);
  EXPECT_EQ(f.get(), 0);
  EXPECT_TRUE(ui::IsWindowEnabled(application));
  EXPECT_EQ(d.CustomDialog.GetLongValue(0), 0);
  const long chosen = 0x1020C8;
  for (const long window : {1L, -1L}) {
    EXPECT_EQ(at(window, d.DropOutRGB), chosen) << window;
    EXPECT_EQ(at(window, d.DropOutRange), 90) << window;
  }
  const std::set<ui::WindowId> shown = ShownNow();
  d.CustomDialog.SetLongValue(0, address);
  EXPECT_EQ(ShownNow(), shown);
  EXPECT_EQ(d.CustomDialog.GetLongValue(0), PIX_ERR_CANCEL);
  EXPECT_EQ(at(1, d.DropOutRGB), chosen);
}

// Each sub-dialog button of each dialog opens the dialog it names.
TEST_F(DialogWindows, EverySubDialogButtonOpensWhatItNames) {
  size_t buttons = 0;
  for (const std::string& name : ModalResources()) {
    const ui::DialogTemplate& t = Resource(name);
    std::vector<const ui::DialogItem*> pushes;
    for (const ui::DialogItem& item : t.items)
      if (kit::ParseControlBinding(item.className, item.text).kind == kit::BindingKind::PushDlg)
        pushes.push_back(&item);
    if (pushes.empty()) continue;
    for (const ui::DialogItem* push : pushes) {
      SCOPED_TRACE(name + " button " + std::to_string(push->id));
      const std::string target = kit::ParseControlBinding(push->className, push->text).target;
      const std::set<ui::WindowId> before = ShownNow();
      auto f = Open(name, 0x2);  // the Area button too
      const ui::WindowId w = Shown(before);
      ASSERT_NE(w, 0u);
      const ui::WindowId button = ui::GetDlgItem(w, push->id);
      ASSERT_NE(button, 0u);
      if (!ui::IsWindowEnabled(button)) {
        // Off while its enabling tag is not offered: nothing to open.
        ui::CloseByUser(w);
        EXPECT_EQ(Result(f), kit::kDialogCancel);
        continue;
      }
      const std::set<ui::WindowId> under = ShownNow();
      auto click = std::async(std::launch::async, [button] { return ui::Click(button); });
      const ui::WindowId sub = Shown(under);
      ASSERT_NE(sub, 0u);
      EXPECT_EQ(ui::GetWindowText(sub), kit::TranslateCaption(Resource(target).caption));
      ui::CloseByUser(sub);
      EXPECT_EQ(click.wait_for(kWait), std::future_status::ready);
      ui::CloseByUser(w);
      EXPECT_EQ(Result(f), kit::kDialogCancel);
      ++buttons;
    }
  }
  EXPECT_GT(buttons, 0u);
}

// Every push button names an export the driver has, and the Help buttons
// open the help at their dialog's context.
TEST_F(DialogWindows, HelpOpensAtEachDialogsContext) {
  d.CreatePanelObject("VX2200A.DLG");
  ASSERT_NE(d.Members()->m_pTovPanel, nullptr);
  size_t helps = 0;
  for (const std::string& name : ModalResources()) {
    const ui::DialogTemplate& t = Resource(name);
    for (const ui::DialogItem& item : t.items) {
      const kit::ControlBinding b = kit::ParseControlBinding(item.className, item.text);
      if (b.kind != kit::BindingKind::PushFunc || b.target != "SDKHelpFunc") continue;
      SCOPED_TRACE(name);
      const std::set<ui::WindowId> before = ShownNow();
      auto f = Open(name);
      const ui::WindowId w = Shown(before);
      ASSERT_NE(w, 0u);
      const int id = Table().GetDialogId(w);
      const std::string args = platform::VxHome().string() + "/stand-ins/pixhelp.exe.args";
      const size_t argsBefore = vxtest::ReadFile(args).size();
      ASSERT_TRUE(ui::Click(ui::GetDlgItem(w, item.id)));
      const auto end = std::chrono::steady_clock::now() + kWait;
      while (vxtest::ReadFile(args).size() == argsBefore && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      const std::string run = vxtest::ReadFile(args).substr(argsBefore);
      const int context = d.GetHelpContext(id);
      EXPECT_NE(run.find(context ? "-context" : "-finder"), std::string::npos) << run;
      if (context) {
        EXPECT_NE(run.find(std::to_string(context)), std::string::npos) << run;
      }
      ui::CloseByUser(w);
      EXPECT_EQ(Result(f), kit::kDialogCancel);
      ++helps;
    }
  }
  EXPECT_GT(helps, 0u);
}

// The page-size controls of the scan-area dialog (AREADIALOG).
enum : int { kAreaPageSize = 1282, kAreaCustom = 1126, kAreaDelete = 1118 };
// The feeding and batch-separation window's two lists.
enum : int { kBatchSepFeeding = 1045, kBatchSepPartition = 1042 };

// A TWAIN bridge asks for the feeding and batch-separation window by
// setting TwainBatchsepDlg to the address of its request: the window opens
// modally over the bridge's window (which it centres on and disables while
// it runs) with the request's title as its caption; its two lists set
// ManualFeedEx and TagBatchPartitionEx, which OK keeps and Cancel puts
// back; the tag's own value stays 0.
TEST_F(DialogWindows, TheBridgesRequestShowsTheBatchSeparationWindowOverItsWindow) {
  d.Members()->m_Caps.batchSepDialog = 1;
  // Automatic feeding, so that the scanner's separation is offered.
  d.ManualFeedEx.SetLongValue(0, 3);
  ui::WindowSpec spec;
  spec.text = "Bridge";
  spec.rect = {700, 500, 1100, 800};
  const ui::WindowId bridge = ui::CreateWindow(0, spec);
  ASSERT_NE(bridge, 0u);
  const ScopeExit destroy([bridge] { ui::DestroyWindow(bridge); });
  const std::string title = "Scan to the archive";
  BatchSepDialogRequest request;
  request.owner = bridge;
  request.title = title.c_str();
  for (const bool ok : {false, true}) {
    SCOPED_TRACE(ok ? "OK" : "Cancel");
    const long feedBefore = d.ManualFeedEx.GetLongValue(0);
    const long partitionBefore = d.TagBatchPartitionEx.GetLongValue(0);
    const std::set<ui::WindowId> before = ShownNow();
    PixInstance instance;
    instance.driver = &d;
    auto f = std::async(std::launch::async, [&] {
      long value = static_cast<long>(reinterpret_cast<uintptr_t>(&request));
      return d.HandleMessage(&instance, PIX_TAG_SET_LONG, PixTagValue(2171), &value);
    });
    const ui::WindowId w = Shown(before);
    ASSERT_NE(w, 0u);
    const CloseWhenDone closing{w};
    EXPECT_EQ(ui::GetWindowText(w), title);
    EXPECT_FALSE(ui::IsWindowEnabled(bridge));
    const ui::Rect r = *ui::GetWindowRect(w);
    EXPECT_NEAR((r.left + r.right) / 2, 900, 2);
    EXPECT_NEAR((r.top + r.bottom) / 2, 650, 2);
    const ui::WindowId feeding = ui::GetDlgItem(w, kBatchSepFeeding);
    const ui::WindowId partition = ui::GetDlgItem(w, kBatchSepPartition);
    ASSERT_TRUE(ui::IsWindowEnabled(feeding));
    ASSERT_TRUE(ui::IsWindowEnabled(partition));
    ASSERT_GE(ui::GetItemCount(partition), 2) << ui::DumpWindow(w);
    // Another separation: each list item stands for its choice in order.
    const int chosen = (ui::GetCurSel(partition) + 1) % ui::GetItemCount(partition);
    ASSERT_TRUE(ui::SelectItem(partition, chosen));
    const long partitionChosen = d.TagBatchPartitionEx.GetChoices()->GetLong(static_cast<uint32_t>(chosen));
    EXPECT_EQ(d.TagBatchPartitionEx.GetLongValue(0), partitionChosen);
    CheckPicture(w, std::string("EXTENDEDBATCHSEPDIALOG-bridge") + (ok ? "-ok" : "-cancel"));
    ASSERT_TRUE(ui::Click(ui::GetDlgItem(w, ok ? kit::kDialogOk : kit::kDialogCancel)));
    ASSERT_EQ(f.wait_for(kWait), std::future_status::ready);
    EXPECT_EQ(f.get(), 0);
    EXPECT_FALSE(ui::IsWindow(w));
    EXPECT_TRUE(ui::IsWindowEnabled(bridge));
    EXPECT_EQ(d.TagBatchPartitionEx.GetLongValue(0), ok ? partitionChosen : partitionBefore);
    EXPECT_EQ(d.ManualFeedEx.GetLongValue(0), feedBefore);
    EXPECT_EQ(d.TwainBatchsepDlg.SDKTagLongC::GetLong(0), 0);
  }
}

// What the request holds decides the rest: a record of another size, one
// that cannot be read, or none at all opens nothing; a request without a
// title keeps the resource's caption; an owner that is no window gives way
// to the foreground window.
TEST_F(DialogWindows, TheBatchSeparationRequestIsCheckedBeforeAnythingOpens) {
  d.Members()->m_Caps.batchSepDialog = 1;
  const ui::WindowId closed = ui::CreateWindow(0, ui::WindowSpec{});
  ASSERT_TRUE(ui::DestroyWindow(closed));
  for (const uint32_t size : {0u, 16u, 20u, static_cast<uint32_t>(sizeof(BatchSepDialogRequest)) + 4}) {
    SCOPED_TRACE(size);
    BatchSepDialogRequest request;
    request.size = size;
    request.title = "Never";
    const std::set<ui::WindowId> before = ShownNow();
    d.TwainBatchsepDlg.SetLongValue(0, static_cast<long>(reinterpret_cast<uintptr_t>(&request)));
    EXPECT_EQ(ShownNow(), before);
  }
  for (const long address : {0L, 8L, 4096L}) {
    SCOPED_TRACE(address);
    const std::set<ui::WindowId> before = ShownNow();
    d.TwainBatchsepDlg.SetLongValue(0, address);
    EXPECT_EQ(ShownNow(), before);
  }

  ui::WindowSpec spec;
  spec.text = "Foreground";
  spec.rect = {100, 100, 300, 300};
  const ui::WindowId foreground = ui::CreateWindow(0, spec);
  ASSERT_NE(foreground, 0u);
  const ScopeExit destroy([foreground] { ui::DestroyWindow(foreground); });
  ASSERT_TRUE(ui::SetForegroundWindow(foreground));
  BatchSepDialogRequest request;
  request.owner = closed;
  request.title = nullptr;
  const std::set<ui::WindowId> before = ShownNow();
  auto f = std::async(std::launch::async, [&] {
    d.TwainBatchsepDlg.SetLongValue(0, static_cast<long>(reinterpret_cast<uintptr_t>(&request)));
    return 0;
  });
  const ui::WindowId w = Shown(before);
  ASSERT_NE(w, 0u);
  const CloseWhenDone closing{w};
  EXPECT_EQ(ui::GetWindowText(w), kit::TranslateCaption(Resource("EXTENDEDBATCHSEPDIALOG").caption));
  EXPECT_FALSE(ui::IsWindowEnabled(foreground));
  ASSERT_TRUE(ui::CloseByUser(w));
  ASSERT_EQ(f.wait_for(kWait), std::future_status::ready);
  EXPECT_TRUE(ui::IsWindowEnabled(foreground));
}

// The page-size dialog's width and length fields.
enum : int { kPageSizeWidth = 1103, kPageSizeLength = 1111 };

// "Custom..." in the scan-area dialog opens the page-size dialog over it,
// its fields starting from the scan area. A standard size's name is
// refused and the dialog stays open; Cancel stores nothing; OK stores the
// named size (its width kept to what the feeder takes), the list offers
// it chosen, every field of the dialog is as it was, and the scan area
// takes the size when the scan-area dialog's OK keeps it.
TEST_F(DialogWindows, TheCustomButtonStoresAPageSizeOfTheUsersOwn) {
  d.Units.SetLongValue(0, 1);  // inches
  const std::string before = d.PageSize.GetAsciiValue();
  const size_t sizes = d.PageSize.GetChoices()->Count();
  const std::set<ui::WindowId> shown = ShownNow();
  PixInstance instance;
  instance.driver = &d;
  auto f = std::async(std::launch::async, [&] {
    return d.HandleMessage(&instance, PIX_DRV_SHOW_DIALOG, 0, const_cast<char*>("AREADIALOG"));
  });
  const ui::WindowId w = Shown(shown);
  ASSERT_NE(w, 0u);
  const CloseWhenDone closing{w};
  const ui::WindowId custom = ui::GetDlgItem(w, kAreaCustom),
                     list = ui::GetDlgItem(w, kAreaPageSize);
  ASSERT_TRUE(ui::IsWindowEnabled(custom));
  const std::string widthShown = d.CustomPageWidthInch.ValueToText(0, 0);

  for (const bool ok : {false, true}) {
    SCOPED_TRACE(ok ? "OK" : "Cancel");
    const std::set<ui::WindowId> under = ShownNow();
    auto click = std::async(std::launch::async, [custom] { return ui::Click(custom); });
    const ui::WindowId sub = Shown(under);
    ASSERT_NE(sub, 0u);
    const CloseWhenDone closingSub{sub};
    [&] {
      EXPECT_EQ(ui::GetWindowText(sub), "Custom Page Size");
      const ui::WindowId name = ui::GetDlgItem(sub, kPageSizeName);
      const ui::WindowId width = ui::GetDlgItem(sub, kPageSizeWidth);
      const ui::WindowId length = ui::GetDlgItem(sub, kPageSizeLength);
      // The scan area's width, in the unit chosen.
      const SDKRatC area = d.ImageWidthInch.GetRatValue(0);
      char text[16];
      std::snprintf(text, sizeof text, "%.2f",
                    static_cast<double>(area.Numerator()) / area.Denominator());
      EXPECT_EQ(ui::GetWindowText(width), text);
      if (!ok) {
        ASSERT_TRUE(ui::TypeText(name, "Ticket"));
        ASSERT_TRUE(ui::Click(ui::GetDlgItem(sub, 2)));
        return;
      }
      // A standard size's name, in other letters: refused, still open.
      ui::ClearMessageBoxes();
      ASSERT_TRUE(ui::TypeText(name, "a4 - 210 X 297 MM"));
      ASSERT_TRUE(ui::Click(ui::GetDlgItem(sub, 1)));
      const std::vector<ui::MessageBoxRecord> boxes = ui::ShownMessageBoxes();
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text, "Invalid name.");
      EXPECT_EQ(boxes[0].caption, "Custom Page Size");
      EXPECT_TRUE(ui::IsShown(sub));
      // A width beyond the scanner's 21.61 cm is kept at it.
      ASSERT_TRUE(ui::TypeText(name, "  Office Card  "));
      ASSERT_TRUE(ui::TypeText(width, "9.00"));
      ASSERT_TRUE(ui::TypeText(length, "7.25"));
      CheckPicture(sub, "PAGESIZEDIALOG-typed");
      ASSERT_TRUE(ui::Click(ui::GetDlgItem(sub, 1)));
    }();
    ASSERT_EQ(click.wait_for(kWait), std::future_status::ready);
    EXPECT_FALSE(ui::IsWindow(sub));
    const int stored = d.PageSize.FindName("Office Card");
    EXPECT_EQ(d.PageSize.FindName("Ticket"), -1);
    EXPECT_EQ(stored >= 0, ok);
    EXPECT_EQ(d.PageSize.GetChoices()->Count(), sizes + (ok ? 1 : 0));
    EXPECT_EQ(d.PageSize.GetAsciiValue(), ok ? "Office Card" : before);
    EXPECT_EQ(ui::FindItem(list, "Office Card") >= 0, ok);
    EXPECT_EQ(ui::GetItemText(list, ui::GetCurSel(list)), ok ? "Office Card" : before);
    // What was typed is gone.
    EXPECT_EQ(d.CustomPageSize.GetAsciiValue(), "");
    EXPECT_EQ(d.CustomPageWidthInch.ValueToText(0, 0), widthShown);
  }
  long index = -1;
  ASSERT_TRUE(d.PageSize.ReadEntry("Office Card", &index, nullptr));
  EXPECT_EQ(index, static_cast<long>(sizes));
  EXPECT_TRUE(d.PageSize.IsCustomEntry(d.PageSize.FindName("Office Card")));
  EXPECT_EQ(d.PageSize.GetEntryUnits(d.PageSize.FindName("Office Card")), 1);
  const PageSizeEntry& entry =
      d.PageSize.Entries()[static_cast<size_t>(d.PageSize.FindName("Office Card"))];
  EXPECT_EQ(entry.width, SDKRatC(2161, 254));
  EXPECT_EQ(entry.length, SDKRatC(29, 4));

  ASSERT_TRUE(ui::Click(ui::GetDlgItem(w, kit::kDialogOk)));
  ASSERT_EQ(f.wait_for(kWait), std::future_status::ready);
  EXPECT_EQ(f.get(), 0);
  EXPECT_EQ(d.PageSize.GetAsciiValue(), "Office Card");
  EXPECT_EQ(d.PageLengthInch.GetRatValue(0), SDKRatC(29, 4));
  SDKRatC widest, longest;
  d.PageSize.GetMaximumInches(&widest, &longest);
  EXPECT_EQ(d.PageWidthInch.GetRatValue(0), widest);
}

// "Delete" in the scan-area dialog deletes the chosen size of the user's
// once the user agrees, the list then offering the size now in its
// place; with Shift held it resets the whole list to the model's sizes,
// after which there is nothing to delete and the button goes grey.
TEST_F(DialogWindows, TheDeleteButtonDeletesTheChosenSizeOrWithShiftEverySize) {
  const PageSizeC::EntryRecord own{.units = 1, .custom = true, .rotated = false};
  ASSERT_EQ(d.PageSize.WriteEntry("Cheque", nullptr, (1u << 16) | 8u, (1u << 16) | 4u, own, -1), 0);
  ASSERT_EQ(d.PageSize.WriteEntry("Ticket", nullptr, (1u << 16) | 3u, (1u << 16) | 2u, own, -1), 0);
  const size_t sizes = d.PageSize.GetChoices()->Count();
  const std::string standard = d.PageSize.GetChoices()->DefaultAscii();
  d.SetLongForWindows(d.TagAutoSize, 0, 0);
  d.PageSizeEx.BuildList();
  d.PageSize.SetAsciiValue("Cheque");
  const std::set<ui::WindowId> shown = ShownNow();
  auto f = Open("AREADIALOG");
  const ui::WindowId w = Shown(shown);
  ASSERT_NE(w, 0u);
  const CloseWhenDone closing{w};
  const ui::WindowId remove = ui::GetDlgItem(w, kAreaDelete),
                     list = ui::GetDlgItem(w, kAreaPageSize);
  ASSERT_TRUE(ui::IsWindowEnabled(remove));
  struct Press {
    bool shift;
    ui::Answer answer;
    const char* question;
    const char* left;  // the size chosen afterwards
  };
  for (const Press& p :
       {Press{false, ui::Answer::No, "Are you sure you want to delete 'Cheque'?", "Cheque"},
        Press{false, ui::Answer::Yes, "Are you sure you want to delete 'Cheque'?", "Ticket"},
        Press{true, ui::Answer::Yes, "Are you sure you want to reset all page sizes?",
              standard.c_str()}}) {
    SCOPED_TRACE(p.question);
    ui::ClearMessageBoxes();
    ui::ScriptMessageBoxAnswers({p.answer});
    platform::SetKeyDown(platform::Key::Shift, p.shift);
    ScopeExit release([] { platform::SetKeyDown(platform::Key::Shift, false); });
    ASSERT_TRUE(ui::Click(remove));
    const std::vector<ui::MessageBoxRecord> boxes = ui::ShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, p.question);
    EXPECT_EQ(boxes[0].caption, "Confirm Page Size Deletion");
    EXPECT_EQ(d.PageSize.GetAsciiValue(), p.left);
    EXPECT_EQ(ui::GetItemText(list, ui::GetCurSel(list)), p.left);
  }
  EXPECT_EQ(d.PageSize.FindName("Cheque"), -1);
  EXPECT_EQ(d.PageSize.FindName("Ticket"), -1);
  EXPECT_EQ(ui::FindItem(list, "Ticket"), -1);
  EXPECT_EQ(d.PageSize.GetChoices()->Count(), sizes - 2);
  EXPECT_FALSE(ui::IsWindowEnabled(remove));
  CheckPicture(w, "AREADIALOG-reset");
  ASSERT_TRUE(ui::Click(ui::GetDlgItem(w, kit::kDialogOk)));
  EXPECT_EQ(Result(f), kit::kDialogOk);
}

// "Drop-out color Custom" chosen in the image-processing page asks for
// the colour in the colour dialog once for the front windows: OK gives the
// first front window the colour typed and every front window the custom
// drop-out, the second keeping its own colour; a set of every window asks
// once too (not again for the back window), and Cancel there changes no
// window at all.
// Two windows on each side, as the model has them.
class TwoWindowDialogs : public DialogWindows {
 protected:
  void SetUp() override {
    d.NewDriver();
    d.Members()->m_Caps.frontWindowLimit = d.Members()->m_Caps.backWindowLimit = 2;
    d.StartDriver();
  }
};

TEST_F(TwoWindowDialogs, ACustomDropOutColourIsAskedForOnceForEachSet) {
  ModelCapabilities& caps = d.Members()->m_Caps;
  caps.dropOutFront = caps.dropOutBack = caps.dropOutRgb = 1;
  const auto at = [&](long window, SDKTagBaseC& tag) {
    const long previous = d.CurrentWindow();
    d.SelectWindow(window);
    const long v = tag.GetLongValue(0);
    d.SelectWindow(previous);
    return v;
  };
  for (long w = -2; w <= 2; ++w) {
    d.SelectWindow(w);
    d.DropOutRGB.SetLong(0, 0x203040 + w);
  }
  d.SelectWindow(0);
  constexpr long kCustomDropOut = (4 << 16) | 1410;
  const long own = 0x203040;
  const long typed = (own & 0xFF0000) | (10 << 8) | 200;  // red 200, green 10

  const std::set<ui::WindowId> before = ShownNow();
  auto f = Open("TAB_IMAGEPROCESSING_SETTING");
  const ui::WindowId page = Shown(before);
  ASSERT_NE(page, 0u);
  const CloseWhenDone closing{page};
  const ui::WindowId front = ui::GetDlgItem(page, 1049);
  const int custom = ui::FindItem(front, "Drop-out color Custom");
  ASSERT_GE(custom, 0) << ui::DumpWindow(front);

  // Answers the colour dialog that `set` opens: the colour typed and OK,
  // or Cancel.
  const auto answer = [&](auto set, bool ok) {
    const std::set<ui::WindowId> under = ShownNow();
    auto running = std::async(std::launch::async, set);
    const ui::WindowId colour = Shown(under);
    ASSERT_NE(colour, 0u);
    const CloseWhenDone closingColour{colour};
    EXPECT_EQ(ui::GetWindowText(colour), "Color Settings");
    ASSERT_TRUE(ui::TypeText(ui::GetDlgItem(colour, kColourRed), "200"));
    ASSERT_TRUE(ui::TypeText(ui::GetDlgItem(colour, kColourGreen), "10"));
    ASSERT_TRUE(ui::Click(ui::GetDlgItem(colour, ok ? 1 : 2)));
    ASSERT_EQ(running.wait_for(kWait), std::future_status::ready);
    EXPECT_FALSE(ui::IsWindow(colour));
    // No second dialog.
    EXPECT_EQ(ShownNow(), under);
  };
  answer([&] { return ui::SelectItem(front, custom); }, true);
  EXPECT_EQ(at(1, d.DropOut), 4);
  EXPECT_EQ(at(2, d.DropOut), 4);
  EXPECT_EQ(at(-1, d.DropOut), 0);
  EXPECT_EQ(at(1, d.DropOutRGB), typed);
  EXPECT_EQ(at(2, d.DropOutRGB), own + 2);
  EXPECT_EQ(at(-1, d.DropOutRGB), own - 1);
  EXPECT_EQ(ui::GetItemText(front, ui::GetCurSel(front)), "Drop-out color Custom");

  // Every window: one dialog for the main and the first windows of both
  // sides. Cancelled, nothing changes anywhere.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // the repeat guard's second
  answer([&] { d.ColorEffect.SetLongValue(0, kCustomDropOut); }, false);
  for (long w : {-2L, -1L, 2L}) {
    SCOPED_TRACE(w);
    EXPECT_EQ(at(w, d.DropOut), w > 0 ? 4 : 0);
    EXPECT_EQ(at(w, d.DropOutRGB), own + w);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  answer([&] { d.ColorEffect.SetLongValue(0, kCustomDropOut); }, true);
  for (long w : {-2L, -1L, 1L, 2L}) {
    SCOPED_TRACE(w);
    EXPECT_EQ(at(w, d.DropOut), 4);
    EXPECT_EQ(at(w, d.DropOutRGB),
              w == 1 || w == -1 ? ((own - 1) & 0xFF0000) | (10 << 8) | 200 : own + w);
  }
  ui::CloseByUser(page);
  EXPECT_EQ(Result(f), kit::kDialogCancel);
}

}  // namespace
