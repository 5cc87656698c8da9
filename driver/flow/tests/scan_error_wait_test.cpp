// The set-up's decision on an empty feeder with manual feeding: the panel
// waits for the next sheet, and its answer decides whether the set-up
// tries again after the wait or ends the batch.
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "../../core/tests/model_panel_test_support.h"
#include "flow/ScanSetup.h"
#include "kit/pixerr.h"
#include "test_support.h"
#include "ui/window.h"

namespace {

using modeltest::Thrown;

constexpr auto kWaitLimit = std::chrono::seconds(20);
// Manual feeding that starts nothing by itself on paper in the feeder.
constexpr long kNoAutomaticStart = 2;
// The panel's state while it waits for the next sheet.
constexpr uint32_t kPanelStateWaiting = 4;

class ScanErrorWaitTest : public paneltest::ModelPanelTest {
 protected:
  void SetUp() override {
    ModelPanelTest::SetUp();
    d.Device().Open("STI - 0000");
    d.ManualFeedEx.SDKTagLongC::SetLong(0, kNoAutomaticStart);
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
    if (decision.wait_for(kWaitLimit) == std::future_status::timeout) {
      d.CancelRequested = 1;
      decision.get();
      FAIL() << "the wait did not end";
    }
    EXPECT_EQ(decision.get(), c.expected);
  }
}

}  // namespace
