// The panel's stop key between pages: a pending stop ends the batch at the
// next page load, or stops a scan-ahead scanner at once.
#include <gtest/gtest.h>


#include "../../core/tests/device_test_support.h"
#include "devsim/device.h"
#include "flow/ScanSetup.h"
#include "kit/pixerr.h"
#include "model/RuvaDriver.h"

namespace {

constexpr int kPageLoad = kPanelStopPageLoad, kPageStart = kPanelStopPageStart,
              kLoadedPage = kPanelStopPageFinish;
constexpr int kStopRequested = -4526;

using modeltest::Thrown;

class PanelStop : public devtest::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    driver.SDKDriverBaseC::NewDriver();
    driver.Device().Open("STI - 0000");
  }
  void TearDown() override {
    driver.Members()->ScanAheadActive = 0;
    DeviceTest::TearDown();
  }
  RuvaDriverC driver;
};

TEST_F(PanelStop, WithoutScanAheadOnlyAPageLoadTakesThePendingStop) {
  for (int kind : {kPageLoad, kPageStart, kLoadedPage})
    EXPECT_EQ(Thrown([&] { driver.CheckPanelStop(kind); }), 0) << kind;
  // A stop the panel read noted during the scan, or read off the page loop
  // and noted for the next wait (a page load is that wait): only a page
  // load takes it.
  CPanelKeys& keys = driver.Members()->m_PanelKeys;
  for (const bool forNextWait : {false, true}) {
    SCOPED_TRACE(forNextWait ? "noted for the next wait" : "noted for the scan");
    auto pending = [&] { return forNextWait ? keys.StopForNextWaitPending() : keys.StopNowPending(); };
    if (forNextWait)
      keys.NoteStopForNextWait();
    else
      keys.NoteStopNow();
    for (int kind : {kPageStart, kLoadedPage}) {
      EXPECT_EQ(Thrown([&] { driver.CheckPanelStop(kind); }), 0) << kind;
      EXPECT_TRUE(pending()) << kind;
    }
    EXPECT_EQ(Thrown([&] { driver.CheckPanelStop(kPageLoad); }), PIX_ERR_NOPAGE);
    EXPECT_FALSE(pending());
    EXPECT_EQ(Thrown([&] { driver.CheckPanelStop(kPageLoad); }), 0);
  }
}

TEST_F(PanelStop, WithScanAheadTheKeyStopsTheScannerUnlessTheBatchWasCancelled) {
  driver.ScanAhead.SetLongValue(0, 1);
  driver.Members()->ScanAheadActive = 1;
  Emulator().PressKey(devsim::PanelKey::Stop);
  EXPECT_EQ(Thrown([&] { driver.CheckPanelStop(kPageStart); }), 0);
  EXPECT_EQ(driver.StopRequested, 1);
  EXPECT_EQ(driver.Members()->StopBatchSent, 1);
  EXPECT_FALSE(driver.Members()->m_PanelKeys.StopNowPending());

  driver.StopRequested = 0;
  driver.Members()->StopBatchSent = 0;
  driver.CancelRequested = 1;
  Emulator().PressKey(devsim::PanelKey::Stop);
  EXPECT_EQ(Thrown([&] { driver.CheckPanelStop(kPageLoad); }), kStopRequested);
  EXPECT_EQ(driver.Members()->StopBatchSent, 0);
  driver.CancelRequested = 0;
}

}  // namespace
