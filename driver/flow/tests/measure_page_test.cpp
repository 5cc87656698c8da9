// Measuring the sheet in the feeder for a page size of the user's own, on
// the emulated scanner: the page-size dialog's width and length take the
// sheet's size as the emulator fed it; an empty feeder leaves them and
// answers its error; every other setting is as it was afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "../../core/tests/device_test_support.h"
#include "../../core/tests/log_test_support.h"
#include "../../core/tests/pix_test_support.h"
#include "core/SDK_DRIVERC.h"
#include "devsim/sheet.h"
#include "core/TraceLog.h"
#include "kit/pixerr.h"
#include "settings/PageSizeDialog.h"
#include "sti/sti.h"
#include "test_support.h"

namespace measure_page_test {

namespace fs = std::filesystem;

constexpr double kMmPerInch = 25.4;
constexpr double kToleranceMm = 1.5;
// A sheet of no standard size, at the resolution a file without one has.
constexpr double kWidthMm = 128, kLengthMm = 181;
constexpr uint32_t kFileDpi = 300;

double Mm(const SDKRatC& inches) {
  return static_cast<double>(inches.Numerator()) / inches.Denominator() * kMmPerInch;
}

// A white sheet with a few dark bars, as a grey PNM file.
void WriteSheet(const fs::path& file) {
  const uint32_t w = static_cast<uint32_t>(kWidthMm / kMmPerInch * kFileDpi + 0.5);
  const uint32_t h = static_cast<uint32_t>(kLengthMm / kMmPerInch * kFileDpi + 0.5);
  std::string bytes = "P5\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  const size_t header = bytes.size();
  bytes.resize(header + size_t{w} * h, static_cast<char>(0xF0));
  for (uint32_t y = 300; y < h - 300; y += 120)
    for (uint32_t x = 200; x < w - 200; ++x)
      for (uint32_t t = 0; t < 30; ++t) bytes[header + size_t{y + t} * w + x] = 20;
  vxtest::WriteFile(file, bytes);
}

class MeasurePage : public devtest::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();

    pixtest::SetOption("Connection", "STI - 0000");
    ASSERT_EQ(pixtest::OpenAndStart(inst), 0);
    d = static_cast<SDK_DRIVERC*>(inst.driver);
  }
  void TearDown() override {
    pixtest::EndAndClose(inst);
    DeviceTest::TearDown();
  }

  PixInstance inst;
  SDK_DRIVERC* d = nullptr;
};

// The measuring, as the page-size dialog's button runs it: the dialog's
// width and length (the tags its fields show) take the sheet's size.
TEST_F(MeasurePage, TheSheetsSizeGoesIntoThePageSizeDialogsWidthAndLength) {
  vxtest::ScratchDir feeder;
  WriteSheet(feeder.path() / "sheet.pgm");
  Emulator().SetFeederSource(feeder.path().string());
  const SDKRatC xres = d->XResolution.GetRatValue(0);
  const long samples = d->SamplesPerPixel.GetLongValue(0), ahead = d->ScanAhead.GetLongValue(0);
  const long autoSize = d->TagAutoSize.GetLongValue(0), scanType = d->ScanType.GetLongValue(0);
  // The range the dialog's start gives its fields.
  SDKRatC width[2], length[2];
  d->GetCustomPageSizeRange(width, length);
  d->CustomPageWidthInch.SetRange(width[0], width[1]);
  d->CustomPageLengthInch.SetRange(length[0], length[1]);

  EXPECT_EQ(SDKCustomAutoSize(d, 0), 0);
  const std::vector<devsim::SheetTruth> fed = devsim::ReadFedSheets(sti::kDefaultInternalName);
  ASSERT_EQ(fed.size(), 1u);
  EXPECT_NEAR(fed[0].widthMm, kWidthMm, 0.2);
  EXPECT_NEAR(Mm(d->CustomPageWidthInch.GetRatValue(0)), fed[0].widthMm, kToleranceMm);
  EXPECT_NEAR(Mm(d->CustomPageLengthInch.GetRatValue(0)), fed[0].heightMm, kToleranceMm);
  // The scan's own settings are gone again.
  EXPECT_EQ(d->XResolution.GetRatValue(0), xres);
  EXPECT_EQ(d->SamplesPerPixel.GetLongValue(0), samples);
  EXPECT_EQ(d->ScanAhead.GetLongValue(0), ahead);
  EXPECT_EQ(d->TagAutoSize.GetLongValue(0), autoSize);
  EXPECT_EQ(d->ScanType.GetLongValue(0), scanType);

  // The feeder is empty now: the width and length keep the size measured.
  const SDKRatC kept = d->CustomPageWidthInch.GetRatValue(0);
  EXPECT_EQ(SDKCustomAutoSize(d, 0), PIX_ERR_NOPAGE);
  EXPECT_EQ(d->CustomPageWidthInch.GetRatValue(0), kept);
  EXPECT_EQ(devsim::ReadFedSheets(sti::kDefaultInternalName).size(), 1u);
}

// With deskew on the scanner's corner report of the measured sheet is
// read with its page; it belongs to no page of a scan and is not kept for
// the next one.
TEST_F(MeasurePage, TheMeasuredSheetsCornersAreNotKeptForTheNextPage) {
  vxtest::ScratchDir feeder;
  WriteSheet(feeder.path() / "sheet.pgm");
  Emulator().SetFeederSource(feeder.path().string());
  d->TovDeskew.SDKTagLongC::SetLong(0, 1);
  SetWriteLog(1);
  SDKRatC width, length;
  const int result = d->MeasurePageBySize(&width, &length);
  SetWriteLog(0);
  ASSERT_EQ(result, 0);
  const std::vector<std::string> trace = logtest::TraceTexts();
  const size_t cornerReads = static_cast<size_t>(std::count_if(trace.begin(), trace.end(), [](const std::string& line) {
    return line.rfind("ImageRotDeskewProccess front LT=", 0) == 0;
  }));
  EXPECT_EQ(cornerReads, 1u) << "read with the measured page";
  EXPECT_EQ(d->Members()->m_DeskewInfo[0].isPrecise, 0);
  EXPECT_EQ(d->Members()->m_DeskewInfo[1].isPrecise, 0);
}

}  // namespace measure_page_test
