// Blank-page skip through isisscan: single-sided documents, read on both
// sides with blank pages skipped, come out without their blank backs and
// without the sheets that hold too little to count as content, every page
// that holds content being its sheet; the slider's two ends drop none and
// all; the driver's trace gives each side's decision.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "devsim/sheet.h"
#include "e2e_paths.h"
#include "page_compare.h"
#include "test_support.h"

namespace blank_skip_e2e_test {

namespace fs = std::filesystem;

const std::string kIsisscan = std::string(VX_STAGE_DIR) + "/bin/isisscan";
constexpr const char* kDevice = "Image\\0000";

constexpr uint32_t kDpi = 200;
constexpr double kMmPerInch = 25.4;
// Letter paper: the driver's page, so that each page is its sheet.
constexpr double kWidthMm = 215.9, kHeightMm = 279.4;
// A page with content against its sheet gives far more; another sheet's
// content far less.
constexpr double kMinContentPsnr = 15.0;
constexpr int kMaxShift = 6;
constexpr int kBorder = 16;

std::string Quoted(const fs::path& p) { return "'" + p.string() + "'"; }

uint32_t Px(double mm) { return static_cast<uint32_t>(std::lround(mm / kMmPerInch * kDpi)); }

e2e::Image WhiteSheet() {
  e2e::Image img;
  img.width = Px(kWidthMm);
  img.height = Px(kHeightMm);
  img.channels = 1;
  img.pixels.assign(size_t{img.width} * img.height, 0xFF);
  return img;
}

void Fill(e2e::Image& img, double x0, double y0, double x1, double y1, uint8_t level) {
  for (uint32_t y = Px(y0); y < Px(y1) && y < img.height; ++y)
    for (uint32_t x = Px(x0); x < Px(x1) && x < img.width; ++x) img.pixels[size_t{y} * img.width + x] = level;
}

// Lines of dark words over the page, different for each seed.
e2e::Image TextSheet(uint32_t seed) {
  e2e::Image img = WhiteSheet();
  std::mt19937 rng(seed);
  for (double y = 20; y < kHeightMm - 25; y += 8) {
    for (double x = 20; x < kWidthMm - 25;) {
      const double word = 6 + rng() % 20;
      Fill(img, x, y, std::min(x + word, kWidthMm - 20), y + 3.5, 25);
      x += word + 4;
    }
  }
  return img;
}

// Paper with fibres in it: short thin strokes of a mid grey, scattered.
e2e::Image FibreSheet() {
  e2e::Image img = WhiteSheet();
  std::mt19937 rng(77);
  for (int i = 0; i < 60; ++i) {
    const double x = 15 + rng() % 180, y = 15 + rng() % 245, length = 2 + rng() % 4;
    if (i % 2)
      Fill(img, x, y, x + length, y + 0.13, 150);
    else
      Fill(img, x, y, x + 0.13, y + length, 150);
  }
  return img;
}

// One black square centimetre in the middle of the page.
e2e::Image MarkSheet() {
  e2e::Image img = WhiteSheet();
  Fill(img, 100, 130, 110, 140, 0);
  return img;
}

// A page number alone at the foot of the page: "12" in strokes 3 mm high.
e2e::Image PageNumberSheet() {
  e2e::Image img = WhiteSheet();
  const double y = kHeightMm - 15, h = 3, s = 0.35;
  Fill(img, 105, y, 105 + s, y + h, 0);          // 1
  Fill(img, 107, y, 109, y + s, 0);              // 2: top
  Fill(img, 109 - s, y, 109, y + h / 2, 0);      //    right
  Fill(img, 107, y + h / 2 - s / 2, 109, y + h / 2 + s / 2, 0);
  Fill(img, 107, y + h / 2, 107 + s, y + h, 0);  //    left
  Fill(img, 107, y + h - s, 109, y + h, 0);      //    foot
  return img;
}

// A faint line across the page, lighter than any ink.
e2e::Image FaintLineSheet() {
  e2e::Image img = WhiteSheet();
  Fill(img, 20, 140, kWidthMm - 20, 141, 215);
  return img;
}

struct Sheet {
  const char* what;
  e2e::Image image;
  bool content;  // the verdict at the default slider: kept
};

class BlankSkip : public ::testing::Test {
 protected:
  void Feed(std::vector<Sheet>& sheets) {
    for (size_t i = 0; i < sheets.size(); ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "sheet%02zu.png", i + 1);
      ASSERT_TRUE(e2e::WritePng(feeder_.path() / name, sheets[i].image, kDpi));
    }
  }

  struct Run {
    vxtest::ScratchDir home, out;
    std::string output, trace;
    int status = -1;
  };

  void Scan(Run& run, const std::string& options) {
    fs::create_directories(run.home.path() / "Windows");
    vxtest::WriteFile(run.home.path() / "Windows" / "setscan.ini", "[VX2200A]\nWriteLog=1\n");
    run.status = vxtest::RunCommand("VX_HOME=" + Quoted(run.home.path()) + " VX_FEEDER=" + Quoted(feeder_.path()) +
                                        " '" + kIsisscan + "' --scan --out " + Quoted(run.out.path()) +
                                        " --mode gray --dpi 200 --page-size Letter --format png" + options +
                                        " 2>&1",
                                    &run.output);
    run.trace = vxtest::ReadFile(run.home.path() / "Temp" / "Ruva_Driver.LOG");
  }

  // The pages written, by file name.
  static std::vector<std::string> Written(const Run& run) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(run.out.path())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // The decisions of the trace in order: true for a blank side.
  static std::vector<bool> Decisions(const std::string& trace) {
    std::vector<bool> blank;
    const std::string mark = "WhitePaperSkip return ";
    for (size_t at = trace.find(mark); at != std::string::npos; at = trace.find(mark, at + 1)) {
      const std::string rest = trace.substr(at + mark.size(), 16);
      if (rest.rfind("blank page", 0) == 0) blank.push_back(true);
      if (rest.rfind("not blank page", 0) == 0) blank.push_back(false);
    }
    return blank;
  }

  static std::string SideName(size_t sheet, bool back) {
    char name[40];
    std::snprintf(name, sizeof name, "sheet%03zu-%s.png", sheet, back ? "back" : "front");
    return name;
  }

  vxtest::ScratchDir feeder_;
};

TEST_F(BlankSkip, BlankBacksAndEmptySheetsAreDroppedAndEveryPageWithContentKept) {
  std::vector<Sheet> sheets;
  sheets.push_back({"text", TextSheet(1), true});
  sheets.push_back({"paper fibres", FibreSheet(), false});
  sheets.push_back({"text", TextSheet(2), true});
  sheets.push_back({"a square centimetre", MarkSheet(), true});
  sheets.push_back({"a page number", PageNumberSheet(), false});
  sheets.push_back({"a faint line", FaintLineSheet(), false});
  sheets.push_back({"text", TextSheet(3), true});
  Feed(sheets);
  Run run;
  Scan(run, " --skip-blank");
  ASSERT_EQ(run.status, 0) << run.output;
  // Every sheet went through the scanner, whatever was kept of it.
  std::string fed;
  for (const auto& entry : fs::directory_iterator(run.home.path() / "devices"))
    if (entry.path().extension() == ".fed") fed = vxtest::ReadFile(entry.path());
  EXPECT_EQ(static_cast<size_t>(std::count(fed.begin(), fed.end(), '\n')), sheets.size()) << fed;

  std::vector<std::string> kept;
  std::vector<bool> expected;  // each side's verdict in the order read
  std::string skipped;
  for (size_t i = 0; i < sheets.size(); ++i) {
    expected.push_back(!sheets[i].content);
    expected.push_back(true);  // every back is blank
    if (sheets[i].content) kept.push_back(SideName(i + 1, false));
    else skipped += (skipped.empty() ? "" : ", ") + std::string("sheet ") + std::to_string(i + 1) + " front";
    skipped += (skipped.empty() ? "" : ", ") + std::string("sheet ") + std::to_string(i + 1) + " back";
  }
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(Written(run), kept) << run.output;
  EXPECT_EQ(Decisions(run.trace), expected) << "each side's decision, in the order the sides were read";
  const size_t dropped = 2 * sheets.size() - kept.size();
  EXPECT_NE(run.output.find("Skipped " + std::to_string(dropped) + " blank pages: " + skipped + "\n"), std::string::npos)
      << run.output;
  // Each page kept is its own sheet's front.
  for (size_t i = 0; i < sheets.size(); ++i) {
    if (!sheets[i].content) continue;
    SCOPED_TRACE(std::string(sheets[i].what) + " sheet " + std::to_string(i + 1));
    e2e::Image page;
    std::string error;
    ASSERT_TRUE(e2e::LoadPng(run.out.path() / SideName(i + 1, false), &page, &error)) << error;
    const e2e::Match m = e2e::CompareAligned(page, sheets[i].image, kMaxShift, kBorder);
    EXPECT_GT(m.psnr, kMinContentPsnr);
    if (i + 2 < sheets.size() && sheets[i + 2].content) {
      EXPECT_LT(e2e::CompareAligned(page, sheets[i + 2].image, kMaxShift, kBorder).psnr, m.psnr - 3)
          << "another sheet's content";
    }
  }
}

// A4 sheets at the default page size, Letter: the page is wider than the
// sheet and shows the dark paper path beside it (and, with a skew, around
// its corners). The path is no content of the sheet: every blank side goes
// and every side with content stays, the square centimetre among them, as
// they do when the page is the sheet's own size.
struct A4Case {
  const char* name;
  const char* options;  // after the blank skip's
  const char* skew;     // the folder's sheets' skew, devices.conf's value
};

void PrintTo(const A4Case& c, std::ostream* os) { *os << c.name; }

class BlankSkipA4 : public BlankSkip, public ::testing::WithParamInterface<A4Case> {};

TEST_P(BlankSkipA4, BlankSidesGoAndContentStaysWhereThePageIsWiderThanTheSheet) {
  const A4Case c = GetParam();
  constexpr double kA4Width = 210, kA4Height = 297;
  auto a4 = [] {
    e2e::Image img;
    img.width = Px(kA4Width);
    img.height = Px(kA4Height);
    img.channels = 1;
    img.pixels.assign(size_t{img.width} * img.height, 0xFF);
    return img;
  };
  auto text = [&](uint32_t seed) {
    e2e::Image img = a4();
    std::mt19937 rng(seed);
    for (double y = 25; y < kA4Height - 30; y += 8)
      for (double x = 20; x < kA4Width - 25;) {
        const double word = 6 + rng() % 20;
        Fill(img, x, y, std::min(x + word, kA4Width - 20), y + 3.5, 25);
        x += word + 4;
      }
    return img;
  };
  e2e::Image mark = a4();
  Fill(mark, 100, 140, 110, 150, 0);
  std::vector<Sheet> sheets;
  sheets.push_back({"text", text(11), true});
  sheets.push_back({"blank", a4(), false});
  sheets.push_back({"a square centimetre", mark, true});
  sheets.push_back({"blank", a4(), false});
  sheets.push_back({"text", text(12), true});
  sheets.push_back({"blank", a4(), false});
  Feed(sheets);
  Run run;
  if (*c.skew) {
    fs::create_directories(run.home.path());
    vxtest::WriteFile(run.home.path() / "devices.conf",
                      "Image\\0000 feeder=" + feeder_.path().string() + " skew=" + c.skew + "\n");
  }
  Scan(run, std::string(" --skip-blank ") + c.options);
  ASSERT_EQ(run.status, 0) << run.output;
  std::vector<std::string> kept;
  std::vector<bool> expected;
  for (size_t i = 0; i < sheets.size(); ++i) {
    expected.push_back(!sheets[i].content);
    expected.push_back(true);
    if (sheets[i].content) kept.push_back(SideName(i + 1, false));
  }
  EXPECT_EQ(Written(run), kept) << run.output;
  EXPECT_EQ(Decisions(run.trace), expected) << "each side's decision, in the order the sides were read";
  EXPECT_NE(run.output.find("Skipped 9 blank pages"), std::string::npos) << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    Letter, BlankSkipA4,
    ::testing::Values(A4Case{"Grey", "", ""}, A4Case{"BlackAndWhite", "--mode bw", ""},
                      A4Case{"GreySkewed", "", "1.5"}, A4Case{"BlackAndWhiteSkewed", "--mode bw", "-2"}),
    [](const auto& info) { return std::string(info.param.name); });

// A blank front with content on its back: the back is read in its place.
TEST_F(BlankSkip, TheBackOfABlankFrontIsKept) {
  std::vector<Sheet> sheets;
  sheets.push_back({"text", TextSheet(4), true});
  sheets.push_back({"blank front", WhiteSheet(), false});
  Feed(sheets);
  ASSERT_TRUE(e2e::WritePng(feeder_.path() / "sheet02-back.png", TextSheet(5), kDpi));
  Run run;
  Scan(run, " --skip-blank");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(Written(run), (std::vector<std::string>{SideName(1, false), SideName(2, true)})) << run.output;
  EXPECT_NE(run.output.find("Skipped 2 blank pages: sheet 1 back, sheet 2 front\n"), std::string::npos) << run.output;
  e2e::Image page;
  std::string error;
  ASSERT_TRUE(e2e::LoadPng(run.out.path() / SideName(2, true), &page, &error)) << error;
  EXPECT_GT(e2e::CompareAligned(page, TextSheet(5), kMaxShift, kBorder).psnr, kMinContentPsnr);
}

// Both sides asked for as the application asks for them, by the duplex
// scan type, with blank pages skipped: the blank sides are dropped, and the
// others come whole and in the order of the sheets and their sides.
TEST_F(BlankSkip, TheDuplexScanTypeDropsTheBlankSidesAndKeepsTheOthersInOrder) {
  std::vector<Sheet> sheets;
  sheets.push_back({"text, blank back", TextSheet(7), true});
  sheets.push_back({"blank front, text back", WhiteSheet(), false});
  sheets.push_back({"text on both sides", TextSheet(9), true});
  Feed(sheets);
  const e2e::Image backs[] = {TextSheet(8), TextSheet(10)};
  ASSERT_TRUE(e2e::WritePng(feeder_.path() / "sheet02-back.png", backs[0], kDpi));
  ASSERT_TRUE(e2e::WritePng(feeder_.path() / "sheet03-back.png", backs[1], kDpi));
  Run run;
  Scan(run, " --skip-blank --set ScanType=4 --get ScanType");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("ScanType (1300) = 4\n"), std::string::npos) << "the application's setting stays";
  EXPECT_NE(run.output.find("Skipped 2 blank pages: sheet 1 back, sheet 2 front\n"), std::string::npos)
      << run.output;
  struct Kept {
    size_t sheet;
    bool back;
    const e2e::Image& content;
  };
  const Kept kept[] = {{1, false, sheets[0].image}, {2, true, backs[0]}, {3, false, sheets[2].image}, {3, true, backs[1]}};
  std::vector<std::string> names;
  for (const Kept& k : kept) names.push_back(SideName(k.sheet, k.back));
  std::vector<std::string> sorted = names;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(Written(run), sorted) << run.output;
  size_t last = 0;
  for (size_t i = 0; i < std::size(kept); ++i) {
    SCOPED_TRACE(names[i]);
    // In the order the sides were read: each page's line after the one before.
    const size_t at = run.output.find("-> " + (run.out.path() / names[i]).string());
    ASSERT_NE(at, std::string::npos) << run.output;
    EXPECT_GT(at, last);
    last = at;
    e2e::Image page;
    std::string error;
    ASSERT_TRUE(e2e::LoadPng(run.out.path() / names[i], &page, &error)) << error;
    EXPECT_EQ(page.width, Px(kWidthMm));
    EXPECT_EQ(page.height, Px(kHeightMm));
    const double own = e2e::CompareAligned(page, kept[i].content, kMaxShift, kBorder).psnr;
    EXPECT_GT(own, kMinContentPsnr);
    const e2e::Image& other = kept[(i + 1) % std::size(kept)].content;
    EXPECT_LT(e2e::CompareAligned(page, other, kMaxShift, kBorder).psnr, own - 3) << "another side's content";
  }
}

// Blank pages skipped with the automatic size: each side's size is found in
// the image re-scanned for its blank test, so every page kept is its sheet
// at the sheet's size, and the blank backs and the empty sheet, judged on
// their paper alone, are dropped.
TEST_F(BlankSkip, WithTheAutomaticSizeEachPageKeptIsItsSheetAtItsSize) {
  struct Paper {
    const char* name;
    double widthMm, heightMm;
    bool content;
  };
  const Paper papers[] = {
      {"A5", 148, 210, true}, {"B5", 182, 257, true}, {"A4", 210, 297, false}, {"Letter", 215.9, 279.4, true}};
  std::vector<e2e::Image> sheets;
  for (size_t i = 0; i < std::size(papers); ++i) {
    const Paper& p = papers[i];
    e2e::Image img;
    img.width = Px(p.widthMm);
    img.height = Px(p.heightMm);
    img.channels = 1;
    img.pixels.assign(size_t{img.width} * img.height, 0xFF);
    if (p.content) {
      std::mt19937 rng(static_cast<uint32_t>(40 + i));
      for (double y = 15; y < p.heightMm - 20; y += 8) {
        for (double x = 15; x < p.widthMm - 20;) {
          const double word = 6 + rng() % 20;
          Fill(img, x, y, std::min(x + word, p.widthMm - 15), y + 3.5, 25);
          x += word + 4;
        }
      }
    }
    char name[32];
    std::snprintf(name, sizeof name, "sheet%02zu.png", i + 1);
    ASSERT_TRUE(e2e::WritePng(feeder_.path() / name, img, kDpi));
    sheets.push_back(std::move(img));
  }
  Run run;
  Scan(run, " --skip-blank --auto-size");
  ASSERT_EQ(run.status, 0) << run.output;
  std::vector<std::string> kept;
  for (size_t i = 0; i < std::size(papers); ++i)
    if (papers[i].content) kept.push_back(SideName(i + 1, false));
  EXPECT_EQ(Written(run), kept) << run.output;
  EXPECT_NE(run.output.find("Skipped 5 blank pages: sheet 1 back, sheet 2 back, sheet 3 front, sheet 3 back, "
                            "sheet 4 back\n"),
            std::string::npos)
      << run.output;
  for (size_t i = 0; i < std::size(papers); ++i) {
    if (!papers[i].content) continue;
    SCOPED_TRACE(papers[i].name);
    e2e::Image page;
    std::string error;
    ASSERT_TRUE(e2e::LoadPng(run.out.path() / SideName(i + 1, false), &page, &error)) << error;
    EXPECT_NEAR(page.width * kMmPerInch / kDpi, papers[i].widthMm, 1.5);
    EXPECT_NEAR(page.height * kMmPerInch / kDpi, papers[i].heightMm, 1.5);
    EXPECT_GT(e2e::CompareAligned(page, sheets[i], kMaxShift, kBorder).psnr, kMinContentPsnr);
  }
  // Each side's size came from its blank test's image.
  size_t sized = 0;
  for (size_t at = run.trace.find("ReScanBlankSkipCodeNotice size "); at != std::string::npos;
       at = run.trace.find("ReScanBlankSkipCodeNotice size ", at + 1))
    ++sized;
  EXPECT_EQ(sized, 2 * std::size(papers));
}

// The margin around the size found in the blank test's image: 5 mm at its
// 100 dpi, 19 dots, on every side, the page widening beside the sheet and
// above it, and below it as far as the image reaches past the sheet. The
// blank back is judged on its paper alone and dropped.
TEST_F(BlankSkip, WithTheAutomaticSizeAMarginWidensThePageAroundItsSheet) {
  constexpr double kWidthA5 = 148, kHeightA5 = 210;
  e2e::Image img;
  img.width = Px(kWidthA5);
  img.height = Px(kHeightA5);
  img.channels = 1;
  img.pixels.assign(size_t{img.width} * img.height, 0xFF);
  Fill(img, 20, 20, 120, 180, 25);
  ASSERT_TRUE(e2e::WritePng(feeder_.path() / "sheet01.png", img, kDpi));
  Run run;
  Scan(run, " --skip-blank --auto-size --margin 5");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(Written(run), std::vector<std::string>{SideName(1, false)}) << run.output;
  e2e::Image page;
  std::string error;
  ASSERT_TRUE(e2e::LoadPng(run.out.path() / SideName(1, false), &page, &error)) << error;
  const double marginMm = 19 * kMmPerInch / 100;
  EXPECT_NEAR(page.width * kMmPerInch / kDpi, kWidthA5 + 2 * marginMm, 1.5);
  EXPECT_GE(page.height * kMmPerInch / kDpi, kHeightA5 + marginMm - 1.5);
  EXPECT_LE(page.height * kMmPerInch / kDpi, kHeightA5 + 2 * marginMm + 1.5);
  EXPECT_NE(run.output.find("Skipped 1 blank page: sheet 1 back\n"), std::string::npos) << run.output;
}

// The slider's ends: at 0 no page is blank; at 100 the limit passes the
// most content the count can reach, and every page is.
TEST_F(BlankSkip, TheSlidersEndsDropNoneAndAll) {
  std::vector<Sheet> sheets;
  sheets.push_back({"text", TextSheet(6), true});
  sheets.push_back({"a square centimetre", MarkSheet(), true});
  sheets.push_back({"paper fibres", FibreSheet(), false});
  Feed(sheets);
  {
    Run run;
    Scan(run, " --skip-blank 0");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(Written(run).size(), 2 * sheets.size()) << run.output;
    EXPECT_NE(run.output.find("Skipped 0 blank pages\n"), std::string::npos) << run.output;
    EXPECT_EQ(Decisions(run.trace), std::vector<bool>(2 * sheets.size(), false));
  }
  {
    Run run;
    Scan(run, " --skip-blank 100");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(Written(run).empty()) << run.output;
    EXPECT_NE(run.output.find("Skipped 6 blank pages: sheet 1 front, sheet 1 back, sheet 2 front, sheet 2 back, "
                              "sheet 3 front, sheet 3 back\n"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(Decisions(run.trace), std::vector<bool>(2 * sheets.size(), true));
  }
}

// The judge's numbers for one side, from its trace lines.
struct Judged {
  long long dots = 0;
  int dpi = 0;
  double measure = 0;
  long limit = 0, slider = 0;
  bool blank = false;
};

std::vector<Judged> JudgeLines(const std::string& trace) {
  std::vector<Judged> judged;
  size_t at = 0;
  for (;;) {
    const size_t dots = trace.find("BlankSkip dots ", at);
    if (dots == std::string::npos) break;
    const size_t verdict = trace.find("WhitePaperSkip threshold ", dots);
    if (verdict == std::string::npos) break;
    Judged j;
    long limit = 0;
    char word[16] = {};
    if (std::sscanf(trace.c_str() + dots, "BlankSkip dots %lld at %d dpi: %lf against the limit %ld", &j.dots, &j.dpi,
                    &j.measure, &j.limit) != 4 ||
        std::sscanf(trace.c_str() + verdict, "WhitePaperSkip threshold %ld (BlankSkipSliceNew %ld): %15s", &limit,
                    &j.slider, word) != 3 ||
        limit != j.limit)
      break;
    j.blank = std::string(word) == "blank";
    judged.push_back(j);
    at = verdict + 1;
  }
  return judged;
}

// The dot limit of a slider position: 25 dots a step up to the middle,
// then on to the model's highest limit at the end.
long DotLimit(long slider) {
  constexpr long kProductMaxLimitDotCount = 40087;
  return slider < 50 ? 25 * slider : static_cast<long>(1250 + 0.02 * (kProductMaxLimitDotCount - 1250) * (slider - 50));
}

// The model's correction to the dot count at each resolution.
double Correction(int dpi) {
  const std::map<int, double> table = {{100, 0.0}, {150, 0.0}, {200, 0.0}, {240, 0.0},
                                       {300, 0.8}, {400, 1.1}, {600, 1.8}};
  const auto at = table.find(dpi);
  return at == table.end() ? 0.0 : at->second;
}

// The emulator's blank-test sheets, one of each kind, at the slider's ends,
// its default and past its middle: each side judged by the rule (the limit
// the slider gives, the dot count corrected for the resolution against it)
// and kept or dropped as the table says; at 0 the judge is not asked.
TEST_F(BlankSkip, EachTestSheetGetsTheRulesVerdictAtEachSlider) {
  const struct {
    devsim::BlankTestKind kind;
    const char* block;
    std::vector<bool> kept;  // at the sliders below
  } sheets[] = {
      {devsim::BlankTestKind::Text, "text", {true, true, true, false}},
      {devsim::BlankTestKind::Fibres, "fibres", {true, false, false, false}},
      {devsim::BlankTestKind::SquareCentimetre, "mark", {true, true, false, false}},
      {devsim::BlankTestKind::PageNumber, "pagenumber", {true, false, false, false}},
      {devsim::BlankTestKind::FaintLine, "line", {true, false, false, false}},
  };
  const long sliders[] = {0, 10, 60, 100};
  constexpr size_t kSheets = std::size(sheets);
  // The test's own home: its log of fed sheets goes on from run to run,
  // its trace is each run's own.
  const char* home = std::getenv("VX_HOME");
  ASSERT_NE(home, nullptr);
  fs::create_directories(fs::path(home) / "Windows");
  vxtest::WriteFile(fs::path(home) / "Windows" / "setscan.ini", "[VX2200A]\nWriteLog=1\n");
  const fs::path traceFile = fs::path(home) / "Temp" / "Ruva_Driver.LOG";
  for (size_t s = 0; s < std::size(sliders); ++s) {
    SCOPED_TRACE("slider " + std::to_string(sliders[s]));
    Run run;
    fs::remove(traceFile);
    run.status = vxtest::RunCommand("VX_FEEDER=generate:" + std::to_string(kSheets) + ":4:kinds=blank '" +
                                        kIsisscan + "' --scan --out " + Quoted(run.out.path()) +
                                        " --mode gray --dpi 200 --page-size Letter --format png --skip-blank " +
                                        std::to_string(sliders[s]) + " 2>&1",
                                    &run.output);
    ASSERT_EQ(run.status, 0) << run.output;
    run.trace = vxtest::ReadFile(traceFile);
    // The fed log's truth names each sheet's kind.
    std::vector<devsim::SheetTruth> fed = devsim::ReadFedSheets(kDevice);
    ASSERT_GE(fed.size(), kSheets);
    fed.erase(fed.begin(), fed.end() - kSheets);
    std::vector<std::string> kept;
    std::vector<bool> expected;  // each side's verdict, blank or not
    for (size_t i = 0; i < kSheets; ++i) {
      ASSERT_EQ(devsim::BlankTestKindOf(fed[i].index), sheets[i].kind);
      ASSERT_EQ(fed[i].front.size(), 1u);
      EXPECT_EQ(fed[i].front[0].kind, sheets[i].block);
      EXPECT_TRUE(fed[i].back.empty());
      const bool front = sheets[i].kept[s], back = sliders[s] == 0;
      if (front) kept.push_back(SideName(i + 1, false));
      if (back) kept.push_back(SideName(i + 1, true));
      expected.push_back(!front);
      expected.push_back(!back);
    }
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(Written(run), kept) << run.output;
    EXPECT_EQ(Decisions(run.trace), expected) << "each side's decision, in the order the sides were read";
    const std::vector<Judged> judged = JudgeLines(run.trace);
    if (sliders[s] == 0) {
      EXPECT_TRUE(judged.empty()) << "the judge is not asked";
      continue;
    }
    ASSERT_EQ(judged.size(), 2 * kSheets);
    for (size_t k = 0; k < judged.size(); ++k) {
      const Judged& j = judged[k];
      SCOPED_TRACE("side " + std::to_string(k + 1) + ": " + std::to_string(j.dots) + " dots at " +
                   std::to_string(j.dpi) + " dpi");
      EXPECT_EQ(j.slider, sliders[s]);
      EXPECT_EQ(j.limit, DotLimit(sliders[s]));
      EXPECT_NEAR(j.measure, j.dots / (Correction(j.dpi) + j.dpi / 100), 0.05);
      EXPECT_EQ(j.blank, j.limit > j.measure);
      EXPECT_EQ(j.blank, expected[k]);
    }
  }
}

}  // namespace blank_skip_e2e_test
