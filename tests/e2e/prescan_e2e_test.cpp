// The prescan through the operation panel, end to end: isisscan with the
// prescan switched on shows each page in the panel's prescan view before
// it goes on; the view's answers come from its script (VX_PANEL_PRESCAN).
// A page taken is the page a scan without prescan gives; a stop ends the
// batch with no page; "Auto" prescans the batch's first page only.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e_paths.h"
#include "page_compare.h"
#include "test_support.h"

namespace prescan_e2e_test {

namespace fs = std::filesystem;

const std::string kIsisscan = std::string(VX_STAGE_DIR) + "/bin/isisscan";
constexpr int kSheets = 3;
// The prescan's trace lines: one view per page prescanned.
constexpr const char* kViewMark = "DriverPrescanProc(TOV_PRESCAN_FILTERIMAGE) Start";
constexpr const char* kTakenMark = "m_pTovPanel->Prescan finish";

std::string Quoted(const fs::path& p) { return "'" + p.string() + "'"; }

size_t Count(const std::string& text, const std::string& mark) {
  size_t n = 0;
  for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1)) ++n;
  return n;
}

struct ScanRun {
  vxtest::ScratchDir home, out;
  std::string output, trace;
  int status = -1;
};

// A scan of kSheets generated sheets, grey at 200 dpi, with `options` and
// the prescan view's script. A prescanned page is read again from the
// scanner's memory; so is every page of these scans (the barcode reader
// asks for images of its own), so that a page can be compared with the
// same page of a scan without prescan.
void Scan(ScanRun& run, const std::string& options, const std::string& script) {
  fs::create_directories(run.home.path() / "Windows");
  vxtest::WriteFile(run.home.path() / "Windows" / "setscan.ini", "[VX2200A]\nWriteLog=1\n");
  run.status = vxtest::RunCommand("VX_UI=headless VX_FEEDER=generate:" + std::to_string(kSheets) +
                                      ":5 VX_PANEL_PRESCAN=" + script + " VX_HOME=" + Quoted(run.home.path()) +
                                      " '" + kIsisscan + "' --scan --out " + Quoted(run.out.path()) +
                                      " --mode gray --dpi 200 --format png --set BarcodeEnable=1 --set BarAutoReadFront=1" +
                                      options + " 2>&1",
                                  &run.output);
  run.trace = vxtest::ReadFile(run.home.path() / "Temp" / "Ruva_Driver.LOG");
}

std::vector<std::string> Written(const ScanRun& run) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(run.out.path())) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The mean absolute difference of two pages of one size; -1 when they
// differ in size.
double MeanDifference(const e2e::Image& a, const e2e::Image& b) {
  if (a.width != b.width || a.height != b.height || a.channels != b.channels) return -1;
  double sum = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) sum += std::abs(int(a.pixels[i]) - int(b.pixels[i]));
  return a.pixels.empty() ? 0 : sum / double(a.pixels.size());
}

// The page `name` of two scans is one page: of one size, within a level
// on average.
void ExpectSamePage(const fs::path& a, const fs::path& b, const std::string& name) {
  SCOPED_TRACE(name);
  e2e::Image page, other;
  std::string error;
  ASSERT_TRUE(e2e::LoadPng(a / name, &page, &error)) << error;
  ASSERT_TRUE(e2e::LoadPng(b / name, &other, &error)) << error;
  const double difference = MeanDifference(page, other);
  ASSERT_GE(difference, 0) << page.width << "x" << page.height << " against " << other.width << "x" << other.height;
  EXPECT_LT(difference, 1.0);
}

class Prescan : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    plain_ = new ScanRun;
    Scan(*plain_, "", "scan");
  }
  static void TearDownTestSuite() {
    delete plain_;
    plain_ = nullptr;
  }
  static ScanRun* plain_;
};
ScanRun* Prescan::plain_ = nullptr;

TEST_F(Prescan, EachPageTakenInThePanelsViewIsThePageAScanGivesWithoutIt) {
  ASSERT_EQ(plain_->status, 0) << plain_->output;
  ASSERT_EQ(Written(*plain_).size(), size_t{kSheets}) << plain_->output;
  EXPECT_EQ(Count(plain_->trace, kViewMark), 0u) << "no prescan without the switch";
  ScanRun run;
  // Manual: every page is shown before it goes on.
  Scan(run, " --set PrescanMode=2 --set TagPreScan=1", "scan,scan,scan");
  ASSERT_EQ(run.status, 0) << run.output;
  const std::vector<std::string> names = Written(run);
  ASSERT_EQ(names, Written(*plain_)) << run.output;
  EXPECT_EQ(Count(run.trace, kViewMark), size_t{kSheets}) << "one view per page";
  EXPECT_EQ(Count(run.trace, kTakenMark), size_t{kSheets});
  for (const std::string& name : names) ExpectSamePage(run.out.path(), plain_->out.path(), name);
}

TEST_F(Prescan, BothSidesOfDuplexSheetsTakenInTheViewAreThePagesAScanGivesWithoutIt) {
  // The view shows each sheet's front; its back is read as without the
  // view, and no side is lost or read from the other's data.
  ScanRun plain, run;
  Scan(plain, " --duplex", "scan");
  Scan(run, " --duplex --set PrescanMode=2 --set TagPreScan=1", "scan,scan,scan");
  ASSERT_EQ(plain.status, 0) << plain.output;
  ASSERT_EQ(run.status, 0) << run.output;
  const std::vector<std::string> names = Written(run);
  ASSERT_EQ(names.size(), size_t{2 * kSheets}) << run.output;
  ASSERT_EQ(names, Written(plain)) << run.output;
  EXPECT_EQ(Count(run.trace, kViewMark), size_t{kSheets}) << "one view a sheet";
  for (const std::string& name : names) ExpectSamePage(run.out.path(), plain.out.path(), name);
  // A front and its back differ (the generator prints each side its own
  // way): a back read from its front's data would not.
  e2e::Image front, back;
  std::string error;
  ASSERT_TRUE(e2e::LoadPng(run.out.path() / names[0], &front, &error)) << error;
  ASSERT_TRUE(e2e::LoadPng(run.out.path() / names[1], &back, &error)) << error;
  const double sides = MeanDifference(front, back);
  EXPECT_TRUE(sides < 0 || sides > 1.0) << "front and back alike";
}

TEST_F(Prescan, AutoShowsTheBatchsFirstPageOnly) {
  ScanRun run;
  Scan(run, " --set PrescanMode=1 --set TagPreScan=1", "scan");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(Written(run), Written(*plain_)) << run.output;
  EXPECT_EQ(Count(run.trace, kViewMark), 1u);
}

TEST_F(Prescan, ANewScanGoesOnWithThePageReadAgain) {
  ScanRun run;
  // "New scan" on the first page: its settings as before the prescan and
  // the page read again; it is the page of a scan without prescan.
  Scan(run, " --set PrescanMode=2 --set TagPreScan=1", "new,scan,scan");
  ASSERT_EQ(run.status, 0) << run.output;
  const std::vector<std::string> names = Written(run);
  ASSERT_EQ(names, Written(*plain_)) << run.output;
  ExpectSamePage(run.out.path(), plain_->out.path(), names.front());
}

TEST_F(Prescan, ANewScanGivesThePageOfTheSettingsBeforeTheView) {
  // "New scan", also after the brightness was changed in the view: the
  // page goes on as a scan without the view gives it, at its own size and
  // brightness, whether a later view would read it again (manual) or not
  // ("Auto").
  for (const std::string mode : {"1", "2"}) {
    for (const char* script : {"new", "brightness=250,new"}) {
      SCOPED_TRACE("PrescanMode " + mode + ", " + script);
      ScanRun run;
      Scan(run, " --set PrescanMode=" + mode + " --set TagPreScan=1", script);
      ASSERT_EQ(run.status, 0) << run.output;
      const std::vector<std::string> names = Written(run);
      ASSERT_EQ(names, Written(*plain_)) << run.output;
      ExpectSamePage(run.out.path(), plain_->out.path(), names.front());
    }
  }
}

TEST_F(Prescan, AStopInTheViewEndsTheBatchWithoutItsPage) {
  ScanRun run;
  Scan(run, " --set PrescanMode=2 --set TagPreScan=1", "scan,stop");
  // The first page was taken; the stop at the second ends the batch there,
  // the second sheet put out unscanned.
  EXPECT_EQ(Written(run), std::vector<std::string>{Written(*plain_).front()}) << run.output;
  EXPECT_EQ(Count(run.trace, kViewMark), 2u) << run.output;
  EXPECT_NE(run.trace.find("PanelPrescan(257) : throw -4701"), std::string::npos);
}

}  // namespace prescan_e2e_test
