// The device's state commands: measurement units, reservation,
// diagnostics, the panel and its key lock, and paper movement.
#include <gtest/gtest.h>

#include "device_support.h"
#include "devsim/sheet.h"

using namespace devtest;
using devsim::Direction;
using devsim::PanelKey;
using devsim::Status;

namespace {


TEST(Commands, UnitsPageSentIsTheOneSensed) {
  auto d = OpenDevice();
  Bytes mode(12, 0xA5);
  ASSERT_EQ(Exec(*d, {0x1A, 0, 0x03, 0, 12, 0}, Direction::FromDevice, &mode).status, Status::Good);
  EXPECT_EQ(mode, (Bytes{11, 0, 0, 0, 0x03, 0x06, 0, 0, 0x04, 0xB0, 0, 0}));
  Bytes units{0, 0, 0, 0, 0x03, 0x06, 0, 0, 0x02, 0x58, 0, 0};
  ASSERT_EQ(Exec(*d, {0x15, 0x10, 0, 0, 12, 0}, Direction::ToDevice, &units).status, Status::Good);
  ASSERT_EQ(Exec(*d, {0x1A, 0, 0x3F, 0, 12, 0}, Direction::FromDevice, &mode).status, Status::Good);
  EXPECT_EQ(mode[8] * 256 + mode[9], 600);
  // A page with a divisor of 0 is refused and changes nothing.
  units[8] = units[9] = 0;
  EXPECT_EQ(Exec(*d, {0x15, 0x10, 0, 0, 12, 0}, Direction::ToDevice, &units).status,
            Status::CheckCondition);
  EXPECT_EQ(SenseCodeOf(RequestSense(*d)), (Code{5, 0x26, 0}));
  ASSERT_EQ(Exec(*d, {0x1A, 0, 0x03, 0, 12, 0}, Direction::FromDevice, &mode).status, Status::Good);
  EXPECT_EQ(mode[8] * 256 + mode[9], 600);
}

// A reservation holds against every other host, in this process or another.
TEST(Commands, ReservationKeepsOtherHostsBusy) {
  auto a = OpenDevice();
  auto b = OpenDevice();
  ASSERT_EQ(Exec(*a, {0x16, 0, 0, 0, 0, 0}).status, Status::Good);
  EXPECT_EQ(Exec(*b, kTestUnitReady).status, Status::Busy);
  EXPECT_EQ(Exec(*b, {0x16, 0, 0, 0, 0, 0}).status, Status::Busy);
  Bytes inquiry(36);
  EXPECT_EQ(Exec(*b, {0x12, 0, 0, 0, 36, 0}, Direction::FromDevice, &inquiry).status, Status::Good);
  EXPECT_EQ(Exec(*a, kTestUnitReady).status, Status::Good);
  EXPECT_EQ(Exec(*b, {0x17, 0, 0, 0, 0, 0}).status, Status::Good);  // not b's to release
  EXPECT_EQ(Exec(*b, kTestUnitReady).status, Status::Busy);
  ASSERT_EQ(Exec(*a, {0x17, 0, 0, 0, 0, 0}).status, Status::Good);
  EXPECT_EQ(Exec(*b, kTestUnitReady).status, Status::Good);
  // A reset drops the reservation too.
  ASSERT_EQ(Exec(*a, {0x16, 0, 0, 0, 0, 0}).status, Status::Good);
  a->InjectFault(devsim::Fault::PowerOnReset);
  EXPECT_EQ(Exec(*b, kTestUnitReady).status, Status::Good);
}

TEST(Commands, SelfTestPassesAndDiagnosticResultsSayNoError) {
  auto d = OpenDevice();
  EXPECT_EQ(Exec(*d, {0x1D, 0x04, 0, 0, 0, 0}).status, Status::Good);
  Bytes diag(8, 0xA5);
  devsim::Result r = Exec(*d, {0x1C, 0, 0, 0, 8, 0}, Direction::FromDevice, &diag);
  EXPECT_EQ(r.status, Status::Good);
  EXPECT_EQ(diag, (Bytes{0x80, 0, 0, 4, 0, 0, 0, 0}));
}

TEST(Commands, PanelReportsEachPressOnceAndItsCounter) {
  auto d = OpenDevice();
  EXPECT_EQ(ReadData(*d, 0x84, 0, 8), Bytes(8, 0));
  d->PressKey(PanelKey::Start);
  d->PressKey(PanelKey::NewFile);
  Bytes panel = ReadData(*d, 0x84, 0, 8);
  EXPECT_EQ(panel[0], 0x80);
  EXPECT_EQ(panel[1], 0x01);
  EXPECT_EQ(ReadData(*d, 0x84, 0, 8)[0], 0);

  Bytes settings{0, 0x80, 60, 0, 0, 0, 0x30, 0x39};  // AE, brightness 60, counter 12345
  ASSERT_EQ(SendData(*d, 0x84, 0, settings).status, Status::Good);
  EXPECT_EQ(Be32(ReadData(*d, 0x84, 0, 8), 4), 12345u);

  // A locked start key is not reported; unlocked, it is again.
  Bytes keys{0x80, 0};
  ASSERT_EQ(Exec(*d, {0xE2, 0, 0, 0, 0, 0, 0, 0, 2, 0}, Direction::ToDevice, &keys).status,
            Status::Good);
  d->PressKey(PanelKey::Start);
  EXPECT_EQ(ReadData(*d, 0x84, 0, 8)[0], 0);
  ASSERT_EQ(Exec(*d, {0xE3, 0, 0, 0, 0, 0, 0, 0, 2, 0}, Direction::ToDevice, &keys).status,
            Status::Good);
  d->PressKey(PanelKey::Stop);
  EXPECT_EQ(ReadData(*d, 0x84, 0, 8)[0], 0x40);
}

TEST(Commands, FeedingCountsSheetsAndBatchCommandsAnswer) {
  auto d = OpenDevice();
  const Bytes before = ReadData(*d, 0x8C, 0, 128);
  const Bytes commands[] = {
      {0x31, 0x01, 0, 0, 0, 0, 0, 0, 0, 0},  // load a sheet
      {0x31, 0x00, 0, 0, 0, 0, 0, 0, 0, 0},  // eject it
      {0x31, 0x01, 0, 0, 0, 0, 0, 0, 0, 0},
      {0x31, 0x04, 0, 0, 0, 0, 0, 0, 0, 0},
      {0xD8, 0, 0, 0, 0, 0},                 // stop the batch
      {0xD9, 0, 0, 0, 0, 0},                 // sleep control
  };
  for (const Bytes& c : commands) EXPECT_EQ(Exec(*d, c).status, Status::Good) << int(c[0]);
  const Bytes after = ReadData(*d, 0x8C, 0, 128);
  EXPECT_EQ(Be32(after, 4), Be32(before, 4) + 2);    // PaperSupply
  EXPECT_EQ(Be32(after, 28), Be32(before, 28) + 2);  // FeedCount
  EXPECT_EQ(Be32(after, 8), Be32(before, 8));        // lamp times untouched
}

// The eject that follows a jam clears the jam's state only: a sheet loaded
// after the jam was cleared waits for its scan. Without such a state the
// eject takes the sheet out.
TEST(Commands, TheEjectAfterAJamKeepsTheSheetLoadedSince) {
  const std::string name = "eject-after-jam";
  auto d = OpenDevice(name);
  d->SetFeederSource("generate:3");
  const Bytes load{0x31, 0x01, 0, 0, 0, 0, 0, 0, 0, 0};
  const Bytes eject{0x31, 0x04, 0, 0, 0, 0, 0, 0, 0, 0};
  d->InjectFault(devsim::Fault::Jam);
  ASSERT_EQ(Exec(*d, load).status, Status::CheckCondition);
  EXPECT_EQ(LastSense(*d), (Code{3, 0x80, 0}));
  ASSERT_EQ(Exec(*d, load).status, Status::Good);
  ASSERT_EQ(Exec(*d, eject).status, Status::Good);
  EXPECT_EQ(devsim::ReadFedSheets(name).size(), 0u);
  ASSERT_EQ(Exec(*d, eject).status, Status::Good);
  EXPECT_EQ(devsim::ReadFedSheets(name).size(), 1u);
}

}  // namespace
