// The drive-controller check on the emulated scanner, opened from the main
// dialog: its layout by level, the LEDs off at opening, the motors and
// LEDs it drives, its lamps following what the operator holds, and what
// closing it reads off and switches off. Its polling thread alone too.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Scanner/MsgBuffer.h"
#include "devsim/device.h"
#include "platform/clock.h"
#include "ui/MonitorResources.h"
#include "ui/Polling.h"
#include "ui/paint.h"
#include "ui/tests/monitor_fixture.h"

namespace dcon_check_test {

using devsim::MotorDrive;
using devsim::PanelElement;
using monitortest::DialogScript;

// Shared by the tests of the dialog and by those that run the polling threads without it. The
// commands of the dialog, the poller and these helpers go through the same `scanner_` and are
// logged together.
class DconCheck : public monitortest::MonitorTest {
 protected:
  // The sensor word as the scanner reports it now.
  uint32_t SensorWordNow() {
    // This sends a command of its own, so the log has to be emptied after it where commands are
    // counted.
    CMsgBuffer reply;
    scanner_.ReadSensorState(reply);
    return SensorWordOf(reply.GetData(), reply.GetSize());
  }
  // Each lamp's picture for the word, as the dialog shows it.
  static bool LampsShow(ui::WindowId w, uint32_t word) {
    // Stops at the first lamp with another picture. The lamps change some time after the sensors
    // do, so tests call this inside WaitUntil instead of once.
    for (const DconLamp& lamp : kDconLamps)
      if (ui::GetImage(DialogScript::Control(w, lamp.control)) !=
          ui::ResourceName(DconLampPicture(lamp, word)))
        return false;
    return true;
  }
  // The dialog is closed with its own button after the script, so checks placed after this call
  // see the state that closing left behind.
  void OpenDcon(int32_t level, const std::function<void(DialogScript&, ui::WindowId)>& script) {
    FromMainDialog(level, kIdcDconCheck, kIdcDconFeedMotor, [&](DialogScript& s, ui::WindowId w) {
      script(s, w);
      DialogScript::Click(DialogScript::Control(w, kIdcDconClose));
    });
  }
};

// Bytes past the fourth are ignored, and a short reply is filled up with zeros from the low end:
// 84 00 gives 0x84000000, not 0x8400.
TEST_F(DconCheck, TheSensorWordIsTheFirstFourBytesBigEndian) {
  const uint8_t bytes[] = {0x84, 0x00, 0x00, 0x01, 0xFF};
  EXPECT_EQ(SensorWordOf(bytes, 5), 0x84000001u);
  EXPECT_EQ(SensorWordOf(bytes, 4), 0x84000001u);
  EXPECT_EQ(SensorWordOf(bytes, 2), 0x84000000u);
  EXPECT_EQ(SensorWordOf(bytes, 0), 0u);
}

TEST_F(DconCheck, EachLampIsLitByItsOwnBitOnly) {
  // Written out a second time on purpose of comparison: an entry of kDconLamps with a wrong
  // control, bit or picture disagrees with this list. Bit 27 has no lamp.
  const struct {
    int control, bit, lit, dark;
  } want[] = {{kIdcDconStartLamp, 31, kIdbDconStartLit, kIdbDconStartDark},
              {kIdcDconStopLamp, 30, kIdbDconStopLit, kIdbDconStopDark},
              {kIdcDconDownLamp, 29, kIdbDconDownLit, kIdbDconDownDark},
              {kIdcDconUpLamp, 28, kIdbDconUpLit, kIdbDconUpDark},
              {kIdcDconDoorLamp, 26, kIdbDconDoorLit, kIdbDconDoorDark},
              {kIdcDconRegistLamp, 25, kIdbDconRegistLit, kIdbDconRegistDark},
              {kIdcDconFeedLamp, 24, kIdbDconFeedLit, kIdbDconFeedDark}};
  // Has to stop the test on a difference, because the loop below indexes both tables by the same
  // number.
  ASSERT_EQ(std::size(kDconLamps), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    const DconLamp& lamp = kDconLamps[i];
    EXPECT_EQ(lamp.control, want[i].control);
    // Tries each of the 32 bits alone, so a lamp that reacted to a neighbour's bit would be
    // caught.
    for (int bit = 0; bit < 32; ++bit)
      EXPECT_EQ(DconLampPicture(lamp, 1u << bit), bit == want[i].bit ? want[i].lit : want[i].dark)
          << i << " " << bit;
    // Every picture is there, and lit and dark differ.
    RegisterLampBitmaps();
    const ui::Image lit = ui::FindImage(ui::ResourceName(lamp.lit));
    // A width above zero shows that the picture was found under its name.
    EXPECT_GT(lit.width, 0);
    EXPECT_NE(lit.pixels, ui::FindImage(ui::ResourceName(lamp.dark)).pixels);
  }
}

// The thread alone: it keeps the word of the last reading and ends when
// stopped, also when stopped at once.
TEST_F(DconCheck, ThePollerFollowsTheHeldElementAndEndsWhenStopped) {
  CSensorPoller poller(scanner_);
  // Read before the poller starts, and kept as the base, because the word may have bits set with
  // nothing held.
  const uint32_t idle = SensorWordNow();
  ASSERT_TRUE(poller.Start());
  // A second Start while the thread runs is refused.
  EXPECT_FALSE(poller.Start());
  Emulator().Hold(PanelElement::Door);
  // The thread needs time for its next reading, so the word is waited for. Door sets bit 26 on top
  // of the idle bits.
  EXPECT_TRUE(vxtest::WaitUntil([&] { return poller.Word() == (idle | (1u << 26)); }));
  Emulator().Hold(PanelElement::Idle);
  EXPECT_TRUE(vxtest::WaitUntil([&] { return poller.Word() == idle; }));
  poller.Stop();
  // Readings made up to Stop are dropped, so any command in the log after the pause would come
  // from a thread still running.
  scanner_.TakeSent();
  Emulator().Hold(PanelElement::Up);
  std::this_thread::sleep_for(std::chrono::milliseconds(platform::ScaledDelay(300)));
  EXPECT_TRUE(scanner_.TakeSent().empty());
  // Up was held after Stop, so a word that still equals `idle` shows that no later reading was
  // stored.
  EXPECT_EQ(poller.Word(), idle);
  Emulator().Hold(PanelElement::Idle);
  CSensorPoller quick(scanner_);
  ASSERT_TRUE(quick.Start());
  // Stops with no wait in between, so the thread may not have made its first reading; Stop must
  // return all the same.
  quick.Stop();
}

// Stop waits for a step under way, however long it takes.
TEST_F(DconCheck, StoppingWaitsForTheStepUnderWay) {
  // Atomic because the thread writes them while the test reads. They are declared before the
  // thread and so outlive it.
  std::atomic<int> begun{0}, ended{0};
  CPollingThread thread;
  ASSERT_TRUE(thread.Start(
      [&] {
        // The two counters differ by one while a step is sleeping. Were Stop to return in the
        // middle of a step, `begun` would be one ahead of `ended`.
        ++begun;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ++ended;
      },
      1));
  // Makes sure a step has begun before Stop is called; otherwise both counters could be 0 and the
  // comparison would prove nothing.
  ASSERT_TRUE(vxtest::WaitUntil([&] { return begun.load() > 0; }));
  thread.Stop();
  EXPECT_FALSE(thread.Running());
  EXPECT_EQ(begun.load(), ended.load());
  const int steps = ended.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // No further step may start once Stop has returned.
  EXPECT_EQ(ended.load(), steps);
}

TEST_F(DconCheck, OpensFromTheMainDialogWithEveryLedOffAndTheFeedSensorOnlyForTheAdministrator) {
  for (int32_t level : {kLevelService, kLevelAdministrator}) {
    SCOPED_TRACE(level);
    scanner_.TakeSent();  // the previous run's closing
    OpenDcon(level, [&](DialogScript&, ui::WindowId w) {
      EXPECT_EQ(ui::GetWindowText(w), "Dcon Check");
      ExpectLaidOut(w);
      const ui::WindowId feedSensor = DialogScript::Control(w, kIdcDconFeedSensor);
      // The button exists at both levels; the level decides whether it is shown and enabled.
      EXPECT_EQ(ui::IsWindowVisible(feedSensor), level == kLevelAdministrator);
      EXPECT_EQ(ui::IsWindowEnabled(feedSensor), level == kLevelAdministrator);
      for (int id : {kIdcDconFeedSpeed, kIdcDconPickSpeed}) {
        EXPECT_EQ(DialogScript::Items(DialogScript::Control(w, id)),
                  (std::vector<std::string>{"100", "200", "300", "400", "600"}));
        EXPECT_EQ(ui::GetCurSel(DialogScript::Control(w, id)), 0);
      }
      for (int id : {kIdcDconFeedColour, kIdcDconPickColour})
        EXPECT_EQ(DialogScript::Items(DialogScript::Control(w, id)),
                  (std::vector<std::string>{"Gray", "Color"}));
      for (int id : {kIdcDconFeedDirection, kIdcDconPickDirection})
        EXPECT_EQ(DialogScript::Items(DialogScript::Control(w, id)),
                  (std::vector<std::string>{"Forward", "Reverse"}));
      for (int id : {kIdcDconRed, kIdcDconGreen, kIdcDconBlue, kIdcDconFront, kIdcDconBack})
        EXPECT_EQ(ui::GetCheck(DialogScript::Control(w, id)), 0) << id;
      // The outputs went out once, all off, though nothing was touched.
      int outputs = 0;
      // Counts the output commands since the log was emptied before opening. Exactly one is
      // expected, with five zero bytes, so the LEDs are put into a known state without a click.
      for (const tooltest::Sent& sent : scanner_.TakeSent())
        if (sent.cdb[0] == 0xFF && sent.cdb[2] == 0x53) {
          ++outputs;
          EXPECT_EQ(sent.data, (tooltest::Bytes{0, 0, 0, 0, 0}));
        }
      EXPECT_EQ(outputs, 1);
    });
  }
}

// Each step acts in the dialog; the emulator's motors then stand as given.
TEST_F(DconCheck, TheMotorsRunAsTheListsSayAndAChangeRestartsARunningOne) {
  // `feed` and `pickup` are the motors after the step, with {} for a stopped one. The last number
  // combines the lists: 1 for colour, 2 for reverse, 3 for both.
  struct Step {
    const char* what;
    int control;
    int choice;  // -1: a click
    MotorDrive feed, pickup;
    const char* feedText;
  };
  // The steps build on each other, so their order matters. A choice made while stopped leaves the
  // motor stopped and counts at the next start: index 1 is 200, which the second step then runs
  // at. The last step starts with 600 and 2, as the list went back to grey in between.
  const Step steps[] = {
      {"choose 200 while stopped", kIdcDconFeedSpeed, 1, {}, {}, "&Start"},
      {"start the feed motor", kIdcDconFeedMotor, -1, {true, 200, 0}, {}, "&Stop"},
      {"600 while it runs", kIdcDconFeedSpeed, 4, {true, 600, 0}, {}, "&Stop"},
      {"colour", kIdcDconFeedColour, 1, {true, 600, 1}, {}, "&Stop"},
      {"reverse", kIdcDconFeedDirection, 1, {true, 600, 3}, {}, "&Stop"},
      {"start the separation motor",
       kIdcDconPickMotor,
       -1,
       {true, 600, 3},
       {true, 100, 0},
       "&Stop"},
      {"its speed", kIdcDconPickSpeed, 3, {true, 600, 3}, {true, 400, 0}, "&Stop"},
      {"its direction", kIdcDconPickDirection, 1, {true, 600, 3}, {true, 400, 2}, "&Stop"},
      {"stop the feed motor", kIdcDconFeedMotor, -1, {}, {true, 400, 2}, "&Start"},
      {"grey while stopped", kIdcDconFeedColour, 0, {}, {true, 400, 2}, "&Start"},
      {"start it again", kIdcDconFeedMotor, -1, {true, 600, 2}, {true, 400, 2}, "&Stop"},
  };
  OpenDcon(kLevelService, [&](DialogScript&, ui::WindowId w) {
    for (const Step& step : steps) {
      SCOPED_TRACE(step.what);
      const ui::WindowId control = DialogScript::Control(w, step.control);
      // A click toggles a motor button, so the same control both starts and stops.
      if (step.choice < 0)
        DialogScript::Click(control);
      else
        DialogScript::Choose(control, step.choice);
      const devsim::MechanismState m = Emulator().Mechanism();
      // Both motors are compared after every step, so a change to one that disturbed the other
      // would fail here.
      EXPECT_EQ(m.feedMotor, step.feed);
      EXPECT_EQ(m.pickupMotor, step.pickup);
      EXPECT_EQ(ui::GetWindowText(DialogScript::Control(w, kIdcDconFeedMotor)), step.feedText);
    }
    // This button's mnemonic is on the t, unlike the feed motor's "&Stop", so the two texts
    // differ.
    EXPECT_EQ(ui::GetWindowText(DialogScript::Control(w, kIdcDconPickMotor)), "S&top");
  });
  // Closing stops both.
  const devsim::MechanismState m = Emulator().Mechanism();
  // The separation motor was still running when the script ended, so it was the closing that
  // stopped it.
  EXPECT_EQ(m.feedMotor, MotorDrive{});
  EXPECT_EQ(m.pickupMotor, MotorDrive{});
  EXPECT_EQ(m.flatbedMotor, MotorDrive{});
}

TEST_F(DconCheck, TheLedsLightTheColoursOfTheLampsSwitchedOn) {
  struct Step {
    int control;
    uint8_t outputs;
    bool checked;
  };
  // Front is the high half of the byte and back the low half, each with red 4, green 2 and blue 1.
  // Red alone lights nothing; with front it gives 0x40, and back makes it 0x44. Green and blue add
  // 0x22 and 0x11. Taking front away leaves 0x07, and then red 0x03.
  const Step steps[] = {
      {kIdcDconRed, 0x00, true},   {kIdcDconFront, 0x40, true}, {kIdcDconBack, 0x44, true},
      {kIdcDconGreen, 0x66, true}, {kIdcDconBlue, 0x77, true},  {kIdcDconFront, 0x07, false},
      {kIdcDconRed, 0x03, false},
  };
  OpenDcon(kLevelService, [&](DialogScript&, ui::WindowId w) {
    for (const Step& step : steps) {
      SCOPED_TRACE(step.control);
      const ui::WindowId box = DialogScript::Control(w, step.control);
      DialogScript::Click(box);
      EXPECT_EQ(ui::GetCheck(box), step.checked ? 1 : 0);
      EXPECT_EQ(Emulator().Mechanism().ledOutputs, step.outputs);
      EXPECT_FALSE(Emulator().Mechanism().ledFlag);
    }
  });
  // Back, green and blue were still checked at the end, so the zero comes from closing the dialog.
  EXPECT_EQ(Emulator().Mechanism().ledOutputs, 0);
}

// Whatever the operator holds lights its lamp; the presses the panel
// reported meanwhile are read off when the dialog closes.
TEST_F(DconCheck, TheLampsFollowWhatTheOperatorHolds) {
  // The word with nothing held; each lamp is then expected on top of it.
  const uint32_t idle = SensorWordNow();
  const struct {
    PanelElement element;
    int bit;
  } held[] = {{PanelElement::Start, 31}, {PanelElement::Stop, 30}, {PanelElement::Down, 29},
              {PanelElement::Up, 28},    {PanelElement::Door, 26}, {PanelElement::Regist, 25},
              {PanelElement::Feed, 24}};
  OpenDcon(kLevelService, [&](DialogScript&, ui::WindowId w) {
    // Waits until the first reading has reached the lamps, before anything is held.
    EXPECT_TRUE(vxtest::WaitUntil([&] { return LampsShow(w, idle); }));
    for (const auto& h : held) {
      SCOPED_TRACE(h.bit);
      Emulator().Hold(h.element);
      // Holding an element replaces the one before it, so just a single bit is added to the idle
      // word.
      EXPECT_TRUE(vxtest::WaitUntil([&] { return LampsShow(w, idle | (1u << h.bit)); }));
    }
    Emulator().Hold(PanelElement::Idle);
    EXPECT_TRUE(vxtest::WaitUntil([&] { return LampsShow(w, idle); }));
    // Empties the log at the end of the script, so the search below does not find panel reads made
    // earlier.
    scanner_.TakeSent();
  });
  // The panel page was read until it held nothing, and holds nothing now.
  bool panelRead = false;
  for (const tooltest::Sent& sent : scanner_.TakeSent())
    panelRead = panelRead || (sent.cdb[0] == 0x28 && sent.cdb[2] == 0x84);
  EXPECT_TRUE(panelRead);
  // An answer after a single command means that no press was left over to be read. The loop above
  // emptied the log, so the count is of this call alone.
  EXPECT_EQ(scanner_.WaitPanelReady(), 1);
  EXPECT_EQ(scanner_.TakeSent().size(), 1u);
}

}  // namespace dcon_check_test
