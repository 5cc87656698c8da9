// Drop-out and gamma table files asked for through the staged isisscan:
// red text that a grey scan with red drop-out leaves out and keeps
// without it, and a gamma table file whose curve the page's levels follow.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "e2e_paths.h"
#include "page_compare.h"
#include "test_support.h"

namespace colour_e2e_test {

namespace fs = std::filesystem;

const std::string kIsisscan = std::string(VX_STAGE_DIR) + "/bin/isisscan";
// A scan of one sheet takes seconds; this bounds a hung one.
constexpr int kScanSeconds = 300;
constexpr uint32_t kDpi = 150;

int Mm(double mm) { return static_cast<int>(std::lround(mm / 25.4 * kDpi)); }

std::string Quoted(const fs::path& p) { return "'" + p.string() + "'"; }

using Rgb = std::array<uint8_t, 3>;
constexpr Rgb kBlackInk = {20, 20, 20};
constexpr Rgb kRedInk = {235, 40, 40};

// Where the sheet's parts are, in millimetres from its top left corner.
struct Band {
  double top, height;
};
constexpr Band kBlackText = {40, 40}, kRedText = {100, 40}, kRamp = {170, 20};
constexpr double kLeft = 20, kRight = 190;
constexpr int kRampSteps = 16;
constexpr double kRampStep = (kRight - kLeft) / kRampSteps;

void FillRect(e2e::Image& img, int x0, int y0, int w, int h, const Rgb& rgb) {
  for (int y = std::max(0, y0); y < std::min<int>(y0 + h, static_cast<int>(img.height)); ++y)
    for (int x = std::max(0, x0); x < std::min<int>(x0 + w, static_cast<int>(img.width)); ++x)
      for (uint32_t c = 0; c < 3; ++c) img.pixels[(static_cast<size_t>(y) * img.width + x) * 3 + c] = rgb[c];
}

// Lines of "text" in a band: strokes 0.6 mm wide and 4 mm high.
void DrawText(e2e::Image& img, const Band& band, const Rgb& ink) {
  for (double y = band.top; y + 5 < band.top + band.height; y += 8)
    for (double x = kLeft; x < kRight; x += 1.5) FillRect(img, Mm(x), Mm(y), Mm(0.6), Mm(4), ink);
}

// An A4 sheet: black text, red text below it and a grey ramp of 16 steps.
e2e::Image MakeSheet() {
  e2e::Image img;
  img.width = static_cast<uint32_t>(std::lround(210.0 / 25.4 * kDpi));
  img.height = static_cast<uint32_t>(std::lround(297.0 / 25.4 * kDpi));
  img.channels = 3;
  img.pixels.assign(static_cast<size_t>(img.width) * img.height * 3, 0xFF);
  DrawText(img, kBlackText, kBlackInk);
  DrawText(img, kRedText, kRedInk);
  for (int i = 0; i < kRampSteps; ++i) {
    const auto v = static_cast<uint8_t>(i * 17);
    FillRect(img, Mm(kLeft + i * kRampStep), Mm(kRamp.top), Mm(kRampStep) + 1, Mm(kRamp.height), {v, v, v});
  }
  return img;
}

struct Scan {
  int status = -1;
  std::string output;
  e2e::Image page;
};

// Scans the sheet's front in grey with the options; the page as written.
Scan ScanSheet(const fs::path& feeder, const std::string& options) {
  Scan s;
  vxtest::ScratchDir out;
  s.status = vxtest::RunCommand("VX_FEEDER=" + Quoted(feeder) + " timeout " + std::to_string(kScanSeconds) + " " +
                                    Quoted(kIsisscan) + " --scan --out " + Quoted(out.path()) + " --mode gray --dpi " +
                                    std::to_string(kDpi) + " --page-size A4 --format png " + options + " 2>&1",
                                &s.output);
  const fs::path file = out.path() / "sheet001-front.png";
  std::string error;
  if (fs::exists(file)) {
    EXPECT_TRUE(e2e::LoadPng(file, &s.page, &error)) << error;
  }
  return s;
}

class ColourScan : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(e2e::WritePng(sheets_.path() / "sheet.png", MakeSheet(), kDpi)); }
  vxtest::ScratchDir sheets_;
};

std::string GammaFile(const std::function<int(int)>& curve) {
  std::string text = "Gamma table\r\nmade by the test\r\n256\r\n";
  for (int i = 0; i < 256; ++i) text += std::to_string(curve(i)) + "\r\n";
  return text;
}

// The spread of levels over a band's text, inside its edges so that a
// shift of the page by a few pixels does not matter.
int TextSpread(const e2e::Image& page, const Band& band) {
  return e2e::LevelSpread(page, Mm(kLeft + 2), Mm(band.top + 2), Mm(kRight - kLeft - 4),
                          Mm(band.height - 8));
}

// The mean level of ramp step i, inside its edges.
double RampLevel(const e2e::Image& page, int i) {
  return e2e::MeanLevel(page, Mm(kLeft + i * kRampStep + 1.5), Mm(kRamp.top + 2), Mm(kRampStep - 3),
                        Mm(kRamp.height - 4));
}

// Text shows as a spread of levels (paper and ink); text left out shows as
// paper alone. Red drop-out leaves the red text out and keeps the black;
// no drop-out and green drop-out keep both.
TEST_F(ColourScan, RedTextIsLeftOutWithRedDropOutOnly) {
  constexpr int kTextSpread = 60, kPaperSpread = 25;
  const struct {
    const char* options;
    bool redShows;
  } cases[] = {{"", true}, {"--dropout red", false}, {"--dropout green", true}, {"--dropout blue", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    const Scan s = ScanSheet(sheets_.path(), c.options);
    ASSERT_EQ(s.status, 0) << s.output;
    ASSERT_EQ(s.page.channels, 1u);
    EXPECT_GT(TextSpread(s.page, kBlackText), kTextSpread) << "black text stays";
    if (c.redShows)
      EXPECT_GT(TextSpread(s.page, kRedText), kTextSpread);
    else
      EXPECT_LT(TextSpread(s.page, kRedText), kPaperSpread);
  }
}

// This scanner offers no drop-out colour of the user's own (its DropOut
// takes red, green and blue): a custom colour is refused before anything
// is scanned, and a malformed one before the driver is loaded.
TEST_F(ColourScan, ACustomDropOutColourIsRefusedWhereTheScannerOffersNone) {
  const struct {
    const char* option;
    const char* says;
  } cases[] = {{"--dropout custom:235,40,40", "offers no such drop-out colour"},
               {"--dropout custom:256,0,0", "custom:R,G,B"},
               {"--dropout custom:1,2", "custom:R,G,B"},
               {"--dropout custom:1,2,3,4", "custom:R,G,B"},
               {"--dropout custom:-1,2,3", "custom:R,G,B"},
               {"--dropout purple", "custom:R,G,B"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    const Scan s = ScanSheet(sheets_.path(), c.option);
    EXPECT_EQ(s.status, 2) << s.output;
    EXPECT_NE(s.output.find(c.says), std::string::npos) << s.output;
    EXPECT_EQ(s.page.width, 0u) << "nothing is scanned";
  }
}

// A gamma table file gives each level the level its table names. The
// identity table shows the levels the curves work on (the scanner's own
// standard curve is then off): the sheet's ramp rises step by step there,
// and every step and the paper scanned with another table come out as that
// table makes of them.
TEST_F(ColourScan, AGammaFileMapsThePageLevelsThroughItsTable) {
  vxtest::ScratchDir dir;
  const auto scanWith = [&](const char* name, const std::function<int(int)>& curve) {
    const fs::path table = dir.path() / (std::string(name) + ".pxg");
    vxtest::WriteFile(table, GammaFile(curve));
    return ScanSheet(sheets_.path(), "--gamma-file " + Quoted(table));
  };
  const Scan identity = scanWith("identity", [](int i) { return i; });
  ASSERT_EQ(identity.status, 0) << identity.output;
  ASSERT_EQ(identity.page.channels, 1u);
  // The last step is the paper's white.
  for (int i = 1; i < kRampSteps - 1; ++i)
    EXPECT_GT(RampLevel(identity.page, i), RampLevel(identity.page, i - 1) + 5) << "step " << i;
  const auto paperLevel = [](const e2e::Image& page) {
    return e2e::MeanLevel(page, Mm(kLeft), Mm(kRamp.top + kRamp.height + 10), Mm(100), Mm(20));
  };
  const struct {
    const char* name;
    std::function<int(int)> curve;
  } cases[] = {{"inverted", [](int i) { return 255 - i; }},
               {"halved", [](int i) { return i / 2; }},
               {"steep", [](int i) { return std::min(255, 2 * i); }}};
  constexpr double kLevelTolerance = 3;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Scan s = scanWith(c.name, c.curve);
    ASSERT_EQ(s.status, 0) << s.output;
    ASSERT_EQ(s.page.width, identity.page.width);
    for (int i = 0; i < kRampSteps; ++i) {
      const double before = RampLevel(identity.page, i);
      EXPECT_NEAR(RampLevel(s.page, i), c.curve(static_cast<int>(std::lround(before))), kLevelTolerance)
          << "step " << i << ", " << before << " with the identity table";
    }
    EXPECT_NEAR(paperLevel(s.page), c.curve(static_cast<int>(std::lround(paperLevel(identity.page)))),
                kLevelTolerance);
  }
}

// A file the driver refuses ends the run before the scan with the
// driver's reason, and one that is not there likewise.
TEST_F(ColourScan, AGammaFileTheDriverRefusesStopsTheScan) {
  vxtest::ScratchDir dir;
  const fs::path shortFile = dir.path() / "short.pxg";
  vxtest::WriteFile(shortFile, "Gamma table\r\n\r\n255\r\n");  // 255 entries: not a size the driver takes
  for (const fs::path& file : {shortFile, dir.path() / "missing.pxg", dir.path()}) {
    SCOPED_TRACE(file.string());
    const Scan s = ScanSheet(sheets_.path(), "--gamma-file " + Quoted(file));
    EXPECT_EQ(s.status, 2) << s.output;
    EXPECT_NE(s.output.find("--gamma-file"), std::string::npos) << s.output;
    EXPECT_EQ(s.page.width, 0u);
  }
}

}  // namespace colour_e2e_test
