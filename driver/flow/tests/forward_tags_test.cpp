// The image parameters posted before a page's data: the seven image tags
// in their order, then the ForwardTags record for the filter thread.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "TovClassLib/ImageInfo.h"
#include "core/DriverCommonTypes.h"
#include "core/ScanDataBuffer.h"
#include "core/GammaRecord.h"
#include "flow/ForwardSizes.h"
#include "kit/pixerr.h"
#include "model/ModelInquiry.h"
#include "model/RuvaDriver.h"

namespace {

class ForwardTagsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ForgetModelInquiry();
    driver_ = std::make_unique<RuvaDriverC>();
    driver_->NewDriver();
    bypass_ = std::make_unique<BypassScope>(driver_.get());
    // The page geometry asks the scanner's area: the simulated connection
    // answers it, without the virtual scanner library.
    driver_->Device().Open("None");
    driver_->Members()->UsedVirtualScanner = 0;
    RuvaDriverC& d = *driver_;
    d.TagAutoSize.SDKTagLongC::SetLong(0, 0);
    d.Marginmm.SDKTagLongC::SetLong(0, 0);
    d.TransferMode.SDKTagLongC::SetLong(0, 0);
    d.FilterTextEnhanced.SDKTagLongC::SetLong(0, 0);
    d.TovDeskew.SDKTagLongC::SetLong(0, 0);
    SetMode(1, 8);
    d.XResolution.SDKTagRatC::SetRat(0, SDKRatC(300));
    d.YResolution.SDKTagRatC::SetRat(0, SDKRatC(300));
    d.XPositionInch.SDKTagRatC::SetRat(0, SDKRatC(0));
    d.YPositionInch.SDKTagRatC::SetRat(0, SDKRatC(0));
    SetArea(1001, 3300);
  }
  void TearDown() override {
    bypass_.reset();
    driver_.reset();
    ForgetModelInquiry();
  }
  void SetMode(long samples, long bits) {
    driver_->SamplesPerPixel.SetLong(0, samples);
    driver_->BitsPerSample.SetLong(0, bits);
  }
  // The page's area in dots at 300 dpi.
  void SetArea(long width, long length) {
    driver_->ImageWidthInch.SDKTagRatC::SetRat(0, SDKRatC(width, 300));
    driver_->ImageLengthInch.SDKTagRatC::SetRat(0, SDKRatC(length, 300));
  }

  struct Posted {
    std::vector<std::pair<uint16_t, long>> tags;  // the image tags
    std::vector<std::pair<uint16_t, SDKRatC>> rationals;  // the resolutions
    std::unique_ptr<ForwardTags, void (*)(ForwardTags*)> record{nullptr, DeleteForwardTags};
  };
  Posted Forward() {
    EXPECT_EQ(driver_->ScanForwardTagsProc(), 0);
    Posted p;
    while (SDKMsgPtr msg = driver_->Members()->m_qScan.Get(0)) {
      if (msg->Kind() == SDKMsgKind::TagRat) {
        EXPECT_EQ(p.record, nullptr) << "the resolutions come ahead of the record";
        auto* rational = static_cast<SDKMsgTagRatC*>(msg.get());
        p.rationals.emplace_back(rational->m_nTag, rational->m_Value);
        continue;
      }
      EXPECT_EQ(msg->Kind(), SDKMsgKind::TagLong);
      auto* tag = static_cast<SDKMsgTagLongC*>(msg.get());
      if (tag->m_nTag == kTagPointerRecord) {
        EXPECT_EQ(p.record, nullptr);
        p.record.reset(reinterpret_cast<ForwardTags*>(tag->m_lValue));
      } else {
        p.tags.emplace_back(tag->m_nTag, tag->m_lValue);
      }
    }
    return p;
  }

  std::unique_ptr<RuvaDriverC> driver_;
  std::unique_ptr<BypassScope> bypass_;
};

TEST_F(ForwardTagsTest, TheImageTagsAndTheRecordFollowInTheirOrder) {
  const Posted p = Forward();
  const long compression = driver_->Compression.GetLongValue(0);
  const long planar = driver_->PlanarConfiguration.GetLongValue(0);
  EXPECT_EQ(p.tags, (std::vector<std::pair<uint16_t, long>>{
                        {258, 8}, {277, 1}, {259, compression}, {262, 1}, {284, planar},
                        {256, 1004}, {257, 3300}}));
  // The page's resolutions, which the filter thread's steps read.
  EXPECT_EQ(p.rationals, (std::vector<std::pair<uint16_t, SDKRatC>>{{282, SDKRatC(300)}, {283, SDKRatC(300)}}));
  ASSERT_NE(p.record, nullptr);
  const ForwardTags& r = *p.record;
  EXPECT_EQ(r.version, 1);
  // The width goes out in whole 32-bit words; the true width is the page's.
  EXPECT_EQ(r.lImageWidth, 1004);
  EXPECT_EQ(r.lTrueImageWidth, 1001);
  EXPECT_EQ(r.lImageLength, 3300);
  EXPECT_EQ(r.lTransferWidthSync, 1004);
  EXPECT_EQ(driver_->Members()->m_lTransferWidthSync, 1004);
  EXPECT_EQ(r.lImaneNegaPosiPolarity, 1);
  EXPECT_EQ(r.lBorderMode, 3);
  EXPECT_EQ(r.lPagePackingMode, 1);
  EXPECT_EQ(r.ratImageWidthPercentage[0], 1);
  EXPECT_EQ(r.ratImageWidthPercentage[1], 1);
  // The front side, as the page flow starts.
  EXPECT_NE(r.lScannerState & 0x800, 0u);
  EXPECT_NE(r.lScannerState & 0x4000000, 0u) << "the virtual scanner emphasises the edges, not the filter thread";
  EXPECT_EQ(r.lpDeskewInfo, nullptr);
}

// The device shades its pages and applies their gamma: the record says so
// and carries no gamma of its own. Where the device leaves the gamma to the
// host, the page takes the side's gamma record.
TEST_F(ForwardTagsTest, TheGammaRecordGoesOnlyWhereTheDeviceLeavesTheGamma) {
  RuvaDriverC& d = *driver_;
  d.Members()->m_bGammaFlag = 0;
  d.GammaGrayFront.SetCount(256);
  for (int i = 0; i < 256; ++i) d.GammaGrayFront.SDKTagLongC::SetLong(i, 255 - i);
  SendGammaData(d);
  Posted p = Forward();
  ASSERT_NE(p.record, nullptr);
  EXPECT_EQ(p.record->lScannerState & 0x3000000u, 0x3000000u) << "shading and gamma off";
  EXPECT_EQ(p.record->lGammaDataPointer, nullptr);
  d.Members()->m_ProcessingFlags[25] = 0;
  p = Forward();
  ASSERT_NE(p.record, nullptr);
  EXPECT_EQ(p.record->lScannerState & 0x3000000u, 0x1000000u);
  std::unique_ptr<const uint8_t[]> gamma(static_cast<const uint8_t*>(p.record->lGammaDataPointer));
  ASSERT_NE(gamma, nullptr);
  const auto* tables = reinterpret_cast<const uint8_t* const*>(gamma.get());
  EXPECT_EQ(tables[1][10], 245);
}

TEST_F(ForwardTagsTest, CompressionFollowsTheTransferMode) {
  struct Case {
    long samples, bits, transferMode;
    long compression;  // posted; 0: the Compression tag's
  };
  const Case cases[] = {{1, 1, 1, 1}, {1, 8, 1, 6}, {1, 8, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits * 10 + c.transferMode);
    SetMode(c.samples, c.bits);
    driver_->TransferMode.SDKTagLongC::SetLong(0, c.transferMode);
    const long tag = driver_->Compression.GetLongValue(0);
    const Posted p = Forward();
    ASSERT_NE(p.record, nullptr);
    EXPECT_EQ(p.record->lCompression, c.compression ? c.compression : tag);
    EXPECT_EQ(p.tags[2], (std::pair<uint16_t, long>{259, c.compression ? c.compression : tag}));
    EXPECT_EQ(p.record->lTrueComp, tag);
  }
}

// The filters read the enhancement's brightness as the tag holds it and
// its contrast in the scanner's seven steps.
TEST_F(ForwardTagsTest, TextEnhancementLevelsGoToTheFiltersInTheirScales) {
  RuvaDriverC& d = *driver_;
  struct Case {
    long brightness, contrast;
    int32_t contrastLevel;
  };
  for (const Case& c : {Case{128, 128, 4}, Case{60, 1, 1}, Case{200, 255, 7}, Case{90, 170, 5}}) {
    SCOPED_TRACE(c.contrast);
    d.SetLongForWindowsRaw(d.TextEnhanceBrightness, 0, c.brightness);
    d.SetLongForWindowsRaw(d.TextEnhanceContrast, 0, c.contrast);
    const Posted p = Forward();
    ASSERT_NE(p.record, nullptr);
    EXPECT_EQ(p.record->lTextEnhancedBrightness, c.brightness);
    EXPECT_EQ(p.record->lTextEnhancedContrast, c.contrastLevel);
  }
}

// Each image-enhancement switch reaches the filter step it drives through
// the page's record: the flag or the field that step reads is set with the
// switch on and clear with it off.
TEST_F(ForwardTagsTest, EachEnhancementSwitchReachesTheFieldItsFilterStepReads) {
  RuvaDriverC& d = *driver_;
  using Field = int64_t (*)(const ForwardTags&);
  struct Row {
    const char* name;
    SDKTagLongC& tag;
    long on;
    Field field;
    int64_t whenOn;
  };
  const Row rows[] = {
      // The clip, size and skew steps.
      {"TovDeskew", d.TovDeskew, 1, [](const ForwardTags& r) -> int64_t { return r.lScannerState & 0x1; }, 0x1},
      {"Margin", d.Margin, 1, [](const ForwardTags& r) -> int64_t { return r.lScannerState & 0x100; }, 0x100},
      // FltBinFilter and FltIsolateErase.
      {"TagNotchErase", d.TagNotchErase, 1, [](const ForwardTags& r) -> int64_t { return r.lScannerState & 0x200; },
       0x200},
      {"TagGomiErase", d.TagGomiErase, 1, [](const ForwardTags& r) -> int64_t { return r.lScannerState & 0x400; },
       0x400},
      {"FilterIncreaseThinLine", d.FilterIncreaseThinLine, 1,
       [](const ForwardTags& r) -> int64_t { return r.lScannerState2 & 0x4; }, 0x4},
      // FltMedian.
      {"MedianFilter", d.MedianFilter, 1, [](const ForwardTags& r) -> int64_t { return r.lScannerState & 0x20000; },
       0x20000},
      // FltDeskewRotate takes a spread's halves.
      {"TagSpreadSize", d.TagSpreadSize, 1, [](const ForwardTags& r) -> int64_t { return r.lScannerState & 0x800000; },
       0x800000},
      // FltDeleteHole.
      {"TagDeleteHole", d.TagDeleteHole, 1, [](const ForwardTags& r) -> int64_t { return r.lScannerState2 & 0x10; },
       0x10},
      // FltEdge, with the intensity chosen.
      {"EdgeEmphasis", d.EdgeEmphasis, 1,
       [](const ForwardTags& r) -> int64_t { return r.lFilterEdgeEmphasisIntensity; }, 3},
      // The drop-out colour of a grey page's front.
      {"DropOut", d.DropOut, 2, [](const ForwardTags& r) -> int64_t { return r.lFrontDropOut; }, 2},
      // The colour emphasis of a grey page (the model offers red).
      {"ColorEmphasis", d.ColorEmphasis, 1, [](const ForwardTags& r) -> int64_t { return r.lColorEnhance; }, 1},
      // The clip step's crop of the page.
      {"CropDetect", d.CropDetect, 2, [](const ForwardTags& r) -> int64_t { return r.lFilterCropDetect; }, 2},
      // The direction is recognised by the page flow on an image read for
      // it, and the page turned by lImageRotate: the skew step's own
      // recognition (bit 29) would recognise it again and turn it twice.
      {"RecognizeDirection", d.RecognizeDirection, 1,
       [](const ForwardTags& r) -> int64_t { return r.lScannerState & 0x20000000; }, 0},
  };
  d.SetLongForWindowsRaw(d.EdgeEmphasisIntensity, 0, 3);
  for (const Row& row : rows) d.SetLongForWindowsRaw(row.tag, 0, 0);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (const bool on : {true, false}) {
      d.SetLongForWindowsRaw(row.tag, 0, on ? row.on : 0);
      const Posted p = Forward();
      ASSERT_NE(p.record, nullptr);
      EXPECT_EQ(row.field(*p.record), on ? row.whenOn : 0) << (on ? "on" : "off");
    }
  }
}

TEST_F(ForwardTagsTest, AColourPageIsChunkyRgbWithoutDropOut) {
  SetMode(3, 8);
  // A colour page keeps its colours whatever a grey page would drop or
  // emphasise.
  driver_->SetLongForWindowsRaw(driver_->DropOut, 0, 2);
  driver_->SetLongForWindowsRaw(driver_->ColorEmphasis, 0, 1);
  const Posted p = Forward();
  ASSERT_NE(p.record, nullptr);
  EXPECT_EQ(p.record->lPhotometricInterpretation, 2);
  EXPECT_EQ(p.record->lPlanarConfiguration, 1);
  EXPECT_EQ(p.record->lSamplesPerPixel, 3);
  EXPECT_EQ(p.record->lFrontDropOut, 0);
  EXPECT_EQ(p.record->lColorEnhance, 0);
  // One sample line: the filter thread takes a colour line as three.
  EXPECT_EQ(p.record->lTransferWidthSync, 1004);
}

TEST_F(ForwardTagsTest, SizesAboveTheTagLimitAreHeldThere) {
  // A window larger than the image tags can carry.
  DriverMembersC& m = *driver_->Members();
  m.m_FrontWindowImage.pixelWidth = 70000;
  m.m_FrontWindowImage.pixelLength = 90000;
  const Posted p = Forward();
  ASSERT_NE(p.record, nullptr);
  EXPECT_EQ(p.record->lImageWidth, 65500);
  EXPECT_EQ(p.record->lImageLength, 65500);
  EXPECT_EQ(p.tags[5].second, 65500);
  EXPECT_EQ(p.tags[6].second, 65500);
  ForwardTags wide;
  for (int32_t* v : {&wide.lTrueImageWidth, &wide.lTrueImageLength, &wide.lAddScaleWidth,
                     &wide.lAddScaleLength, &wide.lScanPageWidth, &wide.lScanPageLength})
    *v = 65501;
  wide.lMargin = 70000;
  LimitForwardSizes(&wide);
  for (int32_t v : {wide.lTrueImageWidth, wide.lTrueImageLength, wide.lAddScaleWidth,
                    wide.lAddScaleLength, wide.lScanPageWidth, wide.lScanPageLength})
    EXPECT_EQ(v, 65500);
  EXPECT_EQ(wide.lMargin, 70000) << "only the sizes are limited";
}

TEST_F(ForwardTagsTest, ThePageAfterAPatchSheetCarriesThePatchSheetsRecord) {
  RuvaDriverC& d = *driver_;
  DriverMembersC& m = *d.Members();
  d.PatchcodeEnable.SDKTagLongC::SetLong(0, 1);
  m.m_bPatchSheet = 1;
  m.m_PatchCode.code = 10;
  const Posted sheet = Forward();
  ASSERT_NE(sheet.record, nullptr);
  EXPECT_EQ(m.m_bForwardTagsSaved, 1);
  m.m_PatchCode = {};
  SetArea(2000, 1000);
  const Posted next = Forward();
  ASSERT_NE(next.record, nullptr);
  EXPECT_EQ(next.record->lTrueImageWidth, 1001);
  EXPECT_EQ(next.record->lImageLength, 3300);
  EXPECT_EQ(m.m_bForwardTagsSaved, 0);
  // And the page after that one is its own again.
  const Posted third = Forward();
  ASSERT_NE(third.record, nullptr);
  EXPECT_EQ(third.record->lTrueImageWidth, 2000);
}

TEST_F(ForwardTagsTest, PreciseDeskewCornersTravelAsACopy) {
  DriverMembersC& m = *driver_->Members();
  m.m_DeskewInfo[0].isPrecise = 1;
  m.m_DeskewInfo[0].corners.rightBottom = {900, 1200};
  const Posted p = Forward();
  ASSERT_NE(p.record, nullptr);
  ASSERT_NE(p.record->lpDeskewInfo, nullptr);
  EXPECT_NE(p.record->lpDeskewInfo, &m.m_DeskewInfo[0]);
  EXPECT_EQ(p.record->lpDeskewInfo->corners.rightBottom.x, 900);
  EXPECT_EQ(p.record->lpDeskewInfo->corners.kind, 3);
}


// A page the scan thread filtered already (a spread joined from its two
// sides) goes out at its own geometry, with six image tags and no record:
// the filter thread leaves it alone. While its page type is still open the
// tags' geometry stands.
TEST_F(ForwardTagsTest, AFilteredPageGoesOutAsItIsWithoutARecord) {
  RuvaDriverC& d = *driver_;
  CScanDataBuffer& front = *d.Members()->m_pPageFrontImageBuffer;
  struct Case {
    const char* name;
    bool image;
    long detectPageType;
    bool ownGeometry;
  };
  const Case cases[] = {
      {"filtered page", true, 0, true},
      {"page type still open", true, 1, false},
      {"no page object", false, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    d.DetectPageType.SDKTagLongC::SetLong(0, c.detectPageType);
    ASSERT_EQ(d.DetectPageType.GetLongValue(0), c.detectPageType);
    const uint8_t byte = 0;
    front.Reset();
    front.Write(&byte, 1);
    if (c.image) {
      auto image = std::make_unique<CImageInfo>();
      image->CreateImage(1234, 567, 8, 3, kLineInterleaved);
      front.AttachImage(std::move(image));
    }
    front.Fields().bHeldPage = front.Fields().bPendingObject = front.Fields().bFiltered = 1;
    if (!c.image) {
      int thrown = 0;
      try {
        d.ScanForwardTagsProc();
      } catch (int code) {
        thrown = code;
      }
      EXPECT_EQ(thrown, PIX_ERR_SOFTWARE);
      continue;
    }
    const Posted p = Forward();
    EXPECT_EQ(p.record, nullptr) << "the filter thread gets no record";
    EXPECT_TRUE(p.rationals.empty());
    const long width = c.ownGeometry ? 1234 : d.ImageWidth.GetLongValue(0);
    const long length = c.ownGeometry ? 567 : d.ImageLength.GetLongValue(0);
    const long bits = c.ownGeometry ? 8 : d.BitsPerSample.GetLongValue(0);
    const long samples = c.ownGeometry ? 3 : d.SamplesPerPixel.GetLongValue(0);
    // The tags and the object disagree, so that either source shows.
    ASSERT_NE(d.ImageWidth.GetLongValue(0), 1234);
    ASSERT_NE(d.SamplesPerPixel.GetLongValue(0), 3);
    const long photometric = d.SamplesPerPixel.GetLongValue(0) == 1 ? 1 : 2;
    EXPECT_EQ(p.tags, (std::vector<std::pair<uint16_t, long>>{
                          {256, width}, {257, length}, {258, bits}, {277, samples}, {284, 1}, {262, photometric}}));
    EXPECT_EQ(d.Members()->m_lTransferWidthSync, front.AttachedImage<CImageInfo>()->LineBytes());
  }
  d.DetectPageType.SDKTagLongC::SetLong(0, 0);
  front.Reset();
}


// A window that the automatic colour decision does not send: its seven
// image tags go out, the filter thread gets no record.
TEST_F(ForwardTagsTest, AWindowWhosePageTypeIsOpenPostsItsTagsWithoutTheRecord) {
  RuvaDriverC& d = *driver_;
  d.BarcodeEnable.SDKTagLongC::SetLong(0, 1);
  d.BarAutoReadFront.SDKTagLongC::SetLong(0, 1);
  for (const long detect : {0L, 1L}) {
    SCOPED_TRACE(detect);
    d.DetectPageType.SDKTagLongC::SetLong(0, detect);
    ASSERT_EQ(d.IsPageTypePending(), detect != 0);
    const Posted p = Forward();
    EXPECT_EQ(p.record == nullptr, detect != 0);
    const long compression = d.Compression.GetLongValue(0);
    const long planar = d.PlanarConfiguration.GetLongValue(0);
    EXPECT_EQ(p.tags, (std::vector<std::pair<uint16_t, long>>{
                          {258, 8}, {277, 1}, {259, compression}, {262, 1}, {284, planar},
                          {256, 1004}, {257, 3300}}));
  }
  d.DetectPageType.SDKTagLongC::SetLong(0, 0);
}

}  // namespace
