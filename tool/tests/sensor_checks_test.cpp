// The looks at the image sensors on the emulated device: the connection
// check of each side, the analog front end's dump, and the raw test scan
// with its TIFF and bitmap files read back as the raw scan.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Scanner/LocText.h"
#include "Scanner/Profile.h"
#include "adjust/Raw12.h"
#include "adjust/SensorChecks.h"
#include "adjust_fixture.h"
#include "platform/folders.h"
#include "sti/sti.h"
#include "tests/tiff_read.h"

namespace sensor_checks_test {

namespace fs = std::filesystem;
using tooltest::AdjustOnTheDevice;
using tooltest::Failure;
using tooltest::Sent;

const char* const kBackText = "Back Image sensor connect check error.\n Please check connector and sensor glass.";
const char* const kFrontText = "Front Image sensor connect check error.\n Please check connector and sensor glass.";

int Scans(const std::vector<Sent>& sent) {
  int n = 0;
  for (const Sent& s : sent) n += s.cdb[0] == 0x1B;
  return n;
}

class SensorChecks : public AdjustOnTheDevice {
 protected:
  void SetProfile(const char* key, int32_t value) {
    const std::string section = scanner_.ProfileSection().empty() ? kScannerSection : scanner_.ProfileSection();
    WriteProfileInt(section, key, value);
  }
};

// Both sides deliver light: the check passes, one scan a side, and leaves
// the settings record as it found it.
TEST_F(SensorChecks, TheConnectionCheckPassesOnAWholeDeviceAndKeepsTheSettings) {
  Connect();
  const tagSETTING before = scanner_.Record();
  scanner_.CheckSensorConnection();
  EXPECT_EQ(std::memcmp(&before, &scanner_.Record(), sizeof before), 0);
  const std::vector<Sent> sent = scanner_.TakeSent();
  EXPECT_EQ(Scans(sent), 2);
  // Each scan lit one side alone: the back's LEDs first, then the front's.
  std::vector<Sent> blocks;
  for (const Sent& s : sent)
    if (s.cdb[0] == 0xE1) blocks.push_back(s);
  ASSERT_GE(blocks.size(), 2u);
  auto led = [](const Sent& s, int side, int c) { return s.data[side * 20 + 8 + 2 * c] << 8 | s.data[side * 20 + 9 + 2 * c]; };
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(led(blocks[0], 1, c), 8191);
    EXPECT_EQ(led(blocks[0], 0, c), 0);
    EXPECT_EQ(led(blocks.back(), 0, c), 8191);
    EXPECT_EQ(led(blocks.back(), 1, c), 0);
    // Every colour's gain 100 and offset 0, both sides.
    for (int side = 0; side < 2; ++side) {
      EXPECT_EQ(blocks[0].data[side * 20 + c], 100);
      EXPECT_EQ(blocks[0].data[side * 20 + 4 + c], 0);
    }
  }
}

// A back sensor whose green gives nothing fails in the first pass, before
// the front is lit, with the back's text; the settings are back.
TEST_F(SensorChecks, ADeadBackChannelFailsInTheBackPassWithTheBacksText) {
  Connect("deadchannel=back:green");
  const tagSETTING before = scanner_.Record();
  std::unique_ptr<CCmdError> error = Failure([&] { scanner_.CheckSensorConnection(); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->GetErrorMessage(), LocString(kBackText));
  EXPECT_EQ(Scans(scanner_.TakeSent()), 1);
  EXPECT_EQ(std::memcmp(&before, &scanner_.Record(), sizeof before), 0);
}

TEST_F(SensorChecks, ADeadFrontChannelFailsInTheFrontPassWithTheFrontsText) {
  Connect("deadchannel=front:red");
  std::unique_ptr<CCmdError> error = Failure([&] { scanner_.CheckSensorConnection(); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->GetErrorMessage(), LocString(kFrontText));
  EXPECT_EQ(Scans(scanner_.TakeSent()), 2);
}

// The least level is the profile's: above every lit level, the back fails.
TEST_F(SensorChecks, TheLeastLevelIsTheProfilesValue) {
  Connect();
  SetProfile("ConnectCheckLevelMinFeeder", 4096);
  std::unique_ptr<CCmdError> error = Failure([&] { scanner_.CheckSensorConnection(); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->GetErrorMessage(), LocString(kBackText));
  SetProfile("ConnectCheckLevelMinFeeder", 1200);
}

// The 32 registers as the front end holds them (gain and offset of each
// colour as the adjustment block set them) and the two port words.
TEST_F(SensorChecks, TheAnalogDumpLogsThe32RegistersAndThePortWords) {
  setenv("VX_FEEDER", "generate:1", 1);
  Connect();
  for (int c = 0; c < 3; ++c) {
    scanner_.gain[kEntryCurrent].b[3 + c] = uint8_t(0x11 + c);
    scanner_.gain[kEntryCurrent].b[6 + c] = uint8_t(0x21 + c);
  }
  scanner_.SendAdjustData();
  scanner_.LoadPaper();
  scanner_.DumpAnalogProcessor();
  unsetenv("VX_FEEDER");
  uint8_t regs[32];
  scanner_.ReadConfigMemory(0x10, 0, regs, sizeof regs);
  EXPECT_EQ(regs[2], 0x11);
  EXPECT_EQ(regs[4], 0x13);
  EXPECT_EQ(regs[16 + 3], 0x22);
  std::string hex;
  char b[4];
  for (uint8_t r : regs) {
    std::snprintf(b, sizeof b, "%02X ", r);
    hex += b;
  }
  const std::string log = Log();
  const size_t start = log.find("Anapro Dump->\r\n");
  ASSERT_NE(start, std::string::npos) << log;
  const size_t line = log.find(hex + "\r\n", start);
  const size_t port = log.find("SH PortB = 0001\r\n", start);
  const size_t bypass = log.find("Bypass Mode = 0000\r\n", start);
  const size_t end = log.find("Anapro Dump<-\r\n", start);
  EXPECT_NE(line, std::string::npos) << log;
  EXPECT_LT(line, port);
  EXPECT_LT(port, bypass);
  EXPECT_LT(bypass, end);
  EXPECT_NE(end, std::string::npos);
}

TEST_F(SensorChecks, AHexLineHoldsAtMost128Bytes) {
  SetLogFile(log_.path() / "RuvaTool.log");
  std::vector<uint8_t> bytes(200);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i);
  HexDumpLine(200, bytes.data());
  HexDumpLine(2, bytes.data() + 10);
  const std::string log = Log();
  EXPECT_NE(log.find("00 01 02 "), std::string::npos);
  EXPECT_NE(log.find("7E 7F \r\n"), std::string::npos) << log;
  EXPECT_EQ(log.find(" 80 "), std::string::npos) << "nothing past the 128th byte";
  EXPECT_NE(log.find("0A 0B \r\n"), std::string::npos);
}

}  // namespace sensor_checks_test

namespace sensor_checks_test {

using tooltest::ReadTiff;
using Tiff = tooltest::TiffRead;

// The raw test scan on identical registration sheets, from a scratch
// folder (its bitmaps go into the current folder).
class RawTestScan : public SensorChecks {
 protected:
  void SetUp() override {
    setenv("VX_FEEDER", "generate:4:0:kinds=registration", 1);
    previous_ = fs::current_path();
    fs::current_path(work_.path());
  }
  void TearDown() override {
    SensorChecks::TearDown();
    fs::current_path(previous_);
    unsetenv("VX_FEEDER");
  }
  // The settings of an adjusted device: its adjusted LED, gain and offset
  // blocks are what the raw scan sends.
  void Adjusted(uint16_t led) {
    for (int g : {kGroupSavedFront, kGroupSavedBack})
      for (int c = 0; c < 3; ++c) scanner_.group[g].w[c] = led;
    scanner_.gain[kEntrySaved] = scanner_.gain[kEntryCurrent];
    scanner_.offset[kEntrySaved] = scanner_.offset[kEntryCurrent];
  }
  // The next sheet scanned again as the test scan left the settings, each
  // line's planes unpacked as the device lays them out.
  std::vector<std::vector<uint16_t>> ScanAgain() {
    scanner_.StartScan();
    CMessageQueue queue(true);
    scanner_.ReadImageToQueue(queue);
    CMsgBuffer data;
    queue.CollectData(data);
    const uint32_t samples = scanner_.samplesPerPixel, sides = scanner_.duplex ? 2 : 1;
    const uint32_t planeValues = sides * uint32_t(scanner_.width);
    const uint32_t line = uint32_t(scanner_.lineBytes);
    std::vector<std::vector<uint16_t>> lines;
    for (uint32_t y = 0; y < data.GetSize() / line; ++y) {
      std::vector<uint16_t> values(size_t{samples} * planeValues);
      for (uint32_t p = 0; p < samples; ++p)
        Unpack12Streams(values.data() + p * planeValues, data.GetData() + size_t{y} * line + p * (line / samples),
                        planeValues, sides == 2);
      lines.push_back(std::move(values));
    }
    return lines;
  }
  vxtest::ScratchDir work_;
  fs::path previous_;
};

// A grey scan: the unpacked 12-bit samples of the front, as they are, in a
// 16-bit grey TIFF at the path and in nama.tif; 8-bit bitmaps beside.
TEST_F(RawTestScan, AGreyScanIsSavedAsItsRawSamples) {
  Connect();
  SetProfile("Scan Length", 150);
  SetProfile("GetRawImage", 1);
  scanner_.samplesPerPixel = 1;
  scanner_.SetResolution(300);
  scanner_.windowMode = kSourceFeeder;
  Adjusted(1500);
  const fs::path tiff = work_.path() / "grey.tif";
  scanner_.TestScanRaw(tiff.string());
  SetProfile("GetRawImage", 0);
  SetProfile("Scan Length", 0);
  EXPECT_EQ(scanner_.length, 150);
  EXPECT_EQ(scanner_.fullLength, 0);
  const Tiff t = ReadTiff(tiff);
  EXPECT_EQ(t.width, 2808u);
  // The window's lines, and the back sensor's distance more for two sides.
  EXPECT_GE(t.length, 150u);
  EXPECT_EQ(t.bits, 16);
  EXPECT_EQ(t.samples, 1);
  EXPECT_EQ(t.photometric, PHOTOMETRIC_MINISBLACK);
  EXPECT_EQ(t.xres, 300.f);
  const std::vector<std::vector<uint16_t>> again = ScanAgain();
  ASSERT_EQ(again.size(), t.lines.size());
  for (size_t y = 0; y < again.size(); ++y)
    ASSERT_TRUE(std::equal(t.lines[y].begin(), t.lines[y].end(), again[y].begin())) << "line " << y;
  // The paper shows: white samples well above the dark path's.
  EXPECT_GT(t.lines[140][1404], 4 * t.lines[140][5]);
  EXPECT_EQ(ReadTiff(platform::FolderPath(platform::Folder::Temp) / "nama.tif").lines, t.lines);
  EXPECT_TRUE(fs::exists(work_.path() / "nama.bmp"));
  EXPECT_TRUE(fs::exists(work_.path() / "shading.bmp"));
  const std::string log = Log();
  for (const char* step : {"Expand12To16Bit Start\r\n", "Expand12To16Bit End\r\n", "Bit Adjustment Start\r\n",
                           "Bit Adjustment End\r\n", "Save Tiff Start\r\n", "Save Tiff End\r\n"})
    EXPECT_NE(log.find(step), std::string::npos) << step;
  EXPECT_EQ(log.find("LineToPixel"), std::string::npos);
}

// A colour scan: red, green and blue in that order in the TIFF (a weak
// blue LED shows in the third sample), blue, green, red in the bitmap.
TEST_F(RawTestScan, AColourScanIsSavedRedGreenBlue) {
  Connect("weakled=front:blue:0.3");
  SetProfile("Scan Length", 200);
  scanner_.samplesPerPixel = 3;
  scanner_.SetResolution(300);
  scanner_.windowMode = kSourceFeeder;
  Adjusted(1500);
  const fs::path tiff = work_.path() / "colour.tif";
  scanner_.TestScanRaw(tiff.string());
  SetProfile("Scan Length", 0);
  const Tiff t = ReadTiff(tiff);
  ASSERT_GE(t.length, 200u);
  EXPECT_EQ(t.width, 2808u);
  EXPECT_EQ(t.samples, 3);
  EXPECT_EQ(t.bits, 16);
  EXPECT_EQ(t.photometric, PHOTOMETRIC_RGB);
  const std::vector<std::vector<uint16_t>> again = ScanAgain();
  ASSERT_EQ(again.size(), t.lines.size());
  const uint32_t planeValues = (scanner_.duplex ? 2 : 1) * 2808;
  for (size_t y = 0; y < again.size(); ++y)
    for (uint32_t x = 0; x < 2808; ++x)
      for (uint32_t c = 0; c < 3; ++c)
        ASSERT_EQ(t.lines[y][3 * x + c], again[y][c * planeValues + x]) << y << "," << x << "," << c;
  // On the white paper below the first bar the weak blue is the lowest.
  double sum[3] = {};
  for (size_t y = 150; y < 190; ++y)
    for (uint32_t x = 1000; x < 1800; ++x)
      for (int c = 0; c < 3; ++c) sum[c] += t.lines[y][3 * x + c];
  EXPECT_LT(sum[2], 0.7 * sum[0]);
  EXPECT_LT(sum[2], 0.7 * sum[1]);
  EXPECT_NE(Log().find("LineToPixel Start\r\n"), std::string::npos);
  // The bitmap keeps its own order: blue first in each pixel.
  std::ifstream bmp(work_.path() / "shading.bmp", std::ios::binary);
  const std::vector<uint8_t> b{std::istreambuf_iterator<char>(bmp), std::istreambuf_iterator<char>()};
  ASSERT_GT(b.size(), 54u);
  EXPECT_EQ(b[28], 24);
  const uint32_t rowBytes = (2808 * 3 + 3) & ~3u;
  const size_t row = 54 + size_t{t.length - 1 - 170} * rowBytes;  // bottom-up
  ASSERT_LT(row + 1400 * 3 + 2, b.size());
  EXPECT_LT(b[row + 1400 * 3], b[row + 1400 * 3 + 2]) << "blue below red";
}

TEST_F(RawTestScan, ScanLengthZeroScansTheWholeLength) {
  Connect();
  SetProfile("Scan Length", 0);
  scanner_.samplesPerPixel = 1;
  scanner_.SetResolution(300);
  scanner_.windowMode = kSourceFeeder;
  Adjusted(1500);
  scanner_.TestScanRaw((work_.path() / "whole.tif").string());
  EXPECT_EQ(scanner_.length, scanner_.GetMaxLength());
  EXPECT_EQ(scanner_.fullLength, 1);
  bool flagged = false;
  for (const Sent& s : scanner_.TakeSent())
    if (s.cdb[0] == 0xD6 && s.data.size() == 20 && s.data[4] == 0x32) flagged = (s.data[10] & 0x20) != 0;
  EXPECT_TRUE(flagged) << "the full-length flag in the scan-mode page";
  EXPECT_GT(ReadTiff(work_.path() / "whole.tif").length, 3000u) << "the whole sheet";
}

TEST_F(RawTestScan, AFlatbedScanOnlySaysItIsNotInLineOrder) {
  Connect();
  static std::string told;
  SetRawScanMessage([](const char* text) { told = text; });
  scanner_.windowMode = kSourceFlatbed;
  scanner_.TestScanRaw((work_.path() / "none.tif").string());
  SetRawScanMessage(nullptr);
  EXPECT_EQ(told, "not line order");
  EXPECT_EQ(Scans(scanner_.TakeSent()), 0);
  EXPECT_TRUE(fs::is_empty(work_.path()));
}

}  // namespace sensor_checks_test
