// Barcodes through the staged isisscan: the emulator's barcode sheets carry
// codes of every symbology the driver offers on both sides, upright or
// upside down and skewed with the sheet; each page's line and the results
// file beside the pages name the codes the fed log says were printed on it
// (the topmost four, as many as a page's request asks for), with their
// content, and nothing else. Codes that lie across the page
// (90 and 270 degrees) are not asked for on this model and are not
// reported; a blank sheet has none.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "devsim/barcode.h"
#include "devsim/sheet.h"
#include "e2e_paths.h"
#include "front_pages.h"
#include "page_compare.h"
#include "test_support.h"

namespace barcode_e2e_test {

namespace fs = std::filesystem;
using devsim::Symbology;

// The text the driver reports for a code with its default options: UPC
// without its number system and check digits, Codabar without its start
// and stop characters, the add-on left off (it is not asked for).
std::string Reported(Symbology s, const std::string& whole) {
  switch (s) {
    case Symbology::UpcA:
    case Symbology::UpcE:
    case Symbology::Codabar: return whole.substr(1, whole.size() - 2);
    default: return whole;
  }
}

// Every type the driver offers; Code 39 read in its full-ASCII form, which
// reads plain Code 39 as it is.
constexpr const char* kTypes = "ean8,ean13,upca,upce,code39ascii,2of5,codabar,code128";
// The most codes a page's request asks for: BarSearchCount's default, its
// largest value. The sheets carry more; a page reports its topmost ones.
constexpr size_t kMostPerPage = 4;
// A code's bars are about half ink: the mean level over its place lies
// well below the paper's.
constexpr double kBarsLevel = 190;

std::multiset<std::string> QuotedTexts(const std::string& text) {
  std::multiset<std::string> out;
  const std::regex quoted("\"((?:[^\"]|\"\")*)\"");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), quoted); it != std::sregex_iterator(); ++it)
    out.insert((*it)[1].str());
  return out;
}

// What isisscan reported: each page's sheet and side and its texts, from
// its line and from the results file.
// A code's place on the page, as the results file gives it.
struct Place {
  std::string text;
  uint32_t left = 0, top = 0, width = 0, length = 0;
};
struct PageReport {
  int sheet = 0;
  bool back = false;
  std::string kind;  // "colour", "grey" or "black-and-white"
  std::multiset<std::string> line, results;
  std::string file;
  std::vector<Place> places;
};
struct ScanReport {
  int status = -1;
  std::string output;
  std::map<int, PageReport> pages;
};

ScanReport Scan(const std::string& feeder, const fs::path& out, const std::string& options,
                const std::string& mode = "gray") {
  ScanReport r;
  const std::string isisscan = std::string(VX_STAGE_DIR) + "/bin/isisscan";
  r.status = vxtest::RunCommand("VX_FEEDER=" + e2e::Quoted(feeder) + " " + e2e::Quoted(isisscan) +
                                    " --scan --out " + e2e::Quoted(out) + " --format png --mode " +
                                    mode + " " + options + " --barcodes " + kTypes + " 2>&1",
                                &r.output);
  const std::regex page(R"(^Page (\d+) \(sheet (\d+), (front|back)\): .* -> \S+\.png(.*)$)");
  const std::regex kind(R"(\): \d+x\d+ ([a-z-]+),)");
  std::istringstream lines(r.output);
  std::string line;
  std::smatch m, k;
  while (std::getline(lines, line))
    if (std::regex_search(line, m, page)) {
      PageReport& p = r.pages[std::stoi(m[1])];
      p.sheet = std::stoi(m[2]);
      p.back = m[3] == "back";
      p.line = QuotedTexts(m[4].str());
      if (std::regex_search(line, k, kind)) p.kind = k[1];
    }
  std::ifstream results(out / "barcodes.txt");
  while (std::getline(results, line)) {
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    const int number = std::stoi(line.substr(0, tab));
    if (!r.pages.count(number)) continue;
    PageReport& p = r.pages[number];
    p.results = QuotedTexts(line.substr(tab));
    const size_t fileEnd = line.find('\t', tab + 1);
    p.file = line.substr(tab + 1, fileEnd == std::string::npos ? std::string::npos : fileEnd - tab - 1);
    const std::regex entry("\\d+:\"((?:[^\"]|\"\")*)\" (\\d+),(\\d+) (\\d+)x(\\d+)");
    for (auto it = std::sregex_iterator(line.begin(), line.end(), entry); it != std::sregex_iterator(); ++it)
      p.places.push_back({(*it)[1].str(), uint32_t(std::stoul((*it)[2].str())), uint32_t(std::stoul((*it)[3].str())),
                          uint32_t(std::stoul((*it)[4].str())), uint32_t(std::stoul((*it)[5].str()))});
  }
  return r;
}

// Each code's place on the page the application got holds its bars: ink
// and paper in turn, darker than the paper around.
void ExpectBarsAtEachPlace(const PageReport& page, const e2e::Image& image) {
  for (const Place& place : page.places) {
    ASSERT_GT(place.width, 0u) << place.text;
    ASSERT_GT(place.length, 0u) << place.text;
    ASSERT_LE(place.left + place.width, image.width) << place.text;
    ASSERT_LE(place.top + place.length, image.height) << place.text;
    EXPECT_LT(e2e::MeanLevel(image, place.left, place.top, place.width, place.length), kBarsLevel)
        << place.text << " at " << place.left << "," << place.top << " " << place.width << "x" << place.length;
  }
}

class BarcodeScan : public ::testing::TestWithParam<int> {};

// Generated barcode sheets, both sides: the codes of the fed log that the
// page's request asks for (its topmost four) are read with their content,
// and nothing that was not printed is reported.
TEST_P(BarcodeScan, EveryCodeIsReadWithItsContent) {
  const int dpi = GetParam();
  constexpr int kSheets = 8;
  vxtest::ScratchDir out;
  const ScanReport r = Scan("generate:" + std::to_string(kSheets) + ":" + std::to_string(40 + dpi) + ":barcodes",
                            out.path(), "--duplex --dpi " + std::to_string(dpi));
  ASSERT_EQ(r.status, 0) << r.output;
  ASSERT_EQ(r.pages.size(), size_t{2 * kSheets}) << r.output;
  const std::vector<devsim::SheetTruth> fed = devsim::ReadFedSheets("Image\\0000");
  ASSERT_EQ(fed.size(), size_t{kSheets});
  std::map<std::string, std::pair<int, int>> rate;  // symbology: read, printed
  int read = 0, printed = 0;
  std::string missed;
  for (const auto& [number, page] : r.pages) {
    SCOPED_TRACE("page " + std::to_string(number));
    ASSERT_GE(page.sheet, 1);
    ASSERT_LE(page.sheet, kSheets);
    EXPECT_EQ(page.results, page.line) << "the results file says what the page's line says";
    e2e::Image image;
    std::string error;
    ASSERT_TRUE(e2e::LoadPng(out.path() / page.file, &image, &error)) << page.file << ": " << error;
    EXPECT_EQ(page.places.size(), page.line.size());
    ExpectBarsAtEachPlace(page, image);
    const devsim::SheetTruth& truth = fed[size_t(page.sheet - 1)];
    // The codes that lie along the page, from the top of the page down (a
    // sheet turned half round shows its last row first).
    struct Printed {
      double top;
      Symbology symbology;
      std::string text;
    };
    std::vector<Printed> along;
    std::multiset<std::string> printedTexts;
    for (const devsim::ContentBlock& block : page.back ? truth.back : truth.front)
      if (const std::optional<devsim::BarcodeTruth> code = devsim::BarcodeTruthOf(block)) {
        const std::string text = Reported(code->symbology, code->text);
        printedTexts.insert(text);
        const int turned = (code->angleDegrees + truth.turnDegrees) % 360;
        if (turned % 180 != 0) continue;  // across the page: not searched for
        const double top = truth.turnDegrees == 180 ? truth.heightMm - block.y - block.height : block.y;
        along.push_back({top, code->symbology, text});
      }
    std::sort(along.begin(), along.end(), [](const Printed& a, const Printed& b) { return a.top < b.top; });
    // The page's request asks for the topmost few.
    if (along.size() > kMostPerPage) along.resize(kMostPerPage);
    for (const std::string& text : page.line)
      EXPECT_EQ(printedTexts.count(text), 1u) << "a code that was not printed: " << text;
    for (const Printed& code : along) {
      const bool found = page.line.count(code.text) > 0;
      if (!found) missed += " page " + std::to_string(number) + ": " + devsim::SymbologyName(code.symbology) + " " + code.text + ";";
      auto& [n, of] = rate[devsim::SymbologyName(code.symbology)];
      n += found;
      ++of;
      read += found;
      ++printed;
    }
  }
  // The driver's log: a line for each page with codes, in page order, with
  // the page's texts after the line's date and time.
  std::vector<std::multiset<std::string>> logged;
  std::ifstream log(out.path() / "barcodes.log");
  std::string line;
  while (std::getline(log, line)) {
    std::multiset<std::string> texts = QuotedTexts(line.substr(line.find("\",") + 1));
    logged.push_back(texts);
  }
  std::vector<std::multiset<std::string>> pagesWithCodes;
  for (const auto& [number, page] : r.pages)
    if (!page.line.empty()) pagesWithCodes.push_back(page.line);
  EXPECT_EQ(logged, pagesWithCodes);
  for (const auto& [name, counts] : rate)
    std::printf("[ rate     ] %d dpi %-12s %3d of %3d read\n", dpi, name.c_str(), counts.first, counts.second);
  std::printf("[ rate     ] %d dpi all          %3d of %3d read (%.1f %%)\n", dpi, read, printed,
              printed ? 100.0 * read / printed : 0.0);
  EXPECT_GT(printed, 0);
  EXPECT_GE(read * 100, printed * (dpi >= 300 ? 99 : 90)) << "missed:" << missed << "\n" << r.output;
}

INSTANTIATE_TEST_SUITE_P(Resolutions, BarcodeScan, ::testing::Values(200, 300),
                         [](const ::testing::TestParamInfo<int>& i) { return std::to_string(i.param) + "dpi"; });

// Spreads of barcode sheets: each sheet's two sides are the two halves of
// one page, straightened, joined and turned before the page goes out, and
// the page's codes are those of both halves. Every code reported was
// printed on the sheet and lies on its side's half (the front's on the
// left, on the right once the page is turned half round) with its bars at
// its place, and each side's topmost code on the page is among them. A
// sheet longer than the page (a Legal sheet on an A4 page) ends where the
// page does: its codes below are not on the page.
constexpr double kSpreadPageLengthMm = 297;  // A4

// How far along the path, from the scan's start, a point of a side lies:
// the sheet as fed, turned by its skew about its centre. A back is seen
// from behind: its x runs from the front's right edge.
double AlongPathMm(const devsim::SheetTruth& t, bool back, double x, double y) {
  const double a = t.skewDegrees * std::acos(-1.0) / 180;
  const double u = back ? t.widthMm - x : x;
  return t.leadMm + t.heightMm / 2 + std::sin(a) * (u - t.widthMm / 2) + std::cos(a) * (y - t.heightMm / 2);
}

// Whether a block lies wholly on a page of kSpreadPageLengthMm: the page
// ends where the scan of that length does.
bool OnSpreadPage(const devsim::SheetTruth& t, bool back, const devsim::ContentBlock& b) {
  for (const double x : {b.x, b.x + b.width})
    for (const double y : {b.y, b.y + b.height})
      if (AlongPathMm(t, back, x, y) > kSpreadPageLengthMm) return false;
  return true;
}

struct SpreadCase {
  const char* name;
  const char* options;
  bool turned;  // the page turned half round: the front's half on the right
};

class BarcodeSpread : public ::testing::TestWithParam<SpreadCase> {};

TEST_P(BarcodeSpread, BothHalvesCodesAreReadInTheirPlaces) {
  const SpreadCase c = GetParam();
  constexpr int kSheets = 3;
  vxtest::ScratchDir out;
  const ScanReport r = Scan("generate:" + std::to_string(kSheets) + ":45:barcodes", out.path(),
                            std::string("--spread --page-size A4 --dpi 300 ") + c.options);
  ASSERT_EQ(r.status, 0) << r.output;
  ASSERT_EQ(r.pages.size(), size_t{kSheets}) << "one page a sheet\n" << r.output;
  const std::vector<devsim::SheetTruth> fed = devsim::ReadFedSheets("Image\\0000");
  ASSERT_EQ(fed.size(), size_t{kSheets});
  for (const auto& [number, page] : r.pages) {
    SCOPED_TRACE("page " + std::to_string(number));
    ASSERT_GE(page.sheet, 1);
    ASSERT_LE(page.sheet, kSheets);
    EXPECT_FALSE(page.back) << "a spread is its sheet's front page";
    EXPECT_EQ(page.results, page.line);
    e2e::Image image;
    std::string error;
    ASSERT_TRUE(e2e::LoadPng(out.path() / page.file, &image, &error)) << page.file << ": " << error;
    const devsim::SheetTruth& truth = fed[size_t(page.sheet - 1)];
    // Each side's codes, and its topmost code that lies along the page,
    // of those on the page.
    std::multiset<std::string> texts[2];
    std::optional<std::pair<double, std::string>> topmost[2];
    for (int side = 0; side < 2; ++side)
      for (const devsim::ContentBlock& block : side == 0 ? truth.front : truth.back)
        if (const std::optional<devsim::BarcodeTruth> code = devsim::BarcodeTruthOf(block)) {
          const std::string text = Reported(code->symbology, code->text);
          texts[side].insert(text);
          if ((code->angleDegrees + truth.turnDegrees) % 180 != 0) continue;
          if (!OnSpreadPage(truth, side == 1, block)) continue;
          // The page's top: the sheet's, unless the sheet or the page is
          // turned half round (both: the sheet's again).
          const bool upsideDown = (truth.turnDegrees == 180) != c.turned;
          const double top = upsideDown ? truth.heightMm - block.y - block.height : block.y;
          if (!topmost[side] || top < topmost[side]->first) topmost[side] = std::make_pair(top, text);
        }
    EXPECT_EQ(page.places.size(), page.line.size());
    const uint32_t half = image.width / 2;
    for (const Place& place : page.places) {
      SCOPED_TRACE(place.text);
      const size_t front = texts[0].count(place.text), back = texts[1].count(place.text);
      EXPECT_EQ(front + back, 1u) << "a code that was not printed, or printed twice";
      ASSERT_GT(place.width, 0u);
      ASSERT_GT(place.length, 0u);
      ASSERT_LE(place.left + place.width, image.width);
      ASSERT_LE(place.top + place.length, image.height);
      EXPECT_LT(e2e::MeanLevel(image, place.left, place.top, place.width, place.length), kBarsLevel)
          << "at " << place.left << "," << place.top << " " << place.width << "x" << place.length;
      if (front + back != 1) continue;
      const bool onRight = place.left >= half;
      const bool onLeft = place.left + place.width <= half;
      const bool wantRight = (back == 1) != c.turned;
      EXPECT_TRUE(wantRight ? onRight : onLeft)
          << (back ? "the back's" : "the front's") << " code at " << place.left << "+" << place.width
          << " of a page " << image.width << " wide";
    }
    for (int side = 0; side < 2; ++side)
      if (topmost[side]) {
        EXPECT_EQ(page.line.count(topmost[side]->second), 1u)
            << (side ? "the back's" : "the front's") << " topmost code " << topmost[side]->second << "\n"
            << r.output;
      }
  }
}

INSTANTIATE_TEST_SUITE_P(Spreads, BarcodeSpread,
                         ::testing::Values(SpreadCase{"Upright", "", false},
                                           SpreadCase{"UpsideDown", "--rotate 180", true}),
                         [](const ::testing::TestParamInfo<SpreadCase>& i) { return std::string(i.param.name); });

// Colour pages, each cut to its sheet: a skewed Legal sheet is measured
// longer than the longest sheet the scanner takes, and its page with it.
// The barcode image is that page: every code is reported where the page
// holds its bars, on the Legal page as on the shorter ones.
TEST(BarcodeScanAutoSize, EveryCodeLiesWhereThePageHoldsItsBars) {
  constexpr int kSheets = 6;
  constexpr double kLegalInches = 14;
  vxtest::ScratchDir out;
  const ScanReport r = Scan("generate:" + std::to_string(kSheets) + ":7:barcodes", out.path(),
                            "--dpi 300 --page-size auto", "color");
  ASSERT_EQ(r.status, 0) << r.output;
  ASSERT_EQ(r.pages.size(), size_t{kSheets}) << r.output;
  const std::vector<devsim::SheetTruth> fed = devsim::ReadFedSheets("Image\\0000");
  ASSERT_EQ(fed.size(), size_t{kSheets});
  int longer = 0;
  for (const auto& [number, page] : r.pages) {
    const devsim::SheetTruth& truth = fed[size_t(page.sheet - 1)];
    SCOPED_TRACE("page " + std::to_string(number) + ", " + truth.paper);
    EXPECT_EQ(page.kind, "colour");
    e2e::Image image;
    std::string error;
    ASSERT_TRUE(e2e::LoadPng(out.path() / page.file, &image, &error)) << page.file << ": " << error;
    if (image.height > kLegalInches * 300) ++longer;
    EXPECT_FALSE(page.places.empty()) << r.output;
    EXPECT_EQ(page.places.size(), page.line.size());
    ExpectBarsAtEachPlace(page, image);
  }
  EXPECT_GE(longer, 1) << "the batch has a page longer than the scanner's longest sheet";
}

// Automatic colour detection on barcode sheets whose sides are printed in
// colour, in greys or with their codes alone: each side goes out as one
// page, a colour page for a colour side and a black-and-white page for any
// other, against the kinds the fed log records; and each page, whichever
// of the side's two windows it came from, names the codes printed on its
// side (the topmost four that lie along it) and nothing else.
TEST(BarcodeScanAutoColour, EachSideGoesOutInItsKindWithItsCodes) {
  constexpr int kSheets = 10, kDpi = 300;
  vxtest::ScratchDir out;
  const ScanReport r = Scan("generate:" + std::to_string(kSheets) + ":61:barcodes:kinds=mixed",
                            out.path(), "--duplex --dpi " + std::to_string(kDpi), "auto");
  ASSERT_EQ(r.status, 0) << r.output;
  const std::vector<devsim::SheetTruth> fed = devsim::ReadFedSheets("Image\\0000");
  ASSERT_EQ(fed.size(), size_t{kSheets}) << r.output;
  // One page a side: the window the scanner's verdict chose, never both.
  ASSERT_EQ(r.pages.size(), size_t{2 * kSheets}) << r.output;
  // Codes read and printed, on colour sides and on the others.
  int read[2] = {}, printed[2] = {};
  std::string missed;
  int next = 0;
  for (const auto& [number, page] : r.pages) {
    SCOPED_TRACE("page " + std::to_string(number));
    EXPECT_EQ(page.sheet, next / 2 + 1);
    EXPECT_EQ(page.back, next % 2 == 1);
    ++next;
    ASSERT_GE(page.sheet, 1);
    ASSERT_LE(page.sheet, kSheets);
    const devsim::SheetTruth& truth = fed[size_t(page.sheet - 1)];
    const std::vector<devsim::ContentBlock>& blocks = page.back ? truth.back : truth.front;
    const bool colour = devsim::IsColourSide(blocks);
    EXPECT_EQ(page.kind, colour ? "colour" : "black-and-white");
    EXPECT_EQ(page.results, page.line) << "the results file says what the page's line says";
    struct Printed {
      double top;
      std::string text;
    };
    std::vector<Printed> along;
    std::multiset<std::string> printedTexts;
    for (const devsim::ContentBlock& block : blocks)
      if (const std::optional<devsim::BarcodeTruth> code = devsim::BarcodeTruthOf(block)) {
        const std::string text = Reported(code->symbology, code->text);
        printedTexts.insert(text);
        if ((code->angleDegrees + truth.turnDegrees) % 180 != 0) continue;
        along.push_back(
            {truth.turnDegrees == 180 ? truth.heightMm - block.y - block.height : block.y, text});
      }
    std::sort(along.begin(), along.end(),
              [](const Printed& a, const Printed& b) { return a.top < b.top; });
    if (along.size() > kMostPerPage) along.resize(kMostPerPage);
    for (const std::string& text : page.line)
      EXPECT_EQ(printedTexts.count(text), 1u) << "a code that was not printed: " << text;
    for (const Printed& code : along) {
      const bool found = page.line.count(code.text) > 0;
      if (!found) missed += " page " + std::to_string(number) + " " + code.text + ";";
      read[colour] += found;
      ++printed[colour];
    }
  }
  std::printf("[ rate     ] colour sides %d of %d read, other sides %d of %d read\n", read[1],
              printed[1], read[0], printed[0]);
  // Both kinds of side are in the batch, and each reads its codes.
  for (const int kind : {0, 1}) {
    SCOPED_TRACE(kind ? "colour sides" : "other sides");
    EXPECT_GT(printed[kind], 0);
    EXPECT_GE(read[kind] * 100, printed[kind] * 99) << "missed:" << missed << "\n" << r.output;
  }
}

// A sheet whose codes lie across the page (90 and 270 degrees: this model
// searches at 0 degrees only) and a blank sheet: no code is reported.
TEST(BarcodeScanFolder, CodesAcrossThePageAndBlankSheetsReportNone) {
  constexpr uint32_t kDpi = 300;
  e2e::Image across;
  across.width = static_cast<uint32_t>(210 / 25.4 * kDpi + 0.5);
  across.height = static_cast<uint32_t>(297 / 25.4 * kDpi + 0.5);
  across.channels = 1;
  across.pixels.assign(size_t{across.width} * across.height, 0xFF);
  e2e::Image blank = across;
  const devsim::BarcodeSpec specs[] = {{Symbology::Code128, "ACROSS90", {}}, {Symbology::Code39, "ACROSS270", {}}};
  for (int i = 0; i < 2; ++i) {
    devsim::BarcodePlacement place;
    place.centreXMm = i == 0 ? 60 : 150;
    place.centreYMm = 150;
    place.angleDegrees = i == 0 ? 90 : 270;
    devsim::DrawBarcode(across.pixels.data(), across.width, across.height, 1, kDpi, devsim::BarcodeRuns(specs[i]),
                        place, true);
  }
  vxtest::ScratchDir feeder, out;
  ASSERT_TRUE(e2e::WritePng(feeder.path() / "sheet01.png", across, kDpi));
  ASSERT_TRUE(e2e::WritePng(feeder.path() / "sheet02.png", blank, kDpi));
  const ScanReport r = Scan(feeder.path().string(), out.path(), "--dpi 300");
  ASSERT_EQ(r.status, 0) << r.output;
  ASSERT_EQ(r.pages.size(), 2u) << r.output;
  for (const auto& [number, page] : r.pages) {
    EXPECT_TRUE(page.line.empty()) << "page " << number << ": " << r.output;
    EXPECT_TRUE(page.results.empty()) << "page " << number;
  }
  EXPECT_NE(r.output.find("Read 0 barcodes on 0 pages"), std::string::npos) << r.output;
  EXPECT_FALSE(fs::exists(out.path() / "barcodes.log")) << "no line for a page without codes";
}

// The generator's ordinary sheets (text lines, tone ramps, colour patches,
// a business card among them), both sides: no code is reported.
TEST(BarcodeScanOrdinary, SheetsWithoutCodesReportNone) {
  constexpr int kSheets = 3;
  vxtest::ScratchDir out;
  const ScanReport r = Scan("generate:" + std::to_string(kSheets) + ":11", out.path(), "--duplex --dpi 300");
  ASSERT_EQ(r.status, 0) << r.output;
  ASSERT_EQ(r.pages.size(), size_t{2 * kSheets}) << r.output;
  for (const auto& [number, page] : r.pages) {
    EXPECT_TRUE(page.line.empty()) << "page " << number << ": " << r.output;
    EXPECT_TRUE(page.results.empty()) << "page " << number;
  }
  EXPECT_NE(r.output.find("Read 0 barcodes on 0 pages"), std::string::npos) << r.output;
  EXPECT_FALSE(fs::exists(out.path() / "barcodes.log")) << "no line for a page without codes";
}

// UPC-A codes come in the form the driver's settings give: without their
// number-system and check digits by default, which isisscan then says with
// the settings that give the whole code; with both settings on, whole.
TEST(BarcodeUpcForm, TheDefaultFormIsNamedAndTheWholeCodeComesWhenAskedFor) {
  const std::string note =
      "UPC-A codes are given without their number-system digit and their check digit, as the driver's "
      "BarOutputHeaderUpcA and BarOutputChecksumUpcA say; --set BarOutputHeaderUpcA=1 --set "
      "BarOutputChecksumUpcA=1 gives them whole\n";
  for (const bool whole : {false, true}) {
    SCOPED_TRACE(whole ? "whole" : "default");
    vxtest::ScratchDir out;
    const ScanReport r =
        Scan("generate:2:7:barcodes=UPC-A", out.path(),
             std::string("--dpi 300") + (whole ? " --set BarOutputHeaderUpcA=1 --set BarOutputChecksumUpcA=1" : ""));
    ASSERT_EQ(r.status, 0) << r.output;
    std::set<std::string> expected;
    for (const devsim::SheetTruth& t : devsim::ReadFedSheets("Image\\0000"))
      for (const auto* side : {&t.front, &t.back})
        for (const devsim::ContentBlock& block : *side)
          if (const std::optional<devsim::BarcodeTruth> code = devsim::BarcodeTruthOf(block)) {
            ASSERT_EQ(code->symbology, Symbology::UpcA);
            ASSERT_EQ(code->text.size(), 12u);
            expected.insert(whole ? code->text : Reported(Symbology::UpcA, code->text));
          }
    size_t read = 0;
    for (const auto& [number, page] : r.pages)
      for (const std::string& text : page.line) {
        ++read;
        EXPECT_EQ(expected.count(text), 1u) << "page " << number << ": " << text;
        EXPECT_EQ(text.size(), whole ? 12u : 10u) << text;
      }
    EXPECT_GT(read, 0u) << r.output;
    EXPECT_EQ(r.output.find(note) != std::string::npos, !whole) << r.output;
  }
}

// The README's barcode examples, run as they stand (the staged tree for
// build/stage, a scratch folder for pages): each reads codes.
TEST(BarcodeReadme, TheExamplesReadCodes) {
  std::ifstream readme(std::string(VX_SOURCE_DIR) + "/README.md");
  ASSERT_TRUE(readme) << VX_SOURCE_DIR;
  std::vector<std::string> examples;
  std::string line;
  while (std::getline(readme, line)) {
    if (line.find("isisscan --scan") == std::string::npos || line.find("--barcodes") == std::string::npos) continue;
    const size_t hash = line.find("  # ");
    if (hash != std::string::npos) line.erase(hash);
    examples.push_back(line);
  }
  ASSERT_GE(examples.size(), 3u);
  for (std::string example : examples) {
    SCOPED_TRACE(example);
    vxtest::ScratchDir out;
    const std::string stage = "build/stage";
    example.replace(example.find(stage), stage.size(), VX_STAGE_DIR);
    const std::string pages = "--out pages";
    ASSERT_NE(example.find(pages), std::string::npos);
    example.replace(example.find(pages), pages.size(), "--out " + e2e::Quoted(out.path()));
    std::string output;
    ASSERT_EQ(vxtest::RunCommand(example + " 2>&1", &output), 0) << output;
    const std::regex summary(R"(Read (\d+) barcodes? on (\d+) pages?)");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(output, m, summary)) << output;
    EXPECT_GT(std::stoi(m[1]), 0) << output;
  }
}

}  // namespace barcode_e2e_test
