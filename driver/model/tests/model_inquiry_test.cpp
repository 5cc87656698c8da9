// The model's inquiry: the vendor page 0xF0 read from the emulated device
// and through the virtual scanner library, the process-wide record and the
// geometry the driver takes from it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/TraceLog.h"
#include "kit/pixerr.h"
#include "kit/rat.h"
#include "model/ModelInquiry.h"
#include "model/RuvaDriver.h"
#include "model_test_support.h"
#include "sti/sti.h"
#include "vscan_test_support.h"

namespace {

using modeltest::Thrown;

// A page 0xF0 as a device of other capabilities would send it.
std::vector<uint8_t> InquiryData(uint16_t basicX, uint16_t basicY, uint32_t windowWidth,
                          uint32_t windowLength) {
  // The X and Y values differ from each other and from the emulated device's, so swapped fields or
  // built-in defaults show up in the results. USS is left unset, and a later test relies on it
  // reading back as 0.
  ModelInquiryData page;
  page.Set(ModelInquiryDataFields::PageNumber, 0xF0);
  page.Set(ModelInquiryDataFields::Basic_X_Resolution, basicX);
  page.Set(ModelInquiryDataFields::Basic_Y_Resolution, basicY);
  page.Set(ModelInquiryDataFields::ResStepX, 2);
  page.Set(ModelInquiryDataFields::ResStepY, 3);
  page.Set(ModelInquiryDataFields::Maximum_X_Resolution, 1200);
  page.Set(ModelInquiryDataFields::Maximum_Y_Resolution, 600);
  page.Set(ModelInquiryDataFields::Minimum_X_Resolution, 50);
  page.Set(ModelInquiryDataFields::Minimum_Y_Resolution, 75);
  page.Set(ModelInquiryDataFields::StandardResolution, 200);
  page.Set(ModelInquiryDataFields::WindowWidth, windowWidth);
  page.Set(ModelInquiryDataFields::WindowLength, windowLength);
  page.Set(ModelInquiryDataFields::Function, 0x5A);
  page.Set(ModelInquiryDataFields::Barcode, 1);
  page.Set(ModelInquiryDataFields::Imprinter, 1);
  page.Set(ModelInquiryDataFields::Endorser, 1);
  page.Set(ModelInquiryDataFields::Imprinter2, 1);
  page.Set(ModelInquiryDataFields::FB, 1);
  page.Set(ModelInquiryDataFields::SDRAMSize, 0x4000000);
  page.Set(ModelInquiryDataFields::CompressionFunction, 3);
  // The bytes are copied into a vector because the page is a local object and its buffer ends with
  // this function.
  return std::vector<uint8_t>(page.GetBuffer(), page.GetBuffer() + ModelInquiryData::kSize);
}

// Keeps the tests independent of each other. The inquiry record belongs to the process and not to
// a driver object, so one left behind would answer the next test's Inquiry without a command being
// sent. It is therefore dropped both before and after each test.
class InquiryTest : public vstest::VirtualScanTest {
 protected:
  void SetUp() override {
    VirtualScanTest::SetUp();
    ForgetModelInquiry();
  }
  void TearDown() override {
    ForgetModelInquiry();
    VirtualScanTest::TearDown();
  }
  // A driver whose commands go through the recording library, on a real
  // connection (the simulated one puts its own answer in).
  void Route(RuvaDriverC& driver) {
    // The recorder has to be in place before LoadVirtualScanner looks for a library. The flag that
    // routes commands to it is set last, since a failed load returns from here first.
    Plant(vstest::kRecorderLib);
    driver.Device().Open("STI - 0000");
    ASSERT_EQ(driver.LoadVirtualScanner(), 0);
    driver.Members()->UsedVirtualScanner = 1;
  }
};

TEST_F(InquiryTest, DecodesTheEmulatedDevicesPage) {
  RuvaDriverC driver;
  driver.Device().Open("STI - 0000");
  // Logging goes on before the inquiry because the trace lines compared at the end are written
  // while it runs.
  SetWriteLog(1);
  InquiryInformation info;
  ASSERT_EQ(driver.Inquiry(&info, true), &info);
  EXPECT_EQ(info.basicXResolution, 600);
  EXPECT_EQ(info.basicYResolution, 600);
  EXPECT_EQ(info.xResolutionStep, 1);
  EXPECT_EQ(info.yResolutionStep, 1);
  EXPECT_EQ(info.maximumXResolution, 600);
  EXPECT_EQ(info.maximumYResolution, 600);
  EXPECT_EQ(info.minimumXResolution, 100);
  EXPECT_EQ(info.minimumYResolution, 100);
  EXPECT_EQ(info.standardResolution, 300);
  EXPECT_EQ(info.maximumWidth, 5104);
  EXPECT_EQ(info.maximumLength, 8400);
  EXPECT_EQ(info.ultrasonicSensor, 1);
  EXPECT_EQ(info.imprinter, 0);
  EXPECT_EQ(info.memorySize, 0x8000000);
  const auto trace = TraceTexts();
  // Stops the test before trace[0] and trace.back() are taken from an empty list. The lines
  // between the first and the last are not compared.
  ASSERT_GE(trace.size(), 3u);
  // 12 is the SCSI INQUIRY command, 01 asks for a vital product data page, F0 is the page code,
  // and 00 28 is the allocation length, 0x28 = 40 bytes.
  EXPECT_EQ(trace[0], "SCSI: R: InquiryCDB: 12 01 F0 00 28 00 ");
  EXPECT_EQ(trace.back(), "Inquiry");
}

TEST_F(InquiryTest, TakesOnlyTheRecordsFieldsAndKeepsTheModelsWidth) {
  RuvaDriverC driver;
  Route(driver);
  // Answers are planted by operation code, here 0x12 for INQUIRY, and must be set before the
  // driver sends the command.
  SetReadData(0x12, InquiryData(400, 300, 6000, 7000));
  InquiryInformation info;
  driver.Inquiry(&info, true);
  const vstest::Call* call = CallAt(0);
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(call->cdb, call->cdb + 6),
            (std::vector<uint8_t>{0x12, 0x01, 0xF0, 0x00, 0x28, 0x00}));
  EXPECT_EQ(call->length, 40u);
  EXPECT_EQ(info.basicXResolution, 400);
  EXPECT_EQ(info.basicYResolution, 300);
  EXPECT_EQ(info.xResolutionStep, 2);
  EXPECT_EQ(info.yResolutionStep, 3);
  EXPECT_EQ(info.maximumXResolution, 1200);
  EXPECT_EQ(info.minimumYResolution, 75);
  EXPECT_EQ(info.standardResolution, 200);
  EXPECT_EQ(info.maximumWidth, kModelMaximumWidth);  // not the device's 6000
  EXPECT_EQ(info.maximumLength, 7000);
  EXPECT_EQ(info.function, 0x5A);
  EXPECT_EQ(info.imprinter, 1);
  EXPECT_EQ(info.imprinter2, 1);
  // InquiryData never sets USS, so this also shows that the neighbouring non-zero option fields do
  // not spill into the sensor's value.
  EXPECT_EQ(info.ultrasonicSensor, 0);
  EXPECT_EQ(info.memorySize, 0x4000000);
}

// Route is not used here, as no recorded bytes are needed: opening "None" selects the simulated
// connection, whose answer is compared with the same numbers the emulated device gives.
TEST_F(InquiryTest, TheSimulatedConnectionAnswersTheModelsValues) {
  RuvaDriverC driver;
  driver.Device().Open("None");
  InquiryInformation info;
  driver.Inquiry(&info, true);
  EXPECT_EQ(info.basicXResolution, 600);
  EXPECT_EQ(info.basicYResolution, 600);
  EXPECT_EQ(info.maximumWidth, 5104);
  EXPECT_EQ(info.maximumLength, 8400);
  EXPECT_EQ(info.memorySize, 0x8000000);
  EXPECT_EQ(info.imprinter, 0);
}

// OptionUnit is one bit per option-unit word of the record: the imprinter,
// the second imprinter, the ultrasonic sensor and the image memory, which
// is the unit that lets page sizes turn.
TEST_F(InquiryTest, OptionUnitIsOneBitPerOptionWordOfTheRecord) {
  struct Case {
    uint8_t imprinter, imprinter2, uss;
    uint32_t memory;
    long units;
    bool bit0, bit1, rotation;
  };
  // The first four rows set one unit each, so a bit wired to the wrong field fails on its own row.
  // The last sets them all: 0x1 + 0x2 + 0x4 + 0x8 = 0xF. Memory counts as present or absent,
  // 0x4000000 giving just bit 0x8.
  const Case cases[] = {
      {1, 0, 0, 0, 0x1, true, false, false},
      {0, 1, 0, 0, 0x2, false, true, false},
      {0, 0, 1, 0, 0x4, false, false, false},
      {0, 0, 0, 0x4000000, 0x8, false, false, true},
      {1, 1, 1, 0x4000000, 0xF, true, true, true},
  };
  RuvaDriverC driver;
  Route(driver);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.units);
    // Without this the second row would still be answered from the first row's record, and the
    // newly planted page would never be read.
    ForgetModelInquiry();
    ModelInquiryData page;
    page.Set(ModelInquiryDataFields::PageNumber, 0xF0);
    // Both basic resolutions must be non-zero even though this test does not look at them, because
    // a page lacking one is refused with PIX_ERR_NO_BASIC_RESOLUTION.
    page.Set(ModelInquiryDataFields::Basic_X_Resolution, 600);
    page.Set(ModelInquiryDataFields::Basic_Y_Resolution, 600);
    page.Set(ModelInquiryDataFields::Imprinter, c.imprinter);
    page.Set(ModelInquiryDataFields::Imprinter2, c.imprinter2);
    page.Set(ModelInquiryDataFields::USS, c.uss);
    page.Set(ModelInquiryDataFields::SDRAMSize, c.memory);
    SetReadData(0x12, std::vector<uint8_t>(page.GetBuffer(),
                                           page.GetBuffer() + ModelInquiryData::kSize));
    // No Inquiry call comes before this: reading the tag is what fetches the record after it was
    // forgotten.
    EXPECT_EQ(driver.OptionUnit.GetLong(0), c.units);
    EXPECT_EQ(driver.OptionUnit.HasOptionBit0(), c.bit0);
    EXPECT_EQ(driver.OptionUnit.HasOptionBit1(), c.bit1);
    EXPECT_EQ(driver.OptionUnit.HasRotation(), c.rotation);
    EXPECT_EQ(driver.TagRotationPage.IsEnabled(), c.rotation);
    // The tag is the scanner's: a set changes nothing.
    driver.OptionUnit.SetLong(0, 0);
    EXPECT_EQ(driver.OptionUnit.GetLong(0), c.units);
  }
}

TEST_F(InquiryTest, TheRecordIsReadOncePerProcess) {
  RuvaDriverC driver;
  Route(driver);
  SetReadData(0x12, InquiryData(600, 600, 5104, 8400));
  InquiryInformation info;
  // With false, a command goes out only when there is no record yet, so two calls make one
  // command. Passing true asks the device again, which brings the count to 2.
  driver.Inquiry(&info, false);
  driver.Inquiry(&info, false);
  EXPECT_EQ(Recorded().callCount, 1u);
  driver.Inquiry(&info, true);
  EXPECT_EQ(Recorded().callCount, 2u);
  // While pages are read again, a refresh is served from the record.
  driver.Members()->m_bReScan = 1;
  driver.Inquiry(&info, true);
  EXPECT_EQ(Recorded().callCount, 2u);
  // A second driver object starts with the first one's answer.
  RuvaDriverC second;
  // This object has neither opened a device nor loaded the library. It can still report 8400
  // because the record is already there, and the unchanged count confirms that nothing was sent.
  second.Members()->UsedVirtualScanner = 1;
  InquiryInformation other;
  second.Inquiry(&other, false);
  EXPECT_EQ(other.maximumLength, 8400);
  EXPECT_EQ(Recorded().callCount, 2u);
  EXPECT_EQ(second.Inquiry(nullptr, false), nullptr);
}

TEST_F(InquiryTest, FailuresLeaveTheRecordToTheNextCall) {
  RuvaDriverC driver;
  Route(driver);
  SetReadData(0x12, InquiryData(600, 600, 5104, 8400));
  InquiryInformation info;
  driver.Inquiry(&info, true);
  // A failed READ keeps what was read before.
  SetResult(0x12, -4401);
  EXPECT_EQ(Thrown([&] { driver.Inquiry(&info, true); }), -4401);
  // Served from the record of the first read, so the count stays at 2: one successful command and
  // one failed one.
  driver.Inquiry(&info, false);
  EXPECT_EQ(info.maximumLength, 8400);
  EXPECT_EQ(Recorded().callCount, 2u);
  // A page without basic resolutions is no answer: each call asks again.
  SetResult(0x12, 0);
  // Only the Y resolution is zero, which is enough for the page to be refused. The earlier record
  // does not survive this, unlike after the failed command above.
  SetReadData(0x12, InquiryData(600, 0, 5104, 9000));
  EXPECT_EQ(Thrown([&] { driver.Inquiry(&info, true); }), PIX_ERR_NO_BASIC_RESOLUTION);
  EXPECT_EQ(Thrown([&] { driver.Inquiry(&info, false); }), PIX_ERR_NO_BASIC_RESOLUTION);
  EXPECT_EQ(Thrown([&] { driver.GetMaxWidth(300); }), PIX_ERR_NO_BASIC_RESOLUTION);
  // Two commands from before plus one for each of the three refused calls, GetMaxWidth included,
  // as it needs the record too.
  EXPECT_EQ(Recorded().callCount, 5u);
  SetReadData(0x12, InquiryData(600, 600, 5104, 9000));
  // Even with false this reaches the device, since the refused page left no record to answer from.
  driver.Inquiry(&info, false);
  EXPECT_EQ(info.maximumLength, 9000);
}

TEST_F(InquiryTest, GeometryFromTheRecord) {
  RuvaDriverC driver;
  Route(driver);
  SetReadData(0x12, InquiryData(600, 600, 6000, 8400));
  // The width comes from the model's 5104 dots at 600 dpi and not from the page's 6000: 300 x 5104
  // / 600 = 2552, where 6000 would have given 3000.
  EXPECT_EQ(driver.GetMaxWidth(300), 2552);
  EXPECT_EQ(driver.GetMaxWidth(600), 5104);
  // A resolution argument of 0 makes GetMaxWidth use the XResolution tag, so the tag is set first.
  driver.XResolution.SetRatValue(0, SDKRatC(200));
  EXPECT_EQ(driver.GetMaxWidth(0), 1701);  // 200 x 5104 / 600, truncated
  // 14 inches and twice 10 mm.
  SDKRatC length;
  // The page's 8400 lines at a basic resolution of 600 make 14 inches. Each 10 mm is 10 / 25.4 =
  // 100/254 inch, kept as a fraction so that the comparison is exact.
  ASSERT_EQ(driver.GetMaxLengthInch(&length), &length);
  EXPECT_TRUE(length == SDKRatC(14) + SDKRatC(100, 254) + SDKRatC(100, 254))
      << length.Numerator() << "/" << length.Denominator();
  // The margin is applied on each call and is not part of the record, so clearing it takes effect
  // without another inquiry.
  driver.Members()->m_nLengthMarginMm = 0;
  driver.GetMaxLengthInch(&length);
  EXPECT_TRUE(length == SDKRatC(14));
  EXPECT_EQ(driver.GetMaxLengthInch(nullptr), nullptr);
}

}  // namespace
