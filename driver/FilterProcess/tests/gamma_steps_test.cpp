// The tone steps and their wrappers: the tone tables of CGamma (given,
// spread over deeper samples, the ramp), the gamma step on grey, colour and
// 16-bit pages with the page's gamma record or the library's curve, the
// polarity judge and the automatic exposure moving a page's levels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "filter_test_pages.h"
#include "FilterProcess/FilterObjects.h"
#include "FilterProcess/FilterRecord.h"
#include "FilterProcess/ToneLibraries.h"
#include "TovClassLib/ImageInfo.h"
#include "core/SDK_DRIVERC.h"
#include "kit/pixerr.h"

namespace {

using Image = std::unique_ptr<CImageInfo>;

using filtertest::kFirst;
using filtertest::kWhole;
constexpr int32_t kDeviceGamma = 1 << 25, kCustomGamma = 1 << 13;

using ImageLibrary = filtertest::MakerLibraries;

// A grey page whose first `inked` lines of every ten are at `ink` and the
// rest at `paper`.
Image PaperPage(int32_t width, int32_t height, uint8_t paper, uint8_t ink = 0, int inked = 0) {
  auto image = std::make_unique<CImageInfo>();
  image->CreateImage(width, height, 8, 1, kLineInterleaved);
  image->SetResolution(300, 300);
  for (int32_t y = 0; y < height; ++y)
    std::memset(image->GetPtr() + size_t(y) * size_t(image->Sync()), y % 10 < inked ? ink : paper,
                size_t(width));
  return image;
}

uint8_t GreyAt(const CImageInfo& image, int x, int y) {
  return image.GetPtr()[size_t(y) * size_t(image.LineBytes()) + size_t(x)];
}

// A positive 8-bit grey page at the neutral brightness and contrast.
void Grey(TIP& tip) {
  tip.Zero();
  tip.lTrueSamplesPerPixel = 1;
  tip.lTrueBitsPerSample = 8;
  tip.lUsedBitsPerSample = 8;
  tip.lImaneNegaPosiPolarity = 1;
  tip.lNegaPosiJudge = 1;
  tip.lBrightness = 128;
  tip.lContrast = 4;
}

TEST(CGamma, TablesAreGivenSpreadOrTheRamp) {
  ImageLibrary library;
  std::vector<uint8_t> given(256), other(100);
  for (int i = 0; i < 256; ++i) given[size_t(i)] = uint8_t(255 - i);
  struct Case {
    int32_t bits;
    const uint8_t* table;
    int32_t length;
    int32_t entries;
    // entry -> expected value
    uint8_t (*expected)(int32_t);
  } cases[] = {
      {8, given.data(), 256, 256, [](int32_t i) { return uint8_t(255 - i); }},
      {12, given.data(), 256, 4096, [](int32_t i) { return uint8_t(255 - i / 16); }},
      {16, given.data(), 256, 65536, [](int32_t i) { return uint8_t(255 - i / 256); }},
      {8, other.data(), 100, 256, [](int32_t i) { return uint8_t(i); }},
      {8, nullptr, 256, 256, [](int32_t i) { return uint8_t(i); }},
      {12, other.data(), 100, 4096,
       [](int32_t i) { return uint8_t((4096 + 2 * i * 255 - 1) / (2 * 4096 - 2)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << " bits, " << c.length);
    // The second and third tables are 256 long when given.
    CGamma gamma(c.bits, c.table, c.length == 256 ? c.table : nullptr, nullptr, c.length);
    ASSERT_TRUE(gamma.IsAvailable());
    ASSERT_EQ(gamma.Entries(), c.entries);
    for (int32_t i = 0; i < c.entries; ++i) ASSERT_EQ(gamma.Table(0)[i], c.expected(i)) << i;
    // The third table had none: the ramp, which ends at both bounds.
    EXPECT_EQ(gamma.Table(2)[0], 0);
    EXPECT_EQ(gamma.Table(2)[c.entries - 1], 255);
  }
}

TEST(CGamma, OffsetsComplementsAndAWidthWithoutAMap) {
  ImageLibrary library;
  CGamma gamma(8);
  gamma.AddOffset(40);
  EXPECT_EQ(gamma.Table(1)[10], 50);
  EXPECT_EQ(gamma.Table(1)[250], 255);
  gamma.AddOffset(-100);
  EXPECT_EQ(gamma.Table(2)[50], 0);
  gamma.Complement();
  EXPECT_EQ(gamma.Table(0)[200], uint8_t(~(200 + 40 - 100)));
  int code = 0;
  try {
    CGamma ten(10);
  } catch (int c) {
    code = c;
  }
  EXPECT_EQ(code, PIX_ERR_LIB_NOPROC);
}

TEST(FltGamma, GreyLevelsMoveAsTheCurveSays) {
  ImageLibrary library;
  SDK_DRIVERC d;
  struct Case {
    int32_t brightness, contrast;
    uint8_t in, out;
  } cases[] = {
      {160, 4, 100, 132},  // brightness adds its distance from 128
      {96, 0, 100, 68},    // no contrast: the neutral one
      {0, 4, 77, 77},      // no brightness: the neutral one
      {128, 7, 200, 254},  // the steepest contrast: (200 - 127.5) x 1.75 + 127.5
      {128, 1, 200, 167},  // the flattest: (200 - 127.5) x 0.55 + 127.5
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.brightness << "/" << c.contrast);
    TIP tip;
    Grey(tip);
    tip.lBrightness = c.brightness;
    tip.lContrast = c.contrast;
    Image out = d.FltGamma(PaperPage(8, 4, c.in), &tip, kWhole, nullptr);
    ASSERT_TRUE(out);
    EXPECT_EQ(GreyAt(*out, 3, 2), c.out);
  }
}

TEST(FltGamma, TheDeviceGammaOrABilevelPageIsLeftAlone) {
  ImageLibrary library;
  SDK_DRIVERC d;
  TIP tip;
  Grey(tip);
  tip.lBrightness = 200;
  tip.lScannerState = kDeviceGamma;
  Image out = d.FltGamma(PaperPage(8, 2, 100), &tip, kWhole, nullptr);
  ASSERT_TRUE(out);
  EXPECT_EQ(GreyAt(*out, 0, 0), 100);
  tip.lScannerState = 0;
  auto bilevel = std::make_unique<CImageInfo>();
  bilevel->CreateImage(16, 2, 1, 1, kLineInterleaved);
  std::memset(bilevel->GetPtr(), 0x5A, bilevel->Size());
  out = d.FltGamma(std::move(bilevel), &tip, kWhole, nullptr);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->Bps(), 1);
  EXPECT_EQ(out->GetPtr()[0], 0x5A);
}

TEST(FltGamma, ColourPagesTakeTheRecordsColourTablesAndNegativesAreComplemented) {
  ImageLibrary library;
  SDK_DRIVERC d;
  // The record: five table addresses, grey second, then red, green, blue.
  std::vector<uint8_t> grey(256), red(256), green(256), blue(256);
  for (int i = 0; i < 256; ++i) {
    grey[size_t(i)] = uint8_t(i / 4);
    red[size_t(i)] = uint8_t(255 - i);
    green[size_t(i)] = uint8_t(i / 2);
    blue[size_t(i)] = 7;
  }
  const uint8_t* record[5] = {nullptr, grey.data(), red.data(), green.data(), blue.data()};
  auto colour = std::make_unique<CImageInfo>();
  colour->CreateImage(4, 2, 8, 3, kPixelInterleaved);
  std::memset(colour->GetPtr(), 100, colour->Size());
  TIP tip;
  Grey(tip);
  tip.lTrueSamplesPerPixel = 3;
  tip.lScannerState = kCustomGamma;
  tip.lGammaDataPointer = record;
  Image out = d.FltGamma(std::move(colour), &tip, kWhole, nullptr);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->GetPtr()[3], 155);
  EXPECT_EQ(out->GetPtr()[4], 50);
  EXPECT_EQ(out->GetPtr()[5], 7);
  // A grey page takes the grey table; a negative page with the library's
  // curve is complemented.
  tip.lTrueSamplesPerPixel = 1;
  out = d.FltGamma(PaperPage(4, 2, 100), &tip, kWhole, nullptr);
  ASSERT_TRUE(out);
  EXPECT_EQ(GreyAt(*out, 1, 1), 25);
  tip.lScannerState = 0;
  tip.lGammaDataPointer = nullptr;
  tip.lImaneNegaPosiPolarity = 0;
  tip.lBrightness = 138;
  out = d.FltGamma(PaperPage(4, 2, 100), &tip, kWhole, nullptr);
  ASSERT_TRUE(out);
  EXPECT_EQ(GreyAt(*out, 1, 1), 255 - 100 + 10) << "complemented and still 10 brighter";
}

TEST(FltGamma, SixteenBitPagesLeaveAsEightBitsOfTheSameWidth) {
  ImageLibrary library;
  SDK_DRIVERC d;
  auto deep = std::make_unique<CImageInfo>();
  deep->CreateImage(5, 3, 16, 1, kLineInterleaved);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 5; ++x) {
      const uint16_t v = uint16_t(x * 0x3000);
      std::memcpy(deep->GetPtr() + size_t(y) * size_t(deep->Sync()) + 2 * size_t(x), &v, 2);
    }
  TIP tip;
  Grey(tip);
  tip.lTrueBitsPerSample = 16;
  tip.lUsedBitsPerSample = 16;
  tip.lBrightness = 148;
  Image out = d.FltGamma(std::move(deep), &tip, kWhole, nullptr);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->Bps(), 8);
  EXPECT_EQ(out->Width(), 5);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 5; ++x) {
      // The ramp over 65536 entries, brightened by 20.
      const int64_t level = (65536 + 2 * int64_t{x} * 0x3000 * 255 - 1) / (2 * 65536 - 2);
      EXPECT_EQ(GreyAt(*out, x, y), std::min<int64_t>(255, level + 20)) << x << "," << y;
    }
}

TEST(FltAutoExposure, BringsThePaperToWhiteAndTheGammaFollows) {
  ImageLibrary library;
  SDK_DRIVERC d;
  // Paper at 180 with two lines of ten inked at 40.
  TIP tip;
  Grey(tip);
  tip.lBrightness = -3;
  Image out = d.FltGamma(PaperPage(40, 40, 180, 40, 2), &tip, kWhole, nullptr);
  ASSERT_TRUE(out);
  EXPECT_EQ(tip.lBrightness, 128 + 235 - 180);
  EXPECT_EQ(GreyAt(*out, 5, 5), 235);
  EXPECT_EQ(GreyAt(*out, 5, 0), 40 + 55);
  // The faint adjustment lightens the page further.
  Grey(tip);
  tip.lBrightness = -3;
  tip.lAEFaintAdjustment = 10;
  d.FltAutoExposure(PaperPage(40, 40, 180, 40, 2), &tip, kWhole, nullptr);
  EXPECT_EQ(tip.lBrightness, 128 + 235 - 180 + 10);
  // Only a call that holds the whole page judges it.
  Grey(tip);
  tip.lBrightness = -3;
  d.FltAutoExposure(PaperPage(40, 40, 180, 40, 2), &tip, kFirst, nullptr);
  EXPECT_EQ(tip.lBrightness, -3);
}

TEST(FltAutoExposure, JudgesThePolarityOfAnAutomaticPage) {
  ImageLibrary library;
  SDK_DRIVERC d;
  TIP tip;
  Grey(tip);
  tip.lImaneNegaPosiPolarity = 2;
  tip.lNegaPosiJudge = 1;
  // A dark page with light writing is a negative: delivered complemented.
  Image out = d.FltGamma(PaperPage(20, 20, 30, 220, 2), &tip, kWhole, nullptr);
  ASSERT_TRUE(out);
  EXPECT_EQ(tip.lNegaPosiJudge, 0);
  EXPECT_EQ(GreyAt(*out, 2, 5), 255 - 30);
  Grey(tip);
  tip.lImaneNegaPosiPolarity = 2;
  tip.lNegaPosiJudge = 0;
  d.FltAutoExposure(PaperPage(20, 20, 220, 30, 2), &tip, kWhole, nullptr);
  EXPECT_EQ(tip.lNegaPosiJudge, 1);
  // A fixed polarity is the judgement.
  Grey(tip);
  tip.lImaneNegaPosiPolarity = 0;
  tip.lNegaPosiJudge = 1;
  tip.lBrightness = -3;
  d.FltAutoExposure(PaperPage(20, 20, 30), &tip, kFirst, nullptr);
  EXPECT_EQ(tip.lNegaPosiJudge, 0);
}

TEST(CAutoExposure, HandsTheHistogramAndItsSettingsToTheLibrary) {
  ImageLibrary library;
  CAutoExposure positive(5, true), negative(-5, false);
  EXPECT_EQ(positive.GetBlock().positive, 2);
  EXPECT_EQ(positive.GetBlock().value, 5);
  EXPECT_EQ(negative.GetBlock().positive, 1);
  Image page = PaperPage(10, 10, 200);
  positive.Build(*page, 8);
  EXPECT_EQ(positive.Brightness(positive), 128 + 235 - 200 + 5);
  EXPECT_EQ(positive.GetBlock().entries, 256);
  CNPJudge judge;
  EXPECT_TRUE(judge.Judge(positive));
  CHistogram dark;
  dark.Build(*PaperPage(10, 10, 20), 8);
  EXPECT_FALSE(judge.Judge(dark));
}

}  // namespace

namespace {

constexpr int32_t kSmoothing = 1 << 14;
using filtertest::kLast;

// A grey page of 0 with a 90 speck at (2, 2).
Image Speck(int32_t width, int32_t height) {
  Image page = PaperPage(width, height, 0);
  page->GetPtr()[size_t(2) * size_t(page->LineBytes()) + 2] = 90;
  return page;
}

TEST(FltAverage, RunsOnlyForSmoothedPages) {
  ImageLibrary library;
  SDK_DRIVERC d;
  TIP tip;
  Grey(tip);
  Image page = Speck(6, 5);
  const CImageInfo* given = page.get();
  Image out = d.FltAverage(std::move(page), &tip, kWhole, nullptr);
  ASSERT_EQ(out.get(), given);
  EXPECT_EQ(GreyAt(*out, 2, 2), 90);
  EXPECT_FALSE(d.Members()->m_FilterObjects[0][kFilterAverage]) << "no filter made";
}

TEST(FltAverage, SpreadsASpeckOverItsNeighboursInPlace) {
  ImageLibrary library;
  SDK_DRIVERC d;
  TIP tip;
  Grey(tip);
  tip.lScannerState = kSmoothing;
  Image page = Speck(6, 5);
  const CImageInfo* given = page.get();
  Image out = d.FltAverage(std::move(page), &tip, kWhole, nullptr);
  ASSERT_EQ(out.get(), given);
  EXPECT_EQ(out->Height(), 5);
  // The plain mean of the nine: (90 + 4) / 9 at the speck and beside it.
  EXPECT_EQ(GreyAt(*out, 2, 2), 10);
  EXPECT_EQ(GreyAt(*out, 3, 1), 10);
  EXPECT_EQ(GreyAt(*out, 5, 4), 0);
  const auto* average = dynamic_cast<const CAvgFilter*>(d.Members()->m_FilterObjects[0][kFilterAverage].get());
  ASSERT_NE(average, nullptr);
  EXPECT_EQ(average->Block()[0], 16);
  EXPECT_EQ(average->Block()[CAvgFilter::kValue], 1);
}

TEST(FltAverage, EveryBlockIsSmoothedWholeWithTheFilterOfItsPage) {
  ImageLibrary library;
  SDK_DRIVERC d;
  TIP tip;
  Grey(tip);
  tip.lScannerState = kSmoothing;
  tip.nFilterIndex = 1;
  Image first = d.FltAverage(Speck(6, 4), &tip, kFirst, nullptr);
  ASSERT_TRUE(first);
  const TovCFilter* made = d.Members()->m_FilterObjects[1][kFilterAverage].get();
  ASSERT_NE(made, nullptr);
  // A block keeps its lines: nothing is held back for the next one.
  EXPECT_EQ(first->Height(), 4);
  EXPECT_EQ(GreyAt(*first, 2, 3), 10) << "the block's last line is smoothed with itself below";
  Image last = d.FltAverage(Speck(6, 3), &tip, kLast, nullptr);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->Height(), 3);
  // The speck on the block's last line: that line repeats itself below,
  // so the speck counts twice, (2 x 90 + 4) / 9.
  EXPECT_EQ(GreyAt(*last, 2, 2), 20);
  EXPECT_EQ(GreyAt(*last, 2, 1), 10);
  EXPECT_EQ(d.Members()->m_FilterObjects[1][kFilterAverage].get(), made) << "one filter for the page";
  EXPECT_FALSE(d.Members()->m_FilterObjects[0][kFilterAverage]) << "the other context's slot";
}

TEST(FltAverage, APageTheLibraryRefusesFailsTheStep) {
  ImageLibrary library;
  SDK_DRIVERC d;
  TIP tip;
  Grey(tip);
  tip.lScannerState = kSmoothing;
  auto deep = std::make_unique<CImageInfo>();
  deep->CreateImage(6, 4, 16, 1, kLineInterleaved);
  EXPECT_FALSE(d.FltAverage(std::move(deep), &tip, kWhole, nullptr)) << "16-bit samples are not averaged";
}

}  // namespace
