// An image format and a scan area set through the tags, as an application
// sets them: the pages are of that format and cut from the fed sheet where
// the area lies, and the settings come back from a settings file in a
// fresh process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "e2e_paths.h"
#include "page_compare.h"
#include "test_support.h"

namespace format_area_e2e_test {

namespace fs = std::filesystem;

const std::string kIsisscan = std::string(VX_STAGE_DIR) + "/bin/isisscan";

constexpr uint32_t kDpi = 300;
constexpr int kMaxShift = 3;
// Against the sheet: the scanner's optics soften the text, which most of
// an area cut from the middle of a page is (the same page 1 mm to the side
// gives 13 dB). Against the same area of a whole page scanned alike, all
// but the noise agrees.
constexpr double kMinSheetPsnr = 25.0;
constexpr double kMinScanPsnr = 40.0;
constexpr int kBorder = 24;  // 2 mm at 300 dpi, left out of the comparison

// The area in pixels at 300 dpi: XPosition, YPosition, ImageWidth and
// ImageLength.
struct Area {
  uint32_t x, y, width, length;
};

struct Format {
  const char* name;
  // The format tags: SamplesPerPixel and BitsPerSample.
  int samples, bits;
  uint32_t channels;  // of the PNG page
  Area area;
};

void PrintTo(const Format& f, std::ostream* os) { *os << f.name; }

std::string Quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// Everything through the tags, as an application sets them: A4 paper at
// 300 dpi, the format and the area.
std::string TagSets(const Format& f) {
  return " --set 'PageSize=A4 - 210 x 297 mm' --set XResolution=300"
         " --set SamplesPerPixel=" + std::to_string(f.samples) +
         " --set BitsPerSample=" + std::to_string(f.bits) +
         " --set XPosition=" + std::to_string(f.area.x) +
         " --set YPosition=" + std::to_string(f.area.y) +
         " --set ImageWidth=" + std::to_string(f.area.width) +
         " --set ImageLength=" + std::to_string(f.area.length);
}

// The part of the sheet the area covers.
e2e::Image Cut(const e2e::Image& sheet, const Area& a) {
  e2e::Image part;
  part.width = a.width;
  part.height = a.length;
  part.channels = sheet.channels;
  part.pixels.reserve(size_t{a.width} * a.length * sheet.channels);
  for (uint32_t y = a.y; y < a.y + a.length; ++y)
    for (uint32_t x = a.x; x < a.x + a.width; ++x)
      for (uint32_t c = 0; c < sheet.channels; ++c) part.pixels.push_back(sheet.At(x, y, c));
  return part;
}

class FormatAndArea : public ::testing::TestWithParam<Format> {
 protected:
  void SetUp() override {
    sheet_ = e2e::MakeA4Side(7, kDpi);
    ASSERT_TRUE(e2e::WritePng(feeder_.path() / "sheet01.png", sheet_, kDpi));
  }

  // Scans the sheet's front into `out` with `options`; the output of the
  // run.
  std::string Scan(const fs::path& out, const std::string& options) {
    std::string output;
    const int status = vxtest::RunCommand("VX_FEEDER=" + Quoted(feeder_.path()) + " '" + kIsisscan +
                                              "' --scan --out " + Quoted(out) + " --format png " +
                                              options + " 2>&1",
                                          &output);
    EXPECT_EQ(status, 0) << output;
    return output;
  }

  // The front page is of the format and the area's size, and is the
  // area's part of the sheet.
  void ExpectAreaPage(const fs::path& out, const std::string& output) {
    const Format& f = GetParam();
    e2e::Image page;
    std::string error;
    ASSERT_TRUE(e2e::LoadPng(out / "sheet001-front.png", &page, &error)) << error << "\n" << output;
    EXPECT_EQ(page.channels, f.channels);
    EXPECT_EQ(page.width, f.area.width);
    EXPECT_EQ(page.height, f.area.length);
    if (page.width != f.area.width || page.height != f.area.length) return;
    const e2e::Image part = Cut(f.channels == 1 ? e2e::ToGrey(sheet_) : sheet_, f.area);
    const e2e::Match m = e2e::CompareAligned(page, part, kMaxShift, kBorder);
    if (f.bits == 1) {
      // Black and white: the sheet's ink and paper where they lie; a page
      // cut from another place of the sheet agrees far less.
      size_t agree = 0, n = 0;
      for (uint32_t y = kBorder; y + kBorder < page.height; ++y)
        for (uint32_t x = kBorder; x + kBorder < page.width; ++x, ++n)
          agree += (page.At(x, y, 0) < 128) ==
                   (part.At(x - m.dx, y - m.dy, 0) < 128);
      EXPECT_GE(double(agree) / double(n), 0.97) << "shift " << m.dx << "," << m.dy;
    } else {
      EXPECT_GE(m.psnr, kMinSheetPsnr) << "shift " << m.dx << "," << m.dy;
    }
  }

  vxtest::ScratchDir feeder_;
  e2e::Image sheet_;
};

TEST_P(FormatAndArea, PagesAreOfTheFormatAndTheArea) {
  const Format& f = GetParam();
  vxtest::ScratchDir out;
  const std::string output = Scan(out.path(), TagSets(f));
  ExpectAreaPage(out.path(), output);
  if (f.bits == 1) return;
  // The whole page in the same format: the area is its part.
  vxtest::ScratchDir whole;
  Format all = f;
  all.area = {0, 0, 2480, 3508};
  const std::string wholeOutput = Scan(whole.path(), TagSets(all));
  e2e::Image page, full;
  std::string error;
  ASSERT_TRUE(e2e::LoadPng(out.path() / "sheet001-front.png", &page, &error)) << error;
  ASSERT_TRUE(e2e::LoadPng(whole.path() / "sheet001-front.png", &full, &error))
      << error << "\n" << wholeOutput;
  const e2e::Match m = e2e::CompareAligned(page, Cut(full, f.area), kMaxShift, kBorder);
  EXPECT_GE(m.psnr, kMinScanPsnr) << "shift " << m.dx << "," << m.dy;
}

TEST_P(FormatAndArea, SurviveTheSettingsFileInAFreshProcess) {
  vxtest::ScratchDir dir;
  const fs::path file = dir.path() / "setscan.ini";
  std::string output;
  ASSERT_EQ(vxtest::RunCommand("'" + kIsisscan + "'" + TagSets(GetParam()) +
                                   " --save-settings " + Quoted(file) + " 2>&1",
                               &output),
            0)
      << output;
  // Neither the format nor the area is given again: the file brings them.
  vxtest::ScratchDir out;
  output = Scan(out.path(), "--restore-settings " + Quoted(file) +
                                " --get SamplesPerPixel --get BitsPerSample --get ImageWidth"
                                " --get ImageLength");
  ExpectAreaPage(out.path(), output);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, FormatAndArea,
    ::testing::Values(Format{"gray", 1, 8, 1, {300, 600, 1200, 900}},
                      Format{"color", 3, 8, 3, {600, 450, 900, 1500}},
                      Format{"bw", 1, 1, 1, {150, 1200, 1800, 600}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace format_area_e2e_test
