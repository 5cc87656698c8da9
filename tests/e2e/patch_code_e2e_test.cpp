// Separation sheets through the staged isisscan: the emulator feeds a batch
// in which some sheets carry a patch code, the driver looks for patch codes
// on each page and ends a job at each patch sheet it is asked to find; the
// patch sheet itself is no page of either job. Where the fed log says the
// patch sheets were, there the jobs end; without patch sheets, with the
// switch off or with the sheet's type not asked for, no job ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "devsim/sheet.h"
#include "e2e_paths.h"
#include "front_pages.h"
#include "test_support.h"

namespace patch_code_e2e_test {

namespace fs = std::filesystem;

constexpr double kPi = 3.14159265358979323846;
constexpr int kDpi = 100;

struct Case {
  const char* name;
  const char* feeder;   // VX_FEEDER
  const char* options;  // isisscan's, after the scan's own
  int typesAsked;       // the types that end a job (bit t - 1 for type t); 0 none
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// A delivered page: its number, size and file.
struct Page {
  int number;
  int width, length;
  fs::path file;
};

// What isisscan printed: the pages and, for each job's end, the page it
// came after.
struct ScanRun {
  std::vector<Page> pages;
  std::vector<int> jobEnds;
  int status = -1;
  std::string output;
};

ScanRun Scan(const fs::path& out, const Case& c) {
  ScanRun r;
  const std::string isisscan = std::string(VX_STAGE_DIR) + "/bin/isisscan";
  r.status = vxtest::RunCommand(std::string("VX_FEEDER=") + c.feeder + " " + e2e::Quoted(isisscan) +
                                    " --scan --out " + e2e::Quoted(out) +
                                    " --format png --mode bw --dpi 100 --page-size auto " + c.options + " 2>&1",
                                &r.output);
  const std::regex page(R"(^Page (\d+) \(sheet \d+, front\): (\d+)x(\d+) .* -> (.*\.png))");
  const std::regex job(R"(^Job (\d+) ends after page (\d+) \(JobSepDetected 1\); job (\d+) begins$)");
  std::smatch m;
  size_t start = 0;
  while (start < r.output.size()) {
    size_t end = r.output.find('\n', start);
    if (end == std::string::npos) end = r.output.size();
    const std::string line = r.output.substr(start, end - start);
    start = end + 1;
    if (std::regex_search(line, m, page)) {
      r.pages.push_back({std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), fs::path(m[4].str())});
    } else if (std::regex_search(line, m, job)) {
      EXPECT_EQ(std::stoi(m[1]), static_cast<int>(r.jobEnds.size()) + 1) << line;
      EXPECT_EQ(std::stoi(m[3]), static_cast<int>(r.jobEnds.size()) + 2) << line;
      r.jobEnds.push_back(std::stoi(m[2]));
    }
  }
  return r;
}

// The patch type a fed sheet carries, 0 for none.
int PatchTypeOf(const devsim::SheetTruth& t) {
  for (const devsim::ContentBlock& b : t.front)
    if (int type = devsim::PatchCodeTypeOf(b)) return type;
  return 0;
}

// The length in pixels of a sheet's page of the automatic size: the box
// around the skewed sheet.
double BoxLength(const devsim::SheetTruth& t) {
  const double a = std::abs(t.skewDegrees) * kPi / 180;
  return (t.widthMm * std::sin(a) + t.heightMm * std::cos(a)) * kDpi / 25.4;
}

class PatchSeparation : public ::testing::TestWithParam<Case> {};

TEST_P(PatchSeparation, JobsEndAtThePatchSheetsTheFedLogNames) {
  const Case c = GetParam();
  vxtest::ScratchDir out;
  const ScanRun r = Scan(out.path(), c);
  ASSERT_EQ(r.status, 0) << r.output;

  // From the fed log: the sheets that end a job, the others each a page in
  // the order fed, a job ending after the pages before each patch sheet.
  const std::vector<devsim::SheetTruth> fed = devsim::ReadFedSheets("Image\\0000");
  ASSERT_FALSE(fed.empty()) << r.output;
  std::vector<const devsim::SheetTruth*> pages;
  std::vector<int> jobEnds;
  int patchSheets = 0;
  for (const devsim::SheetTruth& t : fed) {
    const int type = PatchTypeOf(t);
    patchSheets += type != 0;
    if (type && (c.typesAsked >> (type - 1)) & 1)
      jobEnds.push_back(static_cast<int>(pages.size()));
    else
      pages.push_back(&t);
  }
  EXPECT_EQ(r.jobEnds, jobEnds) << r.output;
  ASSERT_EQ(r.pages.size(), pages.size()) << r.output;
  for (size_t i = 0; i < pages.size(); ++i) {
    EXPECT_EQ(r.pages[i].number, static_cast<int>(i) + 1);
    // Each page is its own sheet: the length of the sheet, or of the box
    // around it where the size is taken from an image of the skewed sheet.
    const double own = pages[i]->heightMm * kDpi / 25.4, box = BoxLength(*pages[i]);
    EXPECT_TRUE(std::abs(r.pages[i].length - own) <= 0.02 * own || std::abs(r.pages[i].length - box) <= 0.02 * box)
        << "page " << i + 1 << " (" << pages[i]->paper << "): " << r.pages[i].length << " for " << own << " or "
        << box << "\n" << r.output;
  }
  // With a folder for each job, each page lies in its job's folder.
  if (std::string(c.options).find("--job-folders") != std::string::npos) {
    size_t job = 0;
    for (size_t i = 0; i < r.pages.size(); ++i) {
      while (job < jobEnds.size() && jobEnds[job] <= static_cast<int>(i)) ++job;
      char folder[16];
      std::snprintf(folder, sizeof folder, "job%03zu", job + 1);
      EXPECT_EQ(r.pages[i].file.parent_path(), out.path() / folder) << "page " << i + 1;
      EXPECT_TRUE(fs::is_regular_file(r.pages[i].file)) << r.pages[i].file;
    }
  }
  const std::string summary = "The scanner separated the pages into " + std::to_string(jobEnds.size() + 1) + " jobs\n";
  EXPECT_EQ(r.output.find(summary) != std::string::npos, !jobEnds.empty()) << r.output;
  // A case without patch sheets has none in the log either.
  if (std::string(c.feeder).find("patches=") == std::string::npos) {
    EXPECT_EQ(patchSheets, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Batches, PatchSeparation,
    ::testing::Values(
        // Two patch sheets: three jobs.
        Case{"TwoPatchSheets", "generate:7:3:patches=3.3,6.1", "--batch-separation patch --job-folders", 0x3F},
        // One of each type: each ends a job of its own.
        Case{"EachType", "generate:12:5:patches=2.1,4.2,6.3,8.4,10.5,12.6", "--batch-separation patch", 0x3F},
        // A patch sheet first and last.
        Case{"FirstAndLast", "generate:4:2:patches=1.5,4.2", "--batch-separation patch --job-folders", 0x3F},
        // No patch sheet: one job.
        Case{"NoPatchSheets", "generate:4:3", "--batch-separation patch", 0x3F},
        // Patch codes not looked for: the patch sheet is a page.
        Case{"SwitchOff", "generate:5:3:patches=3.3", "--batch-separation none", 0},
        Case{"NotAsked", "generate:5:3:patches=3.3", "", 0},
        // Only the types asked for end a job; the others are pages.
        Case{"TypesAsked", "generate:7:4:patches=2.3,4.1,6.6", "--batch-separation patch --set DetectPatchType=33",
             0x21}),
    [](const auto& info) { return std::string(info.param.name); });

// Both sides of each sheet: every page isisscan printed, with the side the
// driver read it from.
struct SidePage {
  int number, sheet;
  std::string side;
  int width, length;
  int lastPageSide;
  fs::path file;
};

std::vector<SidePage> SidePages(const std::string& output) {
  const std::regex page(R"(^Page (\d+) \(sheet (\d+), (front|back)\): (\d+)x(\d+) .*LastPageSide (-?\d+) -> (.*\.png))");
  std::vector<SidePage> pages;
  std::smatch m;
  size_t start = 0;
  while (start < output.size()) {
    size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    const std::string line = output.substr(start, end - start);
    start = end + 1;
    if (std::regex_search(line, m, page))
      pages.push_back({std::stoi(m[1]), std::stoi(m[2]), m[3].str(), std::stoi(m[4]), std::stoi(m[5]),
                       std::stoi(m[6]), fs::path(m[7].str())});
  }
  return pages;
}

// In duplex a patch sheet goes whole: its blank back is no page of the next
// job, and every page after it keeps the name of its own sheet and side.
void ExpectPatchSheetsGoWhole(const char* options) {
  vxtest::ScratchDir out;
  const Case c{"Duplex", "generate:6:3:patches=3.3,5.2", options, 0x3F};
  const ScanRun r = Scan(out.path(), c);
  ASSERT_EQ(r.status, 0) << r.output;
  const std::vector<devsim::SheetTruth> fed = devsim::ReadFedSheets("Image\\0000");
  ASSERT_EQ(fed.size(), 6u) << r.output;
  std::vector<const devsim::SheetTruth*> sheets;  // the sheets that are pages, in order
  std::vector<int> jobEnds;                         // pages before each patch sheet
  for (const devsim::SheetTruth& t : fed) {
    if (PatchTypeOf(t))
      jobEnds.push_back(2 * static_cast<int>(sheets.size()));
    else
      sheets.push_back(&t);
  }
  ASSERT_EQ(jobEnds, (std::vector<int>{4, 6})) << r.output;
  EXPECT_EQ(r.jobEnds, jobEnds) << r.output;
  const std::vector<SidePage> pages = SidePages(r.output);
  ASSERT_EQ(pages.size(), 2 * sheets.size()) << r.output;
  for (size_t i = 0; i < pages.size(); ++i) {
    const SidePage& p = pages[i];
    const bool back = i % 2 == 1;
    const int sheet = static_cast<int>(i / 2) + 1;
    EXPECT_EQ(p.number, static_cast<int>(i) + 1);
    EXPECT_EQ(p.lastPageSide, back ? 1 : 0) << "page " << p.number << "\n" << r.output;
    EXPECT_EQ(p.side, back ? "back" : "front") << "page " << p.number;
    EXPECT_EQ(p.sheet, sheet) << "page " << p.number;
    char name[32];
    std::snprintf(name, sizeof name, "sheet%03d-%s.png", sheet, back ? "back" : "front");
    EXPECT_EQ(p.file.filename(), name);
    const int job = 1 + static_cast<int>(std::count_if(jobEnds.begin(), jobEnds.end(),
                                                       [&](int e) { return e <= static_cast<int>(i); }));
    char folder[16];
    std::snprintf(folder, sizeof folder, "job%03d", job);
    EXPECT_EQ(p.file.parent_path(), out.path() / folder) << "page " << p.number;
    EXPECT_TRUE(fs::is_regular_file(p.file)) << p.file;
    // Each side is its own sheet's: the sheet's length or its box's.
    const devsim::SheetTruth& t = *sheets[i / 2];
    const double own = t.heightMm * kDpi / 25.4, box = BoxLength(t);
    EXPECT_TRUE(std::abs(p.length - own) <= 0.02 * own || std::abs(p.length - box) <= 0.02 * box)
        << "page " << p.number << " (" << t.paper << "): " << p.length << " for " << own << " or " << box;
  }
}

TEST(PatchSeparationDuplex, BothSidesOfThePatchSheetGoAndSideNamesFollowThePages) {
  ExpectPatchSheetsGoWhole("--duplex --batch-separation patch --job-folders");
}

// Read ahead, the patch sheet's back is on its way from the scanner when
// the front ends the job: it goes all the same.
TEST(PatchSeparationDuplex, WithScanAheadBothSidesOfThePatchSheetGo) {
  ExpectPatchSheetsGoWhole("--duplex --batch-separation patch --job-folders --set ScanAhead=1");
}

// While blank pages are skipped, the patch sheet that ends a job is no
// blank page: the summary counts only the document's blank sides.
TEST(PatchSeparationBlankSkip, ThePatchSheetIsNotCountedAmongTheBlankPages) {
  vxtest::ScratchDir out;
  const ScanRun r = Scan(out.path(), Case{"SkipBlank", "generate:5:3:patches=3.3", "--skip-blank --batch-separation patch", 0x3F});
  ASSERT_EQ(r.status, 0) << r.output;
  const std::vector<devsim::SheetTruth> fed = devsim::ReadFedSheets("Image\\0000");
  ASSERT_EQ(fed.size(), 5u) << r.output;
  ASSERT_EQ(PatchTypeOf(fed[2]), 3);
  EXPECT_EQ(r.jobEnds, (std::vector<int>{4})) << r.output;
  EXPECT_EQ(SidePages(r.output).size(), 8u) << r.output;
  EXPECT_NE(r.output.find("Skipped 0 blank pages\n"), std::string::npos) << r.output;
}

// A patch sheet of card size lies on a page of the default size whose most
// part is the dark paper path beside it: its code is found all the same.
class PatchCard : public ::testing::TestWithParam<const char*> {};

TEST_P(PatchCard, ACardSizePatchSheetEndsTheJobAtTheDefaultPageSize) {
  vxtest::ScratchDir out;
  const ScanRun r = Scan(out.path(), Case{"Card", GetParam(), "--page-size Letter --batch-separation patch", 0x3F});
  ASSERT_EQ(r.status, 0) << r.output;
  const std::vector<devsim::SheetTruth> fed = devsim::ReadFedSheets("Image\\0000");
  ASSERT_EQ(fed.size(), 6u) << r.output;
  // The feeder printed the code on a card: the case is what it says.
  ASSERT_EQ(fed[2].paper, "Card");
  ASSERT_EQ(PatchTypeOf(fed[2]), 3);
  EXPECT_EQ(r.jobEnds, (std::vector<int>{2})) << r.output;
  EXPECT_EQ(r.pages.size(), 5u) << r.output;
}

INSTANTIATE_TEST_SUITE_P(Seeds, PatchCard,
                         ::testing::Values("generate:6:6:patches=3.3", "generate:6:12:patches=3.3",
                                           "generate:6:18:patches=3.3"));

}  // namespace patch_code_e2e_test
