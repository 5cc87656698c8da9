// Pages read again from the virtual scanner's memory on the emulated
// scanner: each page of a re-sampling batch comes from one RESCAN of its
// side and is released by one DISCARD, it is the page a plain scan gives,
// a released side is gone, and the scanner's own measurement of the paper
// is the sheet that was fed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "FilterProcess/ImageRequestList.h"
#include "core/AutoColor.h"
#include "core/PixProfile.h"
#include "core/TovDriverCommon.h"
#include "TovClassLib/ImageInfo.h"
#include "devsim/sheet.h"
#include "driver_library_fixture.h"
#include "driver_test_libs.h"
#include "kit/pixerr.h"

#ifdef VX_TEST_TOVVSRUVA_LIB

namespace {

using vslibtest::Bytes;
using vslibtest::DriverLibraryTest;
using vslibtest::PostedLists;
using vslibtest::Thrown;

constexpr uint8_t kRescan = 0xC3, kDiscard = 0xC4, kScanCommand = 0x1B;
constexpr double kMmPerInch = 25.4;

class DriverReScanTest : public DriverLibraryTest {
 protected:
  static constexpr int kDpi = 150;

  void SetUp() override {
    DriverLibraryTest::SetUp();
    PlainPageSettings(kDpi);
  }

  // A simplex batch of the hopper's sheets, page by page; `between` runs
  // after each page is read, before the page ends.
  std::vector<Bytes> ScanBatch(size_t pages, const std::function<void()>& between = {}) {
    RuvaDriverC& d = D();
    std::vector<Bytes> read;
    EXPECT_EQ(Thrown([&] { d.ScanBatchStartProc(); }), 0);
    for (size_t page = 0; page < pages; ++page) {
      EXPECT_EQ(Thrown([&] { d.ScanPageStartProc(); }), 0);
      read.push_back(ReadPage());
      if (between) between();
      EXPECT_EQ(Thrown([&] { d.ScanPageFinishProc(); }), 0);
    }
    EXPECT_EQ(Thrown([&] { d.ScanBatchFinishProc(); }), 0);
    return read;
  }
};

// The mean absolute difference of two pages of the same size.
double MeanDifference(const Bytes& a, const Bytes& b) {
  if (a.size() != b.size() || a.empty()) return 255;
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += std::abs(int(a[i]) - int(b[i]));
  return sum / static_cast<double>(a.size());
}

TEST_F(DriverReScanTest, EachPageIsOneReScanOfItsSideReleasedAfterIt) {
  // The same two sheets, scanned plainly and then with the direction
  // recognition on, which reads every page again from the scanner's
  // memory.
  Emulator().SetFeederSource("generate:2:7");
  const std::vector<Bytes> plain = ScanBatch(2);
  EXPECT_TRUE(DataOf(kRescan).empty());
  EXPECT_TRUE(DataOf(kDiscard).empty());
  const size_t plainScans = DataOf(kScanCommand).size();

  handed.clear();
  Emulator().SetFeederSource("generate:2:8");
  Emulator().SetFeederSource("generate:2:7");
  SetLong(D().RecognizeDirection, 1);
  const std::vector<Bytes> resampled = ScanBatch(2);
  // Two RESCANs of the front per page, the direction's image and the
  // page's own, and one DISCARD; the sheets scanned as often as before.
  EXPECT_EQ(DataOf(kRescan), (std::vector<Bytes>{{0}, {0}, {0}, {0}}));
  EXPECT_EQ(DataOf(kDiscard), (std::vector<Bytes>{{0}, {0}}));
  EXPECT_EQ(DataOf(kScanCommand).size(), plainScans);
  ASSERT_EQ(resampled.size(), plain.size());
  for (size_t i = 0; i < plain.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(resampled[i].size(), plain[i].size());
    EXPECT_LT(MeanDifference(resampled[i], plain[i]), 1.0);
  }
  EXPECT_EQ(M().m_iReSamplingFrontCount, 0);
  EXPECT_EQ(M().m_ReSamplingState.resampledSide, 0);
}

TEST_F(DriverReScanTest, AReleasedSideIsGone) {
  Emulator().SetFeederSource("generate:1:7");
  SetLong(D().RecognizeDirection, 1);
  int again = 0;
  ScanBatch(1, [&] {
    ASSERT_EQ(M().m_ReSamplingState.resampledSide, 1);
    // Released, the side cannot be read again: the batch has no other.
    ASSERT_EQ(Thrown([&] { D().ReSamplingEnd(true); }), 0);
    int side = 0;
    // A manual-feed wait that runs as the re-sampling scan fails is over.
    M().m_ManualFeedPanelWait.TimerSet(600000);
    M().m_ManualFeedPanelWait.Start(2, 3);
    M().LastScanError = 0;
    again = Thrown([&] { D().ReScanSCSI_Scan(true, &side); });
    EXPECT_FALSE(M().m_ManualFeedPanelWait.IsSet());
    EXPECT_EQ(M().m_ManualFeedPanelWait.Id(), -1);
    EXPECT_EQ(M().m_ManualFeedPanelWait.SecondId(), -1);
    EXPECT_EQ(M().m_ManualFeedPanelWait.TimeOut(), 600000u);
    EXPECT_EQ(M().LastScanError, again);
    M().m_ManualFeedPanelWait.TimerSet(CDriverTimer::kDefaultTimeOutMs);
  });
  EXPECT_NE(again, 0);
  // The direction's, the page's and the one that failed.
  EXPECT_EQ(DataOf(kRescan).size(), 3u);
}

TEST_F(DriverReScanTest, RescanAndDiscardSendNothingWhileTheBatchDoesNotReSample) {
  M().m_ReSamplingState = {};
  int side = 5;
  EXPECT_EQ(Thrown([&] { D().ReScanSCSI_Scan(false, &side); }), 0);
  EXPECT_EQ(Thrown([&] { D().ReSamplingEnd(false); }), 0);
  EXPECT_EQ(side, 5);
  EXPECT_TRUE(DataOf(kRescan).empty());
  EXPECT_TRUE(DataOf(kDiscard).empty());
}

TEST_F(DriverReScanTest, TheScannersSizeOfThePaperIsTheSheetFed) {
  // Seed 3: an A5 and a B5, skewed by about half a degree and four.
  Emulator().SetFeederSource("generate:2:3");
  SetLong(D().TagAutoSize, 1);
  const size_t fedBefore = devsim::ReadFedSheets(sti::kDefaultInternalName).size();
  std::vector<DriverMembersC::AutoSizeRecord> areas;
  ScanBatch(2, [&] {
    DriverMembersC::AutoSizeRecord* area = nullptr;
    ASSERT_EQ(Thrown([&] { area = D().ScanAreaFromSizeDetect(0, kDpi, kDpi); }), 0);
    ASSERT_NE(area, nullptr);
    areas.push_back(*area);
  });
  std::vector<devsim::SheetTruth> fed = devsim::ReadFedSheets(sti::kDefaultInternalName);
  std::erase_if(fed, [](const devsim::SheetTruth& t) { return t.paper.empty(); });
  ASSERT_GE(fed.size(), fedBefore + areas.size());
  for (size_t i = 0; i < areas.size(); ++i) {
    const devsim::SheetTruth& truth = fed[fed.size() - areas.size() + i];
    SCOPED_TRACE(truth.paper);
    const DriverMembersC::AutoSizeRecord& a = areas[i];
    EXPECT_EQ(a.bSizeNotice, 1);
    EXPECT_EQ(a.xResolution, kDpi);
    EXPECT_EQ(a.yResolution, kDpi);
    // The paper itself, straightened: widths go in groups of 12 dots at
    // the detection resolution (1200 dpi), at most 2 dots at 150 dpi short.
    EXPECT_NEAR(a.width * kMmPerInch / kDpi, truth.widthMm, 1.5);
    EXPECT_NEAR(a.length * kMmPerInch / kDpi, truth.heightMm, 1.5);
  }
}

TEST_F(DriverReScanTest, EachPageOfAnAutomaticSizeIsMeasuredAtItsStart) {
  // The page start reads the scanner's measurement once the sheet is
  // scanned: the side's size record, and the window's area in inches, are
  // the sheet's before its data are read.
  Emulator().SetFeederSource("generate:2:3");
  SetLong(D().TagAutoSize, 1);
  std::vector<DriverMembersC::AutoSizeRecord> areas;
  std::vector<SDKRatC> widths;
  ScanBatch(2, [&] {
    areas.push_back(M().m_ScanArea[0]);
    widths.push_back(D().ImageWidthInch.GetRatValue(0));
  });
  std::vector<devsim::SheetTruth> fed = devsim::ReadFedSheets(sti::kDefaultInternalName);
  std::erase_if(fed, [](const devsim::SheetTruth& t) { return t.paper.empty(); });
  ASSERT_GE(fed.size(), areas.size());
  for (size_t i = 0; i < areas.size(); ++i) {
    const devsim::SheetTruth& truth = fed[fed.size() - areas.size() + i];
    SCOPED_TRACE(truth.paper);
    EXPECT_EQ(areas[i].bSizeNotice, 1);
    EXPECT_NEAR(areas[i].width * kMmPerInch / kDpi, truth.widthMm, 1.5);
    EXPECT_NEAR(double(widths[i].Numerator()) / widths[i].Denominator() * kMmPerInch, truth.widthMm, 1.5);
  }
  // Each side's size is its own page's: the page's end forgets it.
  EXPECT_EQ(M().m_ScanArea[0].bSizeNotice, 0);
}

TEST_F(DriverReScanTest, ASideIsMeasuredByTheScannerOrFromAnImageReScannedForItsSize) {
  // Two batches that read their pages again from the scanner's memory.
  // One wants the automatic size alone (the option that re-samples every
  // page): the scanner's own measurement serves it, the straightened
  // sheet, and the page's own re-scan is the only one. The other reads
  // barcodes on the front: the barcode reader's image is a re-scan of its
  // own, and the size comes from an image re-scanned for it (the
  // page-edge detector's, 1 bit at 100 dpi): the rectangle that holds the
  // skewed sheet on the path. Seed 3: an A5 and a B5, skewed by about half
  // a degree and four.
  struct Case {
    const char* name;
    bool barcodes;
    std::vector<size_t> rescans;  // after each page
    int barcodeDpi;               // the barcode reader's image; 0 from the option file
  };
  // Last: the option file's resolution for the barcode reader's scan.
  const Case cases[] = {{"size alone", false, {1, 2}, 300},
                        {"barcodes", true, {3, 6}, 300},
                        {"barcodes at the option file's resolution", true, {3, 6}, 200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    handed.clear();
    if (c.barcodeDpi != 300)
      PixProfile().WriteProfileString("Options", "BarcodeResolution", std::to_string(c.barcodeDpi).c_str());
    Emulator().SetFeederSource("generate:2:8");
    Emulator().SetFeederSource("generate:2:3");
    RuvaDriverC& d = D();
    SetLong(d.TagAutoSize, 1);
    // A model that offers the automatic-size option, which re-samples
    // every page.
    M().m_Caps.autoSizeOptionSupported = 1;
    d.TagAutoSizeOption.SetLongValue(0, c.barcodes ? 0 : 1);
    d.BarcodeEnable.SetLongValue(0, c.barcodes ? 1 : 0);
    d.BarAutoReadFront.SetLongValue(0, 1);
    d.BarAutoReadBack.SetLongValue(0, 0);
    std::vector<DriverMembersC::AutoSizeRecord> areas;
    std::vector<SDKRatC> widths;
    std::vector<size_t> rescans;
    std::vector<std::unique_ptr<CImageRequestList>> lists;
    ScanBatch(2, [&] {
      areas.push_back(M().m_ScanArea[0]);
      widths.push_back(d.ImageWidthInch.GetRatValue(0));
      rescans.push_back(DataOf(kRescan).size());
      for (auto& list : PostedLists(M().m_qScan)) lists.push_back(std::move(list));
    });
    std::vector<devsim::SheetTruth> fed = devsim::ReadFedSheets(sti::kDefaultInternalName);
    std::erase_if(fed, [](const devsim::SheetTruth& t) { return t.paper.empty(); });
    ASSERT_GE(fed.size(), areas.size());
    // The re-scans of the front: no more than the page and its detectors
    // asked for; each page's list of extra images went with it.
    EXPECT_EQ(rescans, c.rescans);
    ASSERT_EQ(lists.size(), c.barcodes ? areas.size() : 0u);
    for (size_t i = 0; i < areas.size(); ++i) {
      const devsim::SheetTruth& truth = fed[fed.size() - areas.size() + i];
      SCOPED_TRACE(truth.paper);
      EXPECT_EQ(areas[i].bSizeNotice, 1);
      EXPECT_EQ(areas[i].xResolution, kDpi);
      const double skew = std::abs(truth.skewDegrees) * std::acos(-1.0) / 180;
      const double across =
          c.barcodes ? truth.widthMm * std::cos(skew) + truth.heightMm * std::sin(skew) : truth.widthMm;
      const double along =
          c.barcodes ? truth.heightMm * std::cos(skew) + truth.widthMm * std::sin(skew) : truth.heightMm;
      EXPECT_NEAR(areas[i].width * kMmPerInch / kDpi, across, 1.5);
      EXPECT_NEAR(areas[i].length * kMmPerInch / kDpi, along, 1.5);
      EXPECT_NEAR(double(widths[i].Numerator()) / widths[i].Denominator() * kMmPerInch, across, 1.5);
      if (!c.barcodes) continue;
      // The barcode reader's image: 1 bit, of the paper.
      const CImageInfo* image = lists[i]->GetImage(1691, 0);
      ASSERT_NE(image, nullptr);
      EXPECT_EQ(image->Bps(), 1);
      EXPECT_EQ(image->XResolution(), c.barcodeDpi);
      EXPECT_EQ(image->YResolution(), c.barcodeDpi);
      EXPECT_NEAR(image->Width() * kMmPerInch / c.barcodeDpi, across, 1.5);
      EXPECT_NEAR(image->Height() * kMmPerInch / c.barcodeDpi, along, 1.5);
    }
  }
}

// The page's extra images, one re-scan of the side for each entry that
// wants one: an entry that serves the automatic size alone makes none and
// the caller keeps its list; a patch sheet whose code ends the job (kind
// 2) makes none and the list goes; one whose code does not (kind 3) is
// re-scanned; a list with an image goes with the page (tag 2159) and the
// entry holds the image at the request's resolution.
TEST_F(DriverReScanTest, MultiScanReScansOnlyTheEntriesThatWantAnImage) {
  constexpr int32_t kAutoSize = 1403, kBlankSkip = 5440, kRequestDpi = 100;
  struct Case {
    const char* name;
    int32_t requester;
    uint8_t patchDetected;
    int32_t patchAction;
    size_t rescans;
    bool posted, listKept;
  };
  const Case cases[] = {
      {"the automatic size alone", kAutoSize, 0, 0, 0, false, true},
      {"an image for a detector", kBlankSkip, 0, 0, 1, true, false},
      {"a patch code that ends the job", kBlankSkip, 1, 2, 0, false, false},
      {"a patch code that does not", kBlankSkip, 1, 3, 1, true, false},
  };
  Emulator().SetFeederSource("generate:4:7");
  SetLong(D().RecognizeDirection, 1);  // every page is read again from the scanner's memory
  size_t page = 0;
  ScanBatch(std::size(cases), [&] {
    const Case& c = cases[page++];
    SCOPED_TRACE(c.name);
    ImageRequestParam request;
    ResetImageRequest(&request);
    request.words[kRequestBitsPerSample] = 8;
    request.words[kRequestSamplesPerPixel] = 1;
    request.words[kRequestXResolution] = request.words[kRequestYResolution] = kRequestDpi;
    auto list = std::make_unique<CImageRequestList>();
    list->Add(&request, c.requester);
    CImageRequestList* const raw = list.get();
    M().m_PatchCode.detected = c.patchDetected;
    M().m_PatchCode.action = c.patchAction;
    PostedLists(M().m_qScan);
    const size_t before = DataOf(kRescan).size();
    bool posted = true;
    ASSERT_EQ(Thrown([&] { posted = D().MultiScanMain(list, false); }), 0);
    M().m_PatchCode = PatchCodeRecord{};
    EXPECT_EQ(DataOf(kRescan).size() - before, c.rescans);
    EXPECT_EQ(posted, c.posted);
    EXPECT_EQ(list != nullptr, c.listKept);
    std::vector<std::unique_ptr<CImageRequestList>> handed = PostedLists(M().m_qScan);
    ASSERT_EQ(handed.size(), c.posted ? 1u : 0u);
    if (!c.posted) return;
    EXPECT_EQ(handed[0].get(), raw);
    const CImageInfo* image = handed[0]->GetImage(c.requester, 0);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->XResolution(), kRequestDpi);
    EXPECT_EQ(image->Bps(), 8);
  });
  EXPECT_EQ(page, std::size(cases));
}


// A request of a detector: `bits` and one sample at `dpi`.
ImageRequestParam DetectorRequest(int32_t bits, int32_t dpi) {
  ImageRequestParam request;
  ResetImageRequest(&request);
  request.words[kRequestBitsPerSample] = bits;
  request.words[kRequestSamplesPerPixel] = 1;
  request.words[kRequestXResolution] = request.words[kRequestYResolution] = dpi;
  return request;
}

// The mean absolute difference of two images' bytes over the lines both
// have, 255 when they cannot be set side by side.
double ImageDifference(const CImageInfo& a, const CImageInfo& b) {
  if (a.Sync() != b.Sync() || a.Sync() <= 0 || !a.GetPtr() || !b.GetPtr()) return 255;
  const size_t bytes = size_t(a.Sync()) * size_t(std::min(a.Height(), b.Height()));
  if (bytes == 0) return 255;
  double sum = 0;
  for (size_t i = 0; i < bytes; ++i) sum += std::abs(int(a.GetPtr()[i]) - int(b.GetPtr()[i]));
  return sum / double(bytes);
}

// A spread's page is both sides of its sheet: each entry that wants an
// image is read again from the front and from the back (the page flow's
// side turned for it and put back), the front's image the entry's front
// and the back's its back; the hole remover's entry is not read (a
// spread's holes are not looked for). Each side is read once an entry.
TEST_F(DriverReScanTest, MultiScanReadsBothSidesOfASpreadForEachEntry) {
  constexpr int32_t kBarcode = 1691, kBlankSkip = 5440, kDeleteHole = 1891;
  Emulator().SetFeederSource("generate:1:7");
  SetLong(D().RecognizeDirection, 1);  // the sides are read again from the scanner's memory
  D().PageSize.SetAsciiValue("A4 - 210 x 297 mm");
  // Both sides of the sheet in the scanner's memory; the front page read.
  D().TagReadPage.SetLongValue(0, 2);
  SetLong(D().TagDeleteHole, 1);
  bool ran = false;
  ScanBatch(1, [&] {
    ran = true;
    SetLong(D().TagSpreadSize, 1);
    ASSERT_NE(D().TagSpreadSize.GetLongValue(0), 0);
    auto list = std::make_unique<CImageRequestList>();
    const ImageRequestParam barcode = DetectorRequest(1, 300), blank = DetectorRequest(8, 100);
    ImageRequestParam holes = DetectorRequest(1, 100);
    holes.words[18] = 3;
    list->Add(&barcode, kBarcode);
    list->Add(&holes, kDeleteHole);
    list->Add(&blank, kBlankSkip);
    M().m_bCurrentSideFront = 1;
    PostedLists(M().m_qScan);
    const size_t before = DataOf(kRescan).size();
    bool posted = false;
    ASSERT_EQ(Thrown([&] { posted = D().MultiScanMain(list, false); }), 0);
    const std::vector<Bytes> rescans = DataOf(kRescan);
    EXPECT_EQ(std::vector<Bytes>(rescans.begin() + std::ptrdiff_t(before), rescans.end()),
              (std::vector<Bytes>{{0}, {1}, {0}, {1}}))
        << "front and back of the barcode entry, then of the blank test's";
    EXPECT_EQ(M().m_bCurrentSideFront, 1) << "the page flow's side is back";
    EXPECT_EQ(M().m_bPageBarcode, 0);
    EXPECT_TRUE(posted);
    std::vector<std::unique_ptr<CImageRequestList>> handed = PostedLists(M().m_qScan);
    ASSERT_EQ(handed.size(), 1u);
    CImageRequestList& entries = *handed[0];
    EXPECT_EQ(entries.GetImage(kDeleteHole, 0), nullptr);
    EXPECT_EQ(entries.GetImage(kDeleteHole, 1), nullptr);
    for (const auto& [requester, bits, dpi] : {std::tuple{kBarcode, 1, 300}, std::tuple{kBlankSkip, 8, 100}}) {
      SCOPED_TRACE(requester);
      const CImageInfo* front = entries.GetImage(requester, 0);
      const CImageInfo* back = entries.GetImage(requester, 1);
      ASSERT_NE(front, nullptr);
      ASSERT_NE(back, nullptr);
      for (const CImageInfo* side : {front, back}) {
        EXPECT_EQ(side->Bps(), bits);
        EXPECT_EQ(side->XResolution(), dpi);
        EXPECT_EQ(side->YResolution(), dpi);
      }
      // The sheet's two sides carry different text: the back is not the
      // front read twice.
      EXPECT_GT(ImageDifference(*front, *back), 1.0);
    }
    SetLong(D().TagSpreadSize, 0);
  });
  EXPECT_TRUE(ran);
}

// A window whose page automatic colour detection does not send, or not
// yet, wants no images: no re-scan, no list with the page, and the list
// stays with the caller; the page's only window goes out and is read.
TEST_F(DriverReScanTest, MultiScanReadsNothingForAWindowWhosePageTypeIsPending) {
  constexpr int32_t kBlankSkip = 5440;
  // With the detection on each side has two windows: colour, then black
  // and white.
  struct Case {
    const char* name;
    bool detector;
    long window;
    bool delivered;
    size_t rescans;
  };
  const Case cases[] = {
      {"no decision object", false, 1, false, 0},
      {"the first window, undecided", true, 1, false, 0},
      {"the second window after the first went out", true, 2, true, 0},
      {"the second window when the first did not go", true, 2, false, 1},
  };
  Emulator().SetFeederSource("generate:4:7");
  SetLong(D().RecognizeDirection, 1);  // every page is read again from the scanner's memory
  size_t page = 0;
  ScanBatch(std::size(cases), [&] {
    const Case& c = cases[page++];
    SCOPED_TRACE(c.name);
    SetLong(D().DetectPageType, 1);
    auto detector = std::make_unique<CAutoColor>();
    if (c.delivered) detector->MarkDelivered();
    M().m_pAutoColor = c.detector ? detector.get() : nullptr;
    D().SelectWindow(c.window);
    const ImageRequestParam request = DetectorRequest(8, 100);
    auto list = std::make_unique<CImageRequestList>();
    list->Add(&request, kBlankSkip);
    PostedLists(M().m_qScan);
    const size_t before = DataOf(kRescan).size();
    bool posted = true;
    const int thrown = Thrown([&] { posted = D().MultiScanMain(list, false); });
    M().m_pAutoColor = nullptr;
    D().SelectWindow(0);
    SetLong(D().DetectPageType, 0);
    ASSERT_EQ(thrown, 0);
    EXPECT_EQ(DataOf(kRescan).size() - before, c.rescans);
    EXPECT_EQ(posted, c.rescans > 0);
    EXPECT_EQ(list == nullptr, c.rescans > 0) << "a list not handed on stays with the caller";
    EXPECT_EQ(PostedLists(M().m_qScan).size(), c.rescans > 0 ? 1u : 0u);
  });
  EXPECT_EQ(page, std::size(cases));
}

// What the page flow handed on for a window: the image-skip mark (-1 when
// none, 0 the window goes out, 1 it does not) and the page's lists of
// extra images. The queue is emptied.
struct WindowOutput {
  long imageSkip = -1;
  std::vector<std::unique_ptr<CImageRequestList>> lists;
};
WindowOutput TakeWindowOutput(SDKQueueC& queue) {
  constexpr uint16_t kTagRequestList = 2159;
  WindowOutput out;
  while (SDKMsgPtr msg = queue.Get(0)) {
    if (auto* carrier = dynamic_cast<TovMsgPointerC*>(msg.get())) msg = carrier->ReleaseInner();
    if (!msg || msg->Kind() != SDKMsgKind::TagLong) continue;
    const auto& tag = static_cast<const SDKMsgTagLongC&>(*msg);
    if (tag.m_nTag == kTagImageSkip) out.imageSkip = tag.m_lValue;
    if (tag.m_nTag == kTagRequestList)
      out.lists.emplace_back(reinterpret_cast<CImageRequestList*>(tag.m_lValue));
  }
  return out;
}

// Under automatic colour detection each side is read into a colour window
// (1) and a black-and-white one (2), and the scanner's verdict on the page
// sends one of them. The window that goes out hands its page's barcode
// image on to the page's detectors, whether it is the side's first window
// (a colour page, decided only after its page's images were asked for) or
// its second; the window that does not go out hands nothing on.
TEST_F(DriverReScanTest, TheWindowThatAutomaticColourSendsTakesItsBarcodeImage) {
  constexpr int32_t kBarcode = 1691, kBarcodeDpi = 300;
  constexpr size_t kSheets = 6;
  // More data requests than any page of the batch takes.
  constexpr long kMostReads = 10000;
  RuvaDriverC& d = D();
  // Seed 5: the fronts of the first and the fifth sheet are printed in
  // colour, the others in greys or with their codes alone.
  Emulator().SetFeederSource("generate:" + std::to_string(kSheets) + ":5:barcodes:kinds=mixed");
  SetLong(d.WindowCountFront, 2);
  SetLong(d.WindowCountBack, 2);
  // Each window keeps its own image format: the window tag first, as at
  // the driver's start.
  d.Window.ResolveIndexTags();
  for (const char* name : {"SamplesPerPixel", "BitsPerSample", "XResolution", "YResolution"})
    d.FindTagByName(name)->ResolveIndexTags();
  for (const long window : {1L, 2L}) {
    d.SelectWindow(window);
    if (window == 1)
      SetMode(3, 8);
    else
      SetMode(1, 1);
    SetResolution(kDpi);
  }
  d.SelectWindow(0);
  SetLong(d.DetectPageType, 1);
  SetLong(d.BarcodeEnable, 1);
  SetLong(d.BarAutoReadFront, 1);
  // Each page is its sheet, whatever the sheet's size.
  SetLong(d.TagAutoSize, 1);
  // The device's log of fed sheets outlives a test: this batch's come after.
  auto fedSheets = [] {
    std::vector<devsim::SheetTruth> fed = devsim::ReadFedSheets(sti::kDefaultInternalName);
    std::erase_if(fed, [](const devsim::SheetTruth& t) { return t.source.empty(); });
    return fed;
  };
  const size_t fedBefore = fedSheets().size();
  ASSERT_EQ(Thrown([&] { d.ScanBatchStartProc(); }), 0);
  size_t colourPages = 0;
  for (size_t sheet = 0; sheet < kSheets; ++sheet) {
    SCOPED_TRACE("sheet " + std::to_string(sheet));
    d.ResetSheetWindowCount();
    long sentWindow = 0;
    for (const long window : {1L, 2L}) {
      SCOPED_TRACE("window " + std::to_string(window));
      d.SelectWindow(window);
      ASSERT_EQ(Thrown([&] { d.ScanPageStartProc(); }), 0);
      int end = 0;
      for (long request = 0; end == 0 && request < kMostReads; ++request)
        end = Thrown([&] {
          SDKMsgPtr message;
          d.ScanReadDataProc(message, request);
        });
      ASSERT_EQ(end, PIX_ERR_ENDZONE);
      ASSERT_EQ(Thrown([&] { d.ScanPageFinishProc(); }), 0);
      ASSERT_EQ(Thrown([&] { d.ScanPageToAppFinish(); }), 0);
      WindowOutput out = TakeWindowOutput(M().m_qScan);
      const std::vector<devsim::SheetTruth> fed = fedSheets();
      ASSERT_GT(fed.size(), fedBefore + sheet);
      const devsim::SheetTruth& truth = fed[fedBefore + sheet];
      ASSERT_NE(out.imageSkip, -1) << "every window is marked for the kit";
      if (out.imageSkip == 1) {
        EXPECT_TRUE(out.lists.empty()) << "a window that does not go out hands no images on";
        continue;
      }
      sentWindow = window;
      ASSERT_EQ(out.lists.size(), 1u) << "the window that goes out hands its page's images on";
      const CImageInfo* image = out.lists[0]->GetImage(kBarcode, 0);
      ASSERT_NE(image, nullptr);
      EXPECT_EQ(image->Bps(), 1);
      EXPECT_EQ(image->XResolution(), kBarcodeDpi);
      // The image is the page, not a strip of it: nearly as long as the
      // sheet, at most as long and wide as the rectangle that holds the
      // skewed sheet.
      const double skew = std::abs(truth.skewDegrees) * std::acos(-1.0) / 180;
      const double across = truth.widthMm * std::cos(skew) + truth.heightMm * std::sin(skew);
      const double along = truth.heightMm * std::cos(skew) + truth.widthMm * std::sin(skew);
      const double lengthMm = image->Height() * kMmPerInch / kBarcodeDpi;
      EXPECT_GE(lengthMm, 0.95 * truth.heightMm);
      EXPECT_LE(lengthMm, along + 1.5);
      EXPECT_GT(image->Width(), 0);
      EXPECT_LE(image->Width() * kMmPerInch / kBarcodeDpi, across + 1.5);
    }
    const std::vector<devsim::SheetTruth> fed = fedSheets();
    ASSERT_GT(fed.size(), fedBefore + sheet);
    const bool colour = devsim::IsColourSide(fed[fedBefore + sheet].front);
    colourPages += colour;
    EXPECT_EQ(sentWindow, colour ? 1 : 2) << "the window of the side's kind goes out";
  }
  ASSERT_EQ(Thrown([&] { d.ScanBatchFinishProc(); }), 0);
  // Both ways a window goes out are in the batch.
  EXPECT_GT(colourPages, 0u);
  EXPECT_LT(colourPages, kSheets);
}

// A re-scan that fails leaves the entry without images, its data gone, the
// barcode mark and the page flow's side as they were, and the list with the
// caller; the error is thrown on.
TEST_F(DriverReScanTest, AFailedReScanOfAnEntryLeavesItEmptyAndTheListWithTheCaller) {
  constexpr int32_t kBarcode = 1691;
  Emulator().SetFeederSource("generate:1:7");
  SetLong(D().RecognizeDirection, 1);
  ScanBatch(1, [&] {
    // Released, the side cannot be read again.
    ASSERT_EQ(Thrown([&] { D().ReSamplingEnd(true); }), 0);
    const ImageRequestParam request = DetectorRequest(1, 300);
    auto list = std::make_unique<CImageRequestList>();
    list->Add(&request, kBarcode);
    PostedLists(M().m_qScan);
    M().m_bCurrentSideFront = 1;
    bool posted = true;
    EXPECT_NE(Thrown([&] { posted = D().MultiScanMain(list, false); }), 0);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetImage(kBarcode, 0), nullptr);
    EXPECT_EQ(list->GetImage(kBarcode, 1), nullptr);
    EXPECT_EQ(M().m_bPageBarcode, 0);
    EXPECT_EQ(M().m_bCurrentSideFront, 1);
    EXPECT_TRUE(PostedLists(M().m_qScan).empty());
    M().LastScanError = 0;
  });
}

}  // namespace

#endif  // VX_TEST_TOVVSRUVA_LIB

#ifdef VX_TEST_TOVVSRUVA_LIB
namespace {

// Both sides of each sheet read with blank pages skipped and each page its
// sheet's size, at this fixture's transfer of 65504 bytes a read: the
// scanner hands the sheet over in pieces too short to hold any of the back
// in the first (the back starts some lines after the front), and each side
// still has its paper measured: the batch starts, the first page is its
// sheet's size and the next is read. The blank-test sheets are Letter with
// blank backs.
TEST_F(DriverReScanTest, ABlankSkipBatchWithTheAutomaticSizeInShortReadsMeasuresEverySide) {
  constexpr double kLetterWidthMm = 215.9, kLetterLengthMm = 279.4;
  constexpr int kPages = 2;
  RuvaDriverC& d = D();
  ASSERT_EQ(M().m_MaxTransferBytes, 65504u);
  Emulator().SetFeederSource("generate:3:1:kinds=blank");
  d.TagReadPage.SetLongValue(0, 6);  // both sides, blank pages skipped
  SetLong(d.TagAutoSize, 1);
  ASSERT_EQ(Thrown([&] { d.ScanBatchStartProc(); }), 0);
  for (int page = 0; page < kPages; ++page) {
    SCOPED_TRACE(page);
    d.SelectWindow(1);
    ASSERT_EQ(Thrown([&] { d.ScanPageStartProc(); }), 0);
    // The first page's size, taken as its sheet's scan starts.
    if (page == 0) {
      const DriverMembersC::AutoSizeRecord area = M().m_ScanArea[0];
      EXPECT_EQ(area.bSizeNotice, 1);
      ASSERT_GT(area.xResolution, 0);
      ASSERT_GT(area.yResolution, 0);
      EXPECT_NEAR(area.width * kMmPerInch / area.xResolution, kLetterWidthMm, 1.5);
      EXPECT_NEAR(area.length * kMmPerInch / area.yResolution, kLetterLengthMm, 1.5);
    }
    EXPECT_FALSE(ReadPage().empty());
    ASSERT_EQ(Thrown([&] { d.ScanPageFinishProc(); }), 0);
  }
  EXPECT_EQ(Thrown([&] { d.ScanBatchFinishProc(); }), 0);
}

}  // namespace
#endif  // VX_TEST_TOVVSRUVA_LIB

#ifdef VX_TEST_TOVVSRUVA_LIB
namespace {

// The hole remover's images: read again from the scanner's memory into the
// page buffers with the remover's request and filtered there, each side's
// image in the entry's place of its side, the buffers empty afterwards.
// The page's own side always; the other side too where the sheet's scan
// read it (a simplex scan has no back to read again); the page's own side
// at the page's resolution when error diffusion makes the page bilevel.
// Each re-scan at the remover's request goes out no brighter than the
// device's middle.
TEST_F(DriverReScanTest, TheHoleRemoversImagesAreTheSidesReadAgainAndFiltered) {
  constexpr int32_t kDeleteHole = 1891, kHoleDpi = 100;
  constexpr long kManualBrightness = 60;
  struct Case {
    const char* name;
    bool duplex, diffusion;
    std::vector<Bytes> rescans;   // RESCAN data, in order
    int32_t frontDpi, backDpi;    // 0: no image in that place
    std::vector<int> brightness;  // the window brightness of each re-scan
  };
  // min(128, 60 + 0.3 x 128) = 98 for the remover's request; the request's
  // own neutral level for the image at the page's resolution.
  const Case cases[] = {
      {"simplex", false, false, {{0}}, kHoleDpi, 0, {98}},
      {"duplex", true, false, {{1}, {0}}, kHoleDpi, kHoleDpi, {98, 98}},
      {"error diffusion", false, true, {{0}}, kDpi, 0, {128}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    handed.clear();
    // A new hopper for each batch (the same source again is the same hopper).
    Emulator().SetFeederSource("generate:1:8");
    Emulator().SetFeederSource("generate:1:7:holes=4");
    SetLong(D().RecognizeDirection, 1);  // the sides are read again from the scanner's memory
    D().TagReadPage.SetLongValue(0, c.duplex ? 2 : 0);
    D().PageSize.SetAsciiValue("A4 - 210 x 297 mm");
    SetLong(D().TagDeleteHole, 1);
    SetLong(D().BrightnessManual, kManualBrightness);
    if (c.diffusion) {
      SetMode(1, 1);
      D().Dither.SetAsciiValue("Error Diffusion");
      ASSERT_TRUE(D().Dither.IsErrorDiffusion());
    }
    bool ran = false;
    ScanBatch(1, [&] {
      ran = true;
      auto list = std::make_unique<CImageRequestList>();
      ImageRequestParam holes = DetectorRequest(1, kHoleDpi);
      holes.words[18] = 3;
      list->Add(&holes, kDeleteHole);
      M().m_bCurrentSideFront = 1;
      PostedLists(M().m_qScan);
      const size_t rescansBefore = DataOf(kRescan).size(), windowsBefore = DataOf(0x24).size();
      bool posted = false;
      ASSERT_EQ(Thrown([&] { posted = D().MultiScanMain(list, false); }), 0);
      const std::vector<Bytes> rescans = DataOf(kRescan), windows = DataOf(0x24);
      EXPECT_EQ(std::vector<Bytes>(rescans.begin() + std::ptrdiff_t(rescansBefore), rescans.end()), c.rescans);
      std::vector<int> brightness;
      for (size_t w = windowsBefore; w < windows.size(); ++w)
        if (windows[w].size() > 30) brightness.push_back(windows[w][30]);
      EXPECT_EQ(brightness, c.brightness);
      EXPECT_EQ(M().m_bCurrentSideFront, 1) << "the page flow's side is back";
      for (CScanDataBuffer* buffer : {M().m_pPageFrontImageBuffer.get(), M().m_pPageBackImageBuffer.get()}) {
        EXPECT_EQ(buffer->Fields().bHeldPage, 0);
        EXPECT_FALSE(buffer->HasImage());
      }
      EXPECT_TRUE(posted);
      std::vector<std::unique_ptr<CImageRequestList>> lists = PostedLists(M().m_qScan);
      ASSERT_EQ(lists.size(), 1u);
      for (const auto& [side, dpi] : {std::pair{0, c.frontDpi}, std::pair{1, c.backDpi}}) {
        SCOPED_TRACE(side ? "back" : "front");
        const CImageInfo* image = lists[0]->GetImage(kDeleteHole, side);
        if (dpi == 0) {
          EXPECT_EQ(image, nullptr);
          continue;
        }
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->Bps(), 1);
        EXPECT_EQ(image->XResolution(), dpi);
        EXPECT_EQ(image->YResolution(), dpi);
        // The page's area of the A4 sheet, not the window ahead of it.
        EXPECT_NEAR(image->Width() * kMmPerInch / dpi, 210.0, 3.0);
      }
    });
    EXPECT_TRUE(ran);
    SetMode(1, 8);
    SetLong(D().TagDeleteHole, 0);
  }
}

}  // namespace
#endif  // VX_TEST_TOVVSRUVA_LIB
