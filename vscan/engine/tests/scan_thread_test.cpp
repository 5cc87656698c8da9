// The scan and edit threads on the emulated device: SCAN starts them, each
// page side comes out in pieces with the short read at its end, matches the
// sheet that was fed, and the batch ends cleanly when the hopper is empty.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "devsim/sheet.h"
#include "engine/TovByteStore.h"
#include "engine/TovTraceLog.h"
#include "scan_device_fixture.h"
#include "scan_truth.h"
#include "test_support.h"

namespace scan_thread_test {

using scantest::Batch;
using scantest::Page;

constexpr uint32_t kPiece = 0x8000;

class ScanThreadTest : public scantest::ScanOnDeviceTest {
 protected:
  // The back sensor's distance behind the front, from the device's service
  // page (micrometres there).
  double SensorDistanceMm() {
    const auto bytes = scanner_->m_ReadServiceData.Bytes();
    if (bytes.size() < 4) return 0;
    return static_cast<int32_t>(uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 |
                                bytes[3]) /
           1000.0;
  }

  // The page side against its sheet: even paper, text where the sheet has
  // it, and for colour each patch in its own hue.
  void ExpectSheet(const devsim::SheetTruth& truth, const Page& page, const Batch& b, bool back) {
    SCOPED_TRACE(std::string(back ? "back of " : "front of ") + truth.paper);
    scantest::SideImage side{&page.data, b.widthUnits * b.dpi / scantest::kUnitsPerInch, b.dpi, b.colour, back};
    scantest::Region paper;
    std::vector<scantest::Region> blocks;
    scantest::Regions(truth, side, 4, 3, paper, blocks);
    ASSERT_GT(paper.levels.size(), 10000u);
    EXPECT_GE(paper.Quantile(0.5), 245) << "white paper";
    EXPECT_GE(paper.Quantile(0.05), 230) << "even paper";
    const std::vector<devsim::ContentBlock>& content = back ? truth.back : truth.front;
    size_t texts = 0;
    for (size_t i = 0; i < content.size(); ++i) {
      const devsim::ContentBlock& block = content[i];
      EXPECT_GT(blocks[i].levels.size(), 0u) << block.kind << " at " << block.x << "," << block.y << " is on the page";
      if (block.kind == "text") {
        ++texts;
        EXPECT_LE(blocks[i].Quantile(0.05), 130) << "text at " << block.x << "," << block.y;
      }
      if (block.kind == "patch" && b.colour) {
        // The strongest primary of the patch stays the strongest.
        const uint8_t ink[3] = {block.r, block.g, block.b};
        int strongest = 0;
        for (int c = 1; c < 3; ++c)
          if (ink[c] > ink[strongest]) strongest = c;
        int weakest = 0;
        for (int c = 1; c < 3; ++c)
          if (ink[c] < ink[weakest]) weakest = c;
        EXPECT_GT(blocks[i].mean[strongest], blocks[i].mean[weakest] + 40)
            << "patch " << int(block.r) << "," << int(block.g) << "," << int(block.b);
      }
    }
    EXPECT_GT(texts, 0u);
  }
};

struct BatchCase {
  const char* name;
  uint32_t dpi;
  bool colour;
  bool duplex;
};

class BatchOfSheets : public ScanThreadTest, public testing::WithParamInterface<BatchCase> {};

TEST_P(BatchOfSheets, ComesOutAsTheSheetsFedAndEndsWithoutPaper) {
  const BatchCase& c = GetParam();
  Connect("generate:2:3");
  Batch b;
  b.dpi = c.dpi;
  b.colour = c.colour;
  b.duplex = c.duplex;
  SetUpBatch(b);
  device_.ClearForwarded();
  ASSERT_EQ(Scan(b.duplex), 0);

  const uint32_t lineBytes = b.widthUnits * b.dpi / scantest::kUnitsPerInch * (b.colour ? 3 : 1);
  std::vector<Page> sides;
  for (int i = 0; i < (b.duplex ? 4 : 2); ++i) {
    sides.push_back(ReadPage(kPiece));
    const Page& p = sides.back();
    SCOPED_TRACE(i);
    ASSERT_EQ(p.end, -4999);
    EXPECT_TRUE(p.ili) << "a page side ends with a short read";
    EXPECT_EQ(p.key, 0);
    EXPECT_LT(p.residue, kPiece);
    EXPECT_EQ(p.data.size() % lineBytes, 0u) << "whole lines of " << lineBytes << " in " << p.data.size();
  }
  // No paper left: the batch ends with the device's own answer.
  const Page end = ReadPage(kPiece);
  EXPECT_EQ(end.end, -4999);
  EXPECT_FALSE(end.ili);
  EXPECT_EQ(end.key, 3);
  EXPECT_EQ(end.asc, 0x3A);
  EXPECT_EQ(end.ascq, 0);
  EXPECT_GT(device_.CallsFromOtherThreads(), 0u) << "the scan thread read the device";
  // Arrays are kept for reuse only while the batch's threads run.
  scanner_->EndThreads();
  EXPECT_EQ(rst::KeptByteArrays(), 0u);

  const std::vector<devsim::SheetTruth> fed = devsim::ReadFedSheets("VX-2200A");
  ASSERT_EQ(fed.size(), 2u);
  for (size_t i = 0; i < sides.size(); ++i) {
    const devsim::SheetTruth& truth = fed[b.duplex ? i / 2 : i];
    const bool back = b.duplex && i % 2 == 1;
    ExpectSheet(truth, sides[i], b, back);
    const double lines = sides[i].data.size() / double(lineBytes);
    const double paperLines = scantest::PaperBottomMm(truth) * b.dpi / scantest::kMmPerInch;
    // Both sides start at the paper's lead; the back's first lines, which
    // its sensor saw before the sheet reached it, are trimmed, and the
    // front goes on while the back sensor still sees the sheet.
    const double laterLines = b.duplex && !back ? SensorDistanceMm() * b.dpi / scantest::kMmPerInch : 0;
    EXPECT_NEAR(lines, paperLines + laterLines, 0.02 * paperLines) << "the page ends with the paper";
  }
  for (int code : NotifiedCodes()) EXPECT_TRUE(code == -4999 || code == -5000) << code;
}

INSTANTIATE_TEST_SUITE_P(Formats, BatchOfSheets,
                         testing::Values(BatchCase{"Grey150Simplex", 150, false, false},
                                         BatchCase{"Colour300Simplex", 300, true, false},
                                         BatchCase{"Grey300Duplex", 300, false, true},
                                         BatchCase{"Colour150Duplex", 150, true, true}),
                         [](const testing::TestParamInfo<BatchCase>& info) { return info.param.name; });

// How many pages a batch reads by its read-control page.
struct LengthCase {
  const char* name;
  bool batchMode;
  uint32_t maxDocuments;
  size_t pages;
};

class BatchLength : public ScanThreadTest, public testing::WithParamInterface<LengthCase> {};

TEST_P(BatchLength, StopsWhereTheReadControlSays) {
  const LengthCase& c = GetParam();
  Connect("generate:3:5");
  Batch b;
  b.dpi = 150;
  b.batchMode = c.batchMode;
  b.maxDocuments = c.maxDocuments;
  SetUpBatch(b);
  ASSERT_EQ(Scan(false), 0);
  size_t pages = 0;
  Page p;
  for (;;) {
    p = ReadPage(0x40000);
    if (!p.ili) break;
    ++pages;
  }
  EXPECT_EQ(pages, c.pages);
  EXPECT_EQ(devsim::ReadFedSheets("VX-2200A").size(), c.pages) << "no sheet fed beyond the batch";
  if (c.pages < 3) {
    // The library ended the batch itself: the driver is told so.
    EXPECT_EQ(p.key, 5);
    EXPECT_EQ(p.asc, 0x2C);
  } else {
    EXPECT_EQ(p.key, 3);
    EXPECT_EQ(p.asc, 0x3A);
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, BatchLength,
                         testing::Values(LengthCase{"OnePageWithoutBatch", false, 0, 1},
                                         LengthCase{"UpToTheMaximum", true, 2, 2},
                                         LengthCase{"UntilThePaperEnds", true, 0, 3}),
                         [](const testing::TestParamInfo<LengthCase>& info) { return info.param.name; });

// Pages ahead of the driver, by the scanner's window and sides.
TEST_F(ScanThreadTest, PagesAheadFollowTheScannerWindow) {
  Connect("generate:1:1");
  SetUpBatch(Batch{});
  struct Case {
    uint32_t bits, composition, resolution, scanSide, ahead;
  } cases[] = {
      {1, 0, 600, 0, 100}, {8, 2, 600, 2, 100}, {8, 5, 300, 2, 100},
      {8, 5, 400, 0, 2},   {8, 5, 600, 2, 1},   {8, 5, 600, 3, 2},
  };
  for (const Case& c : cases) {
    CTovWindowData& w = scanner_->m_WindowData[SCANNER][FRONT];
    w.SetDataContent(CTovWindowData::BitsPerPixel, c.bits);
    w.SetDataContent(CTovWindowData::ImageComposition, c.composition);
    w.SetDataContent(CTovWindowData::XAxisResolution, 300);
    w.SetDataContent(CTovWindowData::YAxisResolution, c.resolution);
    scanner_->m_ReadControl[SCANNER].SetModeField(CTovDefineScanModeData::ScanSide, c.scanSide);
    EXPECT_EQ(scanner_->GetPagesAhead(), c.ahead) << c.bits << " bits, composition " << c.composition << ", "
                                                  << c.resolution << " dpi, sides " << c.scanSide;
  }
}

// Colour above 300 dpi on one side: the scan thread reads at most two pages
// ahead of the driver. The pages are small, so that the queues have room for
// more: only the page places hold the scan back.
TEST_F(ScanThreadTest, ColourAbove300DpiReadsAtMostTwoPagesAhead) {
  ASSERT_TRUE(CTovTraceLog::Instance().Open("pages.log"));
  // Whole lines of the trace so far that hold `text` (the scan thread may
  // be writing the last one).
  const auto lines = [this](const std::string& text) {
    const std::string all = vxtest::ReadFile(Temp("pages.log"));
    size_t n = 0;
    for (size_t at = 0; (at = all.find(text + "\r\n", at)) != std::string::npos; at += text.size()) ++n;
    return n;
  };
  const std::string asks = "ScanPage pre WaitForSingleObject(semaphore)";
  const std::string starts = "ScanPage start(semaphore)";
  Connect("generate:4:1", 0x100000);
  Batch b;
  b.dpi = 400;
  b.colour = true;
  b.widthUnits = scantest::kUnitsPerInch;
  b.lengthUnits = scantest::kUnitsPerInch / 8;
  SetUpBatch(b);
  ASSERT_EQ(scanner_->GetPagesAhead(), 2u);
  ASSERT_EQ(Scan(false), 0);
  // The third page asks for a place...
  ASSERT_TRUE(vxtest::WaitUntil([&] { return lines(asks) >= 3; }));
  // ...and gets none while the driver has taken no page. A page that had
  // its place starts at once after asking; the test gives it a while.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  while (std::chrono::steady_clock::now() < until && lines(starts) == 2)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(lines(starts), 2u) << "a third page was read before the driver took one";
  EXPECT_EQ(devsim::ReadFedSheets("VX-2200A").size(), 2u);
  // The first page's place comes back when the driver reads past its end
  // (the place's message travels behind the page): then the third starts.
  EXPECT_TRUE(ReadPage(0x100000).ili);
  EXPECT_TRUE(ReadPage(0x100000).ili);
  EXPECT_TRUE(vxtest::WaitUntil([&] { return lines(starts) >= 3; }));
  EXPECT_TRUE(vxtest::WaitUntil([] { return devsim::ReadFedSheets("VX-2200A").size() >= 3; }));
}

// While the driver reads nothing, the scan and edit threads stop a few
// pieces ahead of it, not when every place of their queues is full: the
// raw pieces and the filtered ones wait at most one and two at a time.
// The page then comes out whole as the driver reads it.
TEST_F(ScanThreadTest, TheThreadsHoldAFewPiecesAheadOfTheDriver) {
  ASSERT_TRUE(CTovTraceLog::Instance().Open("pieces.log"));
  const auto rasters = [this] {
    const std::string all = vxtest::ReadFile(Temp("pieces.log"));
    size_t n = 0;
    for (size_t at = 0; (at = all.find("CreateImageSize = ", at)) != std::string::npos; ++at) ++n;
    return n;
  };
  Connect("generate:1:3");
  Batch b;
  b.dpi = 300;
  b.colour = true;
  SetUpBatch(b);
  ASSERT_EQ(Scan(false), 0);
  ASSERT_TRUE(vxtest::WaitUntil([&] { return rasters() >= 3; }));
  // A scan thread that were not held back would read on at once; the test
  // gives it a while.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // Two filtered pieces for the driver, one in the edit thread, one raw
  // piece waiting for it.
  EXPECT_LE(rasters(), 4u) << "pieces read ahead of a driver that reads nothing";
  const Page page = ReadPage(0x100000);
  EXPECT_TRUE(page.ili);
  const uint32_t lineBytes = b.widthUnits * b.dpi / scantest::kUnitsPerInch * 3;
  EXPECT_GT(page.data.size(), size_t{8} * 0x10000) << "a page of far more pieces than were read ahead";
  EXPECT_EQ(page.data.size() % lineBytes, 0u);
}

// An unload in the middle of a page stops the threads; what the pipeline
// held is gone, and the next batch starts afresh.
TEST_F(ScanThreadTest, UnloadInTheMiddleOfAPageEndsTheBatch) {
  Connect("generate:4:2");
  Batch b;
  b.dpi = 150;
  SetUpBatch(b);
  ASSERT_EQ(Scan(false), 0);
  std::vector<uint8_t> buffer(kPiece);
  const uint8_t read[10] = {0x28, 0, 0, 0, 0, 0, 0, kPiece >> 8, 0, 0};
  ASSERT_EQ(ExecRead(read, buffer.data(), kPiece), 0);
  const uint8_t unload[10] = {0x31, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(ExecNone(unload, sizeof unload), 0);
  const Page after = ReadPage(kPiece);
  EXPECT_FALSE(after.ili) << "nothing of the aborted batch is left";
  // A new SCAN reads the next sheet from its start.
  ASSERT_EQ(Scan(false), 0);
  const Page next = ReadPage(kPiece);
  EXPECT_TRUE(next.ili);
  EXPECT_GT(next.data.size(), 100000u);
}

// The library goes away with a batch in full flow: its threads end first.
TEST_F(ScanThreadTest, DestroyWhileScanningEndsTheThreads) {
  Connect("generate:3:4");
  Batch b;
  b.dpi = 150;
  SetUpBatch(b);
  ASSERT_EQ(Scan(false), 0);
  EXPECT_TRUE(scanner_->ThreadsRunning() || devsim::ReadFedSheets("VX-2200A").size() > 0);
  EXPECT_EQ(DestroyVirtualScan(), 1);
}

}  // namespace scan_thread_test
