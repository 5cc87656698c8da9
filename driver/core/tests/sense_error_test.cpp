// From a failed command to the driver's code: the sense table and its
// default-per-key rule, the end of page data with its residue, the
// discarding of page data, and the record of a hardware error.
#include "core/ErrorTable.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "../../model/tests/model_test_support.h"
#include "core/TraceLog.h"
#include "kit/pixerr.h"
#include "log_test_support.h"
#include "platform/folders.h"

namespace {

using modeltest::Thrown;

// Fixed-format sense bytes as the device sends them.
std::vector<uint8_t> Sense(uint8_t key, uint16_t ascq, uint8_t flags = 0, uint32_t info = 0) {
  std::vector<uint8_t> b(18, 0);
  b[0] = 0xF0;  // valid, current error
  // The key sits in the low four bits and the flags above it, so both fit in one byte: key 3 with
  // kEom and kIli gives 0x63.
  b[2] = static_cast<uint8_t>(flags | key);
  // The information field goes high byte first: 1000 is 0x3E8 and becomes 0, 0, 3, 0xE8.
  b[3] = static_cast<uint8_t>(info >> 24);
  b[4] = static_cast<uint8_t>(info >> 16);
  b[5] = static_cast<uint8_t>(info >> 8);
  b[6] = static_cast<uint8_t>(info);
  // Counts the bytes that follow byte 7: 8 + 10 is the 18 bytes allocated above.
  b[7] = 10;
  // The sense code and its qualifier travel as one 16-bit number: 0x3A00 puts 0x3A in byte 12 and
  // 0 in byte 13.
  b[12] = static_cast<uint8_t>(ascq >> 8);
  b[13] = static_cast<uint8_t>(ascq);
  return b;
}
constexpr uint8_t kEom = 0x40;
constexpr uint8_t kIli = 0x20;

// A driver around the mapping: records what the hooks were asked to do.
struct FakeDriver {
  // Starts at a value that is not 0, so a test that expects 0 proves that CheckError wrote it.
  int32_t residual = -1;
  uint32_t hardwareCode = 0;
  int statusChecks = 0;
  int32_t statusResult = 0;  // 0: the command succeeded
  std::vector<uint8_t> sense;
  int senseReads = 0;
  int flagClears = 0;
  int pageSideClears = 0;
  std::vector<bool> discarded;  // false: front, true: back
  int diagnostics = 0;
  std::function<uint32_t()> diagnostic = [] { return 0x1A5u; };

  // The hooks hold pointers to this object and its fields, so the driver must stay alive and in
  // place while CheckError uses them.
  CommandErrorHooks Hooks() {
    CommandErrorHooks h;
    h.residualCount = &residual;
    h.hardwareErrorCode = &hardwareCode;
    // Reports failure by throwing, as an int, and success by returning. A transport error passed
    // in goes before the result the test has set.
    h.checkStatus = [this](int32_t error, const uint8_t*) {
      ++statusChecks;
      if (error) throw static_cast<int>(error);
      if (statusResult) throw static_cast<int>(statusResult);
    };
    h.requestSense = [this](SenseData& block) {
      ++senseReads;
      block.Load(sense.data(), sense.size());
    };
    h.clearFlagRecord = [this] { ++flagClears; };
    // Keeps the order of the calls as well as the sides, so {false, true} means the front first
    // and then the back.
    h.discardPageData = [this](bool back) { discarded.push_back(back); };
    h.clearPageSides = [this] { ++pageSideClears; };
    // Counted before the call, because the diagnostic may throw and the attempt must still show.
    h.receiveDiagnosticResults = [this] {
      ++diagnostics;
      return diagnostic();
    };
    return h;
  }

  // CheckError after a check condition with these sense bytes.
  int Fail(std::vector<uint8_t> bytes) {
    sense = std::move(bytes);
    // This and the sense bytes stay set after the call, and the counters add up over several calls
    // on one driver.
    statusResult = PIX_ERR_CHECK_CONDITION;
    const uint8_t status[4] = {1, 4, 0, 0};
    // The error passed in is 0, so the check condition comes from the checkStatus hook. Thrown
    // turns the thrown int into a return value, 0 when nothing was thrown.
    return Thrown([&] { CheckError(0, status, Hooks()); });
  }
};

// Reads the whole message log, so tests can count its lines to prove that a hardware error was
// logged once and not again.
std::vector<std::string> MessageLogLines() {
  return logtest::ReadLines(platform::VxHome() / "LocalAppData" / "Torvi Electronics" /
                            "Driver" / "VX2200A.LOG");
}

class CheckErrorTest : public logtest::LogTest {};

}  // namespace

// The lookup tries key and qualifier together, then the key's row with qualifier 0, then falls
// back to -4523. So 2/0x3000 has no row of its own and takes -4400 from 2/0x0000, while 4/0x8005
// finds no such default and ends at -4523. A qualifier known under one key does not count for
// another: 3/0x3A00 is -4401, but 15/0x3A00 is -4523.
TEST(SenseErrorMap, ExactEntryWinsThenTheKeysDefaultThenUnknown) {
  struct Case {
    int32_t key;
    uint16_t ascq;
    int32_t code;
  };
  const Case cases[] = {
      {3, 0x3A00, -4401},  // no paper
      {2, 0x0000, -4400},  {2, 0x0401, -4400}, {2, 0x3000, -4400},  // key 2's default
      {4, 0x8001, -4431},  {4, 0x8004, -4431}, {4, 0x8005, -4523},  // key 4 has no default
      {5, 0x2C00, -4438},  {5, 0x2C01, -4408}, {5, 0x3A00, -4401},
      {3, 0x8105, -4709},  {3, 0x0000, -4523}, {3, 0x9999, -4523},
      {11, 0x8000, -4410}, {11, 0x1234, -4523}, {11, 0x0000, -4523},
      {6, 0x2900, -4400},  {6, 0x2A00, -4523}, {6, 0x0000, -4523},
      {14, 0x3B0E, -4762}, {7, 0x0101, -4763}, {7, 0x0100, -4433},
      {9, 0x0000, -4523},  {15, 0x3A00, -4523}, {-1, 0x0000, -4523},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SenseErrorCode(c.key, c.ascq), c.code) << c.key << "/" << std::hex << c.ascq;
    EXPECT_EQ(Thrown([&] { ThrowSenseError(c.key, c.ascq); }), c.code);
  }
}

// The rows are not sorted: key 7 follows key 14, and under key 5 0x3D00 comes before 0x3A00. A
// search that relied on sorted rows could miss entries.
TEST(SenseErrorMap, HoldsItsRowsInTheOrderTheyAreSearched) {
  const SenseErrorEntry rows[] = {
      {0, 0x0000, -4523},  {1, 0x3700, -4523},  {2, 0x0401, -4400},  {2, 0x0000, -4400},
      {3, 0x3600, -4791},  {3, 0x3A00, -4401},  {3, 0x6000, -4430},  {3, 0x8000, -4426},
      {3, 0x8001, -4429},  {3, 0x8002, -4426},  {3, 0x8101, -4619},  {3, 0x8102, -4710},
      {3, 0x8104, -4707},  {3, 0x8105, -4709},  {4, 0x8001, -4431},  {4, 0x8002, -4431},
      {4, 0x8003, -4431},  {4, 0x8004, -4431},  {5, 0x1A00, -4408},  {5, 0x2000, -4408},
      {5, 0x2400, -4408},  {5, 0x2500, -4408},  {5, 0x2600, -4408},  {5, 0x2C00, -4438},
      {5, 0x2C01, -4408},  {5, 0x3D00, -4408},  {5, 0x3A00, -4401},  {5, 0x5500, -4708},
      {6, 0x2900, -4400},  {6, 0x2A00, -4523},  {11, 0x0000, -4523}, {11, 0x4500, -4523},
      {11, 0x4700, -4523}, {11, 0x4800, -4523}, {11, 0x4900, -4523}, {11, 0x8000, -4410},
      {14, 0x3B0D, -4761}, {14, 0x3B0E, -4762}, {7, 0x0100, -4433},  {7, 0x0101, -4763},
  };
  // Stops the test on a different size, so the loop cannot read past the end of the shorter table.
  ASSERT_EQ(kSenseErrorMapSize, std::size(rows));
  for (size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(SenseErrorMap[i].senseKey, rows[i].senseKey) << i;
    EXPECT_EQ(SenseErrorMap[i].senseCodeQualifier, rows[i].senseCodeQualifier) << i;
    EXPECT_EQ(SenseErrorMap[i].code, rows[i].code) << i;
  }
}

// Four codes discard page data, and they discard both sides together. One row changes the code on
// its way out: -4709 is passed on as -4707.
TEST(DeviceErrorActions, DiscardAndPassOnAsTheirRowsSay) {
  const DeviceErrorAction rows[] = {
      {-4523, false, false, -4523}, {-4400, false, false, -4400}, {-4791, true, true, -4791},
      {-4401, false, false, -4401}, {-4430, false, false, -4430}, {-4426, true, true, -4426},
      {-4429, true, true, -4429},   {-4619, true, true, -4619},   {-4710, false, false, -4710},
      {-4707, false, false, -4707}, {-4709, false, false, -4707}, {-4431, false, false, -4431},
      {-4408, false, false, -4408}, {-4438, false, false, -4438}, {-4708, false, false, -4708},
      {-4410, false, false, -4410}, {-4761, false, false, -4761}, {-4762, false, false, -4762},
      {-4433, false, false, -4433}, {-4763, false, false, -4763},
  };
  ASSERT_EQ(kDeviceErrorActionsSize, std::size(rows));
  for (size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(DeviceErrorActions[i].code, rows[i].code) << i;
    EXPECT_EQ(DeviceErrorActions[i].discardFront, rows[i].discardFront) << i;
    EXPECT_EQ(DeviceErrorActions[i].discardBack, rows[i].discardBack) << i;
    EXPECT_EQ(DeviceErrorActions[i].result, rows[i].result) << i;
  }
}

// A code added to the sense table needs a row among the actions too, or this lookup returns null.
TEST(SenseErrorMap, EveryCodeOfTheTableHasItsPostProcessing) {
  for (size_t i = 0; i < kSenseErrorMapSize; ++i)
    EXPECT_NE(FindDeviceErrorAction(SenseErrorMap[i].code), nullptr) << SenseErrorMap[i].code;
}

TEST(SenseData, DecodesTheFixedFormatAsTheDeviceSendsIt) {
  // The extra 0x80 is the filemark bit, so byte 2 becomes 0xE3: three flags and key 3.
  std::vector<uint8_t> bytes = Sense(3, 0x3A00, kEom | kIli | 0x80, 0x01020304);
  bytes[1] = 7;
  // Bytes 8 to 11 form the command-specific field, high byte first. Setting the two outer ones
  // shows that all four are taken: 0xCA0000FE.
  bytes[8] = 0xCA;
  bytes[11] = 0xFE;
  SenseData sense;
  // The block ends with the qualifier in byte 13. An unread block therefore gives 6 as its
  // additional length: 8 + 6 = 14.
  EXPECT_EQ(sense.GetTotalSize(), 14);
  EXPECT_EQ(sense.AdditionalSenseLength(), 6);  // before anything is read
  sense.Load(bytes.data(), bytes.size());       // more than the block: cut
  EXPECT_TRUE(sense.Valid());
  // Byte 0 is 0xF0. Its top bit is the valid flag and is left out here.
  EXPECT_EQ(sense.ErrorCode(), 0x70);
  EXPECT_EQ(sense.SegmentNumber(), 7);
  EXPECT_EQ(sense.SenseKey(), 3);
  EXPECT_TRUE(sense.EOM());
  EXPECT_TRUE(sense.ILI());
  EXPECT_TRUE(sense.Filemark());
  EXPECT_EQ(sense.InformationBytes(), 0x01020304u);
  EXPECT_EQ(sense.AdditionalSenseLength(), 10);
  EXPECT_EQ(sense.CommandSpecificInformation(), 0xCA0000FEu);
  EXPECT_EQ(sense.SenseCodeQualifier(), 0x3A00);

  // Fewer bytes than the block: the rest stays as it was.
  SenseData shortSense;
  // Three bytes reach just as far as the key in byte 2. The information bytes keep their 0 and the
  // length its initial 6.
  shortSense.Load(bytes.data(), 3);
  EXPECT_EQ(shortSense.SenseKey(), 3);
  EXPECT_EQ(shortSense.InformationBytes(), 0u);
  EXPECT_EQ(shortSense.AdditionalSenseLength(), 6);
}

TEST_F(CheckErrorTest, SuccessClearsTheResidueAndAsksForNothing) {
  FakeDriver d;
  d.residual = 55;
  const uint8_t status[4] = {1, 1, 0, 0};
  EXPECT_EQ(Thrown([&] { CheckError(0, status, d.Hooks()); }), 0);
  EXPECT_EQ(d.residual, 0);
  EXPECT_EQ(d.statusChecks, 1);
  EXPECT_EQ(d.senseReads + d.flagClears + d.pageSideClears + d.diagnostics, 0);
}

// End-of-medium is decided before the sense table is consulted. Key 4 with 0x8001 would otherwise
// be a hardware error and start a diagnostic, yet here it ends the page with 1000 as the residue.
TEST_F(CheckErrorTest, ShortReadEndsThePageWithTheResidueWhateverTheKey) {
  for (uint8_t key : {0, 3, 4}) {
    FakeDriver d;
    EXPECT_EQ(d.Fail(Sense(key, 0x8001, kEom | kIli, 1000)), PIX_ERR_END_OF_MEDIUM) << int(key);
    EXPECT_EQ(d.residual, 1000);
    EXPECT_EQ(d.senseReads, 1);
    EXPECT_EQ(d.diagnostics, 0);
    EXPECT_TRUE(d.discarded.empty());
  }
  // Only end-of-medium is the end of a page: a length error alone is not.
  FakeDriver d;
  // The information bytes hold 1000 here as well, but without end-of-medium they are not taken as
  // a residue.
  EXPECT_EQ(d.Fail(Sense(0, 0, kIli, 1000)), PIX_ERR_UNKNOWN);
  EXPECT_EQ(d.residual, 0);
}

TEST_F(CheckErrorTest, DeviceErrorsArePostProcessed) {
  struct Case {
    uint8_t key;
    uint16_t ascq;
    int code;
    std::vector<bool> discarded;
  };
  const std::vector<Case> cases = {
      {3, 0x8000, -4426, {false, true}},  // jam: both sides' partial page goes
      {3, 0x3600, -4791, {false, true}},
      {3, 0x8105, -4707, {}},  // reaches the caller as -4707
      {3, 0x3A00, PIX_ERR_NOPAGE, {}},
      {5, 0x2400, -4408, {}},
  };
  for (const Case& c : cases) {
    FakeDriver d;
    EXPECT_EQ(d.Fail(Sense(c.key, c.ascq)), c.code) << c.code;
    EXPECT_EQ(d.discarded, c.discarded) << c.code;
    EXPECT_EQ(d.flagClears, 1);
    EXPECT_EQ(d.pageSideClears, 1);
    EXPECT_EQ(d.residual, 0);
    EXPECT_EQ(d.diagnostics, 0);
  }
}

// An error other than a check condition has no sense data to fetch, so it is thrown as it came.
// The flag record, the page sides and the residue are still cleared.
TEST_F(CheckErrorTest, OtherTransportErrorsPassUnchanged) {
  SetWriteLog(1);
  FakeDriver d;
  d.residual = 9;
  // The first three bytes appear in the trace in decimal, so 0x82 is written as 130.
  const uint8_t status[4] = {1, 0x82, 3, 0};
  EXPECT_EQ(Thrown([&] { CheckError(-4630, status, d.Hooks()); }), -4630);
  EXPECT_EQ(d.senseReads, 0);
  EXPECT_EQ(d.flagClears, 1);
  EXPECT_EQ(d.pageSideClears, 1);
  EXPECT_EQ(d.residual, 0);

  const auto trace = logtest::ReadLines(logtest::TempFolder() / "Ruva_Driver.LOG");
  ASSERT_FALSE(trace.empty());
  EXPECT_TRUE(trace.front().ends_with(
      "CheckError: iError = -4630, SRB_Cmd = 1, SRB_Status = 130, SRB_HaId = 3"))
      << trace.front();
  EXPECT_TRUE(trace.back().ends_with(" : throw -4630")) << trace.back();
}

TEST_F(CheckErrorTest, HardwareErrorReadsTheDiagnosticCodeOnceAndLogsIt) {
  FakeDriver d;
  EXPECT_EQ(d.Fail(Sense(4, 0x8001)), PIX_ERR_HARDWARE);
  EXPECT_EQ(d.diagnostics, 1);
  EXPECT_EQ(d.hardwareCode, 0x1A5u);
  const auto lines = MessageLogLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].ends_with("  Scanner hardware problem: 1A5")) << lines[0];

  // The code stays until the next hardware error.
  EXPECT_EQ(d.Fail(Sense(3, 0x3A00)), PIX_ERR_NOPAGE);
  EXPECT_EQ(d.hardwareCode, 0x1A5u);
  EXPECT_EQ(MessageLogLines().size(), 1u);
}

TEST_F(CheckErrorTest, AFailingDiagnosticDoesNotHideTheHardwareError) {
  FakeDriver d;
  std::vector<uint8_t> cdbSent;
  d.diagnostic = [&] {
    return ReceiveDiagnosticResults([&](CommandBlock& cdb, CommandBlock&) {
      // Copied before the throw, since the command block belongs to the caller.
      cdbSent.assign(cdb.GetBuffer(), cdb.GetBuffer() + cdb.GetTotalSize());
      throw -4556;
    });
  };
  EXPECT_EQ(d.Fail(Sense(4, 0x8003)), PIX_ERR_HARDWARE);
  // Opcode 0x1C with an allocation length of 8 in bytes 3 and 4, the size of the result page.
  EXPECT_EQ(cdbSent, (std::vector<uint8_t>{0x1C, 0, 0, 0, 8, 0}));
  // The error thrown by the diagnostic takes the place of the code it failed to read. As an
  // unsigned 32-bit number -4556 is 0xFFFFEE34, which is what the log shows.
  EXPECT_EQ(d.hardwareCode, static_cast<uint32_t>(-4556));
  const auto lines = MessageLogLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].ends_with("Scanner hardware problem: FFFFEE34")) << lines[0];
}

TEST_F(CheckErrorTest, TheDiagnosticCommandDoesNotReenterItsOwnHardwareError) {
  // The diagnostic command itself fails with a hardware error: its check
  // must not send another diagnostic command nor log a second line.
  FakeDriver outer;
  // The two drivers share no hooks or fields, so the guard against re-entry has to live with
  // CheckError itself.
  FakeDriver inner;
  inner.sense = Sense(4, 0x8002);
  inner.statusResult = PIX_ERR_CHECK_CONDITION;
  outer.diagnostic = [&] {
    return ReceiveDiagnosticResults([&](CommandBlock&, CommandBlock&) {
      const uint8_t status[4] = {1, 4, 0, 0};
      CheckError(0, status, inner.Hooks());
    });
  };
  EXPECT_EQ(outer.Fail(Sense(4, 0x8001)), PIX_ERR_HARDWARE);
  EXPECT_EQ(outer.diagnostics, 1);
  EXPECT_EQ(inner.diagnostics, 0);
  // The inner check throws the hardware error, and ReceiveDiagnosticResults hands it back as a
  // value, so the outer driver stores it as its code.
  EXPECT_EQ(outer.hardwareCode, static_cast<uint32_t>(PIX_ERR_HARDWARE));
  EXPECT_EQ(MessageLogLines().size(), 1u);

  // The guard is free again afterwards.
  FakeDriver next;
  EXPECT_EQ(next.Fail(Sense(4, 0x8004)), PIX_ERR_HARDWARE);
  EXPECT_EQ(next.diagnostics, 1);
}

TEST(ReceiveDiagnosticResults, GivesTheErrorCodeOfTheResultPage) {
  const uint32_t code = ReceiveDiagnosticResults([](CommandBlock& cdb, CommandBlock& data) {
    // A failed ASSERT leaves just this lambda. The check of the code after it still runs.
    ASSERT_EQ(cdb.GetTotalSize(), 6);
    ASSERT_EQ(data.GetTotalSize(), 8);
    // Bytes 2 and 3 give the 4 bytes that follow. The code ends in 0x0E and 0x01, read high byte
    // first as 0x0E01.
    const uint8_t page[8] = {0x80, 0, 0, 4, 0, 0, 0x0E, 0x1};
    std::memcpy(data.GetBuffer(), page, sizeof page);
  });
  EXPECT_EQ(code, 0x0E01u);
}
