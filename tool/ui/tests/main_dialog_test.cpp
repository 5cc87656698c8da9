// The main dialog on the emulated scanner: its buttons by level, the
// information line, the keys, the system menu, Close and Escape, and the
// jobs' handlers with doubles in the job table.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "Scanner/Profile.h"
#include "platform/registry.h"
#include "sti/device_pages.h"
#include "tests/scanner_fixture.h"
#include "test_support.h"
#include "ui/Login.h"
#include "ui/MainDialog.h"
#include "ui/Resources.h"
#include "ui/application.h"
#include "ui/controls.h"
#include "ui/messagebox.h"
#include "ui/testing.h"

namespace {

using ui::DialogScript;

// Runs the main dialog on an emulated scanner and checks what a level shows and which jobs the
// buttons, keys and menu start. The fixture's Run opens the dialog modally with a level and a set
// of jobs, and lets a script act on the window meanwhile; the scripts end by closing it, which
// lets the modal call return. JobLog supplies jobs that write down their arguments as text, so a
// click is checked by comparing the lines taken from the log. The scanner belongs to the fixture
// and is shared by the runs of a test, so a setting changed on it carries over to the next run.
const std::vector<int> kLevelOneButtons = {kIdcAllAdjustment, kIdcRegistration, kIdcLightAdjustment,
                                           kIdcDocumentSensor, kIdcFirmLoad, kIdcClose, kIdcAbout,
                                           kIdcDconCheck, kIdcCheckDevice, kIdcCounter};
// These controls exist at the service level too, but hidden; the tests can therefore look them up
// at both levels and compare visibility alone.
const std::vector<int> kAdministratorButtons = {kIdcTest, kIdcTestScan, kIdcCmosMonitor, kIdcAdcon,
                                                kIdcHardware, kIdcInfrared, kIdcLightByPlate, kIdcBoardCheck};
// Controls that are in the window but stay hidden and disabled at both tested levels.
const std::vector<int> kNeverShown = {kIdcInitialize, kIdcClear, kIdcImprintRegistration, kIdcSleepMode,
                                      kIdcAnapro, kIdcDfdAdjustment, kIdcSerialNo};

// Sorted, so that the result can be compared without relying on the registry's order. A key that
// cannot be opened gives an empty list, the same as a key without values.
std::vector<std::string> ScannerValues() {
  std::vector<std::string> names;
  platform::RegKey k;
  if (platform::RegKey::Open(platform::Hive::CurrentUser, GetProfileKey() + "\\Scanner", false, k) !=
      platform::RegStatus::Ok)
    return names;
  names = k.ValueNames();
  std::sort(names.begin(), names.end());
  return names;
}

// The jobs as doubles that write down what they were asked.
struct JobLog {
  std::mutex mutex;
  std::vector<std::string> calls;
  bool registrationOk = true;
  bool lightOk = true;
  void Add(std::string s) {
    std::lock_guard<std::mutex> lock(mutex);
    calls.push_back(std::move(s));
  }
  // The jobs keep a pointer to this object, so it has to outlive the dialog that uses them. The
  // flags are read when a job is called, not when the table is made. Jobs without a double stay
  // unset, and the dialog disables their buttons.
  MainJobs Jobs() {
    MainJobs jobs;
    jobs.registration = [this](int job) {
      Add("registration " + std::to_string(job));
      return registrationOk;
    };
    jobs.lightMeasure = [this](const std::string& message, bool blink, int mode) {
      Add("light [" + message + "] blink=" + std::to_string(blink) + " mode=" + std::to_string(mode));
      return lightOk;
    };
    jobs.deviceArrival = [this](const std::string& message) { Add("arrival [" + message + "]"); };
    jobs.documentSensor = [this] { Add("document sensor"); };
    for (int id : {kIdcAbout, kIdcCounter, kIdcFirmLoad, kIdcBoardCheck})
      jobs.dialogs[id] = [this, id] { Add("dialog " + std::to_string(id)); };
    return jobs;
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(mutex);
    return calls.size();
  }
  // Moving the list out leaves it empty, so each call returns just what was added since the one
  // before.
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> lock(mutex);
    return std::move(calls);
  }
};

class MainDialog : public tooltest::ConnectedScanner {
 protected:
  void SetUp() override {
    tooltest::ConnectedScanner::SetUp();
    // Boxes are recorded outside the fixture, so those of an earlier test would otherwise still be
    // in the list.
    ui::ClearMessageBoxes();
  }
  // Runs the dialog at `level` while `script` acts on its window.
  int32_t Run(int32_t level, MainJobs jobs, const std::function<void(DialogScript&, ui::WindowId)>& script) {
    CRuvaToolDlg dialog(scanner_, level, std::move(jobs));
    // The main dialog is recognised by its information line control; the script starts once that
    // window is there.
    return DialogScript::Run([&] { return static_cast<int32_t>(dialog.RunModal()); },
                             [&](DialogScript& s) { script(s, s.WaitForWindowWith(kIdcInfo, "main dialog")); });
  }
  // The key may still be waiting when this returns. A test that needs its effect has to wait for
  // it, or click a button afterwards, since a click returns after it has been handled.
  static void Press(ui::WindowId w, const char* key) { ASSERT_TRUE(ui::PressKey(w, *ui::ParseKey(key))) << key; }
  ui::Application app_{"2200ATool"};
};

// Runs with an empty job table: the buttons are disabled then, but a missing job must not hide
// them.
TEST_F(MainDialog, EachLevelShowsItsButtonsAndNeverTheUnusedOnes) {
  for (int32_t level : {kLevelService, kLevelAdministrator}) {
    Run(level, {}, [&](DialogScript&, ui::WindowId w) {
      for (int id : kLevelOneButtons) EXPECT_TRUE(ui::IsWindowVisible(DialogScript::Control(w, id))) << id;
      for (int id : kAdministratorButtons)
        EXPECT_EQ(ui::IsWindowVisible(DialogScript::Control(w, id)), level == kLevelAdministrator) << id;
      for (int id : kNeverShown) {
        EXPECT_FALSE(ui::IsWindowVisible(DialogScript::Control(w, id))) << id;
        EXPECT_FALSE(ui::IsWindowEnabled(DialogScript::Control(w, id))) << id;
      }
      EXPECT_EQ(ui::GetWindowText(w), "2200Tool");
      const std::vector<std::string> problems = ui::CheckDialog(w);
      for (const std::string& p : problems) ADD_FAILURE() << level << ": " << p;
      Press(w, "Escape");
    });
  }
}

// The line is the identification, eight blanks and the serial number with its label.
TEST_F(MainDialog, TheInformationLineHoldsTheIdentificationAndTheSerialNumber) {
  const std::string serial = scanner_.GetSerialNumber();
  ASSERT_FALSE(serial.empty());
  const std::string identification = scanner_.GetIdentification();
  ASSERT_EQ(identification.size(), 28u);
  const uint32_t count = scanner_.GetPaperSupplyCount();
  Run(kLevelService, {}, [&](DialogScript&, ui::WindowId w) {
    EXPECT_EQ(ui::GetWindowText(DialogScript::Control(w, kIdcInfo)),
              identification + "        Serial No : " + serial);
    EXPECT_EQ(ui::GetWindowText(DialogScript::Control(w, kIdcCount)), std::to_string(count));
    Press(w, "Escape");
  });
  // A serial number made of zero bytes counts as none: the label and the blanks go as well, and
  // the identification stands alone.
  scanner_.SetSerialNumber(std::string(sti::kSerialLength, '\0'));
  Run(kLevelService, {}, [&](DialogScript&, ui::WindowId w) {
    EXPECT_EQ(ui::GetWindowText(DialogScript::Control(w, kIdcInfo)), identification);
    Press(w, "Escape");
  });
}

// A job that is not set leaves its button visible but disabled, with a tool tip that gives the
// reason. Close needs no job and so stays enabled without a tip.
TEST_F(MainDialog, AButtonWhoseJobIsNotBuiltIsDisabledSaysWhyAndItsKeyDoesNothing) {
  Run(kLevelAdministrator, {}, [&](DialogScript&, ui::WindowId w) {
    for (int id : {kIdcAllAdjustment, kIdcRegistration, kIdcAbout, kIdcCounter, kIdcBoardCheck, kIdcTest}) {
      const ui::WindowId button = DialogScript::Control(w, id);
      EXPECT_FALSE(ui::IsWindowEnabled(button)) << id;
      EXPECT_EQ(ui::GetToolTip(button), CRuvaToolDlg::MissingText(id)) << id;
      EXPECT_NE(ui::GetToolTip(button).find("Not in this build yet"), std::string::npos) << id;
    }
    EXPECT_TRUE(ui::IsWindowEnabled(DialogScript::Control(w, kIdcClose)));
    EXPECT_EQ(ui::GetToolTip(DialogScript::Control(w, kIdcClose)), "");
    Press(w, "Escape");
  });
  JobLog log;
  MainJobs partial = log.Jobs();
  // All Adjustment begins with the registration, so removing that one job disables both, while
  // Light Adjustment keeps its own job and stays enabled.
  partial.registration = nullptr;
  Run(kLevelService, partial, [&](DialogScript&, ui::WindowId w) {
    EXPECT_FALSE(ui::IsWindowEnabled(DialogScript::Control(w, kIdcAllAdjustment)));
    EXPECT_TRUE(ui::IsWindowEnabled(DialogScript::Control(w, kIdcLightAdjustment)));
    // The keypad key belongs to the disabled All Adjustment. The click that follows is handled
    // after it, so a log with just the counter's line proves that the key started nothing.
    Press(w, "Numpad1");
    DialogScript::Click(DialogScript::Control(w, kIdcCounter));
    EXPECT_EQ(log.Take(), std::vector<std::string>{"dialog " + std::to_string(kIdcCounter)});
    Press(w, "Escape");
  });
  Run(kLevelService, log.Jobs(), [&](DialogScript&, ui::WindowId w) {
    for (int id : kLevelOneButtons) {
      // Jobs() has no double for these two, so they are the ones expected to be disabled.
      const bool built = id != kIdcDconCheck && id != kIdcCheckDevice;
      EXPECT_EQ(ui::IsWindowEnabled(DialogScript::Control(w, id)), built) << id;
    }
    Press(w, "Escape");
  });
}

// The calls are those of a single run; "completed" tells whether the run ends with a message box.
struct SequenceCase {
  const char* name;
  int32_t level;
  bool registrationOk, lightOk;
  std::vector<std::string> calls;
  bool completed;
};

// Each run is registration, light, arrival, document sensor. If the registration fails, one call
// is logged; if the light step fails, two, and the arrival and sensor steps are left out. The
// administrator gets the same four calls as the service level but no closing box.
TEST_F(MainDialog, AllAdjustmentRunsItsStepsInOrderAndStopsAtTheFirstThatFails) {
  // As the second numbered job, the light step puts "No.2" and an empty line before the message it
  // shows when started alone.
  const std::string light2 = "light [No.2\n\nWait!\nA minute to complete for Light Adjustment.] blink=1 mode=0";
  const std::string arrival = "arrival [Wait!\nA little more.]";
  const SequenceCase cases[] = {
      {"service", kLevelService, true, true, {"registration 1", light2, arrival, "document sensor"}, true},
      {"administrator", kLevelAdministrator, true, true, {"registration 1", light2, arrival, "document sensor"}, false},
      {"registration fails", kLevelService, false, true, {"registration 1"}, false},
      {"light fails", kLevelService, true, false, {"registration 1", light2}, false},
  };
  for (const SequenceCase& c : cases) {
    JobLog log;
    log.registrationOk = c.registrationOk;
    log.lightOk = c.lightOk;
    std::vector<ui::MessageBoxRecord> boxes;
    Run(c.level, log.Jobs(), [&](DialogScript& s, ui::WindowId w) {
      DialogScript::Click(DialogScript::Control(w, kIdcAllAdjustment));
      EXPECT_EQ(log.Take(), c.calls) << c.name;
      // A second run numbers its jobs from 1 again.
      DialogScript::Click(DialogScript::Control(w, kIdcAllAdjustment));
      EXPECT_EQ(log.Take(), c.calls) << c.name;
      boxes = s.NewBoxes();
      Press(w, "Escape");
    });
    // The sequence ran twice in one dialog, so a completed case has two boxes.
    ASSERT_EQ(boxes.size(), c.completed ? 2u : 0u) << c.name;
    for (const ui::MessageBoxRecord& box : boxes) {
      EXPECT_EQ(box.text, "Completed");
      EXPECT_EQ(box.caption, "2200ATool");
      EXPECT_EQ(box.style.buttons, ui::Buttons::Ok);
    }
  }
}

// Started from its own button, the registration gets 0 as its job number and the light message
// loses its "No." line. Light by plate calls the same job with mode 1, no message and no blinking,
// and no arrival step follows it. The administrator level is needed because two of these buttons
// are hidden otherwise.
TEST_F(MainDialog, AJobStartedAloneHasNoNumber) {
  JobLog log;
  Run(kLevelAdministrator, log.Jobs(), [&](DialogScript&, ui::WindowId w) {
    DialogScript::Click(DialogScript::Control(w, kIdcRegistration));
    DialogScript::Click(DialogScript::Control(w, kIdcLightAdjustment));
    DialogScript::Click(DialogScript::Control(w, kIdcLightByPlate));
    DialogScript::Click(DialogScript::Control(w, kIdcDocumentSensor));
    DialogScript::Click(DialogScript::Control(w, kIdcCounter));
    DialogScript::Click(DialogScript::Control(w, kIdcBoardCheck));
    Press(w, "Escape");
  });
  EXPECT_EQ(log.Take(), (std::vector<std::string>{
                            "registration 0",
                            "light [Wait!\nA minute to complete for Light Adjustment.] blink=1 mode=0",
                            "arrival [Wait!\nA little more.]",
                            "light [] blink=0 mode=1",
                            "document sensor",
                            "dialog " + std::to_string(kIdcCounter),
                            "dialog " + std::to_string(kIdcBoardCheck),
                        }));
  EXPECT_TRUE(ui::ShownMessageBoxes().empty());
}

TEST_F(MainDialog, KeypadOneStartsAllAdjustmentTwoDoesNothingAndCtrlNineCloses) {
  JobLog log;
  const int32_t result = Run(kLevelAdministrator, log.Jobs(), [&](DialogScript&, ui::WindowId w) {
    Press(w, "Numpad1");
    // Waits for all four steps before the list is taken; otherwise later steps would turn up in
    // the next Take and spoil its comparison.
    EXPECT_TRUE(vxtest::WaitUntil([&] { return log.Count() == 4; }));
    EXPECT_EQ(log.Take().front(), "registration 1");
    for (const char* key : {"Numpad2", "Numpad3", "Numpad7", "Numpad9"}) Press(w, key);
    // The keys are handled in order before the click, which returns once handled.
    DialogScript::Click(DialogScript::Control(w, kIdcRegistration));
    EXPECT_EQ(log.Take(), std::vector<std::string>{"registration 0"});
    EXPECT_TRUE(ui::IsWindowVisible(w));
    Press(w, "Ctrl+Numpad9");
  });
  EXPECT_EQ(result, ui::kIdCancel);
}

// The menu must end with a separator and then the About entry. Choosing that entry has to start
// the same job as the About button, which is why the logged id is the button's and not the menu's.
TEST_F(MainDialog, TheSystemMenuHoldsAboutWhichOpensTheAboutDialog) {
  JobLog log;
  Run(kLevelService, log.Jobs(), [&](DialogScript&, ui::WindowId w) {
    const std::vector<ui::MenuEntry> menu = ui::GetSystemMenu(w);
    ASSERT_GE(menu.size(), 2u);
    EXPECT_EQ(menu[menu.size() - 2], (ui::MenuEntry{0, ""}));
    EXPECT_EQ(menu.back(), (ui::MenuEntry{kIdmAbout, "&About Service Tool..."}));
    EXPECT_TRUE(ui::ChooseSystemMenu(w, kIdmAbout));
    // The menu choice may be handled later, so the log is polled before it is read.
    EXPECT_TRUE(vxtest::WaitUntil([&] { return log.Count() > 0; }));
    EXPECT_EQ(log.Take(), std::vector<std::string>{"dialog " + std::to_string(kIdcAbout)});
    // Every device change is answered TRUE.
    EXPECT_EQ(ui::SendMessage(w, ui::kMsgDeviceChange, ui::kDeviceNodesChanged, 0), 1);
    EXPECT_EQ(ui::SendMessage(w, ui::kMsgDeviceChange, ui::kDeviceArrival, 0), 1);
    EXPECT_EQ(ui::GetIconName(ui::GetWindowIcon(w, true)), kIconTool);
    const ui::Image icon = ui::FindImage(kIconTool);
    EXPECT_EQ(icon.width, 32);
    EXPECT_EQ(icon.height, 32);
    EXPECT_GT(std::count(icon.pixels.begin(), icon.pixels.end(), 0x30C030u), 0);
    // One icon serves both sizes, so the two queries must return the same handle.
    EXPECT_EQ(ui::GetWindowIcon(w, true), ui::GetWindowIcon(w, false));
    Press(w, "Escape");
  });
}

// The scanner keeps its changed resolution through both runs; what differs is how the dialog is
// closed. After Escape even the later save at exit writes nothing. After Close the values are
// there at once, with 300 stored as the resolution.
TEST_F(MainDialog, CloseSavesTheChangedScanSettingsAndEscapeDoesNot) {
  scanner_.SetResolution(300);
  Run(kLevelService, {}, [&](DialogScript&, ui::WindowId w) { Press(w, "Escape"); });
  scanner_.ProfileOptions(0);  // the application's save at exit
  EXPECT_TRUE(ScannerValues().empty());
  Run(kLevelService, {}, [&](DialogScript&, ui::WindowId w) {
    DialogScript::Click(DialogScript::Control(w, kIdcClose));
  });
  // The resolution sets the largest window too.
  EXPECT_EQ(ScannerValues(), (std::vector<std::string>{"Window Length Default", "Window Width Default",
                                                        "XResolution", "YResolution"}));
  EXPECT_EQ(GetProfileInt("Scanner", "XResolution", 0), 300);
}

}  // namespace
