// The checker wizard's frame: the result set, the settings file beside the
// program, the debounce and judge records, a page worker's stop and skip,
// and the wizard as the checker level's window and from Board Check,
// passing every check on a sound scanner.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Scanner/Profile.h"
#include "ui/tests/checker_fixture.h"
#include "ui/CheckerResources.h"
#include "ui/CheckerWizard.h"
#include "ui/LocDialog.h"
#include "ui/Login.h"
#include "ui/Resources.h"
#include "ui/ToolApp.h"
#include "ui/controls.h"
#include "ui/input.h"
#include "ui/testing.h"
#include "ui/tests/rotated_codes.h"

namespace {

namespace fs = std::filesystem;
using checkertest::ShownControl;

class CheckerWizard : public checkertest::CheckerOnTheDevice {};
using checkertest::Finished;
using ui::DialogScript;

// ------------------------------------------------------------- result set

TEST_F(CheckerWizard, TheResultSetKeepsOneEntryPerNameAndOnlyNgFails) {
  CResultSet r;
  EXPECT_TRUE(r.AllPassed());  // checks never run are no failures
  r.SetResult("Sensor Check.Sensor Off check", "OK");
  r.SetResult("Sensor Check.Sensor ON check", "NG");
  r.SetResult("CMOS Check", "NG");
  EXPECT_FALSE(r.AllPassed());
  EXPECT_EQ(r.GetResult("Sensor Check"), "");
  EXPECT_EQ(r.GetResult("Sensor Check.Sensor ON check"), "NG");
  // A check's own result removes its sub-results.
  r.SetResult("Sensor Check", "OK");
  r.SetResult("CMOS Check", "OK");
  EXPECT_EQ(r.FormatText(), "Sensor Check.result=OK\nCMOS Check.result=OK\n");
  EXPECT_TRUE(r.AllPassed());
  r.RemoveByPrefix("");
  EXPECT_EQ(r.Entries().size(), 2u);
  r.RemoveByPrefix("CMOS");
  EXPECT_EQ(r.Entries(), std::vector<std::string>{"Sensor Check.result=OK"});
  r.RemoveAll();
  EXPECT_EQ(r.FormatText(), "");
}

// ---------------------------------------------------------- settings file

TEST_F(CheckerWizard, TheSettingsFileIsTheOneBesideTheLinkWhateverItsCase) {
  vxtest::ScratchDir dir;
  const fs::path real = dir.path() / "bin";
  const fs::path beside = dir.path() / "run";
  fs::create_directories(real);
  fs::create_directories(beside);
  vxtest::WriteFile(real / "2200Tool", "");
  vxtest::WriteFile(real / "2200Tool.INI", "[USS Check]\nWaitTime=1\n");
  fs::create_symlink(real / "2200Tool", beside / "2200Tool");
  // Beside the link, not beside what it points to.
  EXPECT_TRUE(CheckerSettingsBeside(beside / "2200Tool").File().empty());
  EXPECT_EQ(CheckerSettingsBeside(beside / "2200Tool").ReadInt("USS Check", "WaitTime", 1000), 1000);
  vxtest::WriteFile(beside / "2200tool.ini", "[USS Check]\nWaitTime=7\n[Firmware Version Check]\nMAIN=" +
                                                 std::string(1100, 'x') + "\n");
  const CCheckerSettings s = CheckerSettingsBeside(beside / "2200Tool");
  EXPECT_EQ(s.File(), beside / "2200tool.ini");
  EXPECT_EQ(s.ReadInt("uss check", "waittime", 1000), 7);
  EXPECT_EQ(s.ReadInt("USS Check", "MonitoringTime", 2000), 2000);
  EXPECT_EQ(s.ReadString("Firmware Version Check", "MAIN", "????"), std::string(1023, 'x'));
  EXPECT_EQ(s.ReadString("Firmware Version Check", "DCON", "????"), "????");
  // One that others may change decides nothing.
  fs::permissions(beside / "2200tool.ini", fs::perms::others_write, fs::perm_options::add);
  EXPECT_TRUE(CheckerSettingsBeside(beside / "2200Tool").File().empty());
}

// ------------------------------------------------------ filter and judge

TEST_F(CheckerWizard, TheChatterFilterDetectsABitOnlyAfterItsTimeAndCountWithoutABreak) {
  struct Reading {
    uint32_t bits, now, detected;
  };
  // Time threshold 1000 ms, count 5: the seventh reading in a row at the
  // earliest, and only after more than 1000 ms.
  const std::vector<Reading> readings = {
      {0x1, 100, 0},  {0x1, 200, 0},  {0x1, 300, 0}, {0x1, 400, 0},  {0x1, 500, 0},
      {0x1, 600, 0},  {0x1, 1100, 0},  // 1000 ms exactly is not more
      {0x1, 1101, 1},                 // eighth reading, past the time
      {0x0, 1200, 0},                 // a break starts it all again
      {0x3, 1300, 0}, {0x3, 2400, 0}, {0x3, 2500, 0}, {0x3, 2600, 0}, {0x3, 2700, 0},
      {0x3, 2800, 0}, {0x3, 2900, 3},
  };
  CChatterFilter f(1000, 5);
  for (size_t i = 0; i < readings.size(); ++i)
    EXPECT_EQ(f.Update(readings[i].bits, readings[i].now), readings[i].detected) << i;
  f.Reset(0x1);
  EXPECT_EQ(f.Update(0x3, 3000), 0x2u);
}

TEST_F(CheckerWizard, TheUltrasonicJudgePassesInItsWindowsAndFailsOutsideThem) {
  struct Case {
    uint8_t level, noise;
    int readings;      // one every 100 ms
    int verdict;       // of the last
  };
  const Case cases[] = {
      {186, 14, 21, CUssJudge::kGoOn},    // 2000 ms in the window is not more
      {186, 14, 22, CUssJudge::kPass},
      {118, 40, 22, CUssJudge::kPass},    // the bounds belong to the windows
      {117, 14, 51, CUssJudge::kGoOn},    // 5000 ms out is not more
      {117, 14, 52, CUssJudge::kFail},
      {186, 41, 52, CUssJudge::kFail},
  };
  for (const Case& c : cases) {
    CUssJudge judge{CUssJudge::Limits{}};
    int verdict = CUssJudge::kGoOn;
    for (int i = 0; i < c.readings; ++i) verdict = judge.Update(c.level, c.noise, 1000 + 100 * static_cast<uint32_t>(i));
    EXPECT_EQ(verdict, c.verdict) << int(c.level) << "/" << int(c.noise) << " x" << c.readings;
  }
  CUssJudge::Limits clamped;
  clamped.levelMin = -5;
  clamped.levelMax = 300;
  CUssJudge wide(clamped);
  int verdict = CUssJudge::kGoOn;
  for (int i = 0; i < 22; ++i) verdict = wide.Update(0, 0, 1000 + 100 * static_cast<uint32_t>(i));
  EXPECT_EQ(verdict, CUssJudge::kPass);
}

// ----------------------------------------------------------------- worker

// A check that waits its interval, then answers 0 or -1 when stopped.
class WaitingCheck : public CCheckWorker {
 public:
  using CCheckWorker::CCheckWorker;
  ~WaitingCheck() override { Wait(); }

 protected:
  int DoCheck() override {
    WaitInterval();
    return IsStopRequested() ? -1 : 0;
  }
};

TEST_F(CheckerWizard, AStoppedCheckEndsItsIntervalAtOnceAndASkippedOneRecordsNg) {
  Connect();
  CResultSet results;
  // A long interval: only the stop ends it.
  const CCheckerSettings settings(WriteSettings("[CMOS Check]\nWaitTime=2000000000\n"));
  struct Case {
    bool skip;
    int result;
    const char* recorded;
  };
  for (const Case& c : {Case{false, -1, "NG"}, Case{true, -2, "NG"}}) {
    WaitingCheck check(scanner_, results, settings, kCmosCheck, true);
    Finished f;
    check.SetNotify([&f](uint32_t message, uintptr_t wParam, intptr_t lParam) {
      if (message != kMsgCheckFinished) return;
      f.run = static_cast<uint32_t>(wParam);
      f.result = static_cast<int>(lParam);
      f.done = true;
    });
    const uint32_t run = check.Start();
    EXPECT_EQ(check.Start(), run);  // one worker at a time
    check.SetSkip(c.skip);
    check.Wait();
    EXPECT_TRUE(f.done.load());
    EXPECT_EQ(f.result.load(), c.result);
    EXPECT_EQ(f.run.load(), run);
    EXPECT_EQ(results.GetResult(kCmosCheck), c.recorded);
    EXPECT_FALSE(check.HasWorker());
  }
}

TEST_F(CheckerWizard, StatusLinesAreTranslatedAndGrowLineByLine) {
  Connect();
  CResultSet results;
  const CCheckerSettings settings;
  CCheckWorker w(scanner_, results, settings, kMotorCheck, false);
  int posted = 0;
  w.SetNotify([&posted](uint32_t message, uintptr_t, intptr_t) { posted += message == kMsgCheckStatus; });
  w.SendLines({"CMOS Check", "Completed."});
  EXPECT_EQ(posted, 2);
  EXPECT_EQ(w.TakeStatusTexts(), (std::vector<std::string>{"CMOS Check\r\n", "CMOS Check\r\nCompleted.\r\n"}));
  EXPECT_TRUE(w.TakeStatusTexts().empty());
}

// ------------------------------------------------------------- templates

// A page of a template and nothing else, for its layout.
class PlainPage : public ui::PropertyPage {
 public:
  explicit PlainPage(ui::DialogTemplate t) : ui::PropertyPage(LocalizedTemplate(std::move(t))) {}
};

TEST_F(CheckerWizard, EveryPageTemplatePassesTheDialogCheck) {
  const std::pair<const char*, ui::DialogTemplate (*)()> templates[] = {
      {"sensor", &SensorCheckTemplate}, {"ultrasonic", &UssCheckTemplate}, {"motor", &MotorCheckTemplate},
      {"CMOS", &CmosCheckTemplate},     {"firmware", &FirmwareCheckTemplate}, {"final", &FinalPageTemplate}};
  for (const auto& [name, make] : templates) {
    PlainPage page(make());
    ui::PropertySheet sheet("QA7-2228 checker", true);
    sheet.AddPage(&page);
    DialogScript::Run([&] { return static_cast<int32_t>(sheet.RunModal()); }, [&](DialogScript& s) {
      const ui::WindowId w = s.WaitForWindowWith(kIdcCheckStatus, name);
      for (const std::string& p : ui::CheckDialog(w)) ADD_FAILURE() << name << ": " << p;
      ui::PressKey(w, *ui::ParseKey("Escape"));
    });
  }
}

// ------------------------------------------------------------- the wizard

TEST_F(CheckerWizard, OnASoundScannerEveryCheckPassesAndTheVerdictIsOk) {
  ConnectEmpty();
  CheckerLaunch launch;
  launch.userLevel = kLevelChecker;
  launch.settings = CCheckerSettings(WriteSettings());
  launch.topLevel = true;
  DialogScript::Answer({ui::Answer::Yes, ui::Answer::Yes});
  std::vector<ui::MessageBoxRecord> boxes;
  const int32_t result = DialogScript::Run(
      [&] { return static_cast<int32_t>(RunCheckerWizard(scanner_, launch)); }, [&](DialogScript& s) {
        const ui::WindowId w = s.WaitForWindowWith(kIdcCheckStatus, "checker wizard");
        EXPECT_EQ(ui::GetWindowText(w), "QA7-2228 checker");
        EXPECT_EQ(app_->mainWindow(), w);
        // The operator works each element once the page has seen them idle
        // (its second phase is announced after the first one's marks are gone).
        const ui::WindowId status = ShownControl(w, kIdcCheckStatus);
        auto image = [&](size_t row) { return ui::GetImage(ui::FindControl(w, kSensorRows[row].detectId)); };
        WorkEachElement(
            [&] { return ui::GetWindowText(status) == "Sensor Check II\r\nChecking keys and sensors.\r\n"; },
            [&] {
              for (size_t row = 0; row < 7; ++row)
                if (image(row) != ui::ResourceName(kIdbCheckNg)) return false;
              return true;
            },
            // The last one seen ends the check, and the page moves on.
            [&](size_t row) { return image(row) == ui::ResourceName(kIdbCheckOk) || !ui::IsWindowVisible(status); });
        // Finish shows on the last page alone, whose 1305 is the verdict
        // (on the sensor page it is a mark).
        EXPECT_NE(ShownControl(w, ui::kIdWizardFinish), 0u);
        const ui::WindowId verdict = ShownControl(w, kIdcVerdict);
        EXPECT_TRUE(vxtest::WaitUntil([&] { return !ui::GetWindowText(verdict).empty(); }));
        EXPECT_EQ(ui::GetWindowText(verdict), "Ver. " + scanner_.GetFirmwareRevision() + "\nSDRAM 134217728\nQA7-2228 OK!");
        const ui::WindowId finalStatus = ShownControl(w, kIdcCheckStatus);
        EXPECT_TRUE(vxtest::WaitUntil([&] { return ui::GetWindowText(finalStatus) == scanner_.GetIdentification(); }))
            << ui::GetWindowText(finalStatus);
        EXPECT_EQ(ui::GetWindowText(ShownControl(w, kIdcResultList)),
                  "Sensor Check.result=OK\nUSS Check.result=OK\nMotor Check.result=OK\nCMOS Check.result=OK\n"
                  "Firmware Version Check.result=OK\n");
        for (int i = 0; i < kMarkCount; ++i)
          EXPECT_EQ(ui::GetImage(ShownControl(w, kIdcMarkFirst + i)), ui::ResourceName(kIdbCheckOk)) << i;
        EXPECT_FALSE(ui::IsWindowEnabled(ShownControl(w, kIdcSkip)));
        for (const std::string& p : ui::CheckDialog(w)) ADD_FAILURE() << p;
        boxes = s.NewBoxes();
        DialogScript::Click(DialogScript::Control(w, ui::kIdWizardFinish));
      });
  EXPECT_EQ(result, ui::kIdWizardFinish);
  EXPECT_EQ(app_->mainWindow(), 0u);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "Feed motor moving?");
  EXPECT_EQ(boxes[1].text, "Separation motor moving?");
  EXPECT_EQ(boxes[1].caption, "Motor Check");
  EXPECT_FALSE(scanner_.IsPanelBlinking());
}

TEST_F(CheckerWizard, RetryAllEmptiesTheResultsAndStartsAgainAtTheFirstPage) {
  ConnectEmpty("operator=door:600000");
  CheckerLaunch launch;
  launch.userLevel = kLevelAdministrator;
  // The ultrasonic page holds before its check.
  launch.settings = CCheckerSettings(WriteSettings("[USS Check]\nWaitTime=2000000000\n"));
  DialogScript::Run([&] { return static_cast<int32_t>(RunCheckerWizard(scanner_, launch)); }, [&](DialogScript& s) {
    const ui::WindowId w = s.WaitForWindowWith(kIdcCheckStatus, "checker wizard");
    // From the main dialog the sheet has no caption and is no main window.
    EXPECT_EQ(ui::GetWindowText(w), "");
    EXPECT_EQ(app_->mainWindow(), 0u);
    // The door stays open: the sensor page waits; Skip records NG and
    // moves on to the ultrasonic page.
    DialogScript::Click(ShownControl(w, kIdcSkip));
    const ui::WindowId level = ShownControl(w, kIdcUssLevelBar);
    EXPECT_NE(level, 0u);
    const ui::WindowId list = ShownControl(w, kIdcResultList);
    EXPECT_NE(ui::GetWindowText(list).find("Sensor Check.result=NG\n"), std::string::npos) << ui::GetWindowText(list);
    DialogScript::Click(ShownControl(w, kIdcRetryAll));
    EXPECT_NE(ShownControl(w, kSensorRows[0].liveId), 0u);
    const ui::WindowId list2 = ShownControl(w, kIdcResultList);
    EXPECT_TRUE(vxtest::WaitUntil([&] { return ui::GetWindowText(list2).empty(); })) << ui::GetWindowText(list2);
    for (int i = 0; i < kMarkCount; ++i)
      EXPECT_EQ(ui::GetImage(ShownControl(w, kIdcSensorMarkFirst + i)), ui::ResourceName(kIdbCheckNg)) << i;
    ui::PressKey(w, *ui::ParseKey("Escape"));
  });
  // Stopped in its first phase, the sensor check leaves the panel blinking.
  EXPECT_TRUE(scanner_.IsPanelBlinking());
}

// The checker level's login runs the wizard, with the settings file beside
// the link the program was started through.
TEST_F(CheckerWizard, TheCheckerLevelRunsTheWizardWithTheSettingsBesideItsLink) {
  ConnectEmpty("operator=door:600000");
  scanner_.Close();
  app_.reset();
  WriteProfileString("General", "Key", tooltest::CheckerCode());
  vxtest::WriteFile(dir_.path() / "2200tool.INI", "[Sensor Check]\nWaitTime=2000000000\n");
  fs::create_symlink("/nonexistent/2200Tool", dir_.path() / "2200Tool");
  CRuvaToolApp app;
  app.SetProgramPath(dir_.path() / "2200Tool");
  const int32_t status = DialogScript::Run([&] { return app.InitInstance(); }, [&](DialogScript& s) {
    const ui::WindowId w = s.WaitForWindowWith(kIdcCheckStatus, "checker wizard");
    EXPECT_EQ(ui::GetWindowText(w), "QA7-2228 checker");
    EXPECT_EQ(app.mainWindow(), w);
    // The long wait of the file holds the check before its first line.
    EXPECT_EQ(ui::GetWindowText(ShownControl(w, kIdcCheckStatus)), "");
    ui::PressKey(w, *ui::ParseKey("Escape"));
  });
  EXPECT_EQ(status, kExitDone);
  EXPECT_EQ(app.GetUserLevel(), kLevelChecker);
}

TEST_F(CheckerWizard, BoardCheckOpensTheWizardFromTheMainDialog) {
  Connect();
  scanner_.Close();
  app_.reset();
  WriteProfileString("General", "Key", tooltest::AdministratorCode());
  CRuvaToolApp app;
  const int32_t status = DialogScript::Run([&] { return app.InitInstance(); }, [&](DialogScript& s) {
    const ui::WindowId main = s.WaitForWindowWith(kIdcInfo, "main dialog");
    const ui::WindowId button = DialogScript::Control(main, kIdcBoardCheck);
    EXPECT_TRUE(ui::IsWindowVisible(button));
    EXPECT_TRUE(ui::IsWindowEnabled(button));
    const ui::WindowId w = s.ClickOpening(button, kIdcCheckStatus, "checker wizard");
    EXPECT_EQ(ui::GetWindowText(w), "");
    EXPECT_EQ(app.mainWindow(), main);
    DialogScript::Click(DialogScript::Control(w, ui::kIdCancel));
    s.FinishOpened();
    ui::PressKey(main, *ui::ParseKey("Escape"));
  });
  EXPECT_EQ(status, kExitDone);
}

}  // namespace
