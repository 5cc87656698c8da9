// The generic driver's device commands against the emulated scanner and on
// the simulated connection: unit ready, the cached inquiry and its texts,
// image data with its marks and the simulated page, gamma tables, the
// transfer limit, the model's commands the generic driver lacks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/DeviceCommands.h"
#include "core/PixProfile.h"
#include "core/SDK_DRIVERC.h"
#include "device_test_support.h"
#include "devsim/device.h"
#include "model/ModelInquiry.h"
#include "model/RuvaDriver.h"
#include "platform/module.h"

namespace {

using devtest::DeviceTest;
using devtest::SentCommand;

TEST_F(DeviceTest, TestUnitReadyAnswersTheCommandsCode) {
  SDK_DRIVERC driver;
  driver.Device().Open("STI - 0000");
  EXPECT_EQ(driver.TestUnitReady(), 0);
  // With a ready scanner the timed form gives the same 0 as the plain one.
  EXPECT_EQ(driver.TimedTestUnitReady(-5, -1), 0);
  Emulator().InjectFault(devsim::Fault::NotReady);
  const int notReady = driver.TestUnitReady();
  EXPECT_LT(notReady, 0);
  PixProfile().WriteProfileString("Options", "TestUnitReadyTime", "20");
  // While the fault lasts, the timed form ends with the code of the plain command and not with one
  // of its own.
  EXPECT_EQ(driver.TimedTestUnitReady(-5, -1), notReady);
  // One fault is taken out before the next goes in, so the code below can come from the
  // disconnection alone.
  Emulator().ClearFault(devsim::Fault::NotReady);
  Emulator().InjectFault(devsim::Fault::Disconnect);
  EXPECT_EQ(driver.TestUnitReady(), -4560);
}

TEST_F(DeviceTest, InquiryStringsComeFromTheDeviceWithoutTrailingBlanks) {
  SDK_DRIVERC driver;
  driver.Device().Open("STI - 0000");
  // The SCSI inquiry fields are 8, 16 and 4 characters long; each buffer has one more for the
  // terminator.
  char vendor[9], product[17], revision[5];
  driver.GetInquiryStrings(vendor, product, revision);
  EXPECT_STREQ(vendor, "TORVI");
  EXPECT_STREQ(product, "VX-2200A");
  EXPECT_STREQ(revision, "0.02");
  // The product the application reads: vendor and product.
  EXPECT_EQ(driver.ScannerProductInfo.GetAscii(), "TORVI VX-2200A");

  // A second driver object of the process gets the same bytes without
  // asking the device again.
  SDK_DRIVERC other;
  other.Device().Open("STI - 0000");
  // From here a command to the device would fail, so a correct answer can only come from the bytes
  // kept by the first driver.
  Emulator().InjectFault(devsim::Fault::Disconnect);
  const uint8_t* inquiry = other.StandardInquiry();
  // Equal pointers, not just equal bytes: the drivers of the process share one inquiry buffer.
  EXPECT_EQ(inquiry, driver.StandardInquiry());
  char product2[17] = "untouched";
  // A null pointer leaves out that text, so a caller may ask for the product alone.
  other.GetInquiryStrings(nullptr, product2, nullptr);
  EXPECT_STREQ(product2, "VX-2200A");
}

// The application's tag read gets an empty product, not the device's error,
// and the product is named once the scanner answers again.
TEST_F(DeviceTest, AProductReadWhileTheInquiryFailsIsEmpty) {
  SDK_DRIVERC driver;
  driver.Device().Open("STI - 0000");
  Emulator().InjectFault(devsim::Fault::Disconnect);
  // The starting text tells an empty answer from a read that threw before it could assign
  // anything.
  std::string product = "untouched";
  EXPECT_NO_THROW(product = driver.ScannerProductInfo.GetAscii());
  EXPECT_EQ(product, "");
  Emulator().ClearFault(devsim::Fault::Disconnect);
  // The failed inquiry was not kept as an empty product; the next read asks the device again.
  EXPECT_EQ(driver.ScannerProductInfo.GetAscii(), "TORVI VX-2200A");
}

// The emulated scanner has its ultrasonic sensor and image memory; without
// a scanner, and while its inquiry fails, there is no option.
TEST_F(DeviceTest, OptionUnitOfTheEmulatedScanner) {
  // The model's inquiry is remembered beyond one driver object, so it is forgotten before the case
  // and again at its end. Otherwise an answer would leak in from, or out to, other cases.
  ForgetModelInquiry();
  {
    RuvaDriverC driver;
    EXPECT_EQ(driver.OptionUnit.GetLong(0), 0) << "no scanner";
  }
  RuvaDriverC driver;
  driver.Device().Open("STI - 0000");
  Emulator().InjectFault(devsim::Fault::Disconnect);
  // Starting from -1 shows that the 0 is an answer and not the variable's first value.
  long units = -1;
  EXPECT_NO_THROW(units = driver.OptionUnit.GetLong(0));
  EXPECT_EQ(units, 0);
  Emulator().ClearFault(devsim::Fault::Disconnect);
  EXPECT_EQ(driver.OptionUnit.GetLong(0), 0x4 | 0x8);
  ForgetModelInquiry();
}

TEST_F(DeviceTest, AFailedInquiryIsNotCachedAndClearsTheBuffer) {
  SDK_DRIVERC driver;
  driver.Device().Open("STI - 0000");
  Emulator().InjectFault(devsim::Fault::Disconnect);
  int code = 0;
  const uint8_t* buffer = nullptr;
  // StandardInquiry itself throws on a failure; the product tag, by contrast, turns it into an
  // empty text.
  try {
    driver.StandardInquiry();
  } catch (int thrown) {
    code = thrown;
  }
  EXPECT_EQ(code, -4560);
  Emulator().ClearFault(devsim::Fault::Disconnect);
  buffer = driver.StandardInquiry();
  // The vendor starts at byte 8 of the standard inquiry data and is padded there, so five bytes
  // are compared rather than a terminated string.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer) + 8, 5), "TORVI");
}

TEST_F(DeviceTest, SimulatedInquiryStringsAndAClosedConnection) {
  SDK_DRIVERC driver;
  // The seeds show that without a connection the three texts stay untouched. The revision gets 32
  // characters because "Simulation Mode" needs 16 with its terminator, far more than a device's
  // four.
  char vendor[9] = "v", product[17] = "p", revision[32] = "r";
  driver.GetInquiryStrings(vendor, product, revision);  // nothing open
  EXPECT_STREQ(vendor, "v");
  EXPECT_STREQ(product, "p");
  EXPECT_STREQ(revision, "r");

  driver.Device().Open("None");
  driver.GetInquiryStrings(vendor, product, revision);
  EXPECT_STREQ(vendor, "TORVI");
  std::string module = platform::ModulePathOf(reinterpret_cast<const void*>(&devtest::Sent))
                           .filename()
                           .string();
  // The name is cut at its first dot and then to the product field's 16 characters:
  // "device_commands_test.exe" would become "device_commands_". Without a dot find gives npos and
  // the whole name is kept.
  module = module.substr(0, module.find('.')).substr(0, 16);
  EXPECT_EQ(std::string(product), module);
  EXPECT_STREQ(revision, "Simulation Mode");
}

// Marks sit at 0, the last byte and every 256 + 512k below count - 256.
TEST_F(DeviceTest, ReadImageDataMarksWhatTheReadDoesNotReach) {
  struct Case {
    uint32_t count;
    std::vector<uint32_t> marks;
  };
  // For 1300 bytes the inner marks must lie below 1044, so 256 and 768 count and 1280 does not.
  // For 1024 the limit is 768, which is itself left out; for 256 it is 0, and for one byte both
  // ends are the same mark.
  const Case cases[] = {
      {1, {0}}, {256, {0, 255}}, {1024, {0, 256, 1023}}, {1300, {0, 256, 768, 1299}}};
  SDK_DRIVERC driver;
  driver.Device().Open("STI - 0000");
  Emulator().InjectFault(devsim::Fault::Disconnect);  // nothing comes back
  for (const Case& c : cases) {
    std::vector<uint8_t> buffer(c.count, 0);
    int error = 0;
    // The failure comes back as the result 1 with its code in error; it is not thrown.
    EXPECT_EQ(driver.ReadImageData(buffer.data(), c.count, &error), 1);
    EXPECT_EQ(error, -4560);
    std::vector<uint32_t> marks;
    for (uint32_t i = 0; i < c.count; ++i)
      if (buffer[i] == 0x6A) marks.push_back(i);
      else EXPECT_EQ(buffer[i], 0) << i;
    EXPECT_EQ(marks, c.marks) << c.count;
  }
  EXPECT_EQ(driver.Members()->m_bImageDataRead, 1);
}

TEST_F(DeviceTest, ASimulatedPageIsReadInChunksEndingShort) {
  SDK_DRIVERC driver;
  driver.Device().Open("None");
  DriverMembersC& m = *driver.Members();
  // Chunks of 4096 reach 4096 and 8192, and the third finds 1808 bytes left. It answers 1 with
  // -4700, and 4096 - 1808 = 2288 stay over as the residual count.
  m.m_SimulationPage.total = 10000;
  std::vector<uint8_t> buffer(4096);
  std::vector<std::pair<int, int>> results;
  std::vector<uint32_t> delivered;
  for (int chunk = 0; chunk < 3; ++chunk) {
    int error = 0;
    results.emplace_back(driver.ReadImageData(buffer.data(), 4096, &error), error);
    delivered.push_back(m.m_SimulationPage.delivered);
  }
  EXPECT_EQ(results, (std::vector<std::pair<int, int>>{{0, 0}, {0, 0}, {1, -4700}}));
  EXPECT_EQ(delivered, (std::vector<uint32_t>{4096, 8192, 10000}));
  EXPECT_EQ(m.m_nResidualCount, 2288);
  EXPECT_EQ(buffer[0], 0x80);
  EXPECT_EQ(buffer[1807], 0x80);
  EXPECT_EQ(buffer[1808], 0x00);  // the transport's zeros beyond the page

  // One-bit data come inverted, also from a read that ends the page.
  m.m_SimulationPage = {};
  m.m_SimulationPage.total = 100;
  // With one bit per pixel the whole request is inverted, not just the page: the 100 bytes of 0x80
  // turn into 0x7F and the zeros behind them into 0xFF.
  m.m_LastWindow.bytes[LastWindowBlock::kBitsPerPixelAt] = 1;
  int error = 0;
  EXPECT_EQ(driver.ReadImageData(buffer.data(), 200, &error), 1);
  EXPECT_EQ(error, -4700);
  EXPECT_EQ(buffer[99], 0x7F);
  EXPECT_EQ(buffer[100], 0xFF);
}

TEST_F(DeviceTest, ASimulatedJpegPageDeliversItsPreparedImage) {
  SDK_DRIVERC driver;
  driver.Device().Open("None");
  DriverMembersC& m = *driver.Members();
  m.m_SimulationPage.total = 6;
  m.m_SimulationPage.kind = SimulationPage::kKindJpeg;
  m.m_SimulationPage.image = {0xFF, 0xD8, 1, 2, 3, 0xD9};
  m.m_LastWindow.bytes[LastWindowBlock::kCompressionTypeAt] = 0x80;
  uint8_t buffer[4];
  int error = 0;
  // Six prepared bytes in reads of four: the first is full and answers 0, the second brings two,
  // ends the page and leaves a residual count of 2.
  EXPECT_EQ(driver.ReadImageData(buffer, 4, &error), 0);
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 4), (std::vector<uint8_t>{0xFF, 0xD8, 1, 2}));
  EXPECT_EQ(driver.ReadImageData(buffer, 4, &error), 1);
  EXPECT_EQ(error, -4700);
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 2), (std::vector<uint8_t>{3, 0xD9}));
  EXPECT_EQ(m.m_nResidualCount, 2);
}

TEST_F(DeviceTest, GammaTagsGoUnderTheirTransferIdentification) {
  SDK_DRIVERC driver;
  driver.Device().Open("STI - 0000");
  std::vector<SentCommand> sent;
  devtest::RecordCommands(&sent);
  int error = 0;
  EXPECT_EQ(driver.SendGammaTag(1801, &error), 0) << error;
  ASSERT_EQ(sent.size(), 1u);
  // 0x2A is the SCSI command SEND(10). Its length stands in bytes 6 to 8, highest first: 0, 1, 0
  // is 256, one byte for each table entry.
  EXPECT_EQ(sent[0].cdb, (std::vector<uint8_t>{0x2A, 0, 3, 0, 0xC2, 0, 0, 1, 0, 0}));
  ASSERT_EQ(sent[0].data.size(), 256u);
  for (int i = 0; i < 256; ++i)
    EXPECT_EQ(sent[0].data[i], driver.GammaGrayBack.GetLongValue(i) & 0xFF) << i;

  sent.clear();
  // Neither number has a gamma table, so the call is refused with -4501 before a command goes out;
  // the empty record below proves it.
  for (uint16_t tag : {uint16_t{1390}, uint16_t{0}}) {
    // Reset in each round so that the second tag cannot pass on the first one's code.
    error = 0;
    EXPECT_EQ(driver.SendGammaTag(tag, &error), 1);
    EXPECT_EQ(error, -4501);
  }
  EXPECT_TRUE(sent.empty());

  const uint8_t identity[256] = {};
  Emulator().InjectFault(devsim::Fault::Disconnect);
  EXPECT_EQ(driver.SendGammaTable(0x8200, identity, &error), 1);
  EXPECT_EQ(error, -4560);
}

TEST_F(DeviceTest, MaxTransferOfTheConnection) {
  SDK_DRIVERC simulated;
  simulated.Device().Open("None");
  EXPECT_EQ(simulated.GetMaxTransfer(0), 65536);  // no host adapter on this machine
  SDK_DRIVERC driver;
  driver.Device().Open("STI - 0000");
  // On a real connection the adapter number makes no difference to the limit, which is 4 bytes
  // short of 8 MiB.
  for (int adapter : {0, 3}) EXPECT_EQ(driver.GetMaxTransfer(adapter), 8388604);
  char version[16] = "x";
  EXPECT_FALSE(SDK_DRIVERC::GetAspiVersion(version, sizeof version));
}

TEST_F(DeviceTest, TheModelsCommandsAreNotTheGenericDrivers) {
  SDK_DRIVERC driver;
  driver.Device().Open("None");
  PanelKeyState panel;
  // The calls are wrapped so that one loop can catch what each throws; the index printed on a
  // failure is the place in this list.
  const std::vector<std::function<void()>> calls = {
      [&] { driver.CheckUnitReady(); },
      [&] { driver.ModeSelect(); },
      [&] { driver.SetDefaultWindow(); },
      [&] { driver.ModeSelectAndDefaultWindow(); },
      [&] { driver.DefineScanMode(1, 1, 0, 0, 0, 0); },
      [&] { driver.ObjectPosition(1); },
      [&] { driver.Scan(1, 1); },
      [&] { driver.StopBatch(); },
      [&] { driver.GetReadPanel(&panel); },
  };
  for (size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(devtest::Thrown(calls[i]), -4501) << i;
}

}  // namespace
