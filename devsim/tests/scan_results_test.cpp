// What the device reports of the page it scanned last (data type 0x80 and
// 0xA0, CHECK SCAN SIZE), its colour table, and the tables the host sends.
#include <gtest/gtest.h>

#include <cmath>

#include "devsim/sheet.h"
#include "device_support.h"

using namespace devtest;
using devsim::Direction;
using devsim::Status;

namespace scan_results_test {

constexpr uint32_t kSensorWidth = 11232;  // window units

uint32_t Units(double mm) { return static_cast<uint32_t>(std::lround(mm * kInch / 25.4)); }

// Reads the frame in flight to its end.
void Drain(devsim::Device& d) {
  for (;;) {
    Bytes data(1 << 20);
    if (Exec(d, Read10(0, 0, 1 << 20), Direction::FromDevice, &data).status != Status::Good) break;
  }
  RequestSense(d);
}

Bytes CheckScanSize(devsim::Device& d, Bytes ids, Status expect) {
  EXPECT_EQ(Exec(d, {0xC6, 0, 0, 0, uint8_t(ids.size()), 0}, Direction::ToDevice, &ids).status,
            expect);
  return expect == Status::Good ? Bytes{} : RequestSense(d);
}

TEST(ScanResults, PaperPlaceOfEachSideInTurnAndItsLengthOnceMeasured) {
  const std::string name = "results";
  auto d = OpenDevice(name);
  d->SetFeederSource("generate:2");
  for (uint32_t q : {0u, 1u, 4u}) {
    ReadData(*d, 0x80, uint16_t(q), 16, Status::CheckCondition);
    EXPECT_EQ(LastSense(*d), (Code{5, 0x2C, 0}));
  }
  for (uint8_t id : {0, 1})
    ASSERT_EQ(SetWindow(*d, Window{id, 300, 50, 0, 0, kSensorWidth, 0, 2, 8}).status, Status::Good);
  ASSERT_EQ(Scan(*d, {0, 1}).status, Status::Good);
  Bytes data(4096);
  ASSERT_EQ(Exec(*d, Read10(0, 0, 4096), Direction::FromDevice, &data).status, Status::Good);
  // Not yet through: the length is not known.
  EXPECT_EQ(Be32(ReadData(*d, 0x80, 4, 16), 12), 0xFFFFFFFFu);
  Drain(*d);
  const devsim::SheetTruth t = devsim::ReadFedSheets(name).at(0);
  const Bytes front = ReadData(*d, 0x80, 4, 16);
  const Bytes back = ReadData(*d, 0x80, 4, 16);
  EXPECT_EQ(Be32(front, 8), Units(t.widthMm));
  EXPECT_EQ(Be32(front, 12), Units(t.heightMm));
  EXPECT_EQ(Be32(front, 4), Units(t.leadMm));
  EXPECT_EQ(Be32(front, 0), Units(t.leftMm));
  // The back side sees the paper from the other end of the sensor.
  EXPECT_NEAR(double(Be32(back, 0)), double(kSensorWidth) - Be32(front, 0) - Be32(front, 8), 1.0);
  EXPECT_EQ(Be32(back, 12), Be32(front, 12));
  // Margins: what lies around the paper inside the window and the scan.
  const Bytes margins = ReadData(*d, 0x80, 1, 16);
  EXPECT_EQ(Be32(margins, 0), Be32(front, 0));
  EXPECT_EQ(Be32(margins, 4), Be32(front, 4));
  EXPECT_EQ(Be32(margins, 8), kSensorWidth - Be32(front, 0) - Be32(front, 8));
  // A short read of a result gives its first bytes; a longer one the
  // block and the residue.
  EXPECT_EQ(ReadData(*d, 0x80, 0, 8).size(), 8u);
  Bytes longer = ReadData(*d, 0x80, 0, 20, Status::CheckCondition);
  EXPECT_EQ(longer.size(), 16u);
  const Bytes sense = RequestSense(*d);
  EXPECT_EQ(sense[2] & 0x20, 0x20);
  EXPECT_EQ(Be32(sense, 3), 4u);
  ReadData(*d, 0x80, 2, 16, Status::CheckCondition);
  EXPECT_EQ(LastSense(*d), (Code{5, 0x24, 0}));
  // Colour or grey per side: 8 bytes, result bytes 0 and 4.
  const Bytes colour = ReadData(*d, 0xA0, 0, 8);
  EXPECT_LE(colour[0], 1);
  EXPECT_LE(colour[4], 1);
}

TEST(ScanResults, CheckScanSizeEndsAtTheMediumWhenThePaperLeftTheWindow) {
  auto d = OpenDevice("check-size");
  d->SetFeederSource("generate:2");
  EXPECT_EQ(SenseCodeOf(CheckScanSize(*d, {0}, Status::CheckCondition)), (Code{5, 0x26, 0}));  // no window
  ASSERT_EQ(SetWindow(*d, Window{0, 300, 50, 0, 0, kSensorWidth, 0, 2, 8}).status, Status::Good);
  EXPECT_EQ(SenseCodeOf(CheckScanSize(*d, {0}, Status::CheckCondition)),
            (Code{5, 0x2C, 0}));  // nothing scanned yet
  ASSERT_EQ(Scan(*d, {0}).status, Status::Good);
  Drain(*d);
  CheckScanSize(*d, {0}, Status::Good);
  // The same paper against a window an inch long: a size error.
  ASSERT_EQ(SetWindow(*d, Window{0, 300, 50, 0, 0, kSensorWidth, kInch, 2, 8}).status, Status::Good);
  const Bytes sense = CheckScanSize(*d, {0}, Status::CheckCondition);
  EXPECT_EQ(sense[2] & 0x40, 0x40);
  EXPECT_EQ(SenseCodeOf(sense), (Code{0, 0, 0}));
  EXPECT_EQ(SenseCodeOf(CheckScanSize(*d, {1}, Status::CheckCondition)),
            (Code{5, 0x26, 0}));  // no back window
  EXPECT_EQ(SenseCodeOf(CheckScanSize(*d, {}, Status::CheckCondition)), (Code{5, 0x24, 0}));
}

TEST(ScanResults, ColourTableIsANineByNineGrid) {
  auto d = OpenDevice();
  const Bytes table = ReadData(*d, 0x03, 28 << 8, 2916);
  ASSERT_EQ(table.size(), 2916u);
  EXPECT_EQ(Be32(table, 0), 0u);
  EXPECT_EQ(Be32(table, 4 * 728), 0xFFFFFFu);
  const uint32_t p123 = Be32(table, 4 * (1 * 81 + 2 * 9 + 3));
  EXPECT_EQ(p123 & 0xFF, 32u);          // a
  EXPECT_EQ(p123 >> 8 & 0xFF, 64u);     // b
  EXPECT_EQ(p123 >> 16 & 0xFF, 96u);    // c
  ReadData(*d, 0x03, 29 << 8, 2916, Status::CheckCondition);
  EXPECT_EQ(LastSense(*d), (Code{5, 0x24, 0}));
}

TEST(ScanResults, TablesAreTakenByTheirTransferIdentification) {
  auto d = OpenDevice();
  struct Case {
    uint8_t identification;
    size_t length;
    bool taken;
  };
  const Case cases[] = {
      {16, 256, true},  {0x48, 256, true},   // red front, green back
      {4, 256, true},   {2 | 0x80, 256, true},
      {2, 255, false},  {8, 512, false},     // a gamma table is 256 bytes
      {5, 256, false},  {28, 2916, false},   // no such table to send
      {29, 10, true},   {60 | 0x40, 1032, true},  // colour cells with target and range
      {29, 0, false},   {29, 1034, false},   {60, 7, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.identification) << "/" << c.length);
    const devsim::Result r = SendData(*d, 0x03, uint16_t(c.identification << 8), Pattern(c.length, 3));
    EXPECT_EQ(r.status, c.taken ? Status::Good : Status::CheckCondition);
    if (c.taken) EXPECT_EQ(r.transferred, c.length);
    else EXPECT_EQ(LastSense(*d), (Code{5, 0x24, 0}));
  }
}

}  // namespace scan_results_test
