// Turned pages through the staged isisscan: pages turned by --rotate
// against the unturned scan, and the turns and feedings the scanner does not
// offer refused. Straightening with --deskew has its own batches
// (deskew_e2e_test.cpp).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e_paths.h"
#include "page_compare.h"
#include "test_support.h"

namespace geometry_e2e_test {

namespace fs = std::filesystem;

const std::string kIsisscan = std::string(VX_STAGE_DIR) + "/bin/isisscan";

std::string Quoted(const fs::path& p) { return "'" + p.string() + "'"; }

struct Scan {
  int status = -1;
  std::string output;
  std::vector<e2e::Image> pages;
};

// Scans the feeder's sheets simplex into PNG pages, fronts in sheet order.
Scan RunScan(const fs::path& out, const std::string& environment, const std::string& options,
             int sheets) {
  Scan s;
  s.status = vxtest::RunCommand(environment + " " + Quoted(kIsisscan) + " --scan --out " + Quoted(out) +
                                    " --format png " + options + " 2>&1",
                                &s.output);
  for (int sheet = 1; sheet <= sheets; ++sheet) {
    char name[32];
    std::snprintf(name, sizeof name, "sheet%03d-front.png", sheet);
    e2e::Image page;
    std::string error;
    if (!e2e::LoadPng(out / name, &page, &error)) {
      ADD_FAILURE() << error << "\n" << s.output;
      break;
    }
    s.pages.push_back(std::move(page));
  }
  return s;
}

// A page turned by --rotate is the unturned page, every pixel in its
// turned place; each page is its sheet (automatic size).
TEST(Geometry, RotateTurnsEachPageClockwiseExactly) {
  constexpr const char* kOptions = "--mode gray --dpi 100 --page-size auto";
  vxtest::ScratchDir plainOut;
  const Scan plain = RunScan(plainOut.path(), "VX_FEEDER=generate:1:3", kOptions, 1);
  ASSERT_EQ(plain.status, 0) << plain.output;
  ASSERT_EQ(plain.pages.size(), 1u);
  const e2e::Image& p = plain.pages[0];
  for (int angle : {90, 180, 270}) {
    SCOPED_TRACE(angle);
    vxtest::ScratchDir out;
    const Scan s = RunScan(out.path(), "VX_FEEDER=generate:1:3",
                           std::string(kOptions) + " --rotate " + std::to_string(angle), 1);
    ASSERT_EQ(s.status, 0) << s.output;
    ASSERT_EQ(s.pages.size(), 1u);
    const e2e::Image& r = s.pages[0];
    const bool quarter = angle != 180;
    ASSERT_EQ(r.width, quarter ? p.height : p.width);
    ASSERT_EQ(r.height, quarter ? p.width : p.height);
    size_t differ = 0;
    for (uint32_t y = 0; y < p.height; ++y)
      for (uint32_t x = 0; x < p.width; ++x) {
        uint32_t tx = x, ty = y;
        if (angle == 90) tx = p.height - 1 - y, ty = x;
        if (angle == 180) tx = p.width - 1 - x, ty = p.height - 1 - y;
        if (angle == 270) tx = y, ty = p.width - 1 - x;
        differ += p.At(x, y, 0) != r.At(tx, ty, 0);
      }
    EXPECT_EQ(differ, 0u);
  }
}

// A turn or a feeding the scanner does not offer is refused before a sheet
// is fed; standard feeding scans the hopper and reads back as set.
TEST(Geometry, RotationAndFeedingAsTheScannerOffersThem) {
  const struct {
    const char* options;
    int status;
    const char* says;
  } cases[] = {
      {"--rotate 45", 2, "isisscan: --rotate takes 0, 90, 180, 270 or auto, not '45'\n"},
      {"--manual-feed sideways", 2,
       "isisscan: --manual-feed takes standard, manual, panel or auto, not 'sideways'\n"},
      {"--manual-feed manual", 2,
       "isisscan: --manual-feed manual: this scanner does not feed so; it offers standard, panel, auto\n"},
      {"--manual-feed standard --get ManualFeedEx", 0, "ManualFeedEx (4193) = 0\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    vxtest::ScratchDir out;
    std::string output;
    const int status = vxtest::RunCommand("VX_FEEDER=generate:1 timeout 300 " + Quoted(kIsisscan) +
                                              " --scan --mode gray --dpi 100 --format png --out " +
                                              Quoted(out.path()) + " " + c.options + " 2>&1",
                                          &output);
    EXPECT_EQ(status, c.status) << output;
    EXPECT_NE(output.find(c.says), std::string::npos) << output;
    EXPECT_EQ(fs::exists(out.path() / "sheet001-front.png"), c.status == 0) << output;
  }
}

}  // namespace geometry_e2e_test
