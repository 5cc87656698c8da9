// The executors of the generic driver: their trace lines, the missing
// arguments, the command lock around a failure and the READ(10) statistics.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "../../core/tests/log_test_support.h"
#include "core/SCSICmd.h"
#include "core/SDK_DRIVERC.h"
#include "core/TraceLog.h"
#include "devsim/device.h"
#include "kit/pixerr.h"
#include "kit/queue.h"
#include "model/CommandBlock.h"
#include "model/RuvaDriver.h"
#include "model/SenseData.h"
#include "model_test_support.h"
#include "sti/sti.h"

namespace command_executor_test {

using modeltest::Thrown;

// Byte 4 is the allocation length, 36, the same length the statistics test passes with it.
constexpr uint8_t kInquiry[6] = {0x12, 0, 0, 0, 36, 0};
// The CDB's own transfer length stays zero, so the lengths the statistics report come from the
// call's argument.
constexpr uint8_t kRead10[10] = {0x28, 0, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr uint8_t kTestUnitReady[6] = {};

// One opcode byte and five reserved bytes make a 6-byte CDB. OpCode has no default here and is
// traced as 00.
struct UnitReadyCdb {
  enum Field : int {
    OpCode,
    reserved,
    kFieldCount,
  };
  static constexpr CommandField kFields[] = {
      field::Byte(OpCode, "OpCode"),
      field::Array(reserved, "reserved", 5),
      field::End(),
  };
};

// A dword and a word, 6 bytes in all. They are traced high byte first, so 0xA0B comes out as 0A
// 0B. The size also shows up as the length-6 entry in the statistics test.
struct Page {
  enum Field : int {
    First,
    Second,
    kFieldCount,
  };
  static constexpr CommandField kFields[] = {
      field::Dword(First, "First", 0x01020304),
      field::Word(Second, "Second", 0xA0B),
      field::End(),
  };
};

// A 10-byte CDB, 1 + 9. The opcode defaults to 0x2A; the statistics test sets it to 0x28 to use
// the same layout for a READ(10).
struct WriteCdb {
  enum Field : int {
    OpCode,
    reserved,
    kFieldCount,
  };
  static constexpr CommandField kFields[] = {
      field::Byte(OpCode, "OpCode", 0x2A),
      field::Array(reserved, "reserved", 9),
      field::End(),
  };
};

using logtest::TraceTexts;

// Each byte keeps its trailing space, as in the trace text, so the pieces can be joined directly.
std::string Zeros(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += "00 ";
  return s;
}

class ExecutorTest : public logtest::LogTest {
 protected:
  // The statistics are one instance shared by all tests, so they are switched off and emptied on
  // both sides of each test; otherwise entries would carry over.
  void SetUp() override {
    LogTest::SetUp();
    CommandStatistics::Instance().SetEnabled(false);
    CommandStatistics::Instance().Clear();
  }
  void TearDown() override {
    CommandStatistics::Instance().SetEnabled(false);
    CommandStatistics::Instance().Clear();
    LogTest::TearDown();
  }
  // gtest builds a new fixture for each test, so a test that doesn't call Open starts without a
  // connection.
  RuvaDriverC driver;
};

TEST_F(ExecutorTest, TracesCommandsAndDataWithTheirLetters) {
  driver.Device().Open("None");
  // Switched on only after Open, because the list below is compared whole and must hold just the
  // lines of the executor calls.
  SetWriteLog(1);
  CommandBlockOf<UnitReadyCdb> unitReady("TestUnitReadyCDB");
  driver.ExecNoDataBlock(&unitReady);
  driver.ExecNoData(kTestUnitReady, 4);  // the caller's length
  // Filled with 0x55 so that the zeros expected in the trace must come from the simulated read and
  // not from the buffer's start value.
  std::vector<uint8_t> data(129, 0x55);
  // One byte over the limit for a full dump: the first 118 bytes, "... " and the last 10 are
  // traced. The next call's 128 bytes appear in full.
  driver.ExecReadRaw(kRead10, data.data(), 129);
  driver.ExecReadRaw(kRead10, data.data(), 128);
  CommandBlockOf<WriteCdb> write("WriteCDB");
  CommandBlockOf<Page> page("PageData");
  // With length 0 the block's own 6 bytes are traced.
  driver.ExecWriteFromBlock(&write, &page, 0);
  SenseData sense;
  driver.RequestSense(&sense);

  // A capital letter marks the CDB line and a small one its data. The RequestSense line has no
  // trailing space, and its 0E asks for the 14 sense bytes dumped after it.
  const std::vector<std::string> expected = {
      "SCSI: N: TestUnitReadyCDB: 00 00 00 00 00 00 ",
      "SCSI: N: 00 00 00 00 ",
      "SCSI: R: 28 00 00 00 00 00 00 00 00 00 ",
      "SCSI: r: " + Zeros(118) + "... " + Zeros(10),
      "SCSI: R: 28 00 00 00 00 00 00 00 00 00 ",
      "SCSI: r: " + Zeros(128),
      "SCSI: W: WriteCDB: 2A 00 00 00 00 00 00 00 00 00 ",
      "SCSI: w: PageData: 01 02 03 04 0A 0B ",
      "SCSI: R: RequestSense: 03 00 00 00 0E 00",
      // Nothing failed on the simulated connection: no sense bytes are kept.
      "SCSI: r: SenseData: " + Zeros(14),
  };
  EXPECT_EQ(TraceTexts(), expected);
}

TEST_F(ExecutorTest, MissingArgumentsThrowBeforeAnythingIsLockedOrSent) {
  driver.Device().Open("None");
  uint8_t data[8];
  CommandBlockOf<UnitReadyCdb> cdb("TestUnitReadyCDB");
  EXPECT_EQ(Thrown([&] { driver.ExecReadRaw(kRead10, nullptr, 8); }), PIX_ERR_NOMEM);
  EXPECT_EQ(Thrown([&] { driver.ExecReadRaw(nullptr, data, 8); }), PIX_ERR_NOMEM);
  EXPECT_EQ(Thrown([&] { driver.ExecNoDataBlock(nullptr); }), PIX_ERR_NOMEM);
  EXPECT_EQ(Thrown([&] { driver.ExecWriteBlock(&cdb, nullptr, 8); }), PIX_ERR_NOMEM);
  EXPECT_EQ(Thrown([&] { driver.ExecReadToBlock(&cdb, nullptr, 0); }), PIX_ERR_NOMEM);
  EXPECT_EQ(Thrown([&] { driver.ExecReadToMsgData(&cdb, nullptr, 0); }), PIX_ERR_NOMEM);
  EXPECT_EQ(Thrown([&] { driver.RequestSense(nullptr); }), PIX_ERR_NOMEM);
  // The lock is taken on another thread, which would have to wait if a throwing call had left it
  // held here. std::launch::async forces a real thread, so wait_for cannot report a deferred task.
  auto other = std::async(std::launch::async, [] {
    CommandLockC lock;
    return true;
  });
  EXPECT_EQ(other.wait_for(std::chrono::seconds(5)), std::future_status::ready);
}

TEST_F(ExecutorTest, AFailedReadTracesItsDataAndReleasesTheLock) {
  auto emulator = sti::Device::Create(sti::kDefaultInternalName);
  ASSERT_TRUE(emulator);
  driver.Device().Open("STI - 0000");
  // Injected after Open, so the connection exists and the read itself is what fails.
  emulator->Emulator().InjectFault(devsim::Fault::Disconnect);
  SetWriteLog(1);
  // Distinct values, so the last trace line shows that the data are traced after a failure too,
  // with the caller's bytes unchanged.
  uint8_t data[4] = {1, 2, 3, 4};
  const uint8_t inquiry4[6] = {0x12, 0, 0, 0, 4, 0};
  EXPECT_EQ(Thrown([&] { driver.ExecReadRaw(inquiry4, data, 4); }), -4560);
  emulator->Emulator().ClearFault(devsim::Fault::Disconnect);
  const std::vector<std::string> texts = TraceTexts();
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.back(), "SCSI: r: 01 02 03 04 ");
  auto other = std::async(std::launch::async, [] {
    CommandLockC lock;
    return true;
  });
  EXPECT_EQ(other.wait_for(std::chrono::seconds(5)), std::future_status::ready);
}

TEST_F(ExecutorTest, WithoutAnOpenConnectionNothingIsSentAndTheBufferStays) {
  uint8_t data[4] = {9, 9, 9, 9};
  // No exception is expected: without a worker the call returns and leaves the 9s in place.
  driver.ExecReadRaw(kInquiry, data, 4);
  EXPECT_EQ(data[0], 9);
  EXPECT_EQ(driver.Device().Worker(), nullptr);
}

TEST_F(ExecutorTest, StatisticsTimeReadTenTransfersPerLengthInFirstSeenOrder) {
  driver.Device().Open("None");
  CommandStatistics& stats = CommandStatistics::Instance();
  stats.SetEnabled(true);
  std::vector<uint8_t> data(65536);
  // Three transfers of equal length share one entry with count 3; a new length adds an entry at
  // the end.
  for (int i = 0; i < 3; ++i) driver.ExecReadRaw(kRead10, data.data(), 65536);
  driver.ExecReadRaw(kRead10, data.data(), 1024);
  driver.ExecReadRaw(kInquiry, data.data(), 36);  // not a READ(10): not timed
  CommandBlockOf<WriteCdb> read("ReadCDB");
  // Replaces the default 0x2A, since only opcode 0x28 is timed.
  read.Set(WriteCdb::OpCode, 0x28);
  CommandBlockOf<Page> page("PageData");
  driver.ExecReadToBlock(&read, &page, 0);  // the data block's size
  SDKMsgDataC message(512);
  // Length 0 again takes the size from the target, here the message's 512 bytes.
  driver.ExecReadToMsgData(&read, &message, 0);

  const auto& entries = stats.Entries();
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].length, 65536u);
  EXPECT_EQ(entries[0].count, 3u);
  EXPECT_EQ(entries[1].length, 1024u);
  EXPECT_EQ(entries[1].count, 1u);
  EXPECT_EQ(entries[2].length, 6u);
  EXPECT_EQ(entries[3].length, 512u);
  // Only the text up to the total is compared, because the time after it differs from run to run.
  EXPECT_NE(stats.Text().find("65536 bytes x 3: total "), std::string::npos) << stats.Text();
  stats.Clear();
  EXPECT_TRUE(stats.Entries().empty());
  stats.SetEnabled(false);
  // A READ(10) that would be counted if enabled, so the empty list shows the switch works.
  driver.ExecReadRaw(kRead10, data.data(), 1024);
  EXPECT_TRUE(stats.Entries().empty());
}

TEST(CommandTrace, RawCdbsAreTracedWithTheirOpcodesLength) {
  // The values sit mostly at the edges of the opcode ranges: 0x1F still gives 6 bytes and 0x20
  // already 10, while 0xEF gives 10 and 0xF0 gives 12.
  const std::pair<uint8_t, uint32_t> cases[] = {{0x00, 6},  {0x1F, 6},  {0x20, 10}, {0x3F, 10},
                                                {0x40, 12}, {0xA8, 12}, {0xC0, 6},  {0xDF, 6},
                                                {0xE0, 10}, {0xEF, 10}, {0xF0, 12}};
  // The unary plus promotes the opcode to int, so a failure prints a number and not a character.
  for (const auto& [opcode, length] : cases) EXPECT_EQ(TracedCdbLength(opcode), length) << +opcode;
  const uint8_t bytes[3] = {0x0A, 0xFF, 0x00};
  EXPECT_EQ(CommandTraceText("x: ", bytes, 3), "x: 0A FF 00 ");
  EXPECT_EQ(CommandTraceText("x: ", bytes, 0), "x: ");
}

}  // namespace command_executor_test
