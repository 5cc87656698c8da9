// The kit's dialog engine with hand-made resources: the binding syntax,
// the controls it builds and binds both ways, the callbacks it calls by
// name, Cancel's restore, sub-dialogs, the tabbed dialog and the Default
// button. The dialogs run on a thread of their own, as an application's
// would, and the test drives the window model as a person would.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "kit/dialog.h"
#include "kit/driverbase.h"
#include "kit/pixerr.h"
#include "kit/translate.h"
#include "test_support.h"
#include "ui/input.h"
#include "ui/window.h"

namespace {

using kit::BindingKind;
using kit::ControlBinding;

// ------------------------------------------------------------ binding

TEST(DialogBinding, EachClassReadsItsForm) {
  // The first two fields are the input and the others the expected result, with empty text or 0
  // where a form does not use a field.
  struct Case {
    const char* cls;
    const char* text;
    BindingKind kind;
    const char* tag;
    const char* caption;
    const char* target;
    long value;
    size_t limit;
    int ticks;
    int flag;
    int number;
  };
  // Worth tracing: "CropDetect,2,Crop, then fit" is split at its first two commas only, so the
  // caption keeps its own comma. A limit that is not a number, as in "<Limit:x>", leaves the limit
  // at 0 but the tag still binds.
  const Case cases[] = {
      {"SDKComboBox", "PageSizeEx", BindingKind::ComboBox, "PageSizeEx", "", "", 0, 0, 0, 0, 0},
      {"SDKEdit", "XPositionInch", BindingKind::Edit, "XPositionInch", "", "", 0, 0, 0, 0, 0},
      {"SDKEdit", "CustomPageSize,<Limit:32>", BindingKind::Edit, "CustomPageSize", "", "", 0, 32, 0, 0, 0},
      {"SDKEdit", "CustomPageSize,<Limit:x>", BindingKind::Edit, "CustomPageSize", "", "", 0, 0, 0, 0, 0},
      {"SDKCheckBox", "TagDeleteHole,1,&Punch Hole Removal", BindingKind::CheckBox, "TagDeleteHole", "&Punch Hole Removal", "", 1, 0, 0, 0, 0},
      {"SDKCheckBox", "CropDetect,2,Crop, then fit", BindingKind::CheckBox, "CropDetect", "Crop, then fit", "", 2, 0, 0, 0, 0},
      {"SDKStatic", "MarginLengthEx", BindingKind::StaticValue, "MarginLengthEx", "", "", 0, 0, 0, 0, 0},
      {"SDKStatic", "XPositionInch?Start &X :", BindingKind::StaticCaption, "XPositionInch", "Start &X :", "", 0, 0, 0, 0, 0},
      {"SDKStatic", "#128", BindingKind::StaticString, "", "", "", 0, 0, 0, 0, 0},
      {"SDKHSlider", "BrightnessEx", BindingKind::HSlider, "BrightnessEx", "", "", 0, 0, 0, 0, 0},
      {"SDKHSlider", "TagScanWait,10", BindingKind::HSlider, "TagScanWait", "", "", 0, 0, 10, 0, 0},
      {"SDKPushFunc", "SDKAddPageSize,Custom...,AddPageSizeEnabled", BindingKind::PushFunc, "AddPageSizeEnabled", "Custom...", "SDKAddPageSize", 0, 0, 0, 0, 0},
      {"SDKPushFunc", "SDKGammaDlgFunc,&Gamma...", BindingKind::PushFunc, "", "&Gamma...", "SDKGammaDlgFunc", 0, 0, 0, 0, 0},
      {"SDKPushDlg", "ABOUTDIALOG,Abo&ut...", BindingKind::PushDlg, "", "Abo&ut...", "ABOUTDIALOG", 0, 0, 0, 0, 0},
      {"SDKPushDlg", "TAB_BLACKRATIO_SETTING,Se&tting...,0,BlankSkipSliceEx", BindingKind::PushDlg, "BlankSkipSliceEx", "Se&tting...", "TAB_BLACKRATIO_SETTING", 0, 0, 0, 0, 0},
      {"SDKPushDlg", "TAB_SCANAREA_SETTING,&Area...~VX3200A,1", BindingKind::PushDlg, "", "&Area...~VX3200A", "TAB_SCANAREA_SETTING", 0, 0, 0, 1, 0},
      {"SDKTimer", "1000", BindingKind::Timer, "", "", "", 0, 0, 0, 0, 0},
      {"SDKPreview", "1", BindingKind::Preview, "", "", "", 0, 0, 0, 0, 1},
      {"SDKPreviewButton", "0,Pre&view", BindingKind::PreviewButton, "", "Pre&view", "", 0, 0, 0, 0, 0},
      // Forms that do not fit their class bind nothing.
      {"SDKCheckBox", "TagDeleteHole,x,Caption", BindingKind::None, "", "", "", 0, 0, 0, 0, 0},
      {"SDKCheckBox", "TagDeleteHole", BindingKind::None, "", "", "", 0, 0, 0, 0, 0},
      {"SDKStatic", "#12a", BindingKind::None, "", "", "", 0, 0, 0, 0, 0},
      {"SDKTimer", "soon", BindingKind::None, "", "", "", 0, 0, 0, 0, 0},
      {"SDKTimer", "-5", BindingKind::None, "", "", "", 0, 0, 0, 0, 0},
      {"SDKComboBox", "", BindingKind::None, "", "", "", 0, 0, 0, 0, 0},
      {"SDKPushFunc", "SDKHelpFunc", BindingKind::None, "", "", "", 0, 0, 0, 0, 0},
      {"BUTTON", "OK", BindingKind::None, "", "", "", 0, 0, 0, 0, 0},
      {"STATIC", "PageSizeEx", BindingKind::None, "", "", "", 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // Names the row in a failure message, as all rows share the same checks.
    SCOPED_TRACE(std::string(c.cls) + " \"" + c.text + "\"");
    const ControlBinding b = kit::ParseControlBinding(c.cls, c.text);
    EXPECT_EQ(b.kind, c.kind);
    // For a form that binds nothing only the kind is checked; the other fields are left open.
    if (c.kind == BindingKind::None) continue;
    EXPECT_EQ(b.tag, c.tag);
    EXPECT_EQ(b.caption, c.caption);
    EXPECT_EQ(b.target, c.target);
    EXPECT_EQ(b.value, c.value);
    EXPECT_EQ(b.limit, c.limit);
    EXPECT_EQ(b.tickSpacing, c.ticks);
    EXPECT_EQ(b.flag, c.flag);
    EXPECT_EQ(b.number, c.number);
  }
  // The string id and the timer period have no column in the table, so they are checked here.
  EXPECT_EQ(kit::ParseControlBinding("SDKStatic", "#128").stringId, 128);
  EXPECT_EQ(kit::ParseControlBinding("SDKTimer", "1000").period, 1000u);
}

TEST(DialogBinding, CaptionsAreTranslatedByTheirWholeTextAndShowNoContext) {
  // The text from the "~" on is context for translators and is cut off even when no translation
  // applies.
  EXPECT_EQ(kit::TranslateCaption("&Default~tab"), "&Default");
  EXPECT_EQ(kit::TranslateCaption("Plain"), "Plain");
  kit::AddTranslation(1031, "High~BLEEDTHROUGH", "Stark");
  kit::AddTranslation(1031, "High", "Hoch");
  kit::SetCurrentLanguage(1031);
  // The lookup uses the text with its context, so one English word can have several translations:
  // "High~BLEEDTHROUGH" gives "Stark" while plain "High" gives "Hoch". "Low~BLEEDTHROUGH" has no
  // entry and falls back to the English without its context.
  EXPECT_EQ(kit::TranslateCaption("High~BLEEDTHROUGH"), "Stark");
  EXPECT_EQ(kit::TranslateCaption("High"), "Hoch");
  EXPECT_EQ(kit::TranslateCaption("Low~BLEEDTHROUGH"), "Low");
  // The language belongs to the whole process; left at 1031 it would carry over into the tests
  // that follow.
  kit::SetCurrentLanguage(kit::kDefaultLanguage);
}

// ------------------------------------------------------------ the driver

struct WindowC final : SDKTagLongC {
  WindowC() : SDKTagLongC({"Window", 1690, false, true, 0, TagIndex::None}) {}
  ChoicePtr BuildChoices() override { return std::make_unique<SDKChoiceRangeC>(0, 0, 1, 0); }
};
struct ModeC final : SDKTagLongC {
  ModeC() : SDKTagLongC({"Mode", 1100, true, true, 0, TagIndex::None}) {}
  // Cleared by a test to make the tag unavailable; the combo then shows disabledValue in place of
  // the stored value.
  bool enabled = true;
  long disabledValue = 0;
  bool IsEnabled() override { return enabled; }
  long GetDisabledLong() override { return disabledValue; }
  ChoicePtr BuildChoices() override {
    // The items run 0, 1, 2, so in this list a value equals its position in the combo. The last
    // argument is the default, which the Default button restores.
    return std::make_unique<SDKChoiceListLongC>(
        std::vector<LongItem>{{0, "Black and White"}, {1, "Gray"}, {2, "Color"}}, 0);
  }
};
struct LevelC final : SDKTagLongC {
  LevelC() : SDKTagLongC({"Level", 1101, true, true, 0, TagIndex::None}) {}
  // The slider bound to this tag takes its range of 1 to 255 from here, and 128 is the default.
  ChoicePtr BuildChoices() override { return std::make_unique<SDKChoiceRangeC>(1, 255, 1, 128); }
};
struct HoleC final : SDKTagLongC {
  HoleC() : SDKTagLongC({"Hole", 1102, true, true, 0, TagIndex::None}) {}
  ChoicePtr BuildChoices() override {
    // The values are 0 and 2 rather than 0 and 1, which shows that the check box writes the value
    // named in its binding, "Hole,2", and not a plain 1.
    return std::make_unique<SDKChoiceListLongC>(std::vector<long>{0, 2}, 0);
  }
};
struct NameC final : SDKTagAsciiC {
  NameC() : SDKTagAsciiC({"Name", 1103, true, true, 0, TagIndex::None}) {}
  ChoicePtr BuildChoices() override { return std::make_unique<SDKChoiceAnyAsciiC>("none"); }
};
struct GatedC final : SDKTagLongC {
  GatedC() : SDKTagLongC({"Gated", 1104, true, true, 0, TagIndex::None}) {}
  // Unavailable from the start, so the caption and the push button in MAIN that name this tag open
  // disabled until a test sets this.
  bool enabled = false;
  bool IsEnabled() override { return enabled; }
  ChoicePtr BuildChoices() override { return std::make_unique<SDKChoiceRangeC>(0, 9, 1, 1); }
};

// Bindings find these tags by the names given in their constructors, such as "Mode", and not by
// the member names.
struct DialogDriver final : SDKDriverBaseC {
  WindowC window;
  ModeC mode;
  LevelC level;
  HoleC hole;
  NameC name;
  GatedC gated;
};

// ------------------------------------------------------- the resources

ui::DialogItem Item(int id, const char* cls, const char* text, int x, int y, int cx, int cy,
                    uint32_t style = 0x10010000) {
  return ui::DialogItem{id, cls, text, x, y, cx, cy, style};
}

// The templates the engine gets through FindResource. In MAIN both the slider 1050 and the text
// 1051 bind Level, so one must follow the other. SUB and PAGEA bind Mode as MAIN does, which lets
// a test see a change pass between dialogs. PAGEB is larger than PAGEA in both directions, so it
// decides the size of the tabbed dialog.
std::map<std::string, ui::DialogTemplate>& Resources() {
  // Allocated once and never freed, so the template pointers handed to the engine stay valid until
  // the process ends.
  static auto* r = new std::map<std::string, ui::DialogTemplate>{
      {"MAIN",
       {"MAIN",
        "Main~dialog",
        200,
        120,
        "MS Sans Serif",
        8,
        0,
        {Item(-1, "STATIC", "&Mode :", 7, 9, 40, 8),
         Item(1031, "SDKComboBox", "Mode", 50, 7, 80, 60),
         Item(1040, "SDKCheckBox", "Hole,2,&Holes~x", 7, 25, 80, 10),
         Item(1050, "SDKHSlider", "Level,32", 7, 40, 100, 15),
         Item(1051, "SDKStatic", "Level", 110, 42, 20, 8),
         Item(1052, "SDKStatic", "Gated?&Gated :", 7, 60, 40, 8),
         Item(1053, "SDKEdit", "Name,<Limit:8>", 50, 58, 60, 12),
         Item(1054, "SDKStatic", "#128", 7, 75, 100, 8),
         Item(1055, "SDKStatic", "#0", 7, 85, 100, 8),
         Item(1056, "SDKStatic", "#129", 7, 95, 100, 8),
         Item(1060, "SDKPushFunc", "TestPushFunc,&Run", 140, 7, 50, 14),
         Item(1061, "SDKPushFunc", "TestPushFunc,Gate&d,Gated", 140, 25, 50, 14),
         Item(1062, "SDKPushDlg", "SUB,&Sub...", 140, 43, 50, 14),
         Item(1064, "SDKPushFunc", "TestRefreshFunc,Re&fresh", 140, 61, 50, 14),
         Item(1063, "SDKTimer", "1000", 0, 0, 1, 1),
         Item(1, "BUTTON", "OK", 90, 100, 50, 14, 0x10010001),
         Item(2, "BUTTON", "Cancel", 145, 100, 50, 14)}}},
      {"SUB",
       {"SUB",
        "Sub",
        120,
        60,
        "MS Sans Serif",
        8,
        0,
        {Item(1031, "SDKComboBox", "Mode", 7, 7, 80, 60), Item(1, "BUTTON", "OK", 10, 40, 50, 14),
         Item(2, "BUTTON", "Cancel", 65, 40, 50, 14)}}},
      {"PAGEA",
       {"PAGEA",
        "First",
        150,
        80,
        "MS Sans Serif",
        8,
        0,
        {Item(1031, "SDKComboBox", "Mode", 7, 7, 80, 60)}}},
      {"PAGEB",
       {"PAGEB",
        "Second",
        180,
        90,
        "MS Sans Serif",
        8,
        0,
        {Item(1050, "SDKHSlider", "Level", 7, 7, 100, 15),
         Item(1070, "SDKPushFunc", "SDKDefaultFunc,&Default", 7, 40, 50, 14)}}},
  };
  return *r;
}

// What the callbacks saw, in order.
struct Call {
  std::string name;
  // What the engine passed: the dialog for MAIN_start and MAIN_exit, the button for a push
  // function, and 0 for MAIN_exitcancel and the pages' exits.
  ui::WindowId window;
};
// Kept outside the fixture because the exports are plain functions with no access to it; SetUp
// empties the list for each test.
std::vector<Call>& Calls() {
  static auto* calls = new std::vector<Call>;
  return *calls;
}
// The answer of MAIN_exit and PAGEB_exit. PIX_ERR_CANCEL refuses the OK and keeps the dialog open;
// 0 lets it end.
int g_exitAnswer = 0;
// When not 0, MAIN_start throws this code.
int g_startThrows = 0;

// Returns 0, so an export can note its call and report success in one statement.
int Record(const char* name, ui::WindowId window) {
  Calls().push_back({name, window});
  return 0;
}

extern "C" {
const ui::DialogTemplate* FindResource(const char* name) {
  auto it = Resources().find(name);
  // Null tells the engine that there is no such resource; RunDialog then answers
  // PIX_ERR_NOTSUPPORTED, or uses the kit's own template for the standard dialog.
  return it == Resources().end() ? nullptr : &it->second;
}
int LoadString(int id, char* buffer, int size) {
  // A negative answer means that the string is lacking, which is how "#0" and "#129" in MAIN reach
  // their fallbacks.
  if (id != 128) return -1;
  return std::snprintf(buffer, static_cast<size_t>(size), "Driver 1.0");
}
int MainStart(SDKDriverBaseC*, ui::WindowId w) {
  // Thrown before the call is recorded, so a failed start leaves no entry in Calls().
  if (g_startThrows) throw int{g_startThrows};
  return Record("MAIN_start", w);
}
int MainExit(SDKDriverBaseC*, ui::WindowId w) {
  // Recorded before the answer is given, so a refused OK appears in the list too.
  Record("MAIN_exit", w);
  return g_exitAnswer;
}
int MainExitCancel(SDKDriverBaseC*, ui::WindowId w) { return Record("MAIN_exitcancel", w); }
// SUB exports a start only, so its end also exercises a dialog that has no exit functions.
int SubStart(SDKDriverBaseC*, ui::WindowId w) { return Record("SUB_start", w); }
int PageAStart(SDKDriverBaseC*, ui::WindowId w) { return Record("PAGEA_start", w); }
// Agrees whatever g_exitAnswer holds, so in the tabbed dialog only the second page can refuse.
int PageAExit(SDKDriverBaseC*, ui::WindowId w) { return Record("PAGEA_exit", w); }
int PageAExitCancel(SDKDriverBaseC*, ui::WindowId w) { return Record("PAGEA_exitcancel", w); }
int PageBStart(SDKDriverBaseC*, ui::WindowId w) { return Record("PAGEB_start", w); }
int PageBExit(SDKDriverBaseC*, ui::WindowId w) {
  Record("PAGEB_exit", w);
  return g_exitAnswer;
}
int SheetOpen(SDKDriverBaseC*, ui::WindowId w) { return Record("OnSDKDialogOpen", w); }
int SheetClose(SDKDriverBaseC*, ui::WindowId w) { return Record("OnSDKDialogClose", w); }
int SheetCancel(SDKDriverBaseC*, ui::WindowId w) { return Record("OnSDKDialogCancel", w); }
// What the slider showed right after the refresh that TestRefreshFunc asked
// for, before the engine's own one after the button.
int g_sliderAfterRefresh = -1;
int TestRefreshFunc(SDKDriverBaseC* driver, ui::WindowId button) {
  Record("TestRefreshFunc", button);
  // Set on the tag directly, past the slider, so only a refresh can bring the 33 to the screen.
  // The cast needs a DialogDriver, which is what the tests pass to RunDialog.
  static_cast<DialogDriver*>(driver)->level.SetLongValue(0, 33);
  kit::RefreshDriverDialogs(driver);
  // Must be read before returning, since the engine refreshes the dialog after the button anyway
  // and would hide a broadcast that did nothing. The slider is a sibling of the button, hence the
  // way through the parent.
  g_sliderAfterRefresh = ui::GetPos(ui::GetDlgItem(ui::GetParent(button), 1050));
  return 0;
}
int TestPushFunc(SDKDriverBaseC* driver, ui::WindowId button) {
  Record("TestPushFunc", button);
  // Changes a tag that no control handed over, so Cancel has to restore more than the person's own
  // edits.
  static_cast<DialogDriver*>(driver)->level.SetLongValue(0, 200);
  return 0;
}
}

void* Resolve(const char* name) {
  // Stands in for a library's export table. Functions are stored as void* and must have the
  // signature the engine calls them with, as nothing checks it.
  static const std::map<std::string, void*> exports = {
      {kit::kResourceExport, reinterpret_cast<void*>(&FindResource)},
      {kit::kStringExport, reinterpret_cast<void*>(&LoadString)},
      {"MAIN_start", reinterpret_cast<void*>(&MainStart)},
      {"MAIN_exit", reinterpret_cast<void*>(&MainExit)},
      // Only the decorated form, as a library built elsewhere exports it.
      {"_MAIN_exitcancel@8", reinterpret_cast<void*>(&MainExitCancel)},
      {"SUB_start", reinterpret_cast<void*>(&SubStart)},
      {"PAGEA_start", reinterpret_cast<void*>(&PageAStart)},
      {"PAGEA_exit", reinterpret_cast<void*>(&PageAExit)},
      {"PAGEA_exitcancel", reinterpret_cast<void*>(&PageAExitCancel)},
      {"PAGEB_start", reinterpret_cast<void*>(&PageBStart)},
      {"PAGEB_exit", reinterpret_cast<void*>(&PageBExit)},
      {"OnSDKDialogOpen", reinterpret_cast<void*>(&SheetOpen)},
      {"OnSDKDialogClose", reinterpret_cast<void*>(&SheetClose)},
      {"OnSDKDialogCancel", reinterpret_cast<void*>(&SheetCancel)},
      {"TestPushFunc", reinterpret_cast<void*>(&TestPushFunc)},
      {"TestRefreshFunc", reinterpret_cast<void*>(&TestRefreshFunc)},
  };
  auto it = exports.find(name);
  // Null for an absent name, which is normal for the optional callbacks: the engine goes on
  // without them.
  return it == exports.end() ? nullptr : it->second;
}

// An upper limit for every wait on the dialog's thread. The waits end as soon as their condition
// holds, so its length costs time only in a failing test.
constexpr auto kWait = std::chrono::seconds(20);

// A dialog running on a thread of its own, as the application's.
class DialogEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    // The resolver must be in place before a dialog opens, as templates, strings and callbacks are
    // all looked up through it.
    kit::SetDialogExportResolver(Resolve);
    // Makes a dialog wait for input although no toolkit shows it; without this RunDialog accepts
    // the dialog by itself and the test finds no window to act on.
    kit::SetDialogsWaitHeadless(true);
    // The call list and the answers are globals that outlive a test, so each test starts them
    // afresh.
    Calls().clear();
    g_exitAnswer = 0;
    g_startThrows = 0;
  }
  void TearDown() override {
    // Both settings are global to the kit, so they are taken back for tests that do not use this
    // fixture.
    kit::SetDialogsWaitHeadless(false);
    kit::SetDialogExportResolver(nullptr);
  }

  std::future<int> Open(const std::string& name) {
    // The async policy is needed: a deferred call would not run until the result is asked for, and
    // Shown would wait in vain. The name is copied because the caller's string may be gone by
    // then. The future's destructor waits for the thread, so a test has to end its dialog before
    // it returns.
    return std::async(std::launch::async, [this, name] { return kit::RunDialog(&d, name); });
  }
  // The dialog's window, once it is shown; 0 after the time-out.
  static ui::WindowId Shown(const std::string& caption) {
    // The steady clock is not moved by changes to the system time, so the limit holds.
    const auto end = std::chrono::steady_clock::now() + kWait;
    while (std::chrono::steady_clock::now() < end) {
      const ui::WindowId w = ui::FindWindow(caption);
      // A window can exist before it is shown, so both are required. Tests read the start calls
      // right after this returns.
      if (w && ui::IsShown(w)) return w;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return 0;
  }
  static int Result(std::future<int>& f) {
    // A number that no test expects, so a dialog that hangs gives a failed comparison and not a
    // blocked get().
    if (f.wait_for(kWait) != std::future_status::ready) return -99999;
    return f.get();
  }
  static ui::WindowId Item(ui::WindowId dialog, int id) { return ui::GetDlgItem(dialog, id); }
  // Only the names, so a sequence can be compared as a whole; window ids differ from run to run
  // and are checked apart.
  std::vector<std::string> CallNames() {
    std::vector<std::string> names;
    for (const Call& c : Calls()) names.push_back(c.name);
    return names;
  }

  // A fresh driver for each test, so tag values do not carry over from one test to the next.
  DialogDriver d;
};

TEST_F(DialogEngine, ControlsAreBuiltInPixelsAndShowTheirTags) {
  // Set before the dialog opens, and different from the defaults, so the controls can show these
  // values only by reading the tags.
  d.mode.SetLongValue(0, 1);
  d.level.SetLongValue(0, 100);
  d.hole.SetLongValue(0, 2);
  d.name.SetAsciiValue("abc");
  auto f = Open("MAIN");
  const ui::WindowId w = Shown("Main");
  ASSERT_NE(w, 0u);
  // The template gives sizes in dialog units, and the window must have them converted to pixels.
  EXPECT_EQ(ui::GetWindowRect(w)->Width(), ui::DialogUnitsToPixelsX(200));
  EXPECT_EQ(ui::GetWindowRect(w)->Height(), ui::DialogUnitsToPixelsY(120));
  const ui::WindowId mode = Item(w, 1031);
  // Right and bottom are position plus size, still in dialog units: 50 + 80 = 130 and 7 + 60 = 67.
  // Each edge is converted after the sum, so the expected rounding is that of the edge and not of
  // the width.
  EXPECT_EQ(ui::GetWindowRect(mode),
            (ui::Rect{ui::DialogUnitsToPixelsX(50), ui::DialogUnitsToPixelsY(7),
                      ui::DialogUnitsToPixelsX(130), ui::DialogUnitsToPixelsY(67)}));
  EXPECT_EQ(ui::GetItems(mode), (std::vector<std::string>{"Black and White", "Gray", "Color"}));
  EXPECT_EQ(ui::GetCurSel(mode), 1);
  // Checked because Hole holds 2, the value in the binding "Hole,2,&Holes~x".
  EXPECT_EQ(ui::GetCheck(Item(w, 1040)), 1);
  EXPECT_EQ(ui::GetWindowText(Item(w, 1040)), "&Holes");
  EXPECT_EQ(ui::GetRange(Item(w, 1050)), (ui::Range{1, 255}));
  EXPECT_EQ(ui::GetPos(Item(w, 1050)), 100);
  EXPECT_EQ(ui::GetWindowText(Item(w, 1051)), "100");
  EXPECT_EQ(ui::GetWindowText(Item(w, 1052)), "&Gated :");
  EXPECT_FALSE(ui::IsWindowEnabled(Item(w, 1052)));  // its tag is not available
  EXPECT_EQ(ui::GetWindowText(Item(w, 1053)), "abc");
  EXPECT_EQ(ui::GetWindowText(Item(w, 1054)), "Driver 1.0");
  // String 0 that the library lacks is the kit's own credit; any other
  // string it lacks stays empty.
  EXPECT_EQ(ui::GetWindowText(Item(w, 1055)), "VuvizUzazur ISIS Driver Kit");
  EXPECT_EQ(ui::GetWindowText(Item(w, 1056)), "");
  EXPECT_TRUE(ui::IsWindowEnabled(Item(w, 1060)));
  EXPECT_FALSE(ui::IsWindowEnabled(Item(w, 1061)));
  // A timer control takes up an item in the dialog but is never visible.
  EXPECT_FALSE(ui::IsShown(Item(w, 1063)));
  EXPECT_EQ(ui::GetWindowText(w), "Main");
  EXPECT_EQ(kit::BoundTag(mode), &d.mode);
  ASSERT_NE(kit::BindingOf(Item(w, 1053)), nullptr);
  EXPECT_EQ(kit::BindingOf(Item(w, 1053))->limit, 8u);
  // Cancel is a plain BUTTON, and only the SDK classes carry a binding.
  EXPECT_EQ(kit::BindingOf(Item(w, 2)), nullptr);
  EXPECT_EQ(CallNames(), (std::vector<std::string>{"MAIN_start"}));
  EXPECT_EQ(Calls()[0].window, w);
  // Closing the window counts as Cancel and not as OK.
  ui::CloseByUser(w);
  EXPECT_EQ(Result(f), kit::kDialogCancel);
  EXPECT_FALSE(ui::IsWindow(w));
}

// An unavailable combo offers the one value its tag reports, named as the
// tag's own choices name it; a value they lack shows as its number.
TEST_F(DialogEngine, AnUnavailableComboShowsItsValuesTextNotItsNumber) {
  d.mode.enabled = false;
  struct Case {
    long value;
    std::string shown;
  };
  // Three cases: 2 and 0 are found among the tag's choices, while 7 is not and so appears as a
  // number.
  for (const Case& c : {Case{2, "Color"}, Case{0, "Black and White"}, Case{7, "7"}}) {
    SCOPED_TRACE(c.value);
    d.mode.disabledValue = c.value;
    auto f = Open("MAIN");
    const ui::WindowId w = Shown("Main");
    ASSERT_NE(w, 0u);
    const ui::WindowId mode = Item(w, 1031);
    EXPECT_FALSE(ui::IsWindowEnabled(mode));
    EXPECT_EQ(ui::GetItems(mode), (std::vector<std::string>{c.shown}));
    // The list holds a single item, so the selection is 0 whatever the value is; for 2 the index
    // is 0 and not 2.
    EXPECT_EQ(ui::GetCurSel(mode), 0);
    ui::CloseByUser(w);
    EXPECT_EQ(Result(f), kit::kDialogCancel);
  }
  // Its name is translated as the available combo's texts are.
  kit::AddTranslation(1031, "Gray", "Grau");
  // The language is set before opening, as the item's text is translated when the combo is filled.
  kit::SetCurrentLanguage(1031);
  d.mode.disabledValue = 1;
  auto f = Open("MAIN");
  const ui::WindowId w = Shown("Main");
  ASSERT_NE(w, 0u);
  EXPECT_EQ(ui::GetItems(Item(w, 1031)), (std::vector<std::string>{"Grau"}));
  // Reset before the dialog is closed, so the later tests see English again.
  kit::SetCurrentLanguage(kit::kDefaultLanguage);
  ui::CloseByUser(w);
  EXPECT_EQ(Result(f), kit::kDialogCancel);
}

// A driver without a standard dialog of its own gets the kit's: the
// standard tags it has are bound, those it lacks bind nothing.
TEST_F(DialogEngine, TheStandardDialogIsTheKitsOwnOverTheStandardTags) {
  d.mode.SetLongValue(0, 0);
  // FindResource knows no template of this name, which is what makes the engine turn to the kit's
  // own.
  auto f = Open(kit::kStandardDialog);
  const ui::WindowId w = Shown("Scanner Settings");
  ASSERT_NE(w, 0u);
  const ui::WindowId mode = Item(w, 1100);
  EXPECT_EQ(kit::BoundTag(mode), &d.mode);
  EXPECT_EQ(ui::GetItems(mode), (std::vector<std::string>{"Black and White", "Gray", "Color"}));
  // Brightness is a tag this driver lacks: the control keeps its parsed binding, but BoundTag
  // finds nothing for it.
  const kit::ControlBinding* binding = kit::BindingOf(Item(w, 1104));
  ASSERT_NE(binding, nullptr);
  EXPECT_EQ(binding->kind, BindingKind::HSlider);
  EXPECT_EQ(binding->tag, "Brightness");
  for (int id : {1101, 1102, 1104, 1107}) EXPECT_EQ(kit::BoundTag(Item(w, id)), nullptr) << id;
  ASSERT_TRUE(ui::SelectItem(mode, 2));
  // The selection reaches the tag at once; OK only keeps what is already there.
  EXPECT_EQ(d.mode.GetLongValue(0), 2);
  ASSERT_TRUE(ui::Click(Item(w, ui::kIdOk)));
  EXPECT_EQ(Result(f), kit::kDialogOk);
  EXPECT_EQ(d.mode.GetLongValue(0), 2);
}

TEST_F(DialogEngine, APersonsChangesReachTheTagsAndOkKeepsThem) {
  d.name.SetAsciiValue("old");
  auto f = Open("MAIN");
  const ui::WindowId w = Shown("Main");
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(ui::SelectItem(Item(w, 1031), 2));
  EXPECT_EQ(d.mode.GetLongValue(0), 2);
  // Hole starts at 0, so one click ticks the box, and the tag gets 2 from the binding.
  ASSERT_TRUE(ui::Click(Item(w, 1040)));
  EXPECT_EQ(d.hole.GetLongValue(0), 2);
  ASSERT_TRUE(ui::Scroll(Item(w, 1050), 77));
  EXPECT_EQ(d.level.GetLongValue(0), 77);
  EXPECT_EQ(ui::GetWindowText(Item(w, 1051)), "77");  // the value beside the slider follows
  ASSERT_TRUE(ui::TypeText(Item(w, 1053), "typed"));
  EXPECT_EQ(d.name.GetAsciiValue(), "old");  // typing is handed over when it ends
  // The click on OK ends the typing, so the text must reach Name before the dialog closes.
  ASSERT_TRUE(ui::Click(Item(w, 1)));
  EXPECT_EQ(Result(f), kit::kDialogOk);
  EXPECT_EQ(d.name.GetAsciiValue(), "typed");
  EXPECT_EQ(d.mode.GetLongValue(0), 2);
  EXPECT_EQ(d.level.GetLongValue(0), 77);
  EXPECT_EQ(CallNames(), (std::vector<std::string>{"MAIN_start", "MAIN_exit"}));
  EXPECT_EQ(Calls()[1].window, w);
}

TEST_F(DialogEngine, CancelRestoresEveryTagAndCallsTheDecoratedExitCancel) {
  // Differs from the default of 128, so the last checks tell a restore from a reset to defaults.
  d.level.SetLongValue(0, 10);
  auto f = Open("MAIN");
  const ui::WindowId w = Shown("Main");
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(ui::SelectItem(Item(w, 1031), 1));
  ASSERT_TRUE(ui::Scroll(Item(w, 1050), 99));
  const ui::WindowId run = Item(w, 1060);
  ASSERT_TRUE(ui::Click(run));  // the export changes a tag too
  // The export runs within the click, so its 200 has already replaced the 99 when Click returns.
  EXPECT_EQ(d.level.GetLongValue(0), 200);
  ASSERT_TRUE(ui::Click(Item(w, 2)));
  EXPECT_EQ(Result(f), kit::kDialogCancel);
  // Back to the 0 that Mode held when the dialog opened, although the selection had already
  // written 1.
  EXPECT_EQ(d.mode.GetLongValue(0), 0);
  EXPECT_EQ(d.level.GetLongValue(0), 10);
  ASSERT_EQ(CallNames(),
            (std::vector<std::string>{"MAIN_start", "TestPushFunc", "MAIN_exitcancel"}));
  EXPECT_EQ(Calls()[1].window, run);
  // Unlike MAIN_exit, which gets the dialog's window, the cancel callback gets 0.
  EXPECT_EQ(Calls()[2].window, 0u);
}

// Keys pressed as a person does: Escape is Cancel; Enter is OK, with the
// typing it ends.
TEST_F(DialogEngine, EscapeCancelsAndEnterKeepsWhatWasTyped) {
  d.name.SetAsciiValue("old");
  auto cancelled = Open("MAIN");
  ui::WindowId w = Shown("Main");
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(ui::TypeText(Item(w, 1053), "typed"));
  // The typing has not been handed over yet, and Escape must drop it and not end it the way Enter
  // does.
  ASSERT_TRUE(ui::PressKey(w, *ui::ParseKey("Escape")));
  EXPECT_EQ(Result(cancelled), kit::kDialogCancel);
  EXPECT_EQ(d.name.GetAsciiValue(), "old");
  // The next dialog is found by its caption once this one has gone.
  ASSERT_TRUE(vxtest::WaitUntil([w] { return !ui::IsWindow(w); }));
  auto kept = Open("MAIN");
  w = Shown("Main");
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(ui::TypeText(Item(w, 1053), "typed"));
  ASSERT_TRUE(ui::PressKey(w, *ui::ParseKey("Enter")));
  EXPECT_EQ(Result(kept), kit::kDialogOk);
  EXPECT_EQ(d.name.GetAsciiValue(), "typed");
}

TEST_F(DialogEngine, AnExitAnsweringCancelKeepsTheDialogOpen) {
  g_exitAnswer = PIX_ERR_CANCEL;
  auto f = Open("MAIN");
  const ui::WindowId w = Shown("Main");
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(ui::SelectItem(Item(w, 1031), 2));
  ASSERT_TRUE(ui::Click(Item(w, 1)));
  // Absence can only be shown by waiting: after 300 ms without a result RunDialog is taken to be
  // still in its loop.
  EXPECT_EQ(f.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  EXPECT_TRUE(ui::IsWindow(w));
  // The exit is asked again at every OK, so the same dialog can now end; that gives the two
  // MAIN_exit entries below.
  g_exitAnswer = 0;
  ASSERT_TRUE(ui::Click(Item(w, 1)));
  EXPECT_EQ(Result(f), kit::kDialogOk);
  EXPECT_EQ(d.mode.GetLongValue(0), 2);
  EXPECT_EQ(CallNames(), (std::vector<std::string>{"MAIN_start", "MAIN_exit", "MAIN_exit"}));
}

TEST_F(DialogEngine, ASubDialogOpensOverItsOwnerAndCancelsOnlyItsOwnChanges) {
  auto f = Open("MAIN");
  const ui::WindowId w = Shown("Main");
  ASSERT_NE(w, 0u);
  // Moves Mode from 0 to 1 first, so the value the sub-dialog must restore differs from the one
  // MAIN started with.
  ASSERT_TRUE(ui::SelectItem(Item(w, 1031), 1));
  // The click waits for the sub-dialog's loop; it is sent from a thread of its own.
  auto click = std::async(std::launch::async, [&] { return ui::Click(Item(w, 1062)); });
  const ui::WindowId sub = Shown("Sub");
  ASSERT_NE(sub, 0u);
  EXPECT_FALSE(ui::IsWindowEnabled(w));  // modal over its owner
  // The sub-dialog opens with the owner's change, which is in the tag although MAIN has not been
  // accepted.
  EXPECT_EQ(ui::GetCurSel(Item(sub, 1031)), 1);
  ASSERT_TRUE(ui::SelectItem(Item(sub, 1031), 2));
  EXPECT_EQ(d.mode.GetLongValue(0), 2);
  ASSERT_TRUE(ui::Click(Item(sub, 2)));
  // The click returns only once the sub-dialog's loop has ended, and the checks on the owner have
  // to wait for that.
  ASSERT_EQ(click.wait_for(kWait), std::future_status::ready);
  // Cancel goes back to 1, the value when SUB opened, and not to the 0 from before MAIN.
  EXPECT_EQ(d.mode.GetLongValue(0), 1);
  EXPECT_TRUE(ui::IsWindowEnabled(w));
  // The owner's combo shows the restored tag, not the 2 that was chosen for a while.
  EXPECT_EQ(ui::GetCurSel(Item(w, 1031)), 1);
  ASSERT_TRUE(ui::Click(Item(w, 1)));
  EXPECT_EQ(Result(f), kit::kDialogOk);
  EXPECT_EQ(d.mode.GetLongValue(0), 1);
  EXPECT_EQ(CallNames(), (std::vector<std::string>{"MAIN_start", "SUB_start", "MAIN_exit"}));
}

TEST_F(DialogEngine, APushButtonFollowsItsEnablingTag) {
  auto f = Open("MAIN");
  const ui::WindowId w = Shown("Main");
  ASSERT_NE(w, 0u);
  // A click on a disabled button is refused and does not call the export, so this one leaves no
  // entry in the list.
  EXPECT_FALSE(ui::Click(Item(w, 1061)));
  // Changing the member tells the dialog nothing; the buttons follow at its next refresh.
  d.gated.enabled = true;
  ASSERT_TRUE(ui::Click(Item(w, 1060)));  // any use of the dialog shows the tags anew
  EXPECT_TRUE(ui::IsWindowEnabled(Item(w, 1061)));
  EXPECT_TRUE(ui::IsWindowEnabled(Item(w, 1052)));
  ASSERT_TRUE(ui::Click(Item(w, 1061)));
  ASSERT_TRUE(ui::Click(Item(w, 2)));
  EXPECT_EQ(Result(f), kit::kDialogCancel);
  // The two TestPushFunc entries come from buttons 1060 and 1061, which share one export.
  EXPECT_EQ(CallNames(), (std::vector<std::string>{"MAIN_start", "TestPushFunc", "TestPushFunc",
                                                   "MAIN_exitcancel"}));
}

TEST_F(DialogEngine, TheTabbedDialogShowsItsPagesAndEndsThemTogether) {
  // The "|" separates the pages, and the text after the comma is the sheet's caption, in which %1
  // is replaced: the window is found as "Properties for kit_dialog_tests".
  auto f = Open("PAGEA|PAGEB,Properties for %1");
  const ui::WindowId w = Shown("Properties for kit_dialog_tests");
  ASSERT_NE(w, 0u);
  const ui::WindowId tab = ui::GetDlgItem(w, 0x3020);
  ASSERT_NE(tab, 0u);
  // The labels on the tabs are the captions of the page templates.
  EXPECT_EQ(ui::GetItems(tab), (std::vector<std::string>{"First", "Second"}));
  // Asserted before the list is indexed, as reading a missing entry would be undefined behaviour.
  ASSERT_EQ(Calls().size(), 3u);
  const ui::WindowId pageA = Calls()[0].window, pageB = Calls()[1].window;
  // Both pages start before the sheet reports itself open, the hidden second page included.
  EXPECT_EQ(CallNames(),
            (std::vector<std::string>{"PAGEA_start", "PAGEB_start", "OnSDKDialogOpen"}));
  EXPECT_EQ(ui::GetParent(pageA), w);
  EXPECT_EQ(Calls()[2].window, w);
  EXPECT_TRUE(ui::IsShown(pageA));
  EXPECT_FALSE(ui::IsShown(pageB));
  // The tab control holds the larger page.
  const ui::Rect page = ui::AdjustTabRect(*ui::GetWindowRect(tab), false);
  // PAGEB, at 180 by 90 units, is the larger page, against 150 by 80 for PAGEA. The room may be
  // greater than that, hence the comparison with "at least".
  EXPECT_GE(page.Width(), ui::DialogUnitsToPixelsX(180));
  EXPECT_GE(page.Height(), ui::DialogUnitsToPixelsY(90));
  ASSERT_TRUE(ui::SelectItem(tab, 1));
  EXPECT_FALSE(ui::IsShown(pageA));
  EXPECT_TRUE(ui::IsShown(pageB));
  // A page's controls are children of the page, so they are looked up there and not in the sheet.
  ASSERT_TRUE(ui::Scroll(ui::GetDlgItem(pageB, 1050), 5));
  EXPECT_EQ(d.level.GetLongValue(0), 5);
  // Page A is hidden by now, yet its controls are still bound and a selection still reaches the
  // tag.
  ASSERT_TRUE(ui::SelectItem(ui::GetDlgItem(pageA, 1031), 2));
  ASSERT_TRUE(ui::Click(ui::GetDlgItem(w, 1)));
  EXPECT_EQ(Result(f), kit::kDialogOk);
  EXPECT_EQ(d.level.GetLongValue(0), 5);
  EXPECT_EQ(d.mode.GetLongValue(0), 2);
  ASSERT_EQ(Calls().size(), 6u);
  EXPECT_EQ(CallNames(),
            (std::vector<std::string>{"PAGEA_start", "PAGEB_start", "OnSDKDialogOpen", "PAGEA_exit",
                                      "PAGEB_exit", "OnSDKDialogClose"}));
  // The pages' exits get 0 in place of a window, while the sheet's closing callback gets the
  // sheet.
  EXPECT_EQ(Calls()[3].window, 0u);
  EXPECT_EQ(Calls()[4].window, 0u);
  EXPECT_EQ(Calls()[5].window, w);
}

TEST_F(DialogEngine, ARefusingPageKeepsTheTabbedDialogAndCancelRestores) {
  // Only PAGEB_exit returns this answer, so one refusing page is enough to hold the whole sheet.
  g_exitAnswer = PIX_ERR_CANCEL;
  auto f = Open("PAGEA|PAGEB,Sheet");
  const ui::WindowId w = Shown("Sheet");
  ASSERT_NE(w, 0u);
  const ui::WindowId pageA = Calls()[0].window;
  ASSERT_TRUE(ui::SelectItem(ui::GetDlgItem(pageA, 1031), 1));
  ASSERT_TRUE(ui::Click(ui::GetDlgItem(w, 1)));
  EXPECT_EQ(f.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  ASSERT_TRUE(ui::Click(ui::GetDlgItem(w, 2)));
  EXPECT_EQ(Result(f), kit::kDialogCancel);
  EXPECT_EQ(d.mode.GetLongValue(0), 0);
  // PAGEA_exit had agreed before page B refused, and still its cancel callback runs afterwards.
  // PAGEB exports no such callback and is passed over. The sheet ends with OnSDKDialogCancel and
  // not OnSDKDialogClose.
  EXPECT_EQ(CallNames(),
            (std::vector<std::string>{"PAGEA_start", "PAGEB_start", "OnSDKDialogOpen", "PAGEA_exit",
                                      "PAGEB_exit", "PAGEA_exitcancel", "OnSDKDialogCancel"}));
}

TEST_F(DialogEngine, TheDefaultButtonsSetTheDialogsTagsToTheirDefaults) {
  // None of the three tags starts at its default, so a reset of any of them shows.
  d.mode.SetLongValue(0, 2);
  d.level.SetLongValue(0, 3);
  d.hole.SetLongValue(0, 2);  // on no page: stays
  auto f = Open("PAGEA|PAGEB,Sheet");
  const ui::WindowId w = Shown("Sheet");
  ASSERT_NE(w, 0u);
  const ui::WindowId pageB = Calls()[1].window;
  // The button sits on page B but resets the tags of all pages: Mode is bound only on page A and
  // goes back to 0 as well.
  ASSERT_TRUE(ui::Click(ui::GetDlgItem(pageB, 1070)));
  EXPECT_EQ(d.mode.GetLongValue(0), 0);
  EXPECT_EQ(d.level.GetLongValue(0), 128);
  EXPECT_EQ(ui::GetPos(ui::GetDlgItem(pageB, 1050)), 128);
  // Moves the tag away from 128 again, so the sheet's own button has something to reset.
  d.level.SetLongValue(0, 9);
  ASSERT_TRUE(ui::Click(ui::GetDlgItem(w, 6)));  // the sheet's own
  EXPECT_EQ(d.level.GetLongValue(0), 128);
  EXPECT_EQ(d.hole.GetLongValue(0), 2);
  ASSERT_TRUE(ui::Click(ui::GetDlgItem(w, 2)));
  EXPECT_EQ(Result(f), kit::kDialogCancel);
  // Cancel undoes the defaults too: Level returns to the 3 it held at opening, not to 128 or 9.
  EXPECT_EQ(d.level.GetLongValue(0), 3);
}

// The change broadcast: each open dialog of the driver shows its tags anew,
// one of another thread through its own loop (SUB has no timer that would
// refresh it anyway), one of the calling thread at once; another driver's
// dialogs are left alone.
TEST_F(DialogEngine, TheChangeBroadcastRefreshesTheDriversOpenDialogs) {
  d.mode.SetLongValue(0, 0);
  auto f = Open("SUB");
  const ui::WindowId sub = Shown("Sub");
  ASSERT_NE(sub, 0u);
  const ui::WindowId mode = Item(sub, 1031);
  ASSERT_EQ(ui::GetCurSel(mode), 0);
  // A message sent after a posted one runs after it: the send waits for both.
  const auto barrier = [&] { ui::SendMessage(sub, ui::kMsgUser + 1); };
  d.mode.SetLongValue(0, 2);  // behind the dialog's back
  // Of the same class as d, with equal tag names, so only the identity of the driver can tell the
  // two apart.
  DialogDriver other;
  kit::RefreshDriverDialogs(&other);
  barrier();
  // The tag already holds 2, and the combo still shows 0: the broadcast for the other driver did
  // not touch this dialog.
  EXPECT_EQ(ui::GetCurSel(mode), 0);
  kit::RefreshDriverDialogs(&d);
  // The refresh is only posted to the dialog's thread, so without this wait the next check could
  // run before it.
  barrier();
  EXPECT_EQ(ui::GetCurSel(mode), 2);
  ASSERT_TRUE(ui::Click(Item(sub, 2)));
  EXPECT_EQ(Result(f), kit::kDialogCancel);

  d.level.SetLongValue(0, 10);
  auto g = Open("MAIN");
  const ui::WindowId w = Shown("Main");
  ASSERT_NE(w, 0u);
  // Lies outside the slider's range of 1 to 255, so it cannot be mistaken for a position.
  g_sliderAfterRefresh = -1;
  ASSERT_TRUE(ui::Click(Item(w, 1064)));
  // Here the broadcast came from the dialog's own thread and took effect before it returned, so no
  // barrier is needed.
  EXPECT_EQ(g_sliderAfterRefresh, 33);
  ASSERT_TRUE(ui::Click(Item(w, 2)));
  EXPECT_EQ(Result(g), kit::kDialogCancel);
  // No dialog left: nothing to refresh, nothing sent.
  kit::RefreshDriverDialogs(&d);
}

TEST_F(DialogEngine, AStartThatThrowsEndsTheDialogAsCancelled) {
  g_startThrows = PIX_ERR_SOFTWARE;
  d.level.SetLongValue(0, 4);
  // Can be called on the test's own thread because the start throws before the dialog waits for
  // input. The caller gets PIX_ERR_CANCEL and not the PIX_ERR_SOFTWARE that was thrown.
  EXPECT_EQ(kit::RunDialog(&d, "MAIN"), PIX_ERR_CANCEL);
  EXPECT_EQ(ui::FindWindow("Main"), 0u);
  EXPECT_EQ(d.level.GetLongValue(0), 4);
}

TEST_F(DialogEngine, AMissingResourceIsNotShown) {
  EXPECT_EQ(kit::RunDialog(&d, "NOSUCH"), PIX_ERR_NOTSUPPORTED);
  // The tabbed form is refused in the same way when none of its pages has a template.
  EXPECT_EQ(kit::RunDialog(&d, "NOSUCH|NONE,Sheet"), PIX_ERR_NOTSUPPORTED);
  EXPECT_TRUE(CallNames().empty());
}

TEST_F(DialogEngine, WithoutAToolkitNobodyCanAnswerAndTheDialogIsAccepted) {
  // Undoes what SetUp switched on. RunDialog then returns without input, so it can run on this
  // thread.
  kit::SetDialogsWaitHeadless(false);
  d.mode.SetLongValue(0, 1);
  EXPECT_EQ(kit::RunDialog(&d, "MAIN"), kit::kDialogOk);
  EXPECT_EQ(d.mode.GetLongValue(0), 1);
  // The dialog still goes through its start and exit callbacks, just as after a click on OK.
  EXPECT_EQ(CallNames(), (std::vector<std::string>{"MAIN_start", "MAIN_exit"}));
}

}  // namespace
