// Page start and the scan set-up on the emulated scanner: the sheet fed,
// the set-up commands with their bytes, scan-ahead, the second page of a
// batch, cancel, and the decision on the set-up's errors.
#include <gtest/gtest.h>

#include "batch_flow_fixture.h"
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
    SetLong(D().ManualFeedEx, v);
    if ((manual = D().ManualFeedEx.GetLongValue(0)) != 0) break;
  }
  ASSERT_NE(manual, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetLong(D().ManualFeedEx, c.manualFeed ? manual : 0);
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

TEST_F(PageStartTest, FeedingChecksThePaperWhereAsked) {
  // The no-page byte ends the next feed without a command.
  M().m_bNoPage = 1;
  EXPECT_EQ(Thrown([&] { D().FeedSheet(0, 0, 0); }), PIX_ERR_NOPAGE);
  EXPECT_EQ(M().m_bNoPage, 0);
  EXPECT_TRUE(sent.empty());
  // Automatic feeding asks the paper sensor first.
  SetLong(D().ManualFeedEx, 3);
  Emulator().SetFeederSource("generate:0");
  if (D().ManualFeedEx.GetLongValue(0) == 3) {
    EXPECT_EQ(Thrown([&] { D().FeedSheet(0, 0, 0); }), PIX_ERR_NOPAGE);
    EXPECT_EQ(Count(kObjectPosition), 0u);
  }
  // Without it the empty feeder answers the feed itself.
  SetLong(D().ManualFeedEx, 0);
  EXPECT_EQ(Thrown([&] { D().FeedSheet(0, 0, 0); }), PIX_ERR_NOPAGE);
  // A sheet there is fed and marked.
  SetLong(D().ManualFeedEx, 0);
  Emulator().SetFeederSource("generate:1");
  sent.clear();
  EXPECT_EQ(Thrown([&] { D().FeedSheet(0, 0, 0); }), 0);
  EXPECT_EQ(Opcodes(), (std::vector<uint8_t>{kObjectPosition}));
  EXPECT_EQ(M().m_bSheetFed, 1);
}

}  // namespace
