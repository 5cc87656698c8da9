// The edge emphasis and median steps and their wrappers: emphasis on a
// generated sheet, the median on small fixtures, the pieces of a page
// against the whole, when each step runs, the words each wrapper hands the
// library, and failures that give no page instead of a crash.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FilterProcess/FilterObjects.h"
#include "FilterProcess/FilterRecord.h"
#include "FilterProcess/NeighbourLibraries.h"
#include "TovClassLib/RegistryKey.h"
#include "core/SDK_DRIVERC.h"
#include "devsim/sheet.h"
#include "filter_test_pages.h"
#include "kit/pixerr.h"

namespace {

using filtertest::Grey;
using filtertest::Image;
using filtertest::MakerLibraries;
using filtertest::SheetGrey;

using filtertest::kFirst;
using filtertest::kLast;
using filtertest::kWhole;
// Bits of TIP::lScannerState as the steps read them: bit 14 adds option bits to the word CEdge
// hands the library, bit 17 turns the median on, and bit 26 turns the edge step off.
constexpr uint32_t kEdgeOptionsBit = 1u << 14, kMedianBit = 1u << 17, kEdgeOffBit = 1u << 26;

// Gives a reference, so it serves for reading and writing. It is meant for 8-bit grey images and
// checks no bounds.
uint8_t& At(CImageInfo& image, int x, int y) { return filtertest::PixelRow(image, y)[x]; }

// A record for an 8-bit grey page that stays grey.
void GreyRecord(TIP& tip, const CImageInfo& page) {
  // The plain and the true fields are set alike: page and output have the same size and depth, so
  // no step sees a page that is to become bilevel.
  tip.lImageWidth = tip.lTrueImageWidth = page.Width();
  tip.lImageLength = tip.lTrueImageLength = page.Height();
  tip.lBitsPerSample = tip.lTrueBitsPerSample = 8;
  tip.lSamplesPerPixel = tip.lTrueSamplesPerPixel = 1;
  tip.XResolution = tip.YResolution = {page.XResolution(), 1};
  tip.ratImageWidthPercentage = tip.ratImageLengthPercentage = {1, 1};
  tip.lCompression = kCompressionNone;
  // The index picks the row of m_FilterObjects in which the steps keep their objects; Object()
  // below looks in row 1.
  tip.nFilterIndex = 1;
}

// The sheet softened as a scanner's optics soften it ([1 2 1] both ways).
Image Softened(const CImageInfo& sharp) {
  Image soft = sharp.Clone();
  const int w = sharp.Width(), h = sharp.Height();
  std::vector<int> across(size_t(w) * size_t(h));
  // Coordinates outside the sheet are pulled back to its border, so the border pixels count again
  // in place of missing neighbours.
  auto in = [&](int x, int y) {
    return int(sharp.GetPtr()[size_t(std::clamp(y, 0, h - 1)) * size_t(sharp.Sync()) + size_t(std::clamp(x, 0, w - 1))]);
  };
  // The sums across are kept undivided, up to 4 * 255 = 1020, and the rounding is done once at the
  // end. At an edge from 20 to 220 the last dark pixel becomes (20 + 40 + 220) / 4 = 70 and the
  // first light one 170.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) across[size_t(y) * size_t(w) + size_t(x)] = in(x - 1, y) + 2 * in(x, y) + in(x + 1, y);
  // Only y is clamped here, because x always comes from the loop over the line.
  auto a = [&](int x, int y) { return across[size_t(std::clamp(y, 0, h - 1)) * size_t(w) + size_t(x)]; };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) At(*soft, x, y) = uint8_t((a(x, y - 1) + 2 * a(x, y) + a(x, y + 1) + 8) / 16);
  return soft;
}

// The mean squared step between neighbouring pixels across a box: steep
// edges count far more than the same rise spread over a ramp.
double EdgeEnergy(CImageInfo& image, int x0, int y0, int x1, int y1) {
  // A rise of 200 in one step adds 40000, the same rise in four steps of 50 only 4 * 2500 = 10000.
  // A box less than two pixels wide has no steps and gives 0.
  double sum = 0;
  size_t n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x + 1 < x1; ++x, ++n) {
      const int d = int(At(image, x + 1, y)) - int(At(image, x, y));
      sum += double(d * d);
    }
  return n ? sum / double(n) : 0;
}

using filtertest::Px;

TEST(FltEdge, RaisesTheContrastOfTextEdgesAndLeavesThePaper) {
  MakerLibraries libraries;
  const devsim::Sheet sheet = devsim::GenerateSheet(7, 0);
  const Image soft = Softened(*SheetGrey(sheet));
  for (uint32_t state : {0u, kEdgeOptionsBit}) {
    SDK_DRIVERC d;
    TIP tip;
    GreyRecord(tip, *soft);
    tip.lScannerState = int32_t(state);
    tip.lFilterEdgeEmphasisIntensity = 3;
    Image page = soft->Clone();
    std::memcpy(page->GetPtr(), soft->GetPtr(), soft->Size());
    // Noted before the page is moved into the step, to show afterwards that the same buffer comes
    // back.
    const uint8_t* pixels = page->GetPtr();
    Image out = d.FltEdge(std::move(page), &tip, kWhole, nullptr);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->GetPtr(), pixels) << "filtered in place";
    EXPECT_EQ(out->Width(), soft->Width());
    EXPECT_EQ(out->Height(), soft->Height());
    int texts = 0;
    for (const devsim::ContentBlock& b : sheet.truth.front) {
      if (b.kind != "text") continue;
      ++texts;
      const int x0 = Px(b.x), y0 = Px(b.y), x1 = Px(b.x + b.width), y1 = Px(b.y + b.height);
      // The sheet gives its blocks in millimetres, and Px turns them into pixels. Before and after
      // are measured in the same box, so the factor of 1.3 depends only on how steep the edges
      // became.
      EXPECT_GT(EdgeEnergy(*out, x0, y0, x1, y1), 1.3 * EdgeEnergy(*soft, x0, y0, x1, y1))
          << "state " << state << ": text at " << b.y << " mm";
    }
    // Without a text block the loop above would check nothing and the test would pass all the
    // same.
    EXPECT_GT(texts, 0);
    // The top margin is paper, and stays as it was.
    for (int y = 0; y < Px(10); ++y)
      ASSERT_EQ(std::memcmp(out->GetPtr() + size_t(y) * size_t(out->Sync()),
                            soft->GetPtr() + size_t(y) * size_t(soft->Sync()), size_t(out->Width())),
                0)
          << "line " << y;
  }
}

TEST(FltMedian, TakesOutSpecksAndKeepsLines) {
  MakerLibraries libraries;
  // Paper at 230 with a dark speck, a light speck in a bar three pixels
  // wide, a hair line one pixel wide, and a bar two pixels wide.
  Image page = Grey(24, 12, 230);
  // The pixels follow from a median over three by three neighbours: a lone speck is one of nine
  // and loses, and the light speck in the bar is one light against eight dark.
  At(*page, 3, 3) = 10;
  for (int y = 0; y < 12; ++y) {
    for (int x = 8; x < 11; ++x) At(*page, x, y) = 20;
    At(*page, 14, y) = 20;
    // Seen from a pixel of this bar, two of three columns are dark, six of nine, so it stays. The
    // hair line fills only three of nine and goes, and for the same reason the paper beside a bar
    // stays paper.
    At(*page, 18, y) = At(*page, 19, y) = 20;
  }
  At(*page, 9, 6) = 250;
  SDK_DRIVERC d;
  TIP tip;
  GreyRecord(tip, *page);
  tip.lScannerState = int32_t(kMedianBit);
  Image out = d.FltMedian(std::move(page), &tip, kWhole, nullptr);
  ASSERT_TRUE(out);
  EXPECT_EQ(At(*out, 3, 3), 230) << "the dark speck";
  EXPECT_EQ(At(*out, 9, 6), 20) << "the light speck in the bar";
  for (int y = 0; y < 12; ++y) {
    EXPECT_EQ(At(*out, 14, y), 230) << "a hair line is no wider than a speck";
    // The closest call is 8,6: three light pixels from column 7 and the speck at 9,6 make four of
    // nine, so the bar still wins with five.
    for (int x : {8, 9, 10, 18, 19}) EXPECT_EQ(At(*out, x, y), 20) << x << "," << y;
    for (int x : {7, 11, 17, 20}) EXPECT_EQ(At(*out, x, y), 230) << x << "," << y;
  }
}

// A page through a step in blocks of `lines`, the results stacked.
std::vector<uint8_t> InBlocks(SDK_DRIVERC& d, TIP& tip, const CImageInfo& page, int lines, bool edge,
                              std::vector<int>* heights) {
  // The results are joined as they come, whatever their heights, because a step gives back fewer
  // or more lines than it was handed at the two ends of the page.
  std::vector<uint8_t> out;
  for (int first = 0; first < page.Height(); first += lines) {
    const int n = std::min(lines, page.Height() - first);
    auto block = std::make_unique<CImageInfo>();
    block->CreateImage(page.Width(), n, 8, 1, kLineInterleaved);
    block->SetResolution(300, 300);
    // One copy for all lines works because block and page have the same width and depth and so the
    // same line length.
    std::memcpy(block->GetPtr(), page.GetPtr() + size_t(first) * size_t(page.Sync()), size_t(n) * size_t(page.Sync()));
    // A page that fits into one block gets both flags at once; middle blocks get 0.
    const int flags = (first == 0 ? kFirst : 0) | (first + n >= page.Height() ? kLast : 0);
    Image result = edge ? d.FltEdge(std::move(block), &tip, flags, nullptr) : d.FltMedian(std::move(block), &tip, flags, nullptr);
    if (!result) {
      ADD_FAILURE() << "block at " << first;
      // The bytes gathered so far go back, and the caller then stops at its check of the number of
      // blocks or of the size.
      return out;
    }
    heights->push_back(result->Height());
    out.insert(out.end(), result->GetPtr(), result->GetPtr() + size_t(result->Height()) * size_t(result->Sync()));
  }
  return out;
}

TEST(EdgeAndMedian, APageInBlocksComesOutAsTheWholePage) {
  MakerLibraries libraries;
  const Image card = SheetGrey(devsim::GenerateSheet(7, 2));
  // Specks for the median to take out.
  for (int y = 5; y < card->Height(); y += 37) At(*card, (y * 13) % card->Width(), y) = 0;
  for (bool edge : {true, false}) {
    SDK_DRIVERC d;
    TIP tip;
    GreyRecord(tip, *card);
    tip.lScannerState = int32_t(kMedianBit | kEdgeOptionsBit);
    tip.lFilterEdgeEmphasisIntensity = 4;
    Image whole = card->Clone();
    std::memcpy(whole->GetPtr(), card->GetPtr(), card->Size());
    whole = edge ? d.FltEdge(std::move(whole), &tip, kWhole, nullptr) : d.FltMedian(std::move(whole), &tip, kWhole, nullptr);
    ASSERT_TRUE(whole);
    // If the step left the page alone, whole and pieces would be equal for no good reason.
    ASSERT_NE(std::memcmp(whole->GetPtr(), card->GetPtr(), card->Size()), 0) << "the filter changed the page";
    std::vector<int> heights;
    // The same driver has just done the whole page, so the first block's flag also has to start
    // the step's kept object afresh.
    const std::vector<uint8_t> pieces = InBlocks(d, tip, *card, 100, edge, &heights);
    // With three or more blocks the first, the second and the last are different ones, which the
    // three height checks below rely on.
    ASSERT_GE(heights.size(), 3u);
    // A card of 250 lines would go in as 100, 100 and 50 and come out as 99, 100 and 51: each
    // block passes the line it holds on to the next, and the sum stays 250.
    const int lastLines = card->Height() - 100 * int(heights.size() - 1);
    EXPECT_EQ(heights.front(), 99) << "the first block holds its last line back";
    EXPECT_EQ(heights[1], 100) << "a middle block gives as many lines as it takes";
    EXPECT_EQ(heights.back(), lastLines + 1) << "the last block brings the held line";
    ASSERT_EQ(pieces.size(), whole->Size()) << (edge ? "edge" : "median");
    EXPECT_TRUE(pieces == std::vector<uint8_t>(whole->GetPtr(), whole->GetPtr() + whole->Size()))
        << (edge ? "edge" : "median");
  }
}

// Where a step keeps its per-page object.
TovCFilter* Object(SDK_DRIVERC& d, FilterObjectEntry entry) { return d.Members()->m_FilterObjects[1][entry].get(); }

TEST(EdgeAndMedian, RunWhenTheirSwitchesSay) {
  MakerLibraries libraries;
  auto key = std::make_unique<CRegistryKey>();
  ASSERT_EQ(key->Create(platform::Hive::CurrentUser, "Software\\Torvi Electronics Inc.\\EdgeStepsTest\\General"), 0);
  struct Case {
    const char* name;
    uint32_t state;
    uint32_t edgeCancel, median;  // the DWORDs
    int32_t level;
    bool edgeRuns, medianRuns;
  } cases[] = {
      {"defaults", 0, 0, 0, 3, true, false},
      {"Edge Cancel", 0, 1, 0, 3, false, false},
      {"bit 26", kEdgeOffBit, 0, 0, 3, false, false},
      {"no level", 0, 0, 0, 0, false, false},
      {"median bit 17", kMedianBit, 0, 0, 3, true, true},
      {"Median DWORD", 0, 0, 1, 3, true, true},
      {"median without edge", kMedianBit | kEdgeOffBit, 0, 0, 3, false, true},
  };
  for (const Case& c : cases) {
    key->WriteDword("Edge Cancel", c.edgeCancel);
    key->WriteDword("Median", c.median);
    SDK_DRIVERC d;
    // The driver opens the same key through an object of its own, so the DWORDs written above are
    // what its switches read.
    d.Members()->m_pDebugKey = std::make_unique<CRegistryKey>();
    ASSERT_EQ(d.Members()->m_pDebugKey->Create(platform::Hive::CurrentUser,
                                               "Software\\Torvi Electronics Inc.\\EdgeStepsTest\\General"),
              0);
    Image page = Grey(8, 6, 200);
    At(*page, 4, 3) = 40;  // a speck: emphasis deepens it, the median takes it out
    TIP tip;
    GreyRecord(tip, *page);
    tip.lScannerState = int32_t(c.state);
    tip.lFilterEdgeEmphasisIntensity = c.level;
    page = d.FltEdge(std::move(page), &tip, kWhole, nullptr);
    ASSERT_TRUE(page) << c.name;
    // Each run is checked twice, by the object the step left behind and by the pixel it changed.
    EXPECT_EQ(Object(d, kFilterEdge) != nullptr, c.edgeRuns) << c.name;
    EXPECT_EQ(At(*page, 4, 3) < 40, c.edgeRuns) << c.name;
    page = d.FltMedian(std::move(page), &tip, kWhole, nullptr);
    ASSERT_TRUE(page) << c.name;
    EXPECT_EQ(Object(d, kFilterMedian) != nullptr, c.medianRuns) << c.name;
    // Not an exact 200, since the emphasis may have lifted the paper around the speck before the
    // median chose among it.
    EXPECT_EQ(At(*page, 4, 3) >= 200, c.medianRuns) << c.name;
  }
  // The key stays in the registry after the test, so the switches are put back to off.
  key->WriteDword("Edge Cancel", 0);
  key->WriteDword("Median", 0);
}

TEST(EdgeAndMedian, WrappersHandTheLibraryTheirWords) {
  MakerLibraries libraries;
  // The low byte of the word is the level. Bit 14 adds 0x0400, and 0x0800 comes on top only when
  // the output keeps 8 bits: 3 + 0x0400 + 0x0800 = 0x0C03.
  struct Case {
    uint32_t state;
    int32_t trueBits;
    int32_t word;
  } cases[] = {
      {0, 8, 3},
      {kEdgeOptionsBit, 1, 0x0403},
      {kEdgeOptionsBit, 8, 0x0C03},
  };
  for (const Case& c : cases) {
    SDK_DRIVERC d;
    Image page = Grey(8, 4, 100);
    TIP tip;
    GreyRecord(tip, *page);
    tip.lScannerState = int32_t(c.state);
    tip.lTrueBitsPerSample = c.trueBits;
    tip.lFilterEdgeEmphasisIntensity = 3;
    // The step builds its wrapper only when it runs, so it has to go through once before the block
    // can be looked at.
    ASSERT_TRUE(d.FltEdge(std::move(page), &tip, kWhole, nullptr));
    auto* edge = dynamic_cast<CEdge*>(Object(d, kFilterEdge));
    ASSERT_TRUE(edge);
    EXPECT_EQ(edge->Block()[0], 16);
    EXPECT_EQ(edge->Block()[1], c.word) << c.state << " " << c.trueBits;
  }
  CMedian median(1);
  EXPECT_STREQ(median.ClassName(), "CMedian");
  EXPECT_TRUE(median.IsAvailable());
  EXPECT_EQ(median.Block()[0], 16);
  EXPECT_EQ(median.Block()[1], 0);
  // The position value is block word 2, and a page's start clears it.
  EXPECT_EQ(median.SetPosition(7), 7);
  EXPECT_EQ(median.Block()[2], 7);
  EXPECT_EQ(median.AdvancePosition(2), 9);
  Image bw = std::make_unique<CImageInfo>();
  bw->CreateImage(16, 2, 1, 1, kLineInterleaved);
  CImageInfo view(*bw);
  // The position stood at 9 from the two calls above; starting a page sets it back to 0.
  EXPECT_EQ(median.Start(&view, bw.get()), 0);
  EXPECT_EQ(median.GetPosition(), 0) << "a bilevel page leaves the library nothing to hold";
  // The library's filters hold one line back; no other count is served.
  try {
    CEdge edge(3, 2);
    ADD_FAILURE() << "two held lines";
  } catch (int code) {
    EXPECT_EQ(code, PIX_ERR_SOFTWARE);
  }
}

TEST(EdgeAndMedian, BilevelPagesPassAndBlocksDoNotGrow) {
  MakerLibraries libraries;
  SDK_DRIVERC d;
  TIP tip;
  Image bw = std::make_unique<CImageInfo>();
  bw->CreateImage(16, 4, 1, 1, kLineInterleaved);
  std::memset(bw->GetPtr(), 0x5A, bw->Size());
  GreyRecord(tip, *bw);
  tip.lTrueBitsPerSample = 1;
  tip.lScannerState = int32_t(kMedianBit);
  tip.lFilterEdgeEmphasisIntensity = 3;
  // A bilevel block has no line held back, so first, middle and last all keep their 4 lines, where
  // grey ones come out one shorter at the start and one longer at the end.
  for (int flags : {kFirst, 0, kLast}) {
    Image block = bw->Clone();
    std::memcpy(block->GetPtr(), bw->GetPtr(), bw->Size());
    block = d.FltMedian(d.FltEdge(std::move(block), &tip, flags, nullptr), &tip, flags, nullptr);
    ASSERT_TRUE(block) << flags;
    EXPECT_EQ(block->Height(), 4) << flags;
    EXPECT_EQ(block->Bps(), 1) << flags;
    EXPECT_EQ(std::memcmp(block->GetPtr(), bw->GetPtr(), bw->Size()), 0) << flags;
  }
}

TEST(EdgeAndMedian, FailuresGiveNoPageAndNoCrash) {
  struct Case {
    const char* name;
    void (*spoil)(CImageInfo&);
  } cases[] = {
      {"zero width", [](CImageInfo& i) { i.GetDescriptor()->lWidth = 0; }},
      {"lines beyond the data", [](CImageInfo& i) { i.GetDescriptor()->lHeight += 5; }},
      {"short lines", [](CImageInfo& i) { i.GetDescriptor()->lSync = 2; }},
      {"no pixels", [](CImageInfo& i) { i.CreateOverData(16, 16, 4, 8, 1, kLineInterleaved, nullptr, 64); }},
  };
  MakerLibraries libraries;
  for (const Case& c : cases) {
    for (bool edge : {true, false}) {
      SDK_DRIVERC d;
      Image page = Grey(16, 4, 100);
      TIP tip;
      GreyRecord(tip, *page);
      tip.lScannerState = int32_t(kMedianBit);
      tip.lFilterEdgeEmphasisIntensity = 3;
      // Done after the record was filled, so the record still describes the good page and only the
      // image itself is wrong.
      c.spoil(*page);
      Image out = edge ? d.FltEdge(std::move(page), &tip, kWhole, nullptr) : d.FltMedian(std::move(page), &tip, kWhole, nullptr);
      EXPECT_FALSE(out) << c.name << (edge ? " edge" : " median");
    }
  }
  // A middle block without a first: the library has no page to go on with.
  SDK_DRIVERC d;
  TIP tip;
  Image page = Grey(16, 4, 100);
  GreyRecord(tip, *page);
  tip.lFilterEdgeEmphasisIntensity = 3;
  // Puts an object where the step looks for it, as if a page were under way, although no first
  // block ever started the library. Flags 0 then ask it to go on.
  d.Members()->m_FilterObjects[1][kFilterEdge].reset(new CEdge(3, 1));
  EXPECT_FALSE(d.FltEdge(std::move(page), &tip, 0, nullptr));
}

TEST(EdgeAndMedian, MissingLibraryFailsThePage) {
  // A tree with nothing planted in it, so the edge step cannot find its library. The driver turns
  // that into a null page and one message box instead of letting an error out.
  libtest::StagedTree empty;
  ui::ClearMessageBoxes();
  SDK_DRIVERC d;
  TIP tip;
  Image page = Grey(16, 4, 100);
  GreyRecord(tip, *page);
  tip.lFilterEdgeEmphasisIntensity = 3;
  EXPECT_FALSE(d.FltEdge(std::move(page), &tip, kWhole, nullptr));
  ASSERT_EQ(ui::ShownMessageBoxes().size(), 1u);
  // rfind with position 0 can only match at the start, so this tests the beginning of the text and
  // leaves the rest open.
  EXPECT_EQ(ui::ShownMessageBoxes()[0].text.rfind("A required .DLL file, ZERUD.DLL, was not found.", 0), 0u);
  ui::ClearMessageBoxes();
}

}  // namespace
