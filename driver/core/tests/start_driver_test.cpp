// The start and end of the driver on the emulated scanner: the busy
// mutexes between processes and driver objects, the transfer sizes, the
// worker threads, and a start/end cycle that leaves nothing behind.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "core/DriverStrings.h"
#include "core/PixProfile.h"
#include "core/SDK_DRIVERC.h"
#include "device_test_support.h"
#include "kit/pixmsg.h"
#include "model/RuvaDriver.h"
#include "platform/folders.h"
#include "platform/mutex.h"
#include "platform/process.h"
#include "child_test_support.h"
#include "pix_test_support.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kChildHome = "VX_SD_SHARED_HOME";
constexpr const char* kChildExpect = "VX_SD_EXPECT";

using pixtest::SetOption;

size_t ThreadCount() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/task")) ++n;
  return n;
}

using pixtest::EndAndClose;
using pixtest::OpenAndStart;
using pixtest::Send;

std::string DeviceMutexName(SDK_DRIVERC* d, const char* suffix) {
  return "TOV_MUTEX_" + d->DriverKey() + suffix;
}

class StartDriverTest : public devtest::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    SetOption("Connection", "STI - 0000");
  }
  void TearDown() override {
    unsetenv(kChildHome);
    unsetenv(kChildExpect);
    DeviceTest::TearDown();
  }
  // Starts this test binary again as a second process that starts the
  // same device: its exit code is 0 when the start answered `expected`.
  int RunSecondProcess(int32_t expected) {
    return childtest::RunDisabledTest(fs::read_symlink("/proc/self/exe"),
                                      "StartDriverSecondProcess.DISABLED_StartsTheSameDevice",
                                      kChildHome, kChildExpect, expected);
  }
};

TEST_F(StartDriverTest, AnApplicationStartsSetsTagsAndEndsOnTheEmulatedDevice) {
  PixInstance inst;
  ASSERT_EQ(OpenAndStart(inst), 0);
  auto* d = static_cast<SDK_DRIVERC*>(inst.driver);
  char vendor[9] = {}, product[17] = {}, revision[5] = {};
  d->GetInquiryStrings(vendor, product, revision);
  EXPECT_STREQ(vendor, "TORVI");
  EXPECT_EQ(d->GetServiceData(nullptr), 1);
  PanelKeyState panel;
  EXPECT_NE(d->GetReadPanel(&panel), nullptr);
  EXPECT_TRUE(d->Members()->m_StiThread.joinable());
  EXPECT_TRUE(d->Members()->m_BarcodeThread.joinable());
  EXPECT_TRUE(d->m_bUseAdditionalFilterThread);
  EXPECT_NE(platform::NamedMutex::Open(DeviceMutexName(d, "_0")), nullptr);

  long windows = 1, got = 0;
  EXPECT_EQ(Send(inst, PIX_TAG_SET_LONG, PixTagValue(1708), &windows), 0);
  EXPECT_EQ(Send(inst, PIX_TAG_GET_LONG, PixTagValue(1708), &got), 0);
  EXPECT_EQ(got, 1);
  const std::string name = DeviceMutexName(d, "_0");
  EndAndClose(inst);
  EXPECT_EQ(platform::NamedMutex::Open(name), nullptr);
}

TEST_F(StartDriverTest, ASecondProcessIsRefusedUntilTheFirstEnds) {
  PixInstance inst;
  ASSERT_EQ(OpenAndStart(inst), 0);
  EXPECT_EQ(RunSecondProcess(-4539), 0);
  // The refused start left the first process's mutexes as they were.
  auto* d = static_cast<SDK_DRIVERC*>(inst.driver);
  EXPECT_NE(platform::NamedMutex::Open("TOV_MUTEX_" + d->DriverKey()), nullptr);
  EndAndClose(inst);
  EXPECT_EQ(RunSecondProcess(0), 0);
}

// Run only as the second process of the case above.
TEST(StartDriverSecondProcess, DISABLED_StartsTheSameDevice) {
  const char* home = std::getenv(kChildHome);
  const char* expect = std::getenv(kChildExpect);
  ASSERT_NE(home, nullptr);
  ASSERT_NE(expect, nullptr);
  setenv("VX_HOME", home, 1);
  PixInstance inst;
  ASSERT_EQ(Send(inst, PIX_DRV_OPEN), 0);
  ASSERT_EQ(Send(inst, PIX_DRV_NDRIVER), 0);
  const int32_t result = Send(inst, PIX_DRV_SDRIVER);
  auto* d = static_cast<SDK_DRIVERC*>(inst.driver);
  const int code = std::atoi(expect);
  EXPECT_EQ(result, code ? d->PackError(code) : 0);
  Send(inst, PIX_DRV_EDRIVER);
  Send(inst, PIX_DRV_CLOSE);
}

TEST_F(StartDriverTest, ASecondDriverObjectOfTheProcessTakesNoMutex) {
  PixInstance first, second;
  ASSERT_EQ(OpenAndStart(first), 0);
  ASSERT_EQ(OpenAndStart(second), 0);
  auto* d = static_cast<SDK_DRIVERC*>(second.driver);
  EXPECT_EQ(d->Members()->m_hModelMutex, nullptr);
  EXPECT_EQ(d->Members()->m_hDeviceMutex, nullptr);
  EndAndClose(second);
  EndAndClose(first);
}

TEST_F(StartDriverTest, TheSimulatedConnectionNamesItsMutexAndTransferSize) {
  struct Case {
    const char* connection;
    const char* setting;  // MaxTransferBytes; null: none
    uint32_t expected;
    const char* suffix;
  } cases[] = {
      {"None", nullptr, 65504, "_None"},
      {"STI - 0000", "100001", 100000, "_0"},
      // A setting of 0 would stop every read: one line of the widest image.
      {"STI - 0000", "0", 0, "_0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.connection) + " " + (c.setting ? c.setting : "-"));
    SetOption("Connection", c.connection);
    SetOption("MaxTransferBytes", c.setting);
    PixInstance inst;
    ASSERT_EQ(OpenAndStart(inst), 0);
    auto* d = static_cast<SDK_DRIVERC*>(inst.driver);
    const uint32_t bytes = d->Members()->m_MaxTransferBytes;
    if (c.expected) {
      EXPECT_EQ(bytes, c.expected);
    } else {
      EXPECT_GE(bytes, static_cast<uint32_t>(d->GetMaxWidth(1200)) * 3 - 1);
    }
    EXPECT_EQ(bytes % 2, 0u);
    EXPECT_NE(platform::NamedMutex::Open(DeviceMutexName(d, c.suffix)), nullptr);
    if (std::string(c.connection) == "None") {
      EXPECT_EQ(d->Members()->m_Caps.doubleFeedUltrasonic, 1);
    }
    EndAndClose(inst);
  }
}

TEST_F(StartDriverTest, ManyStartEndCyclesLeaveNoThreadOrMutex) {
  // The first cycle starts the process's own service threads (timers,
  // device events), which stay for the process.
  for (int i = 0; i < 2; ++i) {
    PixInstance first;
    ASSERT_EQ(OpenAndStart(first), 0);
    EndAndClose(first);
  }
  const size_t threads = ThreadCount();
  for (int i = 0; i < 25; ++i) {
    PixInstance inst;
    ASSERT_EQ(OpenAndStart(inst), 0) << i;
    EndAndClose(inst);
  }
  // A thread that was told to end may still be on its way out; one left
  // behind per cycle would stay 25 over.
  for (int i = 0; i < 200 && ThreadCount() > threads; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_LE(ThreadCount(), threads);
}

TEST_F(StartDriverTest, EndingWithoutAStartSkipsWhatDoesNotExist) {
  RuvaDriverC d;
  d.NewDriver();
  EXPECT_EQ(d.EndDriver(), 0);
  EXPECT_FALSE(d.Members()->m_StiThread.joinable());
  EXPECT_EQ(d.Members()->m_hModelMutex, nullptr);
  EXPECT_EQ(d.Members()->m_bEnding, 0);
}

}  // namespace
