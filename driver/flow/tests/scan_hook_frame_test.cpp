// The scan hook frame: the hook bits, the error exits, stop and cancel, and
// the small hooks of a page.
#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <string>
#include <chrono>
#include <future>
#include <functional>
#include <optional>
#include <thread>

#include "../../core/tests/log_test_support.h"
#include "batch_flow_fixture.h"
#include "core/SDK_DRIVERC.h"
#include "core/TraceLog.h"
#include "flow/ScanHookFrame.h"
#include "kit/pixerr.h"

namespace {

// Waits (5 s at most) until the thread `tid` of this process sleeps in a
// futex wait, which is where a thread blocked on a held mutex sleeps.
bool WaitUntilBlockedOnALock(const std::atomic<pid_t>& tid) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    if (const pid_t t = tid.load()) {
      std::ifstream wchan("/proc/self/task/" + std::to_string(t) + "/wchan");
      std::string where;
      if (std::getline(wchan, where) && where.find("futex") != std::string::npos) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

constexpr int kStop = -4526;
constexpr int kJam = -4426;

// A driver whose implementations look at the frame and throw on demand.
class FrameDriver final : public SDK_DRIVERC {
 public:
  int code = 0;  // thrown by every implementation while not 0
  uint32_t seenState = 0;
  bool memoryShort = false;  // the model's memory check finds it short

  bool IsScannerMemoryShort() override { return memoryShort; }

  int ScanBatchStartProc() override { return Body(); }
  int ScanBatchFinishProc() override { return Body(); }
  int ScanPageStartProc() override { return Body(); }
  int ScanReadDataProc(SDKMsgPtr&, long) override { return Body(); }
  int PatchCodeBatchPartitionProc(SDKMsgPtr&, long) override { return Body(); }
  int ScanForwardTagsProc() override { return Body(); }
  int ScanPageFinishProc() override { return Body(); }
  int ScanCancelProc() override { return Body(); }
  int ScanStopProc() override { return Body(); }

 private:
  int Body() {
    seenState = Members()->m_ScanHooks.Bits();
    if (code) throw int{code};
    return 0;
  }
};

std::vector<std::string> TraceTexts() {
  std::vector<std::string> texts;
  for (const std::string& line : logtest::ReadLines(logtest::TempFolder() / "Ruva_Driver.LOG")) {
    const size_t end = line.find("]  ");
    texts.push_back(end == std::string::npos ? line : line.substr(end + 3));
  }
  return texts;
}

// "source(line) : throw code".
bool IsThrowLine(const std::string& line, const std::string& source, const std::string& tail) {
  const std::string head = source + "(";
  if (line.rfind(head, 0) != 0 || line.size() <= head.size() + tail.size() + 1) return false;
  if (line.compare(line.size() - tail.size(), tail.size(), tail) != 0) return false;
  const std::string number = line.substr(head.size(), line.size() - head.size() - tail.size());
  return number.size() > 1 && number.back() == ')' &&
         std::all_of(number.begin(), number.end() - 1, [](char ch) { return ch >= '0' && ch <= '9'; });
}

class ScanHookFrameTest : public logtest::LogTest {
 protected:
  void SetUp() override {
    LogTest::SetUp();
    SetWriteLog(1);
  }
  DriverMembersC& M() { return *d.Members(); }
  FrameDriver d;
};

TEST_F(ScanHookFrameTest, EachWrapperMarksItsHookAndLeavesByItsRules) {
  SDKMsgPtr none;
  struct Case {
    const char* name;
    std::function<int(FrameDriver&)> call;
    uint32_t bit;
    const char* source;  // of the throw trace; null: none
    bool keepsError;
    bool clearsCancel;
  };
  const Case cases[] = {
      {"ScanBatchStart", [](FrameDriver& f) { return f.ScanBatchStart(); }, kHookBatchStart,
       "ScanBatchStart", false, true},
      {"ScanBatchFinish", [](FrameDriver& f) { return f.ScanBatchFinish(); }, kHookBatchFinish,
       "ScanBatchFinish", false, false},
      {"ScanPageStart", [](FrameDriver& f) { return f.ScanPageStart(); }, kHookPageStart, nullptr,
       true, true},
      {"ScanReadDataFirst", [&](FrameDriver& f) { return f.ScanReadDataFirst(none, 0); },
       kHookReadDataFirst, "ScanReadData", false, false},
      {"ScanReadDataNext", [&](FrameDriver& f) { return f.ScanReadDataNext(none, 1); }, 0,
       "ScanReadData", true, false},
      {"ScanForwardTags", [](FrameDriver& f) { return f.ScanForwardTags(); }, kHookForwardTags,
       "ScanForwardTags", true, false},
      {"ScanPageFinish", [](FrameDriver& f) { return f.ScanPageFinish(); }, kHookPageFinish,
       "ScanPageFinish", false, false},
      {"ScanCancel", [](FrameDriver& f) { return f.ScanCancel(); }, kHookCancel, "ScanCancel",
       false, false},
      {"ScanStop", [](FrameDriver& f) { return f.ScanStop(); }, kHookStop, "ScanStop", false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A normal run: the bit only while the hook runs.
    d.code = 0;
    d.seenState = 0;
    EXPECT_EQ(c.call(d), 0);
    EXPECT_EQ(d.seenState, c.bit);
    EXPECT_EQ(M().m_ScanHooks.Bits(), 0u);
    // An error: bit cleared, code kept and cancel cleared as the rules say,
    // the throw traced, the same code passed on.
    for (int code : {kStop, kJam}) {
      d.code = code;
      M().LastScanError = 7;
      d.CancelRequested = 1;
      const std::string tail = " : throw " + std::to_string(code);
      auto throwLines = [&] {
        const auto trace = TraceTexts();
        return std::count_if(trace.begin(), trace.end(), [&](const std::string& l) {
          return c.source && IsThrowLine(l, c.source, tail);
        });
      };
      const auto before = throwLines();
      try {
        c.call(d);
        ADD_FAILURE() << "no throw";
      } catch (int thrown) {
        EXPECT_EQ(thrown, code);
      }
      EXPECT_EQ(M().m_ScanHooks.Bits(), 0u);
      EXPECT_EQ(M().LastScanError.load(), c.keepsError ? code : 7);
      EXPECT_EQ(d.CancelRequested.load(), c.clearsCancel && code == kStop ? 0 : 1);
      EXPECT_EQ(throwLines() - before, c.source ? 1 : 0);
    }
  }
  d.code = 0;
}

// A model whose memory cannot hold a page refuses the batch before its
// start runs; once a scan has been sent the check is not asked.
TEST_F(ScanHookFrameTest, AShortMemoryRefusesTheBatchOnlyBeforeTheScanIsSent) {
  d.memoryShort = true;
  d.seenState = 0xFFFF;
  M().LastScanError = 0;
  try {
    d.ScanBatchStart();
    ADD_FAILURE() << "the batch was not refused";
  } catch (int code) {
    EXPECT_EQ(code, PIX_ERR_MEMORYSHORT);
  }
  EXPECT_EQ(d.seenState, 0xFFFFu);  // the batch start did not run
  EXPECT_EQ(M().m_ScanHooks.Bits(), 0u);
  EXPECT_EQ(M().LastScanError.load(), 0);
  M().m_ScannerState[0] = 1;  // kStateScanSent
  EXPECT_EQ(d.ScanBatchStart(), 0);
  EXPECT_EQ(d.seenState, kHookBatchStart);
  M().m_ScannerState[0] = 0;
  d.memoryShort = false;
  EXPECT_EQ(d.ScanBatchStart(), 0);
}

TEST_F(ScanHookFrameTest, TheEndOfAPageOrAJobIsNoPageError) {
  SDKMsgPtr none;
  for (int code : {PIX_ERR_ENDZONE, PIX_ERR_BATCHSEP}) {
    d.code = code;
    M().LastScanError = 0;
    EXPECT_THROW(d.ScanReadDataNext(none, 3), int);
    EXPECT_EQ(M().LastScanError.load(), 0);
  }
  d.code = 0;
}

// Each data request of the application ends the manual-feed wait before
// the data are read, whether the read goes well or not.
TEST_F(ScanHookFrameTest, ADataRequestEndsTheManualFeedWait) {
  SDKMsgPtr none;
  const std::function<int()> requests[] = {[&] { return d.ScanReadDataFirst(none, 0); },
                                           [&] { return d.ScanReadDataNext(none, 1); }};
  for (const auto& request : requests) {
    for (int code : {0, kJam}) {
      SCOPED_TRACE(code);
      M().m_ManualFeedPanelWait.TimerSet(60000);
      M().m_ManualFeedPanelWait.Start(2, 3);
      d.code = code;
      try {
        request();
      } catch (int) {
      }
      EXPECT_FALSE(M().m_ManualFeedPanelWait.IsSet());
      EXPECT_EQ(M().m_ManualFeedPanelWait.Id(), -1);
      EXPECT_EQ(M().m_ManualFeedPanelWait.Value(), 0);
      EXPECT_EQ(M().m_ManualFeedPanelWait.SecondId(), -1);
    }
  }
  d.code = 0;
}

TEST_F(ScanHookFrameTest, PageFinishCountsOnlyPagesThatWentWell) {
  M().m_nScanPageCount = 0;
  M().LastScanError = kJam;
  d.SDK_DRIVERC::ScanPageFinishProc();
  EXPECT_EQ(M().m_nScanPageCount.load(), 0u);
  M().LastScanError = 0;
  d.SDK_DRIVERC::ScanPageFinishProc();
  EXPECT_EQ(M().m_nScanPageCount.load(), 1u);
}

TEST_F(ScanHookFrameTest, ASeparationOnTheNextPageBecomesThisPageWhenTheSheetIsDone) {
  M().m_ScannerSeparation.SetNextPage();
  d.m_nWindowIndex = 0;
  d.SDK_DRIVERC::ScanPageFinishProc();
  EXPECT_TRUE(M().m_ScannerSeparation.IsThisPage());
}

TEST_F(ScanHookFrameTest, TheSheetsWindowsAreCountedDown) {
  // One window a sheet: every window ends its sheet.
  d.ScanAhead.SDKTagLongC::SetLong(0, 0);
  d.ResetSheetWindowCount();
  EXPECT_EQ(M().m_nSheetWindowsLeft, d.WindowCountFront.GetLongValue(0));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(d.IsLastWindowOfSheet());
  // Scan-ahead: the count is off and no window ends a sheet.
  d.ScanAhead.SDKTagLongC::SetLong(0, 1);
  d.ResetSheetWindowCount();
  EXPECT_EQ(M().m_nSheetWindowsLeft, -1);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(d.IsLastWindowOfSheet());
}

TEST_F(ScanHookFrameTest, PageToAppFinishWaitsForTheApplicationOnlyWithoutScanAhead) {
  d.m_bScanning = true;
  d.m_hScanPages.Reset();
  // Scan-ahead: never waits.
  d.ScanAhead.SDKTagLongC::SetLong(0, 1);
  d.ResetSheetWindowCount();
  EXPECT_EQ(d.ScanPageToAppFinish(), 0);

  // Without: the last window of the sheet waits until the page is taken.
  d.ScanAhead.SDKTagLongC::SetLong(0, 0);
  d.ResetSheetWindowCount();
  std::atomic<bool> taken{false};
  std::thread app([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    taken = true;
    d.m_hScanPages.Set();
  });
  EXPECT_EQ(d.ScanPageToAppFinish(), 0);
  EXPECT_TRUE(taken);
  app.join();
  EXPECT_NE(M().m_dwPageEndTick, 0u);

  // A cancel ends the wait as well.
  d.m_hScanPages.Reset();
  d.ResetSheetWindowCount();
  std::thread cancel([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    d.SetScanCancel();
  });
  EXPECT_EQ(d.ScanPageToAppFinish(), 0);
  cancel.join();
  EXPECT_EQ(M().m_bCancelRequested.load(), 1);
  d.ClearCancelRequest();
  EXPECT_EQ(d.CancelRequested.load(), 0);
  EXPECT_EQ(M().m_bCancelRequested.load(), 0);
  d.m_bScanning = false;
}

// A filter thread that failed takes no more pages and waits for the scan
// thread to end: the scan thread's wait for the page to be taken ends.
TEST_F(ScanHookFrameTest, AFailedFilterThreadEndsTheWaitForThePageToBeTaken) {
  d.m_bScanning = true;
  d.m_hScanPages.Reset();
  d.ScanAhead.SDKTagLongC::SetLong(0, 0);
  d.ResetSheetWindowCount();
  std::thread filter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    M().m_bFilterTerminated = 1;
  });
  auto finish = std::async(std::launch::async, [&] { return d.ScanPageToAppFinish(); });
  const bool ended = finish.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  if (!ended) d.m_hScanPages.Set();  // free the wait so that the test can end
  filter.join();
  EXPECT_TRUE(ended);
  EXPECT_EQ(finish.get(), 0);
  M().m_bFilterTerminated = 0;
  d.m_bScanning = false;
}

TEST_F(ScanHookFrameTest, AStopDuringBatchFinishIsSkipped) {
  d.m_bScanning = true;
  {
    CScanHookState::BatchFinish finishing(M().m_ScanHooks);
    // The finish holds the stop lock on this thread: the request skips on
    // the flag before it would wait for the lock.
    EXPECT_EQ(d.SetScanStop(), 0);
    EXPECT_EQ(M().StopPending.load(), 0);
    EXPECT_EQ(d.StopRequested.load(), 0);
  }
  // Otherwise the stop is taken.
  EXPECT_EQ(d.SetScanStop(), 0);
  EXPECT_EQ(M().StopPending.load(), 1);
  EXPECT_EQ(d.StopRequested.load(), 1);
  d.m_bScanning = false;
}

TEST(ScanHookStateTest, AStopThatWaitedThroughABatchFinishIsDropped) {
  CScanHookState hooks;
  int stops = 0;
  auto stop = [&] { ++stops; };
  // A finish that began and ended after the request took its ticket.
  uint32_t ticket = hooks.StopTicket();
  { CScanHookState::BatchFinish finishing(hooks); }
  EXPECT_FALSE(hooks.RunStop(ticket, stop));
  EXPECT_TRUE(hooks.RunStop(hooks.StopTicket(), stop));
  EXPECT_EQ(stops, 1);

  // The request waits on the lock while the finish runs, and is dropped
  // when it gets the lock.
  std::atomic<pid_t> appThread{0};
  std::atomic<bool> ran{true};
  std::optional<CScanHookState::BatchFinish> finishing;
  ticket = hooks.StopTicket();
  finishing.emplace(hooks);
  std::thread app([&] {
    appThread = static_cast<pid_t>(syscall(SYS_gettid));
    ran = hooks.RunStop(ticket, stop);
  });
  ASSERT_TRUE(WaitUntilBlockedOnALock(appThread)) << "the request never waited for the lock";
  finishing.reset();
  app.join();
  EXPECT_FALSE(ran);
  EXPECT_EQ(stops, 1);

  // The flag is up for the finish's life.
  {
    CScanHookState::BatchFinish finish(hooks);
    EXPECT_TRUE(hooks.Finishing());
  }
  EXPECT_FALSE(hooks.Finishing());
}

// On the emulated scanner.
class ScanHookFrameDeviceTest : public flowtest::BatchFlowTest {};

TEST_F(ScanHookFrameDeviceTest, StopSendsStopBatchAtOnceOnlyWithScanAhead) {
  D().m_bScanning = true;
  for (bool ahead : {false, true}) {
    SCOPED_TRACE(ahead);
    sent.clear();
    M().StopPending = 0;
    D().StopRequested = 0;
    M().ScanAheadActive = ahead ? 1 : 0;
    EXPECT_EQ(D().SetScanStop(), 0);
    EXPECT_EQ(Count(flowtest::kStopBatch), ahead ? 1u : 0u);
    EXPECT_EQ(M().StopPending.load(), 1);
  }
  // The scan thread's own stop with scan-ahead: STOP BATCH, marked sent,
  // the kit's stop flag up and nothing left pending.
  sent.clear();
  EXPECT_EQ(D().ScanStop(), 0);
  EXPECT_EQ(M().StopBatchSent.load(), 1);
  EXPECT_EQ(M().StopPending.load(), 0);
  EXPECT_EQ(D().StopRequested.load(), 1);
  EXPECT_EQ(Count(flowtest::kStopBatch), 2u);
  D().m_bScanning = false;
}

TEST_F(ScanHookFrameDeviceTest, CancelReadiesTheScannerAndEndsWithTheStopCode) {
  M().StopBatchSent = 1;
  EXPECT_EQ(flowtest::Thrown([&] { D().ScanCancel(); }), kStop);
  EXPECT_EQ(M().m_ScanHooks.Bits(), 0u);
  // InitializeScanner: TEST UNIT READY, then the discharge.
  EXPECT_GE(Count(flowtest::kTestUnitReady), 1u);
  EXPECT_GE(Count(flowtest::kObjectPosition), 1u);
  EXPECT_EQ(M().StopBatchSent.load(), 0);  // the variable reset
}

TEST_F(ScanHookFrameDeviceTest, APageLoadFindsPaperOrSaysThereIsNone) {
  EXPECT_EQ(D().ScanPageLoaded(1), 1);
  EXPECT_EQ(M().m_ScanHooks.Bits(), 0u);
  EXPECT_EQ(M().InPageLoaded.load(), 0);

  Emulator().SetFeederSource("generate:0");
  D().InitializeVariable();
  D().InitializeScanner();
  EXPECT_EQ(flowtest::Thrown([&] { D().ScanPageLoaded(1); }), PIX_ERR_NOPAGE);
  EXPECT_EQ(M().m_ScanHooks.Bits(), 0u);
  EXPECT_EQ(M().InPageLoaded.load(), 0);
  // A cancel is forgotten at the next page load.
  D().CancelRequested = 1;
  EXPECT_EQ(flowtest::Thrown([&] { D().ScanPageLoaded(1); }), PIX_ERR_NOPAGE);
  EXPECT_EQ(D().CancelRequested.load(), 0);
}

// The model's memory-short finding refuses one page load and is used up
// by it: the next load goes on.
TEST_F(ScanHookFrameDeviceTest, AShortMemoryRefusesThePageLoadOnce) {
  M().m_bScannerMemoryShort = 1;
  EXPECT_EQ(flowtest::Thrown([&] { D().ScanPageLoaded(1); }), PIX_ERR_MEMORYSHORT);
  EXPECT_EQ(M().m_bScannerMemoryShort, 0);
  EXPECT_EQ(M().m_ScanHooks.Bits(), 0u);
  EXPECT_EQ(M().InPageLoaded.load(), 0);
  EXPECT_EQ(D().ScanPageLoaded(1), 1);
}

}  // namespace
