// Re-sampling on the emulated scanner: the batch's decision from the
// settings, the table of windows served by the scanner's size detection,
// the merge of image requests, the image parameters of a scan set-up and
// the start of the next sheet's scan.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "FilterProcess/ImageRequestList.h"
#include "batch_flow_fixture.h"
#include "core/ForwardTags.h"
#include "core/IpObject.h"
#include "core/ReadRecords.h"
#include "core/ScanDataBuffer.h"
#include "TovClassLib/ImageInfo.h"

namespace {

using namespace flowtest;

// The application's page in the detector cases: coarser than the finest
// detectors' images.
constexpr long kPageDpi = 200;

ImageRequestParam Request(int32_t bits, int32_t samples, int32_t x, int32_t y) {
  ImageRequestParam r;
  ResetImageRequest(&r);
  r.words[kRequestBitsPerSample] = bits;
  r.words[kRequestSamplesPerPixel] = samples;
  r.words[kRequestXResolution] = x;
  r.words[kRequestYResolution] = y;
  r.words[kRequestReserved7] = 0;
  return r;
}

void AddRequest(CImageRequestList& list, const ImageRequestParam& request, int32_t requester) {
  list.Add(&request, requester);
}

// Text enhancement switched on through its own tag, in black and white,
// the scans it belongs to.
void TextEnhancementOn(RuvaDriverC& d) {
  d.SamplesPerPixel.SetLong(0, 1);
  d.BitsPerSample.SetLong(0, 1);
  d.FilterTextEnhanced.SetLongValue(0, 1);
  ASSERT_EQ(d.FilterTextEnhanced.GetLongValue(0), 1);
}

class ReSamplingTest : public BatchFlowTest {
 public:
  // The cases' settings reach the driver through the fixture.
  using BatchFlowTest::D;
  using BatchFlowTest::M;
  void SetAtWindow(long window, const std::function<void()>& set) {
    D().SelectWindow(window);
    set();
    D().SelectWindow(0);
  }

 protected:
  void SetUp() override {
    BatchFlowTest::SetUp();
    // Nothing that asks for images of its own: the decision is off.
    SetLong(D().TagAutoSize, 0);
    SetLong(D().TagAutoSizeOption, 0);
    D().ScanType.SetLongValue(0, 3);
    SetLong(D().WindowCountFront, 1);
    SetLong(D().WindowCountBack, 1);
    M().m_ReSamplingState = {};
  }
  bool Decide(const CImageRequestList* list = nullptr) {
    M().m_ReSamplingState = {};
    bool on = false;
    EXPECT_EQ(Thrown([&] { on = D().DecideReSampling(list); }), 0);
    EXPECT_TRUE(M().m_ReSamplingState.decided);
    EXPECT_EQ(M().m_ReSamplingState.on, on ? 1 : 0);
    return on;
  }
};

TEST_F(ReSamplingTest, TheBatchReSamplesWhenADetectorNeedsAnImageOfItsOwn) {
  struct Case {
    const char* name;
    std::function<void(ReSamplingTest&)> set;
    bool on;
  } cases[] = {
      {"nothing asks", [](ReSamplingTest&) {}, false},
      {"direction", [](ReSamplingTest& t) { SetLong(t.D().RecognizeDirection, 1); }, true},
      {"patch-code separation",
       [](ReSamplingTest& t) {
         SetLong(t.D().DetectJobSep, 1);
         SetLong(t.D().PatchcodeEnable, 1);
       },
       true},
      {"separation without patch codes", [](ReSamplingTest& t) { SetLong(t.D().DetectJobSep, 1); },
       false},
      {"barcodes on the back",
       [](ReSamplingTest& t) {
         SetLong(t.D().BarcodeEnable, 1);
         SetLong(t.D().BarAutoReadBack, 1);
       },
       true},
      {"barcodes on the front",
       [](ReSamplingTest& t) {
         SetLong(t.D().BarcodeEnable, 1);
         SetLong(t.D().BarAutoReadFront, 1);
       },
       true},
      // The per-side switches are on by default: alone they read nothing.
      {"barcode sides without the reader",
       [](ReSamplingTest& t) {
         SetLong(t.D().BarAutoReadFront, 1);
         SetLong(t.D().BarAutoReadBack, 1);
       },
       false},
      // A model with colour enhancement on the feeder: the switch is the feeder's.
      {"enhanced colour",
       [](ReSamplingTest& t) {
         t.M().m_Caps.enhancedColorFeeder = 1;
         SetLong(t.D().FilterEnhancedColorFeeder, 1);
       },
       true},
      // The prescan is the panel's: a driver without the panel's window
      // has none (with it, the panel's tests).
      {"prescan without the panel", [](ReSamplingTest& t) { t.D().TagPreScan.SetLong(0, 1); }, false},
      {"blank-page skip", [](ReSamplingTest& t) { SetLong(t.D().TagBlankSkip, 1); }, true},
      {"automatic size, nothing noticed yet",
       [](ReSamplingTest& t) {
         // A model that offers the automatic-size option.
         t.M().m_Caps.autoSizeOptionSupported = 1;
         SetLong(t.D().TagAutoSize, 1);
         SetLong(t.D().TagAutoSizeOption, 1);
       },
       true},
      {"automatic size, the front's size noticed",
       [](ReSamplingTest& t) {
         t.M().m_Caps.autoSizeOptionSupported = 1;
         SetLong(t.D().TagAutoSize, 1);
         SetLong(t.D().TagAutoSizeOption, 1);
         t.M().m_ScanArea[0].bSizeNotice = 1;
       },
       false},
      {"automatic size the scanner detects", [](ReSamplingTest& t) { SetLong(t.D().TagAutoSize, 1); },
       false},
      {"automatic size with text enhancement",
       [](ReSamplingTest& t) {
         SetLong(t.D().TagAutoSize, 1);
         TextEnhancementOn(t.D());
       },
       true},
      {"automatic size after a prescan set the area",
       [](ReSamplingTest& t) {
         SetLong(t.D().TagAutoSize, 1);
         t.D().AllReset(kStatePrescanArea, 0);
       },
       true},
      {"automatic size after a prescan, scan-ahead",
       [](ReSamplingTest& t) {
         SetLong(t.D().TagAutoSize, 1);
         t.D().AllReset(kStatePrescanArea, 0);
         t.M().ScanAheadActive = 1;
       },
       false},
      {"two-sided, the back at another resolution",
       [](ReSamplingTest& t) {
         t.D().ScanType.SetLongValue(0, 4);
         // Windows of their own on each side.
         t.M().m_Caps.frontWindowLimit = t.M().m_Caps.backWindowLimit = 2;
         t.D().WindowCountBack.ResolveIndexTags();
         SetLong(t.D().WindowCountBack, 2);
         t.D().XResolution.ResolveIndexTags();
         t.SetAtWindow(1, [&] { t.D().XResolution.SDKTagRatC::SetRat(0, SDKRatC(300)); });
         t.SetAtWindow(-1, [&] { t.D().XResolution.SDKTagRatC::SetRat(0, SDKRatC(200)); });
       },
       true},
      {"two-sided, both sides alike", [](ReSamplingTest& t) { t.D().ScanType.SetLongValue(0, 4); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    c.set(*this);
    EXPECT_EQ(Decide(), c.on);
  }
}

TEST_F(ReSamplingTest, TheImagesAPageNeedsAreCountedAgainstItsSides) {
  struct Case {
    const char* name;
    std::vector<int32_t> requesters;  // one entry each
    bool duplex;
    bool on;
  } cases[] = {
      {"the application's image only", {}, false, false},
      {"one detector's image besides", {1691}, false, true},
      {"the size from the scanner's own detection", {1403}, false, false},
      {"both sides, their own images", {}, true, false},
      {"both sides and a detector", {1840}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CImageRequestList list;
    int32_t dpi = 100;
    for (int32_t requester : c.requesters) {
      dpi += 100;
      AddRequest(list, Request(1, 1, dpi, dpi), requester);
    }
    M().m_bDuplex = c.duplex ? 1 : 0;
    EXPECT_EQ(Decide(&list), c.on);
  }
  // Once decided, the batch keeps the decision for its pages.
  CImageRequestList list;
  AddRequest(list, Request(1, 1, 300, 300), 1691);
  M().m_bDuplex = 0;
  EXPECT_TRUE(Decide(&list));
  CImageRequestList none;
  bool on = false;
  EXPECT_EQ(Thrown([&] { on = D().DecideReSampling(&none); }), 0);
  EXPECT_TRUE(on);
}

TEST_F(ReSamplingTest, WindowsWhoseOnlyNeedIsTheSizeAreMarked) {
  ModelCapabilities& caps = M().m_Caps;
  caps.frontWindowLimit = caps.backWindowLimit = 2;
  D().WindowCountFront.ResolveIndexTags();
  D().WindowCountBack.ResolveIndexTags();
  SetLong(D().WindowCountFront, 2);
  SetLong(D().WindowCountBack, 2);
  D().ScanType.SetLongValue(0, 4);
  SetLong(D().TagAutoSize, 1);
  // Windows 1, 2, then -1, -2, which read barcodes.
  SetLong(D().BarcodeEnable, 1);
  SetLong(D().BarAutoReadBack, 1);
  M().m_bCurrentSideFront = 0;
  const long window = D().CurrentWindow();
  ASSERT_TRUE(Decide());
  const uint8_t expected[] = {1, 1, 0, 0};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(M().m_WindowFlags[i], expected[i]) << i;
  EXPECT_EQ(M().m_WindowFlags[4], 0);
  // The loop leaves the side and the window as it found them.
  EXPECT_EQ(M().m_bCurrentSideFront, 0);
  EXPECT_EQ(D().CurrentWindow(), window);

  // A feature that needs its own images on every window clears them all.
  SetLong(D().BarAutoReadBack, 0);
  SetLong(D().RecognizeDirection, 1);
  ASSERT_TRUE(Decide());
  for (int i = 0; i < 4; ++i) EXPECT_EQ(M().m_WindowFlags[i], 0) << i;

  // With the blank-page skip the back side repeats the front windows:
  // windows 1 and 2 of the front, which read barcodes, then windows 1 and
  // 2 again for the back, which does not.
  SetLong(D().RecognizeDirection, 0);
  SetLong(D().TagBlankSkip, 1);
  SetLong(D().BarAutoReadFront, 1);
  ASSERT_TRUE(Decide());
  const uint8_t blankSkip[] = {0, 0, 1, 1};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(M().m_WindowFlags[i], blankSkip[i]) << i;
}

// The scan that serves two requests takes the larger of each resolution,
// bits and samples. It stays as it is only where the two agree in their
// bits per pixel, their resolutions, their brightness and contrast (each
// where both ask for it) and no enhanced colour is on; otherwise it is
// taken at 8 bits without brightness and contrast.
TEST_F(ReSamplingTest, RequestsMergeIntoTheHeaviestImage) {
  auto with = [](ImageRequestParam r, ImageRequestWord w, int32_t v) {
    r.words[w] = v;
    return r;
  };
  ImageRequestParam unset;
  ResetImageRequest(&unset);
  const ImageRequestParam bilevel300 = Request(1, 1, 300, 300);
  struct Case {
    const char* name;
    ImageRequestParam a, b;
    bool merged;
    int32_t bits, samples, x, y, brightness, contrast, dropOut;
  } cases[] = {
      {"nothing asked by the first", unset, bilevel300, true, 1, 1, 300, 300, -1, -1, -1},
      {"the same image", bilevel300, bilevel300, true, 1, 1, 300, 300, -1, -1, -1},
      {"another resolution", Request(1, 1, 100, 100), bilevel300, true, 8, 1, 300, 300, 0, 0, -1},
      {"another length resolution", Request(1, 1, 300, 200), bilevel300, true, 8, 1, 300, 300, 0, 0,
       -1},
      {"another aspect", Request(1, 1, 100, 200), bilevel300, true, 8, 1, 300, 300, 0, 0, -1},
      {"a resolution one of them leaves open", Request(1, 1, -1, -1), bilevel300, true, 1, 1, 300,
       300, -1, -1, -1},
      {"other bits", with(bilevel300, kRequestBrightness, 5), Request(8, 1, 300, 300), true, 8, 1,
       300, 300, 0, 0, -1},
      {"the bits of one of them open", Request(-1, 1, 300, 300), Request(8, 1, 300, 300), true, 8, 1,
       300, 300, -1, -1, -1},
      {"colour and grey", Request(8, 1, 200, 200), Request(8, 3, 200, 200), true, 8, 3, 200, 200, 0,
       0, -1},
      {"the brightness of one of them", with(bilevel300, kRequestBrightness, 10), bilevel300, true, 1,
       1, 300, 300, 10, -1, -1},
      {"the same brightness", with(bilevel300, kRequestBrightness, 10),
       with(bilevel300, kRequestBrightness, 10), true, 1, 1, 300, 300, 10, -1, -1},
      {"other brightness", with(bilevel300, kRequestBrightness, 10),
       with(bilevel300, kRequestBrightness, 20), true, 8, 1, 300, 300, 0, 0, -1},
      {"other contrast", with(bilevel300, kRequestContrast, 10),
       with(with(bilevel300, kRequestContrast, 30), kRequestBrightness, 7), true, 8, 1, 300, 300, 0,
       0, -1},
      {"the same drop-out", with(bilevel300, kRequestDropOutColor, 2),
       with(bilevel300, kRequestDropOutColor, 2), true, 1, 1, 300, 300, -1, -1, 2},
      {"the drop-out of one of them", bilevel300, with(bilevel300, kRequestDropOutColor, 2), true, 1,
       1, 300, 300, -1, -1, 2},
      {"other drop-outs", with(bilevel300, kRequestDropOutColor, 1),
       with(bilevel300, kRequestDropOutColor, 2), true, 8, 1, 300, 300, 0, 0, 0},
      {"no resolution", Request(1, 1, 0, 300), bilevel300, false, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImageRequestParam out = unset;
    ASSERT_EQ(D().MergeImageRequest(c.a, c.b, &out), c.merged);
    if (!c.merged) continue;
    EXPECT_EQ(out.words[kRequestBitsPerSample], c.bits);
    EXPECT_EQ(out.words[kRequestSamplesPerPixel], c.samples);
    EXPECT_EQ(out.words[kRequestXResolution], c.x);
    EXPECT_EQ(out.words[kRequestYResolution], c.y);
    EXPECT_EQ(out.words[kRequestBrightness], c.brightness);
    EXPECT_EQ(out.words[kRequestContrast], c.contrast);
    EXPECT_EQ(out.words[kRequestDropOutColor], c.dropOut);
  }
}

TEST_F(ReSamplingTest, EnhancedColourKeepsNoRequestAsItIs) {
  // The model offers enhanced colour on the feeder here, and it is on.
  M().m_Caps.enhancedColorFeeder = 1;
  SetLong(D().DocumentPlace, 2);
  D().FilterEnhancedColorFeeder.SDKTagLongC::SetLong(0, 1);
  ASSERT_NE(D().FilterEnhancedColor.GetLongValue(0), 0);
  ImageRequestParam request = Request(1, 1, 300, 300);
  request.words[kRequestBrightness] = 10;
  ImageRequestParam out;
  ResetImageRequest(&out);
  ASSERT_TRUE(D().MergeImageRequest(request, request, &out));
  EXPECT_EQ(out.words[kRequestBitsPerSample], 8);
  EXPECT_EQ(out.words[kRequestBrightness], 0);
  EXPECT_EQ(out.words[kRequestXResolution], 300);
  D().FilterEnhancedColorFeeder.SDKTagLongC::SetLong(0, 0);
  ASSERT_TRUE(D().MergeImageRequest(request, request, &out));
  EXPECT_EQ(out.words[kRequestBitsPerSample], 1);
  EXPECT_EQ(out.words[kRequestBrightness], 10);
}

TEST_F(ReSamplingTest, TheScanOfAPageServesItsRequestsAndTheApplicationAtEightBits) {
  ImageRequestParam base;
  ResetImageRequest(&base);
  ImageRequestParam out{};
  EXPECT_FALSE(D().GetHeavistImageScan(base, nullptr, &out));

  struct Case {
    const char* name;
    long bits, samples, text;
    std::vector<ImageRequestParam> requests;
    int32_t samplesOut, x, y;
  } cases[] = {
      {"a bilevel page alone", 1, 1, 0, {}, 1, 300, 300},
      {"a colour page alone", 8, 3, 0, {}, 3, 300, 300},
      {"a colour page with text enhancement", 8, 3, 1, {}, 1, 300, 300},
      {"a detector at 600 dpi", 1, 1, 0, {Request(1, 1, 600, 600)}, 1, 600, 600},
      {"a colour detector", 1, 1, 0, {Request(8, 3, 100, 100)}, 3, 300, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    D().BitsPerSample.SetLong(0, c.bits);
    D().SamplesPerPixel.SetLong(0, c.samples);
    // Text enhancement stands for automatic brightness on this model, which
    // only black and white offers: the colour case is a model that offers
    // it for colour too.
    M().m_Caps.autoBrightness[2] = c.text ? M().m_Caps.autoBrightness[0] : AutoBrightnessRecord{};
    if (D().FilterTextEnhanced.GetLongValue(0) != c.text) D().FilterTextEnhanced.SetLongValue(0, c.text);
    ASSERT_EQ(D().FilterTextEnhanced.GetLongValue(0), c.text);
    CImageRequestList list;
    for (const ImageRequestParam& r : c.requests) list.Add(&r, 1691);
    out = ImageRequestParam{};
    ASSERT_TRUE(D().GetHeavistImageScan(base, &list, &out));
    EXPECT_EQ(out.words[kRequestBitsPerSample], 8);
    EXPECT_EQ(out.words[kRequestSamplesPerPixel], c.samplesOut);
    EXPECT_EQ(out.words[kRequestXResolution], c.x);
    EXPECT_EQ(out.words[kRequestYResolution], c.y);
    EXPECT_EQ(out.words[kRequestBrightness], 0);
  }
}

// Each detector that is on takes its standard image from the page's one
// scan, whether or not its entry is in the page's list yet: the scan is at
// least as fine as the finest of them. (The other detectors' standard
// images, at 100 dpi, are never finer than a page of this model.)
TEST_F(ReSamplingTest, TheScanOfAPageServesEachDetectorThatIsOn) {
  ImageRequestParam base;
  ResetImageRequest(&base);
  D().BitsPerSample.SetLong(0, 1);
  D().SamplesPerPixel.SetLong(0, 1);
  for (SDKTagRatC* resolution : std::initializer_list<SDKTagRatC*>{&D().XResolution, &D().YResolution}) {
    resolution->ResolveIndexTags();
    for (const long window : {0L, 1L, -1L})
      SetAtWindow(window, [&] { resolution->SDKTagRatC::SetRat(0, SDKRatC(kPageDpi)); });
  }
  ASSERT_EQ(D().XResolution.GetRatValue(0).ToLong(), kPageDpi);
  struct Case {
    const char* name;
    SDKTagLongC& tag;
    int32_t dpi;
  };
  const Case cases[] = {
      {"barcodes on the front", D().BarAutoReadFront, 300},
      {"barcodes on the back", D().BarAutoReadBack, 300},
      {"direction", D().RecognizeDirection, 300},
  };
  for (const Case& c : cases) SetLong(c.tag, 0);
  const CImageRequestList none;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool on : {false, true}) {
      SetLong(c.tag, on ? 1 : 0);
      ImageRequestParam out{};
      ASSERT_TRUE(D().GetHeavistImageScan(base, &none, &out));
      EXPECT_EQ(out.words[kRequestXResolution], on ? c.dpi : kPageDpi) << (on ? "on" : "off");
      EXPECT_EQ(out.words[kRequestYResolution], on ? c.dpi : kPageDpi) << (on ? "on" : "off");
    }
    SetLong(c.tag, 0);
  }
}

TEST_F(ReSamplingTest, TheImageParametersOfAScanSetUp) {
  struct Case {
    const char* name;
    long bits, samples;
    bool textFlag;
    std::function<void(ReSamplingTest&)> set;
    int32_t recordBits, photo, comp, trueComp;  // 0: the Compression tag's
  } cases[] = {
      {"bilevel", 1, 1, false, [](ReSamplingTest&) {}, 1, 0, 1, 1},
      {"grey", 8, 1, false, [](ReSamplingTest&) {}, 8, 1, 0, 0},
      {"bilevel under deskew", 1, 1, false,
       [](ReSamplingTest& t) { SetLong(t.D().TovDeskew, 1); }, 8, 1, 0, 0},
      {"bilevel with text enhancement", 1, 1, false,
       [](ReSamplingTest& t) { TextEnhancementOn(t.D()); }, 8, 1, 0, 0},
      {"text enhancement done by the caller", 1, 1, true,
       [](ReSamplingTest& t) { TextEnhancementOn(t.D()); }, 1, 0, 1, 1},
      {"colour", 8, 3, false, [](ReSamplingTest&) {}, 8, 2, 0, 0},
      {"grey sent as JPEG", 8, 1, false,
       [](ReSamplingTest& t) {
         SetLong(t.D().TransferMode, 1);
         t.M().m_dwTransferMode = 128;
       },
       8, 1, 6, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    D().DropOutFront.SetLongValue(0, 2);
    SetLong(D().Marginmm, 5);
    c.set(*this);
    ImageParameterRecord r;
    ASSERT_EQ(Thrown([&] { D().GetImageParameter(&r, 200, 0, c.textFlag, c.samples, c.bits); }), 0);
    EXPECT_EQ(r.BitsPerSample, c.recordBits);
    EXPECT_EQ(r.UsedBitsPerSample, c.recordBits);
    EXPECT_EQ(r.TrueBitsPerSample, c.bits);
    EXPECT_EQ(r.SamplesPerPixel, c.samples);
    EXPECT_EQ(r.Photo, c.photo);
    EXPECT_EQ(r.Planar, c.samples == 3 ? 1 : D().PlanarConfiguration.GetLongValue(0));
    const int32_t tag = static_cast<int32_t>(D().Compression.GetLongValue(0));
    EXPECT_EQ(r.Comp, c.comp ? c.comp : tag);
    EXPECT_EQ(r.TrueComp, c.trueComp ? c.trueComp : tag);
    // The requested X resolution and the tag's Y resolution.
    EXPECT_EQ(r.XRes[0] / r.XRes[1], 200);
    EXPECT_EQ(r.YRes[0] / r.YRes[1], 300);
    // 5 mm at the tag's 300 dpi.
    EXPECT_EQ(r.Margin, 5 * 300 * 10 / 254);
    EXPECT_EQ(r.FrontDropOut, c.samples == 3 ? 0 : 2);
    EXPECT_EQ(r.TransferWidthSync, M().m_lTransferWidthSync);
    EXPECT_GT(r.TrueWidth, 0);
    EXPECT_GE(r.Width, r.TrueWidth);
    EXPECT_EQ(r.ScanPageWidth, r.TrueWidth);
    EXPECT_EQ(r.NegaPosi, 1);
    EXPECT_EQ(r.PresentTransferLine, 1);
    EXPECT_EQ(r.Page_Packing_Mode, 1);
    EXPECT_EQ(r.ScannerState & 0x800, 0x800u);  // the front side
    EXPECT_EQ(r.pbGammaData, &M().m_GammaSets[0]);
    EXPECT_EQ(r.lpDeskewInfo, nullptr);
  }
}

TEST_F(ReSamplingTest, TheNextSheetIsScannedForItsRequestsWhenTheBatchReSamples) {
  struct Case {
    const char* name;
    bool reSample;
    bool scanning;
    bool scans;
  } cases[] = {
      {"the batch does not re-sample", false, false, false},
      {"the batch re-samples", true, false, true},
      {"the scanner scans already", true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    M().m_ReSamplingState = {};
    M().UsedVirtualScanner = 0;
    D().AllReset(0, 0xFFFF);
    if (c.scanning) D().AllReset(kStateScanSent, 0);
    SetLong(D().RecognizeDirection, c.reSample ? 1 : 0);
    sent.clear();
    // The decision leaves the routing alone: this fixture sends straight
    // to the device, which sees the scan that serves the requests.
    EXPECT_EQ(Thrown([&] { D().ScanNextSheet(); }), 0);
    EXPECT_EQ(M().UsedVirtualScanner, 0);
    EXPECT_EQ(M().m_ReSamplingState.on, c.reSample ? 1 : 0);
    EXPECT_EQ(Count(kScan), c.scans ? 1u : 0u) << ::testing::PrintToString(Opcodes());
  }
}

TEST_F(ReSamplingTest, TheNextSheetReadsTheSideToScan) {
  // Back only (reversed simplex): the side the driver reads is the back.
  M().m_Caps.reverseScanAllowed = 1;
  SetLong(D().ReverseScanType, 1);
  ASSERT_EQ(D().TagReadPage.GetLongValue(0), 1);
  M().m_bTov_Front = 1;
  ASSERT_EQ(Thrown([&] { D().ScanNextSheet(); }), 0);
  EXPECT_EQ(M().m_bTov_Front, 0);
  SetLong(D().ReverseScanType, 0);
  ASSERT_EQ(Thrown([&] { D().ScanNextSheet(); }), 0);
  EXPECT_EQ(M().m_bTov_Front, 1);
}

}  // namespace

// A page read again from the scanner's memory becomes an image of the
// window's geometry at the request's resolution: a bilevel one holds the
// scanner's dark dots set and is marked negative, a grey one positive.
// A page object held since it was made at another resolution than the
// window's now is made again from the buffer's data, at the window's
// resolution, and waits to be written into the buffer; nothing is done
// while the batch re-samples (the page is read again anyway), without a
// held page, or when the resolutions agree.
TEST_F(ReSamplingTest, AHeldPageOfAnotherResolutionIsMadeAgain) {
  constexpr int32_t kWidth = 40, kLines = 30;
  struct Case {
    const char* name;
    bool resampling, held;
    int32_t objectDpi;
    bool rebuilt;
  } cases[] = {
      {"another resolution", false, true, 100, true},
      {"the window's resolution", false, true, 300, false},
      {"re-sampling", true, true, 100, false},
      {"nothing held", false, false, 100, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CScanDataBuffer& front = *M().m_pPageFrontImageBuffer;
    front.Reset();
    DriverMembersC::WindowImageRecord& window = M().m_FrontWindowImage;
    window.pixelWidth = kWidth;
    window.bitsPerPixel = 8;
    window.composition = 2;
    window.lineBytes = kWidth;
    const std::vector<uint8_t> lines(size_t(kWidth) * kLines, 0xC0);
    front.Write(lines.data(), uint32_t(lines.size()));
    front.SetPointer(0);
    front.Fields().bHeldPage = c.held ? 1 : 0;
    auto object = std::make_unique<CImageInfo>();
    object->CreateImage(10, 10, 8, 1, kLineInterleaved);
    object->SetResolution(c.objectDpi, c.objectDpi);
    CImageInfo* const old = object.get();
    front.AttachImage(std::move(object));
    M().m_ReSamplingState = {};
    if (c.resampling) M().m_ReSamplingState.decided = M().m_ReSamplingState.on = 1;
    M().m_bCurrentSideFront = 1;
    bool rebuilt = !c.rebuilt;
    ASSERT_EQ(Thrown([&] { rebuilt = D().RebuildPageIfResolutionChanged(); }), 0);
    EXPECT_EQ(rebuilt, c.rebuilt);
    const CImageInfo* now = front.AttachedImage<CImageInfo>();
    ASSERT_NE(now, nullptr);
    if (c.rebuilt) {
      EXPECT_NE(now, old);
      EXPECT_EQ(now->XResolution(), 300);
      EXPECT_EQ(now->YResolution(), 300);
      EXPECT_EQ(front.Fields().bPendingObject, 1);
    } else {
      EXPECT_EQ(now, old);
      EXPECT_EQ(front.Fields().bPendingObject, 0);
    }
    front.Reset();
  }
  M().m_ReSamplingState = {};
}

TEST_F(ReSamplingTest, AReScannedPageBecomesAnImageOfItsWindow) {
  struct Case {
    int32_t bits, width, lineBytes;
    bool negative;
  };
  for (const Case& c : {Case{1, 20, 3, true}, Case{8, 5, 5, false}}) {
    SCOPED_TRACE(c.bits);
    DriverMembersC::WindowImageRecord& window = M().m_FrontWindowImage;
    const DriverMembersC::WindowImageRecord kept = window, keptBack = M().m_BackWindowImage;
    window.pixelWidth = c.width;
    window.bitsPerPixel = c.bits;
    window.composition = c.bits == 1 ? 0 : 2;
    window.lineBytes = c.lineBytes;
    M().m_BackWindowImage = window;
    std::vector<uint8_t> data(size_t(c.lineBytes) * 4);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 37 + 1);
    CScanDataBuffer buffer;
    buffer.Write(data.data(), uint32_t(data.size()));
    const ImageRequestParam request = Request(c.bits, 1, 300, 300);
    const std::unique_ptr<CImageInfo> image = D().ReceivedImage(&buffer, &request);
    window = kept;
    M().m_BackWindowImage = keptBack;
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Width(), c.width);
    EXPECT_EQ(image->Height(), 4);
    EXPECT_EQ(image->Bps(), c.bits);
    EXPECT_EQ(image->XResolution(), 300);
    EXPECT_EQ(image->Polarity(), c.negative);
    for (int32_t y = 0; y < 4; ++y)
      EXPECT_EQ(0, std::memcmp(image->GetPtr() + size_t(y) * size_t(image->Sync()), data.data() + size_t(y) * c.lineBytes,
                               size_t(c.lineBytes)))
          << "line " << y;
  }
}
