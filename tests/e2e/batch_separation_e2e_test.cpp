// The scanner's own batch separation through the staged isisscan: the
// feeder runs empty, the operator fills it again (and presses the panel's
// separation key with it, where the case says so), and the driver ends a
// job there or not, as the separation chosen says. No sheet is lost or
// repeated on the way, and the counters count the sheets that went through.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "devsim/sheet.h"
#include "front_pages.h"
#include "page_compare.h"
#include "test_support.h"

namespace batch_separation_e2e_test {

namespace fs = std::filesystem;

constexpr int kSheetsPerFill = 2;
constexpr int kPages = 2 * kSheetsPerFill;  // the first fill and the refill
// Two scans of one sheet are the same page; two sheets are far apart.
constexpr double kSameSheetPsnr = 40, kOtherSheetPsnr = 25;

struct Separation {
  const char* name;
  const char* device;     // devices.conf's settings after the name
  const char* option;     // isisscan's --batch-separation
  bool separates;
};

void PrintTo(const Separation& s, std::ostream* os) { *os << s.name; }

class ScannerSeparation : public ::testing::TestWithParam<Separation> {};

TEST_P(ScannerSeparation, EndsAJobWhereTheOperatorDoesAndLosesNoSheet) {
  const Separation c = GetParam();
  const char* home = std::getenv("VX_HOME");
  ASSERT_NE(home, nullptr);
  vxtest::WriteFile(fs::path(home) / "devices.conf", std::string("Image\\0000 ") + c.device + "\n");
  vxtest::ScratchDir out;
  const e2e::FrontPages s = e2e::ScanFronts(
      out.path(), "VX_FEEDER=generate:" + std::to_string(kSheetsPerFill),
      std::string("--mode gray --dpi 100 --manual-feed auto --batch-separation ") + c.option +
          " --pages " + std::to_string(kPages) +
          " --get TagScannedPageCount --get TagFeedCount",
      kPages);
  EXPECT_EQ(s.status, 0) << s.output;
  ASSERT_EQ(s.pages.size(), static_cast<size_t>(kPages)) << s.output;

  // The job's end stands between the two fills, as no page of its own,
  // and the driver tells the application with JobSepDetected.
  const std::string jobEnd = "Job 1 ends after page " + std::to_string(kSheetsPerFill) +
                             " (JobSepDetected 1); job 2 begins\n";
  EXPECT_EQ(s.output.find(jobEnd) != std::string::npos, c.separates) << s.output;
  EXPECT_EQ(s.output.find("Job 2 ends"), std::string::npos) << s.output;
  EXPECT_EQ(s.output.find("The scanner separated the pages into 2 jobs\n") != std::string::npos,
            c.separates)
      << s.output;
  EXPECT_NE(s.output.find("Scanned " + std::to_string(kPages) + " pages in "), std::string::npos)
      << s.output;
  const std::string count = std::to_string(kPages);
  EXPECT_NE(s.output.find("TagScannedPageCount (1829) = " + count + "\n"), std::string::npos) << s.output;
  EXPECT_NE(s.output.find("TagFeedCount (1830) = " + count + "\n"), std::string::npos) << s.output;

  // Every sheet fed is a page, in the order fed: each fill's sheets once.
  const std::vector<devsim::SheetTruth> fed = devsim::ReadFedSheets("Image\\0000");
  ASSERT_EQ(fed.size(), static_cast<size_t>(kPages));
  for (int i = 0; i < kPages; ++i) EXPECT_EQ(fed[i].index, static_cast<uint32_t>(i % kSheetsPerFill)) << i;
  for (int i = 0; i < kPages; ++i) {
    for (int j = i + 1; j < kPages; ++j) {
      const e2e::Match m = e2e::CompareAligned(s.pages[j], s.pages[i], 2, 10);
      if (fed[i].index == fed[j].index)
        EXPECT_GE(m.psnr, kSameSheetPsnr) << "pages " << i + 1 << " and " << j + 1;
      else
        EXPECT_LT(m.psnr, kOtherSheetPsnr) << "pages " << i + 1 << " and " << j + 1;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ScannerSeparation,
    ::testing::Values(
        // Automatic: the feeder's pause ends the job.
        Separation{"Auto", "refill=1", "auto", true},
        Separation{"AutoKeyToo", "refill=1 refillkey=newfile", "auto", true},
        // By the panel: only the operator's key ends it.
        Separation{"PanelKey", "refill=1 refillkey=newfile", "panel", true},
        Separation{"PanelNoKey", "refill=1", "panel", false},
        // No separation: the pause and the key go by.
        Separation{"NoneKey", "refill=1 refillkey=newfile", "none", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Standard feeding ends the batch when the feeder runs empty: there is no
// pause to separate at, and isisscan says so before it scans.
TEST(ScannerSeparationRefused, WithStandardFeeding) {
  vxtest::ScratchDir out;
  const e2e::FrontPages s = e2e::ScanFronts(out.path(), "VX_FEEDER=generate:1",
                                            "--manual-feed standard --batch-separation auto", 0);
  EXPECT_EQ(s.status, 2) << s.output;
  EXPECT_NE(s.output.find("isisscan: --batch-separation auto: the scanner does not separate so now "
                          "(the feeding must not be standard); it offers none"),
            std::string::npos)
      << s.output;
}

}  // namespace batch_separation_e2e_test
