// The model's batch and page hooks: the READ size, the line bytes, the page
// extents and the re-sampling decision.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "model/RuvaDriver.h"
#include "model_test_support.h"
#include "routed_driver_test_support.h"

namespace {

using modeltest::Thrown;

// Tests take the driver from the base fixture, as owner_ or through Fresh(). A refusal is checked
// with Thrown, which gives the error code thrown, or 0 when nothing was.
class BatchHooksTest : public vstest::RoutedDriverTest {};

// The line is first cut to whole pixels, then the lines that fit in the total are counted and
// reduced to an even number, except that a single line may go alone. An even count is not always
// read in full: 12 lines that fit give 10 and 8 give 6, yet 2 give 2.
TEST_F(BatchHooksTest, AReadCarriesAnEvenNumberOfWholeLines) {
  RuvaDriverC& driver = *owner_;
  struct Case {
    const char* name;
    uint32_t total;
    // Here line is the length after the cut to whole pixels: 7657 bytes at 3 a pixel become 7656.
    // Then 65536 holds 8 such lines, 6 are read, and 6 * 7656 = 45936.
    long samples;
    int32_t lineBytes;
    uint32_t lines, line, bytes;
  };
  const Case cases[] = {
      {"12 lines fit: 10 are read", 65536, 1, 5104, 10, 5104, 51040},
      {"3 lines fit: 2", 3 * 5104 + 10, 1, 5104, 2, 5104, 10208},
      {"2 lines fit: 2", 2 * 5104, 1, 5104, 2, 5104, 10208},
      {"1 line fits: 1", 5104 + 5103, 1, 5104, 1, 5104, 5104},
      {"the line is a whole number of pixels", 65536, 3, 7657, 6, 7656, 45936},
      {"a total near 4 GiB does not wrap", 0xFFFFFFFFu, 1, 2, 2147483646u, 2, 0xFFFFFFFCu},
      {"an odd line alone is no whole transfer unit", 5103, 1, 5103, 0, 0, 0},
      {"two odd lines are", 3 * 5103, 1, 5103, 2, 5103, 10206},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A row with 0 bytes stands for a refusal, since no accepted read is empty.
    if (c.bytes == 0) {
      EXPECT_EQ(Thrown([&] { driver.ReadTransferByteCalc(c.total, 300, c.samples, 8, c.lineBytes); }),
                -4433);
      continue;
    }
    const auto r = driver.ReadTransferByteCalc(c.total, 300, c.samples, 8, c.lineBytes);
    EXPECT_EQ(r.lines, c.lines);
    EXPECT_EQ(r.lineBytes, c.line);
    EXPECT_EQ(r.bytes, c.bytes);
    // The rule behind the refused odd line: 5103 bytes alone are no multiple of the transfer unit,
    // while two such lines, 10206 bytes, are.
    EXPECT_EQ(r.bytes % driver.Members()->m_dwTransferUnit, 0u);
  }
  // Not even one line of 5104 bytes fits in 5000, and that is an error rather than a read of 0
  // lines.
  EXPECT_EQ(Thrown([&] { driver.ReadTransferByteCalc(5000, 300, 1, 8, 5104); }), -4433);
}

// Bits are rounded up to whole bytes: 100 pixels of 1 bit are 12.5 bytes, so 13. The widest row
// needs 3 * 0x60000000 = 0x120000000 bytes, which cut to 32 bits would be 0x20000000, a positive
// number that looks like a valid size.
TEST_F(BatchHooksTest, LineBytesFromTheWidth) {
  RuvaDriverC& driver = *owner_;
  struct Case {
    const char* name;
    long deskew, textEnhanced;
    int32_t width;
    bool flag;
    long samples, bits;
    int32_t expected;  // 0: refused
  };
  const Case cases[] = {
      {"black and white packs 8 pixels a byte", 0, 0, 100, false, 1, 1, 13},
      {"deskew keeps a byte a pixel", 1, 0, 100, false, 1, 1, 100},
      {"colour: a byte a sample", 0, 0, 100, false, 3, 8, 300},
      {"text enhancement: a byte a pixel", 0, 1, 100, false, 3, 8, 100},
      {"the flag ignores text enhancement", 0, 1, 100, true, 1, 1, 13},
      {"the tags' samples and bits when none are given", 0, 0, 100, false, 0, 0, 100},
      {"no width", 0, 0, 0, false, 1, 8, 0},
      {"a width that overflows an int is refused, not wrapped", 0, 0, 0x60000000, false, 3, 8, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share one driver, so each sets deskew, mode and text enhancement anew, whatever the
    // row before left.
    SetLong(driver.TovDeskew, c.deskew);
    // Text enhancement is a switch of black-and-white scans: it is set
    // there, through its own tag; the calculation takes the samples and
    // bits it is given or, given none, the grey tags.
    SetMode(driver, 1, 1);
    driver.FilterTextEnhanced.SetLongValue(0, c.textEnhanced);
    ASSERT_EQ(driver.FilterTextEnhanced.GetLongValue(0), c.textEnhanced);
    // Back to grey only when text enhancement is off. The row with 0 samples and 0 bits reads
    // these tags: 1 sample of 8 bits over 100 pixels is 100 bytes.
    if (!c.textEnhanced) SetMode(driver, 1, 8);
    if (c.expected == 0) {
      EXPECT_EQ(Thrown([&] { driver.GetSyncFromWidth(c.width, c.flag, c.samples, c.bits); }),
                -4433);
    } else {
      EXPECT_EQ(driver.GetSyncFromWidth(c.width, c.flag, c.samples, c.bits), c.expected);
    }
  }
}

TEST_F(BatchHooksTest, BeforeTheSizeIsKnownALineSpansTheScannersWidth) {
  RuvaDriverC& driver = *owner_;
  driver.Members()->m_bSimplexFront = 1;
  // The sensor has 5104 pixels at 600 dpi, so 2552 at 300. A resolution of 0 below gives the same
  // 2552 pixels, and 1 bit a pixel at 600 dpi gives 5104 / 8 = 638 bytes.
  EXPECT_EQ(driver.GetLineBytes(300, false, 1, 8), 2552);
  EXPECT_EQ(driver.GetLineBytes(0, false, 3, 8), 3 * 2552);
  EXPECT_EQ(driver.GetLineBytes(600, false, 1, 1), 638);
  // The wide count takes one sample a pixel, whatever the mode has.
  EXPECT_EQ(driver.GetLineBytesWide(0, false, 3, 8), 2552);
  EXPECT_EQ(driver.GetLineBytesWide(600, false, 3, 1), 638);
  // A page size: the line spans the page's area on the sensor.
  SetLong(driver.TagAutoSize, 0);
  // The qualified call runs SDKTagRatC's own SetRat, even if the tag's class overrides it.
  driver.XPositionInch.SDKTagRatC::SetRat(0, SDKRatC(0));
  driver.YPositionInch.SDKTagRatC::SetRat(0, SDKRatC(0));
  driver.ImageWidthInch.SDKTagRatC::SetRat(0, SDKRatC(17, 2));
  driver.ImageLengthInch.SDKTagRatC::SetRat(0, SDKRatC(11));
  const int letter = driver.GetLineBytes(300, false, 1, 8);
  // 8.5 inches at 300 dpi is 2550, two less than the full sensor width, so the result shows that
  // the page was used.
  EXPECT_EQ(letter, 2550);
}

TEST_F(BatchHooksTest, PageExtentsAreThePageSizeOrTheScannersLargest) {
  RuvaDriverC& driver = *owner_;
  SetLong(driver.TagAutoSize, 0);
  driver.PageSize.SDKTagAsciiC::SetAscii("Letter - 8.5 x 11 in");
  const SDKRatC w(17, 2), l(11);
  struct Case {
    long orientation;
    bool keep;
    // Two pairs of width and length; in these rows both pairs are the page size.
    SDKRatC expected[4];
  };
  // This model turns no pages (no rotation in its description): the
  // orientation stays 1 and the page is the page size as it is.
  const Case cases[] = {
      {1, false, {w, l, w, l}},
      {6, true, {w, l, w, l}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.orientation);
    driver.TotalOrientation.SetLong(0, c.orientation);
    // The 6 just written must not have been kept; otherwise the second row would test a turned
    // page.
    ASSERT_EQ(driver.TotalOrientation.GetLongValue(0), 1);
    SDKRatC out[4];
    driver.PageExtents(out, c.keep);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], c.expected[i]) << i;
  }
  // With the automatic size the page is the scanner's largest.
  SetLong(driver.TagAutoSize, 1);
  SDKRatC out[4];
  driver.PageExtents(out, false);
  // The largest page is 5104 by 8400 pixels at 600 dpi, about 8.51 by 14 inches.
  EXPECT_EQ(out[2], SDKRatC(5104, 600));
  EXPECT_EQ(out[3], SDKRatC(8400, 600));
  EXPECT_EQ(Thrown([&] { driver.PageExtents(nullptr, false); }), -4523);
}

// Text enhancement switched on through one of its switches, where it
// exists: in black and white.
void TextEnhancementOn(RuvaDriverC& d, SDKTagLongC& tag) {
  // The mode comes first because the switch exists only in black and white.
  d.SamplesPerPixel.SetLong(0, 1);
  d.BitsPerSample.SetLong(0, 1);
  tag.SetLongValue(0, 1);
  // A fatal assertion leaves only this helper; the calling test goes on.
  ASSERT_EQ(tag.GetLongValue(0), 1);
}

TEST_F(BatchHooksTest, ReSamplingIsRefusedWhereThePageCannotBeKept) {
  struct Case {
    const char* name;
    std::function<void(RuvaDriverC&)> tags;
    // Picks the rule applied: the rows use 0 for black and white, 1 for grey and 2 for colour, and
    // 3 is a kind with no refusal here.
    int kind;
    bool expected;
  };
  // A legal page is 8.5 by 14 inches. At 300 dpi it takes 2550 * 4200 * 3 = 32,130,000 bytes,
  // under 32 MiB (33,554,432); at 400 dpi it takes 3400 * 5600 * 3 = 57,120,000 and is refused.
  auto colourPage = [](RuvaDriverC& d, int dpi, long autoSize) {
    SetMode(d, 3, 8);
    SetResolution(d, dpi, dpi);
    d.ImageWidthInch.SDKTagRatC::SetRat(0, SDKRatC(17, 2));
    d.ImageLengthInch.SDKTagRatC::SetRat(0, SDKRatC(14));
    SetLong(d.TagAutoSize, autoSize);
  };
  const Case cases[] = {
      {"text enhancement", [](RuvaDriverC& d) { TextEnhancementOn(d, d.FilterTextEnhanced); }, 1,
       false},
      {"black and white", [](RuvaDriverC&) {}, 0, true},
      {"black and white, text enhanced ex",
       [](RuvaDriverC& d) { TextEnhancementOn(d, d.FilterTextEnhancedEx); }, 0, false},
      {"colour legal at 400 dpi, automatic size",
       [&](RuvaDriverC& d) { colourPage(d, 400, 1); }, 2, false},
      {"colour legal at 300 dpi: under 32 MiB", [&](RuvaDriverC& d) { colourPage(d, 300, 0); }, 2,
       true},
      {"colour legal at 400 dpi: 57 MB", [&](RuvaDriverC& d) { colourPage(d, 400, 0); }, 2, false},
      {"grey JPEG, blank-skip read", [](RuvaDriverC& d) {
         d.Members()->m_nCompression = 6;
         d.TagReadPage.SetLongValue(0, 6);
       },
       1, false},
      {"grey JPEG, patch codes separate jobs", [](RuvaDriverC& d) {
         d.Members()->m_nCompression = 6;
         SetLong(d.PatchcodeEnable, 1);
         SetLong(d.DetectJobSep, 1);
       },
       1, false},
      {"grey JPEG otherwise", [](RuvaDriverC& d) { d.Members()->m_nCompression = 6; }, 1, true},
      {"another kind", [](RuvaDriverC&) {}, 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rows change members as well as tags and do not put them back, so each starts from Fresh().
    RuvaDriverC& driver = Fresh();
    c.tags(driver);
    EXPECT_EQ(driver.CanReSample(c.kind), c.expected);
  }
}

TEST_F(BatchHooksTest, PageSizeLimitsKeepTheStoredSecondValue) {
  SDKRatC first[2], second[2];
  owner_->PageSizeLimits(first, second, SDKRatC(14));
  // Only index 0 differs between the arrays; index 1 is the value passed in, in both.
  EXPECT_EQ(first[0], SDKRatC(500, 254));
  EXPECT_EQ(second[0], SDKRatC(539, 254));
  EXPECT_EQ(first[1], SDKRatC(14));
  EXPECT_EQ(second[1], SDKRatC(14));
}

}  // namespace
