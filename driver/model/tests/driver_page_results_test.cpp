// The page results as the driver reads them through the virtual scanner
// library on the emulated scanner: colour or grey, the paper's size and
// its slant, against the sheets the emulator fed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/DriverCommonTypes.h"
#include "core/ErrorTable.h"
#include "core/ForwardTags.h"
#include "devsim/sheet.h"
#include "driver_library_fixture.h"
#include "driver_test_libs.h"
#include "kit/pixerr.h"
#include "test_support.h"

#ifdef VX_TEST_TOVVSRUVA_LIB

namespace {

using vslibtest::Big32;
using vslibtest::Bytes;
using vslibtest::DriverLibraryTest;
using vslibtest::Thrown;

constexpr double kUnitsPerInch = 1200;
constexpr double kUnitsPerMm = kUnitsPerInch / 25.4;
constexpr double kPi = 3.14159265358979323846;

// Whether a generated sheet's front shows colour: a block of unequal
// channels other than the grey ramp.
bool Colourful(const devsim::SheetTruth& truth) {
  return std::any_of(truth.front.begin(), truth.front.end(), [](const devsim::ContentBlock& c) {
    return c.kind != "ramp" && (c.r != c.g || c.g != c.b);
  });
}

// A sheet image of `widthPx` x `heightPx` at 300 dpi (PNM carries no
// resolution): white paper with a dark block, red when `colour`.
void WriteSheet(const std::filesystem::path& file, int widthPx, int heightPx, bool colour) {
  std::ofstream out(file, std::ios::binary);
  out << "P6\n" << widthPx << " " << heightPx << "\n255\n";
  std::vector<char> row(static_cast<size_t>(widthPx) * 3);
  for (int y = 0; y < heightPx; ++y) {
    for (int x = 0; x < widthPx; ++x) {
      const bool block = x > widthPx / 4 && x < widthPx * 3 / 4 && y > heightPx / 4 &&
                         y < heightPx / 2;
      char* px = &row[static_cast<size_t>(x) * 3];
      px[0] = static_cast<char>(block ? (colour ? 200 : 60) : 245);
      px[1] = static_cast<char>(block ? (colour ? 30 : 60) : 245);
      px[2] = static_cast<char>(block ? (colour ? 30 : 60) : 245);
    }
    out.write(row.data(), static_cast<std::streamsize>(row.size()));
  }
}

class DriverPageResultsTest : public DriverLibraryTest {
 protected:
  static constexpr int kDpi = 150;

  void SetUp() override {
    DriverLibraryTest::SetUp();
    RuvaDriverC& d = D();
    SetResolution(kDpi);
    SetMode(3, 8);
    SetLong(d.ScanAhead, 0);
    d.ManualFeedEx.SetLong(0, 0);
    SetLong(d.DocumentPlace, 2);
    SetLong(d.Gamma, 0);
    d.TagReadPage.SetLongValue(0, 0);
    // The detections the results come from: automatic size, the slant of
    // a deskewed page and the page-type detection's colour or grey.
    SetLong(d.TagAutoSize, 1);
    SetLong(d.TovDeskew, 1);
    SetLong(d.DetectPageType, 1);
  }

  // The sheets the emulator fed, in order. The log also holds records
  // that name no source and no paper: they stand for no sheet of their own.
  static std::vector<devsim::SheetTruth> FedSheets() {
    std::vector<devsim::SheetTruth> fed = devsim::ReadFedSheets(sti::kDefaultInternalName);
    std::erase_if(fed, [](const devsim::SheetTruth& t) { return t.source.empty(); });
    return fed;
  }

  // A result READ(10) of data type 0x80 through the driver's executor.
  Bytes ReadResult(uint8_t type, uint8_t qualifier, uint8_t length) {
    const uint8_t cdb[10] = {0x28, 0, type, 0, 0, qualifier, 0, 0, length, 0};
    Bytes out(length, 0);
    EXPECT_EQ(Thrown([&] { D().ExecReadRaw(cdb, out.data(), length); }), 0)
        << int(type) << "/" << int(qualifier);
    return out;
  }
  // The whole page, read as the read loop does until the short last read.
  size_t ReadPage() {
    Bytes chunk(65504);
    size_t total = 0;
    for (;;) {
      int error = 0;
      M().m_nResidualCount = 0;
      const int failed =
          D().ReadImageData(chunk.data(), static_cast<uint32_t>(chunk.size()), &error);
      if (!failed) {
        total += chunk.size();
        continue;
      }
      EXPECT_EQ(error, PIX_ERR_END_OF_MEDIUM);
      if (error == PIX_ERR_END_OF_MEDIUM) total += chunk.size() - M().m_nResidualCount;
      return total;
    }
  }

  // Scans the front of `colour.size()` sheets one by one, each with a SCAN
  // of its own, and checks each page's results against the sheet fed.
  void ScanAndCheck(const std::vector<bool>& colour) {
    RuvaDriverC& d = D();
    // The device's log of fed sheets outlives a test: this batch's come after.
    const size_t fedBefore = FedSheets().size();
    ASSERT_EQ(Thrown([&] { d.ScanBatchStartProc(); }), 0);
    for (size_t page = 0; page < colour.size(); ++page) {
      SCOPED_TRACE(page);
      ASSERT_EQ(Thrown([&] { d.ScanPageStartProc(); }), 0);
      const size_t bytes = ReadPage();
      ASSERT_GT(bytes, 0u);

      const std::vector<devsim::SheetTruth> fed = FedSheets();
      ASSERT_GT(fed.size(), fedBefore + page);
      const devsim::SheetTruth& truth = fed[fedBefore + page];
      SCOPED_TRACE(truth.paper + " skew " + std::to_string(truth.skewDegrees));

      // Colour or grey: the driver's own question of the page.
      EXPECT_EQ(d.GetColorMode(), colour[page]);

      // The slant corners: the paper's size and skew.
      const Bytes slant = ReadResult(0x80, 100, 40);
      auto corner = [&](int i) {
        return static_cast<double>(static_cast<int32_t>(Big32(&slant[4 * i])));
      };
      const double top = std::hypot(corner(2) - corner(0), corner(3) - corner(1));
      const double left = std::hypot(corner(4) - corner(0), corner(5) - corner(1));
      EXPECT_NEAR(top / kUnitsPerMm, truth.widthMm, 1.0);
      EXPECT_NEAR(left / kUnitsPerMm, truth.heightMm, 1.0);
      const double skew = std::atan2(corner(3) - corner(1), corner(2) - corner(0)) * 180 / kPi;
      EXPECT_NEAR(skew, truth.skewDegrees, 0.2);

      // The size: the page delivered is as long as the length measured,
      // which runs from the start of the scan (the leading edge lies its
      // top offset in) to the paper's trailing corner.
      const Bytes size = ReadResult(0x80, 101, 16);
      const auto topOffset = static_cast<int32_t>(Big32(&size[4]));
      const uint32_t width = Big32(&size[8]), length = Big32(&size[12]);
      const uint32_t lineBytes = width * kDpi / 1200 * 3;
      ASSERT_GT(lineBytes, 0u);
      EXPECT_EQ(bytes % lineBytes, 0u);
      EXPECT_EQ(length, bytes / lineBytes * (1200 / kDpi));
      EXPECT_NEAR(-topOffset / kUnitsPerMm, truth.leadMm, 0.5);
      const double radians = truth.skewDegrees * kPi / 180;
      const double extentMm =
          truth.heightMm * std::cos(radians) + truth.widthMm * std::fabs(std::sin(radians));
      EXPECT_GE(length / kUnitsPerMm, extentMm);
      EXPECT_LE(length / kUnitsPerMm, extentMm + truth.leadMm + 1.0);

      // The page's end: the next page is a new sheet with a SCAN of its own.
      // The corners of the deskewed page go with it to the filter thread,
      // once; no filter thread takes them here.
      ASSERT_EQ(Thrown([&] { d.ScanPageFinishProc(); }), 0);
      int cornerRecords = 0;
      while (SDKMsgPtr msg = d.PageQueue()->Get(0)) {
        if (msg->Kind() != SDKMsgKind::TagLong) continue;
        const auto* tag = static_cast<const SDKMsgTagLongC*>(msg.get());
        if (tag->m_nTag != kTagPointerRecord || tag->m_lValue == 0) continue;
        const auto* record = reinterpret_cast<const DeskewInfo*>(tag->m_lValue);
        if (record->corners.kind == kPointerRecordDeskew) {
          ++cornerRecords;
          EXPECT_EQ(record->isPrecise, 1);
        }
        d.FreePointerRecord(tag->m_lValue);
      }
      EXPECT_EQ(cornerRecords, 1);
    }
    ASSERT_EQ(Thrown([&] { d.ScanBatchFinishProc(); }), 0);
  }
};

TEST_F(DriverPageResultsTest, SkewedGeneratedSheets) {
  // Seed 3 feeds an A5 and a B5, skewed by about half a degree and four
  // degrees. (Its third sheet, a skewed Legal fed 4 mm in, runs past the
  // scanner's 14-inch maximum length, so its bottom corners are never seen.)
  Emulator().SetFeederSource("generate:2:3");
  std::vector<bool> colour;
  for (uint32_t i = 0; i < 2; ++i) colour.push_back(Colourful(devsim::GenerateSheet(3, i).truth));
  ScanAndCheck(colour);
}

TEST_F(DriverPageResultsTest, GreyAndColourSheetsFromAFolder) {
  // Straight sheets 3 mm in: a colour A5, a grey B5 and a colour card
  // (each front with a white back).
  vxtest::ScratchDir folder;
  WriteSheet(folder.path() / "1.ppm", 1748, 2480, true);
  WriteSheet(folder.path() / "1-back.ppm", 1748, 2480, false);
  WriteSheet(folder.path() / "2.ppm", 2150, 3035, false);
  WriteSheet(folder.path() / "2-back.ppm", 2150, 3035, false);
  WriteSheet(folder.path() / "3.ppm", 1075, 650, true);
  WriteSheet(folder.path() / "3-back.ppm", 1075, 650, false);
  Emulator().SetFeederSource(folder.path().string());
  ScanAndCheck({true, false, true});
}

}  // namespace

#endif  // VX_TEST_TOVVSRUVA_LIB
