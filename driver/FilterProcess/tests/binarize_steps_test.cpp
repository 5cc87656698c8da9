// The binarisation steps and the wrappers they drive: each binariser on a
// sheet of the emulator's generator, the choice of binariser, polarity,
// the 1-bit filters and the dot eraser on small fixtures, the pieces of a
// page against the whole, and the failures of missing libraries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FilterProcess/BinaryLibraries.h"
#include "FilterProcess/FilterObjects.h"
#include "FilterProcess/FilterRecord.h"
#include "core/PixProfile.h"
#include "core/SDK_DRIVERC.h"
#include "devsim/sheet.h"
#include "filter_test_pages.h"
#include "kit/pixerr.h"
#include "ui/messagebox.h"
#include "ui/window.h"

namespace {

using filtertest::Grey;
using filtertest::Image;
using filtertest::MakerLibraries;
using filtertest::SheetGrey;

using filtertest::kFirst;
using filtertest::kLast;
using filtertest::kWhole;

// Pixels are packed with the leftmost in the top bit and rows lie Sync() bytes apart, so x = 10 is
// read from byte 1 with a shift of 5. The raw bit comes back whatever the polarity flag says, and
// x and y are not checked against the page.
bool Bit(const CImageInfo& image, int x, int y) {
  const uint8_t* row = image.GetPtr() + size_t(y) * size_t(image.Sync());
  return (row[x >> 3] >> (7 - (x & 7))) & 1;
}

// Uses the same packing as Bit: x = 10 gives the mask 0x20 in byte 1, and the other seven pixels
// of that byte keep their values.
void SetBit(CImageInfo& image, int x, int y, bool on) {
  uint8_t* row = image.GetPtr() + size_t(y) * size_t(image.Sync());
  const uint8_t mask = uint8_t(0x80 >> (x & 7));
  row[x >> 3] = on ? row[x >> 3] | mask : row[x >> 3] & ~mask;
}

// A 1-bit picture from rows of '#' (ink) and '.', ink as set bits
// (negative), at 300 dpi.
Image Picture(const std::vector<std::string>& rows) {
  auto image = std::make_unique<CImageInfo>();
  // The first row sets the width, so there must be at least one row and none may be longer than
  // the first; SetBit would write past the line's pixels otherwise.
  image->CreateImage(int32_t(rows[0].size()), int32_t(rows.size()), 1, 1, kLineInterleaved);
  std::memset(image->GetPtr(), 0, image->Size());
  image->SetResolution(300, 300);
  image->SetPolarityFlag(true);
  for (size_t y = 0; y < rows.size(); ++y)
    for (size_t x = 0; x < rows[y].size(); ++x) SetBit(*image, int(x), int(y), rows[y][x] == '#');
  return image;
}

// A pixel is ink where its bit equals the polarity flag, so '#' means ink for both ways of storing
// a page: a set bit with the flag on, a clear bit with it off. Expected pictures can therefore be
// compared without looking at the flag.
std::vector<std::string> Rows(const CImageInfo& image) {
  std::vector<std::string> rows;
  for (int y = 0; y < image.Height(); ++y) {
    std::string row;
    for (int x = 0; x < image.Width(); ++x) row += Bit(image, x, y) == image.Polarity() ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

// A record for a grey page of that size that is to leave the chain bilevel.
void BilevelRecord(TIP& tip, const CImageInfo& page) {
  // The plain, true and scaled sizes are all the page's own, and the percentages below are 1/1, so
  // the record asks for no change of size.
  tip.lImageWidth = tip.lTrueImageWidth = tip.lAddScaleWidth = page.Width();
  tip.lImageLength = tip.lTrueImageLength = tip.lAddScaleLength = page.Height();
  tip.lBitsPerSample = 8;
  tip.lSamplesPerPixel = tip.lTrueSamplesPerPixel = 1;
  tip.lTrueBitsPerSample = 1;
  // A positive page of 8-bit samples, as the page flow records every page.
  tip.lUsedBitsPerSample = 8;
  tip.lImaneNegaPosiPolarity = tip.lNegaPosiJudge = 1;
  tip.XResolution = tip.YResolution = {page.XResolution(), 1};
  tip.ratImageWidthPercentage = tip.ratImageLengthPercentage = {1, 1};
  tip.lCompression = kCompressionNone;
}

// The share of pixels where the bilevel page (ink set) agrees with the
// grey page cut at mid level, at the best shift of up to 3 pixels.
double Agreement(const CImageInfo& bilevel, const CImageInfo& grey) {
  // The border of `reach` pixels left out of the comparison keeps every shifted read inside the
  // page. The grey page must be more than 6 pixels wide and high, or nothing is counted and the
  // share is 0/0; the bilevel page must be at least as large as the grey one.
  const int w = grey.Width(), h = grey.Height(), reach = 3;
  std::vector<uint8_t> ink(size_t(w) * size_t(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) ink[size_t(y) * size_t(w) + size_t(x)] = Bit(bilevel, x, y);
  // Compares grey pixel (x, y) with bilevel pixel (x + dx, y + dy) on every step-th line. A grey
  // value below 128 counts as ink, so the bilevel page must store ink as set bits.
  auto agree = [&](int dx, int dy, int step) {
    size_t same = 0, all = 0;
    for (int y = reach; y < h - reach; y += step) {
      const uint8_t* g = grey.GetPtr() + size_t(y) * size_t(grey.Sync());
      const uint8_t* b = ink.data() + size_t(y + dy) * size_t(w) + dx;
      for (int x = reach; x < w - reach; ++x, ++all) same += (g[x] < 128) == (b[x] != 0);
    }
    return double(same) / double(all);
  };
  int bestX = 0, bestY = 0;
  double best = -1;
  // All 49 shifts are tried on every eighth line to save time; the winner alone is then measured
  // on every line, and that is the share returned. On a tie the shift found first stays.
  for (int dy = -reach; dy <= reach; ++dy)
    for (int dx = -reach; dx <= reach; ++dx)
      if (const double a = agree(dx, dy, 8); a > best) best = a, bestX = dx, bestY = dy;
  return agree(bestX, bestY, 1);
}

// The rectangle is half open, x1 and y1 excluded, and an empty one gives 0 instead of a division
// by zero. Set bits count as ink whatever the polarity flag says, so callers check the flag first.
double InkShare(const CImageInfo& bilevel, int x0, int y0, int x1, int y1) {
  size_t ink = 0, all = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x, ++all) ink += Bit(bilevel, x, y);
  return all ? double(ink) / double(all) : 0;
}

using filtertest::Px;

// The state and text mode that go into the record, and the class name the driver's binariser
// object must then report.
struct BinariserCase {
  const char* name;
  uint32_t state;
  int32_t mode;
  const char* className;
};

// PiecesOfAPageComeOutAsTheWholePage takes entries 0 and 3 by index, so a new entry belongs at the
// end. The last entry has no state bit set and so reaches the fixed slice, while the other three
// differ in their text mode alone.
const BinariserCase kBinarisers[] = {
    {"lmvlib32", kStateTextEnhanced, 0, "CLmvx"},
    {"Tabvox_Ex", kStateTextEnhanced, 1, "CTabvoxEx"},
    {"adaptive", kStateTextEnhanced, 3, "CBinalise"},
    {"fixed slice", 0, 0, "CBinalise"},
};

TEST(Binarisers, EachKeepsEveryTextBlockAndLeavesCleanPaper) {
  MakerLibraries libraries;
  const devsim::Sheet sheet = devsim::GenerateSheet(7, 0);
  const Image grey = SheetGrey(sheet);
  for (const BinariserCase& c : kBinarisers) {
    // A new driver for each entry, so the binariser object checked below was chosen from this
    // record and not left by the entry before.
    SDK_DRIVERC d;
    TIP tip;
    BilevelRecord(tip, *grey);
    tip.lScannerState = c.state;
    tip.lTextEnhancedMode = c.mode;
    d.BeginFilterProcess(&tip);
    auto page = std::make_unique<CImageInfo>(*grey);  // a view: the step deletes it
    Image out = d.PageFilterProcess(std::move(page), &tip, nullptr, nullptr);
    ASSERT_TRUE(out) << c.name;
    EXPECT_STREQ(d.Members()->m_FilterObjects[1][kFilterBinarizer]->ClassName(), c.className);
    d.EndFilterProcess();
    // This must stop the test on failure: Agreement and InkShare read the page as one bit per
    // pixel.
    ASSERT_EQ(out->Bpp(), 1) << c.name;
    EXPECT_TRUE(out->Polarity()) << c.name << ": white is zero, ink set";
    // Up to 3 pixels in 100 may differ from a plain cut at mid level, since the adaptive
    // binarisers decide edges in their own way.
    EXPECT_GE(Agreement(*out, *grey), 0.97) << c.name;
    // The sheet's truth gives the blocks in millimetres and Px turns them into pixels. A text
    // block lost by a binariser would hardly move the share for the whole page, so each block has
    // to show more than 15% ink by itself.
    for (const devsim::ContentBlock& b : sheet.truth.front) {
      if (b.kind != "text") continue;
      EXPECT_GT(InkShare(*out, Px(b.x), Px(b.y), Px(b.x + b.width), Px(b.y + b.height)), 0.15)
          << c.name << ": text at " << b.y << " mm";
    }
    // The margins are paper.
    EXPECT_EQ(InkShare(*out, 0, 0, out->Width(), Px(14)), 0.0) << c.name;
    // The expected share is exactly 0, so a single set bit in the 14 mm band fails the entry.
    EXPECT_EQ(InkShare(*out, 0, 0, Px(14), out->Height()), 0.0) << c.name;
    EXPECT_EQ(InkShare(*out, out->Width() - Px(14), 0, out->Width(), out->Height()), 0.0) << c.name;
  }
}

TEST(Binarisers, PiecesOfAPageComeOutAsTheWholePage) {
  MakerLibraries libraries;
  const Image grey = SheetGrey(devsim::GenerateSheet(7, 2));  // a card
  // One binariser that keeps a job open across calls and one that cuts each pixel at a fixed
  // value.
  for (const BinariserCase& c : {kBinarisers[0], kBinarisers[3]}) {
    SDK_DRIVERC d;
    TIP tip;
    BilevelRecord(tip, *grey);
    tip.lScannerState = c.state;
    d.BeginFilterProcess(&tip);
    // The same driver makes the whole page first and the pieces afterwards, so the whole-page call
    // must leave nothing behind that changes the first piece.
    Image whole = d.FltBinarize(std::make_unique<CImageInfo>(*grey), &tip, kWhole, nullptr, 0);
    ASSERT_TRUE(whole);
    // Pieces of 100 lines: the fixed slice is exact piece by piece; the
    // adaptive one sees less of the page at the seams.
    size_t same = 0, all = 0;
    for (int first = 0; first < grey->Height(); first += 100) {
      // The last piece takes what is left: a page of 250 lines would give 100, 100 and 50.
      const int lines = std::min(100, grey->Height() - first);
      auto piece = std::make_unique<CImageInfo>();
      // The piece is laid over the grey page's own memory without a copy, so it needs that page's
      // line distance, and `grey` must outlive it.
      piece->CreateOverData(grey->Width(), grey->Sync(), lines, 8, 1, kLineInterleaved,
                            grey->GetPtr() + size_t(first) * size_t(grey->Sync()),
                            uint32_t(lines) * uint32_t(grey->Sync()));
      // A page of 100 lines or fewer would carry both flags in its one piece; a piece in the
      // middle carries neither.
      const int flags = (first == 0 ? kFirst : 0) | (first + lines >= grey->Height() ? kLast : 0);
      Image out = d.FltBinarize(std::move(piece), &tip, flags, nullptr, 0);
      ASSERT_TRUE(out);
      // Of the two entries used here, the one with a state set is the lmvlib32 one, the only one
      // with a job to look at.
      if (c.state) {
        auto* lmvx = dynamic_cast<CLmvx*>(d.Members()->m_FilterObjects[1][kFilterBinarizer].get());
        ASSERT_TRUE(lmvx);
        EXPECT_EQ(lmvx->IsStarted(), !(flags & kLast)) << "a job from the first piece to the last";
      }
      // Line y of the answer is held against line first + y of the whole page, so each call must
      // return its own lines at once and not hold some back for the next.
      for (int y = 0; y < lines; ++y)
        for (int x = 0; x < grey->Width(); ++x, ++all) same += Bit(*out, x, y) == Bit(*whole, x, first + y);
    }
    d.EndFilterProcess();
    // Equal counts divide to exactly 1.0, so for the fixed slice a single differing pixel fails.
    EXPECT_GE(double(same) / double(all), c.state ? 0.98 : 1.0) << c.name;
  }
}

TEST(Binarisers, ChoiceAndParametersFollowTheRecord) {
  MakerLibraries libraries;
  // Without state bits the slice is 255 less the brightness, 255 - 200 = 55, but a brightness of 0
  // gives 127 and not 255. Bits 12 and 14 put 128 in place of the brightness. In text mode 3 a
  // brightness and contrast of 0 give 128 and 4, while values such as 90 and 6 go through as they
  // are.
  struct Case {
    const char* name;
    uint32_t state;
    int32_t mode, teBrightness, teContrast, brightness;
    int32_t type, slice, slice2;  // the CBinalise block's words 1 to 3
  } cases[] = {
      {"brightness 200", 0, 0, 0, 0, 200, 0, 55, 55},
      {"brightness 0", 0, 0, 0, 0, 0, 0, 127, 127},
      {"error diffusion", 1u << 12, 0, 0, 0, 200, 1, 128, 128},
      {"fixed slice tag", 1u << 14, 0, 0, 0, 200, 0, 128, 128},
      {"adaptive defaults", kStateTextEnhanced, 3, 0, 0, 200, 8, 128, 4},
      {"adaptive given", kStateTextEnhanced, 3, 90, 6, 200, 8, 90, 6},
  };
  Image grey = Grey(4, 2, 200);
  for (const Case& c : cases) {
    SDK_DRIVERC d;
    TIP tip;
    BilevelRecord(tip, *grey);
    tip.lScannerState = c.state;
    tip.lTextEnhancedMode = c.mode;
    tip.lTextEnhancedBrightness = c.teBrightness;
    tip.lTextEnhancedContrast = c.teContrast;
    tip.lBrightness = c.brightness;
    d.BeginFilterProcess(&tip);
    ASSERT_TRUE(d.FltBinarize(grey->Clone(), &tip, kWhole, nullptr, 0)) << c.name;
    // The cast also checks the choice: another binariser class in this place gives null and fails
    // the case.
    auto* binalise = dynamic_cast<CBinalise*>(d.Members()->m_FilterObjects[1][kFilterBinarizer].get());
    ASSERT_TRUE(binalise) << c.name;
    EXPECT_EQ(binalise->Block()[0], 24) << c.name;
    EXPECT_EQ(binalise->Block()[1], c.type) << c.name;
    EXPECT_EQ(binalise->Block()[2], c.slice) << c.name;
    EXPECT_EQ(binalise->Block()[3], c.slice2) << c.name;
    d.EndFilterProcess();
  }
}

TEST(Binarisers, LmvxTakesTheDriversJobParametersAndHidesTheLibrarysIcon) {
  MakerLibraries libraries;
  // Stands for the library's icon window, under the title the wrapper knows it by. It has to exist
  // before the first binarising call, which is expected to hide it.
  const ui::WindowId icon = ui::CreateWindow(0, {ui::ControlKind::Window, 0, CLmvx::kIconTitle, {}, true});
  SDK_DRIVERC d;
  TIP tip;
  const Image grey = Grey(8, 2, 200);
  BilevelRecord(tip, *grey);
  tip.lScannerState = kStateTextEnhanced;
  d.BeginFilterProcess(&tip);
  // kFirst without kLast leaves the job open, so its state and its parameters can still be looked
  // at below.
  ASSERT_TRUE(d.FltBinarize(grey->Clone(), &tip, kFirst, nullptr, 0));
  EXPECT_FALSE(ui::IsShown(icon));
  auto* lmvx = dynamic_cast<CLmvx*>(d.Members()->m_FilterObjects[1][kFilterBinarizer].get());
  ASSERT_TRUE(lmvx);
  EXPECT_TRUE(lmvx->IsStarted());
  const BinarizeDefaultsRecord& record = *lmvx->Parameters();
  EXPECT_EQ(std::vector<int32_t>(record.values1, record.values1 + 6), (std::vector<int32_t>{8, 1, 1, 1, 1, 0}));
  // Comparing floats for equality works here because both sides should hold the same literals,
  // with no arithmetic between.
  EXPECT_EQ(std::vector<float>(record.floats, record.floats + 3), (std::vector<float>{0.1f, 1.5f, 21.0f}));
  EXPECT_EQ(std::vector<int32_t>(record.values2, record.values2 + 4), (std::vector<int32_t>{245, 25, 64, 64}));
  d.EndFilterProcess();
  ui::DestroyWindow(icon);
}

// The stored bit and the flag have to change together: black is a set bit with the flag on for 0,
// and a clear bit with the flag off for 1, so it reads as ink both times.
TEST(Binarisers, PolarityFollowsThePhotometricInterpretation) {
  MakerLibraries libraries;
  Image grey = Grey(8, 2, 0);  // black
  for (int32_t photometric : {0, 1}) {
    SDK_DRIVERC d;
    TIP tip;
    BilevelRecord(tip, *grey);
    tip.lPhotometricInterpretation = photometric;
    d.BeginFilterProcess(&tip);
    Image out = d.FltBinarize(grey->Clone(), &tip, kWhole, nullptr, 0);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->Polarity(), photometric == 0);
    EXPECT_EQ(Bit(*out, 0, 0), photometric == 0) << "black is set when white is zero";
    d.EndFilterProcess();
  }
  // A bilevel page from the device with white zero and its flag clear is
  // turned round.
  SDK_DRIVERC d;
  TIP tip;
  Image bw = Picture({"#......."});
  bw->SetPolarityFlag(false);
  BilevelRecord(tip, *bw);
  Image out = d.FltBinarize(std::move(bw), &tip, kWhole, nullptr, 0);
  EXPECT_TRUE(out->Polarity());
  // The pixel went in as a set bit and is now clear, so the bits were inverted along with the
  // flag.
  EXPECT_FALSE(Bit(*out, 0, 0));
}

TEST(Binarisers, UnknownTextModeAndMissingLibraryFailThePage) {
  {
    // The inner block ends the life of these libraries before the second half sets up its own
    // without any.
    MakerLibraries libraries;
    SDK_DRIVERC d;
    TIP tip;
    Image grey = Grey(4, 1, 255);
    BilevelRecord(tip, *grey);
    tip.lScannerState = kStateTextEnhanced;
    // None of the entries in kBinarisers uses mode 2. The step called directly answers with an
    // empty page, whereas the chain in the second half throws.
    tip.lTextEnhancedMode = 2;
    d.BeginFilterProcess(&tip);
    EXPECT_FALSE(d.FltBinarize(grey->Clone(), &tip, kWhole, nullptr, 0));
    ASSERT_EQ(ui::ShownMessageBoxes().size(), 1u);
    // rfind with position 0 matches at the start alone, so this tests how the message begins and
    // leaves the rest of its text open.
    EXPECT_EQ(ui::ShownMessageBoxes()[0].text.rfind("No Code Here", 0), 0u);
  }
  MakerLibraries libraries(false);
  SDK_DRIVERC d;
  TIP tip;
  Image grey = Grey(4, 1, 255);
  BilevelRecord(tip, *grey);
  tip.lScannerState = kStateTextEnhanced;
  d.BeginFilterProcess(&tip);
  try {
    d.PageFilterProcess(grey->Clone(), &tip, nullptr, nullptr);
    ADD_FAILURE() << "a grey page left as bilevel";
  } catch (int code) {
    EXPECT_EQ(code, PIX_ERR_NOMEM) << "the chain's failure of a step";
  }
  ASSERT_EQ(ui::ShownMessageBoxes().size(), 1u);
  EXPECT_EQ(ui::ShownMessageBoxes()[0].text.rfind("A required .DLL file, lmvlib32.dll, was not found.", 0), 0u);
}

// ------------------------------------------------------------ 1-bit filters

struct FilterRun {
  // These go to lScannerState, lScannerState2 and the driver's m_nGomiEraseMode. With the default
  // values no filter is asked for.
  uint32_t state = 0, state2 = 0;
  long gomiMode = 0;
};

Image RunBinFilter(SDK_DRIVERC& d, const FilterRun& run, Image image, int flags = kWhole,
                   int32_t transparency = 0) {
  TIP tip;
  // Reads the size and resolution from the image, so it has to come before the image is moved into
  // the filter.
  BilevelRecord(tip, *image);
  tip.lScannerState = run.state;
  tip.lScannerState2 = run.state2;
  tip.lTransparencyType = transparency;
  // The erase mode is a member of the driver, not of the record, so it stays set on `d` after the
  // call.
  d.Members()->m_nGomiEraseMode = run.gomiMode;
  tip.nFilterIndex = 1;
  return d.FltBinFilter(std::move(image), &tip, flags, nullptr);
}

TEST(BinFilter, NotchesDustAndThinLinesAsTheirBitsSay) {
  MakerLibraries libraries;
  // A lone dot goes in mode 1, while two joined dots stay; in mode 2 the same bit leaves the lone
  // dot alone. Thin-line growth adds one dot to the right of and one below each ink dot, but none
  // diagonally: a line in column 2 on rows 1 and 2 also gets column 3 on those rows and column 2
  // on row 3.
  struct Case {
    const char* name;
    FilterRun run;
    std::vector<std::string> in, out;
  } cases[] = {
      {"notch filled, burr cut, line end kept", {1u << 9, 0, 0},
       {"..........", ".########.", ".###.####.", ".########.", "....#.....", "..........", "..######.."},
       {"..........", ".########.", ".########.", ".########.", "..........", "..........", "..######.."}},
      {"dust by the filter", {1u << 10, 0, 1},
       {"......", ".#....", "......", "...##.", "......"},
       {"......", "......", "......", "...##.", "......"}},
      {"dust left to the dot eraser", {1u << 10, 0, 2}, {"......", ".#....", "......"},
       {"......", ".#....", "......"}},
      {"thin lines grow", {0, 1u << 2, 0}, {"......", "..#...", "..#...", "......"},
       {"......", "..##..", "..##..", "..#..."}},
  };
  for (const Case& c : cases) {
    SDK_DRIVERC d;
    Image out = RunBinFilter(d, c.run, Picture(c.in));
    ASSERT_TRUE(out) << c.name;
    EXPECT_EQ(Rows(*out), c.out) << c.name;
  }
}

TEST(BinFilter, PiecesGiveTheWholePageAndATransparencyIsTurnedRound) {
  MakerLibraries libraries;
  // The dot on row 3 hangs from the bar on row 2, and the cut into pieces of three lines falls
  // between them. The filter can judge it only with the lines on the other side of the seam.
  const std::vector<std::string> page = {".........", ".###.###.", ".#######.", "....#....", ".#.......",
                                         ".........", "..####...", "..#..#...", "..####..."};
  const FilterRun run{(1u << 9) | (1u << 10), 1u << 2, 1};
  SDK_DRIVERC d;
  const std::vector<std::string> whole = Rows(*RunBinFilter(d, run, Picture(page)));
  std::vector<std::string> pieces;
  for (size_t first = 0; first < page.size(); first += 3) {
    const std::vector<std::string> rows(page.begin() + ptrdiff_t(first), page.begin() + ptrdiff_t(first + 3));
    const int flags = (first == 0 ? kFirst : 0) | (first + 3 == page.size() ? kLast : 0);
    // All pieces go through the same driver with a new record each time, so whatever the filter
    // keeps between pieces has to live in `d`.
    Image out = RunBinFilter(d, run, Picture(rows), flags);
    ASSERT_TRUE(out);
    // Rows are joined however many each piece returns, so the filter may hold lines back at a seam
    // as long as the total comes out right.
    for (const std::string& row : Rows(*out)) pieces.push_back(row);
  }
  EXPECT_EQ(pieces, whole);
  // Without any filter bit, a transparency's page is still turned round.
  Image out = RunBinFilter(d, {}, Picture({"#..."}), kWhole, 1);
  EXPECT_TRUE(out->Polarity());
  // The flag was set before and still is, so the bits themselves were inverted: 1000 became 0111.
  EXPECT_EQ(Rows(*out), std::vector<std::string>{".###"});
}

TEST(IsolateErase, IsolatedSpecksGoTextStays) {
  MakerLibraries libraries;
  // The 2 by 2 speck on rows 3 and 4 and the upright line in column 16 have four dots each, yet
  // the speck goes and the line stays, so the number of dots alone does not decide. The three dots
  // on rows 9 and 10 touch at their corners and go as well.
  const std::vector<std::string> page = {
      "....................", ".#.........######...", "...........######...", "....##.....######...",
      "....##..............", "................#...", "..####..........#...", "..####..........#...",
      "..####..........#...", "..........#.#.......", "...........#........", "...................."};
  const std::vector<std::string> clean = {
      "....................", "...........######...", "...........######...", "...........######...",
      "....................", "................#...", "..####..........#...", "..####..........#...",
      "..####..........#...", "....................", "....................", "...................."};
  auto run = [&](int pieceLines) {
    SDK_DRIVERC d;
    // Set once, as the driver serves all pieces of a run. Mode 2 is the one in which the BinFilter
    // test above expects dust to be left to this eraser.
    d.Members()->m_nGomiEraseMode = 2;
    std::vector<std::string> rows;
    for (size_t first = 0; first < page.size(); first += size_t(pieceLines)) {
      TIP tip;
      tip.lScannerState = 1u << 10;
      tip.nFilterIndex = 1;
      const size_t end = std::min(page.size(), first + size_t(pieceLines));
      const int flags = (first == 0 ? kFirst : 0) | (end == page.size() ? kLast : 0);
      Image out = d.FltIsolateErase(
          Picture({page.begin() + ptrdiff_t(first), page.begin() + ptrdiff_t(end)}), &tip, flags, nullptr);
      // An ASSERT would not compile in a lambda that returns a value, so the check is an EXPECT
      // and the loop is left by hand before the null page is read.
      EXPECT_TRUE(out);
      if (!out) break;
      for (const std::string& row : Rows(*out)) rows.push_back(row);
    }
    return rows;
  };
  EXPECT_EQ(run(12), clean);
  // Twelve lines make pieces of 5, 5 and 2, with the touching dots of rows 9 and 10 on both sides
  // of a seam. Pieces of 2 lines below also split the 2 by 2 speck between rows 3 and 4.
  EXPECT_EQ(run(5), clean);
  EXPECT_EQ(run(2), clean);
}

// ------------------------------------------------------------ failures

TEST(ZerudWrappers, LibraryFailureBecomesTheDriversError) {
  MakerLibraries libraries;
  CBinalise binalise(0, 128, -1);
  Image grey = Grey(4, 1, 255);
  Image bw = Picture({"...."});
  EXPECT_EQ(binalise.Whole(bw.get(), grey.get()), 0);
  // Has no image created in it, which makes the library's call fail; the wrapper turns that into a
  // thrown int.
  CImageInfo noImage;
  try {
    binalise.Whole(bw.get(), &noImage);
    ADD_FAILURE() << "no error";
  } catch (int code) {
    EXPECT_EQ(code, PIX_ERR_SOFTWARE);
  }
  // The next good call is good again.
  EXPECT_EQ(binalise.Whole(bw.get(), grey.get()), 0);
}

TEST(ZerudWrappers, TabvoxAnswerOfOneLeavesTheOutputNegative) {
  MakerLibraries libraries;
  CTabvoxEx tabvox;
  Image grey = Grey(8, 1, 0);
  Image out = Picture({"........"});
  // The flag starts off, so finding it on afterwards shows that the wrapper set it.
  out->SetPolarityFlag(false);
  EXPECT_EQ(tabvox.Whole(out.get(), grey.get()), 1);
  EXPECT_TRUE(out->Polarity());
  EXPECT_TRUE(Bit(*out, 0, 0)) << "black ink set";
  CImageInfo none;
  // Unlike CBinalise above, this wrapper hands a failure back as a negative value and does not
  // throw, so callers have to check the answer.
  EXPECT_LT(tabvox.Whole(&none, grey.get()), 0) << "the library's own failure answer";
}

}  // namespace
