// Barcode sheets: the feeder setting that asks for them, the codes drawn
// on both sides as their truth says (read back by a barcode reader), the
// truth through the log of fed sheets, and the sheets of other batches
// left as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include "devsim/barcode.h"
#include "devsim/sheet.h"
#include "fed_log.h"
#include "sheet_generator.h"

namespace barcode_sheet_test {

using devsim::BarcodeKind;
using devsim::Symbology;

constexpr double kMmPerInch = 25.4;

std::unique_ptr<devsim::Feeder> MustCreate(const std::string& spec) {
  std::string error;
  auto f = devsim::Feeder::Create(spec, &error);
  EXPECT_TRUE(f) << spec << ": " << error;
  return f;
}

TEST(BarcodeSheet, ParsesTheListOfSymbologies) {
  std::vector<BarcodeKind> kinds;
  ASSERT_TRUE(devsim::ParseBarcodeList("Code128,EAN-13+2,UPC-A+5,UPC-A,Code39Ascii", &kinds));
  EXPECT_EQ(kinds, (std::vector<BarcodeKind>{{Symbology::Code128, 0},
                                             {Symbology::Ean13, 2},
                                             {Symbology::UpcA, 5},
                                             {Symbology::UpcA, 0},
                                             {Symbology::Code39FullAscii, 0}}));
  for (const char* bad : {"", "Code128,", ",Code128", "Code93", "code128", "EAN-8+2", "EAN-13+3", "ITF,ITF",
                          "EAN-13+2,EAN-13+2"})
    EXPECT_FALSE(devsim::ParseBarcodeList(bad, &kinds)) << bad;
  EXPECT_EQ(devsim::AllBarcodeKinds().size(), size_t(devsim::kSymbologyCount) + 2);
}

TEST(BarcodeSheet, TheFeederTakesBarcodesAfterTheOtherFields) {
  for (const char* good :
       {"generate:2:5:barcodes", "generate:2:5:barcodes=ITF,Codabar",
        "generate:3:5:patches=2.1:barcodes=EAN-13+5", "generate:2:5:barcodes:kinds=mixed",
        "generate:3:5:patches=2.1:barcodes=ITF:kinds=mixed"})
    EXPECT_TRUE(MustCreate(good));
  for (const char* bad :
       {"generate:2:5:barcodes=", "generate:2:5:barcodes=Foo", "generate:2:5:barcodesITF",
        "generate:2:5:holes=2:barcodes", "generate:2:5:barcodes:patches=1.1", "generate:2:barcodes",
        "generate:2:5:barcodes:barcodes", "generate:2:5:kinds=mixed:barcodes",
        "generate:2:5:barcodes:kinds=halftone", "generate:2:5:barcodes:kinds=blank",
        "generate:2:5:barcodes:kinds=mixed:kinds=mixed",
        "generate:2:5:holes=2:barcodes:kinds=mixed"}) {
    std::string error;
    EXPECT_FALSE(devsim::Feeder::Create(bad, &error)) << bad;
    EXPECT_NE(error.find("barcodes"), std::string::npos) << error;
  }
}

// The text a reader gives for a code as its truth records it.
std::string Expected(const devsim::BarcodeTruth& t) { return t.addon.empty() ? t.text : t.text + " " + t.addon; }

ZXing::BarcodeFormat FormatOf(Symbology s) {
  using F = ZXing::BarcodeFormat;
  switch (s) {
    case Symbology::Ean8: return F::EAN8;
    case Symbology::Ean13: return F::EAN13;
    case Symbology::UpcA: return F::UPCA;
    case Symbology::UpcE: return F::UPCE;
    case Symbology::Code39:
    case Symbology::Code39FullAscii: return F::Code39;
    case Symbology::Interleaved2of5: return F::ITF;
    case Symbology::Codabar: return F::Codabar;
    case Symbology::Code128: return F::Code128;
  }
  return F::None;
}

// Reads the side's area around a block (grey, as the front sees it).
std::vector<ZXing::Result> ReadBlock(const devsim::SheetSide& side, const devsim::ContentBlock& b,
                                     const devsim::BarcodeTruth& t) {
  const double px = side.dpi / kMmPerInch;
  const int margin = int(8 * px);
  const int x0 = std::max(0, int(b.x * px) - margin), y0 = std::max(0, int(b.y * px) - margin);
  const int x1 = std::min(int(side.width), int((b.x + b.width) * px) + margin);
  const int y1 = std::min(int(side.height), int((b.y + b.height) * px) + margin);
  std::vector<uint8_t> grey;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) grey.push_back(side.rgb[(size_t(y) * side.width + size_t(x)) * 3 + 1]);
  ZXing::DecodeHints h;
  h.setFormats(FormatOf(t.symbology))
      .setTryRotate(false)
      .setTryDownscale(false)
      .setTryCode39ExtendedMode(t.symbology == Symbology::Code39FullAscii)
      .setReturnCodabarStartEnd(true)
      .setEanAddOnSymbol(t.addon.empty() ? ZXing::EanAddOnSymbol::Ignore : ZXing::EanAddOnSymbol::Require);
  return ZXing::ReadBarcodes(ZXing::ImageView(grey.data(), x1 - x0, y1 - y0, ZXing::ImageFormat::Lum), h);
}

// Every code of a batch's sheets, on both sides, reads as its truth says,
// upright or upside down as it says; the sheet lies as the generator's own
// sheet of that index does; outside the codes the paper is white.
TEST(BarcodeSheet, EveryCodeReadsAsItsTruthSays) {
  const std::vector<BarcodeKind> kinds = devsim::AllBarcodeKinds();
  std::set<std::pair<int, int>> seen;  // symbology and add-on digits
  std::set<int> angles;
  for (uint32_t index = 0; index < 6; ++index) {
    SCOPED_TRACE(index);
    const devsim::Sheet sheet = devsim::GenerateBarcodeSheet(11, index, kinds);
    const devsim::Sheet plain = devsim::GenerateSheet(11, index);
    EXPECT_EQ(sheet.truth.paper, plain.truth.paper);
    EXPECT_EQ(sheet.truth.skewDegrees, plain.truth.skewDegrees);
    EXPECT_EQ(sheet.truth.leftMm, plain.truth.leftMm);
    for (const bool back : {false, true}) {
      const devsim::SheetSide& side = back ? sheet.back : sheet.front;
      const std::vector<devsim::ContentBlock>& blocks = back ? sheet.truth.back : sheet.truth.front;
      ASSERT_FALSE(blocks.empty());
      std::vector<bool> inked(size_t(side.width) * side.height, false);
      for (const devsim::ContentBlock& b : blocks) {
        const std::optional<devsim::BarcodeTruth> t = devsim::BarcodeTruthOf(b);
        ASSERT_TRUE(t) << b.kind;
        SCOPED_TRACE(b.kind);
        seen.insert({int(t->symbology), int(t->addon.size())});
        angles.insert(t->angleDegrees);
        EXPECT_TRUE(b.x >= 0 && b.y >= 0 && b.x + b.width <= sheet.truth.widthMm &&
                    b.y + b.height <= sheet.truth.heightMm);
        const std::vector<ZXing::Result> read = ReadBlock(side, b, *t);
        ASSERT_EQ(read.size(), 1u);
        const ZXing::ByteArray& bytes = read[0].bytes();
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), Expected(*t));
        EXPECT_EQ(std::abs(read[0].orientation()), t->angleDegrees);
        const double px = side.dpi / kMmPerInch;
        for (int y = int((b.y - 1) * px); y < int((b.y + b.height + 1) * px); ++y)
          for (int x = int((b.x - 1) * px); x < int((b.x + b.width + 1) * px); ++x)
            if (x >= 0 && y >= 0 && x < int(side.width) && y < int(side.height))
              inked[size_t(y) * side.width + size_t(x)] = true;
      }
      size_t stray = 0;
      for (size_t i = 0; i < inked.size(); ++i) stray += !inked[i] && side.rgb[3 * i] != 0xFF;
      EXPECT_EQ(stray, 0u) << "ink outside the codes";
    }
  }
  EXPECT_EQ(seen.size(), kinds.size()) << "every kind within six sheets";
  EXPECT_EQ(angles, (std::set<int>{0, 180}));
}

// A batch offers the kinds it names, the same sheet for the same seed and
// index every time; its separation sheets stay what they are.
TEST(BarcodeSheet, ABatchOffersItsKindsAndKeepsItsSeparationSheets) {
  auto feeder = MustCreate("generate:4:3:patches=2.4:barcodes=Codabar,EAN-8");
  ASSERT_TRUE(feeder);
  for (uint32_t n = 1; n <= 4; ++n) {
    SCOPED_TRACE(n);
    const std::optional<devsim::Sheet> sheet = feeder->Take();
    ASSERT_TRUE(sheet);
    if (n == 2) {
      ASSERT_EQ(sheet->truth.front.size(), 1u);
      EXPECT_EQ(devsim::PatchCodeTypeOf(sheet->truth.front[0]), 4);
      continue;
    }
    const devsim::Sheet again = devsim::GenerateBarcodeSheet(3, n - 1, {{Symbology::Codabar, 0}, {Symbology::Ean8, 0}});
    EXPECT_TRUE(sheet->front.rgb == again.front.rgb && sheet->back.rgb == again.back.rgb);
    for (const auto* blocks : {&sheet->truth.front, &sheet->truth.back})
      for (const devsim::ContentBlock& b : *blocks) {
        const auto t = devsim::BarcodeTruthOf(b);
        ASSERT_TRUE(t);
        EXPECT_TRUE(t->symbology == Symbology::Codabar || t->symbology == Symbology::Ean8) << b.kind;
      }
  }
}

// A mixed barcode batch prints each side in its own kind with the codes of
// the plain barcode sheet: a colour side adds patches of colour between its
// rows, a grey side the same patches in greys, a black-text side nothing.
// The codes stay where they were and read as before on every kind; the
// truth, also through the log of fed sheets, tells a colour side from the
// others as the kind says.
TEST(BarcodeSheet, AMixedBatchPrintsEachSideInItsKindWithTheSameCodes) {
  constexpr uint64_t kSeed = 9;
  constexpr uint32_t kSheets = 6;
  const std::vector<BarcodeKind> kinds = devsim::AllBarcodeKinds();
  auto feeder = MustCreate("generate:" + std::to_string(kSheets) + ":" + std::to_string(kSeed) +
                           ":barcodes:kinds=mixed");
  ASSERT_TRUE(feeder);
  std::set<devsim::SideKind> seen;
  for (uint32_t index = 0; index < kSheets; ++index) {
    const std::optional<devsim::Sheet> sheet = feeder->Take();
    ASSERT_TRUE(sheet);
    const devsim::Sheet plain = devsim::GenerateBarcodeSheet(kSeed, index, kinds);
    // The feeder's sheet is the generator's.
    if (index == 0) {
      const devsim::Sheet again = devsim::GenerateMixedBarcodeSheet(kSeed, index, kinds);
      EXPECT_TRUE(sheet->front.rgb == again.front.rgb && sheet->back.rgb == again.back.rgb);
    }
    EXPECT_EQ(sheet->truth.paper, plain.truth.paper);
    EXPECT_EQ(sheet->truth.skewDegrees, plain.truth.skewDegrees);
    // Through the fed log as the device writes it.
    std::string line = devsim::EncodeFedLine(sheet->truth);
    line.pop_back();
    devsim::SheetTruth logged;
    ASSERT_TRUE(devsim::DecodeFedLine(line, &logged));
    for (const bool back : {false, true}) {
      SCOPED_TRACE(std::to_string(index) + (back ? " back" : " front"));
      const devsim::SideKind kind = devsim::MixedSideKind(kSeed, index, back);
      seen.insert(kind);
      const devsim::SheetSide& side = back ? sheet->back : sheet->front;
      const devsim::SheetSide& plainSide = back ? plain.back : plain.front;
      const std::vector<devsim::ContentBlock>& blocks =
          back ? sheet->truth.back : sheet->truth.front;
      const std::vector<devsim::ContentBlock>& plainBlocks =
          back ? plain.truth.back : plain.truth.front;
      ASSERT_GE(blocks.size(), plainBlocks.size());
      ASSERT_FALSE(plainBlocks.empty());
      // The codes first, as the plain sheet has them; then the patches.
      for (size_t i = 0; i < plainBlocks.size(); ++i) {
        EXPECT_EQ(blocks[i].kind, plainBlocks[i].kind);
        EXPECT_EQ(blocks[i].x, plainBlocks[i].x);
        EXPECT_EQ(blocks[i].y, plainBlocks[i].y);
      }
      const std::vector<devsim::ContentBlock> patches(
          blocks.begin() + std::ptrdiff_t(plainBlocks.size()), blocks.end());
      EXPECT_EQ(devsim::IsColourSide(blocks), kind == devsim::SideKind::Colour);
      EXPECT_EQ(devsim::IsColourSide(back ? logged.back : logged.front),
                kind == devsim::SideKind::Colour);
      EXPECT_EQ(patches.empty(), kind == devsim::SideKind::BlackText);
      // Each patch is filled with its truth's colour, clear of every code:
      // the side is the plain sheet's with its patches painted in.
      const double px = side.dpi / kMmPerInch;
      const auto at = [px](double mm, uint32_t limit) {
        return uint32_t(std::clamp<long>(std::lround(mm * px), 0, long(limit)));
      };
      std::vector<uint8_t> expected = plainSide.rgb;
      for (const devsim::ContentBlock& p : patches) {
        EXPECT_EQ(p.kind, "patch");
        EXPECT_EQ(p.r != p.g || p.g != p.b, kind == devsim::SideKind::Colour);
        EXPECT_TRUE(p.x >= 0 && p.y >= 0 && p.x + p.width <= sheet->truth.widthMm &&
                    p.y + p.height <= sheet->truth.heightMm);
        for (const devsim::ContentBlock& code : plainBlocks)
          EXPECT_TRUE(p.y + p.height + 4 < code.y || code.y + code.height + 4 < p.y)
              << "a patch at " << p.y << " beside a code at " << code.y;
        for (uint32_t y = at(p.y, side.height); y < at(p.y + p.height, side.height); ++y)
          for (uint32_t x = at(p.x, side.width); x < at(p.x + p.width, side.width); ++x) {
            uint8_t* q = &expected[(size_t(y) * side.width + x) * 3];
            q[0] = p.r, q[1] = p.g, q[2] = p.b;
          }
      }
      EXPECT_TRUE(side.rgb == expected) << "the side is not the plain sheet with its patches";
      for (const devsim::ContentBlock& b : plainBlocks) {
        const std::optional<devsim::BarcodeTruth> t = devsim::BarcodeTruthOf(b);
        ASSERT_TRUE(t);
        const std::vector<ZXing::Result> read = ReadBlock(side, b, *t);
        ASSERT_EQ(read.size(), 1u) << b.kind;
        const ZXing::ByteArray& bytes = read[0].bytes();
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), Expected(*t));
      }
    }
  }
  EXPECT_EQ(seen.size(), 3u) << "colour, grey and black-text sides within the batch";
}

// The truth of each code goes through the log of fed sheets and back,
// texts with the log's separators and the truth's own included.
TEST(BarcodeSheet, TruthGoesThroughTheFedLog) {
  devsim::Sheet sheet = devsim::GenerateBarcodeSheet(5, 0, devsim::AllBarcodeKinds());
  devsim::ContentBlock odd;
  odd.kind = "barcode|Code128|180||a|b,c;d%e\tf";
  odd.x = 1, odd.y = 2, odd.width = 30, odd.height = 12;
  sheet.truth.back.push_back(odd);
  std::string line = devsim::EncodeFedLine(sheet.truth);
  ASSERT_EQ(line.back(), '\n');
  line.pop_back();
  devsim::SheetTruth read;
  ASSERT_TRUE(devsim::DecodeFedLine(line, &read));
  ASSERT_EQ(read.front.size(), sheet.truth.front.size());
  ASSERT_EQ(read.back.size(), sheet.truth.back.size());
  for (size_t i = 0; i < read.front.size(); ++i) EXPECT_EQ(read.front[i].kind, sheet.truth.front[i].kind);
  const std::optional<devsim::BarcodeTruth> t = devsim::BarcodeTruthOf(read.back.back());
  ASSERT_TRUE(t);
  EXPECT_EQ(t->symbology, Symbology::Code128);
  EXPECT_EQ(t->angleDegrees, 180);
  EXPECT_EQ(t->addon, "");
  EXPECT_EQ(t->text, "a|b,c;d%e\tf");
  for (const char* other : {"patch", "barcode", "barcode|Code128|0|", "barcode|Code93|0||x", "barcode|Code128|x||y",
                            "xbarcode|Code128|0||y"}) {
    devsim::ContentBlock b;
    b.kind = other;
    EXPECT_FALSE(devsim::BarcodeTruthOf(b)) << other;
  }
}

}  // namespace barcode_sheet_test
