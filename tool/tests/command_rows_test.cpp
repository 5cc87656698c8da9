// The command set on the emulated device: the bytes of every row as they
// go out, the image read to the page's short end, one sense request per
// failure, and a window the device would refuse, refused unsent.
#include <gtest/gtest.h>

#include <functional>

#include "Scanner/CommandRows.h"
#include "Scanner/StiWorker.h"
#include "devsim/device.h"
#include "scanner_fixture.h"

namespace {

using tooltest::Bytes;
using tooltest::ConnectedScanner;
using tooltest::Failure;

// One expected exchange: run makes a single call on the scanner, and the other fields hold the
// command bytes, the direction and the payload that call must put on the wire.
struct Row {
  const char* name;
  std::function<void(CScanner&)> run;
  Bytes cdb;
  // 'n' is a command without data, 'i' reads from the device and 'o' writes to it.
  char direction;
  Bytes data;  // sent, or for data in as many zeros as asked for
};

// The parentheses matter: braces would ask for a list of two elements instead of n zero bytes.
Bytes Zeros(size_t n) { return Bytes(n, 0); }

using ToolCommandRows = ConnectedScanner;

TEST_F(ToolCommandRows, EveryRowGoesOutAsWritten) {
  // The row lambdas capture these locals by reference, so they are declared before the table and
  // must outlive the loop that runs it.
  CMsgBuffer buffer;
  uint8_t config[2] = {0x12, 0x34};
  std::string name, version;
  uint16_t a = 0, b = 0;
  ImprinterState state;
  // Numbers go out high byte first: 1200 is 0x04B0 in A3 and 600 is 0x0258 in A22. In A13 the
  // address 0x10070010 fills command bytes 2 to 5 and the length 2 sits in byte 8. Some rows pin a
  // value that is changed on the way: A4 turns code 253 into the id 0xFE, once per side in duplex,
  // and A32 sends 0xFF as 0x7F. In A8 the character '7' becomes the number 7, while a letter
  // leaves every byte 0.
  const Row rows[] = {
      {"A1", [](CScanner& s) { s.TestUnitReady(); }, {0, 0, 0, 0, 0, 0}, 'n', {}},
      {"A2", [&](CScanner& s) { s.Inquiry(buffer, 36); }, {0x12, 0, 0, 0, 0x24, 0}, 'i', Zeros(36)},
      {"A3", [](CScanner& s) { s.ModeSelectUnits(1200); }, {0x15, 0x10, 0, 0, 0x0C, 0}, 'o',
       {0, 0, 0, 0, 0x03, 0x06, 0, 0, 0x04, 0xB0, 0, 0}},
      {"A4", [](CScanner& s) { s.Scan(true, 253); }, {0x1B, 0, 0, 0, 2, 0}, 'o', {0xFE, 0xFE}},
      {"A4 simplex 255", [](CScanner& s) { s.Scan(false, 255); }, {0x1B, 0, 0, 0, 1, 0}, 'o', {0xFF}},
      {"A4 code 256", [](CScanner& s) { s.Scan(true, 256); }, {0x1B, 0, 0, 0, 2, 0}, 'o', {0, 1}},
      {"A7", [](CScanner& s) { s.ReadPanelData(); }, {0x28, 0, 0x84, 0, 0, 0, 0, 0, 8, 0}, 'i', Zeros(8)},
      {"A8", [](CScanner& s) { s.SetPanelDisplay(true, '7'); }, {0x2A, 0, 0x84, 0, 0, 0, 0, 0, 8, 0}, 'o',
       {0, 0, 2, 7, 0, 0, 0, 0}},
      {"A8 letter", [](CScanner& s) { s.SetPanelDisplay(false, 'A'); }, {0x2A, 0, 0x84, 0, 0, 0, 0, 0, 8, 0}, 'o',
       Zeros(8)},
      {"A8 blink", [](CScanner& s) { s.BlinkPowerLed(true); }, {0x2A, 0, 0x84, 0, 0, 0, 0, 0, 8, 0}, 'o',
       {0, 0, 2, 0, 0, 0, 0, 0}},
      {"A9", [](CScanner& s) { s.EjectPaper(); }, {0x31, 4, 0, 0, 0, 0, 0, 0, 0, 0}, 'n', {}},
      {"A12", [](CScanner& s) { s.ReadMemoryLong(0x10070000); }, {0x3B, 0, 0x10, 0x07, 0, 0, 0, 0, 4, 0}, 'i',
       Zeros(4)},
      {"A13", [](CScanner& s) { s.WriteMemoryWord(0x10070010, 0xBEEF); },
       {0x3C, 0, 0x10, 0x07, 0, 0x10, 0, 0, 2, 0}, 'o', {0xBE, 0xEF}},
      {"A14", [](CScanner& s) { s.ReadAdjustData(); }, {0xE0, 0, 0, 0, 0, 3, 0, 0, 0x28, 0}, 'i', Zeros(40)},
      {"A16", [&](CScanner& s) { s.WriteConfigMemory(0x80, 168, config, 2); },
       {0xFF, 0, 0x80, 0, 0, 168, 0, 0, 2, 0}, 'o', {0x12, 0x34}},
      {"A19", [&](CScanner& s) { s.ReadDfdParameters(buffer); }, {0xFF, 0, 0x20, 0, 0, 0, 0, 0, 0x40, 0}, 'i',
       Zeros(64)},
      {"A20", [](CScanner& s) { s.SetDfdParameters(1, 2, 0x300, 4); }, {0xFF, 0, 0x21, 0, 0, 0, 0, 0, 0x40, 0},
       'o', [] { Bytes d(64, 0); d[1] = 1; d[3] = 2; d[4] = 3; d[7] = 4; return d; }()},
      {"A21", [&](CScanner& s) { s.ReadAnalogData(buffer); }, {0xFF, 0, 0x29, 0, 0, 0, 0, 0, 0x80, 0}, 'i',
       Zeros(128)},
      {"A22", [](CScanner& s) { s.MainMotorOn(600, true, false); }, {0xFF, 0, 0x50, 0, 0, 0, 0, 0, 3, 0}, 'o',
       {0x02, 0x58, 2}},
      {"A23", [&](CScanner& s) { s.ReadSensorState(buffer); }, {0xFF, 0, 0x52, 0, 0, 0, 0, 0, 4, 0}, 'i',
       Zeros(4)},
      {"A24", [](CScanner& s) { s.SetDconOutputs(true, false, true, false, false, true, true); },
       {0xFF, 0, 0x53, 0, 0, 0, 0, 0, 5, 0}, 'o', {0x51, 0, 1, 0, 0}},
      {"A25", [](CScanner& s) { s.ReadAdByte3(); }, {0xFF, 0, 0x55, 0, 0, 0, 0, 0, 0x10, 0}, 'i', Zeros(16)},
      {"A26", [](CScanner& s) { s.PickMotorSpeedOn(0x102, 3, 0); }, {0xFF, 0, 0x5E, 0, 0, 0, 0, 0, 8, 0}, 'o',
       {0x11, 0, 1, 2, 0, 3, 0, 1}},
      {"A27", [](CScanner& s) { s.PickMotorOn(100, false, true); }, {0xFF, 0, 0x5E, 0, 0, 0, 0, 0, 3, 0}, 'o',
       {0, 100, 1}},
      {"A29", [](CScanner& s) { s.FlatbedMotorOn(true, true); }, {0xFF, 0, 0x5F, 0, 0, 0, 0, 0, 3, 0}, 'o',
       {0, 1, 3}},
      {"A30", [](CScanner& s) { s.EnableAdMonitor(true); }, {0xFF, 0, 0xC9, 0, 0, 0, 0, 0, 1, 0}, 'o', {1}},
      {"A31", [&](CScanner& s) { s.GetImprinterState(state); }, {0xFF, 0, 0xD6, 0, 0, 0, 0, 0, 0x0A, 0}, 'i',
       Zeros(10)},
      {"A32", [](CScanner& s) { s.SetCheckMode(0xFF); }, {0xFF, 0, 0xCC, 0, 0, 0, 0, 0, 1, 0}, 'o', {0x7F}},
      {"A33", [](CScanner& s) { s.InitializeDevice(); }, {0xFF, 0, 0xFC, 0, 0, 0, 0, 0, 0, 0}, 'n', {}},
      {"B1", [](CScanner& s) { s.GetSdramSize(); }, {0x12, 1, 0xF0, 0, 38, 0}, 'i', Zeros(38)},
      {"B3", [](CScanner& s) { s.GetPaperSupplyCount(); }, {0x28, 0, 0x8C, 0, 0, 0, 0, 0, 0x80, 0}, 'i',
       Zeros(128)},
      {"B4", [](CScanner& s) { s.GetSleepMode(); }, {0x28, 0, 0x8C, 0, 0, 1, 0, 0, 0x80, 0}, 'i', Zeros(128)},
      {"B5", [](CScanner& s) { s.ReadType99Word(); }, {0x28, 0, 0x99, 0, 0, 0, 0, 0, 0x10, 0}, 'i', Zeros(16)},
      {"B11", [](CScanner& s) { s.ReadConfigByte50(); }, {0xFF, 0, 0x80, 0, 0, 0x50, 0, 0, 1, 0}, 'i', Zeros(1)},
      {"B12", [](CScanner& s) { s.GetSpeedMode(); }, {0xFF, 0, 0x24, 0, 0, 0, 0, 0, 1, 0}, 'i', Zeros(1)},
      {"B13", [](CScanner& s) { s.SetSpeedMode(2); }, {0xFF, 0, 0x25, 0, 0, 0, 0, 0, 1, 0}, 'o', {2}},
      {"B14", [&](CScanner& s) { s.GetResistData(a, b); }, {0xFF, 0, 0x47, 0, 0, 0, 0, 0, 4, 0}, 'i', Zeros(4)},
      {"B15", [](CScanner& s) { s.SetResistData(0x0102, 0x0304); }, {0xFF, 0, 0x48, 0, 0, 0, 0, 0, 4, 0}, 'o',
       {1, 2, 3, 4}},
      {"B15 imprinter", [](CScanner& s) { s.SetImprinterResistData(-1, 2); }, {0xFF, 0, 0x48, 0, 0, 1, 0, 0, 4, 0},
       'o', {0xFF, 0xFF, 0, 2}},
      {"B16", [](CScanner& s) { s.GetDocumentSensorValue(); }, {0xFF, 0, 0x4D, 0, 0, 0, 0, 0, 2, 0}, 'i',
       Zeros(2)},
      {"B17", [](CScanner& s) { s.SetDocumentSensorValue(0x1234); }, {0xFF, 0, 0x4E, 0, 0, 0, 0, 0, 2, 0}, 'o',
       {0x12, 0x34}},
      {"B18", [](CScanner& s) { s.SetDocumentSensorInitial(7); }, {0xFF, 0, 0x2B, 0, 0, 0, 0, 0, 2, 0}, 'o',
       {0, 7}},
      {"B22", [&](CScanner& s) { s.GetSubDeviceInfo(3, name, version); }, {0xFF, 0, 0xCF, 0, 0, 3, 0, 0, 0x18, 0},
       'i', Zeros(24)},
  };
  for (const Row& row : rows) {
    Failure([&] { row.run(scanner_); });  // the bytes count here, not what the device makes of them
    // Taking the log in each pass keeps the rows apart: front() below has to be this row's
    // command, not one left from the row before.
    const auto sent = scanner_.TakeSent();
    // This must stop the test, because front() on an empty vector is undefined.
    ASSERT_FALSE(sent.empty()) << row.name;
    EXPECT_EQ(sent.front().cdb, row.cdb) << row.name;
    EXPECT_EQ(sent.front().direction, row.direction) << row.name;
    // For a read this checks the requested length, not the answer: A2 asks for 0x24 bytes, so 36
    // zeros are expected whatever the device returned.
    EXPECT_EQ(sent.front().data, row.data) << row.name;
  }
}

// The switches share one byte, so each call has to send the other switches' bits again from a
// remembered copy. Here the flapper is 0x04, the clutch 0x01 and the shutter 0x02.
TEST_F(ToolCommandRows, SwitchByteKeepsItsShadowOverAFailure) {
  scanner_.FlapperOn();
  scanner_.ClutchOn();
  Emulator().InjectFault(devsim::Fault::NotReady);
  EXPECT_TRUE(Failure([&] { scanner_.ShutterOn(); }));
  // The fault has to go before FlapperOff, which is not wrapped in Failure: an error there would
  // leave the test as an exception.
  Emulator().ClearFault(devsim::Fault::NotReady);
  scanner_.FlapperOff();
  const auto sent = scanner_.TakeSent();
  // The failed shutter command counts as well, since it is logged although the device refused it.
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[0].data, Bytes{0x04});
  EXPECT_EQ(sent[1].data, Bytes{0x05});
  EXPECT_EQ(sent[2].data, Bytes{0x07});
  // 0x05 without the flapper's 0x04 is 0x01. Had the failed 0x07 been remembered, this would be
  // 0x03.
  EXPECT_EQ(sent[3].data, Bytes{0x01});  // the failed shutter left the shadow alone
  scanner_.ClutchOff();
}

// SetWindow is given a changed copy of the record, while the two scan mode calls work from the
// scanner's own fields, so those are set separately below.
TEST_F(ToolCommandRows, WindowAndScanModePagesFromTheRecord) {
  tagSETTING r = scanner_.Record();
  r.xResolution = 300;
  r.yResolution = 200;
  r.width = 2550;
  r.length = 100;
  // A negative offset checks that the sign survives the change of units.
  r.left = -7;
  r.top = 3;
  r.bitsPerPixel = 8;
  r.samplesPerPixel = 3;
  r.windowMode = 0x20;
  Failure([&] { scanner_.SetWindow(1, &r); });  // the bytes count, not the answer
  scanner_.duplex = 1;
  scanner_.fullLength = 1;
  scanner_.windowMode = 0x20;
  Failure([&] { scanner_.DefineScanMode(); });
  scanner_.frontEmbossFlag = 1;
  scanner_.frontEmphasisColor = 5;
  scanner_.backEmphasisColor = 6;
  scanner_.edgeEmphasis = 0x103;
  Failure([&] { scanner_.DefineDropOutScanMode(); });
  const auto sent = scanner_.TakeSent();
  ASSERT_EQ(sent.size(), 3u);
  const Bytes& w = sent[0].data;
  ASSERT_EQ(w.size(), 52u);
  EXPECT_EQ(sent[0].cdb, (Bytes{0x24, 0, 0, 0, 0, 0, 0, 0, 0x34, 0}));
  // The descriptor length counts what follows the 8 byte header: 52 - 8 = 44, or 0x2C.
  EXPECT_EQ(w[7], 0x2C);
  EXPECT_EQ(w[8], 1);
  EXPECT_EQ(Bytes(w.begin() + 10, w.begin() + 14), (Bytes{0x01, 0x2C, 0x00, 0xC8}));
  // Positions and sizes go out in 1/1200 inch: a width of 2550 at 300 dpi is 2550 * 1200 / 300 =
  // 10200, and the left edge is -7 * 4 = -28.
  EXPECT_EQ(Bytes(w.begin() + 22, w.begin() + 26), (Bytes{0, 0, 0x27, 0xD8}));  // 10200
  EXPECT_EQ(Bytes(w.begin() + 14, w.begin() + 18), (Bytes{0xFF, 0xFF, 0xFF, 0xE4}));  // -28
  // The top edge is scaled by the vertical resolution: 3 * 1200 / 200 = 18. With the horizontal
  // one it would be 12.
  EXPECT_EQ(Bytes(w.begin() + 18, w.begin() + 22), (Bytes{0, 0, 0, 18}));
  EXPECT_EQ(w[33], 5);
  EXPECT_EQ(w[34], 8);
  EXPECT_EQ(w[37], 0x20);
  const Bytes& m = sent[1].data;
  EXPECT_EQ(sent[1].cdb, (Bytes{0xD6, 0x10, 0, 0, 0x14, 0}));
  // Byte 5 is the page's own length: a 4 byte header, 2 bytes of page code and length, and 0x0E =
  // 14 bytes make the 0x14 = 20 the command announces.
  EXPECT_EQ(m, (Bytes{0, 0, 0, 0, 0x32, 0x0E, 2, 1, 0, 0, 0x30, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  const Bytes& d = sent[2].data;
  // Of the edge emphasis 0x103 only the low byte 0x03 appears, in byte 7; byte 6 stays 0.
  EXPECT_EQ(Bytes(d.begin() + 4, d.begin() + 8), (Bytes{0x36, 0x0E, 0, 0x03}));
  EXPECT_EQ(d[13], 5);
  // The front emboss flag is 1 in the settings but goes out as 64.
  EXPECT_EQ(d[17], 64);
  EXPECT_EQ(d[18], 6);
}

TEST_F(ToolCommandRows, AZeroResolutionWindowIsRefusedUnsent) {
  tagSETTING r = scanner_.Record();
  // The resolution is the divisor when pixels become 1/1200 inch, so zero allows no valid window.
  r.xResolution = 0;
  const auto error = Failure([&] { scanner_.SetWindow(0, &r); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->GetErrorMessage(), "Invalid field in parameter list.");
  // The empty log shows that the error was raised on the host, although it reads like a device's
  // answer.
  EXPECT_TRUE(scanner_.TakeSent().empty());
}

TEST_F(ToolCommandRows, OneSenseRequestPerFailure) {
  Emulator().InjectFault(devsim::Fault::NotReady);
  // The counter belongs to the class and not to this scanner, so only differences from this
  // starting value mean anything.
  const uint32_t before = CStiThread::SenseRequestsSent();
  for (int i = 0; i < 3; ++i) {
    const auto error = Failure([&] { scanner_.TestUnitReady(); });
    ASSERT_TRUE(error);
    // Sense key 2 is "not ready"; the other two numbers are the additional sense code and its
    // qualifier.
    EXPECT_TRUE(error->Is(2, 0x04, 0x01)) << int(error->GetSenseKey());
  }
  EXPECT_EQ(CStiThread::SenseRequestsSent() - before, 3u);
  Emulator().ClearFault(devsim::Fault::NotReady);
  scanner_.TestUnitReady();
  // Still 3: a command that succeeds must not ask for sense data.
  EXPECT_EQ(CStiThread::SenseRequestsSent() - before, 3u);
}

TEST_F(ToolCommandRows, APageIsReadToItsShortEnd) {
  scanner_.duplex = 0;
  // The order is that of a real page: window, scan mode, scan, then the read, which works on the
  // page the scan started.
  scanner_.SetWindow(0);
  scanner_.DefineScanMode();
  scanner_.Scan(false, 0);
  CMessageQueue queue(true);
  scanner_.ReadImageToQueue(queue);
  // The read runs on this thread and returns at the page's end, so the loop below can drain the
  // queue with TryGet and stop when it is empty.
  EXPECT_TRUE(scanner_.IsEndOfPage());
  uint32_t blocks = 0, total = 0, last = 0;
  for (std::unique_ptr<CMessage> m; queue.TryGet(m);) {
    // The cast below is valid only for buffer messages, so another type has to end the test here.
    ASSERT_EQ(m->GetType(), kMsgBuffer);
    last = static_cast<CMsgBuffer&>(*m).GetSize();
    total += last;
    ++blocks;
  }
  EXPECT_GT(total, 0u);
  EXPECT_LT(last, kImageBlockLength);
  // Each block but the last must be full: three blocks give 2 * kImageBlockLength + last. A short
  // block in the middle would pass the check on last but break this sum.
  EXPECT_EQ(total, (blocks - 1) * kImageBlockLength + last);
}

}  // namespace
