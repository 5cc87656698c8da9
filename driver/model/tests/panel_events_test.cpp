// The operation panel as events: the event read and its one-second limit,
// the raw panel read and write, the start lamp around the panel waits,
// the prescan stop check and the poll of the next-page wait; through the
// recording library (bytes) and on the emulated device (keys and paper).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "../../core/tests/device_test_support.h"
#include "../../core/tests/model_panel_test_support.h"
#include "core/DeviceQueries.h"
#include "core/TraceLog.h"
#include "devsim/device.h"
#include "kit/pixerr.h"
#include "model/RuvaDriver.h"
#include "model_test_support.h"
#include "platform/clock.h"
#include "platform/keystate.h"
#include "vscan_test_support.h"

namespace {

using modeltest::Thrown;
using vstest::CallKind;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kGo = kPanelEventGo, kStop = kPanelEventStop, kNewFile = kPanelEventNewFile;
const Bytes kEventReadCdb = {0x28, 0, 0x84, 0, 0, 0, 0, 0, 8, 0};

// The event read answers at most once per (scaled) second: waiting this
// long lets the next read reach the device.
void PassLimiter() { platform::SleepScaled(1100); }

// Every case starts with the tags the poll reads in a known state.
void KnownFeed(RuvaDriverC& d, long manualFeed, long scanWait) {
  d.ManualFeedEx.SetLongValue(0, manualFeed);
  d.TagScanWait.SetLongValue(0, scanWait);
  ASSERT_EQ(d.ManualFeedEx.GetLongValue(0), manualFeed);
  ASSERT_EQ(d.TagScanWait.GetLongValue(0), scanWait);
}

class PanelEventsTest : public paneltest::RoutedModelTest {
 protected:
  void SetUp() override {
    RoutedModelTest::SetUp();
    scale_ = platform::DelayScale();
    PassLimiter();
  }
  void TearDown() override {
    platform::SetDelayScale(scale_);
    PassLimiter();
    RoutedModelTest::TearDown();
  }
  // Whether a READ of this data type went out.
  bool ReadOf(uint8_t dataType) {
    for (const vstest::Call* c : Calls())
      if (c->kind == CallKind::Read && c->cdb[0] == 0x28 && c->cdb[2] == dataType) return true;
    return false;
  }

  double scale_ = 0;
};

TEST_F(PanelEventsTest, EventReadTurnsThePanelPageIntoFlags) {
  struct Case {
    const char* name;
    Bytes page;
    int argument;
    uint32_t flags;
    long notSeparate;
    uint8_t identification;  // CDB byte 4
  } cases[] = {
      {"start key", {0x80, 0, 0, 0, 0, 0, 0, 0}, 0, kGo, 0, 0},
      {"stop key", {0x40, 0, 0, 0, 0, 0, 0, 0}, 0, kStop, 0, 0},
      {"manual-feed key", {0, 0x04, 0, 0, 0, 0, 0, 0}, 0, 0, 1, 0},
      {"new-file key", {0, 0x01, 0, 0, 0, 0, 0, 0}, 0, kNewFile, 0, 0},
      {"count-only and lamp are no events", {0, 0x02, 0x01, 0, 0, 0, 0, 9}, 0, 0, 0, 0},
      {"all at once, identification 256", {0xC0, 0x05, 0, 0, 0, 0, 0, 0}, 256, kGo | kStop | kNewFile, 1, 1},
      {"another argument sends 0", {0, 0, 0, 0, 0, 0, 0, 0}, 255, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    PassLimiter();
    driver.NotSeparateButton.SDKTagLongC::SetLong(0, 1 - c.notSeparate);
    SetReadData(0x28, c.page);
    EXPECT_EQ(driver.ReadPanelEvents(c.argument), c.flags);
    // This model has no non-separation button to set: the key is kept as
    // the tag's stored value.
    EXPECT_EQ(driver.NotSeparateButton.GetLong(0), c.notSeparate);
    const auto calls = Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0]->kind, CallKind::Read);
    EXPECT_EQ(calls[0]->length, 8u);
    Bytes cdb = kEventReadCdb;
    cdb[4] = c.identification;
    EXPECT_EQ(CdbOf(*calls[0]), cdb);
  }
}

TEST_F(PanelEventsTest, PressesKeptByPanelReadsAreTakenOnce) {
  SetReadData(0x28, Bytes(8, 0));
  M().m_PanelKeys.NoteStart();
  M().m_PanelKeys.NoteStopNow();
  // The stop kept for the next wait is the poll's, not the event read's.
  M().m_PanelKeys.NoteStopForNextWait();
  EXPECT_EQ(driver.ReadPanelEvents(0), kGo | kStop);
  EXPECT_FALSE(M().m_PanelKeys.TakeStart());
  EXPECT_FALSE(M().m_PanelKeys.StopNowPending());
  EXPECT_TRUE(M().m_PanelKeys.StopForNextWaitPending());
  PassLimiter();
  EXPECT_EQ(driver.ReadPanelEvents(0), 0u);
}

TEST_F(PanelEventsTest, ThePanelIsReadForEventsAtMostOncePerSecond) {
  // Half the real time: the limit is 500 ms, the reads 30 ms apart, so
  // that a test thread the machine holds up for a while still reads
  // within the limit.
  platform::SetDelayScale(0.5);
  PassLimiter();  // an earlier read lives longer at this scale
  SetReadData(0x28, {0x80, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(driver.ReadPanelEvents(0), kGo);
  platform::SleepScaled(60);
  // The key is still held, but the device is not asked.
  EXPECT_EQ(driver.ReadPanelEvents(0), 0u);
  EXPECT_EQ(Recorded().callCount, 1u);
  // Another driver object of the process shares the limit.
  {
    RuvaDriverC other;
    EXPECT_EQ(other.ReadPanelEvents(0), 0u);
  }
  platform::SleepScaled(1000);
  EXPECT_EQ(driver.ReadPanelEvents(0), kGo);
  EXPECT_EQ(Recorded().callCount, 2u);
}

TEST_F(PanelEventsTest, NoPaperIsAnAnswerOtherFailuresAreThrown) {
  // The library fills the page and then answers "no paper".
  SetReadData(0x28, {0x80, 0, 0, 0, 0, 0, 0, 0});
  SetResult(0x28, PIX_ERR_NOPAGE);
  EXPECT_EQ(driver.ReadPanelEvents(0), kGo);
  PassLimiter();
  SetResult(0x28, -4400);
  EXPECT_EQ(Thrown([&] { driver.ReadPanelEvents(0); }), -4400);
  const auto trace = TraceTexts();
  EXPECT_NE(trace.back().find("RuvaWait"), std::string::npos) << trace.back();
  EXPECT_NE(trace.back().find("throw -4400"), std::string::npos) << trace.back();
}

TEST_F(PanelEventsTest, RawPanelReadAndWriteCarryTheRecord) {
  SetReadData(0x28, {0xC0, 0x07, 0x01, 0, 0, 0, 0x01, 0x02});
  OperationPanelData record;
  driver.ReadOperationPanel(&record);
  EXPECT_EQ(record.PanelCounter, 0x102u);
  EXPECT_EQ(record.StartLED, 1u);
  EXPECT_EQ(record.StartKey, 1u);
  EXPECT_EQ(record.StopKey, 1u);
  EXPECT_EQ(record.SeparationKey, 1u);
  EXPECT_EQ(record.CountOnlyKey, 1u);
  EXPECT_EQ(record.MFKey, 1u);
  EXPECT_TRUE(M().m_PanelKeys.TakeStart());
  const auto trace = TraceTexts();
  EXPECT_NE(std::find(trace.begin(), trace.end(), "ReadOperationPanel StartKey Check  StartKey ON"),
            trace.end());
  EXPECT_NE(std::find(trace.begin(), trace.end(), "ReadOperationPanel StopKey Check  StopKey ON"),
            trace.end());

  Reset();
  OperationPanelData send;
  send.PanelCounter = 99999;
  send.StartLED = 5;  // any non-zero value is on
  send.StartKey = send.StopKey = 1;  // keys the device does not take
  send.CountOnlyKey = 1;
  driver.SendOperationPanel(&send);
  const auto calls = Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0]->kind, CallKind::Write);
  EXPECT_EQ(CdbOf(*calls[0]), (Bytes{0x2A, 0, 0x84, 0, 0, 0, 0, 0, 8, 0}));
  EXPECT_EQ(WrittenOf(*calls[0]), (Bytes{0, 0x02, 0x01, 0, 0, 0x01, 0x86, 0x9F}));
}

TEST_F(PanelEventsTest, TheLampIsLitForAWaitAndRestoredWhenItThrows) {
  struct Case {
    const char* name;
    std::function<void()> wait;
    int thrown;
  } cases[] = {
      // Without a panel object the next-page wait answers stop at once.
      {"next-page wait", [&] { EXPECT_EQ(driver.WaitNextPageByPanel(nullptr, 2, 100), 0x20000); }, 0},
      // The prescan comes with the page flow's prescan: until then it
      // refuses, and the lamp is put back all the same.
      {"prescan", [&] { driver.PanelPrescan(); }, -4501},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    SetReadData(0x28, {0, 0, 0, 0, 0, 0, 0, 7});  // the lamp is off
    EXPECT_EQ(Thrown(c.wait), c.thrown);
    const auto calls = Calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0]->kind, CallKind::Read);
    EXPECT_EQ(WrittenOf(*calls[1]), (Bytes{0, 0, 0x01, 0, 0, 0, 0, 7}));
    EXPECT_EQ(calls[2]->kind, CallKind::Read);
    EXPECT_EQ(WrittenOf(*calls[3]), (Bytes{0, 0, 0, 0, 0, 0, 0, 7}));
  }
  // A lamp that cannot be read is left alone; the wait still runs.
  Reset();
  SetResult(0x28, -4400);
  EXPECT_EQ(Thrown([&] { driver.WaitNextPageByPanel(nullptr, 2, 100); }), 0);
  EXPECT_EQ(Recorded().callCount, 1u);
}

TEST_F(PanelEventsTest, PrescanStopCheckAnswersCodesInsteadOfThrowing) {
  uint32_t flags = 0x1234;
  M().m_bCancelRequested = 1;
  EXPECT_EQ(driver.PrescanStopCheck(&flags), -4526);
  EXPECT_EQ(flags, kStop);
  EXPECT_EQ(Recorded().callCount, 0u);
  M().m_bCancelRequested = 0;

  SetReadData(0x28, {0x80, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(driver.PrescanStopCheck(&flags), 0);
  EXPECT_EQ(flags, kGo);
  auto calls = Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(CdbOf(*calls[1])[0], 0x00);  // TEST UNIT READY

  Reset();
  PassLimiter();
  SetResult(0x28, -4400);
  EXPECT_EQ(driver.PrescanStopCheck(&flags), -4400);
  EXPECT_EQ(flags, 0u);
}

TEST_F(PanelEventsTest, PollStopsWithoutLookingAtThePaper) {
  KnownFeed(driver, 3, 0);
  SetReadData(0x28, {0x01, 0, 0, 0, 0, 0, 0, 0});  // paper, should the sensor be read
  for (bool forNextWait : {false, true}) {
    Reset();
    PassLimiter();
    if (forNextWait)
      M().m_PanelKeys.NoteStopForNextWait();
    else
      M().m_PanelKeys.NoteStopNow();
    EXPECT_EQ(driver.PollPanelWait(), kStop);
    EXPECT_FALSE(M().m_PanelKeys.StopNowPending() || M().m_PanelKeys.StopForNextWaitPending());
    EXPECT_FALSE(ReadOf(0x8B));
    EXPECT_EQ(M().m_bPaperPresent, 0);
  }
}

TEST_F(PanelEventsTest, PollGoesOnlyWhenTheSheetLoads) {
  KnownFeed(driver, 2, 0);  // no automatic start
  SetReadData(0x28, {0x80, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(driver.PollPanelWait(), kGo);
  auto calls = Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(CdbOf(*calls[1]), (Bytes{0x31, 1, 0, 0, 0, 0, 0, 0, 0, 0}));

  Reset();
  PassLimiter();
  SetReadData(0x28, {0x80, 0, 0, 0, 0, 0, 0, 0});
  SetResult(0x31, PIX_ERR_NOPAGE);  // the feeder is empty
  EXPECT_EQ(driver.PollPanelWait(), 0u);

  // Another failure of the load leaves the go: the page flow finds out.
  Reset();
  PassLimiter();
  SetReadData(0x28, {0x80, 0, 0, 0, 0, 0, 0, 0});
  SetResult(0x31, -4400);
  EXPECT_EQ(driver.PollPanelWait(), kGo);
}

TEST_F(PanelEventsTest, PollKeepsItsFlagsAndTags) {
  SetReadData(0x28, Bytes(8, 0));
  KnownFeed(driver, 0, 0);
  // The first poll switches the automatic start on.
  EXPECT_EQ(driver.PollPanelWait(), 0u);
  EXPECT_EQ(driver.ManualFeedEx.GetLongValue(0), 3);

  // While the panel library waits, the poll only reads the events and
  // ends the wait mark; a pending stop stays for the next poll.
  PassLimiter();
  {
    CPanelKeys::Waiting waiting(M().m_PanelKeys);
    M().m_PanelKeys.NoteStopForNextWait();
    EXPECT_EQ(driver.PollPanelWait(), 0u);
    EXPECT_FALSE(M().m_PanelKeys.IsWaiting());
    EXPECT_TRUE(M().m_PanelKeys.StopForNextWaitPending());
  }
  M().m_PanelKeys.ClearStops();

  // A cancel adds the stop to whatever was found.
  PassLimiter();
  M().m_bCancelRequested = 1;
  EXPECT_EQ(driver.PollPanelWait(), kStop);
  M().m_bCancelRequested = 0;

  // A failing event read is dropped: the poll goes on to the paper
  // sensor, whose failure is not.
  Reset();
  PassLimiter();
  SetResult(0x28, -4400);
  EXPECT_EQ(Thrown([&] { driver.PollPanelWait(); }), -4400);
  EXPECT_TRUE(ReadOf(0x8B));
  EXPECT_TRUE(ReadOf(0x84));
}

TEST_F(PanelEventsTest, TheIdleReadRunsOnlyWithoutAnOpenDialog) {
  SetWriteLog(1);
  M().m_hDriverDialog = 1;
  EXPECT_EQ(driver.ReadPanelWhenIdle(), 0);
  auto trace = TraceTexts();
  EXPECT_EQ(std::find(trace.begin(), trace.end(), "ScanReadPanel Start"), trace.end());
  M().m_hDriverDialog = 0;
  EXPECT_EQ(driver.ReadPanelWhenIdle(), 0);
  trace = TraceTexts();
  EXPECT_NE(std::find(trace.begin(), trace.end(), "ScanReadPanel Start"), trace.end());
}

// The panel library asks for the idle read through its request 21.
using IdleReadRequest = paneltest::ModelPanelTest;

TEST_F(IdleReadRequest, ReachesTheModelUntilTheDriverHasEnded) {
  SetWriteLog(1);
  auto idleReads = [] {
    const auto lines = logtest::ReadLines(logtest::TempFolder() / "Ruva_Driver.LOG");
    return std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
      return line.find("ScanReadPanel Start") != std::string::npos;
    });
  };
  EXPECT_EQ(TovPanelC::RequestCallback(&d, 0, 21, 0, nullptr), 0);
  EXPECT_EQ(idleReads(), 1);
  d.Members()->m_bTerminated = 1;
  EXPECT_EQ(TovPanelC::RequestCallback(&d, 0, 21, 0, nullptr), 0);
  EXPECT_EQ(idleReads(), 1);
  d.Members()->m_bTerminated = 0;
}

// The emulated device itself, with routing off.
class PanelEventsDevice : public devtest::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    scale_ = platform::DelayScale();
    driver.SDKDriverBaseC::NewDriver();
    driver.Device().Open("STI - 0000");
    Emulator().SetFeederSource("generate:4");
    PassLimiter();
  }
  void TearDown() override {
    platform::SetDelayScale(scale_);
    platform::SetKeyDown(platform::Key::Home, false);
    PassLimiter();
    DeviceTest::TearDown();
  }
  RuvaDriverC driver;
  double scale_ = 0;
};

TEST_F(PanelEventsDevice, AKeyPressedOnTheDeviceIsOneEvent) {
  Emulator().PressKey(devsim::PanelKey::Start);
  Emulator().PressKey(devsim::PanelKey::NewFile);
  EXPECT_EQ(driver.ReadPanelEvents(0), kGo | kNewFile);
  PassLimiter();
  EXPECT_EQ(driver.ReadPanelEvents(0), 0u);
  PassLimiter();
  Emulator().PressKey(devsim::PanelKey::ManualFeed);
  EXPECT_EQ(driver.ReadPanelEvents(0), 0u);
  EXPECT_EQ(driver.NotSeparateButton.GetLong(0), 1);
}

TEST_F(PanelEventsDevice, TheButtonTagReadsTheKeysPressedOnTheDevice) {
  struct Case {
    std::vector<devsim::PanelKey> keys;
    long value;
  };
  const Case cases[] = {{{}, 0},
                        {{devsim::PanelKey::Start}, 1},
                        {{devsim::PanelKey::Stop}, 2},
                        {{devsim::PanelKey::Start, devsim::PanelKey::Stop}, 3},
                        {{devsim::PanelKey::NewFile}, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    for (devsim::PanelKey key : c.keys) Emulator().PressKey(key);
    PassLimiter();
    EXPECT_EQ(driver.ScannerButton.GetLong(0), c.value);
  }
  // A press a panel read kept is reported once, without asking the device.
  driver.Members()->m_PanelKeys.NoteStopNow();
  EXPECT_EQ(driver.ScannerButton.GetLong(0), 2);
  PassLimiter();
  EXPECT_EQ(driver.ScannerButton.GetLong(0), 0);
  // A scanner that does not answer has no key pressed.
  Emulator().PressKey(devsim::PanelKey::Start);
  PassLimiter();
  Emulator().InjectFault(devsim::Fault::Disconnect);
  EXPECT_EQ(driver.ScannerButton.GetLong(0), 0);
  Emulator().ClearFault(devsim::Fault::Disconnect);
}

TEST_F(PanelEventsDevice, TheLampExchangeKeepsTheCounter) {
  OperationPanelData record;
  record.PanelCounter = 4321;
  driver.SendOperationPanel(&record);
  EXPECT_EQ(driver.ExchangePanelValue(1), 0u);
  OperationPanelData read;
  driver.ReadOperationPanel(&read);
  EXPECT_EQ(read.PanelCounter, 4321u);
}

TEST_F(PanelEventsDevice, PaperThatStaysForTheWaitStartsTheFeed) {
  // Half the real time: TagScanWait 2 waits a second, and the poll before
  // its end comes half a second early, a margin that a test held up by a
  // busy machine keeps.
  platform::SetDelayScale(0.5);
  KnownFeed(driver, 3, 2);
  EXPECT_EQ(driver.PollPanelWait(), 0u);  // paper seen: the wait starts
  EXPECT_EQ(driver.Members()->m_bPaperPresent, 1);
  EXPECT_EQ(driver.PollPanelWait(), 0u);  // not long enough yet

  // Paper taken away in between starts the wait again.
  Emulator().InjectFault(devsim::Fault::NoPaper);
  EXPECT_EQ(driver.PollPanelWait(), 0u);
  EXPECT_EQ(driver.Members()->m_bPaperPresent, 0);
  Emulator().ClearFault(devsim::Fault::NoPaper);
  EXPECT_EQ(driver.PollPanelWait(), 0u);
  platform::SleepScaled(1000);
  EXPECT_EQ(driver.PollPanelWait(), 0u);
  platform::SleepScaled(1100);
  EXPECT_EQ(driver.PollPanelWait(), kGo);  // the sheet was loaded
  EXPECT_EQ(driver.Members()->m_bPaperPresent, 0);
}

TEST_F(PanelEventsDevice, ASimulatedPanelReportsManualFeedWhileHomeIsHeld) {
  RuvaDriverC simulated;
  simulated.Device().Open("None");
  OperationPanelData record;
  simulated.ReadOperationPanel(&record);
  EXPECT_EQ(record.MFKey, 0u);
  platform::SetKeyDown(platform::Key::Home, true);
  simulated.ReadOperationPanel(&record);
  EXPECT_EQ(record.MFKey, 1u);
}

}  // namespace
