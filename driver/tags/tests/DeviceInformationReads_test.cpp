// The device information and counter tags read from the emulated scanner
// as an application reads them: every text and count is the device's own,
// a count the device does not take is the application's error, and a
// scanner that cannot be asked reads 0 or the empty text.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../../core/tests/device_test_support.h"
#include "../../core/tests/pix_test_support.h"
#include "core/SDK_DRIVERC.h"
#include "kit/pixerr.h"
#include "kit/pixmsg.h"
#include "model/ModelInquiry.h"
#include "tags/DeviceInformationTags.h"

namespace {

using pixtest::Send;

constexpr uint16_t kPanelCounter = 1846, kTotalCounter = 1847, kModelName = 1936,
                   kLongPaperMode = 1937, kPaperMaxLength = 1938, kRollerCounter = 1939,
                   kScannerVersion = 1941, kSerialNumber = 5927;
constexpr uint8_t kReadCounterPage[10] = {0x28, 0, 0x8C, 0, 0, 0, 0, 0, 0x80, 0};
constexpr uint8_t kSendCounterPage[10] = {0x2A, 0, 0x8C, 0, 0, 0, 0, 0, 0x80, 0};
constexpr uint8_t kReadSettingPage[10] = {0x28, 0, 0x8C, 0, 0, 1, 0, 0, 0x80, 0};
constexpr uint8_t kSendSettingPage[10] = {0x2A, 0, 0x8C, 0, 0, 1, 0, 0, 0x80, 0};

uint32_t Be32(const std::vector<uint8_t>& page, size_t at) {
  return uint32_t(page[at]) << 24 | uint32_t(page[at + 1]) << 16 | uint32_t(page[at + 2]) << 8 |
         page[at + 3];
}

void PutBe32(std::vector<uint8_t>& page, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) page[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// A driver that an application opened and started on the emulated scanner.
class DeviceInformationReads : public devtest::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    ForgetModelInquiry();
    pixtest::SetOption("Connection", "STI - 0000");
    ASSERT_EQ(pixtest::OpenAndStart(inst), 0);
    d = static_cast<SDK_DRIVERC*>(inst.driver);
  }
  void TearDown() override {
    for (devsim::Fault f : {devsim::Fault::NotReady, devsim::Fault::Disconnect})
      Emulator().ClearFault(f);
    pixtest::EndAndClose(inst);
    ForgetModelInquiry();
    DeviceTest::TearDown();
  }
  int32_t GetLong(uint16_t tag, long* v) {
    return Send(inst, PIX_TAG_GET_LONG, PixTagValue(tag), v);
  }
  long Long(uint16_t tag) {
    long v = -1;
    EXPECT_EQ(GetLong(tag, &v), 0) << tag;
    return v;
  }
  int32_t SetLong(uint16_t tag, long v) { return Send(inst, PIX_TAG_SET_LONG, PixTagValue(tag), &v); }
  std::string Text(uint16_t tag) {
    char buffer[256] = {};
    PixText text{buffer, sizeof buffer};
    EXPECT_EQ(Send(inst, PIX_TAG_GET_ASCII, PixTagValue(tag), &text), 0) << tag;
    return buffer;
  }
  std::vector<uint8_t> Page(const uint8_t* cdb) {
    std::vector<uint8_t> page(128);
    d->ExecReadRaw(cdb, page.data(), 128);
    return page;
  }

  PixInstance inst;
  SDK_DRIVERC* d = nullptr;
};

TEST_F(DeviceInformationReads, TextsAndCountsAreTheDevicesOwn) {
  const std::vector<uint8_t> page = Page(kReadCounterPage);
  const uint32_t total = Be32(page, 4), rollersAt = Be32(page, 68);
  ASSERT_GT(rollersAt, 0u);
  ASSERT_GT(total, rollersAt);
  EXPECT_EQ(Text(kModelName), "VX-2200A");
  EXPECT_EQ(Text(kScannerVersion), "0.02");
  EXPECT_EQ(Text(kSerialNumber), Emulator().SerialNumber());
  EXPECT_EQ(Long(kTotalCounter), static_cast<long>(total));
  EXPECT_EQ(Long(kRollerCounter), static_cast<long>(total - rollersAt));
  // 14 inches are 355.6 mm; the standard length, so no long paper.
  EXPECT_EQ(Long(kPaperMaxLength), 356);
  EXPECT_EQ(Long(kLongPaperMode), 0);
  // The panel counter is not this model's: its disabled value.
  EXPECT_EQ(Long(kPanelCounter), 0);
}

// Rollers changed after the count was set back read 0, not a count that
// wrapped round; a set of the roller start changes the roller count alone.
TEST_F(DeviceInformationReads, RollerCountIsTheSheetsSinceTheRollerStart) {
  struct Case {
    uint32_t total, rollersAt;
    long rollers;
  } cases[] = {{5000, 1200, 3800}, {1200, 1200, 0}, {1200, 5000, 0}, {0x80000000u, 1, 0x7FFFFFFF}};
  for (const Case& c : cases) {
    std::vector<uint8_t> page = Page(kReadCounterPage);
    PutBe32(page, 4, c.total);
    PutBe32(page, 68, c.rollersAt);
    d->ExecWriteRaw(kSendCounterPage, page.data(), 128);
    EXPECT_EQ(Long(kRollerCounter), c.rollers) << c.total << " " << c.rollersAt;
  }
}

// The scanner's longest document is the device's, rounded to whole
// millimetres; above the model's standard 14 inches it is long paper.
TEST_F(DeviceInformationReads, PaperMaxLengthIsTheScannersAndLongPaperAboveTheStandard) {
  struct Case {
    uint32_t micrometres;
    long millimetres, longPaper;
  } cases[] = {{1000000, 1000, 1}, {3000000, 3000, 1}, {355600, 356, 0}};
  const std::vector<uint8_t> original = Page(kReadSettingPage);
  for (const Case& c : cases) {
    std::vector<uint8_t> setting = original;
    PutBe32(setting, 16, c.micrometres);
    d->ExecWriteRaw(kSendSettingPage, setting.data(), 128);
    // The driver asks the scanner's geometry once per process.
    ForgetModelInquiry();
    EXPECT_EQ(Long(kPaperMaxLength), c.millimetres) << c.micrometres;
    EXPECT_EQ(Long(kLongPaperMode), c.longPaper) << c.micrometres;
  }
  // A model whose standard is shorter takes 14 inches for long paper.
  d->Members()->m_Caps.standardMaxLength = SDKRatC(13, 1);
  EXPECT_EQ(Long(kLongPaperMode), 1);
}

// A written count is on the device; one the device does not take is the
// application's error with the device's code, and the count stays.
TEST_F(DeviceInformationReads, ATotalCountTheDeviceDoesNotTakeIsAnError) {
  ASSERT_EQ(SetLong(kTotalCounter, 4321), 0);
  EXPECT_EQ(Be32(Page(kReadCounterPage), 4), 4321u);
  EXPECT_EQ(Long(kTotalCounter), 4321);

  struct Case {
    devsim::Fault fault;
    int code;
  } cases[] = {{devsim::Fault::NotReady, PIX_ERR_NOTREADY},
               {devsim::Fault::Disconnect, PIX_ERR_REPLY_STATUS_82}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.fault));
    Emulator().InjectFault(c.fault);
    EXPECT_EQ(d->ScannerTotalCounter.WriteCounter(99), c.code);
    EXPECT_EQ(SetLong(kTotalCounter, 99), d->PackError(c.code));
    Emulator().ClearFault(c.fault);
    EXPECT_EQ(Long(kTotalCounter), 4321);
  }
  // A count outside the counter's range is held at its end, never wrapped.
  ASSERT_EQ(SetLong(kTotalCounter, -5), 0);
  EXPECT_EQ(Be32(Page(kReadCounterPage), 4), 0u);
}

// A scanner that cannot be asked: the counts read 0 and the serial number
// empty; the model and revision keep the scanner's last answer.
TEST_F(DeviceInformationReads, AScannerThatCannotBeAskedReadsZeroOrEmpty) {
  ASSERT_EQ(Text(kModelName), "VX-2200A");
  Emulator().InjectFault(devsim::Fault::Disconnect);
  EXPECT_EQ(Text(kSerialNumber), "");
  EXPECT_EQ(Long(kTotalCounter), 0);
  EXPECT_EQ(Long(kRollerCounter), 0);
  EXPECT_EQ(Text(kModelName), "VX-2200A");
  EXPECT_EQ(Text(kScannerVersion), "0.02");
}

TEST(DriverVersion, FileVersionTextsReadWithPoints) {
  struct Case {
    const char* file;
    const char* tag;
  } cases[] = {
      {"1, 7, 11007, 8001", "1.7.11007.8001"},
      {"1, 2, 3, 4", "1.2.3.4"},
      {"1.0.0", "1.0.0"},
      {"", ""},
      {" 2 ,0", "2.0"},
  };
  for (const Case& c : cases) EXPECT_EQ(DriverVersionC::FromFileVersion(c.file), c.tag) << c.file;
}

}  // namespace
