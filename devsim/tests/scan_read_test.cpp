// A batch as the host runs it: SCAN with its window list, the raw lines
// read in chunks of any size, the end of each page as a short read, the
// end of the batch as "no paper", and the adjustment frames.
#include <gtest/gtest.h>

#include <numeric>

#include "devsim/sheet.h"
#include "device_support.h"

using namespace devtest;
using devsim::Direction;
using devsim::Fault;
using devsim::Status;

namespace scan_read_test {

constexpr uint32_t kRow300 = 3 * 936;  // raw samples of one side at 300 dpi
// The back sensor's lines behind the front at 300 dpi: the factory's
// distance of 10.16 mm. A two-sided frame lasts that much longer than its
// window, so that the later side gets its whole window too.
constexpr uint32_t kDelayLines300 = 120;

struct Chunk {
  Status status;
  Bytes data;
  Bytes sense;  // after a CHECK CONDITION
};

Chunk ReadImage(devsim::Device& d, uint32_t length) {
  Chunk c;
  c.data.assign(length, 0xA5);
  devsim::Result r = Exec(d, Read10(0x00, 0, length), Direction::FromDevice, &c.data);
  c.status = r.status;
  c.data.resize(r.transferred);
  if (r.status == Status::CheckCondition) c.sense = RequestSense(d);
  return c;
}

// Reads a page to its end in chunks of `chunk` bytes; the page's bytes.
Bytes ReadPage(devsim::Device& d, uint32_t chunk, uint32_t* residue = nullptr) {
  Bytes page;
  for (;;) {
    Chunk c = ReadImage(d, chunk);
    page.insert(page.end(), c.data.begin(), c.data.end());
    if (c.status == Status::Good) continue;
    EXPECT_EQ(c.sense[2], 0x60) << "NO SENSE with ILI and EOM";
    EXPECT_EQ(SenseCodeOf(c.sense), (Code{0, 0, 0}));
    EXPECT_EQ(Be32(c.sense, 3), chunk - c.data.size());
    if (residue) *residue = Be32(c.sense, 3);
    return page;
  }
}

std::unique_ptr<devsim::Device> ReadyDevice(const std::string& name, const std::string& feeder) {
  auto d = OpenDevice(name);
  d->SetFeederSource(feeder);
  return d;
}

void SetBothWindows(devsim::Device& d, Window w) {
  w.id = 0;
  ASSERT_EQ(SetWindow(d, w).status, Status::Good);
  w.id = 1;
  ASSERT_EQ(SetWindow(d, w).status, Status::Good);
}

TEST(ScanRead, DuplexPageInChunksEndsWithTheResidue) {
  auto d = ReadyDevice("duplex-chunks", "generate:3");
  SetBothWindows(*d, {0, 300, 300, 0, 0, 11232, kInch, 2, 8});  // one inch of each sheet
  ASSERT_EQ(Scan(*d, {0, 1}).status, Status::Good);
  const size_t lineBytes = 2 * kRow300;
  constexpr size_t kPageLines = 300 + kDelayLines300;
  static_assert(kPageLines % 4 == 0);
  const size_t pageBytes = kPageLines * lineBytes;
  // Chunks that cut lines anywhere give the same bytes as whole reads.
  uint32_t residue = 0;
  const Bytes first = ReadPage(*d, 100003, &residue);
  EXPECT_EQ(first.size(), pageBytes);
  EXPECT_EQ(residue, 100003 - pageBytes % 100003);
  const Bytes second = ReadPage(*d, 4 * 1024 * 1024, &residue);
  EXPECT_EQ(second.size(), pageBytes);
  EXPECT_EQ(residue, 4 * 1024 * 1024 - pageBytes);
  // A page that ends exactly at a READ's end is ended by the next READ,
  // which gets nothing and the whole request as the residue.
  const Bytes third = ReadPage(*d, static_cast<uint32_t>(lineBytes * kPageLines / 4), &residue);
  EXPECT_EQ(third.size(), pageBytes);
  EXPECT_EQ(residue, lineBytes * kPageLines / 4);
  // Both sides of every line carry data: neither half is flat.
  auto spread = [&](size_t from) {
    uint8_t lo = 255, hi = 0;
    for (size_t i = from; i < from + kRow300; ++i) lo = std::min(lo, first[i]), hi = std::max(hi, first[i]);
    return hi - lo;
  };
  EXPECT_GT(spread(150 * lineBytes), 0);
  EXPECT_GT(spread(150 * lineBytes + kRow300), 0);
}

// A two-sided page lasts until the back sensor, which sits behind the front
// by the distance of the device's counter page, has seen the whole sheet.
TEST(ScanRead, ADuplexPageLastsTheSensorsDistanceLonger) {
  auto d = ReadyDevice("duplex-distance", "generate:1");
  const Window w{0, 300, 300, 0, 0, 11232, 15 * kInch, 2, 8};
  ASSERT_EQ(SetWindow(*d, w).status, Status::Good);
  ASSERT_EQ(Scan(*d, {0}).status, Status::Good);
  const size_t simplexLines = ReadPage(*d, 1 << 22).size() / kRow300;
  Bytes counters = ReadData(*d, 0x8C, 0, 128);
  ASSERT_EQ(counters.size(), 128u);
  const struct {
    uint32_t micrometres;
    size_t moreLines;
  } cases[] = {{Be32(counters, 0), 120}, {5080, 60}, {0, 0}};
  EXPECT_EQ(cases[0].micrometres, 10160u) << "the factory's distance";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.micrometres);
    PutBe(counters, 0, c.micrometres, 4);
    ASSERT_EQ(SendData(*d, 0x8C, 0, counters).status, Status::Good);
    d->SetFeederSource("");  // a fresh hopper with the same sheet
    d->SetFeederSource("generate:1:0");
    SetBothWindows(*d, w);
    ASSERT_EQ(Scan(*d, {0, 1}).status, Status::Good) << LastSense(*d);
    EXPECT_EQ(ReadPage(*d, 1 << 22).size() / (2 * kRow300), simplexLines + c.moreLines);
  }
}

TEST(ScanRead, NoPaperEndsTheBatchAndAnEmptyHopperRefusesTheScan) {
  const std::string name = "batch-end";
  auto d = ReadyDevice(name, "generate:2");
  const Bytes before = ReadData(*d, 0x8C, 0, 128);
  ASSERT_EQ(SetWindow(*d, Window{0, 300, 300, 0, 0, 11232, kInch / 2, 5, 12}).status, Status::Good);
  ASSERT_EQ(Scan(*d, {0}).status, Status::Good);
  const size_t colourLine = 3 * kRow300 * 3 / 2;  // three 12-bit rows
  EXPECT_EQ(ReadPage(*d, 1 << 20).size(), 150 * colourLine);
  EXPECT_EQ(ReadPage(*d, 1 << 20).size(), 150 * colourLine);
  for (int i = 0; i < 2; ++i) {
    Chunk c = ReadImage(*d, 1 << 20);
    EXPECT_EQ(c.status, Status::CheckCondition);
    EXPECT_TRUE(c.data.empty());
    EXPECT_EQ(SenseCodeOf(c.sense), (Code{3, 0x3A, 0}));
    EXPECT_EQ(c.sense[2] & 0x60, 0);
  }
  EXPECT_EQ(Scan(*d, {0}).status, Status::CheckCondition);
  EXPECT_EQ(LastSense(*d), (Code{3, 0x3A, 0}));
  const std::vector<devsim::SheetTruth> fed = devsim::ReadFedSheets(name);
  ASSERT_EQ(fed.size(), 2u);
  EXPECT_EQ(fed[0].index, 0u);
  EXPECT_EQ(fed[1].index, 1u);
  const Bytes after = ReadData(*d, 0x8C, 0, 128);
  EXPECT_EQ(Be32(after, 4), Be32(before, 4) + 2);
  EXPECT_EQ(Be32(after, 28), Be32(before, 28) + 2);
}

// STOP BATCH while a sheet is being read: that sheet is read to its end,
// and no further sheet is fed.
TEST(ScanRead, AStoppedBatchFinishesTheSheetInThePaperPath) {
  auto d = ReadyDevice("stop-mid-sheet", "generate:3");
  ASSERT_EQ(SetWindow(*d, Window{0, 300, 300, 0, 0, 11232, kInch / 2, 2, 8}).status, Status::Good);
  ASSERT_EQ(Scan(*d, {0}).status, Status::Good);
  const Chunk head = ReadImage(*d, 10 * kRow300);
  ASSERT_EQ(head.status, Status::Good);
  ASSERT_EQ(Exec(*d, {0xD8, 0, 0, 0, 0, 0}).status, Status::Good);
  EXPECT_EQ(ReadPage(*d, 1 << 20).size(), 140u * kRow300);
  const Chunk next = ReadImage(*d, 1 << 20);
  EXPECT_EQ(next.status, Status::CheckCondition);
  EXPECT_EQ(SenseCodeOf(next.sense), (Code{3, 0x3A, 0}));
  EXPECT_EQ(devsim::ReadFedSheets("stop-mid-sheet").size(), 1u);
}

// Without BATCH a SCAN reads one sheet; the next SCAN takes the next.
TEST(ScanRead, SingleSheetScanWhenBatchIsOff) {
  auto d = ReadyDevice("single-sheet", "generate:3");
  ASSERT_EQ(DefineScanMode(*d, ScanModePage(0x32)).status, Status::Good);
  ASSERT_EQ(SetWindow(*d, Window{1, 300, 100, 0, 0, 11232, kInch, 2, 8}).status, Status::Good);
  for (int sheet = 0; sheet < 2; ++sheet) {
    ASSERT_EQ(Scan(*d, {1}).status, Status::Good);
    EXPECT_EQ(ReadPage(*d, 65536).size(), 100u * kRow300);
    EXPECT_EQ(SenseCodeOf(ReadImage(*d, 65536).sense), (Code{3, 0x3A, 0}));
  }
  EXPECT_EQ(devsim::ReadFedSheets("single-sheet").size(), 2u);
}

// A back-only page is what the back chips deliver in a two-sided row,
// laid out as a one-sided row: its middle, right and left streams are the
// two-sided row's streams 2, 4 and 5.
TEST(ScanRead, BackOnlyPageIsTheBackChipsOfTheTwoSidedRow) {
  for (uint8_t bits : {8, 12}) {
    SCOPED_TRACE(int(bits));
    const std::string name = "back-only-" + std::to_string(bits);
    auto d = ReadyDevice(name, "generate:1");
    SetBothWindows(*d, {0, 300, 300, 0, 0, 11232, kInch / 3, 2, bits});
    ASSERT_EQ(Scan(*d, {0, 1}).status, Status::Good);
    const Bytes two = ReadPage(*d, 1 << 20);
    d->SetFeederSource("generate:1:0");  // the same sheet again
    ASSERT_EQ(Scan(*d, {1}).status, Status::Good);
    const Bytes one = ReadPage(*d, 1 << 20);
    const size_t twoRow = 2 * kRow300 * bits / 8, oneRow = kRow300 * bits / 8;
    ASSERT_EQ(two.size(), (100 + kDelayLines300) * twoRow);
    ASSERT_EQ(one.size(), 100 * oneRow);
    auto sample = [bits](const uint8_t* row, size_t i) {
      if (bits == 8) return int(row[i]);
      const uint8_t* g = row + 3 * (i / 2);
      return i % 2 ? (g[1] >> 4 | g[2] << 4) : (g[0] | (g[1] & 0x0F) << 8);
    };
    const size_t stream[3] = {2, 4, 5};
    size_t differ = 0;
    for (size_t line = 0; line < 100; line += 33)
      for (size_t s = 0; s < kRow300; ++s)
        differ += sample(&one[line * oneRow], s) !=
                  sample(&two[line * twoRow], 6 * (s / 3) + stream[s % 3]);
    EXPECT_EQ(differ, 0u);
  }
}

TEST(ScanRead, OutOfSequenceAndBadListsAreRefused) {
  auto d = ReadyDevice("bad-scans", "generate:5");
  EXPECT_EQ(SenseCodeOf(ReadImage(*d, 4096).sense), (Code{5, 0x2C, 0}));
  EXPECT_EQ(Scan(*d, {0}).status, Status::CheckCondition);  // no window yet
  EXPECT_EQ(LastSense(*d), (Code{5, 0x26, 0}));
  ASSERT_EQ(SetWindow(*d, Window{0, 300, 300, 0, 0, 11232, kInch, 2, 8}).status, Status::Good);
  struct Case {
    const char* what;
    Bytes list;
    Code sense;
  };
  const Case cases[] = {
      {"empty list", {}, {5, 0x24, 0}},
      {"three windows", {0, 1, 0}, {5, 0x24, 0}},
      {"front twice", {0, 0}, {5, 0x26, 0}},
      {"window 2", {2}, {5, 0x26, 0}},
      {"document and dark frame", {0, 0xFF}, {5, 0x26, 0}},
      {"dark and lit frame", {0xFF, 0xFE}, {5, 0x26, 0}},
      {"back window never set", {1}, {5, 0x26, 0}},
      {"both sides, back never set", {0, 1}, {5, 0x26, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Scan(*d, c.list).status, Status::CheckCondition);
    EXPECT_EQ(LastSense(*d), c.sense);
  }
  // Both sides travel in one row, so they must share their format.
  ASSERT_EQ(SetWindow(*d, Window{1, 600, 300, 0, 0, 11232, kInch, 2, 8}).status, Status::Good);
  EXPECT_EQ(Scan(*d, {0, 1}).status, Status::CheckCondition);
  EXPECT_EQ(LastSense(*d), (Code{5, 0x26, 0}));
  // None of this fed paper.
  EXPECT_TRUE(devsim::ReadFedSheets("bad-scans").empty());
  // A READ into a buffer smaller than it asks for is refused and moves nothing.
  ASSERT_EQ(Scan(*d, {0}).status, Status::Good);
  Bytes small(100, 0xA5);
  EXPECT_EQ(Exec(*d, Read10(0, 0, 200), Direction::FromDevice, &small).status,
            Status::CheckCondition);
  EXPECT_EQ(LastSense(*d), (Code{5, 0x24, 0}));
  EXPECT_EQ(small, Bytes(100, 0xA5));
  EXPECT_EQ(ReadPage(*d, 1 << 20).size(), 300u * kRow300);
}

// Unpacks 12-bit samples (two in three bytes) and averages them.
double Mean12(const Bytes& b) {
  double sum = 0;
  size_t n = 0;
  for (size_t i = 0; i + 2 < b.size(); i += 3, n += 2)
    sum += (b[i] | (b[i + 1] & 0x0F) << 8) + (b[i + 1] >> 4 | b[i + 2] << 4);
  return n ? sum / n : 0;
}

// The adjustment windows read the references, not paper: a dark frame with
// the lamps off and a lit frame of the white reference, as long as the
// window says, also with the hopper empty.
TEST(ScanRead, AdjustmentWindowsGiveDarkAndLitFrames) {
  auto d = ReadyDevice("adjust-frames", "generate:1");
  d->InjectFault(Fault::NoPaper);
  // Lamps at a working power: the factory's adjust data leave them off.
  Bytes adjust{1, 1, 1, 1, 0x0F, 0xA0, 0x0F, 0xA0, 0x0F, 0xA0, 0, 0, 0, 0, 0, 0,
               1, 0, 1, 0, 0x0F, 0xA0, 0x0F, 0xA0, 0x0F, 0xA0, 0, 0, 0, 0, 0, 0};
  ASSERT_EQ(Exec(*d, {0xE1, 0, 0, 0, 0, 0, 0, 0, 32, 0}, Direction::ToDevice, &adjust).status,
            Status::Good);
  const uint32_t lines = 8;
  SetBothWindows(*d, {0, 300, 300, 0, 0, 11232, lines * kInch / 300, 2, 12});
  const size_t lineBytes = 2 * kRow300 * 3 / 2;
  double level[2] = {};
  const uint8_t ids[2] = {0xFF, 0xFE};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(int(ids[i]));
    ASSERT_EQ(Scan(*d, {ids[i], ids[i]}).status, Status::Good);
    const Bytes frame = ReadPage(*d, 1 << 20);
    ASSERT_EQ(frame.size(), lines * lineBytes);
    level[i] = Mean12(frame);
    // One frame per SCAN; the unload that follows ends it.
    EXPECT_EQ(SenseCodeOf(ReadImage(*d, 4096).sense), (Code{3, 0x3A, 0}));
    EXPECT_EQ(Exec(*d, {0x31, 0, 0, 0, 0, 0, 0, 0, 0, 0}).status, Status::Good);
  }
  EXPECT_GT(level[0], 0) << "a dark frame still carries the dark level";
  EXPECT_GT(level[1], level[0] + 1000) << "dark " << level[0] << ", lit " << level[1];
  // A simplex dark frame of its own window's geometry.
  ASSERT_EQ(SetWindow(*d, Window{0xFF, 600, 600, 0, 0, 2400, 4 * kInch / 600, 2, 8}).status,
            Status::Good);
  ASSERT_EQ(Scan(*d, {0xFF}).status, Status::Good);
  EXPECT_EQ(ReadPage(*d, 1 << 20).size(), 4u * 1200);
  EXPECT_TRUE(devsim::ReadFedSheets("adjust-frames").empty());
}

TEST(ScanRead, FeedingFaultsStopThePageAndTheSheetIsFedAgain) {
  const std::string name = "feed-faults";
  auto d = ReadyDevice(name, "generate:3");
  ASSERT_EQ(SetWindow(*d, Window{0, 300, 300, 0, 0, 11232, kInch / 4, 2, 8}).status, Status::Good);
  const uint32_t jams = Be32(ReadData(*d, 0x8C, 0, 128), 32);
  d->InjectFault(Fault::DoubleFeed);
  EXPECT_EQ(Scan(*d, {0}).status, Status::CheckCondition);
  EXPECT_EQ(LastSense(*d), (Code{3, 0x81, 0x01}));
  ASSERT_EQ(Scan(*d, {0}).status, Status::Good);
  EXPECT_EQ(ReadPage(*d, 1 << 20).size(), 75u * kRow300);
  d->InjectFault(Fault::Jam);
  Chunk c = ReadImage(*d, 1 << 20);  // feeds the second sheet
  EXPECT_EQ(c.status, Status::CheckCondition);
  EXPECT_EQ(SenseCodeOf(c.sense), (Code{3, 0x80, 0}));
  EXPECT_TRUE(c.data.empty());
  EXPECT_EQ(Be32(ReadData(*d, 0x8C, 0, 128), 32), jams + 1);
  // After a jam the batch has ended; the host scans again.
  EXPECT_EQ(SenseCodeOf(ReadImage(*d, 4096).sense), (Code{3, 0x3A, 0}));
  ASSERT_EQ(Scan(*d, {0}).status, Status::Good);
  EXPECT_EQ(ReadPage(*d, 1 << 20).size(), 75u * kRow300);
  const auto fed = devsim::ReadFedSheets(name);
  ASSERT_EQ(fed.size(), 2u);
  EXPECT_EQ(fed[1].index, 1u);  // the jammed sheet went through the second time
}

// A jam or a double feed configured for the second sheet of the fill: it
// stops that sheet's feed once with its own sense; the operator puts the
// paper back and the next batch brings every sheet once.
TEST(ScanRead, AConfiguredPaperFaultCatchesTheSameSheetOfTheFillOnce) {
  struct Case {
    const char* name;
    void (devsim::Device::*configure)(uint32_t);
    Code sense;
  };
  const Case cases[] = {
      {"configured-jam", &devsim::Device::SetJamAtSheet, Code{3, 0x80, 0}},
      {"configured-double-feed", &devsim::Device::SetDoubleFeedAtSheet, Code{3, 0x81, 0x01}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto d = ReadyDevice(k.name, "generate:3");
    ((*d).*k.configure)(2);
    ASSERT_EQ(SetWindow(*d, Window{0, 300, 300, 0, 0, 11232, kInch / 4, 2, 8}).status, Status::Good);
    ASSERT_EQ(Scan(*d, {0}).status, Status::Good);
    EXPECT_EQ(ReadPage(*d, 1 << 20).size(), 75u * kRow300);
    Chunk c = ReadImage(*d, 1 << 20);  // the second sheet catches
    EXPECT_EQ(SenseCodeOf(c.sense), k.sense);
    EXPECT_TRUE(c.data.empty());
    ASSERT_EQ(Scan(*d, {0}).status, Status::Good);
    EXPECT_EQ(ReadPage(*d, 1 << 20).size(), 75u * kRow300);
    EXPECT_EQ(ReadPage(*d, 1 << 20).size(), 75u * kRow300);
    const auto fed = devsim::ReadFedSheets(k.name);
    ASSERT_EQ(fed.size(), 3u);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(fed[i].index, i);
  }
}

}  // namespace scan_read_test
