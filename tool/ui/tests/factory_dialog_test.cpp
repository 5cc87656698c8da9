// The factory dialog on the emulated scanner: its layout, the lamps that
// follow what the operator holds, the keypad, All Adjustment with its mark,
// the motor check, and the hand-over to another program and back; and the
// reading thread behind the lamps on its own.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "Scanner/CmdError.h"
#include "Scanner/LocText.h"
#include "Scanner/Profile.h"
#include "devsim/device.h"
#include "tests/scanner_fixture.h"
#include "test_support.h"
#include "ui/FactoryDialog.h"
#include "ui/PanelResources.h"
#include "ui/Resources.h"
#include "ui/SensorWordMonitor.h"
#include "ui/application.h"
#include "ui/controls.h"
#include "ui/filedialog.h"
#include "ui/input.h"
#include "ui/messagebox.h"
#include "ui/paint.h"
#include "ui/testing.h"

namespace factory_dialog_test {

namespace fs = std::filesystem;
using devsim::PanelElement;
using tooltest::Sent;
using ui::DialogScript;

constexpr uint8_t kSensorStateCode = 0x52;
constexpr uint8_t kInquiryCode = 0x12;

// The jobs shared with the main dialog, as doubles that write down what
// they were asked.
struct JobLog {
  std::mutex mutex;
  std::vector<std::string> calls;
  bool registrationOk = true;
  bool lightOk = true;
  std::function<void()> duringRegistration;
  void Add(std::string s) {
    std::lock_guard<std::mutex> lock(mutex);
    calls.push_back(std::move(s));
  }
  MainJobs Jobs() {
    MainJobs jobs;
    jobs.registration = [this](int job) {
      Add("registration " + std::to_string(job));
      if (duringRegistration) duringRegistration();
      return registrationOk;
    };
    jobs.lightMeasure = [this](const std::string& message, bool blink, int mode) {
      Add("light [" + message + "] blink=" + std::to_string(blink) + " mode=" + std::to_string(mode));
      return lightOk;
    };
    jobs.deviceArrival = [this](const std::string& message) { Add("arrival [" + message + "]"); };
    jobs.documentSensor = [this] { Add("document sensor"); };
    return jobs;
  }
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> lock(mutex);
    return std::move(calls);
  }
};

bool SensorReads(const std::vector<Sent>& sent) {
  for (const Sent& s : sent)
    if (s.cdb.size() > 2 && s.cdb[0] == 0xFF && s.cdb[2] == kSensorStateCode) return true;
  return false;
}

class FactoryDialog : public tooltest::ConnectedScanner {
 protected:
  void SetUp() override {
    tooltest::ConnectedScanner::SetUp();
    ui::ClearMessageBoxes();
    ui::ClearFileDialogs();
  }
  void TearDown() override {
    Emulator().Hold(PanelElement::Idle);
    Emulator().SetHardwareFault(devsim::HardwareFault::None);
    tooltest::ConnectedScanner::TearDown();
  }
  // Runs the dialog while `script` acts on its window; the script ends it
  // with keypad 9.
  int32_t Run(MainJobs jobs, const std::function<void(DialogScript&, ui::WindowId)>& script) {
    CFactoryRUToolDlg dialog(scanner_, std::move(jobs));
    const int32_t result = DialogScript::Run([&] { return static_cast<int32_t>(dialog.RunModal()); },
                                             [&](DialogScript& s) {
                                               const ui::WindowId w = s.WaitForWindowWith(kIdcLampStart, "factory dialog");
                                               script(s, w);
                                               Press(w, "Numpad9");
                                             });
    return result;
  }
  static void Press(ui::WindowId w, const char* key) { ASSERT_TRUE(ui::PressKey(w, *ui::ParseKey(key))) << key; }
  // The picture a key lamp holds, as pixels.
  static std::vector<uint32_t> KeyPicture(ui::WindowId lamp) {
    const auto bitmap = static_cast<ui::GdiObject>(ui::SendMessage(lamp, ui::kMsgGetImage, ui::kImageBitmap, 0));
    return ui::GetBitmapPixels(bitmap).pixels;
  }
  // Waits until the lamp shows the picture.
  static bool LampShows(ui::WindowId w, int id, int picture) {
    const ui::WindowId lamp = DialogScript::Control(w, id);
    if (id == kIdcLampDoor || id == kIdcLampFeed)
      return vxtest::WaitUntil([&] { return ui::GetImage(lamp) == ui::ResourceName(picture); });
    const std::vector<uint32_t> expected = PanelBitmap(picture).pixels;
    return vxtest::WaitUntil([&] { return KeyPicture(lamp) == expected; });
  }
  static bool MarkShown(ui::WindowId w, int id) {
    const ui::WindowId mark = DialogScript::Control(w, id);
    return ui::IsWindowVisible(mark) && ui::IsWindowEnabled(mark);
  }
  ui::Application app_{"2200ATool"};
};

struct Lamp {
  PanelElement element;
  int control;
  int lit;
  int unlit;
};
const Lamp kLamps[] = {
    {PanelElement::Start, kIdcLampStart, kIdbStartLit, kIdbStartUnlit},
    {PanelElement::Stop, kIdcLampStop, kIdbStopLit, kIdbStopUnlit},
    {PanelElement::Down, kIdcLampDown, kIdbDownLit, kIdbDownUnlit},
    {PanelElement::Up, kIdcLampUp, kIdbUpLit, kIdbUpUnlit},
    {PanelElement::Door, kIdcLampDoor, kIdbDoorLit, kIdbDoorUnlit},
};

TEST_F(FactoryDialog, ShowsTheScannerWithItsMarksHiddenAndPassesTheDialogCheck) {
  const std::string serial = scanner_.GetSerialNumber();
  ASSERT_FALSE(serial.empty());
  const int32_t result = Run({}, [&](DialogScript&, ui::WindowId w) {
    EXPECT_EQ(ui::GetWindowText(w), "RuvaTool");
    EXPECT_EQ(ui::Application::Current()->mainWindow(), w);
    for (const std::string& p : ui::CheckDialog(w)) ADD_FAILURE() << p;
    EXPECT_EQ(ui::GetWindowText(DialogScript::Control(w, kIdcFactoryInfo)),
              scanner_.GetIdentification() + "        Serial No : " + serial);
    for (int id : {kIdcAllAdjustmentMark, kIdcMotorMark}) {
      EXPECT_FALSE(ui::IsWindowVisible(DialogScript::Control(w, id))) << id;
      EXPECT_FALSE(ui::IsWindowEnabled(DialogScript::Control(w, id))) << id;
    }
    for (int id : {kIdcFactoryAllAdjustment, kIdcFactoryMotor, kIdcGoToApplication, kIdcSelectApp, ui::kIdCancel})
      EXPECT_TRUE(ui::GetStyle(DialogScript::Control(w, id)) & ui::kStyleButtonLeft) << id;
    // Each picture fits its control at the template's own font.
    for (const Lamp& lamp : kLamps) {
      const ui::Rect r = ui::GetWindowRect(DialogScript::Control(w, lamp.control)).value_or(ui::Rect{});
      for (int picture : {lamp.lit, lamp.unlit}) {
        EXPECT_LE(PanelBitmap(picture).width, r.Width()) << picture;
        EXPECT_LE(PanelBitmap(picture).height, r.Height()) << picture;
      }
    }
  });
  EXPECT_EQ(result, ui::kIdCancel);
}

TEST_F(FactoryDialog, EachLampLightsWhileItsElementIsHeldAndGoesOutAfter) {
  Run({}, [&](DialogScript&, ui::WindowId w) {
    for (const Lamp& held : kLamps) {
      Emulator().Hold(held.element);
      for (const Lamp& lamp : kLamps)
        EXPECT_TRUE(LampShows(w, lamp.control, &lamp == &held ? lamp.lit : lamp.unlit)) << lamp.control;
      Emulator().Hold(PanelElement::Idle);
      EXPECT_TRUE(LampShows(w, held.control, held.unlit)) << held.control;
    }
    // The feed lamp follows the hopper sensor, lit while it is covered.
    Emulator().Hold(PanelElement::Feed);
    EXPECT_TRUE(LampShows(w, kIdcLampFeed, kIdbFeedLit));
  });
}

TEST_F(FactoryDialog, EnterAndEscapeDoNothingAndKeypadNineCloses) {
  const int32_t result = Run({}, [&](DialogScript&, ui::WindowId w) {
    for (const char* key : {"Enter", "Escape"}) Press(w, key);
    // A key is handled in order: the one after them finds the dialog open.
    Press(w, "Numpad9");
  });
  EXPECT_EQ(result, ui::kIdCancel);
}

TEST_F(FactoryDialog, AllAdjustmentRunsItsStepsInOrderWithTheLampsStillAndShowsItsMark) {
  scanner_.ResetCounters();
  const Sent resetWrite = scanner_.TakeSent().back();
  JobLog log;
  bool readDuringSequence = true;
  log.duringRegistration = [&] { scanner_.TakeSent(); };
  MainJobs jobs = log.Jobs();
  auto document = jobs.documentSensor;
  jobs.documentSensor = [&, document] {
    readDuringSequence = SensorReads(scanner_.TakeSent());
    document();
  };
  std::vector<Sent> afterwards;
  Run(jobs, [&](DialogScript&, ui::WindowId w) {
    Press(w, "Numpad1");
    EXPECT_TRUE(vxtest::WaitUntil([&] { return MarkShown(w, kIdcAllAdjustmentMark); }));
    EXPECT_FALSE(MarkShown(w, kIdcMotorMark));
    afterwards = scanner_.TakeSent();
    // The lamps follow the keys again.
    Emulator().Hold(PanelElement::Stop);
    EXPECT_TRUE(LampShows(w, kIdcLampStop, kIdbStopLit));
  });
  EXPECT_EQ(log.Take(), (std::vector<std::string>{
                            "registration 1",
                            "light [No.2\n\nWait!\nA minute to complete for Light Adjustment.] blink=1 mode=0",
                            "arrival [Wait!\nA little more.]",
                            "document sensor",
                        }));
  EXPECT_FALSE(readDuringSequence);
  // The counters were reset last, through the progress dialog.
  bool reset = false;
  for (const Sent& s : afterwards) reset = reset || (s.cdb == resetWrite.cdb && s.data == resetWrite.data);
  EXPECT_TRUE(reset);
  EXPECT_TRUE(ui::ShownMessageBoxes().empty());
}

TEST_F(FactoryDialog, AFailedStepEndsAllAdjustmentWithTheLampsStillAndNoMarkAndTheNextStartsAtOne) {
  struct Case {
    bool registrationOk;
    bool lightOk;
    size_t calls;
  };
  const Case cases[] = {{false, true, 1}, {true, false, 2}};
  for (const Case& c : cases) {
    JobLog log;
    log.registrationOk = c.registrationOk;
    log.lightOk = c.lightOk;
    Run(log.Jobs(), [&](DialogScript&, ui::WindowId w) {
      Press(w, "Numpad1");
      std::vector<std::string> calls;
      ASSERT_TRUE(vxtest::WaitUntil([&] {
        std::vector<std::string> more = log.Take();
        calls.insert(calls.end(), more.begin(), more.end());
        return calls.size() == c.calls;
      }));
      // The motor check comes after the failed sequence; its window comes
      // and goes while the operator holds the start key, and the lamps stay
      // still: no sensor reads.
      scanner_.TakeSent();
      Emulator().Hold(PanelElement::Start);
      Press(w, "Numpad2");
      EXPECT_TRUE(vxtest::WaitUntil([&] { return MarkShown(w, kIdcMotorMark); }));
      EXPECT_FALSE(MarkShown(w, kIdcAllAdjustmentMark));
      EXPECT_FALSE(SensorReads(scanner_.TakeSent()));
      EXPECT_TRUE(LampShows(w, kIdcLampStart, kIdbStartUnlit));
      Emulator().Hold(PanelElement::Idle);
      Press(w, "Numpad1");
      calls.clear();
      ASSERT_TRUE(vxtest::WaitUntil([&] { return !(calls = log.Take()).empty(); }));
      EXPECT_EQ(calls[0], "registration 1");
    });
    EXPECT_TRUE(ui::ShownMessageBoxes().empty());
  }
}

// The check's mark shows that it was made: after a failure, which its box
// has named, too. The lamps keep following the keys meanwhile.
TEST_F(FactoryDialog, TheMotorCheckShowsItsMarkAfterAFailureToo) {
  struct Case {
    devsim::HardwareFault fault;
    std::vector<std::string> boxes;
  };
  const Case cases[] = {
      {devsim::HardwareFault::None, {}},
      {devsim::HardwareFault::MainMotor, {"Scanner hardware problem. - Main Motor Error"}},
  };
  for (const Case& c : cases) {
    Emulator().SetHardwareFault(c.fault);
    ui::ClearMessageBoxes();
    std::vector<std::string> boxes;
    Run({}, [&](DialogScript& s, ui::WindowId w) {
      Press(w, "Numpad2");
      EXPECT_TRUE(vxtest::WaitUntil([&] { return MarkShown(w, kIdcMotorMark); }));
      for (const ui::MessageBoxRecord& box : s.NewBoxes()) boxes.push_back(box.text);
      EXPECT_FALSE(MarkShown(w, kIdcAllAdjustmentMark));
    });
    EXPECT_EQ(boxes, c.boxes);
  }
}

// A program of a test's own: it adds a line to a file each time it runs,
// and it is chosen as "handover.exe", the name the dialog cuts to the file
// it starts.
class FactoryHandOver : public FactoryDialog {
 protected:
  void SetUp() override {
    FactoryDialog::SetUp();
    program_ = dir_.path() / "handover";
    vxtest::WriteFile(program_, "#!/bin/sh\necho ran >> '" + (dir_.path() / "runs").string() + "'\n");
    fs::permissions(program_, fs::perms::owner_all);
  }
  std::string Runs() { return fs::exists(dir_.path() / "runs") ? vxtest::ReadFile(dir_.path() / "runs") : ""; }
  // Waits until the dialog has connected again (an inquiry goes out) and
  // watches the sensors again (a sensor read after it).
  bool WaitUntilBack() {
    std::vector<Sent> sent;
    return vxtest::WaitUntil([&] {
      std::vector<Sent> more = scanner_.TakeSent();
      sent.insert(sent.end(), more.begin(), more.end());
      bool inquired = false;
      for (const Sent& s : sent) {
        if (s.cdb.size() == 6 && s.cdb[0] == kInquiryCode) inquired = true;
        if (inquired && SensorReads({s})) return true;
      }
      return false;
    });
  }
  vxtest::ScratchDir dir_;
  fs::path program_;
};

TEST_F(FactoryDialog, AChosenPathLosesOnlyItsExe) {
  const std::pair<const char*, const char*> cases[] = {
      {"/opt/line/handover.exe", "/opt/line/handover"}, {"/opt/line/HandOver.EXE", "/opt/line/HandOver"},
      {"/opt/line/handover.sh", "/opt/line/handover.sh"}, {"/opt/line/handover", "/opt/line/handover"},
      {"/opt/line.exe/run", "/opt/line.exe/run"},          {".exe", ".exe"},
  };
  for (const auto& [chosen, started] : cases) EXPECT_EQ(CFactoryRUToolDlg::ApplicationOfChosenPath(chosen), started);
}

TEST_F(FactoryHandOver, SelectAppRunsTheChosenProgramAndGoToApplicationRunsItAgainAfterTheScannerIsBack) {
  ui::ScriptFileDialogAnswers({(dir_.path() / "handover.exe").string()});
  Run({}, [&](DialogScript&, ui::WindowId w) {
    Press(w, "Numpad7");
    EXPECT_TRUE(WaitUntilBack());
    EXPECT_EQ(Runs(), "ran\n");
    EXPECT_EQ(GetProfileString("Factory", "Selected Application", "?"), program_.string());
    // The lamps follow the keys again once the scanner is back.
    Emulator().Hold(PanelElement::Up);
    EXPECT_TRUE(LampShows(w, kIdcLampUp, kIdbUpLit));
    Emulator().Hold(PanelElement::Idle);
    Press(w, "Numpad3");
    EXPECT_TRUE(WaitUntilBack());
    EXPECT_EQ(Runs(), "ran\nran\n");
  });
  const std::vector<ui::FileDialogRecord> dialogs = ui::ShownFileDialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].request.defaultExtension, "exe");
  EXPECT_EQ(dialogs[0].request.filters,
            (std::vector<ui::FileFilter>{{"exe File(*.exe)", "*.exe"}, {"All Files(*.*)", "*.*"}}));
  EXPECT_TRUE(ui::ShownMessageBoxes().empty());
  // The scanner is the tool's again.
  const std::unique_ptr<CCmdError> failure = tooltest::Failure([&] { scanner_.GetSerialNumber(); });
  EXPECT_EQ(failure, nullptr) << scanner_.GetConnectedName() << " " << (failure ? failure->GetErrorMessage() : "");
}

// A program that cannot start is named with the system's reason; the
// dialog then takes the scanner back as after a run. With none chosen yet
// nothing starts and nothing is said.
TEST_F(FactoryHandOver, AProgramThatCannotStartIsNamedWithTheReasonAndTheScannerComesBack) {
  const fs::path plain = dir_.path() / "plain";
  vxtest::WriteFile(plain, "#!/bin/sh\n");
  fs::permissions(plain, fs::perms::owner_read | fs::perms::owner_write);
  struct Case {
    std::string selected;
    std::string box;
  };
  const Case cases[] = {
      {(dir_.path() / "missing").string(), std::strerror(ENOENT)},
      {plain.string(), std::strerror(EACCES)},
      {"", ""},
  };
  for (const Case& c : cases) {
    WriteProfileString("Factory", "Selected Application", c.selected);
    ui::ClearMessageBoxes();
    std::vector<ui::MessageBoxRecord> boxes;
    Run({}, [&](DialogScript& s, ui::WindowId w) {
      Press(w, "Numpad3");
      EXPECT_TRUE(WaitUntilBack()) << c.selected;
      boxes = s.NewBoxes();
    });
    if (c.box.empty()) {
      EXPECT_TRUE(boxes.empty()) << c.selected;
    } else {
      ASSERT_EQ(boxes.size(), 1u) << c.selected;
      EXPECT_EQ(boxes[0].text, "The program \"" + c.selected + "\" could not be started: " + c.box);
    }
    EXPECT_EQ(GetProfileString("Factory", "Selected Application", "?"), c.selected);
  }
}

// The reading thread behind the lamps, on its own.
struct GatedReader {
  std::atomic<bool> open{false};
  std::atomic<uint32_t> reads{0};
  uint32_t Read() {
    vxtest::WaitUntil([&] { return open.load(); });
    return 0x10000000u + ++reads;
  }
};

TEST(SensorWordMonitor, ReadsOnceAtStartAndAgainOnlyAfterEachReadingIsTaken) {
  GatedReader reader;
  CSensorWordMonitor monitor([&] { return reader.Read(); });
  EXPECT_FALSE(monitor.TakeReading());
  monitor.Start();
  EXPECT_TRUE(monitor.Running());
  EXPECT_FALSE(monitor.TakeReading());  // the first read is held at the gate
  reader.open = true;
  std::optional<uint32_t> word;
  ASSERT_TRUE(vxtest::WaitUntil([&] { return (word = monitor.TakeReading()).has_value(); }));
  EXPECT_EQ(*word, 0x10000001u);
  ASSERT_TRUE(vxtest::WaitUntil([&] { return (word = monitor.TakeReading()).has_value(); }));
  EXPECT_EQ(*word, 0x10000002u);
  // No reading taken: the thread waits and reads no further.
  ASSERT_TRUE(vxtest::WaitUntil([&] { return reader.reads.load() == 3; }));
  monitor.Stop();
  EXPECT_FALSE(monitor.Running());
  EXPECT_EQ(reader.reads.load(), 3u);
  monitor.Stop();  // nothing to stop
}

TEST(SensorWordMonitor, StopsWhileAReadIsUnderWayAndStartsAgain) {
  GatedReader reader;
  CSensorWordMonitor monitor([&] { return reader.Read(); });
  monitor.Start();
  std::thread opener([&] { reader.open = true; });
  monitor.Stop();
  opener.join();
  monitor.Start();
  std::optional<uint32_t> word;
  ASSERT_TRUE(vxtest::WaitUntil([&] { return (word = monitor.TakeReading()).has_value(); }));
  EXPECT_GE(*word, 0x10000001u);
}

}  // namespace factory_dialog_test
