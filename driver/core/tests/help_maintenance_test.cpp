// The help, maintenance and locale exports: help opened at the context of
// the dialog that asks, and the scanner-adjustment program started, watched
// until it ends and refused while it runs. The programs are the staged
// stand-ins, which record their arguments under VX_HOME.
#include "core/Maintenance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/DialogWindowTable.h"
#include "core/DriverStrings.h"
#include "core/PixProfile.h"
#include "core/TovPanel.h"
#include "core/TraceLog.h"
#include "kit/translate.h"
#include "../../model/tests/vscan_test_support.h"
#include "log_test_support.h"
#include "model/RuvaDriver.h"
#include "platform/folders.h"
#include "sti/sti.h"
#include "test_support.h"
#include "ui/messagebox.h"
#include "ui/window.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The result these cases expect for a start that did not take place: no driver, no program to
// name, a program that cannot be started, a run already going or a busy driver.
constexpr int kRefused = -4433;

fs::path StandIns() { return platform::VxHome() / "stand-ins"; }

// One run of a stand-in program: its working folder and arguments.
struct StandInRun {
  std::string cwd;
  std::vector<std::string> arguments;
};

// Every run a stand-in recorded, in order ("run N", "cwd L:...", "arg L:...").
std::vector<StandInRun> Runs(const std::string& program) {
  // Cases that expect no run at all rely on a record that does not exist yet reading as an empty
  // text, which gives an empty list.
  const std::string text = vxtest::ReadFile(StandIns() / (program + ".args"));
  std::vector<StandInRun> runs;
  size_t at = 0;
  // Reads one length-prefixed field and moves `at` behind its line end. For "arg 9:two words" at
  // offset 0 the length starts at 4, the colon is at 5, the value covers 6 to 14 and `at` becomes
  // 16. The length lets an argument hold spaces, colons or line ends without confusing the parse.
  auto field = [&](const std::string& tag) {
    // A wrong tag leaves `at` in place and yields "?", so a damaged record shows up as a mismatch
    // in the comparison of the arguments.
    if (text.compare(at, tag.size() + 1, tag + " ") != 0) return std::string("?");
    at += tag.size() + 1;
    const size_t colon = text.find(':', at);
    const size_t length = std::stoul(text.substr(at, colon - at));
    std::string value = text.substr(colon + 1, length);
    at = colon + 1 + length + 1;
    return value;
  };
  while (at < text.size()) {
    // Text that does not start a new run ends the parse; the runs read so far are still returned.
    if (text.compare(at, 4, "run ") != 0) break;
    const size_t line = text.find('\n', at);
    const int count = std::stoi(text.substr(at + 4, line - at - 4));
    at = line + 1;
    StandInRun run;
    run.cwd = field("cwd");
    for (int i = 0; i < count; ++i) run.arguments.push_back(field("arg"));
    runs.push_back(run);
  }
  return runs;
}

// Waits (bounded) until `done` holds, running the calling thread's window
// messages meanwhile, as the dialog's message loop would.
bool PumpUntil(const std::function<bool()>& done) {
  // The steady clock keeps the limit right when the system time is changed. The condition is
  // tested before the deadline, so one that already holds returns true without dispatching a
  // message.
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (Clock::now() > deadline) return false;
    ui::Message message;
    // A result other than Message just goes round again, so the condition and the deadline are
    // checked even when no message arrives.
    if (ui::GetMessage(message, 2) == ui::GetResult::Message) ui::DispatchMessage(message);
  }
  return true;
}

void Hold(const std::string& program, bool hold) {
  fs::create_directories(StandIns());
  if (hold)
    vxtest::WriteFile(StandIns() / (program + ".hold"), "");
  else
    fs::remove(StandIns() / (program + ".hold"));
}

// Where the staged programs stand. The cases name programs in it directly or link to them from a
// folder of their own.
fs::path DriverFolder() {
  return platform::FolderPath(platform::Folder::ProgramFiles) / "Torvi Electronics" / "VX2200A";
}

// A driver whose adjustment program is whatever a case names.
class CommandDriver : public SDK_DRIVERC {
 public:
  std::string program, arguments;
  // As the model's driver does: the keep-alive timer must not reach this
  // object once its own part is gone.
  ~CommandDriver() override { StopKeepAliveTimer(); }
  // Both texts are cut to the caller's buffers and ended with a zero by snprintf. Returning `p`,
  // which is not null, says that there is a program; the strings are read at the call, so a case
  // may change them between two starts.
  char* MaintenanceCommand(char* p, uint32_t ps, char* a, uint32_t as) override {
    std::snprintf(p, ps, "%s", program.c_str());
    std::snprintf(a, as, "%s", arguments.c_str());
    return p;
  }
};

// Gives each case a started driver with an open device, tracing switched on and a dialog holding
// the three buttons whose state the maintenance run changes. A case then calls the export, pumps
// messages until the effect shows, and compares members, boxes, trace lines and recorded runs.
class HelpMaintenanceTest : public logtest::LogTest {
 protected:
  void SetUp() override {
    LogTest::SetUp();
    // Tracing is switched on in the stored settings as well as in the running log, because Traced
    // counts the lines that the maintenance code leaves there.
    PixProfile().WriteProfileString(DriverSettingsSection().c_str(), "WriteLog", "1");
    SetWriteLog(1);
    ui::ClearMessageBoxes();
    d.NewDriver();
    d.StartDriver();
    // The device has to be open beforehand, or the cases could not tell that a run gives it up and
    // that it comes back afterwards.
    d.Device().Open("STI - 0000");
    dialog = ui::CreateWindow(0, {ui::ControlKind::Window, 0, "Scanner Settings", {}, true});
    for (int id : {1, 2, 1098})
      ui::CreateWindow(dialog, {ui::ControlKind::Button, id, "", {}, true});
    d.Members()->m_hDriverDialog = dialog;
  }
  // The order matters. The hold goes first, since a held program would keep the wait below going
  // to its time limit; the process ends before the windows and the panel go; and the driver's
  // dialog member is cleared before that window is destroyed, so that it does not name a dead
  // window.
  void TearDown() override {
    Hold("shading.exe", false);
    PumpUntil([&] { return !d.Members()->m_MaintenanceProcess.Running(); });
    d.Members()->m_hDriverDialog = 0;
    ui::DestroyWindow(dialog);
    d.DeletePanelObject();
    ui::ClearMessageBoxes();
    LogTest::TearDown();
  }
  bool Enabled(int id) { return ui::IsWindowEnabled(ui::GetDlgItem(dialog, id)); }
  // A driver without a worker counts as closed, so this can be asked at any point of a run.
  bool DeviceOpen() { return d.Device().Worker() && d.Device().Worker()->IsOpen(); }
  // Counts the log lines that end with `text`. The end is compared because a line carries a prefix
  // before its message.
  size_t Traced(const std::string& text) {
    const auto lines = logtest::ReadLines(logtest::TempFolder() / "Ruva_Driver.LOG");
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
      // The length test comes first, since the subtraction would wrap around for a line shorter
      // than `text`.
      return line.size() >= text.size() && line.compare(line.size() - text.size(), text.size(), text) == 0;
    });
  }

  // gtest builds a new fixture for each test, so no state passes from one driver to the next. This
  // member is destroyed after TearDown, when the dialog and the panel object are already gone.
  CommandDriver d;
  ui::WindowId dialog = 0;
};

TEST(LocaleExportTest, SetLocaleEnableAnswersOne) { EXPECT_EQ(SetLocaleEnable(), 1); }

TEST(HelpContextTest, DialogNumbersMapToTheirContexts) {
  SDK_DRIVERC driver;
  // Several dialogs may share a context, such as 20 and 22 with 105 or 33 and 37 with 404. Numbers
  // without a help page, negative ones included, give 0, for which the viewer opens the contents
  // instead.
  const std::pair<int, int> cases[] = {
      {2, 102},  {4, 201},  {5, 202},  {6, 203},  {7, 103},  {8, 104},  {10, 101}, {12, 301},
      {13, 302}, {14, 107}, {15, 108}, {17, 106}, {20, 105}, {22, 105}, {25, 109}, {26, 111},
      {27, 112}, {28, 110}, {30, 401}, {35, 401}, {31, 402}, {32, 403}, {36, 403}, {33, 404},
      {37, 404}, {34, 405}, {0, 0},    {1, 0},    {3, 0},    {16, 0},   {23, 0},   {38, 0},
      {-17, 0}};
  for (auto [dialog, context] : cases) EXPECT_EQ(driver.GetHelpContext(dialog), context) << dialog;
}

TEST(DialogWindowTableTest, RegisteredWindowsAndTheirNumbers) {
  CDialogWindowTable table;
  // Zero is both "no window" and "no number": it cannot be registered, and looking up an unknown
  // window answers it.
  EXPECT_EQ(table.GetDialogId(0), 0);
  EXPECT_FALSE(table.Register(0, 4));
  EXPECT_TRUE(table.Register(11, 33));
  EXPECT_TRUE(table.Register(12, 37));
  EXPECT_EQ(table.GetDialogId(11), 33);
  EXPECT_EQ(table.GetDialogId(13), 0);
  EXPECT_EQ(table.GetWindow(37), 12u);
  table.Unregister(11);
  EXPECT_EQ(table.GetDialogId(11), 0);
  EXPECT_FALSE(table.IsOpen(33));
  // Window 12 still holds an entry after 11 has left, so kEntries - 1 further windows fill the
  // table exactly. They share the number 2, which shows that entries are kept by window and that a
  // number may repeat.
  for (ui::WindowId w = 100; w < 100 + CDialogWindowTable::kEntries - 1; ++w)
    EXPECT_TRUE(table.Register(w, 2));
  EXPECT_FALSE(table.Register(500, 2));  // full
}

// ------------------------------------------------------------------ help

class HelpTest : public HelpMaintenanceTest {
 protected:
  // The help file's name comes from the panel object, so the panel must be created before it is
  // read.
  void SetUp() override {
    HelpMaintenanceTest::SetUp();
    d.CreatePanelObject("VX2200A.DLG");
    helpFile = d.Members()->m_pTovPanel->HelpFile();
  }
  // Asks for help from the driver's dialog registered under `number` and
  // returns the help viewer's arguments.
  std::vector<std::string> HelpFrom(int number) {
    // The cases call this repeatedly with the same window, so registering it again has to replace
    // its former number.
    d.Members()->m_DialogWindows.Register(dialog, number);
    // The viewer records its run some time after the call returns. Waiting for the count to grow
    // keeps the arguments of an earlier request from being taken for this one's.
    const size_t before = Runs("pixhelp.exe").size();
    EXPECT_EQ(SDKHelpFunc(&d, dialog), 0);
    EXPECT_TRUE(PumpUntil([&] { return Runs("pixhelp.exe").size() > before; }));
    const auto runs = Runs("pixhelp.exe");
    // The EXPECT above does not leave the function when the viewer fails to start, so an empty
    // list must not reach back().
    return runs.empty() ? std::vector<std::string>{} : runs.back().arguments;
  }
  std::string helpFile;
};

TEST_F(HelpTest, HelpOpensAtTheContextOfTheDialog) {
  using Words = std::vector<std::string>;
  EXPECT_EQ(HelpFrom(10), (Words{"-context", "101", helpFile}));
  EXPECT_EQ(HelpFrom(37), (Words{"-context", "404", helpFile}));
  EXPECT_EQ(HelpFrom(22), (Words{"-context", "105", helpFile}));
  // The configure dialog has no context: the help file's contents.
  EXPECT_EQ(HelpFrom(3), (Words{"-finder", helpFile}));
}

TEST_F(HelpTest, TheBarcodeDialogUsesItsOwnFileWithTheNewerInterface) {
  using Words = std::vector<std::string>;
  d.Members()->m_dwBarcodeVersion = 1;
  EXPECT_EQ(HelpFrom(17), (Words{"-context", "106", helpFile}));
  d.Members()->m_dwBarcodeVersion = 2;
  // The barcode help is looked for beside the main help file: "a/b.hlp" would give
  // "a/barcode.hlp", and a name without a folder gives plain "barcode.hlp". The context stays 106
  // in both versions.
  const size_t cut = helpFile.find_last_of('/');
  const std::string barcode =
      cut == std::string::npos ? "barcode.hlp" : helpFile.substr(0, cut + 1) + "barcode.hlp";
  EXPECT_EQ(HelpFrom(17), (Words{"-context", "106", barcode}));
}

TEST_F(HelpTest, PropertySheetHelpFollowsThePageShown) {
  const ui::WindowId sheet = ui::CreateWindow(0, {ui::ControlKind::Window, 0, "Sheet", {}, true});
  const ui::WindowId page = ui::CreateWindow(sheet, {ui::ControlKind::Window, 0, "Page", {}, true});
  // The page is registered and the sheet is not, so help asked for on the sheet has to find the
  // number through its child: 31 gives context 402.
  d.Members()->m_DialogWindows.Register(page, 31);
  EXPECT_EQ(ShowPropertySheetHelp(&d, sheet), 0);
  ASSERT_TRUE(PumpUntil([&] { return !Runs("pixhelp.exe").empty(); }));
  EXPECT_EQ(Runs("pixhelp.exe").back().arguments,
            (std::vector<std::string>{"-context", "402", helpFile}));
  EXPECT_EQ(ShowPropertySheetHelp(nullptr, sheet), -1);
  ui::DestroyWindow(sheet);
}

TEST_F(HelpMaintenanceTest, HelpWithoutDriverOrPanelShowsNothing) {
  EXPECT_EQ(SDKHelpFunc(nullptr, dialog), -1);
  d.DeletePanelObject();
  ASSERT_EQ(d.Members()->m_pTovPanel, nullptr);
  d.Members()->m_DialogWindows.Register(dialog, 10);
  // With a driver but no panel the call still answers 0, unlike the null driver above; there is
  // just no help file to open.
  EXPECT_EQ(SDKHelpFunc(&d, dialog), 0);
  // A viewer would start in the background, so its absence means something only after a short
  // wait.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(Runs("pixhelp.exe").empty());
}

// ----------------------------------------------------------- maintenance

TEST_F(HelpMaintenanceTest, WithoutAnAdjustmentProgramTheBoxSaysSo) {
  // A plain SDK_DRIVERC has no program of its own to name. That case gets its own box text,
  // different from the one for a named program that fails to start.
  SDK_DRIVERC generic;
  generic.Device().Open("STI - 0000");
  // The state before the call is kept for comparison because the point is that a refusal leaves
  // the device as it was, whether or not it opened here.
  const bool open = generic.Device().Worker() && generic.Device().Worker()->IsOpen();
  EXPECT_EQ(SDKMaintenanceFunc(&generic, dialog), kRefused);
  EXPECT_EQ(generic.Device().Worker() && generic.Device().Worker()->IsOpen(), open);
  const auto boxes = ui::ShownMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "No scanner adjustment available.");
  EXPECT_EQ(boxes[0].caption, "Scanner Adjustment");
  EXPECT_EQ(boxes[0].owner, dialog);
  EXPECT_EQ(boxes[0].style.icon, ui::Icon::Warning);
  EXPECT_EQ(boxes[0].style.buttons, ui::Buttons::Ok);
  EXPECT_FALSE(generic.Members()->m_bKitBusy);
  EXPECT_EQ(SDKMaintenanceFunc(nullptr, dialog), kRefused);
}

TEST_F(HelpMaintenanceTest, TheProgramRunsWatchedAndTheDriverComesBackAfterIt) {
  // The model's own program and arguments, in a program-files folder
  // where the staged program stands under this test program's module name.
  vxtest::ScratchDir programFiles;
  vstest::SetProgramFilesDir(platform::RegValue::FromString(programFiles.path().string()));
  const fs::path folder = programFiles.path() / "Torvi Electronics" / vstest::DriverModuleName();
  fs::create_directories(folder);
  fs::create_symlink(DriverFolder() / "shading.exe", folder / "shading.exe");
  // The model supplies the real command line, while `d` runs it, because `d` is the driver with
  // the open device and the dialog that the checks below look at.
  RuvaDriverC model;
  char program[260], arguments[64];
  ASSERT_NE(model.MaintenanceCommand(program, sizeof program, arguments, sizeof arguments),
            nullptr);
  d.program = program;
  d.arguments = arguments;
  // A window other than the dialog is in front at the start, so the test can see that the start
  // remembers it and the end brings it back.
  const ui::WindowId front = ui::CreateWindow(0, {ui::ControlKind::Window, 0, "Front", {}, true});
  ui::SetForegroundWindow(front);
  ASSERT_TRUE(DeviceOpen());

  // The hold is set before the start; otherwise the program could end before the checks of the
  // running state.
  Hold("shading.exe", true);
  ASSERT_EQ(SDKMaintenanceFunc(&d, dialog), 0);
  DriverMembersC& m = *d.Members();
  EXPECT_TRUE(m.m_bKitBusy);
  EXPECT_TRUE(m.m_MaintenanceProcess.Running());
  EXPECT_EQ(m.m_hMaintenanceFocus, front);
  EXPECT_EQ(d.DisableTimer.GetLong(0), 1);
  for (int id : {1, 2, 1098}) EXPECT_FALSE(Enabled(id)) << id;
  // The device is given up, so that the program can take it.
  EXPECT_FALSE(DeviceOpen());
  ASSERT_TRUE(PumpUntil([&] { return !Runs("shading.exe").empty(); }));
  const StandInRun run = Runs("shading.exe").front();
  EXPECT_EQ(run.arguments, (std::vector<std::string>{"-card", "0", "-target", "0", "-lang", "1033",
                                                     "-ignore_multiple"}));
  // The program runs in the folder it was found in, which here is the scratch folder with the link
  // and not the staged one.
  EXPECT_EQ(fs::path(run.cwd), folder);

  // A second start while it runs is refused at once, without a box.
  EXPECT_EQ(SDKMaintenanceFunc(&d, dialog), kRefused);
  EXPECT_TRUE(ui::ShownMessageBoxes().empty());
  // The watch keeps polling while the program runs.
  ASSERT_TRUE(PumpUntil([&] { return Traced("CheckMaintenanceAppProc") >= 2; }));
  // A poll that finds the program alive must leave the busy state alone.
  EXPECT_TRUE(m.m_bKitBusy);

  // The foreground is moved away from `front`, so that finding `front` there at the end proves it
  // was restored.
  ui::SetForegroundWindow(dialog);
  Hold("shading.exe", false);
  ASSERT_TRUE(PumpUntil([&] { return !m.m_bKitBusy; }));
  EXPECT_FALSE(m.m_MaintenanceProcess.Running());
  EXPECT_EQ(d.DisableTimer.GetLong(0), 0);
  for (int id : {1, 2, 1098}) EXPECT_TRUE(Enabled(id)) << id;
  EXPECT_TRUE(DeviceOpen());
  EXPECT_EQ(ui::GetForegroundWindow(), front);
  // One timer and one change to each panel state over the whole test: the refused second start
  // added none of its own.
  EXPECT_EQ(Traced("SDKMaintenanceFunc: timer id = 1"), 1u);
  EXPECT_EQ(Traced("SetPanelState(0x00000008)"), 1u);
  EXPECT_EQ(Traced("SetPanelState(0x00000001)"), 1u);
  EXPECT_EQ(Runs("shading.exe").size(), 1u);
  ui::DestroyWindow(front);
}

TEST_F(HelpMaintenanceTest, TheArgumentTextNeverReachesAShell) {
  d.program = (DriverFolder() / "shading.exe").string();
  // Quotes group "two words" and the rest is split at spaces, giving five arguments. A shell would
  // instead run touch and id and expand the star.
  d.arguments = "\"two words\" $(touch x);y `id` *";
  ASSERT_EQ(SDKMaintenanceFunc(&d, dialog), 0);
  ASSERT_TRUE(PumpUntil([&] { return !d.Members()->m_bKitBusy; }));
  ASSERT_EQ(Runs("shading.exe").size(), 1u);
  EXPECT_EQ(Runs("shading.exe")[0].arguments,
            (std::vector<std::string>{"two words", "$(touch", "x);y", "`id`", "*"}));
  // A shell started in the program's folder would have created this file through "touch x".
  EXPECT_FALSE(fs::exists(DriverFolder() / "x"));
}

TEST_F(HelpMaintenanceTest, AProgramThatCannotStartGivesTheDeviceBack) {
  const std::string cases[] = {
      "shading.exe",  // no folder: the path is its own working folder
      (DriverFolder() / "missing.exe").string(),
  };
  for (const std::string& program : cases) {
    // Cleared on each pass, so that the single box counted below belongs to this program.
    ui::ClearMessageBoxes();
    d.program = program;
    EXPECT_EQ(SDKMaintenanceFunc(&d, dialog), kRefused) << program;
    EXPECT_TRUE(DeviceOpen()) << program;
    EXPECT_FALSE(d.Members()->m_bKitBusy) << program;
    EXPECT_FALSE(d.Members()->m_MaintenanceProcess.Running()) << program;
    const auto boxes = ui::ShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u) << program;
    EXPECT_EQ(boxes[0].text, "Could not execute scanner adjustment.");
    EXPECT_EQ(boxes[0].caption, "Scanner Adjustment");
  }
  EXPECT_TRUE(Runs("shading.exe").empty());
}

TEST_F(HelpMaintenanceTest, ABusyDriverStartsNothing) {
  d.program = (DriverFolder() / "shading.exe").string();
  // The refusal has to come before anything is touched: the device stays open and no box appears.
  d.Members()->m_bKitBusy = 1;  // a scan runs
  EXPECT_EQ(SDKMaintenanceFunc(&d, dialog), kRefused);
  EXPECT_TRUE(DeviceOpen());
  EXPECT_TRUE(ui::ShownMessageBoxes().empty());
  d.Members()->m_bKitBusy = 0;
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(Runs("shading.exe").empty());
}

TEST_F(HelpMaintenanceTest, ADriverThatGoesWhileWatchedEndsTheWatch) {
  // Held on the heap, so that the driver can be destroyed in the middle of the test while its
  // program is still held.
  auto other = std::make_unique<CommandDriver>();
  other->program = (DriverFolder() / "shading.exe").string();
  Hold("shading.exe", true);
  ASSERT_EQ(SDKMaintenanceFunc(other.get(), 0), 0);
  // Started and recorded before the driver goes: a run still starting as
  // the test ends would write into the test's home after its removal.
  EXPECT_TRUE(PumpUntil([&] { return !Runs("shading.exe").empty(); }));
  other.reset();
  // Further ticks find nothing to watch.
  const auto until = Clock::now() + std::chrono::milliseconds(30);
  // The condition is just that 30 ms have passed, so this pumps messages for that long. A timer
  // still tied to the destroyed driver would fire here.
  PumpUntil([&] { return Clock::now() > until; });
  Hold("shading.exe", false);
}

}  // namespace
