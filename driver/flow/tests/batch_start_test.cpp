// Batch start and finish on the emulated scanner: the per-batch state, the
// scan-area table, the panel-stop restart check, the scanner's
// re-initialisation and what batch finish clears.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "batch_flow_fixture.h"
#include "core/DriverStrings.h"
#include "core/PixProfile.h"
#include "core/SCSICmd.h"
#include "kit/pixerr.h"
#include "platform/clock.h"
#include "ui/messagebox.h"

namespace {

using flowtest::Bytes;
using flowtest::Thrown;
using namespace flowtest;

class BatchStartTest : public BatchFlowTest {};

TEST_F(BatchStartTest, TheBatchTakesItsStateFromTheTags) {
  SetLong(D().ScanAheadMaxPages, 7);
  SetLong(D().DetectJobSep, 2);
  SetLong(D().TagPreScan, 0);
  M().m_nScanPageCount = 5;
  M().m_PrescanRecord.contrast = 9;
  M().m_dwPageStartTick = 0;
  D().BitsPerSample.SetLong(0, 1);
  M().m_nOutputBitsPerSample = 0;
  ASSERT_EQ(Thrown([&] { D().ScanBatchStartProc(); }), 0);
  // The page's output depth, which decides the window of a bilevel page
  // that the driver binarises itself.
  EXPECT_EQ(M().m_nOutputBitsPerSample, 1);
  // The tick says "a batch runs" to the application's stack cycle.
  EXPECT_NE(M().m_dwPageStartTick.load(), 0u);
  EXPECT_EQ(M().m_nScanAheadBudget, 7);
  EXPECT_EQ(M().m_nBatchSepMode, 2);
  EXPECT_EQ(M().m_nScanPageCount, 0u);
  EXPECT_EQ(M().m_PrescanRecord.contrast, 0);
  EXPECT_NE(M().m_pScanAreaTable, nullptr);
  EXPECT_EQ(M().m_bSheetFed, 1);

  // Batch finish puts DetectJobSep back and tells the application.
  SetLong(D().DetectJobSep, 0);
  while (M().m_qScan.Count() > 0) M().m_qScan.Get(0);
  ASSERT_EQ(Thrown([&] { D().ScanBatchFinishProc(); }), 0);
  EXPECT_EQ(D().DetectJobSep.GetLongValue(0), 2);
  EXPECT_EQ(M().m_nBatchSepMode, 0);
  SDKMsgPtr message = M().m_qScan.Get(0);
  ASSERT_TRUE(message);
  auto* tag = dynamic_cast<SDKMsgTagLongC*>(message.get());
  ASSERT_NE(tag, nullptr);
  EXPECT_EQ(tag->m_nTag, 1447);
  EXPECT_EQ(tag->m_lValue, 2);
  EXPECT_EQ(M().m_pScanAreaTable, nullptr);
}

TEST_F(BatchStartTest, TheScanAreaTableHoldsEveryWindowFrontFirst) {
  ModelCapabilities& caps = M().m_Caps;
  caps.frontWindowLimit = caps.backWindowLimit = 2;
  D().XResolution.ResolveIndexTags();
  D().WindowCountFront.ResolveIndexTags();
  D().WindowCountBack.ResolveIndexTags();
  SetLong(D().WindowCountFront, 1);
  SetLong(D().WindowCountBack, 2);
  const long resolutions[] = {150, 200, 400};  // windows 1, -1, -2
  const long windows[] = {1, -1, -2};
  for (int i = 0; i < 3; ++i) {
    D().SelectWindow(windows[i]);
    D().XResolution.SDKTagRatC::SetRat(0, SDKRatC(resolutions[i]));
  }
  D().SelectWindow(0);
  ASSERT_EQ(Thrown([&] { D().GetScanAreaTable(); }), 0);
  ASSERT_EQ(M().m_nScanAreaCount, 3u);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(windows[i]);
    const ScanAreaRecord& r = M().m_pScanAreaTable[i];
    EXPECT_EQ(r.xResolution.numerator / r.xResolution.denominator, resolutions[i]);
  }
  EXPECT_EQ(D().CurrentWindow(), 0) << "Window is put back";
}

TEST_F(BatchStartTest, ABatchSoonAfterThePanelStopFindsNoPaper) {
  SetLong(D().MaxTime, 1500);
  struct Case {
    const char* name;
    uint32_t sinceStopMs;
    long scanAhead;
    int kind;
    int expected;
  } cases[] = {
      {"within the time", 0, 0, 1, PIX_ERR_NOPAGE},
      {"at page load", 0, 0, 2, PIX_ERR_NOPAGE},
      {"after the time", 200000, 0, 1, 0},
      {"with scan-ahead", 0, 1, 1, 0},
      {"another kind", 0, 0, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetLong(D().ScanAhead, c.scanAhead);
    M().m_PanelKeys.NoteStopNow();
    M().m_dwPageEndTick = platform::TickCount() - c.sinceStopMs;
    EXPECT_EQ(Thrown([&] { D().PanelStopRestartCheck(c.kind); }), c.expected);
    if (c.expected != 0 || c.name == std::string("after the time")) {
      EXPECT_FALSE(M().m_PanelKeys.StopNowPending()) << "the stop is used up";
    }
  }
  // A batch start within the time fails before a sheet is fed.
  SetLong(D().ScanAhead, 0);
  M().m_PanelKeys.NoteStopNow();
  M().m_dwPageEndTick = platform::TickCount();
  EXPECT_EQ(Thrown([&] { D().ScanBatchStartProc(); }), PIX_ERR_NOPAGE);
  for (const SentCommand* c : Sent(kObjectPosition)) EXPECT_NE(c->cdb[1] & 7, 1);
  // The next one starts.
  EXPECT_EQ(Thrown([&] { D().ScanBatchStartProc(); }), 0);
}

TEST_F(BatchStartTest, SavedSettingsAreRestoredOnlyFromANamedFile) {
  const std::string section = DriverSettingsSection();
  PixProfile().WriteProfileString(section.c_str(), "SaveSettings", "1");
  PixProfile().WriteProfileString(section.c_str(), "SettingFileName", "");
  D().SetLongForWindowsRaw(D().BrightnessManual, 0, 77);
  ASSERT_EQ(Thrown([&] { D().ScanBatchStartProc(); }), 0);
  EXPECT_EQ(D().Brightness.GetLongValue(0), 77);
  PixProfile().WriteProfileString(section.c_str(), "SaveSettings", nullptr);
  PixProfile().WriteProfileString(section.c_str(), "SettingFileName", nullptr);
}

TEST_F(BatchStartTest, BatchFinishClearsTheBatchAndReadiesTheScanner) {
  ASSERT_EQ(Thrown([&] { D().ScanBatchStartProc(); }), 0);
  ASSERT_EQ(Thrown([&] { D().ScanPageStartProc(); }), 0);
  ASSERT_TRUE(State(kStateScanSent));
  M().m_NoPageTimer.SetTime();
  M().m_ManualFeedPanelWait.Start(2, 3);
  M().LastScanError = PIX_ERR_NOPAGE;
  M().StopPending = 1;
  M().m_bFirstPage = 1;
  D().StopRequested = 1;
  sent.clear();
  ASSERT_EQ(Thrown([&] { D().ScanBatchFinishProc(); }), 0);
  EXPECT_FALSE(State(kStateAll));
  // The scanner is discharged and readied.
  EXPECT_GE(Count(kObjectPosition), 1u);
  EXPECT_EQ(Count(kTestUnitReady), 1u);
  for (const SentCommand* c : Sent(kObjectPosition)) EXPECT_EQ(c->cdb[1] & 7, 0);
  // Timers stopped, the empty feeder's stop used up.
  EXPECT_FALSE(M().m_NoPageTimer.IsSet());
  EXPECT_FALSE(M().m_ManualFeedPanelWait.IsSet());
  EXPECT_EQ(M().m_ManualFeedPanelWait.Id(), -1);
  EXPECT_EQ(M().m_ManualFeedPanelWait.Value(), 0);
  EXPECT_EQ(M().m_ManualFeedPanelWait.SecondId(), -1);
  EXPECT_EQ(M().StopPending, 0);
  EXPECT_EQ(M().m_bFirstPage, 0);
  EXPECT_EQ(D().StopRequested, 0);
  EXPECT_FALSE(M().m_ScanHooks.Finishing());
}

// With the statistics on, a batch's READ timings are shown when it
// finishes, and only that batch's: a batch start drops the previous ones.
TEST_F(BatchStartTest, TheReadStatisticsOfABatchAreShownAtItsEnd) {
  CommandStatistics& statistics = CommandStatistics::Instance();
  statistics.SetEnabled(true);
  statistics.Start();
  statistics.Record(777);  // a transfer of an earlier batch
  ui::ClearMessageBoxes();
  ASSERT_EQ(Thrown([&] { D().ScanBatchStartProc(); }), 0);
  for (const CommandStatistics::Entry& e : statistics.Entries()) EXPECT_NE(e.length, 777u);
  statistics.Start();
  std::this_thread::sleep_for(std::chrono::milliseconds(2));  // a measurable transfer
  statistics.Record(65536);
  ASSERT_EQ(Thrown([&] { D().ScanBatchFinishProc(); }), 0);
  statistics.SetEnabled(false);
  statistics.Clear();
  std::vector<ui::MessageBoxRecord> shown;
  for (const ui::MessageBoxRecord& box : ui::ShownMessageBoxes())
    if (box.caption == "Statistics") shown.push_back(box);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].text.find("65536 bytes x 1: total "), std::string::npos) << shown[0].text;
  EXPECT_EQ(shown[0].text.find("777 bytes"), std::string::npos) << shown[0].text;

  // Off, nothing is shown.
  ui::ClearMessageBoxes();
  ASSERT_EQ(Thrown([&] { D().ScanBatchStartProc(); }), 0);
  ASSERT_EQ(Thrown([&] { D().ScanBatchFinishProc(); }), 0);
  for (const ui::MessageBoxRecord& box : ui::ShownMessageBoxes())
    EXPECT_NE(box.caption, "Statistics");
}

// The batch's flags go before the next sheet; a page processing set the
// scanner has started keeps its re-sampling decision. Through the virtual
// scanner the sheet is put out first: here that library is not bound, and
// its refusal leaves the decision and the area records as they were.
TEST_F(BatchStartTest, ClearScanFlagsKeepsTheDecisionOfAStartedScan) {
  struct Case {
    bool sent, virtualScanner;
    int thrown;
    uint8_t decidedAfter;
    bool areasCleared;
  } cases[] = {
      {false, false, 0, 0, true},
      {true, false, 0, 1, true},
      {true, true, 0, 1, true},
      {false, true, -4523, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.sent) + std::to_string(c.virtualScanner));
    M().m_ReSamplingState.decided = M().m_ReSamplingState.on = 1;
    M().m_ReSamplingState.resampledSide = 2;
    M().m_ScanArea[0].bSizeNotice = M().m_ScanArea[1].bSizeNotice = 1;
    M().m_ScanArea[1].width = 2480;
    M().m_bAutoColorSkip[0] = M().m_bAutoColorSkip[1] = 1;
    M().m_ScannerState[0] = c.sent ? 1 : 0;
    M().UsedVirtualScanner = c.virtualScanner ? 1 : 0;
    sent.clear();
    EXPECT_EQ(Thrown([&] { D().ClearScanFlags(); }), c.thrown);
    EXPECT_EQ(M().m_ReSamplingState.decided, c.decidedAfter);
    EXPECT_EQ(M().m_ReSamplingState.on, c.decidedAfter);
    EXPECT_EQ(M().m_ReSamplingState.resampledSide, c.decidedAfter ? 2 : 0);
    EXPECT_EQ(M().m_ScanArea[0].bSizeNotice | M().m_ScanArea[1].bSizeNotice, c.areasCleared ? 0 : 1);
    EXPECT_EQ(M().m_ScanArea[1].width, c.areasCleared ? 0 : 2480);
    EXPECT_EQ(M().m_bAutoColorSkip[0] | M().m_bAutoColorSkip[1], 0);
    // The scanner itself is not told to put a sheet out.
    EXPECT_EQ(Count(kObjectPosition), 0u);
  }
  M().m_ScannerState[0] = 0;
  M().UsedVirtualScanner = 0;
}

TEST_F(BatchStartTest, AStoppedScanAheadBatchDropsTheScannersPages) {
  M().StopBatchSent = 1;
  M().ScanAheadActive = 1;
  M().StopPending = 1;
  ASSERT_EQ(Thrown([&] { D().ScanBatchFinishProc(); }), 0);
  EXPECT_EQ(M().StopBatchSent, 0);
  EXPECT_EQ(M().StopPending, 0);
}

TEST_F(BatchStartTest, AScannerThatStaysNotReadyIsGivenUpQuietly) {
  Emulator().InjectFault(devsim::Fault::NotReady);
  EXPECT_EQ(Thrown([&] { D().InitializeScanner(); }), 0);
  EXPECT_EQ(Count(kTestUnitReady), 10u);
  EXPECT_EQ(Count(kObjectPosition), 0u);
  // Batch finish completes around it.
  sent.clear();
  EXPECT_EQ(Thrown([&] { D().ScanBatchFinishProc(); }), 0);
  Emulator().ClearFault(devsim::Fault::NotReady);
  // Another error ends the attempts at once.
  Emulator().InjectFault(devsim::Fault::Disconnect);
  sent.clear();
  EXPECT_NE(Thrown([&] { D().InitializeScanner(); }), 0);
  Emulator().ClearFault(devsim::Fault::Disconnect);
}

TEST_F(BatchStartTest, ADuplexReverseReadBatchKeepsTheScanner) {
  // Blank-page skip on a duplex batch whose reverse scan type matches the
  // side order: the scanner keeps its state for the next job.
  D().TagReadPage.SetLongValue(0, 2 | 4);
  M().m_bDuplex = 1;
  M().m_bReScan = 0;
  ASSERT_TRUE(D().CheckReverseScanType());
  D().AllReset(kStateScanSent, 0);
  ASSERT_EQ(Thrown([&] { D().ScanBatchFinishProc(); }), 0);
  EXPECT_EQ(Count(kTestUnitReady), 0u);
  EXPECT_TRUE(State(kStateScanSent));
}

TEST_F(BatchStartTest, TheVariableResetClearsTheBatchState) {
  M().m_bDuplex = 1;
  M().m_bCurrentSideFront = 0;
  M().StopPending = 1;
  M().StopBatchSent = 1;
  M().m_PanelKeys.NoteStopNow();
  M().m_bPanelKey = 1;
  M().m_nPreScanCache = 1;
  D().AllReset(kStateScanSent | kStateWindowsSet, 0);
  M().m_pPageFrontImageBuffer->Fields().bHeldPage = 1;
  D().InitializeVariable();
  EXPECT_EQ(M().m_bDuplex, 0);
  EXPECT_EQ(M().m_bCurrentSideFront, 1);
  EXPECT_EQ(M().StopPending, 0);
  EXPECT_EQ(M().StopBatchSent, 0);
  EXPECT_FALSE(M().m_PanelKeys.StopNowPending());
  EXPECT_EQ(M().m_bPanelKey, 0);
  EXPECT_EQ(M().m_nPreScanCache, 0);
  EXPECT_FALSE(State(kStateAll));
  EXPECT_EQ(M().m_pPageFrontImageBuffer->Fields().bHeldPage, 0);
}

}  // namespace
