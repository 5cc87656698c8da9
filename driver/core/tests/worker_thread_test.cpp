// The barcode and Still Image worker threads: their requests, their quit
// messages with exit codes, and requests that come too late or carry no
// record.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/PixProfile.h"
#include "core/DriverStrings.h"
#include "core/SDK_DRIVERC.h"
#include "core/TraceLog.h"
#include "log_test_support.h"
#include "platform/sync.h"
#include "platform/thread.h"
#include "test_support.h"

namespace {

// These tests run the driver's two worker threads for real: they start them, wait for their ready
// events, post requests or quit messages, and wait again before reading results. Results come back
// through the request records, the exit codes in the driver's members and the trace file. The
// fixture turns tracing on and gives each test its own driver.
class WorkerThreadTest : public logtest::LogTest {
 protected:
  void SetUp() override {
    LogTest::SetUp();
    SetWriteLog(1);
  }
  // Reads the whole file again on each call and matches part of a line, so a line written at any
  // earlier point of the test also counts.
  bool Traced(const std::string& text) {
    for (const std::string& line : logtest::ReadLines(logtest::TempFolder() / "Ruva_Driver.LOG"))
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  SDK_DRIVERC driver;
};

std::shared_ptr<CImageInfo> ImageOf(int bitsPerSample) {
  auto image = std::make_shared<CImageInfo>();
  image->CreateImage(64, 8, bitsPerSample, 1, kPixelInterleaved);
  return image;
}

TEST_F(WorkerThreadTest, BarcodeRequestsRunOnlyOnOneBitImages) {
  ASSERT_TRUE(driver.StartBarcodeThread());
  // The start waits for the ready signal only so long (5 ms at the tests'
  // scale): a loaded machine may need longer.
  ASSERT_TRUE(driver.Members()->m_hBarcodeReady.Wait(vxtest::kWaitMs));
  // The order matters: the trace is searched from its start, so the 1-bit case has to show that
  // the line is absent before the 8-bit case writes it.
  struct Case {
    int bits;
    int32_t expected;
    bool invalidTraced;
  } cases[] = {{1, 5, false}, {8, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    auto request = std::make_shared<SDK_DRIVERC::BarcodeRequest>();
    uint32_t detectThread = 0;
    request->detect = [&detectThread](CImageDescriptor*) {
      detectThread = platform::CurrentThreadId();
      return 5;
    };
    request->image = ImageOf(c.bits);
    request->done.emplace(true, false);
    // 99 is neither expected result, so a request that the thread left untouched fails the check.
    request->result = 99;
    ASSERT_TRUE(driver.PostBarcodeRequest(request));
    ASSERT_TRUE(request->done->Wait(vxtest::kWaitMs));
    EXPECT_EQ(request->result, c.expected);
    if (c.expected) {
      // The detector must run on the barcode thread and not on the caller's. For the 8-bit image
      // it is not called, so there is no id to compare.
      EXPECT_EQ(detectThread, driver.Members()->m_dwBarcodeThreadId.load());
    }
    EXPECT_EQ(Traced("invalid barcode image"), c.invalidTraced);
  }
  driver.StopBarcodeThread();
  // Once the thread is stopped, a post is refused instead of being queued for nobody.
  EXPECT_FALSE(driver.PostBarcodeRequest(std::make_shared<SDK_DRIVERC::BarcodeRequest>()));
}

TEST_F(WorkerThreadTest, QuitMessagesEndTheThreadsWithTheirExitCodes) {
  DriverMembersC& m = *driver.Members();
  ASSERT_TRUE(driver.StartBarcodeThread());
  ASSERT_TRUE(driver.StartDeviceLockThread());
  ASSERT_TRUE(m.m_hBarcodeReady.Wait(vxtest::kWaitMs));
  ASSERT_TRUE(m.m_hStiReady.Wait(vxtest::kWaitMs));
  // The first message argument becomes the thread's exit code, here 7 and below 9.
  ASSERT_TRUE(platform::PostThreadMessage(m.m_dwBarcodeThreadId, SDK_DRIVERC::TOV_WM_QUITBARCODE,
                                          7, 0));
  ASSERT_TRUE(platform::PostThreadMessage(m.m_dwStiThreadId, TOV_WM_QUITSTI, 9, 0));
  // The exit codes are read only after the ended events, when the threads have stored them.
  ASSERT_TRUE(m.m_hBarcodeEnded.Wait(vxtest::kWaitMs));
  ASSERT_TRUE(m.m_hStiEnded.Wait(vxtest::kWaitMs));
  EXPECT_EQ(m.m_nBarcodeThreadExit, 7);
  EXPECT_EQ(m.m_nStiThreadExit, 9);
  // Ending them again finds threads that are already gone.
  driver.StopBarcodeThread();
  driver.StopDeviceLockThread();
  // The threads ended by themselves, but their thread objects still have to be joined; the stop
  // calls do that even when there is nobody left to notify.
  EXPECT_FALSE(m.m_BarcodeThread.joinable());
  EXPECT_FALSE(m.m_StiThread.joinable());
  EXPECT_TRUE(Traced("BarcodeThread process message 00008001"));
  EXPECT_TRUE(Traced("StiThread end"));
}

TEST_F(WorkerThreadTest, ALockRequestWithoutRecordIsTracedAndNotAnswered) {
  DriverMembersC& m = *driver.Members();
  ASSERT_TRUE(driver.StartDeviceLockThread());
  ASSERT_TRUE(m.m_hStiReady.Wait(vxtest::kWaitMs));
  // No record travels with this message, so there is no event to wait on; the trace is the only
  // sign that it was handled.
  ASSERT_TRUE(platform::PostThreadMessage(m.m_dwStiThreadId, TOV_WM_LOCKDEVICE, 0, 0));
  // A real request after it is served: the thread went on.
  auto request = std::make_shared<DeviceLockRequest>();
  request->lock = 0;
  // Starts at 1 so that the 0 checked below can only come from the thread.
  request->result = 1;
  ASSERT_TRUE(platform::PostThreadMessage(m.m_dwStiThreadId, TOV_WM_LOCKDEVICE, 0, 0, request));
  ASSERT_TRUE(request->done.Wait(vxtest::kWaitMs));
  EXPECT_EQ(request->result, 0);
  driver.StopDeviceLockThread();
  EXPECT_TRUE(Traced("TOV_WM_LOCKDEVICE  bad pointer"));
}

TEST_F(WorkerThreadTest, TheThreadsSignalReadyAndTraceTheirStartAndEnd) {
  ASSERT_TRUE(driver.StartBarcodeThread());
  ASSERT_TRUE(driver.StartDeviceLockThread());
  driver.StopBarcodeThread();
  driver.StopDeviceLockThread();
  // The texts are looked up after both stops, when the end lines are written too. Only their
  // presence is checked, not their order.
  for (const char* text :
       {"Create barcode thread and wait...", "BarcodeThread ready", "barcode thread ready",
        "Post TOV_WM_QUITBARCODE and wait...", "BarcodeThread end",
        "complete barcode thread and restart", "Create STI thread and wait...", "StiThread start",
        "STI thread ready", "Post TOV_WM_QUITSTI and wait...", "complete STI thread and restart"})
    EXPECT_TRUE(Traced(text)) << text;
}

}  // namespace
