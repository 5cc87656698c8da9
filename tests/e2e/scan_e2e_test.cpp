// Batches scanned by the staged isisscan from the emulated scanner's
// feeder: the pages must be the sheets that went in, page for page.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "devsim/sheet.h"
#include "e2e_paths.h"
#include "page_compare.h"
#include "test_support.h"

namespace scan_e2e_test {

namespace fs = std::filesystem;

const std::string kIsisscan = std::string(VX_STAGE_DIR) + "/bin/isisscan";

constexpr uint32_t kDpi = 300;
constexpr uint32_t kA4Width = 2480, kA4Length = 3508;  // at 300 dpi
constexpr int kMillimetre = 12;                        // 11.8 dots at 300 dpi, rounded up
constexpr int kMaxShift = 3;
constexpr double kMinPsnr = 30.0;
constexpr int kMaxPaperSpread = 16;
// The sheets' text strokes are drawn at level 16 or 20. The pipeline's
// tone curve lifts the darks (that ink comes out near 50), so "near black"
// is the darkest quarter of the range and "near white" the lightest eighth.
constexpr uint8_t kSheetInk = 20;
constexpr double kNearWhite = 224, kNearBlack = 64;

int Mm(double mm) { return static_cast<int>(std::lround(mm / 25.4 * kDpi)); }

// The feeder's folder: per sheet a front image and its back ("-back"), in
// name order, each side with content of its own. A side is drawn again for
// the page it is compared with instead of being kept: kept, a batch's
// sides were hundreds of MiB of fresh memory, whose first touch cost more
// than drawing each again in a buffer the last one left mapped.
struct Batch {
  vxtest::ScratchDir dir;
  // The side of the sheet `index` (from 0), as written to the folder.
  static e2e::Image Side(int index, bool back) {
    return e2e::MakeA4Side(2 * index + (back ? 2 : 1), kDpi);
  }
};

void LoadFeeder(Batch& batch, int sheets) {
  for (int i = 0; i < sheets; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "sheet%02d.png", i + 1);
    ASSERT_TRUE(e2e::WritePng(batch.dir.path() / name, Batch::Side(i, false), kDpi));
    std::snprintf(name, sizeof name, "sheet%02d-back.png", i + 1);
    ASSERT_TRUE(e2e::WritePng(batch.dir.path() / name, Batch::Side(i, true), kDpi));
  }
}

struct Scan {
  int status = -1;
  std::string output;  // standard output and error
  std::vector<fs::path> pages;
};

// Scans a batch into a fresh folder; `environment` goes before the command.
Scan RunScan(const fs::path& out, const std::string& environment, const std::string& options) {
  Scan s;
  s.status = vxtest::RunCommand(environment + " '" + kIsisscan + "' --scan --out '" + out.string() +
                                    "' --dpi 300 --page-size A4 --format png " + options + " 2>&1",
                                &s.output);
  std::error_code ec;
  for (fs::directory_iterator it(out, ec), end; !ec && it != end; it.increment(ec))
    s.pages.push_back(it->path());
  std::sort(s.pages.begin(), s.pages.end());
  return s;
}

std::string FeederIs(const Batch& batch) { return "VX_FEEDER='" + batch.dir.path().string() + "'"; }

std::string SidePageName(int sheet, bool back) {
  char name[40];
  std::snprintf(name, sizeof name, "sheet%03d-%s.png", sheet, back ? "back" : "front");
  return name;
}

// The page level over the sheet's ink, leaving out the strokes' edges
// (`inset` sheet pixels to either side must be ink too), and over the
// sheet's blank band along the top, both after the page's shift.
struct Levels {
  double ink = 0;
  double paper = 0;
};

Levels InkAndPaper(const e2e::Image& page, const e2e::Image& grey, int dx, int dy, int inset) {
  double sum = 0;
  size_t n = 0;
  const int w = static_cast<int>(std::min(page.width, grey.width));
  const int h = static_cast<int>(std::min(page.height, grey.height));
  for (int y = kMaxShift; y < h - kMaxShift; ++y) {
    for (int x = inset + kMaxShift; x < w - inset - kMaxShift; ++x) {
      if (grey.At(x - inset, y, 0) > kSheetInk || grey.At(x, y, 0) > kSheetInk ||
          grey.At(x + inset, y, 0) > kSheetInk)
        continue;
      for (uint32_t c = 0; c < page.channels; ++c) sum += page.At(x + dx, y + dy, c);
      n += page.channels;
    }
  }
  Levels l;
  l.ink = n ? sum / static_cast<double>(n) : 255;
  l.paper = e2e::MeanLevel(page, Mm(5), Mm(5), page.width - Mm(10), Mm(17));
  return l;
}

// A4 within a millimetre; the content is compared only on such a page.
bool IsA4(const e2e::Image& page, const std::string& name) {
  const int dw = static_cast<int>(page.width) - static_cast<int>(kA4Width);
  const int dh = static_cast<int>(page.height) - static_cast<int>(kA4Length);
  EXPECT_LE(std::abs(dw), kMillimetre) << name << " is " << page.width << " dots wide";
  EXPECT_LE(std::abs(dh), kMillimetre) << name << " is " << page.height << " dots long";
  return std::abs(dw) <= kMillimetre && std::abs(dh) <= kMillimetre;
}

// A grey or colour page against the side that was fed.
void ExpectSheet(const e2e::Image& page, const e2e::Image& side, const std::string& name) {
  if (!IsA4(page, name)) return;
  const e2e::Image grey = e2e::ToGrey(side);
  const e2e::Match m = e2e::CompareAligned(page, page.channels == 1 ? grey : side, kMaxShift, Mm(2));
  EXPECT_GE(m.psnr, kMinPsnr) << name << " (shift " << m.dx << "," << m.dy << ")";
  const Levels l = InkAndPaper(page, grey, m.dx, m.dy, 2);
  EXPECT_GE(l.paper, kNearWhite) << name;
  EXPECT_LE(l.ink, kNearBlack) << name;
  // The blank bands along the top and the bottom of the sheet, short of
  // its edges: even paper.
  const uint32_t across = page.width - Mm(10);
  EXPECT_LE(e2e::LevelSpread(page, Mm(5), Mm(5), across, Mm(17)), kMaxPaperSpread) << name;
  EXPECT_LE(e2e::LevelSpread(page, Mm(5), Mm(274), across, Mm(17)), kMaxPaperSpread) << name;
}

// A black-and-white page: its size, black ink and white paper where the
// sheet has them.
void ExpectBilevelSheet(const e2e::Image& page, const e2e::Image& side, const std::string& name) {
  if (!IsA4(page, name)) return;
  ASSERT_EQ(page.channels, 1u) << name;
  // The shift only: a bilevel page is no tone mapping of the sheet.
  const e2e::Image grey = e2e::ToGrey(side);
  const e2e::Match m = e2e::CompareAligned(page, grey, kMaxShift, Mm(2));
  const Levels l = InkAndPaper(page, grey, m.dx, m.dy, 2);
  EXPECT_GE(l.paper, 250) << name;
  EXPECT_LE(l.ink, 25) << name;
}

void ExpectPage(const fs::path& file, const e2e::Image& side, bool bilevel) {
  e2e::Image page;
  std::string error;
  if (!fs::exists(file)) return;  // counted by the caller
  ASSERT_TRUE(e2e::LoadPng(file, &page, &error)) << error;
  const std::string name = file.filename().string();
  if (bilevel)
    ExpectBilevelSheet(page, side, name);
  else
    ExpectSheet(page, side, name);
}

struct Mode {
  const char* name;
  bool bilevel;
};

void PrintTo(const Mode& m, std::ostream* os) { *os << m.name; }

class DuplexBatch : public ::testing::TestWithParam<Mode> {};

TEST_P(DuplexBatch, GivesEverySideOfFiveA4SheetsAsFed) {
  Batch batch;
  LoadFeeder(batch, 5);
  vxtest::ScratchDir out;
  const Scan s = RunScan(out.path(), FeederIs(batch), std::string("--duplex --mode ") + GetParam().name);
  EXPECT_EQ(s.status, 0) << s.output;
  EXPECT_EQ(s.pages.size(), 10u) << s.output;
  for (int sheet = 1; sheet <= 5; ++sheet) {
    for (bool back : {false, true}) {
      const fs::path file = out.path() / SidePageName(sheet, back);
      ExpectPage(file, Batch::Side(sheet - 1, back), GetParam().bilevel);
      // The driver tells the application which side each page is.
      const std::string line = "Page " + std::to_string(2 * sheet - (back ? 0 : 1)) + " (sheet " +
                               std::to_string(sheet) + (back ? ", back)" : ", front)");
      const size_t at = s.output.find(line);
      ASSERT_NE(at, std::string::npos) << s.output;
      const std::string rest = s.output.substr(at, s.output.find('\n', at) - at);
      EXPECT_NE(rest.find(back ? "LastPageSide 1 " : "LastPageSide 0 "), std::string::npos) << rest;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, DuplexBatch,
                         ::testing::Values(Mode{"color", false}, Mode{"gray", false},
                                           Mode{"bw", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A grey simplex batch of `sheets` sheets: one front page for each, as fed.
void ExpectFrontOfEverySheet(int sheets, const std::string& options) {
  Batch batch;
  LoadFeeder(batch, sheets);
  vxtest::ScratchDir out;
  const Scan s = RunScan(out.path(), FeederIs(batch), "--mode gray " + options);
  EXPECT_EQ(s.status, 0) << s.output;
  EXPECT_EQ(s.pages.size(), static_cast<size_t>(sheets)) << s.output;
  for (int sheet = 1; sheet <= sheets; ++sheet)
    ExpectPage(out.path() / SidePageName(sheet, false), Batch::Side(sheet - 1, false), false);
}

TEST(SimplexBatch, GivesTheFrontOfEverySheet) { ExpectFrontOfEverySheet(5, ""); }

// With scan-ahead the scanner reads the batch ahead of the pages taken,
// under one SCAN: no sheet may be lost between two pages.
TEST(ScanAheadBatch, GivesEverySheet) { ExpectFrontOfEverySheet(3, "--set ScanAhead=1"); }

// The pages the application was offered: isisscan ends the progress of
// every page it takes up with a line of its own, also of a page that then
// brings no data.
size_t PagesOffered(const std::string& output) {
  size_t offered = 0;
  for (size_t at = output.find("Progress:"); at != std::string::npos;
       at = output.find("Progress:", at)) {
    ++offered;
    at = output.find('\n', at);
  }
  return offered;
}

// Duplex under scan-ahead: the scanner tells of the empty feeder only when
// the next sheet's data are asked for. The batch still ends after the last
// back page as an empty feeder ends it, offering no page beyond the sides
// fed, and the driver's scan ends without an error.
TEST(ScanAheadBatch, DuplexEndsAfterTheLastBackPage) {
  Batch batch;
  LoadFeeder(batch, 3);
  vxtest::ScratchDir home, out;
  fs::create_directories(home.path() / "Windows");
  vxtest::WriteFile(home.path() / "Windows" / "setscan.ini", "[VX2200A]\nWriteLog=1\n");
  const Scan s = RunScan(out.path(), "VX_HOME='" + home.path().string() + "' " + FeederIs(batch),
                         "--duplex --mode gray -p --set ScanAhead=1");
  EXPECT_EQ(s.status, 0) << s.output;
  EXPECT_EQ(s.pages.size(), 6u) << s.output;
  EXPECT_NE(s.output.find("Scanned 6 pages"), std::string::npos) << s.output;
  EXPECT_EQ(PagesOffered(s.output), 6u) << s.output;
  for (int sheet = 1; sheet <= 3; ++sheet) {
    ExpectPage(out.path() / SidePageName(sheet, false), Batch::Side(sheet - 1, false), false);
    ExpectPage(out.path() / SidePageName(sheet, true), Batch::Side(sheet - 1, true), false);
  }
  const std::string trace = vxtest::ReadFile(home.path() / "Temp" / "Ruva_Driver.LOG");
  EXPECT_NE(trace.find("ScanPages Finish"), std::string::npos);
  EXPECT_EQ(trace.find("ScanPages Finish (error)"), std::string::npos);
}

// After a batch the driver's counters read what was scanned: each side is
// a page, each sheet one feed, with and without scan-ahead.
struct CountRun {
  bool duplex;
  bool scanAhead;
};

class BatchCounters : public ::testing::TestWithParam<CountRun> {};

TEST_P(BatchCounters, ReadThePagesAndFeedsScanned) {
  constexpr int kSheets = 3;
  const CountRun run = GetParam();
  Batch batch;
  LoadFeeder(batch, kSheets);
  vxtest::ScratchDir out;
  std::string options = "--mode gray --dpi 100 --get TagScannedPageCount --get TagFeedCount";
  if (run.duplex) options += " --duplex";
  if (run.scanAhead) options += " --set ScanAhead=1";
  const Scan s = RunScan(out.path(), FeederIs(batch), options);
  EXPECT_EQ(s.status, 0) << s.output;
  const int pages = kSheets * (run.duplex ? 2 : 1);
  EXPECT_EQ(s.pages.size(), static_cast<size_t>(pages)) << s.output;
  EXPECT_NE(s.output.find("TagScannedPageCount (1829) = " + std::to_string(pages) + "\n"),
            std::string::npos)
      << s.output;
  EXPECT_NE(s.output.find("TagFeedCount (1830) = " + std::to_string(kSheets) + "\n"),
            std::string::npos)
      << s.output;
}

INSTANTIATE_TEST_SUITE_P(Runs, BatchCounters,
                         ::testing::Values(CountRun{false, false}, CountRun{true, false},
                                           CountRun{true, true}),
                         [](const auto& info) {
                           return std::string(info.param.duplex ? "Duplex" : "Simplex") +
                                  (info.param.scanAhead ? "ScanAhead" : "");
                         });

// With the trace on, the panel library's log shows every message the
// application sends once before the driver answers it and once after,
// with the answer.
TEST(MessageLog, ShowsEachMessageBeforeAndAfterItsAnswer) {
  vxtest::ScratchDir home, out;
  fs::create_directories(home.path() / "Windows");
  vxtest::WriteFile(home.path() / "Windows" / "setscan.ini", "[VX2200A]\nWriteLog=1\n");
  const Scan s = RunScan(out.path(), "VX_HOME='" + home.path().string() + "' VX_FEEDER=generate:1",
                         "--mode gray");
  ASSERT_EQ(s.status, 0) << s.output;
  ASSERT_EQ(s.pages.size(), 1u) << s.output;
  const std::string log = vxtest::ReadFile(home.path() / "Temp" / "TovPanel_isisscan.LOG");
  // Lines: "\tin\t<instance>\t<message>\t<value>\t<pointer>" and the same with
  // "out" and the result word after it.
  std::vector<std::vector<std::string>> lines;
  size_t start = 0;
  for (size_t end; (end = log.find("\r\n", start)) != std::string::npos; start = end + 2) {
    std::vector<std::string> fields;
    const std::string line = log.substr(start, end - start);
    for (size_t from = 0, tab;; from = tab + 1) {
      tab = line.find('\t', from);
      fields.push_back(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
      if (tab == std::string::npos) break;
    }
    if (fields.size() >= 6 && (fields[1] == "in" || fields[1] == "out") && fields[3].rfind("0x", 0) == 0)
      lines.push_back(fields);
  }
  // The log starts while the driver initialises: from the first message
  // logged on entry, each entry line is followed by its exit line.
  size_t first = 0;
  while (first < lines.size() && lines[first][1] != "in") ++first;
  ASSERT_LT(first, lines.size()) << log;
  bool dataEnded = false, stackSeen = false;
  for (size_t i = first; i + 1 < lines.size(); i += 2) {
    const auto& in = lines[i];
    const auto& answered = lines[i + 1];
    ASSERT_EQ(in[1], "in") << i;
    ASSERT_EQ(answered[1], "out") << i;
    ASSERT_EQ(answered.size(), 7u);
    EXPECT_EQ(answered[3], in[3]);
    EXPECT_EQ(answered[4], in[4]);
    if (in[3] == "0x0602" && answered[6] == "-4522") dataEnded = true;  // the end of the page
    if (in[3] == "0x0604") stackSeen = true;
  }
  EXPECT_TRUE(dataEnded) << log;
  EXPECT_TRUE(stackSeen) << log;
}

TEST(EmptyFeeder, EndsTheBatchWithNoPaper) {
  vxtest::ScratchDir out;
  const Scan s = RunScan(out.path(), "VX_FEEDER=generate:0", "--mode gray");
  EXPECT_EQ(s.status, 1) << s.output;
  EXPECT_NE(s.output.find("isisscan: no paper in the feeder (error -4401)"), std::string::npos)
      << s.output;
  EXPECT_NE(s.output.find("Scanned 0 pages"), std::string::npos) << s.output;
  EXPECT_TRUE(s.pages.empty());
}

// The third sheet jams in the feeder: the two before it arrive whole, and
// the batch ends with the jam's error rather than as a batch that went well.
TEST(JammedBatch, DeliversThePagesBeforeTheJamAndReportsIt) {
  Batch batch;
  LoadFeeder(batch, 4);
  const char* home = std::getenv("VX_HOME");
  ASSERT_NE(home, nullptr);
  vxtest::WriteFile(fs::path(home) / "devices.conf",
                    "Image\\0000 feeder=" + batch.dir.path().string() + " jam=3\n");
  vxtest::ScratchDir out;
  const Scan s = RunScan(out.path(), "", "--mode gray");
  EXPECT_EQ(s.status, 1) << s.output;
  // -4426: the device's paper jam (sense 3/80/00).
  EXPECT_NE(s.output.find("isisscan: the scan ended with error -4426 after 2 pages"),
            std::string::npos)
      << s.output;
  EXPECT_EQ(s.pages.size(), 2u) << s.output;
  for (int sheet = 1; sheet <= 2; ++sheet)
    ExpectPage(out.path() / SidePageName(sheet, false), Batch::Side(sheet - 1, false), false);
}

// A paper fault on the third sheet ends the batch in the driver's words
// for it, with its code and a failure: the sheets fed before it arrive
// whole, page for page as the emulator's log of fed sheets has them, and
// nothing of the faulty sheet. A double sheet that only a detector
// notices ends the batch so only while isisscan has that detector on;
// otherwise it goes through with the rest.
struct PaperFault {
  const char* name;
  const char* setting;  // devices.conf's
  bool duplex;
  const char* message;  // null: the batch goes through
  const char* detector = "";     // devices.conf's doublefeedby
  const char* doubleFeed = "";   // isisscan's --double-feed
};

void PrintTo(const PaperFault& f, std::ostream* os) {
  *os << f.name << (f.duplex ? " duplex" : " simplex");
}

class PaperFaultBatch : public ::testing::TestWithParam<PaperFault> {};

TEST_P(PaperFaultBatch, EndsWithTheFaultInWordsAndKeepsThePagesBefore) {
  constexpr int kSheets = 4, kFaulty = 3;
  const PaperFault fault = GetParam();
  const int sides = fault.duplex ? 2 : 1;
  Batch batch;
  LoadFeeder(batch, kSheets);
  const char* home = std::getenv("VX_HOME");
  ASSERT_NE(home, nullptr);
  std::string conf = "Image\\0000 feeder=" + batch.dir.path().string() + " " + fault.setting + "=" +
                     std::to_string(kFaulty);
  if (*fault.detector) conf += std::string(" doublefeedby=") + fault.detector;
  vxtest::WriteFile(fs::path(home) / "devices.conf", conf + "\n");
  vxtest::ScratchDir out;
  std::string options = fault.duplex ? "--mode gray --duplex" : "--mode gray";
  if (*fault.doubleFeed) options += std::string(" --double-feed ") + fault.doubleFeed;
  const Scan s = RunScan(out.path(), "", options);
  const bool stops = fault.message != nullptr;
  const int fedSheets = stops ? kFaulty - 1 : kSheets;
  const int pages = fedSheets * sides;
  if (stops) {
    EXPECT_EQ(s.status, 1) << s.output;
    EXPECT_NE(s.output.find("isisscan: the scan ended with error " + std::string(fault.message) + "\n"),
              std::string::npos)
        << s.output;
    EXPECT_NE(s.output.find(std::to_string(pages) + " pages written to "), std::string::npos) << s.output;
  } else {
    EXPECT_EQ(s.status, 0) << s.output;
    EXPECT_NE(s.output.find("Scanned " + std::to_string(pages) + " pages"), std::string::npos) << s.output;
  }
  const std::vector<devsim::SheetTruth> fed = devsim::ReadFedSheets("Image\\0000");
  ASSERT_EQ(fed.size(), static_cast<size_t>(fedSheets));
  ASSERT_EQ(s.pages.size(), static_cast<size_t>(pages)) << s.output;
  for (size_t i = 0; i < fed.size(); ++i) {
    // The sheet the log names, by its front's file.
    const fs::path front = fed[i].source;
    int fedSheet = 0;
    ASSERT_EQ(std::sscanf(front.filename().c_str(), "sheet%d.png", &fedSheet), 1) << front;
    ASSERT_GE(fedSheet, 1);
    ASSERT_LE(fedSheet, kSheets);
    const int sheet = static_cast<int>(i) + 1;
    EXPECT_EQ(fedSheet, sheet) << "the sheets came out of order";
    ExpectPage(out.path() / SidePageName(sheet, false), Batch::Side(fedSheet - 1, false), false);
    if (fault.duplex)
      ExpectPage(out.path() / SidePageName(sheet, true), Batch::Side(fedSheet - 1, true), false);
  }
}

constexpr const char* kDoubleFeedAfter2 =
    "-4619 after 2 pages: The scanner took in more than one sheet at once.";

INSTANTIATE_TEST_SUITE_P(
    Faults, PaperFaultBatch,
    ::testing::Values(
        PaperFault{"Jam", "jam", false, "-4426 after 2 pages: The paper jammed in the scanner."},
        PaperFault{"DoubleFeed", "doublefeed", false, kDoubleFeedAfter2},
        PaperFault{"DoubleFeed", "doublefeed", true,
                   "-4619 after 4 pages: The scanner took in more than one sheet at once."},
        PaperFault{"ByLengthDetected", "doublefeed", false, kDoubleFeedAfter2, "length", "length"},
        PaperFault{"ByUltrasonicDetected", "doublefeed", false, kDoubleFeedAfter2, "ultrasonic",
                   "ultrasonic"},
        PaperFault{"ByLengthOff", "doublefeed", false, nullptr, "length", "off"},
        PaperFault{"ByLengthOtherDetector", "doublefeed", false, nullptr, "length", "ultrasonic"},
        PaperFault{"ByUltrasonicOtherDetector", "doublefeed", false, nullptr, "ultrasonic", "length"}),
    [](const auto& info) {
      return std::string(info.param.name) + (info.param.duplex ? "Duplex" : "Simplex");
    });

// The third of five sheets jams: the application gets the first two sheets
// whole, nothing of the third, and the jam's error. The operator clears the
// jam (the sheet goes back on top of the feeder) and scans again: the
// second batch brings sheets three to five. Every side comes exactly once,
// in the order it was fed.
struct JamRun {
  bool duplex;
  bool scanAhead;
};

void PrintTo(const JamRun& r, std::ostream* os) {
  *os << (r.duplex ? "duplex" : "simplex") << (r.scanAhead ? " scan-ahead" : "");
}

class JamAndScanAgain : public ::testing::TestWithParam<JamRun> {};

TEST_P(JamAndScanAgain, LosesNoSideAndRepeatsNone) {
  constexpr int kSheets = 5, kJammed = 3;
  const JamRun run = GetParam();
  const int sides = run.duplex ? 2 : 1;
  Batch batch;
  LoadFeeder(batch, kSheets);
  const char* home = std::getenv("VX_HOME");
  ASSERT_NE(home, nullptr);
  vxtest::WriteFile(fs::path(home) / "devices.conf", "Image\\0000 feeder=" +
                                                         batch.dir.path().string() + " jam=" +
                                                         std::to_string(kJammed) + "\n");
  vxtest::ScratchDir out;
  std::string options = "--mode gray --batches 2";
  if (run.duplex) options += " --duplex";
  if (run.scanAhead) options += " --set ScanAhead=1";
  const Scan s = RunScan(out.path(), "", options);
  EXPECT_EQ(s.status, 0) << s.output;
  const int before = (kJammed - 1) * sides, after = (kSheets - kJammed + 1) * sides;
  // -4426: the device's paper jam (sense 3/80/00).
  EXPECT_NE(s.output.find("isisscan: the scan ended with error -4426 after " +
                          std::to_string(before) + " pages"),
            std::string::npos)
      << s.output;
  EXPECT_NE(s.output.find("Scanned " + std::to_string(before) + " pages"), std::string::npos)
      << s.output;
  EXPECT_NE(s.output.find("Scanned " + std::to_string(after) + " pages"), std::string::npos)
      << s.output;
  ASSERT_EQ(s.pages.size(), static_cast<size_t>(kSheets * sides)) << s.output;
  for (int sheet = 1; sheet <= kSheets; ++sheet) {
    for (int side = 0; side < sides; ++side) {
      const bool back = side == 1;
      const fs::path file = out.path() / SidePageName(sheet, back);
      EXPECT_TRUE(fs::exists(file)) << file;
      ExpectPage(file, Batch::Side(sheet - 1, back), false);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, JamAndScanAgain,
                         ::testing::Values(JamRun{false, false}, JamRun{false, true},
                                           JamRun{true, false}, JamRun{true, true}),
                         [](const auto& info) {
                           return std::string(info.param.duplex ? "Duplex" : "Simplex") +
                                  (info.param.scanAhead ? "ScanAhead" : "");
                         });

// The operator presses the panel's stop key while the second sheet is fed
// into a scan-ahead batch: the scanner stops feeding, the sheets already
// in it arrive whole, and the batch ends as a batch that went well.
TEST(PanelStopKey, EndsAScanAheadBatchAfterTheSheetsInFlight) {
  Batch batch;
  LoadFeeder(batch, 5);
  const char* home = std::getenv("VX_HOME");
  ASSERT_NE(home, nullptr);
  vxtest::WriteFile(fs::path(home) / "devices.conf",
                    "Image\\0000 feeder=" + batch.dir.path().string() + " stop=2\n");
  vxtest::ScratchDir out;
  const Scan s = RunScan(out.path(), "", "--mode gray --set ScanAhead=1");
  EXPECT_EQ(s.status, 0) << s.output;
  ASSERT_GE(s.pages.size(), 2u) << s.output;
  EXPECT_LE(s.pages.size(), 3u) << s.output;
  EXPECT_NE(s.output.find("Scanned " + std::to_string(s.pages.size()) + " pages"),
            std::string::npos)
      << s.output;
  for (size_t sheet = 1; sheet <= s.pages.size(); ++sheet)
    ExpectPage(out.path() / SidePageName(static_cast<int>(sheet), false),
               Batch::Side(static_cast<int>(sheet) - 1, false), false);
}

// Without scan-ahead the stop key pressed while the second sheet is fed
// ends the batch between sheets: the sheets taken in arrive whole, no
// further sheet is fed, and the batch ends as one that went well.
TEST(PanelStopKey, EndsABatchWithoutScanAheadBetweenSheets) {
  Batch batch;
  LoadFeeder(batch, 5);
  const char* home = std::getenv("VX_HOME");
  ASSERT_NE(home, nullptr);
  vxtest::WriteFile(fs::path(home) / "devices.conf",
                    "Image\\0000 feeder=" + batch.dir.path().string() + " stop=2\n");
  const std::string kCount = "'" + kIsisscan + "' -d 'STI - 0000' --get ScannerTotalCounter";
  const std::string kCountLine = "ScannerTotalCounter (1847) = ";
  // The count the scanner left the factory with.
  std::string before;
  ASSERT_EQ(vxtest::RunCommand(kCount, &before), 0);
  ASSERT_EQ(before.rfind(kCountLine, 0), 0u) << before;
  const long fed = std::stol(before.substr(kCountLine.size()));
  vxtest::ScratchDir out;
  const Scan s = RunScan(out.path(), "", "--mode gray --set ScanAhead=0");
  EXPECT_EQ(s.status, 0) << s.output;
  ASSERT_GE(s.pages.size(), 2u) << s.output;
  EXPECT_LE(s.pages.size(), 3u) << s.output;
  EXPECT_NE(s.output.find("Scanned " + std::to_string(s.pages.size()) + " pages"),
            std::string::npos)
      << s.output;
  for (size_t sheet = 1; sheet <= s.pages.size(); ++sheet)
    ExpectPage(out.path() / SidePageName(static_cast<int>(sheet), false),
               Batch::Side(static_cast<int>(sheet) - 1, false), false);
  // The scanner fed the sheets that became pages and no more.
  std::string counter;
  ASSERT_EQ(vxtest::RunCommand(kCount, &counter), 0);
  EXPECT_EQ(counter, kCountLine + std::to_string(fed + static_cast<long>(s.pages.size())) + "\n");
}

// With blank pages skipped, the page load reads sheet after sheet until
// one is not blank: the stop key pressed while blank sheets go through
// ends the batch there, with no page, and no further sheet is fed.
TEST(BlankSkipStopKey, EndsTheBatchWhileItsBlankSheetsAreSkipped) {
  constexpr int kSheets = 5;
  vxtest::ScratchDir sheets;
  e2e::Image white;
  white.width = 2480;
  white.height = 3508;
  white.channels = 1;
  white.pixels.assign(size_t{white.width} * white.height, 0xFF);
  for (int i = 0; i < kSheets; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "sheet%02d.png", i + 1);
    ASSERT_TRUE(e2e::WritePng(sheets.path() / name, white, kDpi));
  }
  const char* home = std::getenv("VX_HOME");
  ASSERT_NE(home, nullptr);
  fs::create_directories(fs::path(home) / "Windows");
  vxtest::WriteFile(fs::path(home) / "Windows" / "setscan.ini", "[VX2200A]\nWriteLog=1\n");
  vxtest::WriteFile(fs::path(home) / "devices.conf",
                    "Image\\0000 feeder=" + sheets.path().string() + " stop=2\n");
  vxtest::ScratchDir out;
  const Scan s = RunScan(out.path(), "", "--mode gray --set ScanAhead=0 --skip-blank");
  EXPECT_EQ(s.status, 0) << s.output;
  EXPECT_TRUE(s.pages.empty()) << s.output;
  const std::vector<devsim::SheetTruth> fed = devsim::ReadFedSheets("Image\\0000");
  EXPECT_GE(fed.size(), 2u);
  EXPECT_LT(fed.size(), size_t{kSheets}) << "the sheets after the stop stay in the feeder";
  // The stop was taken by the blank-page loop of the page load.
  const std::string trace = vxtest::ReadFile(fs::path(home) / "Temp" / "Ruva_Driver.LOG");
  EXPECT_NE(trace.find("PreScanAndBlankSkip(192) : throw -4401"), std::string::npos);
}

// For measuring, a batch is scanned in full and checked but not written:
// not even the output folder is made.
TEST(DiscardedBatch, ScansEveryPageAndWritesNone) {
  vxtest::ScratchDir out;
  const Scan s = RunScan(out.path() / "pages", "VX_FEEDER=generate:3", "--mode color --duplex --discard");
  EXPECT_EQ(s.status, 0) << s.output;
  EXPECT_NE(s.output.find("Scanned 6 pages"), std::string::npos) << s.output;
  EXPECT_NE(s.output.find("Page 6 (sheet 3, back): "), std::string::npos) << s.output;
  EXPECT_FALSE(fs::exists(out.path() / "pages"));
}

// The file system refuses a page half way (a file size limit, as a full
// disk would): the batch ends with the reason and a failure, and neither
// the page's name nor its hidden partial file is left.
TEST(UnwritablePage, EndsTheBatchWithTheReasonAndLeavesNothingBehind) {
  vxtest::ScratchDir out;
  // 2 MiB of file for isisscan (the shell counts 512-byte blocks); an
  // uncompressed colour page is 26 MB. The limit's signal is ignored so
  // that the write fails instead of the process ending.
  const Scan s = RunScan(out.path(), "trap '' XFSZ; ulimit -f 4096; VX_FEEDER=generate:3",
                         "--mode color --format tiff --compression none");
  EXPECT_EQ(s.status, 1) << s.output;
  EXPECT_NE(s.output.find("sheet001-front.tif.partial: File too large"), std::string::npos) << s.output;
  EXPECT_TRUE(s.pages.empty()) << s.pages.front();
}

// The sheet side as a binary PNM (P6), at the feeder's 300 dpi.
void WritePpm(const fs::path& file, const e2e::Image& side) {
  std::string bytes = "P6\n" + std::to_string(side.width) + " " + std::to_string(side.height) + "\n255\n";
  bytes.append(side.pixels.begin(), side.pixels.end());
  vxtest::WriteFile(file, bytes);
}

// The sheet side as an LZW TIFF with its resolution.
bool WriteTiff(const fs::path& file, const e2e::Image& side, uint32_t dpi) {
  TIFF* tif = TIFFOpen(file.c_str(), "w");
  if (!tif) return false;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, side.width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, side.height);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, side.channels);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, side.channels == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(dpi));
  TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<float>(dpi));
  TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  bool ok = true;
  const size_t row = size_t{side.width} * side.channels;
  for (uint32_t y = 0; y < side.height && ok; ++y)
    ok = TIFFWriteScanline(tif, const_cast<uint8_t*>(side.pixels.data()) + y * row, y, 0) == 1;
  TIFFClose(tif);
  return ok;
}

// A folder of single-sided pages (one file a sheet, of three kinds) scans
// as it is: each page its sheet's front, each back blank paper.
TEST(FeederFolder, SingleSidedPagesOfEveryKindAreASheetEach) {
  vxtest::ScratchDir feeder, out;
  std::vector<e2e::Image> sides;
  for (uint32_t i = 0; i < 3; ++i) sides.push_back(e2e::MakeA4Side(11 + i, kDpi));
  ASSERT_TRUE(e2e::WritePng(feeder.path() / "page1.png", sides[0], kDpi));
  WritePpm(feeder.path() / "page2.ppm", sides[1]);
  ASSERT_TRUE(WriteTiff(feeder.path() / "page3.tif", sides[2], kDpi));
  const Scan s = RunScan(out.path(), "VX_FEEDER='" + feeder.path().string() + "'", "--duplex --mode gray");
  EXPECT_EQ(s.status, 0) << s.output;
  ASSERT_EQ(s.pages.size(), 6u) << s.output;
  for (int sheet = 1; sheet <= 3; ++sheet) {
    ExpectPage(out.path() / SidePageName(sheet, false), sides[sheet - 1], false);
    e2e::Image back;
    std::string error;
    ASSERT_TRUE(e2e::LoadPng(out.path() / SidePageName(sheet, true), &back, &error)) << error;
    if (!IsA4(back, SidePageName(sheet, true))) continue;
    const uint32_t across = back.width - Mm(20), down = back.height - Mm(20);
    EXPECT_GE(e2e::MeanLevel(back, Mm(10), Mm(10), across, down), kNearWhite) << sheet;
    EXPECT_LE(e2e::LevelSpread(back, Mm(10), Mm(10), across, down), kMaxPaperSpread) << sheet;
  }
}

// A file the feeder cannot read is named, and no sheet is fed: the pages
// after it would otherwise land on other sheets.
TEST(FeederFolder, AFileItCannotReadStopsTheScanBeforeFeeding) {
  Batch batch;
  LoadFeeder(batch, 2);
  vxtest::WriteFile(batch.dir.path() / "sheet01-notes.txt", "a note beside the pages");
  const std::string kCount = "'" + kIsisscan + "' -d 'STI - 0000' --get ScannerTotalCounter";
  // The count the scanner left the factory with.
  std::string fed;
  ASSERT_EQ(vxtest::RunCommand(kCount, &fed), 0);
  vxtest::ScratchDir out;
  const Scan s = RunScan(out.path(), FeederIs(batch), "--duplex --mode gray");
  EXPECT_NE(s.status, 0) << s.output;
  EXPECT_NE(s.output.find((batch.dir.path() / "sheet01-notes.txt").string() +
                          ": not an image the feeder reads"),
            std::string::npos)
      << s.output;
  EXPECT_TRUE(s.pages.empty()) << s.output;
  std::string counter;
  ASSERT_EQ(vxtest::RunCommand(kCount, &counter), 0);
  EXPECT_EQ(counter, fed);
  EXPECT_EQ(counter.rfind("ScannerTotalCounter (1847) = ", 0), 0u) << counter;
}

// A damaged image among the feeder's files leaves the feeder empty: the
// emulator names the file and its damage, and isisscan's words for the
// empty feeder say where to look instead of only that there was no paper.
TEST(FeederFolder, ADamagedImageIsNamedAndTheEmptyFeederSaysWhy) {
  vxtest::ScratchDir feeder, out;
  ASSERT_TRUE(e2e::WritePng(feeder.path() / "page1.png", e2e::MakeA4Side(21, kDpi), kDpi));
  ASSERT_TRUE(e2e::WritePng(feeder.path() / "page2.png", e2e::MakeA4Side(22, kDpi), kDpi));
  const std::string whole = vxtest::ReadFile(feeder.path() / "page2.png");
  vxtest::WriteFile(feeder.path() / "page2.png", whole.substr(0, whole.size() / 2));
  const std::string folder = feeder.path().string();
  const Scan s = RunScan(out.path(), "VX_FEEDER='" + folder + "'", "--duplex --mode gray");
  EXPECT_EQ(s.status, 1) << s.output;
  EXPECT_TRUE(s.pages.empty()) << s.output;
  EXPECT_NE(s.output.find("devsim: feeder \"" + folder + "\": image file " + folder +
                          "/page2.png: damaged PNG: "),
            std::string::npos)
      << s.output;
  EXPECT_NE(s.output.find("; no sheet is fed until that is mended\n"), std::string::npos) << s.output;
  const std::string last = "isisscan: no paper in the feeder (error -4401): the emulated scanner's feeder "
                           "(VX_FEEDER=" + folder + ") gave no sheet; when it could not use that folder or a "
                           "file in it, the emulator's message above names the file and what is wrong with it\n";
  EXPECT_NE(s.output.find(last), std::string::npos) << s.output;
}

}  // namespace scan_e2e_test
