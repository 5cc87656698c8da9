// Page start and the scan set-up on the emulated scanner: the sheet fed,
// the set-up commands with their bytes, scan-ahead, the second page of a
// batch, cancel, and the decision on the set-up's errors.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "batch_flow_fixture.h"
#include "core/TovDriverCommon.h"
#include "kit/pixerr.h"

namespace {

using flowtest::Bytes;
using flowtest::Thrown;
using namespace flowtest;

class PageStartTest : public BatchFlowTest {};

TEST_F(PageStartTest, ASheetIsFedAndSetUpAndScannedOnItsSides) {
  struct Case {
    const char* name;
    bool duplex;
    std::vector<uint8_t> windows;  // the window identifiers SET WINDOW carried
    Bytes scanList;
    uint8_t scanSide;  // of the scan-mode page
  } cases[] = {
      {"simplex", false, {0}, {0}, 0},
      {"duplex", true, {0, 1}, {0, 1}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetDuplex(c.duplex);
    M().m_bDuplex = c.duplex ? 1 : 0;
    ASSERT_EQ(Thrown([&] { D().ScanBatchStartProc(); }), 0);
    // Batch start feeds the first sheet (after readying the scanner for
    // the batch's new parameters); the scan waits for the page.
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().cdb, (Bytes{0x31, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Count(kScan), 0u);
    EXPECT_EQ(Count(kSetWindow), 0u);
    sent.clear();

    ASSERT_EQ(Thrown([&] { D().ScanPageStartProc(); }), 0);
    // The sheet is already in: no second feed.
    const std::vector<uint8_t> expected = [&] {
      std::vector<uint8_t> v{kTestUnitReady, kModeSelect};
      v.push_back(kDefineScanMode);
      for (size_t i = 0; i < c.windows.size(); ++i) v.push_back(kSetWindow);
      v.push_back(kScan);
      return v;
    }();
    EXPECT_EQ(Opcodes(), expected);
    // MODE SELECT: the units page, 1/1200 inch.
    const auto modeSelect = Sent(kModeSelect);
    ASSERT_EQ(modeSelect.size(), 1u);
    ASSERT_GE(modeSelect[0]->data.size(), 12u);
    EXPECT_EQ(modeSelect[0]->data[4], 0x03);
    EXPECT_EQ(modeSelect[0]->data[8] << 8 | modeSelect[0]->data[9], 1200);
    // SET WINDOW per side, front first, grey 8-bit at 300 dpi.
    const auto windows = Sent(kSetWindow);
    ASSERT_EQ(windows.size(), c.windows.size());
    for (size_t i = 0; i < windows.size(); ++i) {
      const Bytes& w = windows[i]->data;
      ASSERT_EQ(w.size(), 52u);
      EXPECT_EQ(w[8], c.windows[i]);
      EXPECT_EQ(w[10] << 8 | w[11], 300);
      EXPECT_EQ(w[12] << 8 | w[13], 300);
      EXPECT_EQ(w[33], 2);
      EXPECT_EQ(w[34], 8);
    }
    // DEFINE SCAN MODE: the scan-mode page with the sides.
    const auto modes = Sent(kDefineScanMode);
    ASSERT_FALSE(modes.empty());
    ASSERT_GE(modes[0]->data.size(), 11u);
    EXPECT_EQ(modes[0]->data[4] & 0x3F, 0x32);
    EXPECT_EQ(modes[0]->data[6], c.scanSide);
    // SCAN with the window list of the sides.
    const auto scans = Sent(kScan);
    ASSERT_EQ(scans.size(), 1u);
    EXPECT_EQ(scans[0]->cdb[4], c.scanList.size());
    EXPECT_EQ(scans[0]->data, c.scanList);
    EXPECT_TRUE(State(kStateScanSent));
    EXPECT_TRUE(State(kStateWindowsSet));
    EXPECT_TRUE(State(kStateModeSelectSent));
    EXPECT_TRUE(DeliversData());

    // The second page of the batch: the scan runs, nothing is set up again.
    sent.clear();
    ASSERT_EQ(Thrown([&] { D().ScanPageStartProc(); }), 0);
    EXPECT_EQ(Count(kModeSelect), 0u);
    EXPECT_EQ(Count(kSetWindow), 0u);
    EXPECT_EQ(Count(kScan), 0u);

    sent.clear();
    ASSERT_EQ(Thrown([&] { D().ScanBatchFinishProc(); }), 0);
    EXPECT_FALSE(State(kStateAll));
    sent.clear();
  }
}

// The side each page of a batch is read as, and what the page tells the
// application of it (LastPageSide, 1 for a back page).
TEST_F(PageStartTest, TheBackWindowsOfASheetAreReadAsItsBackSide) {
  struct Case {
    const char* name;
    bool duplex;
    std::vector<long> windows;
  } cases[] = {
      {"simplex", false, {1, 1, 1}},
      {"duplex", true, {1, -1, 1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A full feeder for each case.
    Emulator().SetFeederSource(c.duplex ? "generate:3:2" : "generate:3:1");
    SetDuplex(c.duplex);
    ASSERT_EQ(Thrown([&] { D().ScanBatchStartProc(); }), 0);
    // The page loop counts the windows of each sheet.
    D().ResetSheetWindowCount();
    for (long window : c.windows) {
      SCOPED_TRACE(window);
      D().SelectWindow(window);
      ASSERT_EQ(Thrown([&] { D().ScanPageStartProc(); }), 0);
      EXPECT_EQ(D().CurrentSideIsFront(), window > 0);
      while (M().m_qScan.Get(0)) {
      }
      D().SendImageAccompanyingInformation(true);
      long lastPageSide = -1;
      while (SDKMsgPtr msg = M().m_qScan.Get(0)) {
        const auto* carrier = dynamic_cast<const TovMsgPointerC*>(msg.get());
        const auto* tag = carrier ? dynamic_cast<const SDKMsgTagLongC*>(carrier->Inner()) : nullptr;
        if (tag && tag->m_nTag == 1791) lastPageSide = tag->m_lValue;
      }
      EXPECT_EQ(lastPageSide, window < 0 ? 1 : 0);
      D().IsLastWindowOfSheet();
    }
    ASSERT_EQ(Thrown([&] { D().ScanBatchFinishProc(); }), 0);
    sent.clear();
  }
  D().SelectWindow(1);
}

TEST_F(PageStartTest, ScanAheadIsAskedOfTheScannerAndKeptForTheBatch) {
  for (long ahead : {0L, 1L}) {
    SCOPED_TRACE(ahead);
    SetLong(D().ScanAhead, ahead);
    ASSERT_EQ(Thrown([&] { D().ScanBatchStartProc(); }), 0);
    ASSERT_EQ(Thrown([&] { D().ScanPageStartProc(); }), 0);
    const auto modes = Sent(kDefineScanMode);
    ASSERT_FALSE(modes.empty());
    // BATCH of the scan-mode page.
    ASSERT_GE(modes[0]->data.size(), 11u);
    EXPECT_EQ((modes[0]->data[10] & 0x40) != 0, ahead == 1);
    EXPECT_EQ(M().ScanAheadActive, ahead);
    ASSERT_EQ(Thrown([&] { D().ScanBatchFinishProc(); }), 0);
    sent.clear();
  }
}

TEST_F(PageStartTest, ScanConditionSetupSendsTheConditionsWithoutScan) {
  SetDuplex(true);
  M().m_bDuplex = 1;
  ASSERT_EQ(Thrown([&] { D().ScanConditionSetup(); }), 0);
  EXPECT_EQ(Opcodes(), (std::vector<uint8_t>{kTestUnitReady, kModeSelect, kSetWindow, kSetWindow,
                                             kDefineScanMode}));
  EXPECT_TRUE(State(kStateWindowsSet));
  EXPECT_FALSE(State(kStateScanSent));
  // Once the batch's SCAN is out, only the windows and the scan mode go.
  D().AllReset(kStateScanSent, 0);
  sent.clear();
  ASSERT_EQ(Thrown([&] { D().ScanConditionSetup(); }), 0);
  EXPECT_EQ(Opcodes(), (std::vector<uint8_t>{kSetWindow, kSetWindow, kDefineScanMode}));
}

TEST_F(PageStartTest, ACancelEndsThePageBeforeAnythingIsSent) {
  ASSERT_EQ(Thrown([&] { D().ScanBatchStartProc(); }), 0);
  sent.clear();
  D().CancelRequested = 1;
  EXPECT_EQ(Thrown([&] { D().ScanPageStartProc(); }), -4526);
  EXPECT_TRUE(sent.empty());
  // A cancel that arrives while DEFINE SCAN MODE runs: no window and no
  // SCAN go out after it.
  D().CancelRequested = 0;
  ScsiIoTypeSTI::SetEscapeFunction([this](sti::Device& device, uint32_t code, void* in,
                                          uint32_t inLength, void* out, uint32_t outLength,
                                          uint32_t* returned) {
    const sti::Result result =
        devtest::Sent(device, code, in, inLength, out, outLength, returned);
    if (!sent.empty() && sent.back().cdb[0] == kDefineScanMode) D().CancelRequested = 1;
    return result;
  });
  EXPECT_EQ(Thrown([&] { D().StartPageScan(nullptr, 0, nullptr, -1, false); }), -4526);
  EXPECT_EQ(Count(kDefineScanMode), 1u);
  EXPECT_EQ(Count(kSetWindow), 0u);
  EXPECT_EQ(Count(kScan), 0u);
  D().CancelRequested = 0;
}

TEST_F(PageStartTest, AnEmptyFeederEndsTheBatchWithNoPaper) {
  Emulator().InjectFault(devsim::Fault::NoPaper);
  M().StopPending = 1;
  EXPECT_EQ(Thrown([&] { D().ScanBatchStartProc(); }), PIX_ERR_NOPAGE);
  EXPECT_FALSE(State(kStateAll));
  EXPECT_EQ(M().StopPending, 0);
  EXPECT_EQ(Count(kScan), 0u);
  Emulator().ClearFault(devsim::Fault::NoPaper);
}

TEST_F(PageStartTest, AJamOfAJamlessFeederMeansNoPaper) {
  struct Case {
    const char* name;
    long jamless;
    int expected;
  } cases[] = {
      {"jam reported", 0, -4426},
      {"jam-less feeding", 1, PIX_ERR_NOPAGE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetLong(D().FeederJamless, c.jamless);
    Emulator().InjectFault(devsim::Fault::Jam);
    EXPECT_EQ(Thrown([&] { D().ScanBatchStartProc(); }), c.expected);
    EXPECT_FALSE(State(kStateAll));
    Emulator().ClearFault(devsim::Fault::Jam);
    ASSERT_EQ(Thrown([&] { D().ScanBatchFinishProc(); }), 0);
  }
}

// The jam-less feed scans the next page only while no page is held in a
// page buffer, and under scan-ahead only once the batch scans ahead (or
// when the driver forces it); a scan started so arms the manual-feed wait
// with the document place and the page type.
TEST_F(PageStartTest, AJamlessFeedScansWhenNoPageIsHeld) {
  struct Case {
    const char* name;
    long jamless;
    int type;
    long scanAhead;
    bool held, forced, scans;
  } cases[] = {
      {"jam-less off", 0, 1, 0, false, false, false},
      {"page", 1, 1, 0, false, false, true},
      {"sheet", 1, 2, 0, false, false, true},
      {"page held", 1, 1, 0, true, false, false},
      {"scan-ahead not under way", 1, 1, 1, false, false, false},
      {"forced", 1, 2, 1, false, true, true},
      {"another type", 1, 3, 0, false, false, false},
  };
  const std::vector<uint8_t> part(700, 0x24);
  // A sheet for each case's batch.
  Emulator().SetFeederSource("generate:8");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Thrown([&] { D().ScanBatchStartProc(); }), 0);
    sent.clear();
    SetLong(D().FeederJamless, c.jamless);
    SetLong(D().ScanAhead, c.scanAhead);
    M().ScanAheadActive = 0;
    M().m_bForceJamLess = c.forced;
    M().m_ManualFeedPanelWait.ClearTimer(true);
    if (c.held) M().m_pPageFrontImageBuffer->Write(part.data(), static_cast<uint32_t>(part.size()), true);
    EXPECT_EQ(Thrown([&] { D().JamLessScan(c.type); }), 0);
    EXPECT_EQ(Count(kScan), c.scans ? 1u : 0u);
    EXPECT_EQ(M().m_ManualFeedPanelWait.IsSet(), c.scans);
    if (c.scans) {
      EXPECT_EQ(M().m_ManualFeedPanelWait.Id(), D().DocumentPlace.GetLongValue(0));
      EXPECT_EQ(M().m_ManualFeedPanelWait.Value(), c.type);
    }
    M().m_pPageFrontImageBuffer->Reset();
    M().m_bForceJamLess = 0;
    SetLong(D().ScanAhead, 0);
    // The next case's batch starts without a jam-less feeder: its start
    // would scan the sheet itself.
    SetLong(D().FeederJamless, 0);
    ASSERT_EQ(Thrown([&] { D().ScanBatchFinishProc(); }), 0);
  }
}

// A manual-feed wait that still runs when a page is taken starts again
// from the page's end, with the document place and the page start's kind;
// one that has run out, or never ran, stays off.
TEST_F(PageStartTest, AManualFeedWaitThatRunsStartsAgainFromThePage) {
  struct Case {
    const char* name;
    bool armed;
    uint32_t limitMs;
    bool runsAfter;
  } cases[] = {
      {"running", true, 600000, true},
      {"run out", true, 0, false},
      {"never armed", false, 600000, false},
  };
  Emulator().SetFeederSource("generate:3");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Thrown([&] { D().ScanBatchStartProc(); }), 0);
    M().m_ManualFeedPanelWait.ClearTimer(true);
    M().m_ManualFeedPanelWait.TimerSet(c.limitMs);
    if (c.armed) M().m_ManualFeedPanelWait.Start(-5, 99);
    ASSERT_EQ(Thrown([&] { D().ScanPageStartProc(); }), 0);
    EXPECT_EQ(M().m_ManualFeedPanelWait.IsSet(), c.runsAfter);
    if (c.runsAfter) {
      EXPECT_EQ(M().m_ManualFeedPanelWait.Id(), D().DocumentPlace.GetLongValue(0));
      EXPECT_EQ(M().m_ManualFeedPanelWait.Value(), 3);  // the page start's
    }
    M().m_ManualFeedPanelWait.TimerSet(10000);
    Thrown([&] { D().ScanBatchFinishProc(); });
  }
}

// A sheet that jams as it is fed drops what the batch had read of the
// sheet in flight, on both sides, before the error reaches the page flow.
TEST_F(PageStartTest, AJamAtTheFeedDropsThePartReadOfBothSides) {
  const std::vector<uint8_t> part(700, 0x24);
  for (CScanDataBuffer* side : {M().m_pPageFrontImageBuffer.get(), M().m_pPageBackImageBuffer.get()}) {
    ASSERT_NE(side, nullptr);
    side->Write(part.data(), static_cast<uint32_t>(part.size()), true);
  }
  M().m_PageProcessingSet.front = M().m_PageProcessingSet.back = 1;
  Emulator().InjectFault(devsim::Fault::Jam);
  EXPECT_EQ(Thrown([&] { D().ObjectPosition(1); }), -4426);
  EXPECT_EQ(M().m_pPageFrontImageBuffer->GetSize(), 0u);
  EXPECT_EQ(M().m_pPageBackImageBuffer->GetSize(), 0u);
  EXPECT_EQ(M().m_PageProcessingSet.front + M().m_PageProcessingSet.back, 0);
  Emulator().ClearFault(devsim::Fault::Jam);
}

// SCAN marks the sides whose pages the scan brings; each side's mark goes
// with its last window.
TEST_F(PageStartTest, TheScanMarksTheSidesItBrings) {
  struct Case {
    const char* name;
    bool duplex, front;
    uint8_t markFront, markBack;
  } cases[] = {
      {"duplex", true, true, 1, 1},
      {"front", false, true, 1, 0},
      {"back", false, false, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    M().m_PageProcessingSet.Clear();
    SetDuplex(c.duplex);
    M().m_bCurrentSideFront = c.front ? 1 : 0;
    ASSERT_EQ(Thrown([&] { D().ScanConditionSetup(); }), 0);
    ASSERT_EQ(Thrown([&] { D().StartScan(c.duplex, c.front); }), 0);
    EXPECT_EQ(M().m_PageProcessingSet.front, c.markFront);
    EXPECT_EQ(M().m_PageProcessingSet.back, c.markBack);
    // The side's last window is read: its mark goes, the other's stays.
    D().SelectWindow(c.front ? 1 : -1);
    D().PageProcessingDone(0);
    EXPECT_EQ(M().m_PageProcessingSet.front, 0);
    EXPECT_EQ(M().m_PageProcessingSet.back, c.front ? c.markBack : 0);
    ASSERT_EQ(Thrown([&] { D().ScanBatchFinishProc(); }), 0);
  }
  M().m_bCurrentSideFront = 1;
}

// A side the blank-page skip drops is processed again with the next one:
// with the recognition on, the direction found on the dropped side is no
// longer the page's, and the side's corners go; the page size (and the
// rotation switch that mirrors it) stays as the application chose it.
TEST_F(PageStartTest, ADroppedSideTakesItsDirectionAndCornersWithItAndLeavesThePageSize) {
  // The kind with which the blank-page skip hands a dropped side back.
  constexpr int kSideProcessedAgain = 600;
  for (long recognize : {0L, 1L}) {
    SCOPED_TRACE(recognize ? "recognition on" : "recognition off");
    SetLong(D().RecognizeDirection, recognize);
    M().m_bCurrentSideFront = 1;
    M().m_bDirectionDone = 1;
    M().m_bDirectionRecognized = 1;
    M().m_nRecognizedAngle = 270;
    M().m_DeskewInfo[0].isPrecise = 1;
    M().m_DeskewInfo[1].isPrecise = 1;
    const std::string pageSize = D().PageSize.GetAsciiValue();
    const long rotation = D().TagRotationPage.GetLongValue(0);
    D().PageProcessingDone(kSideProcessedAgain);
    EXPECT_EQ(M().m_bDirectionDone, recognize ? 0 : 1);
    EXPECT_EQ(M().m_bDirectionRecognized, recognize ? 0 : 1);
    EXPECT_EQ(M().m_nRecognizedAngle, recognize ? 0 : 270);
    // The front's corners go; the back's are the back's.
    EXPECT_EQ(M().m_DeskewInfo[0].isPrecise, 0);
    EXPECT_EQ(M().m_DeskewInfo[1].isPrecise, 1);
    EXPECT_EQ(D().PageSize.GetAsciiValue(), pageSize);
    EXPECT_EQ(D().TagRotationPage.GetLongValue(0), rotation);
  }
  SetLong(D().RecognizeDirection, 0);
}

TEST_F(PageStartTest, TheErrorDecisionOfTheSetUp) {
  struct Case {
    const char* name;
    int code;
    long manualFeed, scanAhead;
    bool stopRequested;
    int expected;
    bool stopRequestedAfter;
  } cases[] = {
      {"other codes pass", -4426, 1, 0, false, -4426, false},
      {"a stopped prescan is a cancel", -4701, 1, 0, false, -4526, false},
      {"no paper without manual feeding", PIX_ERR_NOPAGE, 0, 0, false, PIX_ERR_NOPAGE, false},
      {"no paper after a stop with scan-ahead", PIX_ERR_NOPAGE, 1, 1, true, PIX_ERR_NOPAGE, false},
      {"no paper without a panel to wait on", PIX_ERR_NOPAGE, 1, 0, true, PIX_ERR_NOPAGE, true},
  };
  // Manual feeding in a form the model offers.
  long manual = 0;
  for (long v : {1L, 2L, 3L, 4L}) {
    D().ManualFeedEx.SetLong(0, v);
    if ((manual = D().ManualFeedEx.GetLongValue(0)) != 0) break;
  }
  ASSERT_NE(manual, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    D().ManualFeedEx.SetLong(0, c.manualFeed ? manual : 0);
    SetLong(D().ScanAhead, c.scanAhead);
    ASSERT_EQ(D().ScanAhead.GetLongValue(0), c.scanAhead);
    D().StopRequested = c.stopRequested ? 1 : 0;
    D().AllReset(kStateScanSent | kStateWindowsSet, 0);
    M().m_bPanelKey = 1;
    TovPanelC* panel = M().m_pTovPanel;
    M().m_pTovPanel = nullptr;
    EXPECT_EQ(Thrown([&] { D().ScanErrProc(kSetupPageStart, c.code); }), c.expected);
    M().m_pTovPanel = panel;
    EXPECT_FALSE(State(kStateAll)) << "every scanner-state flag is cleared";
    EXPECT_EQ(D().StopRequested != 0, c.stopRequestedAfter);
  }
}

// A command out of sequence while the scanner feeds sheets back for the
// blank-page pass is an empty feeder; every other case keeps its code.
TEST_F(PageStartTest, ACommandOutOfSequenceWhileFeedingBackIsAnEmptyFeeder) {
  struct Case {
    const char* name;
    long readPage;
    int32_t reverseFeed;
    int code, expected;
  } cases[] = {
      {"feeding back with blank skip", 0x04, 1, -4438, PIX_ERR_NOPAGE},
      {"not feeding back", 0x04, 0, -4438, -4438},
      {"without blank skip", 0x02, 1, -4438, -4438},
      {"another code", 0x04, 1, -4426, -4426},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    D().TagReadPage.SetLongValue(0, c.readPage);
    ASSERT_EQ(D().TagReadPage.GetLongValue(0) & 0x04, c.readPage & 0x04);
    M().m_nReverseFeed = c.reverseFeed;
    EXPECT_EQ(Thrown([&] { D().ScanErrProc(kSetupPageStart, c.code); }), c.expected);
  }
  M().m_nReverseFeed = 0;
  D().TagReadPage.SetLongValue(0, 0);
}

// A page load that fails takes the batch's shading and gamma data with it;
// a batch start that fails leaves them.
TEST_F(PageStartTest, AFailedPageLoadFreesTheShadingAndGammaData) {
  for (int kind : {kSetupPageLoad, kSetupBatchStart}) {
    SCOPED_TRACE(kind);
    auto& shading = M().m_ShadingRecord;
    shading.count = 4;
    shading.buffers[0].reset(new uint8_t[8]);
    shading.buffers[18].reset(new uint8_t[8]);
    for (auto& set : M().m_GammaSets) {
      set.tables[0].reset(new uint8_t[256]);
      set.lengths[0] = 256;
    }
    Emulator().InjectFault(devsim::Fault::Jam);
    EXPECT_EQ(Thrown([&] { D().PageScanCommon(kind); }), -4426);
    Emulator().ClearFault(devsim::Fault::Jam);
    const bool freed = kind == kSetupPageLoad;
    EXPECT_EQ(shading.buffers[0] == nullptr, freed);
    EXPECT_EQ(shading.buffers[18] == nullptr, freed);
    for (auto& set : M().m_GammaSets) EXPECT_EQ(set.tables[0] == nullptr, freed);
    ASSERT_EQ(Thrown([&] { D().ScanBatchFinishProc(); }), 0);
  }
}

// The simulated device's page is as large as the side's window.
TEST_F(PageStartTest, TheSimulatedPageTakesTheSizeOfTheSidesWindow) {
  M().m_FrontWindowImage.bufferSize = 12000;
  M().m_BackWindowImage.bufferSize = 9000;
  SimulationPage& page = M().m_SimulationPage;
  for (bool front : {true, false}) {
    SCOPED_TRACE(front ? "front" : "back");
    M().m_bCurrentSideFront = front ? 1 : 0;
    page.delivered = 77;
    page.kind = 0;
    ASSERT_EQ(Thrown([&] { D().PrepareSimulatedPage(); }), 0);
    EXPECT_EQ(page.total, front ? 12000u : 9000u);
    EXPECT_EQ(page.delivered, 0u);
    EXPECT_EQ(page.kind, 1);
  }
  M().m_bCurrentSideFront = 1;
}

// The sheet scan feeds a sheet before it starts the scan, except on the
// simulated device once it was asked for a page again.
TEST_F(PageStartTest, TheSheetScanFeedsUnlessTheSimulatedSheetIsThere) {
  ASSERT_EQ(Thrown([&] { D().ScanBatchStartProc(); }), 0);
  // The page set-up marked its sheet as fed; the sheet scan feeds all the
  // same (a sheet waiting at the scan position stays there).
  ASSERT_EQ(M().m_bSheetFed.load(), 1);
  sent.clear();
  ASSERT_EQ(Thrown([&] { D().StartSheetScan(); }), 0);
  EXPECT_EQ(Count(kObjectPosition), 1u);
  EXPECT_EQ(Count(kScan), 1u);
  ASSERT_EQ(Thrown([&] { D().ScanBatchFinishProc(); }), 0);

  // The simulated device, before and after its first page was asked for
  // again: its feed marks the sheet as fed.
  D().Device().Open("None");
  for (int asked : {1, 0}) {
    SCOPED_TRACE(asked);
    M().m_nSimulatedPages = asked;
    D().AllReset(0, kStateAll);
    ASSERT_EQ(M().m_bSheetFed.load(), 0);
    ASSERT_EQ(Thrown([&] { D().StartSheetScan(); }), 0);
    EXPECT_EQ(M().m_bSheetFed.load(), asked == 0 ? 1 : 0);
  }
}

TEST_F(PageStartTest, FeedingChecksThePaperWhereAsked) {
  // The no-page byte ends the next feed without a command.
  M().m_bNoPage = 1;
  EXPECT_EQ(Thrown([&] { D().FeedSheet(0, 0, 0); }), PIX_ERR_NOPAGE);
  EXPECT_EQ(M().m_bNoPage, 0);
  EXPECT_TRUE(sent.empty());
  // Automatic feeding asks the paper sensor first.
  D().ManualFeedEx.SetLong(0, 3);
  Emulator().SetFeederSource("generate:0");
  if (D().ManualFeedEx.GetLongValue(0) == 3) {
    EXPECT_EQ(Thrown([&] { D().FeedSheet(0, 0, 0); }), PIX_ERR_NOPAGE);
    EXPECT_EQ(Count(kObjectPosition), 0u);
  }
  // Without it the empty feeder answers the feed itself.
  D().ManualFeedEx.SetLong(0, 0);
  EXPECT_EQ(Thrown([&] { D().FeedSheet(0, 0, 0); }), PIX_ERR_NOPAGE);
  // A sheet there is fed and marked.
  D().ManualFeedEx.SetLong(0, 0);
  Emulator().SetFeederSource("generate:1");
  sent.clear();
  EXPECT_EQ(Thrown([&] { D().FeedSheet(0, 0, 0); }), 0);
  EXPECT_EQ(Opcodes(), (std::vector<uint8_t>{kObjectPosition}));
  EXPECT_EQ(M().m_bSheetFed, 1);
}

// The brightness and contrast a prescanned page was taken with go to the
// next page's start, into the scan's window.
TEST_F(PageStartTest, APrescannedPagesLevelsGoToTheNextPagesScan) {
  constexpr long kBrightness = 170, kContrast = 6;
  ASSERT_EQ(Thrown([&] { D().ScanBatchStartProc(); }), 0);
  ASSERT_NE(D().Brightness.GetLongValue(0), kBrightness);
  ASSERT_NE(D().Contrast.GetLongValue(0), kContrast);
  M().m_PanelBrightnessRequest = {1, kBrightness, kContrast};
  sent.clear();
  ASSERT_EQ(Thrown([&] { D().ScanPageStartProc(); }), 0);
  EXPECT_EQ(D().Brightness.GetLongValue(0), kBrightness);
  EXPECT_EQ(D().Contrast.GetLongValue(0), kContrast);
  EXPECT_EQ(M().m_PanelBrightnessRequest.pending, 0);
  const auto windows = Sent(kSetWindow);
  ASSERT_FALSE(windows.empty());
  ASSERT_GT(windows[0]->data.size(), 30u);
  EXPECT_EQ(windows[0]->data[30], kBrightness);
  ASSERT_EQ(Thrown([&] { D().ScanBatchFinishProc(); }), 0);
}

// While the panel's values are locked (the panel writes a value of its own
// at that moment) the page keeps the levels it has and the request waits
// for the page after.
TEST_F(PageStartTest, APrescannedPagesLevelsWaitWhileThePanelsValuesAreLocked) {
  constexpr long kBrightness = 170, kContrast = 6;
  const long brightness = D().Brightness.GetLongValue(0), contrast = D().Contrast.GetLongValue(0);
  ASSERT_NE(brightness, kBrightness);
  M().m_PanelBrightnessRequest = {1, kBrightness, kContrast};
  std::promise<void> taken, release;
  std::thread panel([&] {
    std::lock_guard<std::recursive_mutex> values(M().m_csPanel);
    taken.set_value();
    release.get_future().wait();
  });
  taken.get_future().wait();
  const bool applied = ApplyPanelBrightnessRequest(D());
  release.set_value();
  panel.join();
  EXPECT_FALSE(applied);
  EXPECT_EQ(D().Brightness.GetLongValue(0), brightness);
  EXPECT_EQ(D().Contrast.GetLongValue(0), contrast);
  EXPECT_EQ(M().m_PanelBrightnessRequest.pending, 1);
  // Unlocked, the request is taken, also by the thread that held the lock
  // itself.
  {
    std::lock_guard<std::recursive_mutex> values(M().m_csPanel);
    EXPECT_TRUE(ApplyPanelBrightnessRequest(D()));
  }
  EXPECT_EQ(D().Brightness.GetLongValue(0), kBrightness);
  EXPECT_EQ(D().Contrast.GetLongValue(0), kContrast);
  EXPECT_EQ(M().m_PanelBrightnessRequest.pending, 0);
  EXPECT_FALSE(ApplyPanelBrightnessRequest(D())) << "nothing asked";
}

// The window brightness of the hole remover's re-scan: the manual
// brightness lifted by three tenths of the reference, never above it.
TEST(HoleImageBrightness, TheManualBrightnessLiftedNoHigherThanTheReference) {
  struct Case {
    long reference, manual, brightness;
  } cases[] = {{128, 128, 128}, {128, 89, 127}, {128, 90, 128}, {128, 60, 98}, {128, 1, 39}, {100, 50, 80},
               {128, 0, 38}};
  for (const Case& c : cases)
    EXPECT_EQ(HoleImageBrightness(c.reference, c.manual), c.brightness) << c.reference << " " << c.manual;
}

// Only the hole remover's kind takes its brightness so: the page's own
// set-up (kind -1) carries the request's brightness.
TEST_F(PageStartTest, TheHoleRemoversKindSetsItsWindowBrightness) {
  for (const auto& [kind, brightness] : {std::pair{kRequestKindDeleteHole, 98}, std::pair{kRequestKindPage, 128}}) {
    SCOPED_TRACE(kind);
    sent.clear();
    M().m_nReferenceBrightness = 128;
    SetLong(D().BrightnessManual, 60);
    ScanRequestValues values;
    values.samplesPerPixel = 1;
    values.bitsPerSample = 8;
    values.xResolution = values.yResolution = 300;
    values.brightness = 128;
    ASSERT_EQ(Thrown([&] { D().ScanBatchStartProc(); }), 0);
    sent.clear();
    ASSERT_EQ(Thrown([&] { D().StartPageScan(&values, 0, nullptr, kind, true); }), 0);
    const std::vector<const SentCommand*> windows = Sent(kSetWindow);
    ASSERT_FALSE(windows.empty());
    for (const SentCommand* w : windows) {
      ASSERT_GT(w->data.size(), 30u);
      EXPECT_EQ(w->data[30], brightness);
    }
    ASSERT_EQ(Thrown([&] { D().ScanBatchFinishProc(); }), 0);
  }
}

}  // namespace
