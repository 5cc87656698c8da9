// Pages read again from the scanner's memory: a duplex batch whose back
// window differs from its front re-samples every side from the one scan of
// its sheet. Each page must be the page a plain scan at the same settings
// gives, the sheet must go through the scanner once, and the driver must
// ask for each side once and let it go after its page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e_paths.h"
#include "page_compare.h"
#include "test_support.h"

namespace rescan_e2e_test {

namespace fs = std::filesystem;

const std::string kIsisscan = std::string(VX_STAGE_DIR) + "/bin/isisscan";

constexpr uint32_t kDpi = 300;
constexpr int kSheets = 2;
// A re-sampled side against the same side scanned plainly at its
// settings: the same page, but for the rounding of the resampling, which
// puts the text's edges up to half a pixel elsewhere. So the pages are
// compared in blocks of 4 x 4 pixels: the same page gives 32 dB and more,
// the other side of the same sheet far less.
constexpr int kMaxShift = 3;
constexpr uint32_t kBlock = 4;
constexpr double kMinSamePagePsnr = 30.0;
constexpr double kMaxOtherPagePsnr = 22.0;
constexpr int kBorder = 6;  // blocks

std::string Quoted(const fs::path& p) { return "'" + p.string() + "'"; }

size_t Occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// The part of `image` from (x0, y0) in means of kBlock x kBlock pixels,
// `width` x `height` blocks.
e2e::Image Blocks(const e2e::Image& image, uint32_t x0, uint32_t y0, uint32_t width, uint32_t height) {
  e2e::Image out;
  out.width = width;
  out.height = height;
  out.channels = image.channels;
  out.pixels.reserve(size_t{width} * height * out.channels);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x)
      for (uint32_t c = 0; c < out.channels; ++c) {
        uint32_t sum = 0;
        for (uint32_t j = 0; j < kBlock; ++j)
          for (uint32_t i = 0; i < kBlock; ++i) sum += image.At(x0 + x * kBlock + i, y0 + y * kBlock + j, c);
        out.pixels.push_back(static_cast<uint8_t>((sum + kBlock * kBlock / 2) / (kBlock * kBlock)));
      }
  return out;
}

// The page against the plain page in blocks, after the whole-pixel shift
// that matches them best.
double BlockPsnr(const e2e::Image& page, const e2e::Image& plain) {
  const e2e::Match m = e2e::CompareAligned(page, plain, kMaxShift, kBlock * kBorder);
  const uint32_t px = m.dx > 0 ? m.dx : 0, py = m.dy > 0 ? m.dy : 0;  // the page's start
  const uint32_t qx = m.dx < 0 ? -m.dx : 0, qy = m.dy < 0 ? -m.dy : 0;  // the plain page's
  const uint32_t w = std::min(page.width - px, plain.width - qx) / kBlock;
  const uint32_t h = std::min(page.height - py, plain.height - qy) / kBlock;
  return e2e::CompareAligned(Blocks(page, px, py, w, h), Blocks(plain, qx, qy, w, h), 0, kBorder).psnr;
}

size_t Lines(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

class ReScanBatch : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < kSheets; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "sheet%02d.png", i + 1);
      ASSERT_TRUE(e2e::WritePng(feeder_.path() / name, e2e::MakeA4Side(2 * i + 11, kDpi), kDpi));
      std::snprintf(name, sizeof name, "sheet%02d-back.png", i + 1);
      ASSERT_TRUE(e2e::WritePng(feeder_.path() / name, e2e::MakeA4Side(2 * i + 12, kDpi), kDpi));
    }
  }

  struct Run {
    vxtest::ScratchDir home, out;
    std::string output;
    std::string trace;  // the driver's
    std::string scans;  // the emulator's log of SCAN commands
    std::string fed;    // the emulator's log of fed sheets
  };

  // A duplex grey batch at 300 dpi; `backSets` are made at the back
  // window (-1) after the front's.
  void Scan(Run& run, const std::string& backSets) {
    fs::create_directories(run.home.path() / "Windows");
    vxtest::WriteFile(run.home.path() / "Windows" / "setscan.ini", "[VX2200A]\nWriteLog=1\n");
    const std::string command = "VX_HOME=" + Quoted(run.home.path()) + " VX_FEEDER=" + Quoted(feeder_.path()) +
                                " '" + kIsisscan + "' --scan --out " + Quoted(run.out.path()) +
                                " --dpi 300 --page-size A4 --format png --duplex --mode gray"
                                " --set ScanType=4 --set Window=-1" +
                                backSets + " --set Window=0 2>&1";
    EXPECT_EQ(vxtest::RunCommand(command, &run.output), 0) << run.output;
    run.trace = vxtest::ReadFile(run.home.path() / "Temp" / "Ruva_Driver.LOG");
    for (const auto& entry : fs::directory_iterator(run.home.path() / "devices")) {
      const std::string ext = entry.path().extension().string();
      if (ext == ".scans") run.scans = vxtest::ReadFile(entry.path());
      if (ext == ".fed") run.fed = vxtest::ReadFile(entry.path());
    }
  }

  static e2e::Image Page(const Run& run, int sheet, bool back) {
    char name[40];
    std::snprintf(name, sizeof name, "sheet%03d-%s.png", sheet, back ? "back" : "front");
    e2e::Image page;
    std::string error;
    EXPECT_TRUE(e2e::LoadPng(run.out.path() / name, &page, &error)) << name << ": " << error << "\n" << run.output;
    return page;
  }

  vxtest::ScratchDir feeder_;
};

TEST_F(ReScanBatch, GivesThePagesOfAPlainScanAtEachSidesSettings) {
  // The back at 200 dpi: the sides differ, so the batch re-samples both
  // from the scan of the sheet.
  Run resampled;
  Scan(resampled, " --set XResolution=200");
  EXPECT_NE(resampled.trace.find("ReSampling On"), std::string::npos);
  // Both windows alike at the back's settings, and both at the front's:
  // plain scans.
  Run plainBack, plainFront;
  Scan(plainBack, " --set XResolution=200 --set Window=1 --set XResolution=200");
  Scan(plainFront, "");
  EXPECT_NE(plainBack.trace.find("ReSampling Off"), std::string::npos);
  EXPECT_EQ(Occurrences(plainFront.trace, "ReScanSCSI_Scan End"), 0u);

  for (int sheet = 1; sheet <= kSheets; ++sheet) {
    for (bool back : {false, true}) {
      SCOPED_TRACE(std::string(back ? "back" : "front") + " of sheet " + std::to_string(sheet));
      const e2e::Image page = Page(resampled, sheet, back);
      const e2e::Image plain = Page(back ? plainBack : plainFront, sheet, back);
      ASSERT_GT(page.width, 0u);
      ASSERT_GT(plain.width, 0u);
      EXPECT_LE(std::abs(int(page.width) - int(plain.width)), 1);
      EXPECT_LE(std::abs(int(page.height) - int(plain.height)), 2);
      EXPECT_GE(BlockPsnr(page, plain), kMinSamePagePsnr);
      // The measure tells the sides apart: the back against the plain
      // front at the back's settings.
      if (back) {
        const double other = BlockPsnr(page, Page(plainBack, sheet, false));
        EXPECT_LT(other, kMaxOtherPagePsnr);
      }
    }
  }

  // Each side asked for once and let go once; every sheet fed and
  // scanned once, as in the plain batch.
  EXPECT_EQ(Occurrences(resampled.trace, "Re Sampling Front Counter Count Up"), size_t{kSheets});
  EXPECT_EQ(Occurrences(resampled.trace, "Re Sampling Back Counter Count Up"), size_t{kSheets});
  EXPECT_EQ(Occurrences(resampled.trace, "ReSamplingEnd End"), size_t{2 * kSheets});
  EXPECT_EQ(Lines(resampled.fed), Lines(plainFront.fed));
  EXPECT_EQ(Lines(resampled.scans), Lines(plainFront.scans));
  EXPECT_GT(Lines(resampled.scans), 0u);
}

}  // namespace rescan_e2e_test
