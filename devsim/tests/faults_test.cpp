// Faults a test injects, and the sense data the device answers them with:
// each lands on the host's error table entry for that fault.
#include <gtest/gtest.h>

#include "device_support.h"

using namespace devtest;
using devsim::Direction;
using devsim::DoubleFeedCatch;
using devsim::Fault;
using devsim::Status;

namespace {

const Bytes kLoadSheet{0x31, 0x01, 0, 0, 0, 0, 0, 0, 0, 0};
// Takes the waiting sheet out, so that the next load feeds again (a load
// with a sheet at the scan position only checks).
const Bytes kUnload{0x31, 0x00, 0, 0, 0, 0, 0, 0, 0, 0};

struct FaultCase {
  Fault fault;
  const char* what;
  Bytes command;  // the first command that meets the fault
  Code sense;
  int driverCode;  // what the host's sense table makes of it
};

TEST(Faults, EachAnswersTheSenseOfItsDriverCode) {
  const FaultCase cases[] = {
      {Fault::NotReady, "not ready", kTestUnitReady, {2, 0x04, 0x01}, -4400},
      {Fault::NoPaper, "no paper", kLoadSheet, {3, 0x3A, 0x00}, -4401},
      {Fault::Jam, "paper jam", kLoadSheet, {3, 0x80, 0x00}, -4426},
      {Fault::DoubleFeed, "double feed", kLoadSheet, {3, 0x81, 0x01}, -4619},
      {Fault::PowerOnReset, "power-on reset", kTestUnitReady, {6, 0x29, 0x00}, -4400},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto d = OpenDevice(c.what);
    ASSERT_EQ(Exec(*d, c.command).status, Status::Good);
    ASSERT_EQ(Exec(*d, kUnload).status, Status::Good);
    d->InjectFault(c.fault);
    EXPECT_EQ(Exec(*d, c.command).status, Status::CheckCondition);
    Bytes s = RequestSense(*d);
    EXPECT_EQ(SenseCodeOf(s), c.sense) << "driver code " << c.driverCode;
    EXPECT_EQ(s[2] & 0x60, 0) << "no ILI or EOM";
  }
}

TEST(Faults, JamAndDoubleFeedHitOneSheetOnly) {
  auto d = OpenDevice();
  const Bytes before = ReadData(*d, 0x8C, 0, 128);
  d->InjectFault(Fault::Jam);
  EXPECT_EQ(Exec(*d, kLoadSheet).status, Status::CheckCondition);
  EXPECT_EQ(Exec(*d, kLoadSheet).status, Status::Good);
  EXPECT_EQ(Exec(*d, kLoadSheet).status, Status::Good);  // checks the waiting sheet
  ASSERT_EQ(Exec(*d, kUnload).status, Status::Good);
  d->InjectFault(Fault::DoubleFeed);
  EXPECT_EQ(Exec(*d, kLoadSheet).status, Status::CheckCondition);
  EXPECT_EQ(Exec(*d, kLoadSheet).status, Status::Good);
  Bytes page = ReadData(*d, 0x8C, 0, 128);
  EXPECT_EQ(Be32(page, 32), Be32(before, 32) + 1);  // the jam is counted
  EXPECT_EQ(Be32(page, 28), Be32(before, 28) + 2);  // only the sheets that went through
}

TEST(Faults, NoPaperEmptiesTheSensorUntilCleared) {
  auto d = OpenDevice();
  EXPECT_EQ(ReadData(*d, 0x8B, 0, 1), Bytes{0x01});
  d->InjectFault(Fault::NoPaper);
  EXPECT_EQ(ReadData(*d, 0x8B, 0, 1), Bytes{0x00});
  EXPECT_EQ(Exec(*d, kLoadSheet).status, Status::CheckCondition);
  EXPECT_EQ(Exec(*d, kLoadSheet).status, Status::CheckCondition);
  d->ClearFault(Fault::NoPaper);
  EXPECT_EQ(ReadData(*d, 0x8B, 0, 1), Bytes{0x01});
  EXPECT_EQ(Exec(*d, kLoadSheet).status, Status::Good);
}

TEST(Faults, TheSensorGoesEmptyWithTheLastSheet) {
  auto d = OpenDevice("last-sheet");
  d->SetFeederSource("generate:1");
  EXPECT_EQ(ReadData(*d, 0x8B, 0, 1), Bytes{0x01});
  EXPECT_EQ(Exec(*d, kLoadSheet).status, Status::Good);
  EXPECT_EQ(ReadData(*d, 0x8B, 0, 1), Bytes{0x00});
}

TEST(Faults, NotReadyLastsUntilClearedAndRequestSenseReportsIt) {
  auto d = OpenDevice();
  d->InjectFault(Fault::NotReady);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(Exec(*d, kTestUnitReady).status, Status::CheckCondition);
  EXPECT_EQ(SenseCodeOf(RequestSense(*d)), (Code{2, 0x04, 0x01}));
  EXPECT_EQ(SenseCodeOf(RequestSense(*d)), (Code{2, 0x04, 0x01}));  // the state itself
  d->ClearFault(Fault::NotReady);
  EXPECT_EQ(Exec(*d, kTestUnitReady).status, Status::Good);
}

// A power-on reset is reported once, on the next command, and forgets
// what the host had set.
TEST(Faults, UnitAttentionOnceAfterReset) {
  auto d = OpenDevice();
  Bytes units{0, 0, 0, 0, 0x03, 0x06, 0, 0, 0x02, 0x58, 0, 0};  // 1/600 inch
  ASSERT_EQ(Exec(*d, {0x15, 0x10, 0, 0, 12, 0}, Direction::ToDevice, &units).status, Status::Good);
  d->InjectFault(Fault::PowerOnReset);
  EXPECT_EQ(Exec(*d, kTestUnitReady).status, Status::CheckCondition);
  EXPECT_EQ(SenseCodeOf(RequestSense(*d)), (Code{6, 0x29, 0}));
  EXPECT_EQ(Exec(*d, kTestUnitReady).status, Status::Good);
  EXPECT_EQ(Exec(*d, kTestUnitReady).status, Status::Good);
  Bytes mode(12);
  ASSERT_EQ(Exec(*d, {0x1A, 0, 0x03, 0, 12, 0}, Direction::FromDevice, &mode).status, Status::Good);
  EXPECT_EQ(mode[8] * 256 + mode[9], 1200);  // back to the power-on divisor
}

TEST(Faults, UnitAttentionCanBeReadThroughRequestSense) {
  auto d = OpenDevice();
  d->InjectFault(Fault::PowerOnReset);
  EXPECT_EQ(SenseCodeOf(RequestSense(*d)), (Code{6, 0x29, 0}));
  EXPECT_EQ(Exec(*d, kTestUnitReady).status, Status::Good);
}

// A disconnect is the transport's failure: no status, no sense, nothing kept.
TEST(Faults, DisconnectIsATransportFailure) {
  auto d = OpenDevice();
  EXPECT_EQ(Exec(*d, {0x07, 0, 0, 0, 0, 0}).status, Status::CheckCondition);
  d->InjectFault(Fault::Disconnect);
  Bytes data(36, 0xA5);
  devsim::Result r = Exec(*d, {0x12, 0, 0, 0, 36, 0}, Direction::FromDevice, &data);
  EXPECT_EQ(r.status, Status::Disconnected);
  EXPECT_EQ(r.transferred, 0u);
  EXPECT_EQ(data, Bytes(36, 0xA5));
  EXPECT_EQ(Exec(*d, {0x03, 0, 0, 0, 14, 0}, Direction::FromDevice, &data).status,
            Status::Disconnected);
  d->ClearFault(Fault::Disconnect);
  EXPECT_EQ(SenseCodeOf(RequestSense(*d)), (Code{5, 0x20, 0}));  // kept from before
  EXPECT_EQ(Exec(*d, kTestUnitReady).status, Status::Good);
}

}  // namespace

// A double sheet that one detector notices stops the scanner only while
// the add-on page (0x30) has that detector on; otherwise it goes through
// as one sheet, once.
TEST(Faults, ADoubleSheetIsCaughtOnlyByItsDetector) {
  constexpr size_t kDetectors = 7;  // of the list: the add-on page's byte of detectors
  constexpr uint8_t kLength = 0x01, kUltrasonic = 0x04, kThickness = 0x02;
  struct Case {
    const char* name;
    DoubleFeedCatch by;
    uint8_t detectors;
    bool stops;
  } cases[] = {
      {"length, on", DoubleFeedCatch::Length, kLength, true},
      {"length, all but it", DoubleFeedCatch::Length, kUltrasonic | kThickness, false},
      {"ultrasonic, on", DoubleFeedCatch::Ultrasonic, kUltrasonic, true},
      {"ultrasonic, all but it", DoubleFeedCatch::Ultrasonic, kLength | kThickness, false},
      {"any fault, none on", DoubleFeedCatch::Always, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = OpenDevice(c.name);
    d->SetDoubleFeedAtSheet(2, c.by);
    ASSERT_EQ(DefineScanMode(*d, ScanModePage(0x30, {{kDetectors, c.detectors}})).status, Status::Good);
    EXPECT_EQ(Exec(*d, kLoadSheet).status, Status::Good);
    ASSERT_EQ(Exec(*d, kUnload).status, Status::Good);
    EXPECT_EQ(Exec(*d, kLoadSheet).status, c.stops ? Status::CheckCondition : Status::Good);
    if (c.stops) {
      EXPECT_EQ(LastSense(*d), (Code{3, 0x81, 0x01}));
      // The operator puts the sheets back: they go through then.
      EXPECT_EQ(Exec(*d, kLoadSheet).status, Status::Good);
    }
  }
}

namespace {

// The sheets the feeder takes before it finds no paper, the separation
// key's presses the panel reports on the way, and the sensor's looks.
struct RefillRun {
  int sheets = 0;
  int keyPresses = 0;
};

RefillRun FeedUntilEmpty(devsim::Device& d, int limit) {
  RefillRun run;
  for (int i = 0; i < limit; ++i) {
    if (Exec(d, kLoadSheet).status != Status::Good) break;
    ++run.sheets;
    if (ReadData(d, 0x84, 0, 8).at(1) & 0x01) ++run.keyPresses;
    EXPECT_EQ(Exec(d, kUnload).status, Status::Good);
  }
  return run;
}

}  // namespace

// An empty hopper is filled again as often as configured: the feed or the
// sensor look that finds it empty stays empty, the next finds the fill,
// with the separation key pressed when the operator presses it with each
// refill; the key configured for a sheet is pressed while that sheet of
// each fill is fed.
TEST(Faults, TheOperatorRefillsTheHopperAndPressesTheKeysAsConfigured) {
  struct Case {
    const char* name;
    uint32_t refills;
    bool keyWithRefill;
    uint32_t keyAtSheet;
    int sheets;  // fed in all
    int keyPresses;
  };
  const Case cases[] = {
      {"no refill", 0, false, 0, 2, 0},
      {"one refill", 1, false, 0, 4, 0},
      {"two refills, key with each", 2, true, 0, 6, 2},
      {"key at the second sheet of each fill", 1, false, 2, 4, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = OpenDevice(std::string("refill-") + c.name);
    d->SetFeederSource("generate:2");
    d->SetRefills(c.refills);
    d->SetNewFileWithRefill(c.keyWithRefill);
    d->SetNewFileAtSheet(c.keyAtSheet);
    int sheets = 0, presses = 0;
    // Each round feeds one fill; the sensor then looks once, as the driver
    // does while it waits for paper.
    for (uint32_t round = 0; round <= c.refills + 1; ++round) {
      const RefillRun run = FeedUntilEmpty(*d, 10);
      sheets += run.sheets;
      presses += run.keyPresses;
      const Bytes sensor = ReadData(*d, 0x8B, 0, 1);
      if (sensor == Bytes{0x01} && (ReadData(*d, 0x84, 0, 8).at(1) & 0x01)) ++presses;
    }
    EXPECT_EQ(sheets, c.sheets);
    EXPECT_EQ(presses, c.keyPresses);
  }
}
