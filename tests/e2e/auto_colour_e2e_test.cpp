// Automatic colour detection through isisscan: a duplex batch of sheets
// whose sides are printed in colour, in greys or in black text alone comes
// out with each colour side a colour page and every other side a
// black-and-white page, against the kinds the fed log records.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "devsim/sheet.h"
#include "e2e_paths.h"
#include "test_support.h"

namespace auto_colour_e2e_test {

namespace fs = std::filesystem;

constexpr int kSheets = 25;
// A scan of the batch takes a minute or two; this bounds a hung one.
constexpr int kScanSeconds = 900;
// At least this share of the pages must have their side's kind.
constexpr double kMinAgreement = 0.98;

std::string Quoted(const fs::path& p) { return "'" + p.string() + "'"; }

struct Page {
  int sheet;
  bool back;
  std::string kind;
  fs::path file;
};

TEST(AutoColour, EachPageHasItsSidesKind) {
  vxtest::ScratchDir out;
  const std::string isisscan = std::string(VX_STAGE_DIR) + "/bin/isisscan";
  std::string output;
  const int status = vxtest::RunCommand(
      "VX_FEEDER=generate:" + std::to_string(kSheets) + ":11:kinds=mixed timeout " +
          std::to_string(kScanSeconds) + " " + Quoted(isisscan) + " --scan --duplex --mode auto --dpi 100" +
          " --format png --out " + Quoted(out.path()) + " 2>&1",
      &output);
  ASSERT_EQ(status, 0) << output;

  std::vector<Page> pages;
  const std::regex line(R"((?:^|\n)Page \d+ \(sheet (\d+), (front|back)\): \d+x\d+ ([a-z-]+), [^\n]* -> ([^\n]*\.png))");
  for (auto it = std::sregex_iterator(output.begin(), output.end(), line); it != std::sregex_iterator(); ++it)
    pages.push_back({std::stoi((*it)[1]), (*it)[2] == "back", (*it)[3], fs::path((*it)[4].str())});

  const std::vector<devsim::SheetTruth> fed = devsim::ReadFedSheets("Image\\0000");
  ASSERT_EQ(fed.size(), static_cast<size_t>(kSheets)) << output;
  // One page a side: the window the scanner's verdict chose, never both.
  ASSERT_EQ(pages.size(), 2 * fed.size()) << output;
  int agree = 0, colourSides = 0;
  for (size_t i = 0; i < pages.size(); ++i) {
    const Page& p = pages[i];
    EXPECT_EQ(p.sheet, static_cast<int>(i / 2) + 1);
    EXPECT_EQ(p.back, i % 2 == 1);
    const devsim::SheetTruth& t = fed[i / 2];
    const bool colour = devsim::IsColourSide(p.back ? t.back : t.front);
    colourSides += colour;
    // Automatic colour detection sends the colour window or the
    // black-and-white one: there is no third kind.
    EXPECT_TRUE(p.kind == "colour" || p.kind == "black-and-white") << p.kind;
    EXPECT_TRUE(fs::is_regular_file(p.file)) << p.file;
    if (p.kind == (colour ? "colour" : "black-and-white"))
      ++agree;
    else
      std::printf("Sheet %d %s (%s) came out %s\n", p.sheet, p.back ? "back" : "front",
                  colour ? "colour" : "no colour", p.kind.c_str());
  }
  // Both kinds are in the batch, and the wrong ones stay below the share.
  EXPECT_GT(colourSides, 5);
  EXPECT_LT(colourSides, static_cast<int>(pages.size()) - 5);
  const double share = static_cast<double>(agree) / static_cast<double>(pages.size());
  std::printf("Automatic colour: %d of %zu pages of their side's kind (%.1f %%), %d colour sides\n", agree,
              pages.size(), 100 * share, colourSides);
  RecordProperty("agreement", std::to_string(share));
  EXPECT_GE(share, kMinAgreement);
}

}  // namespace auto_colour_e2e_test
