// The counter page through the driver: read into its decoded copy, the
// total count and lamp times written over the page as read, across
// processes, and nothing written when the page cannot be read.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/SDK_DRIVERC.h"
#include "device_test_support.h"

namespace {

using devtest::DeviceTest;
using devtest::SentCommand;

// SCSI READ(10) and, below it, SEND(10). Byte 2 is the data type, bytes 4 and 5 choose the page (0
// for the counters, 1 for the settings), and bytes 6 to 8 give the length big-endian: 0x000080 is
// 128.
constexpr uint8_t kReadCounterPage[10] = {0x28, 0, 0x8C, 0, 0, 0, 0, 0, 0x80, 0};
constexpr uint8_t kSendCounterPage[10] = {0x2A, 0, 0x8C, 0, 0, 0, 0, 0, 0x80, 0};
constexpr uint8_t kReadSettingPage[10] = {0x28, 0, 0x8C, 0, 0, 1, 0, 0, 0x80, 0};
constexpr uint8_t kSendSettingPage[10] = {0x2A, 0, 0x8C, 0, 0, 1, 0, 0, 0x80, 0};

// A page of bytes that differ from their neighbours, with a serial number
// of the full 16 characters.
std::vector<uint8_t> PatternPage() {
  std::vector<uint8_t> page(128);
  // Steps of 7 wrap past 255, so a field read one byte off shows. Bytes 8 to 11 become 0x3B, 0x42,
  // 0x49 and 0x50.
  for (size_t i = 0; i < page.size(); ++i) page[i] = static_cast<uint8_t>(i * 7 + 3);
  // The serial number fills bytes 108 to 123 with no terminator, so the decoded string has to get
  // its own.
  for (size_t i = 0; i < 16; ++i) page[108 + i] = static_cast<uint8_t>('A' + i);
  return page;
}

void PutBe32(std::vector<uint8_t>& page, size_t at, uint32_t v) {
  // The page is big-endian: the shifts run 24, 16, 8, 0, which puts the top byte first.
  for (int i = 0; i < 4; ++i) page[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// Reads the device directly, past the decoded copy, so a test sees what was really stored.
std::vector<uint8_t> ReadPage(SDK_DRIVERC& driver, const uint8_t* cdb) {
  std::vector<uint8_t> page(128);
  driver.ExecReadRaw(cdb, page.data(), 128);
  return page;
}

TEST_F(DeviceTest, GetServiceDataDecodesTheCounterPage) {
  SDK_DRIVERC driver;
  driver.Device().Open("STI - 0000");
  std::vector<uint8_t> page = PatternPage();
  PutBe32(page, 0, 0xFFFFFF38);  // -200 micrometres
  PutBe32(page, 4, 4321);
  PutBe32(page, 68, 1200);
  driver.ExecWriteRaw(kSendCounterPage, page.data(), 128);

  ServiceDataInfo info;
  EXPECT_EQ(driver.GetServiceData(&info), 1);
  EXPECT_EQ(info.FrontBackOffset, -200);
  EXPECT_EQ(info.PaperSupply, 4321u);
  // Not set above: this is the pattern's bytes 8 to 11 read as one big-endian number.
  EXPECT_EQ(info.FrontLightOnTime, 0x3B424950u);
  EXPECT_EQ(info.RollerStartCount, 1200u);
  EXPECT_STREQ(info.SerialNumber, "ABCDEFGHIJKLMNOP");
  EXPECT_EQ(std::vector<uint8_t>(driver.Members()->m_ServicePage,
                                 driver.Members()->m_ServicePage + 128),
            page);
}

TEST_F(DeviceTest, SetServiceDataChangesOnlyTheCountAndLampTimes) {
  SDK_DRIVERC driver;
  driver.Device().Open("STI - 0000");
  std::vector<uint8_t> page = PatternPage();
  driver.ExecWriteRaw(kSendCounterPage, page.data(), 128);

  ServiceDataInfo info;
  info.FrontBackOffset = 99;  // not the driver's to write
  info.PaperSupply = 5000;
  info.FrontLightOnTime = 0x01020304;
  info.BackLightOnTime = 0x0A0B0C0D;
  // No GetServiceData comes first, so the call has to fetch the page itself to keep the bytes it
  // does not change.
  EXPECT_EQ(driver.SetServiceData(&info), 1);
  // The expected page changes at offsets 4, 8 and 12 alone. Offset 0 keeps its pattern, which
  // shows that the 99 above was dropped.
  PutBe32(page, 4, 5000);
  PutBe32(page, 8, 0x01020304);
  PutBe32(page, 12, 0x0A0B0C0D);
  EXPECT_EQ(ReadPage(driver, kReadCounterPage), page);
}

TEST_F(DeviceTest, AFailedReadWritesNothingAndKeepsTheDriversCopy) {
  SDK_DRIVERC driver;
  driver.Device().Open("STI - 0000");
  const std::vector<uint8_t> page = PatternPage();
  driver.ExecWriteRaw(kSendCounterPage, page.data(), 128);
  ServiceDataInfo info;
  // Fills the driver's own copy while the device still answers, so there is something to keep once
  // the fault is on.
  ASSERT_EQ(driver.GetServiceData(&info), 1);

  std::vector<SentCommand> sent;
  devtest::RecordCommands(&sent);
  Emulator().InjectFault(devsim::Fault::Disconnect);
  // Starts from good values, so a failed call that cleared or half filled the structure would
  // show.
  ServiceDataInfo kept = info;
  EXPECT_EQ(driver.GetServiceData(&kept), 0);
  EXPECT_EQ(kept.PaperSupply, info.PaperSupply);
  EXPECT_STREQ(kept.SerialNumber, info.SerialNumber);
  ServiceDataInfo change = info;
  change.PaperSupply = 1;
  EXPECT_EQ(driver.SetServiceData(&change), 0);
  // The failed calls may try to read; what must not appear is a SEND (0x2A), as it would go out
  // with a page that was not fetched.
  for (const SentCommand& c : sent) EXPECT_NE(c.cdb[0], 0x2A) << "a page was sent";
  EXPECT_EQ(std::vector<uint8_t>(driver.Members()->m_ServicePage,
                                 driver.Members()->m_ServicePage + 128),
            page);

  Emulator().ClearFault(devsim::Fault::Disconnect);
  sent.clear();
  // A null structure counts as success and sends no command at all, not even the read.
  EXPECT_EQ(driver.SetServiceData(nullptr), 1);
  EXPECT_TRUE(sent.empty());
  // The recorder holds a pointer to the local vector, so it is detached before the vector goes out
  // of scope.
  devtest::RecordCommands(nullptr);
  EXPECT_EQ(ReadPage(driver, kReadCounterPage), page);
}

TEST_F(DeviceTest, PagesWrittenByOneProcessAreReadByAnother) {
  std::vector<uint8_t> setting(128, 0x5A);
  PutBe32(setting, 12, 10000);
  PutBe32(setting, 16, 1000000);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Exit codes tell the parent which step failed: 1 the first read, 2 a thrown error code, 3 the
    // counter page write, 0 none.
    int status = 1;
    {
      SDK_DRIVERC driver;
      driver.Device().Open("STI - 0000");
      ServiceDataInfo info;
      if (driver.GetServiceData(&info) == 1) {
        info.PaperSupply = 777;
        info.BackLightOnTime = 31;
        try {
          driver.ExecWriteRaw(kSendSettingPage, setting.data(), 128);
          status = driver.SetServiceData(&info) == 1 ? 0 : 3;
        } catch (int) {
          status = 2;
        }
      }
    }
    // _exit keeps the child from running the parent's test teardown and exit handlers. The block
    // above has closed by then, so the child's driver is already destroyed.
    _exit(status);
  }
  int status = 0;
  // Waiting for the child orders the two processes: its writes are finished before the parent
  // opens the device.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);

  SDK_DRIVERC driver;
  driver.Device().Open("STI - 0000");
  ServiceDataInfo info;
  ASSERT_EQ(driver.GetServiceData(&info), 1);
  EXPECT_EQ(info.PaperSupply, 777u);
  EXPECT_EQ(info.BackLightOnTime, 31u);
  EXPECT_EQ(std::string(info.SerialNumber), Emulator().SerialNumber());
  EXPECT_EQ(ReadPage(driver, kReadSettingPage), setting);
}

}  // namespace
