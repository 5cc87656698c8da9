// deroro's reader through its exports: every symbology it lists, printed
// on A4 pages at 200 and 300 dpi, sharp or with a scan's grey edges, at 0
// and 180 degrees and with a small skew; the options that shape a code's
// text; the orientations, the search area and the count; pages without a
// code; the requests it refuses; its results, trace, type list and run
// zone.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "devsim/sheet.h"
#include "page.h"

namespace derorotest {
namespace {

using devsim::BarcodeSpec;
using devsim::Symbology;

constexpr int32_t kAllAddons = kBarOptAddonAuto;

// Every type the library lists, each with the options a page of mixed
// codes asks for: add-ons read when present, Code 39 full ASCII, Codabar
// with its start and stop characters, UPC digits whole.
std::vector<BarcodeTypeEntry> EveryType() {
  return {{kDerOroTypeEan8, kAllAddons, 0},
          {kDerOroTypeEan13, kAllAddons, 0},
          {kDerOroTypeCode39, kBarOptFullAscii, 0},
          {kDerOroType2of5, 0, 0},
          {kDerOroTypeCodabar, kBarOptOutputStartStop, 0},
          {kDerOroTypeUpcE, kAllAddons | kBarOptOutputCheck | kBarOptOutputHeader, 0},
          {kDerOroTypeCode128, 0, 0},
          {kDerOroTypeUpcA, kAllAddons | kBarOptOutputCheck | kBarOptOutputHeader, 0}};
}

struct Printed {
  BarcodeSpec spec;
  int32_t type;
  std::string text;  // what that request reads
};

const std::vector<Printed>& MixedCodes() {
  static const std::vector<Printed> codes = {
      {{Symbology::Ean8, "9638507", ""}, kDerOroTypeEan8, "96385074"},
      {{Symbology::Ean13, "590123412345", ""}, kDerOroTypeEan13, "5901234123457"},
      {{Symbology::Ean13, "400638133393", "12"}, kDerOroTypeEan13, "4006381333931 12"},
      {{Symbology::UpcA, "03600029145", "52495"}, kDerOroTypeUpcA, "036000291452 52495"},
      {{Symbology::UpcE, "0123456", ""}, kDerOroTypeUpcE, "01234565"},
      {{Symbology::Code39, "VX 2200", ""}, kDerOroTypeCode39, "VX 2200"},
      {{Symbology::Code39FullAscii, "Ab-1", ""}, kDerOroTypeCode39, "Ab-1"},
      {{Symbology::Interleaved2of5, "0123456789", ""}, kDerOroType2of5, "0123456789"},
      {{Symbology::Codabar, "A40156B", ""}, kDerOroTypeCodabar, "A40156B"},
      {{Symbology::Code128, "Scan-42/x", ""}, kDerOroTypeCode128, "Scan-42/x"},
  };
  return codes;
}

constexpr double kModuleMm = 0.4, kHeightMm = 12;

// Where code i of a mixed page lies: two columns, 30 mm apart down the page.
double ColumnMm(size_t i) { return i % 2 == 0 ? 58 : 152; }
double RowMm(size_t i) { return 35 + double(i / 2) * 45; }

struct PageCase {
  int dpi;
  bool smooth;   // grey edges, binarised as the driver does
  double angle;  // 0, 180, and each with a small skew
};

std::string Name(const testing::TestParamInfo<PageCase>& info) {
  const PageCase& c = info.param;
  const int tenths = int(std::lround(c.angle * 10));
  const std::string angle = (tenths < 0 ? "Minus" : "") + std::to_string(std::abs(tenths));
  return std::to_string(c.dpi) + (c.smooth ? "Grey" : "Bits") + "Angle" + angle;
}

class EverySymbology : public testing::TestWithParam<PageCase> {};

// Every code of the page is read once, with its type, its text and a
// rectangle on the symbol: across its centre, within its height (and what
// the skew adds); nothing else is reported.
TEST_P(EverySymbology, IsReadWithItsTextAndPlace) {
  const PageCase& c = GetParam();
  Page page = BlankPage(c.dpi);
  const auto& codes = MixedCodes();
  for (size_t i = 0; i < codes.size(); ++i)
    Draw(&page, codes[i].spec, ColumnMm(i), RowMm(i), c.angle, c.smooth, kModuleMm, kHeightMm);
  const auto bits = ToBits(page);
  Request request(EveryType(), &bits->info);
  int32_t answer = 0;
  const std::vector<Read> reads = ReadAll(request, &answer);
  std::string all;
  for (const Read& r : reads)
    all += std::to_string(r.type) + " \"" + r.text + "\" at " + std::to_string(r.left) + "," + std::to_string(r.top) +
           ".." + std::to_string(r.right) + "," + std::to_string(r.bottom) + "\n";
  SCOPED_TRACE(all);
  EXPECT_EQ(answer, int32_t(codes.size()));
  ASSERT_EQ(reads.size(), codes.size());
  for (size_t i = 0; i < codes.size(); ++i) {
    SCOPED_TRACE(codes[i].text);
    const int x = Px(page, ColumnMm(i)), y = Px(page, RowMm(i));
    const int reach = Px(page, kHeightMm / 2 + 2);
    const auto at = std::find_if(reads.begin(), reads.end(), [&](const Read& r) {
      return r.left <= x && x < r.right && r.top >= y - reach && r.bottom <= y + reach;
    });
    ASSERT_NE(at, reads.end()) << "nothing read at its place";
    EXPECT_EQ(at->type, codes[i].type);
    EXPECT_EQ(at->text, codes[i].text);
    // The rectangle is the symbol's, not the page's.
    EXPECT_LT(at->right - at->left, Px(page, 80));
    EXPECT_LT(at->bottom - at->top, Px(page, 20));
  }
}

INSTANTIATE_TEST_SUITE_P(Pages, EverySymbology,
                         testing::Values(PageCase{200, false, 0}, PageCase{200, false, 180},
                                         PageCase{200, true, 1.5}, PageCase{200, true, 178.5},
                                         PageCase{300, false, -1.5}, PageCase{300, false, 181.5},
                                         PageCase{300, true, 0}, PageCase{300, true, 180}),
                         Name);

// What one code reads as under the options of its type's entry.
struct Shaping {
  const char* name;
  BarcodeSpec spec;
  std::vector<BarcodeTypeEntry> entries;
  int found;  // 0 or 1
  int32_t type;
  std::string text;
};

class Options : public testing::TestWithParam<Shaping> {};

TEST_P(Options, ShapeTheText) {
  const Shaping& s = GetParam();
  Page page = BlankPage(300, 120, 60);
  Draw(&page, s.spec, 60, 30, 0, true);
  const auto bits = ToBits(page);
  Request request(s.entries, &bits->info);
  const std::vector<Read> reads = ReadAll(request);
  ASSERT_EQ(int(reads.size()), s.found);
  if (s.found) {
    EXPECT_EQ(reads[0].type, s.type);
    EXPECT_EQ(reads[0].text, s.text);
  }
}

// The Code 39 check character of "CODE39" (mod 43 of its values) is 'W'.
// "A40155B": the Codabar modulus-16 sum 16+4+0+1+5+5+17 is 48; "A40154B":
// 4015 mod 7 is 4 (7DR).
const Shaping kShapings[] = {
    {"UpcADigitsOnly", {Symbology::UpcA, "03600029145", ""}, {{kDerOroTypeUpcA, 0, 0}}, 1, kDerOroTypeUpcA, "3600029145"},
    {"UpcAWithHeader", {Symbology::UpcA, "03600029145", ""}, {{kDerOroTypeUpcA, kBarOptOutputHeader, 0}}, 1, kDerOroTypeUpcA, "03600029145"},
    {"UpcAWithCheck", {Symbology::UpcA, "03600029145", ""}, {{kDerOroTypeUpcA, kBarOptOutputCheck, 0}}, 1, kDerOroTypeUpcA, "36000291452"},
    {"UpcEDigitsOnly", {Symbology::UpcE, "0123456", ""}, {{kDerOroTypeUpcE, 0, 0}}, 1, kDerOroTypeUpcE, "123456"},
    {"UpcEWhole", {Symbology::UpcE, "0123456", ""}, {{kDerOroTypeUpcE, kBarOptOutputHeader | kBarOptOutputCheck, 0}}, 1, kDerOroTypeUpcE, "01234565"},
    {"Code39Unverified", {Symbology::Code39, "CODE39W", ""}, {{kDerOroTypeCode39, 0, 0}}, 1, kDerOroTypeCode39, "CODE39W"},
    {"Code39Verified", {Symbology::Code39, "CODE39W", ""}, {{kDerOroTypeCode39, kBarOptVerifyCheck, 0}}, 1, kDerOroTypeCode39, "CODE39"},
    {"Code39VerifiedKept", {Symbology::Code39, "CODE39W", ""}, {{kDerOroTypeCode39, kBarOptVerifyCheck | kBarOptOutputCheck, 0}}, 1, kDerOroTypeCode39, "CODE39W"},
    {"Code39StartStop", {Symbology::Code39, "CODE39W", ""}, {{kDerOroTypeCode39, kBarOptOutputStartStop, 0}}, 1, kDerOroTypeCode39, "*CODE39W*"},
    {"Code39WrongCheck", {Symbology::Code39, "CODE39H", ""}, {{kDerOroTypeCode39, kBarOptVerifyCheck, 0}}, 0, 0, ""},
    {"Code39PlainReadsPairs", {Symbology::Code39FullAscii, "a", ""}, {{kDerOroTypeCode39, 0, 0}}, 1, kDerOroTypeCode39, "+A"},
    {"Code39FullAscii", {Symbology::Code39FullAscii, "a", ""}, {{kDerOroTypeCode39, kBarOptFullAscii, 0}}, 1, kDerOroTypeCode39, "a"},
    {"ItfVerified", {Symbology::Interleaved2of5, "12345670", ""}, {{kDerOroType2of5, kBarOptVerifyCheck, 0}}, 1, kDerOroType2of5, "1234567"},
    {"ItfVerifiedKept", {Symbology::Interleaved2of5, "12345670", ""}, {{kDerOroType2of5, kBarOptVerifyCheck | kBarOptOutputCheck, 0}}, 1, kDerOroType2of5, "12345670"},
    {"ItfWrongCheck", {Symbology::Interleaved2of5, "12345678", ""}, {{kDerOroType2of5, kBarOptVerifyCheck, 0}}, 0, 0, ""},
    {"CodabarBare", {Symbology::Codabar, "A40156B", ""}, {{kDerOroTypeCodabar, 0, 0}}, 1, kDerOroTypeCodabar, "40156"},
    {"CodabarModulus16", {Symbology::Codabar, "A40155B", ""}, {{kDerOroTypeCodabar, kBarOptVerifyCheck, kBarCodabarModulus16}}, 1, kDerOroTypeCodabar, "4015"},
    {"CodabarModulus16Kept", {Symbology::Codabar, "A40155B", ""}, {{kDerOroTypeCodabar, kBarOptVerifyCheck | kBarOptOutputCheck | kBarOptOutputStartStop, kBarCodabarModulus16}}, 1, kDerOroTypeCodabar, "A40155B"},
    {"CodabarModulus16Wrong", {Symbology::Codabar, "A40154B", ""}, {{kDerOroTypeCodabar, kBarOptVerifyCheck, kBarCodabarModulus16}}, 0, 0, ""},
    {"Codabar7DR", {Symbology::Codabar, "A40154B", ""}, {{kDerOroTypeCodabar, kBarOptVerifyCheck, kBarCodabar7DR}}, 1, kDerOroTypeCodabar, "4015"},
    {"Codabar7DRWrong", {Symbology::Codabar, "A40155B", ""}, {{kDerOroTypeCodabar, kBarOptVerifyCheck, kBarCodabar7DR}}, 0, 0, ""},
    {"AddonLeftOff", {Symbology::Ean13, "590123412345", "12"}, {{kDerOroTypeEan13, 0, 0}}, 1, kDerOroTypeEan13, "5901234123457"},
    {"AddonTwo", {Symbology::Ean13, "590123412345", "12"}, {{kDerOroTypeEan13, kBarOptAddon2, 0}}, 1, kDerOroTypeEan13, "5901234123457 12"},
    {"AddonByTypeEntry", {Symbology::Ean13, "590123412345", "12"}, {{kDerOroTypeEan13, 0, 0}, {kDerOroTypeAddon2, 0, 0}}, 1, kDerOroTypeEan13, "5901234123457 12"},
    {"AddonOtherLengthMissing", {Symbology::Ean13, "590123412345", "12"}, {{kDerOroTypeEan13, kBarOptAddon5, 0}}, 0, 0, ""},
    {"AddonRequiredMissing", {Symbology::Ean13, "590123412345", ""}, {{kDerOroTypeEan13, kBarOptAddon2, 0}}, 0, 0, ""},
    {"AddonAutoMissing", {Symbology::Ean13, "590123412345", ""}, {{kDerOroTypeEan13, kBarOptAddonAuto, 0}}, 1, kDerOroTypeEan13, "5901234123457"},
    {"AddonFiveOnUpcA", {Symbology::UpcA, "03600029145", "52495"}, {{kDerOroTypeUpcA, kBarOptAddon5 | kBarOptOutputCheck | kBarOptOutputHeader, 0}}, 1, kDerOroTypeUpcA, "036000291452 52495"},
    {"Code128Controls", {Symbology::Code128, "A\tB\x01", ""}, {{kDerOroTypeCode128, 0, 0}}, 1, kDerOroTypeCode128, "A\tB\x01"},
    {"Code128NulLeftOut", {Symbology::Code128, std::string("A\0B", 3), ""}, {{kDerOroTypeCode128, 0, 0}}, 1, kDerOroTypeCode128, "AB"},
    {"TypeNotAsked", {Symbology::Code128, "Scan", ""}, {{kDerOroTypeCode39, 0, 0}}, 0, 0, ""},
    {"UnknownTypeLeftAside", {Symbology::Code128, "Scan", ""}, {{7, 0, 0}, {kDerOroTypeCode128, 0, 0}}, 1, kDerOroTypeCode128, "Scan"},
};

INSTANTIATE_TEST_SUITE_P(Codes, Options, testing::ValuesIn(kShapings),
                         [](const auto& info) { return std::string(info.param.name); });

// A page with one code at `angle`, read with `orientation`.
size_t CountAt(double angle, int32_t orientation) {
  Page page = BlankPage(300, 100, 100);
  Draw(&page, {Symbology::Code128, "Turned", ""}, 50, 50, angle, true);
  const auto bits = ToBits(page);
  Request request({{kDerOroTypeCode128, 0, 0}}, &bits->info);
  request.block.orientation = orientation;
  return ReadAll(request).size();
}

// Along the rows for codes at 0 and 180 degrees, down the columns for 90
// and 270; the two passes together find both.
TEST(Reader, ReadsEachOrientationOnlyInItsPass) {
  for (double angle : {0.0, 180.0, 2.0}) {
    SCOPED_TRACE(angle);
    EXPECT_EQ(CountAt(angle, kBarOrientHorizontal), 1u);
    EXPECT_EQ(CountAt(angle, kBarOrientVertical), 0u);
    EXPECT_EQ(CountAt(angle, kBarOrientHorizontal | kBarOrientVertical), 1u);
  }
  for (double angle : {90.0, 270.0, 88.0}) {
    SCOPED_TRACE(angle);
    EXPECT_EQ(CountAt(angle, kBarOrientHorizontal), 0u);
    EXPECT_EQ(CountAt(angle, kBarOrientVertical), 1u);
    EXPECT_EQ(CountAt(angle, kBarOrientHorizontal | kBarOrientVertical), 1u);
  }
}

// A code read down the columns has its rectangle upright on the page.
TEST(Reader, GivesALyingCodesRectangleInPagePixels) {
  Page page = BlankPage(300, 100, 120);
  Draw(&page, {Symbology::Code39, "LYING", ""}, 40, 70, 90, true);
  const auto bits = ToBits(page);
  Request request({{kDerOroTypeCode39, 0, 0}}, &bits->info);
  request.block.orientation = kBarOrientVertical;
  const std::vector<Read> reads = ReadAll(request);
  ASSERT_EQ(reads.size(), 1u);
  const Read& r = reads[0];
  EXPECT_EQ(r.text, "LYING");
  const int x = Px(page, 40), y = Px(page, 70);
  EXPECT_TRUE(r.left <= x && x < r.right && r.top <= y && y < r.bottom);
  EXPECT_GT(r.bottom - r.top, r.right - r.left) << "taller than wide";
}

// Three codes down a page: the search area picks the middle one and gives
// its place in the whole image; the count takes the first ones from the
// top.
TEST(Reader, SearchesTheAreaAndReportsAtMostTheCount) {
  Page page = BlankPage(300, 100, 150);
  const char* texts[] = {"TOP", "MIDDLE", "BOTTOM"};
  for (int i = 0; i < 3; ++i) Draw(&page, {Symbology::Code39, texts[i], ""}, 50, 25 + 50 * i, 0, true);
  const auto bits = ToBits(page);
  Request request({{kDerOroTypeCode39, 0, 0}}, &bits->info);

  EXPECT_EQ(ReadAll(request).size(), 3u);
  request.block.maxCount = 2;
  std::vector<Read> reads = ReadAll(request);
  ASSERT_EQ(reads.size(), 2u);
  EXPECT_EQ(reads[0].text, "TOP");
  EXPECT_EQ(reads[1].text, "MIDDLE");
  request.block.maxCount = 0;
  int32_t answer = -1;
  EXPECT_TRUE(ReadAll(request, &answer).empty());
  EXPECT_EQ(answer, 0);

  request.block.maxCount = 4;
  request.block.flags |= kBarRequestArea;
  request.block.left = Px(page, 5);
  request.block.top = Px(page, 55);
  request.block.right = Px(page, 95);
  request.block.bottom = Px(page, 95);
  reads = ReadAll(request);
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_EQ(reads[0].text, "MIDDLE");
  const int y = Px(page, 75);
  EXPECT_TRUE(reads[0].top <= y && y < reads[0].bottom) << reads[0].top << ".." << reads[0].bottom;
  // An area running past the image is cut to it.
  request.block.bottom = page.height + 500;
  EXPECT_EQ(ReadAll(request).size(), 2u);
}

// A set bit is ink: a small sheet on the scanner's dark backing (most of
// the image set) reads as the sheet shows it, and a page handed over with
// its ink as the clear bits is read the other way round.
TEST(Reader, ASmallSheetOnTheDarkBackingIsRead) {
  Page page = BlankPage(300, 210, 100);
  // The backing around a card of 90 x 55 mm.
  const int left = Px(page, 60), right = Px(page, 150), top = Px(page, 20), bottom = Px(page, 75);
  for (int y = 0; y < page.height; ++y)
    for (int x = 0; x < page.width; ++x)
      if (x < left || x >= right || y < top || y >= bottom) page.grey[size_t(y) * size_t(page.width) + size_t(x)] = 40;
  Draw(&page, {Symbology::Code128, "CARD-7", ""}, 105, 47, 0, false);
  const auto bits = ToBits(page);
  Request request({{kDerOroTypeCode128, 0, 0}}, &bits->info);
  const std::vector<Read> reads = ReadAll(request);
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_EQ(reads[0].text, "CARD-7");
  EXPECT_GE(reads[0].left, left);
  EXPECT_LE(reads[0].right, right);
}

TEST(Reader, TakesEitherPolarity) {
  Page page = BlankPage(200, 100, 60);
  Draw(&page, {Symbology::Ean13, "590123412345", ""}, 50, 30, 0, false);
  const auto bits = ToBits(page, true);
  Request request({{kDerOroTypeEan13, 0, 0}}, &bits->info);
  const std::vector<Read> reads = ReadAll(request);
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_EQ(reads[0].text, "5901234123457");
}

// The emulator's ordinary sheets (text lines, tone ramps, colour patches)
// and blank paper carry no code, and none is reported.
TEST(Reader, ReportsNoCodeOnAPageWithoutOne) {
  for (uint32_t index = 0; index < 6; ++index) {
    SCOPED_TRACE(index);
    const devsim::Sheet sheet = devsim::GenerateSheet(7, index);
    Page page;
    page.dpi = int(sheet.front.dpi);
    page.width = int(sheet.front.width);
    page.height = int(sheet.front.height);
    page.grey.resize(size_t(page.width) * size_t(page.height));
    for (size_t i = 0; i < page.grey.size(); ++i)
      page.grey[i] = uint8_t((sheet.front.rgb[3 * i] + sheet.front.rgb[3 * i + 1] + sheet.front.rgb[3 * i + 2]) / 3);
    const auto bits = ToBits(page);
    Request request(EveryType(), &bits->info);
    int32_t answer = -1;
    const std::vector<Read> reads = ReadAll(request, &answer);
    EXPECT_EQ(answer, 0);
    for (const Read& r : reads) ADD_FAILURE() << "type " << r.type << " \"" << r.text << "\"";
  }
  Page blank = BlankPage(300);
  const auto bits = ToBits(blank);
  Request request(EveryType(), &bits->info);
  EXPECT_TRUE(ReadAll(request).empty());
}

// Requests and images that do not add up are refused with their error,
// and the result block then holds nothing.
TEST(Reader, RefusesBadRequests) {
  Page page = BlankPage(200, 60, 40);
  Draw(&page, {Symbology::Code128, "X", ""}, 30, 20, 0, false);
  const auto bits = ToBits(page);
  struct Case {
    const char* name;
    void (*spoil)(BarcodeRequestBlock&, DerOroImageInfo&);
    int32_t answer;
  };
  const Case cases[] = {
      {"request size", [](BarcodeRequestBlock& b, DerOroImageInfo&) { b.size = 48; }, kDerOroBadRecord},
      {"negative count", [](BarcodeRequestBlock& b, DerOroImageInfo&) { b.maxCount = -1; }, kDerOroBadRecord},
      {"negative type count", [](BarcodeRequestBlock& b, DerOroImageInfo&) { b.typeCount = -1; }, kDerOroBadRecord},
      {"huge type count", [](BarcodeRequestBlock& b, DerOroImageInfo&) { b.typeCount = 100000; }, kDerOroBadRecord},
      {"no type array", [](BarcodeRequestBlock& b, DerOroImageInfo&) { b.types = nullptr; }, kDerOroBadRecord},
      {"no orientation", [](BarcodeRequestBlock& b, DerOroImageInfo&) { b.orientation = 0; }, kDerOroBadRecord},
      {"unknown orientation", [](BarcodeRequestBlock& b, DerOroImageInfo&) { b.orientation = 4; }, kDerOroBadRecord},
      {"codabar check method", [](BarcodeRequestBlock& b, DerOroImageInfo&) {
         b.types[0] = {kDerOroTypeCodabar, kBarOptVerifyCheck, 5};
       }, kDerOroBadRecord},
      {"area upside down", [](BarcodeRequestBlock& b, DerOroImageInfo&) {
         b.flags |= kBarRequestArea, b.left = 10, b.right = 5, b.top = 0, b.bottom = 10;
       }, kDerOroBadRecord},
      {"area left of the page", [](BarcodeRequestBlock& b, DerOroImageInfo&) {
         b.flags |= kBarRequestArea, b.left = -10, b.right = 50, b.top = 0, b.bottom = 10;
       }, kDerOroBadRecord},
      {"area beyond the page", [](BarcodeRequestBlock& b, DerOroImageInfo& i) {
         b.flags |= kBarRequestArea, b.left = i.width, b.right = i.width + 10, b.top = 0, b.bottom = 10;
       }, kDerOroBadRecord},
      {"no image", [](BarcodeRequestBlock& b, DerOroImageInfo&) { b.image = nullptr; }, kDerOroBadImage},
      {"image size", [](BarcodeRequestBlock&, DerOroImageInfo& i) { i.size = 60; }, kDerOroBadImage},
      {"no data", [](BarcodeRequestBlock&, DerOroImageInfo& i) { i.data = nullptr; }, kDerOroBadImage},
      {"grey", [](BarcodeRequestBlock&, DerOroImageInfo& i) { i.bitsPerSample = 8; }, kDerOroBadImage},
      {"colour", [](BarcodeRequestBlock&, DerOroImageInfo& i) { i.samplesPerPixel = 3; }, kDerOroBadImage},
      {"no width", [](BarcodeRequestBlock&, DerOroImageInfo& i) { i.width = 0; }, kDerOroBadImage},
      {"negative lines", [](BarcodeRequestBlock&, DerOroImageInfo& i) { i.lines = -3; }, kDerOroBadImage},
      {"short rows", [](BarcodeRequestBlock&, DerOroImageInfo& i) { i.bytesPerLine = (i.width + 7) / 8 - 1; }, kDerOroBadImage},
      {"short data", [](BarcodeRequestBlock&, DerOroImageInfo& i) { i.dataSize -= 1; }, kDerOroBadImage},
      {"lines past the data", [](BarcodeRequestBlock&, DerOroImageInfo& i) { i.lines += 1; }, kDerOroBadImage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DerOroImageInfo image = bits->info;
    Request request({{kDerOroTypeCode128, 0, 0}}, &image);
    c.spoil(request.block, image);
    int32_t answer = 0;
    const std::vector<Read> reads = ReadAll(request, &answer);
    EXPECT_EQ(answer, c.answer);
    EXPECT_TRUE(reads.empty());
  }
  // The same request unspoilt reads its code.
  DerOroImageInfo image = bits->info;
  Request request({{kDerOroTypeCode128, 0, 0}}, &image);
  EXPECT_EQ(ReadAll(request).size(), 1u);
  // No request, no result block, or one of another size.
  BarcodeResultBlock out{sizeof(BarcodeResultBlock), 5, nullptr};
  EXPECT_EQ(Lib().detect(nullptr, &out), kDerOroBadRecord);
  EXPECT_EQ(out.count, 0);
  EXPECT_EQ(Lib().detect(&request.block, nullptr), kDerOroBadRecord);
  BarcodeResultBlock small{12, 0, nullptr};
  EXPECT_EQ(Lib().detect(&request.block, &small), kDerOroBadRecord);
}

// Results stay until given back; an array the library did not hand out,
// or one given back already, is refused and left alone.
TEST(Reader, TakesBackOnlyItsOwnResults) {
  Page page = BlankPage(200, 60, 40);
  Draw(&page, {Symbology::Code128, "Kept", ""}, 30, 20, 0, false);
  const auto bits = ToBits(page);
  Request request({{kDerOroTypeCode128, 0, 0}}, &bits->info);
  BarcodeResultBlock out{sizeof(BarcodeResultBlock), 0, nullptr};
  ASSERT_EQ(Lib().detect(&request.block, &out), 1);
  ASSERT_NE(out.results, nullptr);
  EXPECT_STREQ(out.results[0].text, "Kept");
  BarcodeResult foreign[1] = {};
  BarcodeResultBlock other{sizeof(BarcodeResultBlock), 1, foreign};
  EXPECT_EQ(Lib().release(&other), kDerOroBadRecord);
  EXPECT_EQ(other.results, foreign);
  BarcodeResultBlock copy = out;
  EXPECT_EQ(Lib().release(&out), kDerOroOk);
  EXPECT_EQ(out.count, 0);
  EXPECT_EQ(out.results, nullptr);
  EXPECT_EQ(Lib().release(&copy), kDerOroBadRecord);
  EXPECT_EQ(Lib().release(&out), kDerOroOk) << "an empty block";
  EXPECT_EQ(Lib().release(nullptr), kDerOroBadRecord);
}

TEST(Reader, ListsTheTypesItReads) {
  EXPECT_EQ(Lib().enabled(), 1);
  ASSERT_EQ(Lib().typeCount(), 10);
  std::vector<int32_t> types(10, -1);
  EXPECT_EQ(Lib().types(types.data()), 10);
  EXPECT_EQ(types, (std::vector<int32_t>{1, 2, 3, 4, 12, 13, 15, 18, 21, 22}));
  EXPECT_EQ(Lib().types(nullptr), 0);
}

std::vector<std::string> g_trace;
void Collect(const char* line) { g_trace.emplace_back(line); }

bool Traced(const std::string& part) {
  return std::any_of(g_trace.begin(), g_trace.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

// The trace names each code, its control characters shown, never raw.
TEST(Reader, TracesEachCodeWithoutRawControlCharacters) {
  Page page = BlankPage(200, 80, 40);
  Draw(&page, {Symbology::Code128, "Tab\there", ""}, 40, 20, 0, false);
  const auto bits = ToBits(page);
  Request request({{kDerOroTypeCode128, 0, 0}}, &bits->info);
  g_trace.clear();
  ASSERT_EQ(Lib().setDebug(&Collect), kDerOroOk);
  const std::vector<Read> reads = ReadAll(request);
  ASSERT_EQ(Lib().setDebug(nullptr), kDerOroOk);
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_EQ(reads[0].text, "Tab\there");
  EXPECT_TRUE(Traced("\"Tab^Ihere\""));
  for (const std::string& line : g_trace)
    EXPECT_TRUE(std::none_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }));
  const size_t lines = g_trace.size();
  ReadAll(request);
  EXPECT_EQ(g_trace.size(), lines) << "no trace once cleared";
}

// The run zone nests; inside it a read keeps its page buffer for the next.
TEST(Reader, KeepsItsBufferInsideTheRunZone) {
  Page page = BlankPage(200, 60, 40);
  Draw(&page, {Symbology::Code128, "Zone", ""}, 30, 20, 0, false);
  const auto bits = ToBits(page);
  Request request({{kDerOroTypeCode128, 0, 0}}, &bits->info);
  ASSERT_EQ(Lib().setDebug(&Collect), kDerOroOk);
  g_trace.clear();
  ReadAll(request);
  ReadAll(request);
  EXPECT_FALSE(Traced("buffer kept")) << "outside the zone";
  EXPECT_EQ(Lib().enter(), 1);
  EXPECT_EQ(Lib().enter(), 2);
  ReadAll(request);
  EXPECT_FALSE(Traced("buffer kept")) << "the first read inside";
  EXPECT_EQ(ReadAll(request).size(), 1u);
  EXPECT_TRUE(Traced("buffer kept"));
  EXPECT_EQ(Lib().leave(), 1);
  EXPECT_EQ(Lib().leave(), 0);
  EXPECT_EQ(Lib().leave(), 0) << "not inside";
  g_trace.clear();
  ReadAll(request);
  EXPECT_FALSE(Traced("buffer kept")) << "given up when the zone was left";
  ASSERT_EQ(Lib().setDebug(nullptr), kDerOroOk);
}

// Reads on several threads at once, each with its own request and
// results, while another thread enters and leaves the run zone.
TEST(Reader, ReadsOnSeveralThreadsAtOnce) {
  Page page = BlankPage(200, 80, 40);
  Draw(&page, {Symbology::Code128, "Threads", ""}, 40, 20, 0, false);
  const auto bits = ToBits(page);
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 4; ++i) {
        Request request({{kDerOroTypeCode128, 0, 0}}, &bits->info);
        const std::vector<Read> reads = ReadAll(request);
        if (reads.size() != 1 || reads[0].text != "Threads") ++wrong;
      }
    });
  threads.emplace_back([] {
    for (int i = 0; i < 20; ++i) {
      Lib().enter();
      Lib().leave();
    }
  });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(Lib().leave(), 0) << "every enter was left";
}

TEST(Reader, ExportsEveryFunctionByName) {
  ASSERT_TRUE(Lib().module);
  for (const char* name : {"DerOroDetectBarcodeA", "DerOroReleaseInfoA", "DerOroSetDebugProcA", "DerOroEnabled",
                           "DerOroGetBarTypeCount", "DerOroGetBarType", "DerOroSetDialogA", "DerOroReleaseBarType",
                           "DerOroEnterRunZone", "DerOroLeaveRunZone"})
    EXPECT_NE(Lib().module->Symbol(name), nullptr) << name;
  EXPECT_EQ(Lib().module->Symbol("ReadBarcodes"), nullptr) << "the reader's own names stay inside";
}

}  // namespace
}  // namespace derorotest
