// The chain's steps on their own and together, on the emulator's generated
// sheets: steps that are off leave a piece alone, conversions are exact in
// size, and what the image library does keeps what a page must keep.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/tests/home_fixture.h"
#include "filter_test_support.h"
#include "pipeline/TovZelFilter.h"

namespace filter_steps_test {

using filtertest::Bytes;
using filtertest::MakeRaster;
using filtertest::Pixels;
using filtertest::PlainFilter;
using filtertest::RasterBytes;
using filtertest::Settings;
using filtertest::SheetPiece;
using filtertest::StoreSide;
using filtertest::Window;
using filtertest::WindowSpec;

constexpr double kMmPerInch = 25.4;

// The image library is staged with the tests; a step that cannot load it
// fails, which would tell less than this.
bool ImageLibraryPresent() {
  // The probe lives only for this call and is separate from the filters under test, so a test can
  // ask before it builds its own.
  CTovBinalize probe;
  return probe.Load();
}

// This is a macro because ASSERT_TRUE leaves the function it stands in: written in a test body it
// ends that test, while inside a helper it would end just the helper and let the test run on.
#define REQUIRE_IMAGE_LIBRARY() ASSERT_TRUE(ImageLibraryPresent()) << "the image library is not staged"

// A side at twice its resolution, every pixel four times.
devsim::SheetSide Doubled(const devsim::SheetSide& side) {
  devsim::SheetSide big;
  big.width = side.width * 2;
  big.height = side.height * 2;
  big.dpi = side.dpi * 2;
  // The width is widened to size_t before the multiplication, so the byte count is not worked out
  // in 32 bits.
  big.rgb.resize(size_t{big.width} * big.height * 3);
  for (uint32_t y = 0; y < big.height; ++y) {
    for (uint32_t x = 0; x < big.width; ++x) {
      // Halving both coordinates gives each source pixel a 2 x 2 block: (4,6), (5,6), (4,7) and
      // (5,7) all read source pixel (2,3).
      const uint8_t* p = &side.rgb[(size_t{y / 2} * side.width + x / 2) * 3];
      std::copy(p, p + 3, &big.rgb[(size_t{y} * big.width + x) * 3]);
    }
  }
  return big;
}

// `lines` lines of the side through the filter in pieces, then the empty
// last piece; what came out, joined.
struct PageRun {
  // Goes false when the filter refuses a piece. Tests assert it before they look at the page,
  // which then holds just the pieces joined so far.
  bool ok = true;
  CTovImageRaster page;
  // The line count of each piece after the filter, noted even when the piece came out empty. What
  // the empty last piece brings out is joined to the page but not counted here.
  std::vector<int32_t> pieceLines;
};

// Returns void because the ASSERT macros inside need it, so the outcome goes back through `run`.
// The caller passes a new PageRun for each page, since pieces are appended to what is already
// there.
void RunPage(CTovFilter& filter, const devsim::SheetSide& side, uint32_t lines, uint32_t pieceLines,
             TovSide which, PageRun& run) {
  filter.BeginPage();
  uint32_t first = 0;
  // The loop step changes the kind to MIDLE_IMAGE after the first round, while `first` moves on
  // inside the body. COMPLETE_IMAGE is not used here: even a page that fits in one piece goes as a
  // first piece followed by an empty last one.
  for (int32_t kind = FIRST_IMAGE; first < lines; kind = MIDLE_IMAGE) {
    CTovImageRaster piece;
    // The minimum shortens the final piece to what is left: 700 lines in pieces of 128 give five
    // full pieces and one of 60.
    SheetPiece(piece, side, first, std::min(pieceLines, lines - first));
    first += pieceLines;
    if (!filter.Filter(piece, kind, which)) {
      run.ok = false;
      return;
    }
    run.pieceLines.push_back(piece.ImageInfo().lines);
    // An empty piece is no failure, as a step may hold lines back or cut them away. Such a piece
    // adds nothing to the page.
    if (piece.GetSize() != 0) {
      ASSERT_TRUE(run.page.PutContent(piece));
    }
  }
  // A step that held lines back can hand them out with this piece, so although it goes in empty
  // its output belongs at the end of the page.
  CTovImageRaster last;
  if (!filter.Filter(last, LAST_IMAGE, which)) {
    run.ok = false;
    return;
  }
  if (last.GetSize() != 0) {
    ASSERT_TRUE(run.page.PutContent(last));
  }
}

class FilterStepsTest : public OwnHomeTest {
 protected:
  // GoogleTest builds a new fixture for each test, so changes here do not reach other tests. They
  // do last from one loop round to the next within a test, which is why some tests use a local
  // store instead.
  Settings settings;
};

TEST_F(FilterStepsTest, StepsThatAreOffPassEveryPieceOnUnchanged) {
  const devsim::Sheet sheet = devsim::GenerateSheet(7, 0);
  const uint32_t lines = 700;
  const struct {
    const char* name;
    // False runs the plain filter, true the model filter. The plain case must come first: the page
    // field and the registry switches set for the second case are not taken back.
    bool model;
  } cases[] = {{"nothing asked for", false}, {"edge and gamma cancelled in the registry", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both parties get the same window, so there is no resolution or colour conversion to do. At
    // 300 dpi a pixel is 4 window units, so 700 lines become a length of 2800.
    settings.SetWindows(SCANNER, Window(300, sheet.front.width, lines));
    settings.SetWindows(DRIVER, Window(300, sheet.front.width, lines));
    if (c.model) {
      // Edge emphasis is really asked for here, so that the switch below has something to cancel.
      // With the field at zero the case would pass without testing the switch.
      settings.SetPageField(settings.s.m_FilterControl, CTovDefineScanModeData::EdgeEmphasisIntensity, 3);
      filtertest::SetFilterSwitch("CancelEdge", 1);
      filtertest::SetFilterSwitch("CancelGamma", 1);
    }
    std::unique_ptr<CTovFilter> filter;
    if (c.model) {
      filter = std::make_unique<CTovZelFilter>(settings.s);
    } else {
      filter = std::make_unique<PlainFilter>(settings.s);
    }
    PageRun run;
    RunPage(*filter, sheet.front, lines, 128, FRONT, run);
    ASSERT_TRUE(run.ok);
    // The counts show that no step held lines back: 5 x 128 = 640, and the last 60 arrive in their
    // own piece. Comparing the joined page alone would not reveal lines that moved between pieces.
    EXPECT_EQ(run.pieceLines, (std::vector<int32_t>{128, 128, 128, 128, 128, 60}));
    const Bytes expected(sheet.front.rgb.begin(), sheet.front.rgb.begin() + size_t{lines} * sheet.front.width * 3);
    EXPECT_TRUE(RasterBytes(run.page) == expected);
  }
}

TEST_F(FilterStepsTest, SimpleDropOutAndEmphasisMakeGreyFromOneColour) {
  const struct {
    const char* name;
    uint32_t dropOut, emphasis;
    TovSide side;
    // The pixel is (10, 200, 30). Drop-out expects the named channel itself, so green gives 200.
    // Emphasis expects the mean of the other two: (10 + 30) / 2 = 20 for green and (10 + 200) / 2
    // = 105 for blue. An unknown drop-out code gives 0.
    uint8_t expected;
  } cases[] = {
      {"drop green", 2, 0, FRONT, 200},  {"emphasise green", 0, 2, FRONT, 20},
      {"drop red on the back", 1, 0, BACK, 10}, {"drop blue", 3, 0, FRONT, 30},
      {"unknown drop-out colour", 7, 0, FRONT, 0}, {"emphasise blue", 0, 3, BACK, 105},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new store for each case, so that a colour chosen for one side does not linger into the
    // next case.
    Settings local;
    const bool front = c.side == FRONT;
    // Just the field of the side under test is set, so a step that read the other side's field
    // would find no colour there and leave the pixels as they were.
    local.SetPageField(local.s.m_FilterControl,
                       front ? CTovDefineScanModeData::FrontDropOutColor : CTovDefineScanModeData::BackDropOutColor,
                       c.dropOut);
    local.SetPageField(local.s.m_FilterControl,
                       front ? CTovDefineScanModeData::FrontEmphasisColor : CTovDefineScanModeData::BackEmphasisColor,
                       c.emphasis);
    PlainFilter filter(local.s);
    CTovImageRaster piece;
    const Bytes pixels = Pixels(6, 10, 200, 30);
    MakeRaster(piece, 3, 2, 3, 300, pixels.data());
    // Both steps run in each case although one of them has colour 0, which also shows that the
    // idle one leaves the piece alone.
    ASSERT_TRUE(filter.DropOutColor(piece, FIRST_IMAGE, SCANNER, DRIVER, c.side));
    ASSERT_TRUE(filter.EmphasisColor(piece, FIRST_IMAGE, SCANNER, DRIVER, c.side));
    // Six pixels of three samples are 18 bytes, so the grey value is written into all three
    // channels and the piece keeps its colour layout. The parentheses matter: braces would make a
    // vector of two elements.
    EXPECT_EQ(RasterBytes(piece), Bytes(18, c.expected));
  }
}

TEST_F(FilterStepsTest, ColourBecomesGreyOnlyForGreyAndBilevelTargets) {
  const Bytes pixels = {255, 255, 255, 10, 200, 30, 0, 0, 0};
  const struct {
    uint32_t composition, bits;
    bool grey;
  } cases[] = {{2, 8, true}, {0, 1, true}, {5, 8, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.composition);
    settings.SetWindows(DRIVER, Window(300, 3, 1, c.composition, c.bits));
    PlainFilter filter(settings.s);
    CTovImageRaster piece;
    MakeRaster(piece, 3, 1, 3, 300, pixels.data());
    ASSERT_TRUE(filter.ColorToGray(piece, FIRST_IMAGE, SCANNER, DRIVER, FRONT));
    if (c.grey) {
      // The usual luma weights 0.299, 0.587 and 0.114 turn (10, 200, 30) into 123.81, and the
      // fraction is dropped. A plain mean would give 80, so this value tells the two apart.
      EXPECT_EQ(RasterBytes(piece), (Bytes{255, 123, 0}));
      // Three pixels of one sample take three bytes: the line shrinks from nine bytes and gets no
      // padding.
      EXPECT_EQ(piece.ImageInfo().bytesPerLine, 3);
      EXPECT_EQ(piece.ImageInfo().samplesPerPixel, 1);
    } else {
      // For a colour target the step still succeeds; having nothing to do is not an error.
      EXPECT_EQ(RasterBytes(piece), pixels);
    }
  }
  // Three plane rows per line cannot be read as pixels here.
  settings.SetWindows(DRIVER, Window(300, 3, 1, 2, 8));
  // The driver asks for grey again, so the step has a conversion to make and cannot get past the
  // plane order by being idle.
  PlainFilter filter(settings.s);
  CTovImageRaster planes;
  MakeRaster(planes, 3, 1, 3, 300, pixels.data());
  planes.ImageInfo().planeOrder = kLineSequential;
  // In this order a row holds one sample for each of the three pixels, so the row length is 3 and
  // not 9. The fields agree with each other, and the refusal is down to the order.
  planes.ImageInfo().bytesPerLine = 3;
  EXPECT_FALSE(filter.ColorToGray(planes, FIRST_IMAGE, SCANNER, DRIVER, FRONT));
}

TEST_F(FilterStepsTest, BrightnessGivesTheBinarisationThreshold) {
  PlainFilter filter(settings.s);
  // The pairs lie on two straight lines that meet at 128. Below it the threshold falls by 88 over
  // 128 steps, so 64 gives 220 - 44 = 176; above it by 97 over 127 steps, so 129 gives 131.2, cut
  // to 131. The values 128 and 129 watch the joint.
  const std::pair<uint32_t, uint32_t> cases[] = {{0, 220}, {64, 176}, {128, 132}, {129, 131}, {255, 35}};
  for (auto [brightness, threshold] : cases) EXPECT_EQ(filter.BrightnessToThreshold(brightness), threshold) << brightness;
}

TEST_F(FilterStepsTest, CustomGammaUsesTheDriversTablesPerChannel) {
  // The grey and green tables invert, red and blue stay.
  Bytes inverse(256);
  for (int i = 0; i < 256; ++i) inverse[size_t(i)] = static_cast<uint8_t>(255 - i);
  // Both sides get the tables but just the back gets the GRC bit below, so the front's result
  // depends on the bit and not on a table that is absent.
  for (TovSide side : {FRONT, BACK}) {
    ASSERT_TRUE(settings.s.m_GrayGamma[side].Copy(inverse.data(), inverse.size()));
    ASSERT_TRUE(settings.s.m_GreenGamma[side].Copy(inverse.data(), inverse.size()));
  }
  settings.SetWindowField(DRIVER, BACK, CTovWindowData::GRC, 1);
  PlainFilter filter(settings.s);

  CTovImageRaster colour;
  MakeRaster(colour, 2, 1, 3, 300, Bytes{10, 20, 30, 40, 50, 60}.data());
  ASSERT_TRUE(filter.GRC(colour, FIRST_IMAGE, SCANNER, DRIVER, BACK));
  // Only the middle sample of each pixel changes: 255 - 20 = 235 and 255 - 50 = 205. A mix-up of
  // the channel order would move the inversion to another sample.
  EXPECT_EQ(RasterBytes(colour), (Bytes{10, 235, 30, 40, 205, 60}));

  CTovImageRaster grey;
  MakeRaster(grey, 2, 1, 1, 300, Bytes{0, 100}.data());
  ASSERT_TRUE(filter.GRC(grey, FIRST_IMAGE, SCANNER, DRIVER, BACK));
  // A piece with one sample per pixel goes through the grey table: 0 becomes 255 and 100 becomes
  // 155.
  EXPECT_EQ(RasterBytes(grey), (Bytes{255, 155}));

  // Without the GRC bit the front has no tone curve in the plain chain.
  ASSERT_TRUE(filter.GRC(grey, FIRST_IMAGE, SCANNER, DRIVER, FRONT));
  // The grey piece from the back is used again. Had the front applied the inverse table as well,
  // the bytes would be back at 0 and 100.
  EXPECT_EQ(RasterBytes(grey), (Bytes{255, 155}));
}

TEST_F(FilterStepsTest, TheFinalStepInvertsOnlyBilevelPieces) {
  PlainFilter filter(settings.s);
  CTovImageRaster bilevel;
  MakeRaster(bilevel, 2, 1, 1, 300, Bytes{0x0F, 0xA0}.data());
  // The raster is made as two 8-bit pixels and then relabelled, so its two bytes stay in place and
  // now count as packed bits. The grey piece below holds the same bytes and differs just in depth.
  bilevel.ImageInfo().bitsPerSample = 1;
  ASSERT_TRUE(filter.FinalStep(bilevel, LAST_IMAGE, SCANNER, DRIVER, FRONT));
  EXPECT_EQ(RasterBytes(bilevel), (Bytes{0xF0, 0x5F}));
  CTovImageRaster grey;
  MakeRaster(grey, 2, 1, 1, 300, Bytes{0x0F, 0xA0}.data());
  ASSERT_TRUE(filter.FinalStep(grey, LAST_IMAGE, SCANNER, DRIVER, FRONT));
  EXPECT_EQ(RasterBytes(grey), (Bytes{0x0F, 0xA0}));
}

TEST_F(FilterStepsTest, CutOutActsOnlyWhenResampling) {
  PlainFilter filter(settings.s);
  // The cutter is put in by hand, so the numbers below come from this test and not from the
  // windows in the store.
  filter.m_CutOut[FRONT].Set(std::make_unique<CTovCutOut>());
  // 10 columns and 70 lines kept from column 2 and line 100 on.
  filter.m_CutOut[FRONT]->Set(16, 300, 10, 70, 2, 100);
  const auto piece = [](CTovImageRaster& raster, int first) {
    Bytes pixels;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 16; ++x) pixels.push_back(static_cast<uint8_t>((first + y) * 2 + (x == 2 ? 1 : 0)));
    MakeRaster(raster, 16, 64, 1, 300, pixels.data());
  };

  CTovImageRaster normal;
  piece(normal, 0);
  ASSERT_TRUE(filter.CutOut(normal, FIRST_IMAGE, SCANNER, DRIVER, FRONT));
  EXPECT_EQ(normal.ImageInfo().lines, 64);
  // The offset still to be skipped is untouched as well. A scanner pass that used it up would
  // shift the cut in the resampling pass.
  EXPECT_EQ(filter.m_CutOut[FRONT]->m_OffsetY, 100);

  CTovImageRaster first, second, third;
  piece(first, 0);
  piece(second, 64);
  piece(third, 128);
  ASSERT_TRUE(filter.CutOut(first, FIRST_IMAGE, DRIVER, RESAMPLING, FRONT));
  EXPECT_EQ(first.GetSize(), 0u);
  EXPECT_EQ(filter.m_CutOut[FRONT]->m_OffsetY, 36);
  ASSERT_TRUE(filter.CutOut(second, MIDLE_IMAGE, DRIVER, RESAMPLING, FRONT));
  // The remaining 36 lines are skipped and 64 - 36 = 28 are kept.
  EXPECT_EQ(second.ImageInfo().lines, 28);
  EXPECT_EQ(second.ImageInfo().width, 10);
  EXPECT_EQ(second.GetBuffer()[0], (64 + 36) * 2 + 1);
  ASSERT_TRUE(filter.CutOut(third, MIDLE_IMAGE, DRIVER, RESAMPLING, FRONT));
  // Of the 70 lines wanted 28 have been delivered, so 42 of these 64 are kept and the rest is
  // dropped. The count of lines still wanted then stands at zero.
  EXPECT_EQ(third.ImageInfo().lines, 42);
  EXPECT_EQ(filter.m_CutOut[FRONT]->m_NewLength, 0);

  CTovImageRaster bilevel;
  piece(bilevel, 0);
  bilevel.ImageInfo().bitsPerSample = 1;
  EXPECT_FALSE(filter.CutOut(bilevel, MIDLE_IMAGE, DRIVER, RESAMPLING, FRONT));

  // A cut the piece cannot give (wider than the piece) fails the step.
  filter.m_CutOut[FRONT]->Set(16, 300, 20, 70, 0, 0);
  CTovImageRaster narrow;
  piece(narrow, 0);
  // The cut asks for 20 columns from a piece of 16, and the step reports that instead of
  // delivering a narrower piece.
  EXPECT_FALSE(filter.CutOut(narrow, MIDLE_IMAGE, DRIVER, RESAMPLING, FRONT));
}

TEST_F(FilterStepsTest, ResolutionConversionFrom600IsExactInSize) {
  const devsim::SheetSide big = Doubled(devsim::GenerateSheet(3, 0).front);
  const uint32_t lines = 1200;
  for (uint32_t samples : {3u, 1u}) {
    for (uint32_t dpi : {300u, 200u, 150u}) {
      SCOPED_TRACE(std::to_string(dpi) + " dpi, samples " + std::to_string(samples));
      const uint32_t composition = samples == 3 ? 5 : 2;
      settings.SetWindows(SCANNER, Window(600, big.width, lines, 5));
      // The window is worked out at 600 dpi so that it covers the same paper as the scanner's, at
      // 2 units to a pixel. Its resolution fields are then overwritten below, which leaves the
      // area alone and makes resolution the thing to convert.
      settings.SetWindows(DRIVER, Window(600, big.width, lines, composition));
      for (TovSide side : {FRONT, BACK}) {
        settings.SetWindowField(DRIVER, side, CTovWindowData::XAxisResolution, dpi);
        settings.SetWindowField(DRIVER, side, CTovWindowData::YAxisResolution, dpi);
      }
      PlainFilter filter(settings.s);
      PageRun run;
      // Pieces of 100 lines do not divide evenly at 200 dpi, where each is worth 33 1/3 lines. The
      // page reaches exactly 400 lines only if the remainder is carried from piece to piece.
      RunPage(filter, big, lines, 100, BACK, run);
      ASSERT_TRUE(run.ok);
      const TovImageInfo& info = run.page.ImageInfo();
      EXPECT_EQ(uint32_t(info.width), big.width * dpi / 600);
      EXPECT_EQ(uint32_t(info.lines), lines * dpi / 600);
      EXPECT_EQ(info.xResolution, int32_t(dpi));
      EXPECT_EQ(info.yResolution, int32_t(dpi));
      EXPECT_EQ(uint32_t(info.samplesPerPixel), samples);
      // The size must be lines times width times samples, so rows carry no padding whatever the
      // width is.
      EXPECT_EQ(run.page.GetSize(), size_t(info.lines) * size_t(info.width) * samples);
      // The paper's white margin stays white; the first line is white paper.
      EXPECT_EQ(run.page.GetBuffer()[0], 255);
    }
  }
}

TEST_F(FilterStepsTest, EqualResolutionsMakeNoConverter) {
  settings.SetWindows(DRIVER, Window(300, 40, 40));
  settings.SetWindows(SCANNER, Window(300, 40, 40));
  PlainFilter filter(settings.s);
  CTovImageRaster piece;
  const Bytes pixels = Pixels(40 * 8, 1, 2, 3);
  MakeRaster(piece, 40, 8, 3, 300, pixels.data());
  ASSERT_TRUE(filter.ResolutionConvert(piece, FIRST_IMAGE, SCANNER, DRIVER, FRONT));
  // The converter is made on demand, so with equal resolutions the holder stays empty even after
  // the step has run.
  EXPECT_FALSE(filter.m_ResCon[FRONT]);
  EXPECT_EQ(RasterBytes(piece), pixels);
}

// ---------------------------------------------------------------------------
// Steps through the image library.

TEST_F(FilterStepsTest, ColourSheetsAreDetectedAsColourAndGreyOnesAsGrey) {
  REQUIRE_IMAGE_LIBRARY();
  settings.SetPageField(settings.s.m_AddOn, CTovDefineScanModeData::DetectColorOrGray, 1);
  for (uint32_t index = 0; index < 3; ++index) {
    devsim::Sheet sheet = devsim::GenerateSheet(11, index);
    devsim::SheetSide grey = sheet.front;
    // The grey copy has the same content as the colour sheet, so the two runs differ in colour
    // alone.
    filtertest::ToGrey(grey);
    for (const devsim::SheetSide* side : {&sheet.front, &grey}) {
      const bool colour = side == &sheet.front;
      SCOPED_TRACE(sheet.truth.paper + (colour ? " in colour" : " in grey"));
      settings.SetWindows(SCANNER, Window(300, side->width, side->height));
      settings.SetWindows(DRIVER, Window(300, side->width, side->height));
      PlainFilter filter(settings.s);
      PageRun run;
      RunPage(filter, *side, side->height, 256, FRONT, run);
      ASSERT_TRUE(run.ok);
      // Started at 7, a value neither result should keep, so that the zeros checked further down
      // must have been written by the call.
      uint32_t isColour = 7, lines = 7;
      ASSERT_TRUE(filter.GetDetectColorOrGrayResult(isColour, lines, FRONT));
      EXPECT_EQ(isColour != 0, colour);
      EXPECT_EQ(lines != 0, colour);
      // The result is taken once.
      EXPECT_FALSE(filter.GetDetectColorOrGrayResult(isColour, lines, FRONT));
      // The refused second call also clears both values, so a caller who ignores the return value
      // does not see the previous page's answer.
      EXPECT_EQ(isColour, 0u);
      EXPECT_EQ(lines, 0u);
    }
  }
}

// The pixels of a block of the sheet (millimetres) in a page at `dpi`.
struct PixelBox {
  // The right and bottom edges lie outside the box, as the loops over it stop before x1 and y1.
  // The width is therefore simply x1 - x0.
  uint32_t x0, y0, x1, y1;
};

PixelBox Box(const devsim::ContentBlock& b, uint32_t dpi) {
  // Rounds to the nearest pixel: 10 mm at 300 dpi is 118.11, so 118. The far edges are rounded
  // from the sum and not from the size, so blocks that touch in millimetres share an edge in
  // pixels.
  const auto px = [dpi](double mm) { return static_cast<uint32_t>(std::lround(mm * dpi / kMmPerInch)); };
  return {px(b.x), px(b.y), px(b.x + b.width), px(b.y + b.height)};
}

TEST_F(FilterStepsTest, RedDropOutRemovesRedTextFromAGreyPage) {
  devsim::Sheet sheet = devsim::GenerateSheet(5, 0);
  devsim::SheetSide page = sheet.front;
  // The page is made grey first, so that the ink recoloured below is the one thing on it with a
  // hue.
  filtertest::ToGrey(page);
  // The second paragraph written in red ink, the first stays black.
  std::vector<PixelBox> text;
  for (const auto& block : sheet.truth.front)
    if (block.kind == "text") text.push_back(Box(block, page.dpi));
  // The third text block is recoloured and the first serves as the black reference, so at least
  // three are needed before indexing.
  ASSERT_GE(text.size(), 3u);
  const PixelBox red = text[2];
  for (uint32_t y = red.y0; y < red.y1; ++y) {
    for (uint32_t x = red.x0; x < red.x1; ++x) {
      uint8_t* p = &page.rgb[(size_t{y} * page.width + x) * 3];
      // Recolours dark pixels only and leaves the paper inside the block as it is.
      if (p[0] < 128) {
        p[0] = 220;
        p[1] = 30;
        p[2] = 30;
      }
    }
  }
  settings.SetWindows(SCANNER, Window(300, page.width, page.height));
  settings.SetWindows(DRIVER, Window(300, page.width, page.height, 2, 8));
  // Colour 1 is red. The dropped-out grey is then the red sample itself: 220 for the red ink,
  // which meets the limit of 200 below, while black ink stays dark because its red sample is low.
  settings.SetPageField(settings.s.m_FilterControl, CTovDefineScanModeData::FrontDropOutColor, 1);
  PlainFilter filter(settings.s);
  PageRun run;
  RunPage(filter, page, page.height, 300, FRONT, run);
  ASSERT_TRUE(run.ok);
  ASSERT_EQ(run.page.ImageInfo().samplesPerPixel, 1);
  const uint8_t* out = run.page.GetBuffer();
  // Finds the lowest grey value in a box. It indexes with the input page's width, which holds
  // because the output is unpadded, has one sample per pixel and keeps its resolution.
  const auto darkest = [&](const PixelBox& b) {
    uint8_t v = 255;
    for (uint32_t y = b.y0; y < b.y1; ++y)
      for (uint32_t x = b.x0; x < b.x1; ++x) v = std::min(v, out[size_t{y} * page.width + x]);
    return v;
  };
  EXPECT_GE(darkest(red), 200) << "red ink is gone";
  EXPECT_LE(darkest(text[0]), 40) << "black ink stays";
}

TEST_F(FilterStepsTest, BilevelPagesKeepEveryTextBlock) {
  REQUIRE_IMAGE_LIBRARY();
  for (uint32_t index = 0; index < 3; ++index) {
    const devsim::Sheet sheet = devsim::GenerateSheet(2, index);
    for (bool halftone : {false, true}) {
      SCOPED_TRACE(sheet.truth.paper + (halftone ? " halftone" : " line art"));
      const devsim::SheetSide& side = sheet.front;
      settings.SetWindows(SCANNER, Window(300, side.width, side.height));
      // Composition 0 is line art and 1 halftone, both with one bit per pixel, so the two ways to
      // bilevel must meet the same limits.
      settings.SetWindows(DRIVER, Window(300, side.width, side.height, halftone ? 1 : 0, 1));
      PlainFilter filter(settings.s);
      PageRun run;
      RunPage(filter, side, side.height, 200, FRONT, run);
      ASSERT_TRUE(run.ok);
      const TovImageInfo& info = run.page.ImageInfo();
      ASSERT_EQ(info.bitsPerSample, 1);
      ASSERT_EQ(uint32_t(info.lines), side.height);
      const size_t stride = size_t(info.bytesPerLine);
      // Rows are rounded up to whole bytes: 2550 pixels would need 319, with two bits unused at
      // the end.
      EXPECT_EQ(stride, (side.width + 7) / 8);
      const uint8_t* out = run.page.GetBuffer();
      // The finished page is the scanner's form: a set bit is paper, a
      // clear one ink (the driver inverts what it reads).
      const auto black = [&](uint32_t x, uint32_t y) {
        // The leftmost pixel is the highest bit: x = 10 reads byte 1 shifted right by 5. The final
        // exclusive or turns a clear bit into 1, so the results can be summed as ink.
        return ((out[y * stride + x / 8] >> (7 - x % 8)) & 1) ^ 1;
      };
      for (const auto& block : sheet.truth.front) {
        if (block.kind != "text") continue;
        const PixelBox b = Box(block, side.dpi);
        size_t inked = 0;
        for (uint32_t y = b.y0; y < b.y1; ++y)
          for (uint32_t x = b.x0; x < b.x1; ++x) inked += black(x, y);
        // More than a twentieth of the block must be black. A block lost in the conversion would
        // come out almost white and fail.
        EXPECT_GT(inked, size_t(b.x1 - b.x0) * (b.y1 - b.y0) / 20) << "text block at " << block.y << " mm";
      }
      // The top margin is white paper.
      size_t marginInk = 0;
      // About one millimetre, in whole numbers: 300 x 10 / 254 gives 11 lines. A single black dot
      // in them fails the test.
      for (uint32_t y = 0; y < side.dpi * 10 / 254; ++y)
        for (uint32_t x = 0; x < side.width; ++x) marginInk += black(x, y);
      EXPECT_EQ(marginInk, 0u);
    }
  }
}

TEST_F(FilterStepsTest, EdgeEmphasisKeepsEveryLineOfThePage) {
  REQUIRE_IMAGE_LIBRARY();
  // Binding the reference to a member of the returned sheet keeps the whole temporary alive to the
  // end of the test.
  const devsim::SheetSide& side = devsim::GenerateSheet(4, 1).front;
  settings.SetWindows(SCANNER, Window(300, side.width, side.height));
  settings.SetWindows(DRIVER, Window(300, side.width, side.height, 2, 8));
  settings.SetPageField(settings.s.m_FilterControl, CTovDefineScanModeData::EdgeEmphasisIntensity, 2);
  PlainFilter filter(settings.s);
  PageRun run;
  RunPage(filter, side, side.height, 150, FRONT, run);
  ASSERT_TRUE(run.ok);
  // An edge filter needs the neighbouring lines, which makes the seams between the 150-line pieces
  // and the end of the page the places where lines could be lost or doubled. The exact count
  // guards both.
  EXPECT_EQ(uint32_t(run.page.ImageInfo().lines), side.height);
  EXPECT_EQ(run.page.GetSize(), size_t{side.height} * side.width);
}

TEST_F(FilterStepsTest, MoireReductionLeavesOtherResolutionsAlone) {
  REQUIRE_IMAGE_LIBRARY();
  // The scanner's 400 dpi and the driver's 200 differ on purpose: the piece must stay as it is
  // although a conversion would otherwise be due.
  settings.SetWindows(SCANNER, Window(400, 64, 64));
  settings.SetWindows(DRIVER, Window(200, 32, 32));
  settings.SetPageField(settings.s.m_AddOn, CTovDefineScanModeData::HighQtyReduceMoire, 1);
  PlainFilter filter(settings.s);
  CTovImageRaster piece;
  const Bytes pixels = Pixels(64 * 16, 90, 120, 150);
  MakeRaster(piece, 64, 16, 3, 400, pixels.data());
  ASSERT_TRUE(filter.ResolutionConvert(piece, FIRST_IMAGE, SCANNER, DRIVER, FRONT));
  EXPECT_EQ(RasterBytes(piece), pixels);
  // The reducer is made even though it changes nothing here, and the last piece must release it so
  // that the next page starts without one.
  EXPECT_TRUE(filter.m_ReduceMoire[FRONT]);
  CTovImageRaster last;
  ASSERT_TRUE(filter.ResolutionConvert(last, LAST_IMAGE, SCANNER, DRIVER, FRONT));
  EXPECT_FALSE(filter.m_ReduceMoire[FRONT]);
}

TEST_F(FilterStepsTest, MoireReductionConvertsA600DotPageExactly) {
  REQUIRE_IMAGE_LIBRARY();
  const devsim::SheetSide big = Doubled(devsim::GenerateSheet(8, 0).front);
  const uint32_t lines = 600;
  settings.SetWindows(SCANNER, Window(600, big.width, lines));
  // Half the pixels at half the resolution describe the same area, so the windows differ in
  // resolution alone.
  settings.SetWindows(DRIVER, Window(300, big.width / 2, lines / 2));
  settings.SetPageField(settings.s.m_AddOn, CTovDefineScanModeData::HighSpdReduceMoire, 1);
  PlainFilter filter(settings.s);
  PageRun run;
  // 600 lines make four pieces of 128 and one of 88. The total must still be exactly 300 lines
  // after halving.
  RunPage(filter, big, lines, 128, FRONT, run);
  ASSERT_TRUE(run.ok);
  EXPECT_EQ(uint32_t(run.page.ImageInfo().width), big.width / 2);
  EXPECT_EQ(uint32_t(run.page.ImageInfo().lines), lines / 2);
}

TEST_F(FilterStepsTest, PaperSizeIsFoundAcrossPiecesOnTheDarkPaperPath) {
  REQUIRE_IMAGE_LIBRARY();
  // A card, straight, 150 lines and 60 columns into a dark scan.
  const devsim::Sheet sheet = devsim::GenerateSheet(0, 2);
  ASSERT_EQ(sheet.truth.paper, "Card");
  const devsim::SheetSide& paper = sheet.front;
  devsim::SheetSide scan;
  scan.dpi = paper.dpi;
  scan.width = paper.width + 120;
  scan.height = paper.height + 300;
  // The whole scan starts as a dark background, and the card is then copied into it row by row.
  // The additions above leave a border of 60 columns on either side and 150 lines above and below.
  scan.rgb.assign(size_t{scan.width} * scan.height * 3, 24);
  const uint32_t left = 60, top = 150;
  for (uint32_t y = 0; y < paper.height; ++y)
    std::copy_n(&paper.rgb[size_t{y} * paper.width * 3], paper.width * 3,
                &scan.rgb[(size_t{top + y} * scan.width + left) * 3]);
  settings.SetWindows(SCANNER, Window(300, scan.width, scan.height));
  settings.SetWindows(DRIVER, Window(300, scan.width, scan.height));
  settings.s.m_ReadControl[DRIVER].SetModeField(CTovDefineScanModeData::AUTO_SIZE, 1);
  PlainFilter filter(settings.s);
  PageRun run;
  RunPage(filter, scan, scan.height, 100, FRONT, run);
  ASSERT_TRUE(run.ok);

  uint32_t ulx = 0, uly = 0, width = 0, length = 0;
  ASSERT_TRUE(filter.GetAutoSizeResult(ulx, uly, width, length, FRONT));
  // Window units: four to a pixel at 300 dpi.
  const auto near = [](uint32_t units, uint32_t pixels) { return std::abs(int64_t(units) - 4 * int64_t(pixels)) <= 8; };
  EXPECT_PRED2(near, ulx, left);
  EXPECT_PRED2(near, uly, top);
  EXPECT_PRED2(near, width, paper.width);
  EXPECT_PRED2(near, length, paper.height);

  // A whole page in one piece is not measured.
  CTovImageRaster whole;
  SheetPiece(whole, scan, 0, 100);
  ASSERT_TRUE(filter.DetectSize(whole, COMPLETE_IMAGE, SCANNER, DRIVER, BACK));
  // The call still succeeds for the unmeasured side and reports a length of zero, so callers have
  // to look at the length and not just at the return value.
  ASSERT_TRUE(filter.GetAutoSizeResult(ulx, uly, width, length, BACK));
  EXPECT_EQ(length, 0u);
}

TEST_F(FilterStepsTest, CustomColourDropsOutOrEmphasisesThatHueAsGrey) {
  REQUIRE_IMAGE_LIBRARY();
  // A red, a green and a white pixel; the custom colour is red (0x00BBGGRR)
  // with the library's own hue range.
  const Bytes pixels = {220, 30, 30, 30, 170, 60, 255, 255, 255};
  Bytes custom(8, 0);
  // Stored with the high byte first as 00 1E 1E DC, which is blue 30, green 30 and red 220:
  // exactly the first pixel. The remaining four bytes stay zero.
  filtertest::Put32(custom, 0, 0x001E1EDC);
  const struct {
    const char* name;
    bool dropOut;
    uint8_t red;
  } cases[] = {{"drop-out", true, 255}, {"emphasis", false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Settings local;
    CTovSendData& data = c.dropOut ? local.s.m_CustomDropOut[BACK] : local.s.m_CustomEmphasis[BACK];
    ASSERT_TRUE(data.Copy(custom.data(), custom.size()));
    // Colour 4 selects the custom colour, which is then taken from the data block of the same
    // side. Both the block and the field are for the back here.
    local.SetPageField(local.s.m_FilterControl,
                       c.dropOut ? CTovDefineScanModeData::BackDropOutColor : CTovDefineScanModeData::BackEmphasisColor,
                       4);
    PlainFilter filter(local.s);
    CTovImageRaster piece;
    MakeRaster(piece, 3, 1, 3, 300, pixels.data());
    ASSERT_TRUE(filter.DropOutColor(piece, FIRST_IMAGE, SCANNER, DRIVER, BACK));
    ASSERT_TRUE(filter.EmphasisColor(piece, FIRST_IMAGE, SCANNER, DRIVER, BACK));
    // Unlike the simple colours, which keep three equal samples, the custom colour leaves one
    // sample per pixel.
    ASSERT_EQ(piece.ImageInfo().samplesPerPixel, 1);
    const Bytes out = RasterBytes(piece);
    ASSERT_EQ(out.size(), 3u);
    // Drop-out turns the matching hue into paper white and emphasis into full black, while the
    // white pixel stays white either way.
    EXPECT_EQ(out[0], c.red);
    EXPECT_LT(out[1], 200) << "green is not the custom colour";
    EXPECT_EQ(out[2], 255);
  }
}

TEST_F(FilterStepsTest, APieceTheBinariserRefusesFailsTheStep) {
  REQUIRE_IMAGE_LIBRARY();
  settings.SetWindows(DRIVER, Window(300, 8, 8, 0, 1));
  PlainFilter filter(settings.s);
  // 16-bit samples the library does not take: left in the page, the piece
  // would break every line after it.
  CTovImageRaster deep;
  MakeRaster(deep, 8, 2, 1, 300, nullptr);
  // The format is changed before the memory is allocated, so the buffer is sized for it: 8 samples
  // of 2 bytes make 16 bytes a line.
  deep.ImageInfo().bitsPerSample = 16;
  deep.ImageInfo().bytesPerLine = 16;
  ASSERT_TRUE(deep.AllocateImage());
  EXPECT_FALSE(filter.GrayToBinary(deep, FIRST_IMAGE, SCANNER, DRIVER, FRONT));
  // The refused piece keeps its description, so it is not passed off as a bilevel one.
  EXPECT_EQ(deep.ImageInfo().bitsPerSample, 16);
  // A grey one can.
  CTovImageRaster grey;
  MakeRaster(grey, 8, 2, 1, 300, Bytes(16, 200).data());
  // The same filter takes this piece as a middle one, which shows that a refusal does not spoil
  // the side for what follows.
  ASSERT_TRUE(filter.GrayToBinary(grey, MIDLE_IMAGE, SCANNER, DRIVER, FRONT));
  EXPECT_EQ(grey.ImageInfo().bitsPerSample, 1);
  EXPECT_EQ(grey.ImageInfo().bytesPerLine, 1);
}

TEST_F(FilterStepsTest, BackPageEraseWaitsForTheResamplingPass) {
  REQUIRE_IMAGE_LIBRARY();
  settings.SetPageField(settings.s.m_AddOn, CTovDefineScanModeData::RemoveBackPage, 1);
  settings.SetPageField(settings.s.m_AddOn, CTovDefineScanModeData::RemoveBackPageSetting, 6);
  // Asking for resampling is what postpones the erase. The scanner pass must then leave the pixels
  // alone and not even make the eraser.
  settings.SetPageField(settings.s.m_AddOn, CTovDefineScanModeData::ReSampling, 1);
  PlainFilter filter(settings.s);
  const devsim::SheetSide& side = devsim::GenerateSheet(1, 0).back;
  CTovImageRaster piece;
  SheetPiece(piece, side, 0, 64);
  const Bytes before = RasterBytes(piece);
  ASSERT_TRUE(filter.EraseBackPage(piece, FIRST_IMAGE, SCANNER, DRIVER, FRONT));
  EXPECT_FALSE(filter.m_EraseBackPage[FRONT]);
  EXPECT_EQ(RasterBytes(piece), before);

  ASSERT_TRUE(filter.EraseBackPage(piece, FIRST_IMAGE, DRIVER, RESAMPLING, FRONT));
  // Asserted and not merely expected, because the next line reads through the pointer.
  ASSERT_TRUE(filter.m_EraseBackPage[FRONT]);
  EXPECT_EQ(filter.m_EraseBackPage[FRONT]->Level(), 6);
  EXPECT_EQ(piece.ImageInfo().lines, 64);
}

TEST_F(FilterStepsTest, ResamplingCutsAndConvertsAStoredPageExactly) {
  const devsim::SheetSide& side = devsim::GenerateSheet(6, 0).front;
  const uint32_t lines = 640;
  settings.SetWindows(SCANNER, Window(300, side.width, lines));
  settings.SetWindows(DRIVER, Window(300, side.width, lines));
  // Half the width and length of the page, 1 inch right of and 0.5 inch
  // below its top left corner, at 150 dpi.
  WindowSpec part = Window(150, side.width / 4, lines / 4);
  part.ulx = 1200;
  part.uly = 600;
  settings.SetWindows(RESAMPLING, part);
  PlainFilter filter(settings.s);

  CTovImageRaster stored;
  ASSERT_TRUE(StoreSide(stored, side, lines));
  CTovImageRaster out;
  ASSERT_EQ(filter.Resample(out, stored), 0);

  const TovImageInfo& info = out.ImageInfo();
  // Half the width at half the resolution leaves a quarter of the pixels across, and the same
  // holds for the lines: 640 gives 160.
  ASSERT_EQ(uint32_t(info.width), side.width / 4);
  ASSERT_EQ(uint32_t(info.lines), lines / 4);
  EXPECT_EQ(info.xResolution, 150);
  // Each output pixel is the mean of the four stored pixels under it.
  const uint8_t* p = out.GetBuffer();
  for (const auto& [x, y] : {std::pair<uint32_t, uint32_t>{0, 0}, {7, 31}, {300, 100}, {side.width / 4 - 1, lines / 4 - 1}}) {
    for (uint32_t c = 0; c < 3; ++c) {
      uint32_t sum = 0;
      for (uint32_t dy = 0; dy < 2; ++dy)
        for (uint32_t dx = 0; dx < 2; ++dx)
          sum += side.rgb[(size_t{150 + 2 * y + dy} * side.width + 300 + 2 * x + dx) * 3 + c];
      // The sum is divided as an integer, so the mean is cut and not rounded: a sum of 7 gives 1.
      EXPECT_EQ(p[(size_t{y} * info.width + x) * 3 + c], sum / 4) << x << "," << y << " channel " << c;
    }
  }
  // The stored page is whole again for the next resampling.
  EXPECT_EQ(uint32_t(stored.ImageInfo().lines), lines);
}

// A page as long as the scanner found it (automatic size), stored at 300 dpi
// with an odd number of lines and halved: every line of the result is the
// mean of the same two stored lines under it, down to the last whole one,
// and the odd last stored line is left out rather than squeezed in
// somewhere down the page.
TEST_F(FilterStepsTest, ResamplingAPageOfTheScannersLengthKeepsEveryLineInPlace) {
  const devsim::SheetSide& side = devsim::GenerateSheet(6, 0).front;
  // The odd length is the real case. The even one runs the same checks where no line is left over.
  for (const uint32_t lines : {641u, 640u}) {
    SCOPED_TRACE(lines);
    Settings local;
    local.SetWindows(SCANNER, Window(300, side.width, lines));
    local.SetWindows(DRIVER, Window(300, side.width, lines));
    // Both lengths give 320 lines, as 641 / 2 drops the half.
    local.SetWindows(RESAMPLING, Window(150, side.width / 2, lines / 2));
    local.SetPageField(local.s.m_ReadControl, CTovDefineScanModeData::AUTO_SIZE, 1);
    PlainFilter filter(local.s);

    CTovImageRaster stored;
    ASSERT_TRUE(StoreSide(stored, side, lines, 150));
    ASSERT_EQ(uint32_t(stored.ImageInfo().lines), lines);
    CTovImageRaster out;
    ASSERT_EQ(filter.Resample(out, stored), 0);

    const TovImageInfo& info = out.ImageInfo();
    ASSERT_EQ(uint32_t(info.width), side.width / 2);
    ASSERT_EQ(uint32_t(info.lines), lines / 2);
    const uint8_t* p = out.GetBuffer();
    // Every line: a line made of other stored lines differs where the page
    // has ink.
    size_t inked = 0;
    for (uint32_t y = 0; y < uint32_t(info.lines); ++y) {
      size_t wrong = 0;
      for (uint32_t x = 0; x < uint32_t(info.width); ++x) {
        for (uint32_t c = 0; c < 3; ++c) {
          uint32_t sum = 0;
          for (uint32_t dy = 0; dy < 2; ++dy)
            for (uint32_t dx = 0; dx < 2; ++dx)
              sum += side.rgb[(size_t{150 + 2 * y + dy} * side.width + 2 * x + dx) * 3 + c];
          // Mismatches are counted and checked once per line, so a shifted page names its bad
          // lines without a message for every sample.
          wrong += p[(size_t{y} * size_t(info.width) + x) * 3 + c] != sum / 4;
          inked += c == 0 && sum / 4 < 128;
        }
      }
      EXPECT_EQ(wrong, 0u) << "line " << y;
    }
    // On blank paper a shifted line looks like the right one, so the comparison means something
    // only if at least a hundredth of the pixels are dark.
    EXPECT_GT(inked, size_t(info.width) * size_t(info.lines) / 100) << "the lines have ink to tell them apart";
    EXPECT_EQ(uint32_t(stored.ImageInfo().lines), lines);
  }
}

// The model filter's tone curve, probed.
class GammaProbe : public CTovZelFilter {
 public:
  using CTovZelFilter::CTovZelFilter;
  using CTovZelFilter::m_Gamma;
};

TEST_F(FilterStepsTest, ToneCurveTablesBelongToOnePage) {
  GammaProbe filter(settings.s);
  // An empty last piece on a side that never had data touches nothing.
  CTovImageRaster empty;
  ASSERT_TRUE(filter.InternalGamma(empty, LAST_IMAGE, SCANNER, DRIVER, BACK));
  EXPECT_FALSE(filter.m_Gamma[BACK]);

  // Asked for at this point because the check above needs no library and can run without it.
  REQUIRE_IMAGE_LIBRARY();
  settings.SetWindows(DRIVER, Window(300, 4, 1, 2, 8));
  // The filter was built before this change, so it has to read the store when it makes its table
  // and not when it is constructed. The change to 128 further down relies on the same.
  settings.SetWindowField(DRIVER, FRONT, CTovWindowData::Brightness, 200);
  CTovImageRaster piece;
  MakeRaster(piece, 4, 1, 1, 300, Bytes{0, 60, 120, 180}.data());
  ASSERT_TRUE(filter.InternalGamma(piece, FIRST_IMAGE, SCANNER, DRIVER, FRONT));
  ASSERT_TRUE(filter.m_Gamma[FRONT]);
  EXPECT_TRUE(filter.m_Gamma[FRONT]->IsReady());
  const Bytes brighter = RasterBytes(piece);
  EXPECT_GT(brighter[1], 60);
  ASSERT_TRUE(filter.InternalGamma(empty, LAST_IMAGE, SCANNER, DRIVER, FRONT));
  // The last piece empties the tables but keeps the object, unlike the moire reducer, whose holder
  // is empty after its last piece.
  EXPECT_FALSE(filter.m_Gamma[FRONT]->IsReady());

  // The next page's own (neutral) settings.
  settings.SetWindowField(DRIVER, FRONT, CTovWindowData::Brightness, 128);
  MakeRaster(piece, 4, 1, 1, 300, Bytes{0, 60, 120, 180}.data());
  ASSERT_TRUE(filter.InternalGamma(piece, FIRST_IMAGE, SCANNER, DRIVER, FRONT));
  // The same pixel goes in again, so a table left over from the first page would give an equal
  // value and fail the strict comparison.
  EXPECT_LT(RasterBytes(piece)[1], brighter[1]);
}

}  // namespace filter_steps_test
