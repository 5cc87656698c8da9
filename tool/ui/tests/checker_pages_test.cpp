// The checker wizard's pages on the emulated scanner: the sensor check with
// the operator at the panel, the ultrasonic check and its view, the motor
// questions, the CMOS check's channels, the firmware versions and the
// memory size, and the final verdict.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devsim/device.h"
#include "ui/tests/checker_fixture.h"
#include "ui/CheckerResources.h"
#include "ui/CheckerWizard.h"
#include "ui/Login.h"
#include "ui/controls.h"
#include "ui/input.h"
#include "ui/paint.h"
#include "ui/testing.h"

namespace {

using checkertest::ShownControl;

// Runs the checker wizard's checks against the emulated scanner, some as bare workers and some as
// pages in a property sheet. A worker test builds the results and settings first, starts the check
// and waits for its finished message before it reads anything. A page test scripts the sheet,
// waits for the recorded result or the shown control, and leaves with Escape. Both kinds end in
// the result set, where a check stands as OK or NG. Faults are chosen by the keys given to
// Connect.
class CheckerPages : public checkertest::CheckerOnTheDevice {};
using checkertest::Finished;
using tooltest::Sent;
using ui::DialogScript;

// --------------------------------------------------------------- sensors

TEST_F(CheckerPages, TheSensorCheckPassesOnceEveryKeyAndSensorIsWorkedAndRestoresThePanel) {
  // The hopper has to be empty: with paper on it the first phase would not end, as the next test
  // shows.
  ConnectEmpty();
  CResultSet results;
  const CCheckerSettings settings(WriteSettings());
  CSensorCheck check(scanner_, results, settings);
  std::vector<std::string> shown;
  check.SetShowError([&shown](const std::string& text) { shown.push_back(text); });
  Finished f;
  // The result is stored before the flag, since the waiting thread reads the result as soon as it
  // sees done.
  check.SetNotify([&f](uint32_t message, uintptr_t, intptr_t lParam) {
    if (message == kMsgCheckFinished) f.result = static_cast<int>(lParam), f.done = true;
  });
  check.Start();
  // The recorded sub-result marks the end of the first phase, and an empty mask the start of the
  // second. Only then are the elements held, one row at a time; a row counts as seen when its bit
  // is set, for example bit 31 for the first row.
  WorkEachElement([&] { return !results.GetResult("Sensor Check.Sensor Off check").empty(); },
                  [&] { return check.DetectedMask() == 0; },
                  // The last one seen ends the check, which then clears its marks.
                  [&](size_t row) { return f.done.load() || ((check.DetectedMask() >> kSensorRows[row].bit) & 1); });
  EXPECT_TRUE(vxtest::WaitUntil([&] { return f.done.load(); }));
  // Joins the worker before its state is read: the finished message comes from a worker that may
  // still be running.
  check.Wait();
  EXPECT_EQ(f.result.load(), 0) << "worked: " << std::hex << check.DetectedMask() << " live: " << check.LiveWord();
  EXPECT_TRUE(shown.empty()) << shown.front();
  // The sub-result that ended the first phase is no longer listed; the check's overall result has
  // replaced it.
  EXPECT_EQ(results.Entries(), std::vector<std::string>{"Sensor Check.result=OK"});
  EXPECT_FALSE(scanner_.IsPanelBlinking());
  EXPECT_EQ(check.LiveWord(), 0u);
  const std::vector<std::string> texts = check.TakeStatusTexts();
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.back(), "Sensor Check II\r\nCompleted.\r\n");
}

// The first phase never ends while paper lies on the hopper; a stop ends
// the check with the panel still blinking.
TEST_F(CheckerPages, PaperOnTheHopperKeepsTheFirstPhaseWaitingUntilStopped) {
  Connect();
  CResultSet results;
  const CCheckerSettings settings(WriteSettings());
  CSensorCheck check(scanner_, results, settings);
  Finished f;
  check.SetNotify([&f](uint32_t message, uintptr_t, intptr_t lParam) {
    if (message == kMsgCheckFinished) f.result = static_cast<int>(lParam), f.done = true;
  });
  check.Start();
  // The live word shows the paper (bit 24) as the check reads it.
  EXPECT_TRUE(vxtest::WaitUntil([&] { return (check.LiveWord() & 0x01000000u) != 0; }));
  // The live word and the mask differ here: the paper is read, yet it is not marked as worked.
  EXPECT_EQ(check.DetectedMask() & 0x01000000u, 0u);
  // The only way out of the waiting phase. Wait returns after the worker has noticed the stop.
  check.SetSkip(true);
  check.Wait();
  // A stopped check ends with -2, apart from the -1 of a failed one, but both are recorded as NG.
  EXPECT_EQ(f.result.load(), -2);
  EXPECT_EQ(results.GetResult(kSensorCheck), "NG");
  EXPECT_TRUE(scanner_.IsPanelBlinking());
}

// -------------------------------------------------------------- ultrasonic

TEST_F(CheckerPages, TheUltrasonicCheckPassesASoundSensorAndFailsAWeakOrNoisyOne) {
  struct Case {
    const char* keys;
    int result;
    const char* recorded;
  };
  // Weak and noisy are separate ways to fail: the level is out of its window in one, the noise is
  // too high in the other.
  const Case cases[] = {{"", 0, "OK"}, {"uss=weak", -1, "NG"}, {"uss=noisy", -1, "NG"}};
  for (const Case& c : cases) {
    Connect(c.keys);
    CResultSet results;
    const CCheckerSettings settings(WriteSettings());
    CUssCheck check(scanner_, results, settings);
    Finished f;
    EXPECT_EQ(RunToEnd(check, f), c.result) << c.keys;
    EXPECT_EQ(results.GetResult(kUssCheck), c.recorded) << c.keys;
    // A full reading is kept whatever the verdict, so a view can show it for a failed sensor too.
    EXPECT_EQ(check.LastReading().size(), CUssCheck::kReadingSize);
    // Closed here because the next case connects again with other keys.
    scanner_.Close();
  }
}

TEST_F(CheckerPages, AnUltrasonicSensorThatDoesNotAnswerIsShownAndRecordedNg) {
  Connect("hwfault=uss");
  CResultSet results;
  const CCheckerSettings settings(WriteSettings());
  CUssCheck check(scanner_, results, settings);
  std::vector<std::string> shown;
  // Takes the place of the message box, so the worker's error can be counted without a window to
  // answer.
  check.SetShowError([&shown](const std::string& text) { shown.push_back(text); });
  Finished f;
  EXPECT_EQ(RunToEnd(check, f), -1);
  EXPECT_EQ(results.GetResult(kUssCheck), "NG");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_FALSE(shown[0].empty());
}

// Two sheets in the sensor's gap: the level drops out of its window (the
// check keeps reading), and both lamps light by the detector's flags.
TEST_F(CheckerPages, TheUltrasonicViewShowsLevelNoiseAndTheDetectorsFlags) {
  Connect();
  Emulator().HoldDoubleSheet(true);
  // The very long monitoring time keeps the failing check running while the view is examined; with
  // the short times it could end before the lamps and texts are read. 2000000000 still fits a
  // signed 32-bit integer.
  CheckerContext context{scanner_, {}, CCheckerSettings(WriteSettings("[USS Check]\nNgMonitoringTime=2000000000\n")),
                         kLevelAdministrator};
  CPspUssCheckDlg page(context);
  ui::PropertySheet sheet("", true);
  sheet.AddPage(&page);
  DialogScript::Run([&] { return static_cast<int32_t>(sheet.RunModal()); }, [&](DialogScript& s) {
    const ui::WindowId w = s.WaitForWindowWith(kIdcUssLevelBar, "ultrasonic page");
    const ui::WindowId byLevel = ShownControl(w, kIdcUssByLevelLamp);
    const ui::WindowId detect = ShownControl(w, kIdcUssDetectLamp);
    // Both lamps are polled in one condition, since the page takes over the readings at its own
    // pace and they need not light together.
    EXPECT_TRUE(vxtest::WaitUntil([&] {
      return ui::GetImage(byLevel) == ui::ResourceName(kIdbLampLit) &&
             ui::GetImage(detect) == ui::ResourceName(kIdbLampLit);
    }));
    const ui::WindowId levelText = ShownControl(w, kIdcUssLevelText);
    // Waits for the two hexadecimal digits, so that stoi below does not throw on an empty text.
    EXPECT_TRUE(vxtest::WaitUntil([&] { return ui::GetWindowText(levelText).size() == 2; }));
    // The text is read in base 16: "19" is a level of 25, inside the range of 20 to 30, which is
    // 14 to 1E as shown.
    const int level = std::stoi(ui::GetWindowText(levelText), nullptr, 16);
    EXPECT_GE(level, 20);
    EXPECT_LE(level, 30);
    EXPECT_LT(ui::GetPos(ShownControl(w, kIdcUssLevelBar)), 118);
    const ui::WindowId status = ShownControl(w, kIdcCheckStatus);
    EXPECT_TRUE(vxtest::WaitUntil(
        [&] { return ui::GetWindowText(status) == "Ultra-sonic Sensor Check\r\nChecking sensor.\r\n"; }))
        << ui::GetWindowText(status);
    Emulator().HoldDoubleSheet(false);
    // With the sheets gone the detector's lamp has to go dark, which shows that the view follows
    // later readings too.
    EXPECT_TRUE(vxtest::WaitUntil([&] { return ui::GetImage(detect) == ui::ResourceName(kIdbLampDark); }));
    // Leaves while the check is still running; a check broken off this way is recorded as NG.
    ui::PressKey(w, *ui::ParseKey("Escape"));
  });
  EXPECT_EQ(context.results.GetResult(kUssCheck), "NG");
}

// ------------------------------------------------------------------ motor

TEST_F(CheckerPages, TheMotorCheckAsksAboutBothMotorsAndPassesOnlyOnTwoYes) {
  struct Case {
    ui::Answer feed, separation;
    const char* recorded;
  };
  // In the second case the feed motor is denied, yet two boxes are expected below: the first No
  // does not cut the check short.
  const Case cases[] = {{ui::Answer::Yes, ui::Answer::Yes, "OK"},
                        {ui::Answer::No, ui::Answer::Yes, "NG"},
                        {ui::Answer::Yes, ui::Answer::No, "NG"}};
  Connect();
  for (const Case& c : cases) {
    ui::ClearMessageBoxes();
    CheckerContext context{scanner_, {}, CCheckerSettings(WriteSettings()), kLevelChecker};
    CPspMotorCheckDlg motor(context);
    CPspFinalPageDlg last(context);
    ui::PropertySheet sheet("", true);
    sheet.AddPage(&motor);
    sheet.AddPage(&last);
    // Drops what the connection or the case before has sent, so that only this run's motor
    // commands are compared.
    scanner_.TakeSent();
    // The answers are queued before the sheet runs and used in the order of the questions, feed
    // motor first.
    DialogScript::Answer({c.feed, c.separation});
    std::vector<ui::MessageBoxRecord> boxes;
    DialogScript::Run([&] { return static_cast<int32_t>(sheet.RunModal()); }, [&](DialogScript& s) {
      const ui::WindowId w = s.WaitForWindowWith(kIdcRetry, "motor page");
      // A result is written only when both questions are answered, so the boxes can be collected
      // after this wait.
      EXPECT_TRUE(vxtest::WaitUntil([&] { return !context.results.GetResult(kMotorCheck).empty(); }));
      // Passed, the page moves on; failed, it stays for Retry or Skip.
      if (std::string(c.recorded) == "OK") EXPECT_NE(ShownControl(w, kIdcVerdict), 0u);
      else EXPECT_NE(ShownControl(w, kIdcRetry), 0u);
      boxes = s.NewBoxes();
      ui::PressKey(w, *ui::ParseKey("Escape"));
    });
    EXPECT_EQ(context.results.GetResult(kMotorCheck), c.recorded);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "Feed motor moving?");
    EXPECT_EQ(boxes[0].style.buttons, ui::Buttons::YesNo);
    EXPECT_EQ(boxes[1].text, "Separation motor moving?");
    // The feed motor at 600 with mode 1, the separation motor at 300 with
    // mode 2, each stopped after its question.
    std::vector<tooltest::Bytes> motorData;
    // Motor commands are picked out by their three bytes of outgoing data; other traffic of the
    // run is passed over.
    for (const Sent& sent : scanner_.TakeSent())
      if (sent.direction == 'o' && sent.data.size() == 3) motorData.push_back(sent.data);
    // The speed comes first, high byte before low: 0x02 0x58 is 2 x 256 + 88 = 600, and 0x01 0x2C
    // is 256 + 44 = 300. The third byte is the mode, and three zeros stop the motor.
    EXPECT_EQ(motorData, (std::vector<tooltest::Bytes>{{0x02, 0x58, 0x01}, {0, 0, 0}, {0x01, 0x2C, 0x02}, {0, 0, 0}}));
    const devsim::MechanismState m = Emulator().Mechanism();
    EXPECT_FALSE(m.feedMotor.running);
    EXPECT_FALSE(m.pickupMotor.running);
  }
}

TEST_F(CheckerPages, ABrokenFeedMotorIsShownAndFailsTheMotorCheckWithoutAQuestion) {
  Connect("hwfault=main-motor");
  CheckerContext context{scanner_, {}, CCheckerSettings(WriteSettings()), kLevelChecker};
  CPspMotorCheckDlg motor(context);
  ui::PropertySheet sheet("", true);
  sheet.AddPage(&motor);
  // No answer is queued, because the failing motor must bring up its error and no question.
  std::vector<ui::MessageBoxRecord> boxes;
  DialogScript::Run([&] { return static_cast<int32_t>(sheet.RunModal()); }, [&](DialogScript& s) {
    const ui::WindowId w = s.WaitForWindowWith(kIdcRetry, "motor page");
    EXPECT_TRUE(vxtest::WaitUntil([&] { return !context.results.GetResult(kMotorCheck).empty(); }));
    boxes = s.NewBoxes();
    ui::PressKey(w, *ui::ParseKey("Escape"));
  });
  EXPECT_EQ(context.results.GetResult(kMotorCheck), "NG");
  // Exactly one box: the error. A second one would mean that the operator was asked about a motor
  // that cannot run.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find("Main Motor"), std::string::npos) << boxes[0].text;
  EXPECT_EQ(boxes[0].caption, "2200ATool");
}

// ------------------------------------------------------------------- CMOS

TEST_F(CheckerPages, TheCmosCheckPassesSoundSensorsAndNamesADeadChannel) {
  struct Case {
    const char* keys;
    int result;
    const char* failing;  // the lit channel whose own data fail; none for a sound scanner
  };
  // The second case kills a single channel, so the log must name that one while the sensor's other
  // channels are still tested.
  const Case cases[] = {{"", 0, nullptr}, {"deadchannel=front:green", -1, "Front Green"}};
  for (const Case& c : cases) {
    Connect(c.keys);
    CResultSet results;
    const CCheckerSettings settings(WriteSettings());
    CCmosCheck check(scanner_, results, settings);
    Finished f;
    EXPECT_EQ(RunToEnd(check, f), c.result) << c.keys;
    const std::string log = Log();
    // Six counts for each of the six lit channels.
    size_t counts = 0;
    // Each search starts one character past the last hit, so the same line is not counted twice.
    for (size_t at = log.find(" LED Response test - "); at != std::string::npos;
         at = log.find(" LED Response test - ", at + 1))
      ++counts;
    // 6 x 6 = 36 lines in both cases: a failing channel does not end the test early.
    EXPECT_EQ(counts, 36u) << c.keys;
    if (c.failing) {
      // Lit channel and measured data are both the dead one here, giving "Front Green LED Response
      // test - Front Green data : ".
      const std::string sub = std::string(c.failing) + " LED Response test - " + c.failing + " data";
      EXPECT_NE(log.find(sub + " : "), std::string::npos) << log;
      // The check's NG took the place of its sub-results.
      EXPECT_EQ(results.Entries(), std::vector<std::string>{"CMOS Check.result=NG"});
    } else {
      EXPECT_EQ(results.Entries(), std::vector<std::string>{"CMOS Check.result=OK"});
    }
    EXPECT_EQ(check.TakeStatusTexts().back(), "CMOS Check\r\nCompleted.\r\n");
    scanner_.Close();
  }
}

TEST_F(CheckerPages, AChannelFailsAboveItsRateOfPixelsInWholeNumbers) {
  // 5 percent of 2552 pixels is 127.6, so 127 bad pixels pass and 128 fail.
  EXPECT_FALSE(CCmosCheck::ChannelFails(127, 2552, 5));
  EXPECT_TRUE(CCmosCheck::ChannelFails(128, 2552, 5));
  EXPECT_FALSE(CCmosCheck::ChannelFails(0, 2552, 0));
  // With a rate of 0 a single bad pixel is already too many, while none still passes.
  EXPECT_TRUE(CCmosCheck::ChannelFails(1, 2552, 0));
  EXPECT_EQ(std::string(CCmosCheck::kChannelNames[3]), "Back Green");
}

// --------------------------------------------------------------- firmware

TEST_F(CheckerPages, TheFirmwareReportComparesEachUnitAndTheMemorySize) {
  Connect();
  struct Case {
    const char* settings;  // null: no file
    bool dfdSub;
    const char* report;
    bool failed;
  };
  // The first case matches throughout. In the second DCON is expected at 1.04 and the report shows
  // the device's own 1.03 as NG, while the wrong DFD SUB entry does no harm because that unit is
  // left out. Without a file nothing can match, so each line is NG.
  const Case cases[] = {
      {checkertest::kShortTimes, true,
       "Firmware Version Check\r\nMAIN = 0.02 ............. OK!\r\nDCON = 1.03 ............. OK!\r\n"
       "DFD SUB = 1.01 ............. OK!\r\nSDRAM size Check ............. OK!\r\n",
       false},
      {"[Firmware Version Check]\nMAIN=0.02\nDCON=1.04\nDFD SUB=0.00\nSDRAM size=134217728\n", false,
       "Firmware Version Check\r\nMAIN = 0.02 ............. OK!\r\nDCON = 1.03 ########NG########\r\n"
       "SDRAM size Check ............. OK!\r\n",
       true},
      {nullptr, false,
       "Firmware Version Check\r\nMAIN = 0.02 ########NG########\r\nDCON = 1.03 ########NG########\r\n"
       "SDRAM size Check ########NG########\r\n",
       true},
  };
  for (const Case& c : cases) {
    const CCheckerSettings settings = c.settings ? CCheckerSettings(WriteSettings(c.settings)) : CCheckerSettings();
    const FirmwareReport r = ComposeFirmwareReport(scanner_, settings, c.dfdSub);
    EXPECT_EQ(r.text, c.report);
    EXPECT_EQ(r.failed, c.failed);
    // A mismatch is a finding of the report and not an error; the error text stays empty even
    // where the check failed.
    EXPECT_EQ(r.error, "");
  }
}

// The unit of the ultrasonic sensor counts at the administrator's Board
// Check of its model, never at the checker level; a wrong version fails
// the page, which moves on to the verdict.
TEST_F(CheckerPages, TheFirmwarePageLeavesTheUltrasonicUnitOutAtTheCheckerLevel) {
  struct Case {
    int32_t level;
    uint8_t model;
    const char* recorded;
  };
  // The settings below expect 9.99 for DFD SUB, which the device does not have. OK therefore
  // proves that the unit was left out, and NG that it was compared.
  const Case cases[] = {{kLevelChecker, 1, "OK"}, {kLevelAdministrator, 0, "OK"}, {kLevelAdministrator, 1, "NG"}};
  Connect();
  for (const Case& c : cases) {
    CheckerContext context{
        scanner_, {}, CCheckerSettings(WriteSettings("[Firmware Version Check]\nMAIN=0.02\nDCON=1.03\nDFD SUB=9.99\n"
                                                     "SDRAM size=134217728\n")),
        c.level};
    CPspFirmwareVersionCheckDlg firmware(context);
    // Has to be set before the sheet runs, since the page's check depends on it.
    firmware.m_model = c.model;
    CPspFinalPageDlg last(context);
    ui::PropertySheet sheet("", true);
    sheet.AddPage(&firmware);
    sheet.AddPage(&last);
    DialogScript::Run([&] { return static_cast<int32_t>(sheet.RunModal()); }, [&](DialogScript& s) {
      const ui::WindowId w = s.WaitForWindowWith(kIdcCheckStatus, "firmware page");
      const ui::WindowId verdict = ShownControl(w, kIdcVerdict);
      const std::string ending = std::string(c.recorded) == "OK" ? " OK!" : " NG!";
      EXPECT_TRUE(vxtest::WaitUntil([&] {
        const std::string t = ui::GetWindowText(verdict);
        // The length is tested first: on a shorter text the subtraction would wrap round and
        // substr would throw.
        return t.size() > 4 && t.substr(t.size() - 4) == ending;
      })) << ui::GetWindowText(verdict);
      ui::PressKey(w, *ui::ParseKey("Escape"));
    });
    EXPECT_EQ(context.results.GetResult(kFirmwareCheck), c.recorded) << c.level << "/" << int(c.model);
  }
}

// ------------------------------------------------------------------ final

// The verdict is composed each time the page is shown: after Retry All the
// new run's, not the first one's.
TEST_F(CheckerPages, TheFinalPageComposesItsVerdictAtEachActivation) {
  Connect();
  CheckerContext context{scanner_, {}, CCheckerSettings(WriteSettings()), kLevelAdministrator};
  CPspFirmwareVersionCheckDlg firmware(context);
  CPspFinalPageDlg last(context);
  ui::PropertySheet sheet("", true);
  sheet.AddPage(&firmware);
  sheet.AddPage(&last);
  // Planted before the sheet opens. The firmware check itself passes, so the first verdict can be
  // NG only through this entry.
  context.results.SetResult(kCmosCheck, "NG");
  DialogScript::Run([&] { return static_cast<int32_t>(sheet.RunModal()); }, [&](DialogScript& s) {
    const ui::WindowId w = s.WaitForWindowWith(kIdcCheckStatus, "firmware page");
    const ui::WindowId verdict = ShownControl(w, kIdcVerdict);
    const std::string head = "Ver. " + scanner_.GetFirmwareRevision() + "\nSDRAM 134217728\nQA7-2228";
    // The whole text is compared, so version, memory size and verdict must all be there; polling
    // allows for the time the page needs to fill it.
    EXPECT_TRUE(vxtest::WaitUntil([&] { return ui::GetWindowText(verdict) == head + " NG!"; }))
        << ui::GetWindowText(verdict);
    // Retry All forgets the CMOS failure; the firmware page passes again.
    DialogScript::Click(ShownControl(w, kIdcRetryAll));
    // The old text stays in the control while the firmware page runs again, so the wait asks for a
    // visible page as well as the new verdict.
    EXPECT_TRUE(vxtest::WaitUntil([&] {
      return ui::IsWindowVisible(verdict) && ui::GetWindowText(verdict) == head + " OK!";
    })) << ui::GetWindowText(verdict);
    // The firmware page has a control with this id too; ShownControl waits for a visible one, and
    // here it must hold the scanner's identification instead of a report.
    const ui::WindowId status = ShownControl(w, kIdcCheckStatus);
    EXPECT_TRUE(vxtest::WaitUntil([&] { return ui::GetWindowText(status) == scanner_.GetIdentification(); }))
        << ui::GetWindowText(status);
    const std::optional<ui::Font> font = ui::GetFont(verdict);
    // Stops the script here when no font is set, since the lines below dereference it.
    ASSERT_TRUE(font.has_value());
    EXPECT_EQ(font->weight, 700);
    EXPECT_EQ(font->height, 36);
    ui::PressKey(w, *ui::ParseKey("Escape"));
  });
}

}  // namespace
