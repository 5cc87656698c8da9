// The monitors on the emulated scanner: the Analog frame with its USS page
// and the feed sensor adjustment, opened from the drive-controller check,
// and the AD converter monitor, opened from the main dialog; what they show
// is what the emulator reported. Their polling and averaging alone too.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "Scanner/Profile.h"
#include "devsim/device.h"
#include "platform/clock.h"
#include "ui/ADConDlg.h"
#include "ui/AnalogDlg.h"
#include "ui/FeedSensorDlg.h"
#include "ui/MonitorResources.h"
#include "ui/Polling.h"
#include "ui/paint.h"
#include "ui/tests/monitor_fixture.h"

namespace monitors_test {

using monitortest::DialogScript;
using monitortest::kAdMonitor;
using monitortest::kAdRead;
using monitortest::kAnalogRead;
using monitortest::kDocSensorRead;
using tooltest::Bytes;

// Two upper-case digits with a leading zero, so 0x0A becomes "0A". PageShowsARecentBlock compares
// this with the page's level texts character by character.
std::string Hex2(uint8_t v) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X", v);
  return text;
}

// The monitors poll on their own while a test reads their controls, so the newest reading in the
// scanner's record need not be the one on screen. The two checks below therefore accept a match
// with any of the last eight readings, and the tests call them inside WaitUntil, which tries again
// when the controls were caught between two updates.
class Monitors : public monitortest::MonitorTest {
 protected:
  // Opens the drive-controller check at `level` and from it the dialog of
  // `button`; the script ends that dialog, the check is closed after it.
  void FromDcon(int32_t level, int button, int id,
                const std::function<void(DialogScript&, ui::WindowId)>& script) {
    // The script runs nested in the check's own script. It has to close its dialog itself, because
    // the click on the check's Close follows as soon as it returns.
    FromMainDialog(level, kIdcDconCheck, kIdcDconFeedMotor,
                   [&](DialogScript& s, ui::WindowId dcon) {
                     script(s, s.ClickOpening(DialogScript::Control(dcon, button), id,
                                              "dialog of " + std::to_string(button)));
                     DialogScript::Click(DialogScript::Control(dcon, kIdcDconClose));
                   });
  }
  // Whether the USS page shows one of the last few blocks the scanner read,
  // its three levels and its three lamps.
  bool PageShowsARecentBlock(ui::WindowId page) {
    // The record is copied before the controls are read. A block that arrives after the copy and
    // is already on the page matches nothing here, which gives false and costs the caller only
    // another try.
    const std::vector<Bytes> blocks = scanner_.Readings(kAnalogRead);
    const std::string sonic = ui::GetWindowText(DialogScript::Control(page, kIdcUssPageSonic));
    const std::string noise = ui::GetWindowText(DialogScript::Control(page, kIdcUssPageNoise));
    const std::string paper = ui::GetWindowText(DialogScript::Control(page, kIdcUssPagePaperSonic));
    auto lamp = [&](int id, bool on) {
      return ui::GetImage(DialogScript::Control(page, id)) ==
             ui::ResourceName(on ? kIdbUssLampOn : kIdbUssLampOff);
    };
    // Counts back from the newest block. The bound keeps the index from running below zero: with
    // three blocks it visits 2, 1 and 0, and with none the loop is skipped and the answer is
    // false.
    for (size_t back = 0; back < std::min<size_t>(blocks.size(), 8); ++back) {
      const Bytes& b = blocks[blocks.size() - 1 - back];
      // Bytes up to 42 are indexed below, and a block under 128 bytes is one that UssViewOf turns
      // down as well.
      if (b.size() < 128) continue;
      const int bar = ui::GetPos(DialogScript::Control(page, kIdcUssPageSonicBar));
      // Everything has to come from one and the same block, so a half-updated page does not pass.
      // Each level is checked twice: 0xA5 in byte 7 needs the text "A5" and the bar at 165. Byte
      // 42 carries the lamps: 0x84 needs the detect and paper lamps on and the by-level lamp off.
      if (sonic == Hex2(b[7]) && noise == Hex2(b[8]) && paper == Hex2(b[10]) && bar == b[7] &&
          ui::GetPos(DialogScript::Control(page, kIdcUssPageNoiseBar)) == b[8] &&
          ui::GetPos(DialogScript::Control(page, kIdcUssPagePaperBar)) == b[10] &&
          lamp(kIdcUssPageDetect, b[42] & 0x80) && lamp(kIdcUssPageByLevel, b[42] & 0x08) &&
          lamp(kIdcUssPagePaper, b[42] & 0x04))
        return true;
    }
    return false;
  }
  // Whether the sixteen channels show the averages over `depth` readings
  // ending at one of the last few the scanner made.
  bool ChannelsShowAverages(ui::WindowId w, size_t depth) {
    const std::vector<Bytes> readings = scanner_.Readings(kAdRead);
    std::vector<std::string> shown;
    // The sixteen channel controls have consecutive ids, so channel n is the first id plus n.
    for (int n = 0; n < 16; ++n)
      shown.push_back(ui::GetWindowText(DialogScript::Control(w, kIdcAdConFirstChannel + n)));
    // Only full windows are compared. With five readings and a depth of 4 the windows are rows 1
    // to 4 and then 0 to 3; with fewer readings than the depth nothing is compared and the result
    // is false.
    for (size_t back = 0; back < 8 && back + depth <= readings.size(); ++back) {
      const size_t end = readings.size() - back;
      bool same = true;
      for (size_t n = 0; n < 16 && same; ++n) {
        unsigned sum = 0;
        for (size_t r = end - depth; r < end; ++r) sum += readings[r][n];
        // Adding half the depth before dividing rounds to the nearest whole number, halves
        // upwards: a sum of 6 at depth 4 gives (6 + 2) / 4 = 2 for an average of 1.5. The dialog
        // has to round the same way for the texts to agree.
        same = shown[n] == AdChannelText(static_cast<uint8_t>((sum + depth / 2) / depth));
      }
      if (same) return true;
    }
    return false;
  }
};

TEST_F(Monitors, TheUssViewReadsItsBytesAndFlagsAndNeedsAWholeBlock) {
  Bytes block(128, 0);
  block[7] = 0xA5;
  block[8] = 0x11;
  block[10] = 0xD0;
  // One byte short is refused although the last byte the view uses is number 42, and a null
  // pointer is refused even with a full length.
  EXPECT_FALSE(UssViewOf(block.data(), 127));
  EXPECT_FALSE(UssViewOf(nullptr, 128));
  // Each flag is tried alone, then all three together as 0x8C = 0x80 + 0x08 + 0x04. The last case,
  // 0x73, sets exactly the other five bits and must light nothing.
  const struct {
    uint8_t flags;
    bool doubleFeed, byLevel, paper;
  } cases[] = {{0x00, false, false, false}, {0x80, true, false, false},
               {0x08, false, true, false},  {0x04, false, false, true},
               {0x8C, true, true, true},    {0x73, false, false, false}};
  for (const auto& c : cases) {
    // Only the flag byte changes from case to case, so the three levels must come out the same
    // each time.
    block[42] = c.flags;
    const std::optional<UssView> v = UssViewOf(block.data(), block.size());
    ASSERT_TRUE(v);
    EXPECT_EQ(v->sonic, 0xA5);
    EXPECT_EQ(v->noise, 0x11);
    EXPECT_EQ(v->paperSonic, 0xD0);
    EXPECT_EQ(v->doubleFeed, c.doubleFeed) << int(c.flags);
    EXPECT_EQ(v->byLevel, c.byLevel) << int(c.flags);
    EXPECT_EQ(v->paper, c.paper) << int(c.flags);
  }
}

// The thread alone: it keeps the latest block, tells of each good one,
// passes a failed one over and ends when stopped.
TEST_F(Monitors, TheAnalogPollerKeepsTheLatestBlockAndTellsOfEach) {
  // Atomic because the poller's thread counts while the test reads. It is declared before the
  // poller and so is destroyed after it, which keeps the callback's reference valid for the
  // poller's whole life.
  std::atomic<int> told{0};
  CAnalogPoller poller(scanner_, [&] { ++told; });
  EXPECT_TRUE(poller.Latest().empty());
  ASSERT_TRUE(poller.Start());
  ASSERT_TRUE(vxtest::WaitUntil([&] { return told.load() >= 2; }));
  scanner_.Fail(kAnalogRead, true);
  // Taken after the failing was switched on, so at most one reading already begun can still add to
  // it.
  const int before = told.load();
  const std::vector<Bytes> made = scanner_.Readings(kAnalogRead);
  ASSERT_FALSE(made.empty());
  // Failing readings must neither empty nor shorten the block kept from the last good one.
  EXPECT_EQ(poller.Latest().size(), 128u);
  const int tried = scanner_.Attempts(kAnalogRead);
  // Three further attempts show that the thread goes on polling through failures instead of ending
  // at the first.
  EXPECT_TRUE(vxtest::WaitUntil([&] { return scanner_.Attempts(kAnalogRead) >= tried + 3; }));
  // Stopped before the comparisons below, so that neither the count nor the latest block can move
  // while they are checked.
  poller.Stop();
  EXPECT_LE(told.load(), before + 1);  // a reading under way when the failing began
  EXPECT_EQ(poller.Latest(), scanner_.Readings(kAnalogRead).back());
  scanner_.Fail(kAnalogRead, false);
}

TEST_F(Monitors, TheUssPageShowsTheEmulatorsSensor) {
  FromDcon(kLevelService, kIdcDconUss, kIdcAnalogPages, [&](DialogScript&, ui::WindowId w) {
    EXPECT_EQ(ui::GetWindowText(w), "Analog");
    const ui::WindowId pages = DialogScript::Control(w, kIdcAnalogPages);
    EXPECT_EQ(DialogScript::Items(pages), std::vector<std::string>{"USS"});
    EXPECT_EQ(ui::GetCurSel(pages), 0);
    // The page is found as the parent of one of its controls. If that parent were the frame
    // itself, the later checks would not be looking at a page at all, hence the assertion that
    // follows.
    const ui::WindowId page = ui::GetParent(DialogScript::Control(w, kIdcUssPageSonic));
    ASSERT_NE(page, w);
    EXPECT_TRUE(ui::IsWindowVisible(page));
    EXPECT_TRUE(ui::IsWindowEnabled(page));
    ExpectLaidOut(w);
    for (int id : {kIdcUssPageByLevelText, kIdcUssPageSonicLabel, kIdcUssPageSonicBar,
                   kIdcUssPageSonic, kIdcUssPageNoiseLabel, kIdcUssPageNoiseBar, kIdcUssPageNoise})
      EXPECT_TRUE(ui::IsWindowEnabled(DialogScript::Control(page, id))) << id;
    // With 255 as the top of the range the bar can take a level byte unscaled, which
    // PageShowsARecentBlock relies on.
    EXPECT_EQ(ui::GetRange(DialogScript::Control(page, kIdcUssPageSonicBar)).max, 255);
    EXPECT_FALSE(ui::IsWindowVisible(ui::FindControl(page, kIdcUssPageByPhase, true)));
    // A sound sensor: level 118-255, noise under 40, no lamp.
    ASSERT_TRUE(vxtest::WaitUntil([&] { return PageShowsARecentBlock(page); }));
    // Kept as the reference for the double sheet further down, where the level has to be lower
    // than this.
    const int level = ui::GetPos(DialogScript::Control(page, kIdcUssPageSonicBar));
    EXPECT_GE(level, 118);
    EXPECT_LT(ui::GetPos(DialogScript::Control(page, kIdcUssPageNoiseBar)), 40);
    EXPECT_EQ(ui::GetImage(DialogScript::Control(page, kIdcUssPageDetect)),
              ui::ResourceName(kIdbUssLampOff));
    // Two sheets in the gap: the level falls and both detection lamps light.
    Emulator().HoldDoubleSheet(true);
    // The lamp is part of the condition because a matching block alone could be one from before
    // the sheets were doubled, with the page still showing the single sheet.
    EXPECT_TRUE(vxtest::WaitUntil([&] {
      return ui::GetImage(DialogScript::Control(page, kIdcUssPageDetect)) ==
                 ui::ResourceName(kIdbUssLampOn) &&
             PageShowsARecentBlock(page);
    }));
    EXPECT_EQ(ui::GetImage(DialogScript::Control(page, kIdcUssPageByLevel)),
              ui::ResourceName(kIdbUssLampOn));
    EXPECT_EQ(ui::GetImage(DialogScript::Control(page, kIdcUssPagePaper)),
              ui::ResourceName(kIdbUssLampOn));
    EXPECT_LT(ui::GetPos(DialogScript::Control(page, kIdcUssPageSonicBar)), level);
    Emulator().HoldDoubleSheet(false);
    // A noisy sensor.
    Emulator().SetUssCondition(devsim::UssCondition::Noisy);
    // A sound sensor stayed under 40 above, so 40 or more can only be shown once a block from the
    // noisy condition has reached the page.
    EXPECT_TRUE(vxtest::WaitUntil([&] {
      return ui::GetPos(DialogScript::Control(page, kIdcUssPageNoiseBar)) >= 40 &&
             PageShowsARecentBlock(page);
    }));
    Emulator().SetUssCondition(devsim::UssCondition::Sound);
    DialogScript::Click(DialogScript::Control(w, kIdcAnalogClose));
  });
  // The frame's thread ended with it: nothing reads the block any more.
  scanner_.TakeSent();
  const size_t made = scanner_.Readings(kAnalogRead).size();
  // That nothing happens cannot be waited for, so the test lets a fixed time pass, in which a
  // thread still polling would add readings to the count.
  std::this_thread::sleep_for(std::chrono::milliseconds(platform::ScaledDelay(300)));
  EXPECT_EQ(scanner_.Readings(kAnalogRead).size(), made);
}

TEST_F(Monitors, TheFeedSensorAdjustmentShowsAndWritesTheStoredValue) {
  // Set in the scanner before the dialog opens, so that the "123" in the edit can only have been
  // read from the device.
  scanner_.SetDocumentSensorValue(123);
  FromDcon(kLevelAdministrator, kIdcDconFeedSensor, kIdcFeedSensorValue,
           [&](DialogScript& s, ui::WindowId w) {
             EXPECT_EQ(ui::GetWindowText(w), "Feed Sensor Adjustment");
             ExpectLaidOut(w);
             const ui::WindowId edit = DialogScript::Control(w, kIdcFeedSensorValue);
             EXPECT_EQ(ui::GetWindowText(edit), "123");
             // The steps build on each other. 300 is limited to 255, -5 is refused and leaves the
             // 77 of the step before in the scanner, and an empty edit is written as 0.
             const struct {
               const char* typed;
               uint16_t stored;
               bool refused;
             } steps[] = {{"300", 255, false},
                          {"77", 77, false},
                          {"-5", 77, true},
                          {"", 0, false},
                          {"40", 40, false}};
             for (const auto& step : steps) {
               SCOPED_TRACE(step.typed);
               DialogScript::Type(edit, step.typed);
               DialogScript::Click(DialogScript::Control(w, kIdcFeedSensorSet));
               EXPECT_EQ(scanner_.GetDocumentSensorValue(), step.stored);
               const std::vector<ui::MessageBoxRecord> boxes = s.NewBoxes();
               if (step.refused) {
                 ASSERT_EQ(boxes.size(), 1u);
                 EXPECT_EQ(boxes[0].text, CFeedSensorAdjustmentDlg::kNegativeRefused);
                 // A refusal leaves the typed text in place to be corrected; an accepted value is
                 // replaced by what was stored, so "300" turns into "255".
                 EXPECT_EQ(ui::GetWindowText(edit), step.typed);
               } else {
                 EXPECT_TRUE(boxes.empty());
                 EXPECT_EQ(ui::GetWindowText(edit), std::to_string(step.stored));
               }
             }
             // A failed read shows 0.
             scanner_.Fail(kDocSensorRead, true);
             DialogScript::Type(edit, "50");
             DialogScript::Click(DialogScript::Control(w, kIdcFeedSensorSet));
             // The edit shows the value read back after the write, not the one typed. Here only
             // the read fails: the edit says 0 while the scanner has taken the 50, as the check
             // after the failure is lifted shows.
             EXPECT_EQ(ui::GetWindowText(edit), "0");
             scanner_.Fail(kDocSensorRead, false);
             EXPECT_EQ(scanner_.GetDocumentSensorValue(), 50);
             DialogScript::Click(DialogScript::Control(w, kIdcFeedSensorClose));
           });
  // Escape and the close box close it without writing.
  for (const char* how : {"Escape", "close box"}) {
    SCOPED_TRACE(how);
    FromDcon(kLevelAdministrator, kIdcDconFeedSensor, kIdcFeedSensorValue,
             [&](DialogScript&, ui::WindowId w) {
               const ui::WindowId edit = DialogScript::Control(w, kIdcFeedSensorValue);
               EXPECT_EQ(ui::GetWindowText(edit), "50");
               DialogScript::Type(edit, "99");
               if (std::string(how) == "Escape") {
                 ui::SetFocus(edit);
                 ASSERT_TRUE(ui::PressKey(w, *ui::ParseKey("Escape")));
               } else {
                 ASSERT_TRUE(ui::CloseByUser(w));
               }
               // Neither way out goes through the Close button, so the test waits for the window
               // to be gone before FromDcon closes the check behind it.
               EXPECT_TRUE(vxtest::WaitUntil([&] { return !ui::IsWindow(w); }));
             });
    // The 99 typed in each round must not have reached the scanner.
    EXPECT_EQ(scanner_.GetDocumentSensorValue(), 50);
  }
}

TEST_F(Monitors, TheHistoryAveragesTheLastReadingsOfItsDepth) {
  auto row = [](uint8_t v) { return Bytes(16, v); };
  CAdHistory h;
  EXPECT_TRUE(h.Averages().empty());
  // Depth 4: the first three readings are averaged over one, two and three rows.
  const uint8_t values[] = {10, 20, 31, 41, 100};
  // Rounded to the nearest: (10 + 20 + 1) / 2 = 15, (10 + 20 + 31 + 1) / 3 = 20 and (10 + 20 + 31
  // + 41 + 2) / 4 = 26. At the fifth reading the 10 has dropped out.
  const uint8_t want[] = {10, 15, 20, 26, 48};  // (20+31+41+100+2)/4 = 48
  for (size_t i = 0; i < std::size(values); ++i) {
    h.Add(row(values[i]).data(), 16, 4);
    ASSERT_EQ(h.Averages().size(), 16u);
    // All sixteen channels hold the same value here, so any one of them will do.
    EXPECT_EQ(h.Averages()[5], want[i]) << i;
  }
  // The size is in bytes, not readings: five were added, four rows of 16 remain.
  EXPECT_EQ(h.Size(), 64u);
  // Depth 1: each reading replaces the one before.
  h.Add(row(7).data(), 16, 1);
  EXPECT_EQ(h.Size(), 16u);
  EXPECT_EQ(h.Averages(), std::vector<uint8_t>(16, 7));
  // From 30 down to 2: all but the newest two go at the next reading.
  for (uint8_t v = 0; v < 30; ++v) h.Add(row(v).data(), 16, 30);
  // Thirty rows of 16 bytes. The row of sevens from the step before was pushed out by the last of
  // the thirty.
  EXPECT_EQ(h.Size(), 480u);
  h.Add(row(200).data(), 16, 2);
  EXPECT_EQ(h.Size(), 32u);
  // The two rows left are 29 and 200, which give 230 / 2 = 115.
  EXPECT_EQ(h.Averages()[0], (29 + 200 + 1) / 2);
  // Each channel on its own.
  Bytes mixed(16);
  // Sixteen different values, 0 to 240 in steps of 16, so channels that were mixed up or averaged
  // together would show.
  for (size_t n = 0; n < 16; ++n) mixed[n] = static_cast<uint8_t>(n * 16);
  CAdHistory one;
  one.Add(mixed.data(), 16, 1);
  EXPECT_EQ(one.Averages(), std::vector<uint8_t>(mixed.begin(), mixed.end()));
  EXPECT_EQ(AdChannelText(10), "0Ah");
  EXPECT_EQ(AdChannelText(0xFF), "FFh");
  EXPECT_EQ(AdChannelText(0), "00h");
}

TEST_F(Monitors, TheAdMonitorShowsTheAveragedChannelsAndKeepsItsDepth) {
  const std::string section = "AD Converter Moniter";
  // A known starting depth, whatever the profile held before; the dialog must pick it up when it
  // opens.
  WriteProfileInt(section, CADConDlg::kDepthKey, 1);
  FromMainDialog(kLevelAdministrator, kIdcAdcon, kIdcAdConDepth,
                 [&](DialogScript&, ui::WindowId w) {
                   EXPECT_EQ(ui::GetWindowText(w), "AD Converter Moniter");
                   ExpectLaidOut(w);
                   const ui::WindowId edit = DialogScript::Control(w, kIdcAdConDepth);
                   EXPECT_EQ(ui::GetWindowText(edit), "1");
                   EXPECT_EQ(ui::GetRange(DialogScript::Control(w, kIdcAdConDepthSpin)).min, 1);
                   EXPECT_EQ(ui::GetRange(DialogScript::Control(w, kIdcAdConDepthSpin)).max, 30);
                   EXPECT_TRUE(vxtest::WaitUntil([&] { return ChannelsShowAverages(w, 1); }));
                   DialogScript::Type(edit, "4");
                   // No button is pressed after typing: the new depth has to take effect from the
                   // edit alone, and the check can pass only once four readings exist.
                   EXPECT_TRUE(vxtest::WaitUntil([&] { return ChannelsShowAverages(w, 4); }));
                   // Outside 1 to 30 the depth goes back into the edit.
                   for (const char* typed : {"31", "0", "x"}) {
                     DialogScript::Type(edit, typed);
                     // The last accepted depth returns, both for numbers just outside the range
                     // and for text that is no number.
                     EXPECT_EQ(ui::GetWindowText(edit), "4") << typed;
                   }
                   DialogScript::Click(DialogScript::Control(w, kIdcAdConClose));
                 });
  // The default of 0 differs from 4, so a depth that was not saved cannot pass for a saved one.
  EXPECT_EQ(GetProfileInt(section, CADConDlg::kDepthKey, 0), 4);
  FromMainDialog(kLevelAdministrator, kIdcAdcon, kIdcAdConDepth,
                 [&](DialogScript&, ui::WindowId w) {
                   EXPECT_EQ(ui::GetWindowText(DialogScript::Control(w, kIdcAdConDepth)), "4");
                   EXPECT_TRUE(vxtest::WaitUntil([&] { return ChannelsShowAverages(w, 4); }));
                   DialogScript::Click(DialogScript::Control(w, kIdcAdConClose));
                 });
}

TEST_F(Monitors, TheDfdSwitchFollowsTheScannerAndIsTurnedOffAtClose) {
  // Collects the switch commands among those sent since the last call, as the first data byte of
  // each: 1 for on, 0 for off. TakeSent hands over everything sent, so each call covers one
  // opening of the dialog.
  auto monitorCommands = [&] {
    std::vector<uint8_t> sent;
    for (const tooltest::Sent& s : scanner_.TakeSent())
      if (s.cdb[0] == 0xFF && s.cdb[2] == kAdMonitor) sent.push_back(s.data.at(0));
    return sent;
  };
  // Off at the close: nothing is sent.
  FromMainDialog(kLevelAdministrator, kIdcAdcon, kIdcAdConDepth,
                 [&](DialogScript&, ui::WindowId w) {
                   const ui::WindowId box = DialogScript::Control(w, kIdcAdConSwitch);
                   EXPECT_EQ(ui::GetCheck(box), 0);
                   DialogScript::Click(box);
                   EXPECT_EQ(ui::GetCheck(box), 1);
                   // The emulator's own state is checked besides the box, which shows that the
                   // command arrived and not just that the box changed.
                   EXPECT_TRUE(Emulator().Mechanism().adMonitor);
                   DialogScript::Click(box);
                   EXPECT_EQ(ui::GetCheck(box), 0);
                   EXPECT_FALSE(Emulator().Mechanism().adMonitor);
                   // A refused command leaves the switch, and the box with it, as it was.
                   scanner_.Fail(kAdMonitor, true);
                   DialogScript::Click(box);
                   EXPECT_EQ(ui::GetCheck(box), 0);
                   scanner_.Fail(kAdMonitor, false);
                   DialogScript::Click(DialogScript::Control(w, kIdcAdConClose));
                 });
  // The two accepted clicks only. Neither the refused click nor the close with the switch already
  // off adds a command.
  EXPECT_EQ(monitorCommands(), (std::vector<uint8_t>{1, 0}));
  // On at the close: switched off.
  FromMainDialog(kLevelAdministrator, kIdcAdcon, kIdcAdConDepth,
                 [&](DialogScript&, ui::WindowId w) {
                   const ui::WindowId box = DialogScript::Control(w, kIdcAdConSwitch);
                   DialogScript::Click(box);
                   scanner_.Fail(kAdMonitor, true);
                   DialogScript::Click(box);
                   EXPECT_EQ(ui::GetCheck(box), 1);
                   // The failing has to end before the close, or the command that switches the
                   // monitor off there would be refused too.
                   scanner_.Fail(kAdMonitor, false);
                   EXPECT_TRUE(Emulator().Mechanism().adMonitor);
                   DialogScript::Click(DialogScript::Control(w, kIdcAdConClose));
                 });
  // The 1 is the first click and the 0 comes from closing; the refused click in between is not in
  // the list.
  EXPECT_EQ(monitorCommands(), (std::vector<uint8_t>{1, 0}));
  EXPECT_FALSE(Emulator().Mechanism().adMonitor);
}

}  // namespace monitors_test
