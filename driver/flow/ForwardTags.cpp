// The page's image parameters, posted before its data: the image tags the
// application reads and, for the driver's filter thread, the ForwardTags
// record with what the filter pipeline needs beyond them.
#include "flow/ForwardSizes.h"

#include <algorithm>
#include <memory>
#include <new>

#include "TovClassLib/ImageInfo.h"
#include "core/GammaRecord.h"
#include "core/SDK_DRIVERC.h"
#include "core/ScanDataBuffer.h"
#include "core/ScopeExit.h"
#include "core/TraceLog.h"
#include "flow/PageGeometry.h"
#include "flow/ScanHookFrame.h"
#include "kit/pixerr.h"
#include "model/CommandBlock.h"
#include "model/ModelInquiry.h"
#include "model/RuvaDriver.h"

namespace {

constexpr const char* kSourceForwardTags = "RuvaScanForwardTags";
// The ISIS image tags, in the order they are posted.
constexpr uint16_t kTagImageWidth = 256, kTagImageLength = 257, kTagBitsPerSample = 258,
                   kTagCompression = 259, kTagPhotometric = 262, kTagSamplesPerPixel = 277,
                   kTagPlanarConfiguration = 284, kTagXResolution = 282, kTagYResolution = 283;
constexpr int32_t kForwardSizeLimit = 65500;
constexpr int kRequestKindForward = 6;
constexpr int32_t kBorderModeForwarded = 3;
constexpr int32_t kPagePackingMode = 1;
constexpr long kCompressionJpeg = 6, kCompressionNone = 1;
// The device's transfer-mode word while it sends its pages as JPEG.
constexpr uint32_t kTransferModeJpegWord = 128;

// The scanner-state word's bits.
enum : uint32_t {
  kStateDeskew = 0x1,
  kStateScannerDeskew = 0x2,
  kStateAutoSize = 0x8,
  kStatePreScan = 0x10,
  kStateReadPage4 = 0x20,
  kStateContrastAuto = 0x40,
  kStateBrightnessAuto = 0x80,
  kStateMargin = 0x100,
  kStateNotchErase = 0x200,
  kStateGomiErase = 0x400,
  kStateFront = 0x800,
  kStateErrorDiffusion = 0x1000,
  kStateGamma = 0x2000,
  kStateMedian = 0x20000,
  kStateTextEnhanced = 0x40000,
  kStateEnhancedColor = 0x200000,
  kStateRotationPage = 0x400000,
  kStateSpread = 0x800000,
  kStateBarcode = 0x10000000,
  kStatePatchSeparation = 0x80000000,
  // The member block's processing-off bytes 24 to 27 (the device shades,
  // the device applies gamma, two more) as state bits 24 to 27.
  kStateFirstProcessingOff = 24,
  kStateProcessingOffBytes = 4,
  kProcessingGammaOff = 25,
};
enum : uint32_t {
  kState2ReadPage4 = 0x01,
  kState2PreScan = 0x02,
  kState2ThinLine = 0x04,
  kState2DeleteHole = 0x10,
  kState2BlankSkip = 0x20,
  kState2DeskewByCorners = 0x40,
};

int32_t Clamp32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// The side's window leaves this much around the page for deskew; the
// territory the data are announced with keeps the same room.
constexpr long kDeskewMarginMm = 10;
constexpr long kMaxWidthQueryResolution = 600;
// Window positions go to the scanner in 1/1200 inch.
constexpr int64_t kWindowUnits = 1200;

// A page's two territories at the page's resolution for one side: the
// output raster (plain) and the area with the scan's own margin around it
// (margined), which is what the side's window frames.
struct SideTerritory {
  ImageTerritoryRecord plain, margined;
};

SideTerritory SideTerritoryAt(RuvaDriverC& d, bool back, long resolution) {
  SideTerritory t;
  ScanExtentRecord extent;
  d.GetScanExtent(&extent, resolution);
  // Each computation writes its common width back into the extent.
  ScanExtentRecord forMargin = extent;
  d.ImageTerritory(&t.plain, &extent, back, resolution);
  // The margin the side's window was framed with: room for deskew, or
  // around a page whose size the scanner measured the Margin switch's
  // millimetre.
  long margin = 0;
  if (d.TovDeskew.GetLongValue(0) != 0)
    margin = kDeskewMarginMm;
  else if (d.TagAutoSize.GetLongValue(0) != 0 && d.Members()->m_ScanArea[back ? 1 : 0].bSizeNotice)
    margin = d.Margin.GetLongValue(0);
  d.ImageTerritoryPLUS_Margin(&t.margined, &forMargin, margin, back, resolution, 0);
  return t;
}

// The turn the filter thread gives the page: the one that sets its text
// upright while the direction is recognised, else the scan orientation's.
int32_t ImageRotateOf(SDK_DRIVERC& d) {
  return d.RecognizeDirection.GetLongValue(0) != 0
             ? d.GetDirectionAngle(nullptr, true)
             : static_cast<int32_t>(d.TovScanOrientation.GetLongValue(0) * 90 - 90);
}

}  // namespace

void LimitForwardSizes(ForwardTags* record) {
  for (int32_t* size : {&record->lImageWidth, &record->lImageLength, &record->lTrueImageWidth,
                        &record->lTrueImageLength, &record->lScanPageWidth,
                        &record->lScanPageLength, &record->lAddScaleWidth,
                        &record->lAddScaleLength})
    *size = std::min(*size, kForwardSizeLimit);
}

long SDK_DRIVERC::PhotometricFor(long samples, long bits, bool whiteIsZero) {
  if (samples == 0) samples = SamplesPerPixel.GetLongValue(0);
  if (bits == 0) bits = BitsPerSample.GetLongValue(0);
  if (samples != 1) return 2;
  return (bits != 1 || !whiteIsZero) ? 1 : 0;
}

void SDK_DRIVERC::SetScannerStateWords(uint32_t* state, uint32_t* state2, int requestKind,
                                       bool textEnhanced) {
  const bool deskew = TovDeskew.GetLongValue(0) != 0;
  const bool textOn = FilterTextEnhanced.GetLongValue(0) != 0;
  uint32_t s = 0;
  if (deskew) s |= kStateDeskew | kStateScannerDeskew;
  if (TagAutoSize.GetLongValue(0) != 0 && TagAutoSizeMedthod.GetLongValue(0) == 1 &&
      (requestKind != kRequestKindForward || (deskew && TagAutoSizeOption.GetLongValue(0) == 0)))
    s |= kStateAutoSize;
  if (TagPreScan.GetLongValue(0) != 0) s |= kStatePreScan;
  if (TagReadPage.GetLongValue(0) & 0x04) s |= kStateReadPage4;
  if (ContrastAuto.GetLongValue(0) != 0) s |= kStateContrastAuto;
  if (m_pMembers->m_Caps.sendAe && BrightnessAuto.GetLongValue(0) != 0) s |= kStateBrightnessAuto;
  if (Margin.GetLongValue(0) != 0) s |= kStateMargin;
  if (TagNotchErase.GetLongValue(0) != 0) s |= kStateNotchErase;
  if (TagGomiErase.GetLongValue(0) != 0) s |= kStateGomiErase;
  const bool front = CurrentSideIsFront();
  if (front) s |= kStateFront;
  if (m_pMembers->m_nPageBitsPerSample == 1 && Dither.IsErrorDiffusion() && (textEnhanced || !textOn))
    s |= kStateErrorDiffusion;
  if (Gamma.GetLongValue(0) != 0) s |= kStateGamma;
  if (MedianFilter.GetLongValue(0) != 0) s |= kStateMedian;
  if (!textEnhanced && textOn) s |= kStateTextEnhanced;
  if (FilterEnhancedColorInternal.GetLongValue(0) != 0) s |= kStateEnhancedColor;
  if (TagRotationPage.GetLongValue(0) != 0) s |= kStateRotationPage;
  if (TagSpreadSize.GetLongValue(0) != 0) s |= kStateSpread;
  if (front && PatchcodeEnable.GetLongValue(0) == 1 && DetectJobSep.GetLongValue(0) != 0)
    s |= kStatePatchSeparation;
  // On this model the device shades, applies the gamma and emphasises the
  // edges (bytes 24 to 26 on by default): the filter thread's own steps
  // would do each twice.
  for (uint32_t bit = kStateFirstProcessingOff; bit < kStateFirstProcessingOff + kStateProcessingOffBytes; ++bit)
    if (m_pMembers->m_ProcessingFlags[bit] != 0) s |= 1u << bit;
  uint32_t s2 = 0;
  if (TagReadPage.GetLongValue(0) & 0x04) s2 |= kState2ReadPage4;
  if (TagPreScan.GetLongValue(0) != 0) s2 |= kState2PreScan;
  if (FilterIncreaseThinLine.GetLongValue(0) != 0) s2 |= kState2ThinLine;
  if (TagDeleteHole.GetLongValue(0) != 0) s2 |= kState2DeleteHole;
  if (TagBlankSkipMode.GetLongValue(0) == 1 && TagBlankSkip.GetLongValue(0) != 0)
    s2 |= kState2BlankSkip;
  // The filter turns the page upright by the scanner's corners. A spread's
  // two halves are one page to the scanner, whose corners are the whole
  // sheet's: each half keeps the slant measured on itself.
  if (deskew && m_pMembers->m_bDeskewFilter != 0 && TagSpreadSize.GetLongValue(0) == 0)
    s2 |= kState2DeskewByCorners;
  if (state) *state = s;
  if (state2) *state2 = s2;
}

int SDK_DRIVERC::ScanForwardTagsProc() { ThrowTraced(__FILE__, __LINE__, PIX_ERR_NOTSUPPORTED); }

namespace {

// The page's image tags, in the order the application reads them.
void PostImageTags(RuvaDriverC& d, const ForwardTags& record) {
  SDKQueueC* queue = d.PageQueue();
  d.PutLongTag(queue, kTagBitsPerSample, record.lBitsPerSample);
  d.PutLongTag(queue, kTagSamplesPerPixel, record.lSamplesPerPixel);
  d.PutLongTag(queue, kTagCompression, record.lCompression);
  d.PutLongTag(queue, kTagPhotometric, record.lPhotometricInterpretation);
  d.PutLongTag(queue, kTagPlanarConfiguration, record.lPlanarConfiguration);
  d.PutLongTag(queue, kTagImageWidth, record.lImageWidth);
  d.PutLongTag(queue, kTagImageLength, record.lImageLength);
}

}  // namespace

void RuvaDriverC::PostForwardTags(std::unique_ptr<ForwardTags> record) {
  SDKQueueC* queue = PageQueue();
  PostImageTags(*this, *record);
  // The page's resolutions go with it: the steps that measure the page (the
  // direction of its text, its holes, its size) read them from its record.
  QueuePutBuffer(queue, std::make_unique<SDKMsgTagRatC>(kTagXResolution, XResolution.GetRatValue(0)));
  QueuePutBuffer(queue, std::make_unique<SDKMsgTagRatC>(kTagYResolution, YResolution.GetRatValue(0)));
  ForwardTags* raw = record.get();
  auto tag = std::make_unique<SDKMsgTagLongC>(kTagPointerRecord, reinterpret_cast<long>(raw));
  // From the put on the filter thread owns the record.
  record.release();
  OnFailure freeRecord([this, raw] {
    delete[] static_cast<const uint8_t*>(raw->lGammaDataPointer);
    ReleaseBarcodeRequest(raw->lDetectBarcodeInfo);
    DeleteForwardTags(raw);
  });
  QueuePutBuffer(queue, std::move(tag));
}

int RuvaDriverC::ScanForwardTagsProc() {
  DriverMembersC& m = *m_pMembers;
  WriteTrace("ScanForwardTags Start");
  std::unique_ptr<ForwardTags> record(new (std::nothrow) ForwardTags);
  if (!record) ThrowTraced(kSourceForwardTags, 44, PIX_ERR_NOMEM);

  // The page after a patch sheet carries the patch sheet's record.
  if (PatchcodeEnable.GetLongValue(0) == 1 && m.m_bPatchSheet && m.m_bForwardTagsSaved) {
    *record = m.m_SavedForwardTags;
    m.m_SavedForwardTags = ForwardTags{};
    m.m_bForwardTagsSaved = 0;
    LimitForwardSizes(record.get());
    PostForwardTags(std::move(record));
    WriteTrace("ScanForwardTags End");
    return 0;
  }

  ForwardTags& r = *record;
  // A page that was filtered already goes out as it is.
  CScanDataBuffer* buffer = CurrentPageBuffer();
  if (buffer && buffer->Fields().bPendingObject && buffer->Fields().bFiltered) {
    // What the tags say of the page, until its object says otherwise.
    r.lBitsPerSample = static_cast<int32_t>(BitsPerSample.GetLongValue(0));
    r.lSamplesPerPixel = static_cast<int32_t>(SamplesPerPixel.GetLongValue(0));
    r.lCompression = static_cast<int32_t>(Compression.GetLongValue(0));
    r.lPhotometricInterpretation = static_cast<int32_t>(PhotometricFor(0, 0, true));
    CImageInfo* image = buffer->AttachedImage<CImageInfo>();
    if (image && image->Bps() == 1) image->SetNegative(r.lPhotometricInterpretation == 1);
    r.lPlanarConfiguration = static_cast<int32_t>(PlanarConfiguration.GetLongValue(0));
    r.lImageWidth = static_cast<int32_t>(ImageWidth.GetLongValue(0));
    r.lImageLength = static_cast<int32_t>(ImageLength.GetLongValue(0));
    WriteTrace("ScanForwardTags: put tags because lpImageData->bImageFilterDone");
    // The side's territory is computed as for every page: a scanner that
    // reports no basic resolution fails here as it would there.
    SideTerritoryAt(*this, !CurrentSideIsFront(), XResolution.GetRatValue(0).ToLong());
    if (!image) {
      WriteTrace("lpImageData->pPage is NULL!");
      ThrowTraced(kSourceForwardTags, 108, PIX_ERR_SOFTWARE);
    }
    // A page whose type is still open keeps the tags' geometry: its window
    // is not the one the automatic colour decision sends.
    if (!IsPageTypePending()) {
      r.lImageWidth = image->Width();
      r.lImageLength = image->Height();
      r.lBitsPerSample = image->Bps();
      r.lSamplesPerPixel = image->Spp();
    }
    // Its lines go out as they are, unpadded.
    m.m_lTransferWidthSync = image->LineBytes();
    LimitForwardSizes(&r);
    SDKQueueC* queue = PageQueue();
    PutLongTag(queue, kTagImageWidth, r.lImageWidth);
    PutLongTag(queue, kTagImageLength, r.lImageLength);
    PutLongTag(queue, kTagBitsPerSample, r.lBitsPerSample);
    PutLongTag(queue, kTagSamplesPerPixel, r.lSamplesPerPixel);
    PutLongTag(queue, kTagPlanarConfiguration, 1);
    PutLongTag(queue, kTagPhotometric, r.lPhotometricInterpretation);
    WriteTrace("ScanForwardTags End");
    return 0;
  }
  FillPageForwardTags(&r);
  if (PatchcodeEnable.GetLongValue(0) == 1 && m.m_bPatchSheet &&
      (m.m_PatchCode.code == 9 || m.m_PatchCode.code == 10 || m.m_PatchCode.code == 24)) {
    m.m_SavedForwardTags = r;
    m.m_SavedForwardTags.lpDeskewInfo = nullptr;
    m.m_SavedForwardTags.lGammaDataPointer = nullptr;
    m.m_SavedForwardTags.lDetectBarcodeInfo = nullptr;
    m.m_bForwardTagsSaved = 1;
  }
  // The host applies the side's gamma only where the device does not.
  if (m.m_ProcessingFlags[kProcessingGammaOff] == 0)
    r.lGammaDataPointer = GetGammaDataPointer(*this, CurrentSideIsFront() ? 0 : 1);
  LimitForwardSizes(&r);
  if (IsPageTypePending()) {
    // The automatic colour decision does not send this window's image: the
    // application gets its tags, the filter thread nothing to filter.
    PostImageTags(*this, r);
    FreePointerRecord(reinterpret_cast<long>(record.release()));
  } else {
    PostForwardTags(std::move(record));
  }
  WriteTrace("ScanForwardTags End");
  return 0;
}

void RuvaDriverC::FillPageForwardTags(ForwardTags* record) {
  DriverMembersC& m = *m_pMembers;
  ForwardTags& r = *record;
  const long bits = BitsPerSample.GetLongValue(0);
  const long samples = SamplesPerPixel.GetLongValue(0);
  const bool forced8 = FilterTextEnhanced.GetLongValue(0) != 0 || TovDeskew.GetLongValue(0) != 0;
  r.lBitsPerSample = static_cast<int32_t>(forced8 ? 8 : bits);
  r.lSamplesPerPixel = static_cast<int32_t>(samples);
  r.lCompression = static_cast<int32_t>(Compression.GetLongValue(0));
  if (TransferMode.GetLongValue(0) == 1)
    r.lCompression = (r.lBitsPerSample == 1 && r.lSamplesPerPixel != 0) ? kCompressionNone
                                                                        : kCompressionJpeg;
  r.lPhotometricInterpretation = static_cast<int32_t>(PhotometricFor(0, 0, true));
  r.lPlanarConfiguration = static_cast<int32_t>(PlanarConfiguration.GetLongValue(0));

  const bool colour = samples == 3;
  if (forced8) r.lPhotometricInterpretation = 1;
  if (colour) {
    r.lPhotometricInterpretation = 2;
    r.lPlanarConfiguration = 1;
  }
  const long rx = XResolution.GetRatValue(0).ToLong();
  const bool front = CurrentSideIsFront();
  const SideTerritory t = SideTerritoryAt(*this, !front, rx);
  const ImageTerritoryRecord& plain = t.plain;
  const ImageTerritoryRecord& margined = t.margined;
  // The side's data are the window it was sent with: a re-scan keeps its
  // window inside the first one's, and the window rounds through its own
  // units, so its size, where one was sent, is what the lines have.
  int64_t width = margined.ImageWidthPLUS, length = margined.ImageLengthPLUS;
  const DriverMembersC::WindowImageRecord& window = front ? m.m_FrontWindowImage : m.m_BackWindowImage;
  if (window.pixelWidth > 0 && window.pixelLength > 0) {
    width = window.pixelWidth;
    length = window.pixelLength;
  }
  r.lImageWidth = Clamp32((width + 3) & ~int64_t{3});
  r.lImageLength = Clamp32(length);
  r.lImaneNegaPosiPolarity = 1;
  SetScannerStateWords(&m.m_dwScannerState, &m.m_dwScannerState2, kRequestKindForward, false);
  // The page's barcode request, where barcodes are read on this side; the
  // filter thread owns it with the record.
  const bool barcodeFront = BarAutoReadFront.GetLongValue(0) != 0;
  const bool barcodeBack = BarAutoReadBack.GetLongValue(0) != 0;
  const bool spreadBarcodes = TagSpreadSize.GetLongValue(0) != 0 && (barcodeFront || barcodeBack) &&
                              (m.m_ScanHooks.Bits() & kHookForwardTags) == 0;
  if (BarcodeEnable.GetLongValue(0) != 0 && ((front ? barcodeFront : barcodeBack) || spreadBarcodes))
    r.lDetectBarcodeInfo = CreateBarcodeRequest();
  if (r.lDetectBarcodeInfo) m.m_dwScannerState |= kStateBarcode;
  r.lScannerState = m.m_dwScannerState;
  r.lScannerState2 = m.m_dwScannerState2;
  r.lBrightness = static_cast<int32_t>(Brightness.GetLongValue(0));
  r.lContrast = static_cast<int32_t>(Contrast.GetLongValue(0));
  // The page the application is told of is never larger than the data:
  // the filter thread fills a short page only up to lImageLength and cuts
  // lines only narrower, and the territory's own length passes the data's
  // where the margin reaches past the paper path's lead (the window is cut
  // there, the image rectangle is not).
  const bool autoSize = TagAutoSize.GetLongValue(0) != 0;
  // Framing is a method of the automatic size: without it, never on.
  const bool borderMode = BorderMode.GetLongValue(0) == 1;
  // An area larger than the paper is moved back to fit it: across, as
  // far as the sensor's edge, and along, as far as the paper path's lead.
  // The window's dots beside and above the paper that are not the margin
  // asked for are no part of the page: the filter's clip drops them
  // (lXPosition, lYPosition), so the page is the paper's size.
  int32_t lead = 0, indent = 0;
  int64_t paperLengthLimit = 0;
  int32_t pageWidth = std::min(plain.ImageWidthPLUS, Clamp32(width));
  if (!autoSize) {
    // The paper in whole dots, rounded as the area's own size is: an area
    // moved back by the dot that rounding leaves is still the page.
    SDKRatC extents[4];
    ScanAreaExtents(extents);
    auto dots = [rx](const SDKRatC& v) {
      return v.Denominator() > 0 ? (int64_t{v.Numerator()} * rx * 2 + v.Denominator()) /
                                       (2 * int64_t{v.Denominator()})
                                 : int64_t{0};
    };
    const int64_t paperWidth = dots(extents[2]), paperLength = dots(extents[3]);
    const int64_t margin =
        std::max<int64_t>(int64_t{Marginmm.GetLongValue(0)} * rx * 10 / 254, 0);
    const int64_t above =
        std::max<int64_t>(0, -int64_t{margined.TrueImageYPositionPLUS} - margin);
    const int64_t excess =
        std::max<int64_t>(0, int64_t{r.lImageLength} - (paperLength + 2 * margin));
    lead = Clamp32(std::min(above, excess));
    if (paperLength > 0) paperLengthLimit = paperLength + 2 * margin;
    InquiryInformation inquiry;
    Inquiry(&inquiry, false);
    if (inquiry.basicXResolution > 0 && paperWidth > 0) {
      // The paper lies in the middle of the sensor.
      const int64_t sensor =
          int64_t{GetMaxWidthDots(kMaxWidthQueryResolution)} * rx / inquiry.basicXResolution;
      const int64_t paperLeft = (sensor - paperWidth) / 2;
      const int64_t left = margined.TrueImageXPositionPLUS;
      indent = Clamp32(std::max<int64_t>(0, paperLeft - margin - left));
      const int64_t right = std::min(left + width, paperLeft + paperWidth + margin);
      if (right - left - indent > 0) pageWidth = std::min<int64_t>(pageWidth, right - left - indent);
    }
  }
  int32_t pageLength = std::min(plain.ImageLengthPLUS, r.lImageLength - lead);
  // Nor longer than the paper and its margins: while the area cannot be
  // edited (the direction found on the page, deskew) the area reads as the
  // scanner's whole one, and the window's lines below the paper are no
  // part of the page.
  if (paperLengthLimit > 0) pageLength = static_cast<int32_t>(std::min<int64_t>(pageLength, paperLengthLimit));
  r.lTrueImageWidth = pageWidth;
  r.lTrueImageLength = pageLength;
  r.lTrueBitsPerSample = static_cast<int32_t>(bits);
  r.lTrueSamplesPerPixel = static_cast<int32_t>(samples);
  r.lMargin = Clamp32(int64_t{Marginmm.GetLongValue(0)} * rx * 10 / 254);
  // No emphasis while it is off, whatever intensity is kept for it.
  const long edge = EdgeEmphasis.GetLongValue(0) != 0 ? EdgeEmphasisIntensity.GetLongValue(0) : 0;
  r.lFilterEdgeEmphasisIntensity = static_cast<int32_t>(edge);
  r.lFilterCropDetect = static_cast<int32_t>(CropDetect.GetLongValue(0));
  r.lFilterCropMethod = static_cast<int32_t>(CropMethod.GetLongValue(0));
  // The bytes of one sample line: the filter thread counts a colour line
  // as three of them (lTrueSamplesPerPixel) and builds its chunky lines of
  // 3 x lImageWidth bytes; the whole colour line here would make it take
  // every third line only.
  r.lTransferWidthSync = GetSyncFromWidth(r.lImageWidth, false, 1, 0);
  m.m_lTransferWidthSync = r.lTransferWidthSync;
  if (borderMode) {
    // The scanner's whole width, as the detection sees the page.
    InquiryInformation inquiry;
    Inquiry(&inquiry, false);
    if (inquiry.basicXResolution == 0) ThrowTraced(__FILE__, __LINE__, PIX_ERR_NO_BASIC_RESOLUTION);
    r.lScanPageWidth = Clamp32(int64_t{GetMaxWidthDots(kMaxWidthQueryResolution)} * rx /
                               inquiry.basicXResolution);
  } else {
    r.lScanPageWidth = pageWidth;
  }
  // The member block keeps no page length of its own: the side's page is
  // the territory's.
  r.lScanPageLength = pageLength;
  // The absolute positions are on the scanner's area (the true image
  // rectangle, where the side's window lies); lXPosition and lYPosition
  // are the page's place within the side's data, which are the window
  // (the sensor's whole width in border mode): the filter's clip shifts
  // the lines by the one and drops as many lines as the other. An
  // automatic size has none until the page is measured.
  if (!autoSize) {
    r.lXPosition = indent;
    r.lAbsoluteXPosition = margined.TrueImageXPositionPLUS;
    r.lYPosition = lead;
    r.lAbsoluteYPosition = margined.TrueImageYPositionPLUS;
  } else if (m.m_ScanArea[front ? 0 : 1].bSizeNotice) {
    // A measured page lies where the scanner found the paper, in the data
    // of the window the side was scanned with (its corner kept in the
    // member block); a re-sampled side was read again through a window
    // around the paper itself, which starts where the page does.
    int64_t x0 = margined.TrueImageXPositionPLUS, y0 = margined.TrueImageYPositionPLUS;
    if (!m.m_ReSamplingState.IsOn()) {
      const long ry = YResolution.GetRatValue(0).ToLong();
      const DriverMembersC::SideArea& window = m.m_rcSideArea[front ? 0 : 1];
      // The frame's first line is the window's top: to the nearest line.
      auto dots = [](int64_t units, long resolution) {
        const int64_t v = units * resolution;
        return (v >= 0 ? v + kWindowUnits / 2 : v - kWindowUnits / 2) / kWindowUnits;
      };
      x0 = dots(window.left, rx);
      y0 = dots(window.top, ry);
    }
    r.lXPosition = Clamp32(std::max<int64_t>(0, margined.TrueImageXPositionPLUS - x0));
    r.lYPosition = Clamp32(std::max<int64_t>(0, margined.TrueImageYPositionPLUS - y0));
    r.lAbsoluteXPosition = margined.TrueImageXPositionPLUS;
    r.lAbsoluteYPosition = margined.TrueImageYPositionPLUS;
    // The page ends with the data's lines.
    r.lAddScaleWidth = std::min<int32_t>(pageWidth, Clamp32(std::max<int64_t>(width - r.lXPosition, 1)));
    TraceFormat("ScanForwardTags measured page at (%d,%d) in the data", r.lXPosition, r.lYPosition);
  }
  if (!colour) {
    r.lFrontDropOut = static_cast<int32_t>(DropOutFront.GetLongValue(0));
    r.lBackDropOut = static_cast<int32_t>(DropOutBack.GetLongValue(0));
    r.lColorEnhance = static_cast<int32_t>(FrontBack.GetLongValue(0) != 0
                                               ? ColorEmphasisFront.GetLongValue(0)
                                               : ColorEmphasisBack.GetLongValue(0));
  }
  r.lAEFaintAdjustment = m.m_Caps.sendAe ? static_cast<int32_t>(AEAdjustment.GetLongValue(0)) : 0;
  r.lBorderMode = kBorderModeForwarded;
  r.lTransparencyType = static_cast<int32_t>(TransparencyType.GetLongValue(0));
  r.lUsedBitsPerSample = r.lBitsPerSample;
  if (r.lAddScaleWidth == 0) r.lAddScaleWidth = pageWidth;
  r.lAddScaleLength = pageLength;
  r.ratImageWidthPercentage[0] = r.ratImageWidthPercentage[1] = 1;
  r.ratImageLengthPercentage[0] = r.ratImageLengthPercentage[1] = 1;
  r.lBorderMaginMM = static_cast<int32_t>(Marginmm.GetLongValue(0));
  r.lTextEnhancedMode = static_cast<int32_t>(FilterTextEnhancedMode.GetLongValue(0));
  r.lTextEnhancedBrightness = static_cast<int32_t>(TextEnhanceBrightness.GetLongValue(0));
  r.lTextEnhancedContrast = static_cast<int32_t>(TextEnhanceContrast.GetFilterValue());
  r.lPagePackingMode = kPagePackingMode;
  // Without a recognised direction the page keeps its scan orientation.
  r.lImageRotate = ImageRotateOf(*this);
  r.lTrueComp = static_cast<int32_t>(Compression.GetLongValue(0));
  if (m.m_DeskewInfo[front ? 0 : 1].isPrecise) {
    r.lpDeskewInfo = NewDeskewInfoCopy(front);
    if (!r.lpDeskewInfo) ThrowTraced(kSourceForwardTags, 147, PIX_ERR_NOMEM);
  }
}

// --- The image parameters of a scan set-up.

void SDK_DRIVERC::FillPageForwardTags(ForwardTags*) { ThrowTraced(__FILE__, __LINE__, PIX_ERR_NOTSUPPORTED); }

void SDK_DRIVERC::GetImageParameter(ImageParameterRecord*, long, long, bool, long, long) {
  ThrowTraced(__FILE__, __LINE__, PIX_ERR_NOTSUPPORTED);
}

void RuvaDriverC::GetImageParameter(ImageParameterRecord* record, long xResolution,
                                    long yResolution, bool textEnhanced, long samples, long bits) {
  DriverMembersC& m = *m_pMembers;
  ImageParameterRecord& r = *record;
  if (!samples) samples = SamplesPerPixel.GetLongValue(0);
  if (!bits) bits = BitsPerSample.GetLongValue(0);
  const SDKRatC xRat = xResolution ? SDKRatC(static_cast<int32_t>(xResolution)) : XResolution.GetRatValue(0);
  const SDKRatC yRat = yResolution ? SDKRatC(static_cast<int32_t>(yResolution)) : YResolution.GetRatValue(0);
  const long rx = xRat.ToLong();
  const bool front = CurrentSideIsFront();
  const bool deskew = TovDeskew.GetLongValue(0) != 0;
  const bool textOn = !textEnhanced && FilterTextEnhanced.GetLongValue(0) != 0;
  const SideTerritory t = SideTerritoryAt(*this, !front, rx);
  r.ScanPageWidth = t.plain.ImageWidthPLUS;
  r.ScanPageLength = t.plain.ImageLengthPLUS;
  // Text enhancement and deskew work on a grey scan of a bilevel page.
  r.BitsPerSample = static_cast<int32_t>(textOn || deskew ? 8 : bits);
  r.SamplesPerPixel = static_cast<int32_t>(samples);
  r.Planar = static_cast<int32_t>(PlanarConfiguration.GetLongValue(0));
  if (samples != 1) {
    r.Photo = 2;
    r.Planar = 1;
  } else {
    r.Photo = r.BitsPerSample == 1 ? 0 : 1;
  }
  const long compression = Compression.GetLongValue(0);
  r.Comp = static_cast<int32_t>(r.BitsPerSample == 1 && samples == 1 ? kCompressionNone : compression);
  bool jpegTransfer = false;
  if (TransferMode.GetLongValue(0) == 1 && m.m_dwTransferMode == kTransferModeJpegWord &&
      compression != kCompressionJpeg) {
    r.Comp = static_cast<int32_t>(kCompressionJpeg);
    jpegTransfer = true;
  }
  r.TransferWidthSync = GetLineBytes(rx, false, samples, deskew ? 8 : bits);
  m.m_lTransferWidthSync = r.TransferWidthSync;
  r.Width = m.m_bSensorValidWidth ? r.TransferWidthSync : t.margined.ImageWidthPLUS;
  r.Length = t.margined.ImageLengthPLUS;
  r.XRes[0] = xRat.Numerator();
  r.XRes[1] = xRat.Denominator();
  r.YRes[0] = yRat.Numerator();
  r.YRes[1] = yRat.Denominator();
  r.TrueWidth = t.plain.ImageWidthPLUS;
  r.TrueLength = t.plain.ImageLengthPLUS;
  r.TrueBitsPerSample = static_cast<int32_t>(bits);
  r.TrueSamplesPerPixel = static_cast<int32_t>(samples);
  r.NegaPosi = 1;
  r.Brightness = static_cast<int32_t>(Brightness.GetLongValue(0));
  r.Contrast = static_cast<int32_t>(Contrast.GetLongValue(0));
  SetScannerStateWords(&m.m_dwScannerState, &m.m_dwScannerState2, -1, textEnhanced);
  r.ScannerState = m.m_dwScannerState;
  r.ScannerState2 = m.m_dwScannerState2;
  r.PresentTransferLine = 1;
  r.XPosition = t.margined.TrueImageXPositionPLUS;
  r.YPosition = t.margined.TrueImageYPositionPLUS;
  r.Margin = Clamp32(int64_t{Marginmm.GetLongValue(0)} * XResolution.GetRatValue(0).ToLong() * 10 / 254);
  r.EdgeEmphasis = static_cast<int32_t>(
      EdgeEmphasis.GetLongValue(0) != 0 ? EdgeEmphasisIntensity.GetLongValue(0) : 0);
  if (samples != 3) {
    r.FrontDropOut = static_cast<int32_t>(DropOutFront.GetLongValue(0));
    r.BackDropOut = static_cast<int32_t>(DropOutBack.GetLongValue(0));
    r.ColorEmphasis = static_cast<int32_t>(front ? ColorEmphasisFront.GetLongValue(0)
                                                 : ColorEmphasisBack.GetLongValue(0));
  }
  r.pbGammaData = &m.m_GammaSets[front ? 0 : 1];
  r.pFrontBackShadingData = &m.m_ShadingRecord;
  r.UsedBitsPerSample = r.BitsPerSample;
  r.AEFaintAdjustment = m.m_Caps.sendAe ? static_cast<int32_t>(AEAdjustment.GetLongValue(0)) : 0;
  if (m.m_bSensorValidWidth) {
    InquiryInformation inquiry;
    Inquiry(&inquiry, false);
    if (inquiry.basicXResolution == 0) ThrowTraced(__FILE__, __LINE__, PIX_ERR_NO_BASIC_RESOLUTION);
    r.ImageSensorValidWidth = Clamp32(int64_t{GetMaxWidthDots(kMaxWidthQueryResolution)} *
                                      XResolution.GetRatValue(0).ToLong() / inquiry.basicXResolution);
  }
  r.AbsoluteXPosition = t.margined.TrueImageXPositionPLUS;
  r.AbsoluteYPosition = t.margined.TrueImageYPositionPLUS;
  r.CropDetect = static_cast<int32_t>(CropDetect.GetLongValue(0));
  r.CropMethod = static_cast<int32_t>(CropMethod.GetLongValue(0));
  r.TransparencyType = static_cast<int32_t>(TransparencyType.GetLongValue(0));
  r.AddScaleWidth = t.plain.ImageWidthPLUS;
  r.AddScaleLength = t.plain.ImageLengthPLUS;
  r.BoderMaginMM = static_cast<int32_t>(BorderMarginMM.GetLongValue(0));
  r.ImageWidthRatio[0] = r.ImageWidthRatio[1] = 1;
  r.ImageLengthRatio[0] = r.ImageLengthRatio[1] = 1;
  r.TextEnhancedMode = static_cast<int32_t>(FilterTextEnhancedMode.GetLongValue(0));
  r.TextEnhancedBrightness = static_cast<int32_t>(TextEnhanceBrightness.GetLongValue(0));
  r.TextEnhancedContrast = static_cast<int32_t>(TextEnhanceContrast.GetFilterValue());
  r.Page_Packing_Mode = kPagePackingMode;
  r.ImageRotateAngle = ImageRotateOf(*this);
  r.TrueComp = jpegTransfer ? static_cast<int32_t>(kCompressionNone) : r.Comp;
  if (m.m_DeskewInfo[front ? 0 : 1].isPrecise) {
    r.lpDeskewInfo.reset(NewDeskewInfoCopy(front));
    if (!r.lpDeskewInfo) ThrowTraced(__FILE__, __LINE__, PIX_ERR_NOMEM);
  }
}

// --- The model's transfer sizes.

void RuvaDriverC::PageTransferCalc(uint32_t messageSize) {
  DriverMembersC& m = *m_pMembers;
  const bool front = CurrentSideIsFront();
  const DriverMembersC::WindowImageRecord& window = front ? m.m_FrontWindowImage : m.m_BackWindowImage;
  int32_t line = window.lineBytes > 0 ? window.lineBytes : GetLineBytes(0, false, 0, 0);
  // The virtual scanner library hands its lines packed, without the
  // device's padding to whole 16-bit words, while the page's image tags
  // announce lines of a width rounded up to 4 pixels: the read loop widens
  // them, so a READ takes only as many lines as fit the message widened.
  uint32_t padded = 0, pixelBytes = 0;
  if (m.UsedVirtualScanner && window.pixelWidth > 0) {
    const int64_t w = window.pixelWidth;
    const int64_t packed = window.bitsPerPixel == 1 ? (w + 7) / 8 : w * (window.composition == 5 ? 3 : 1);
    if (packed > 0 && packed <= INT32_MAX) line = static_cast<int32_t>(packed);
    pixelBytes = window.bitsPerPixel == 1 ? 0 : (window.composition == 5 ? 3 : 1);
    const int64_t announced = int64_t{m.m_lTransferWidthSync} * (window.composition == 5 ? 3 : 1);
    if (announced > line && announced <= INT32_MAX) padded = static_cast<uint32_t>(announced);
  }
  const uint32_t room =
      padded ? static_cast<uint32_t>(uint64_t{messageSize} / padded * static_cast<uint32_t>(line)) : messageSize;
  const ReadTransfer t = ReadTransferByteCalc(room, XResolution.GetRatValue(0).ToLong(), 0, 0, line);
  m.m_TransferRecord.pageBytes =
      window.bufferSize > 0 ? static_cast<uint32_t>(std::min<int64_t>(window.bufferSize, INT32_MAX)) : 0;
  m.m_TransferRecord.unitBytes = t.lineBytes;
  m.m_TransferRecord.readBytes = t.bytes;
  m.m_TransferRecord.paddedLineBytes = padded && t.lineBytes < padded ? padded : 0;
  m.m_TransferRecord.pixelBytes = pixelBytes;
}

int32_t RuvaDriverC::LineBytesAt(long resolution) { return GetLineBytes(resolution, false, 0, 0); }
