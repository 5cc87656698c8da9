// Text sheets fed a quarter turn through the staged isisscan with the
// driver's direction recognition on: each page comes out upright, at its
// document's size and with the whole document on it, whether the size is
// the sheet's own (automatic) or the page size it lies in, one side or
// both, with and without deskew, at 200 and 300 dpi. The fed log says how
// each sheet went in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "devsim/sheet.h"
#include "e2e_paths.h"
#include "front_pages.h"
#include "page_compare.h"
#include "test_support.h"
#include "text_documents.h"

namespace direction_e2e_test {

namespace fs = std::filesystem;

constexpr const char* kDevice = "Image\\0000";
// The page's size against its document's, and the document's place on it.
constexpr double kToleranceMm = 1.5;
// The page against its document upright: at least this match (a page
// that is its document scores 23 to 34 dB, one shifted by 10 mm or with
// 10 mm of paper path on it under 15), and clearly better than against
// the document upside down.
constexpr double kMinPsnr = 20;
constexpr double kUprightMarginDb = 3;
// An A5 document is 148 x 210 mm; fed a quarter turn it lies 210 mm wide
// across the 216 mm path.
constexpr double kA5WidthMm = 148, kA5LengthMm = 210;

using e2e::Quoted;

struct Case {
  const char* name;
  uint32_t dpi;
  // "auto", or a fixed size: the sheet's as it lies in the feeder, across
  // the path (the page size names the paper as it is fed; the turn to
  // upright comes after the scan).
  const char* pageSize;
  bool duplex;
  bool deskew;
  int turn;  // the quarter turn the sheets go in with
  // Blank backs, both sides read and the blank ones dropped: each dropped
  // page sends the flow back to read the sheet's next side anew.
  bool skipBlank = false;
};

using e2e::A5TextSheet;
using e2e::DocumentAt;
using e2e::ImageOf;

class QuarterTurned : public ::testing::TestWithParam<Case> {};

// Two A5 text sheets (a text on each side) fed turned: every page is its
// side's document upright, 148 x 210 mm, the document's text where the
// document has it; the angle tag names the turn the side's text lay in.
TEST_P(QuarterTurned, EachPageIsItsDocumentUprightWholeAndAtItsSize) {
  const Case c = GetParam();
  constexpr int kSheets = 2;
  const double pixelsPerMm = c.dpi / 25.4;
  vxtest::ScratchDir sheets, out;
  // The documents as printed, front and back of each sheet, upright.
  std::vector<e2e::Image> documents;
  uint32_t documentDpi = 0;
  for (int i = 0; i < kSheets; ++i) {
    const devsim::Sheet front = A5TextSheet(uint64_t(40 + 2 * i));
    const devsim::Sheet back = A5TextSheet(uint64_t(41 + 2 * i));
    if (HasFailure()) return;
    documentDpi = front.front.dpi;
    char name[32];
    std::snprintf(name, sizeof name, "sheet%02d", i + 1);
    documents.push_back(ImageOf(front.front));
    ASSERT_TRUE(e2e::WritePng(sheets.path() / (std::string(name) + ".png"), documents.back(), documentDpi));
    documents.push_back(ImageOf(back.front));
    if (!c.skipBlank) {
      ASSERT_TRUE(e2e::WritePng(sheets.path() / (std::string(name) + "-back.png"), documents.back(), documentDpi));
    }
  }
  // The test's own home, where the fed log is written.
  const char* home = std::getenv("VX_HOME");
  ASSERT_NE(home, nullptr);
  vxtest::WriteFile(fs::path(home) / "devices.conf",
                    std::string(kDevice) + " feeder=" + sheets.path().string() + " turn=" + std::to_string(c.turn) +
                        (c.deskew ? " skew=random:3:7" : "") + "\n");
  const std::string isisscan = std::string(VX_STAGE_DIR) + "/bin/isisscan";
  std::string options = "--mode gray --dpi " + std::to_string(c.dpi) + " --rotate auto --page-size " +
                        Quoted(c.pageSize);
  if (c.duplex) options += " --duplex";
  if (c.deskew) options += " --deskew";
  if (c.skipBlank) options += " --skip-blank";
  std::string output;
  const int status = vxtest::RunCommand(Quoted(isisscan) +
                                            " --scan --out " + Quoted(out.path()) + " --format png " + options +
                                            " 2>&1",
                                        &output);
  ASSERT_EQ(status, 0) << output;
  const std::vector<devsim::SheetTruth> fed = devsim::ReadFedSheets(kDevice);
  ASSERT_EQ(fed.size(), size_t(kSheets)) << output;
  const int sides = c.duplex ? 2 : 1;
  // The blank backs are dropped: the fronts are the batch's pages.
  if (c.skipBlank) {
    EXPECT_NE(output.find("Page " + std::to_string(kSheets) + " ("), std::string::npos) << output;
    EXPECT_EQ(output.find("Page " + std::to_string(kSheets + 1) + " ("), std::string::npos) << output;
    EXPECT_FALSE(fs::exists(out.path() / "sheet001-back.png")) << output;
  }
  for (int i = 0; i < kSheets; ++i) {
    const devsim::SheetTruth& t = fed[size_t(i)];
    EXPECT_EQ(t.turnDegrees, c.turn);
    // The fed sheet lies across the path: its width is the document's length.
    EXPECT_NEAR(t.widthMm, kA5LengthMm, 0.5);
    EXPECT_NEAR(t.heightMm, kA5WidthMm, 0.5);
    for (int side = 0; side < sides; ++side) {
      char name[48];
      std::snprintf(name, sizeof name, "sheet%03d-%s.png", i + 1, side ? "back" : "front");
      SCOPED_TRACE(std::string(name) + ", skewed " + std::to_string(t.skewDegrees));
      e2e::Image page;
      std::string error;
      ASSERT_TRUE(e2e::LoadPng(out.path() / name, &page, &error)) << error << "\n" << output;
      const double widthMm = page.width / pixelsPerMm, lengthMm = page.height / pixelsPerMm;
      SCOPED_TRACE("page " + std::to_string(widthMm) + " x " + std::to_string(lengthMm) + " mm");
      EXPECT_NEAR(widthMm, kA5WidthMm, kToleranceMm);
      EXPECT_NEAR(lengthMm, kA5LengthMm, kToleranceMm);
      const e2e::Image document = DocumentAt(documents[size_t(2 * i + side)], documentDpi, c.dpi);
      const int shift = int(std::ceil(kToleranceMm * pixelsPerMm));
      const e2e::Match upright = e2e::CompareAligned(page, document, shift, shift);
      const e2e::Match upsideDown = e2e::CompareAligned(e2e::UpsideDown(page), document, shift, shift);
      SCOPED_TRACE("upright " + std::to_string(upright.psnr) + " dB at " + std::to_string(upright.dx) + "," +
                   std::to_string(upright.dy) + ", upside down " + std::to_string(upsideDown.psnr) + " dB");
      EXPECT_GE(upright.psnr, kMinPsnr);
      EXPECT_GT(upright.psnr, upsideDown.psnr + kUprightMarginDb);
      // The back is seen from behind: the sheet's turn goes the other way.
      const int textTurn = side ? 360 - c.turn : c.turn;
      const std::string line = "Page " + std::to_string(i * sides + side + 1) + " (";
      const size_t at = output.find(line);
      ASSERT_NE(at, std::string::npos) << output;
      const std::string text = output.substr(at, output.find('\n', at) - at);
      EXPECT_NE(text.find(textTurn == 90 ? ", RecognizedAngle 2 -> " : ", RecognizedAngle 4 -> "),
                std::string::npos)
          << text;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sheets, QuarterTurned,
                         ::testing::Values(Case{"Auto200", 200, "auto", false, false, 90},
                                           Case{"Auto300", 300, "auto", false, false, 270},
                                           Case{"Auto200Duplex", 200, "auto", true, false, 270},
                                           Case{"Auto300DuplexDeskew", 300, "auto", true, true, 90},
                                           Case{"Auto200Deskew", 200, "auto", false, true, 270},
                                           Case{"Fixed200", 200, "A5 (Rotated)", false, false, 90},
                                           Case{"Fixed300Duplex", 300, "A5 (Rotated)", true, false, 270},
                                           Case{"Fixed200Deskew", 200, "A5 (Rotated)", false, true, 90},
                                           Case{"Fixed300DuplexDeskew", 300, "A5 (Rotated)", true, true, 270},
                                           Case{"Fixed300SkipBlank", 300, "A5 (Rotated)", false, false, 90, true},
                                           Case{"Fixed200SkipBlank", 200, "A5 (Rotated)", false, false, 270, true},
                                           Case{"Auto200SkipBlank", 200, "auto", false, false, 270, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace direction_e2e_test
