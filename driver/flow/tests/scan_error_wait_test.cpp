// The set-up's decision on an empty feeder with manual feeding: the panel
// waits for the next sheet, and its answer decides whether the set-up
// tries again after the wait or ends the batch.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "../../core/tests/model_panel_test_support.h"
#include "flow/ScanSetup.h"
#include "kit/pixerr.h"
#include "test_support.h"
#include "ui/window.h"

namespace {

using modeltest::Thrown;

constexpr auto kErrorWaitLimit = std::chrono::seconds(20);
// Manual feeding that starts nothing by itself on paper in the feeder.
constexpr long kManualWithoutAutoStart = 2;
// The panel's state while it waits for the next sheet.
constexpr uint32_t kPanelStateWaiting = 4;

class ScanErrorWaitTest : public paneltest::ModelPanelTest {
 protected:
  void SetUp() override {
    ModelPanelTest::SetUp();
    d.Device().Open("STI - 0000");
    d.ManualFeedEx.SetLong(0, kManualWithoutAutoStart);
    d.ScanAhead.SDKTagLongC::SetLong(0, 0);
    MakePanel(nullptr);
    d.CancelRequested = 0;
    d.StopRequested = 0;
    d.Members()->m_bCancelRequested = 0;
  }
};

TEST_F(ScanErrorWaitTest, ThePanelsAnswerDecidesTheRetry) {
  struct Case {
    const char* name;
    int button;
    int expected;  // the action, or the code thrown
  } cases[] = {
      {"start: try again after the wait", kPanelStart, kErrRetryAfterWait},
      {"stop: no paper ends the batch", kPanelStop, PIX_ERR_NOPAGE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    d.Members()->m_NoPageTimer.ClearTimer();
    d.Members()->m_nNewFileMode = 0;
    auto decision = std::async(std::launch::async, [&] {
      int action = 0;
      const int thrown = Thrown([&] { action = d.ScanErrProc(kSetupPageStart, PIX_ERR_NOPAGE); });
      return thrown != 0 ? thrown : action;
    });
    // Once the panel waits (its buttons are usable then), the operator
    // presses one.
    ASSERT_TRUE(vxtest::WaitUntil([&] { return d.GetPanelState(2) == kPanelStateWaiting; }));
    ASSERT_TRUE(ui::Click(ui::GetDlgItem(d.GetPanelWindow(1), c.button)));
    if (decision.wait_for(kErrorWaitLimit) == std::future_status::timeout) {
      d.CancelRequested = 1;
      decision.get();
      FAIL() << "the wait did not end";
    }
    EXPECT_EQ(decision.get(), c.expected);
  }
}

// The operator stopped the wait for a sheet a moment ago: a second empty
// feeder within the no-page timer ends the batch at once, without another
// wait on the panel; once the timer has run out the panel waits again.
TEST_F(ScanErrorWaitTest, ASecondEmptyFeederWithinTheNoPageTimeEndsTheBatchAtOnce) {
  DriverMembersC& m = *d.Members();
  for (const bool expired : {false, true}) {
    SCOPED_TRACE(expired ? "expired" : "within");
    m.m_NoPageTimer.SetLimit(expired ? 1 : 600000);
    m.m_NoPageTimer.SetTime();
    if (expired) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    m.m_nNewFileMode = 0;
    auto decision = std::async(std::launch::async, [&] {
      int action = 0;
      const int thrown = Thrown([&] { action = d.ScanErrProc(kSetupPageStart, PIX_ERR_NOPAGE); });
      return thrown != 0 ? thrown : action;
    });
    auto waiting = [&] { return d.GetPanelState(2) == kPanelStateWaiting; };
    ASSERT_TRUE(vxtest::WaitUntil([&] {
      return waiting() || decision.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }));
    EXPECT_EQ(waiting(), expired);
    // A wait that should not have begun, or one that should, ends on stop.
    if (waiting()) {
      ASSERT_TRUE(ui::Click(ui::GetDlgItem(d.GetPanelWindow(1), kPanelStop)));
    }
    if (decision.wait_for(kErrorWaitLimit) == std::future_status::timeout) {
      d.CancelRequested = 1;
      decision.get();
      FAIL() << "the wait did not end";
    }
    EXPECT_EQ(decision.get(), PIX_ERR_NOPAGE);
    // A stop leaves the timer running for the next empty feeder.
    EXPECT_TRUE(m.m_NoPageTimer.IsSet());
  }
}

}  // namespace
