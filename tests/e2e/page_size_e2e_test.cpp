// Every standard page size the driver offers, scanned through isisscan at
// the default settings: the page is the size's pixels, no lead of the
// paper path above it and no dots beside it.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e_paths.h"
#include "page_compare.h"
#include "platform/registry.h"
#include "test_support.h"

namespace page_size_e2e_test {

namespace fs = std::filesystem;

const std::string kIsisscan = std::string(VX_STAGE_DIR) + "/bin/isisscan";

struct Size {
  const char* name;  // as isisscan takes it
  double widthInch, lengthInch;
};

constexpr double kMm = 1 / 25.4;
constexpr Size kSizes[] = {
    {"Legal", 8.5, 14},           {"Letter", 8.5, 11},
    {"A4", 210 * kMm, 297 * kMm}, {"A5", 148 * kMm, 210 * kMm},
    {"A5 (Rotated)", 210 * kMm, 148 * kMm}, {"A6", 105 * kMm, 148 * kMm},
    {"A6 (Rotated)", 148 * kMm, 105 * kMm}, {"B5 (JIS)", 182 * kMm, 257 * kMm},
    {"B6 (JIS)", 128 * kMm, 182 * kMm},     {"B6 (JIS) (Rotated)", 182 * kMm, 128 * kMm},
};
constexpr int kDpis[] = {100, 300, 600};

struct Case {
  Size size;
  int dpi;
};

class PageSize : public ::testing::TestWithParam<Case> {};

// The size in dots: the whole dots of an inch size exactly, a metric size
// within the dot its millimetres round to.
void ExpectDots(uint32_t dots, double inches, int dpi, const char* what) {
  const double exact = inches * dpi;
  EXPECT_LT(std::abs(double(dots) - exact), 1.0) << what << " " << dots << " for " << exact;
}

TEST_P(PageSize, ComesOutAsTheSizesPixels) {
  const Case c = GetParam();
  vxtest::ScratchDir out;
  std::string output;
  const int status = vxtest::RunCommand(
      "VX_FEEDER=generate:1 '" + kIsisscan + "' --scan --out '" + out.path().string() +
          "' --mode gray --dpi " + std::to_string(c.dpi) + " --page-size '" + c.size.name +
          "' --format png 2>&1",
      &output);
  ASSERT_EQ(status, 0) << output;
  const fs::path page = out.path() / "sheet001-front.png";
  e2e::Image image;
  std::string error;
  ASSERT_TRUE(e2e::LoadPng(page, &image, &error)) << error << "\n" << output;
  ExpectDots(image.width, c.size.widthInch, c.dpi, "width");
  ExpectDots(image.height, c.size.lengthInch, c.dpi, "length");
}

std::vector<Case> AllCases() {
  std::vector<Case> cases;
  for (const Size& s : kSizes)
    for (int dpi : kDpis) cases.push_back({s, dpi});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Standard, PageSize, ::testing::ValuesIn(AllCases()),
                         [](const auto& info) {
                           std::string name = std::string(info.param.size.name) + "_" +
                                              std::to_string(info.param.dpi);
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

// Without --page-size a white Letter sheet comes out as an exact white
// Letter page: no longer than the size, and no dark band of the paper path
// above the sheet.
TEST(DefaultPageSize, AWhiteLetterSheetIsAnExactWhiteLetterPage) {
  vxtest::ScratchDir feeder, out;
  e2e::Image sheet;
  sheet.width = 850;
  sheet.height = 1100;
  sheet.channels = 1;
  sheet.pixels.assign(size_t{sheet.width} * sheet.height, 255);
  ASSERT_TRUE(e2e::WritePng(feeder.path() / "letter.png", sheet, 100));
  std::string output;
  ASSERT_EQ(vxtest::RunCommand("VX_FEEDER='" + feeder.path().string() + "' '" + kIsisscan +
                                   "' --scan --out '" + out.path().string() +
                                   "' --mode gray --dpi 100 --format png 2>&1",
                               &output),
            0)
      << output;
  e2e::Image page;
  std::string error;
  ASSERT_TRUE(e2e::LoadPng(out.path() / "sheet001-front.png", &page, &error)) << error;
  EXPECT_EQ(page.width, 850u);
  EXPECT_EQ(page.height, 1100u);
  if (page.height < 1100 || page.width < 850) return;
  // The top and the bottom bands, a tenth of an inch each, are paper.
  EXPECT_GE(e2e::MeanLevel(page, 0, 0, page.width, 10), 250) << output;
  EXPECT_GE(e2e::MeanLevel(page, 0, page.height - 10, page.width, 10), 250) << output;
  EXPECT_GE(e2e::MeanLevel(page, 0, 0, page.width, page.height), 250) << output;
}

// A size of the user's own, stored in the user's page-size list as the
// page-size dialog stores it (inches as (d << 16) | n, the custom byte,
// behind the stored sizes), is offered to the next isisscan process and
// scans at its size.
TEST(CustomPageSize, AStoredSizeIsOfferedToTheNextProcessAndScansAtItsSize) {
  std::string output;
  // The first process stores the model's sizes.
  ASSERT_EQ(vxtest::RunCommand("'" + kIsisscan + "' --get PageSize 2>&1", &output), 0) << output;
  platform::RegKey maker, sizes;
  ASSERT_EQ(platform::RegKey::Open(platform::Hive::CurrentUser, "Software\\Torvi Electronics Inc.",
                                   false, maker),
            platform::RegStatus::Ok);
  for (const std::string& driver : maker.SubKeyNames())
    if (driver.rfind("VX2200A-", 0) == 0)
      platform::RegKey::Open(platform::Hive::CurrentUser,
                             maker.Path() + "\\" + driver + "\\PageSize", false, sizes);
  ASSERT_TRUE(sizes.IsOpen());
  const uint32_t stored = static_cast<uint32_t>(sizes.SubKeyNames().size());
  platform::RegKey cheque;
  ASSERT_EQ(platform::RegKey::Open(platform::Hive::CurrentUser, sizes.Path() + "\\Cheque 6 x 3 in",
                                   true, cheque),
            platform::RegStatus::Ok);
  const uint8_t custom = 1, upright = 0;
  cheque.SetDword("Width", (1u << 16) | 6u);
  cheque.SetDword("Length", (1u << 16) | 3u);
  cheque.SetDword("Units", 1);
  cheque.SetBinary("Custom", &custom, 1);
  cheque.SetBinary("Rotation", &upright, 1);
  cheque.SetDword("Index", stored);

  vxtest::ScratchDir out;
  ASSERT_EQ(vxtest::RunCommand("VX_FEEDER=generate:1 '" + kIsisscan + "' --scan --out '" +
                                   out.path().string() +
                                   "' --mode gray --dpi 200 --page-size 'Cheque 6 x 3 in' --format "
                                   "png 2>&1",
                               &output),
            0)
      << output;
  e2e::Image page;
  std::string error;
  ASSERT_TRUE(e2e::LoadPng(out.path() / "sheet001-front.png", &page, &error)) << error << output;
  EXPECT_EQ(page.width, 1200u);
  EXPECT_EQ(page.height, 600u);
}

// The page-size list as the dialogs offer it (PageSizeEx): choosing a size
// switches detection off and scans at that size, whatever the sheet;
// choosing "Auto-detection" switches detection on and the page is the
// sheet's size.
struct ListCase {
  const char* choice;
  const char* autoSize;  // TagAutoSize as isisscan prints it afterwards
  Size sheet;            // the sheet fed
  Size page;             // the page expected
  double toleranceDots;
};

class PageSizeList : public ::testing::TestWithParam<ListCase> {};

TEST_P(PageSizeList, AChoiceScansAtItsSizeOrDetectsTheSheets) {
  const ListCase c = GetParam();
  constexpr int kDpi = 200;
  vxtest::ScratchDir feeder, out;
  // White paper with a dark block in its middle, at the sheet's size.
  e2e::Image sheet;
  sheet.width = static_cast<uint32_t>(std::lround(c.sheet.widthInch * kDpi));
  sheet.height = static_cast<uint32_t>(std::lround(c.sheet.lengthInch * kDpi));
  sheet.channels = 1;
  sheet.pixels.assign(size_t{sheet.width} * sheet.height, 255);
  for (uint32_t y = sheet.height / 3; y < 2 * sheet.height / 3; ++y)
    for (uint32_t x = sheet.width / 3; x < 2 * sheet.width / 3; ++x)
      sheet.pixels[size_t{y} * sheet.width + x] = 30;
  ASSERT_TRUE(e2e::WritePng(feeder.path() / "sheet.png", sheet, kDpi));
  // Detection on before the choice, so that a size's choice must switch it
  // off; off before "Auto-detection", so that it must switch it on.
  const std::string before = std::string(c.autoSize) == "1" ? "0" : "1";
  std::string output;
  ASSERT_EQ(vxtest::RunCommand("VX_FEEDER='" + feeder.path().string() + "' '" + kIsisscan +
                                   "' --scan --out '" + out.path().string() +
                                   "' --mode gray --dpi " + std::to_string(kDpi) +
                                   " --set TagAutoSize=" + before + " --set 'PageSizeEx=" +
                                   c.choice + "' --get TagAutoSize --format png 2>&1",
                               &output),
            0)
      << output;
  EXPECT_NE(output.find("PageSizeEx (2121) = \"" + std::string(c.choice) + "\""),
            std::string::npos)
      << output;
  // The last line of TagAutoSize is --get's, after the scan.
  const std::string autoSizeLine = "TagAutoSize (1403) = ";
  const size_t last = output.rfind(autoSizeLine);
  ASSERT_NE(last, std::string::npos) << output;
  EXPECT_EQ(output.substr(last + autoSizeLine.size(), 1), c.autoSize) << output;
  e2e::Image page;
  std::string error;
  ASSERT_TRUE(e2e::LoadPng(out.path() / "sheet001-front.png", &page, &error)) << error << output;
  EXPECT_NEAR(page.width, c.page.widthInch * kDpi, c.toleranceDots) << output;
  EXPECT_NEAR(page.height, c.page.lengthInch * kDpi, c.toleranceDots) << output;
}

constexpr Size kA4 = {"A4", 210 * kMm, 297 * kMm};
constexpr Size kA5 = {"A5", 148 * kMm, 210 * kMm};
constexpr Size kB5 = {"B5", 182 * kMm, 257 * kMm};
// Detection finds the sheet within 1.5 mm; a chosen size is its dots.
constexpr double kDetectedDots = 1.5 * kMm * 200;

INSTANTIATE_TEST_SUITE_P(
    Choices, PageSizeList,
    ::testing::Values(ListCase{"A5 - 148 x 210 mm", "0", kA4, kA5, 1.0},
                      ListCase{"B5 (JIS) - 182 x 257 mm", "0", kA4, kB5, 1.0},
                      ListCase{"Auto-detection", "1", kA5, kA5, kDetectedDots},
                      ListCase{"Auto-detection", "1", kB5, kB5, kDetectedDots}),
    [](const auto& info) {
      std::string name = std::string(info.param.choice) + "_" + info.param.sheet.name;
      for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name + "_" + std::to_string(info.index);
    });

}  // namespace page_size_e2e_test
