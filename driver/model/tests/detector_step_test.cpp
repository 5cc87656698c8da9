// The detector step of a page on the emulated scanner, in a batch that
// reads each page once (no re-sampling): where the scanner measures the
// automatic size, the step starts the sheet and takes its size before the
// page is read; which set-up kinds start a scan at all; the page's scan
// that nothing else started; and the jam-less feeder's scan at a page's
// load.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FilterProcess/ImageRequestList.h"
#include "../../core/tests/log_test_support.h"
#include "core/ScanDataBuffer.h"
#include "core/TraceLog.h"
#include "devsim/sheet.h"
#include "driver_library_fixture.h"
#include "flow/ScanSetup.h"
#include "kit/pixerr.h"

#ifdef VX_TEST_TOVVSRUVA_LIB

namespace detector_step_test {

using vslibtest::DriverLibraryTest;
using vslibtest::Thrown;

constexpr uint8_t kScanCommand = 0x1B;
constexpr double kMmPerInch = 25.4;
// TagAutoSizeMedthod by the image width (the only method of this model).
constexpr long kByWidth = 1;

class DetectorStepTest : public DriverLibraryTest {
 protected:
  static constexpr int kDpi = 150;

  void SetUp() override {
    DriverLibraryTest::SetUp();
    SetWriteLog(1);
    PlainPageSettings(kDpi);
    SetLong(D().TagAutoSize, 1);
    SetLong(D().TagAutoSizeMedthod, kByWidth);
    Emulator().SetFeederSource("generate:12:3");
  }

  // A started batch whose pages are read once, with the tags as the test
  // sets them afterwards; the page flow's own decision is taken as such a
  // batch takes it.
  void StartBatch() {
    ASSERT_EQ(Thrown([&] { D().ScanBatchStartProc(); }), 0);
    ASSERT_FALSE(M().m_ReSamplingState.IsOn());
    handed.clear();
  }
  void NoReSampling() {
    M().m_ReSamplingState.decided = 1;
    M().m_ReSamplingState.on = 0;
  }
  void FinishBatch() {
    D().DataEraseSides(false, true, true);
    Thrown([&] { D().ScanBatchFinishProc(); });
  }

  // The detector step of the front's first window for `kind`; the SCAN
  // commands it sent.
  size_t Step(int kind) {
    M().m_bCurrentSideFront = 1;
    D().Window.SetLongValue(0, 1);
    auto list = std::make_unique<CImageRequestList>();
    const size_t before = DataOf(kScanCommand).size();
    EXPECT_EQ(Thrown([&] { D().IndispensablePictureProc(kind, list); }), 0);
    return DataOf(kScanCommand).size() - before;
  }

  // The last sheet the emulator fed.
  static devsim::SheetTruth LastFed() {
    std::vector<devsim::SheetTruth> fed = devsim::ReadFedSheets(sti::kDefaultInternalName);
    std::erase_if(fed, [](const devsim::SheetTruth& t) { return t.paper.empty(); });
    return fed.empty() ? devsim::SheetTruth{} : fed.back();
  }
};

// At a page's start the step starts the sheet and reads the scanner's
// measurement of it: the side's size and the window's area are the sheet's
// before any of the page's data are read, and the page then comes at that
// size, line for line.
TEST_F(DetectorStepTest, AtThePageStartTheSheetIsStartedAndMeasuredBeforeItsPageIsRead) {
  for (int sheet = 0; sheet < 2; ++sheet) {
    SCOPED_TRACE(sheet);
    StartBatch();
    ASSERT_EQ(Step(kSetupPageStart), 1u);
    const devsim::SheetTruth truth = LastFed();
    SCOPED_TRACE(truth.paper);
    const DriverMembersC::AutoSizeRecord area = M().m_ScanArea[0];
    ASSERT_EQ(area.bSizeNotice, 1) << "measured before the page's data";
    EXPECT_EQ(area.xResolution, kDpi);
    // The paper straightened: widths go in groups of 12 dots at the
    // detection resolution, at most 2 dots at 150 dpi short.
    EXPECT_NEAR(area.width * kMmPerInch / kDpi, truth.widthMm, 1.5);
    EXPECT_NEAR(area.length * kMmPerInch / kDpi, truth.heightMm, 1.5);
    // The window's area, which the page's image parameters give the
    // application, is the measured one.
    const SDKRatC width = D().ImageWidthInch.GetRatValue(0), length = D().ImageLengthInch.GetRatValue(0);
    EXPECT_NEAR(double(width.Numerator()) / width.Denominator() * kDpi, area.width, 1.0);
    EXPECT_NEAR(double(length.Numerator()) / length.Denominator() * kDpi, area.length, 1.0);
    // The sheet started is the page read.
    EXPECT_FALSE(ReadPage().empty());
    FinishBatch();
  }
}

// Which set-up kinds start the sheet: the page start only, which measures
// it too; a batch start or a page load leaves the sheet to the page start.
TEST_F(DetectorStepTest, TheSizeStepStartsAndMeasuresTheSheetAtThePageStartOnly) {
  struct Case {
    const char* name;
    int kind;
    size_t scans;
    bool measured;
  };
  const Case cases[] = {
      {"page start", kSetupPageStart, 1, true},
      {"batch start", kSetupBatchStart, 0, false},
      {"page load", kSetupPageLoad, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartBatch();
    NoReSampling();
    EXPECT_EQ(Step(c.kind), c.scans);
    EXPECT_EQ(M().m_ScanArea[0].bSizeNotice != 0, c.measured);
    FinishBatch();
  }
}

// A sheet whose scan runs already is not started again: the step's second
// run for the same page (a further window of the side) sends no SCAN, and
// the side keeps its measurement.
TEST_F(DetectorStepTest, ASheetWhoseScanRunsIsNotStartedAgain) {
  StartBatch();
  ASSERT_EQ(Step(kSetupPageStart), 1u);
  const DriverMembersC::AutoSizeRecord first = M().m_ScanArea[0];
  EXPECT_EQ(Step(kSetupPageStart), 0u);
  EXPECT_EQ(M().m_ScanArea[0].width, first.width);
  EXPECT_EQ(M().m_ScanArea[0].length, first.length);
  EXPECT_FALSE(ReadPage().empty());
  FinishBatch();
}

// Without the automatic size the page's own scan starts at its start when
// nothing else started it: not at a batch start or a page load, not while
// a page is held.
TEST_F(DetectorStepTest, ThePagesScanStartsAtItsStartWhenNothingElseStartedIt) {
  struct Case {
    const char* name;
    int kind;
    bool held;
    size_t scans;
  };
  const Case cases[] = {
      {"page start", kSetupPageStart, false, 1},
      {"batch start", kSetupBatchStart, false, 0},
      {"page load", kSetupPageLoad, false, 0},
      {"a page held", kSetupPageStart, true, 0},
  };
  SetLong(D().TagAutoSize, 0);
  const uint8_t bytes[16] = {1};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartBatch();
    NoReSampling();
    CScanDataBuffer* front = M().m_pPageFrontImageBuffer.get();
    ASSERT_NE(front, nullptr);
    if (c.held) {
      front->Write(bytes, sizeof bytes);
      front->Fields().bHeldPage = 1;
    }
    EXPECT_EQ(Step(c.kind), c.scans);
    FinishBatch();
  }
}

// A jam-less feeder scans the page when it is loaded, where nothing is
// held; the page start then finds its scan running. Otherwise the page
// start scans it.
TEST_F(DetectorStepTest, AJamlessFeederScansThePageAtItsLoad) {
  SetLong(D().TagAutoSize, 0);
  for (long jamless : {0L, 1L}) {
    SCOPED_TRACE(jamless);
    StartBatch();
    D().FeederJamless.SetLongValue(0, jamless);
    NoReSampling();
    const size_t marks = logtest::TraceTexts().size();
    EXPECT_EQ(Step(kSetupPageLoad), jamless ? 1u : 0u);
    size_t started = 0;
    const std::vector<std::string> lines = logtest::TraceTexts();
    for (size_t i = marks; i < lines.size(); ++i) started += lines[i] == "JamLessScan START" ? 1 : 0;
    EXPECT_EQ(started, jamless ? 1u : 0u);
    EXPECT_EQ(Step(kSetupPageStart), jamless ? 0u : 1u);
    FinishBatch();
    D().FeederJamless.SetLongValue(0, 0);
  }
}

}  // namespace detector_step_test

#endif  // VX_TEST_TOVVSRUVA_LIB
