// Re-sampling: whether a batch reads its pages again from the scanner's
// memory for the detectors that need an image of their own, and the one
// scan that serves the image requests of a page.
#include <algorithm>
#include <cstdint>
#include <string>

#include "FilterProcess/Detectors.h"
#include "FilterProcess/HoleDeleteLibrary.h"
#include "FilterProcess/ImageRequestList.h"
#include "FilterProcess/PatchCodeLibrary.h"
#include "FilterProcess/RotationLibraries.h"
#include "core/AutoColor.h"
#include "core/ForwardTags.h"
#include "core/IpObject.h"
#include "core/ReadRecords.h"
#include "core/SDK_DRIVERC.h"
#include "core/SettingMethods.h"
#include "core/TraceLog.h"
#include "flow/ScanSetup.h"
#include "kit/pixerr.h"
#include "model/RuvaDriver.h"
#include "model/ScanCommands.h"

namespace {

// The features that ask for images, by their tag numbers.
constexpr int32_t kReSamplingRequesterAutoSize = 1403;
constexpr int32_t kReSamplingRequesterDeleteHole = 1891;
// The automatic size found by the paper's edges in an image of the page.
constexpr long kReSamplingAutoSizeByWidth = 1;
// The blank-page detector's standard image: its edge and level.
constexpr int32_t kBlankTestEdge = 20;
constexpr int32_t kBlankTestLevel = 128;
constexpr long kReSamplingScanTypeDuplex = 4;
constexpr long kReSamplingCompressionJpeg = 6;
constexpr long kTransferModeJpeg = 1;
// The scan of the merged request is taken at 8 bits: every detector's
// image can be made from it.
constexpr int32_t kMergedBits = 8;
// Pixel classes of a window's image.
enum PixelClass { kBilevel = 0, kGrey = 1, kColour = 2 };
// A colour page at both resolutions above this is too large for the
// scanner's own size detection with the automatic size on.
constexpr int32_t kDetectionResolutionLimit = 399;
// The largest page (in bytes) that the scanner's page detection holds.
constexpr int64_t kDetectionPageBytes = 0x1FFFFFF;

int32_t& Word(ImageRequestParam& r, ImageRequestWord w) { return r.words[w]; }
int32_t Word(const ImageRequestParam& r, ImageRequestWord w) { return r.words[w]; }

constexpr ImageRequestWord kOptionalWords[] = {kRequestBrightness, kRequestContrast,
                                               kRequestDropOutColor, kRequestDropOutHue,
                                               kRequestDropOutRange};
constexpr ImageRequestWord kDropOutWords[] = {kRequestDropOutColor, kRequestDropOutHue,
                                              kRequestDropOutRange};

// Whether barcodes are read on a side. The per-side switches default to
// on: they count only while the driver reads barcodes at all.
bool ReadsBarcodes(SDK_DRIVERC& d, bool front) {
  if (d.BarcodeEnable.GetLongValue(0) == 0) return false;
  return (front ? d.BarAutoReadFront.GetLongValue(0) : d.BarAutoReadBack.GetLongValue(0)) != 0;
}

// A request word that must be a positive value or not set.
bool Usable(int32_t v) { return v == kRequestNotSet || v > 0; }

// The first request's value where the other leaves the word unset, and the
// other way round; `both` decides where both are set.
template <typename Both>
int32_t Combine(int32_t a, int32_t b, Both both) {
  if (a == kRequestNotSet) return b;
  if (b == kRequestNotSet) return a;
  return both(a, b);
}

}  // namespace

ScanRequestValues ScanValuesOfRequest(const ImageRequestParam& r) {
  ScanRequestValues v;
  v.samplesPerPixel = r.words[kRequestSamplesPerPixel];
  v.bitsPerSample = r.words[kRequestBitsPerSample];
  v.xResolution = r.words[kRequestXResolution];
  v.yResolution = r.words[kRequestYResolution];
  v.brightness = r.words[kRequestBrightness];
  v.dropOutColor = r.words[kRequestDropOutColor];
  v.dropOutHue = r.words[kRequestDropOutHue];
  v.dropOutRange = r.words[kRequestDropOutRange];
  return v;
}

// --- The merge of two requests (the model's rule).

bool SDK_DRIVERC::MergeImageRequest(const ImageRequestParam&, const ImageRequestParam&,
                                    ImageRequestParam*) {
  ThrowTraced(__FILE__, __LINE__, PIX_ERR_NOTSUPPORTED);
}

bool RuvaDriverC::MergeImageRequest(const ImageRequestParam& a, const ImageRequestParam& b,
                                    ImageRequestParam* out) {
  for (ImageRequestWord w :
       {kRequestBitsPerSample, kRequestSamplesPerPixel, kRequestXResolution, kRequestYResolution})
    if (!Usable(Word(a, w)) || !Usable(Word(b, w))) return false;
  // The scan that serves both: the larger of each resolution, of the bits
  // and of the samples; a setting only one of them asks for is kept.
  ImageRequestParam merged = a;
  auto larger = [](int32_t x, int32_t y) { return std::max(x, y); };
  auto first = [](int32_t x, int32_t) { return x; };
  for (ImageRequestWord w :
       {kRequestBitsPerSample, kRequestSamplesPerPixel, kRequestXResolution, kRequestYResolution})
    Word(merged, w) = Combine(Word(a, w), Word(b, w), larger);
  for (ImageRequestWord w : kOptionalWords) Word(merged, w) = Combine(Word(a, w), Word(b, w), first);
  // That scan is one detector's own image only when the two agree in
  // everything both of them ask for; otherwise it is taken in grey without
  // the one-sided settings and each detector makes its image from it.
  bool agree = true;
  auto compare = [&agree](int32_t x, int32_t y) {
    if (x != kRequestNotSet && y != kRequestNotSet && x != y) agree = false;
  };
  auto bitsPerPixel = [](const ImageRequestParam& r) {
    const int32_t bits = Word(r, kRequestBitsPerSample);
    const int32_t samples = Word(r, kRequestSamplesPerPixel);
    if (bits == kRequestNotSet) return kRequestNotSet;
    return bits * (samples == kRequestNotSet ? 1 : samples);
  };
  compare(bitsPerPixel(a), bitsPerPixel(b));
  compare(Word(a, kRequestXResolution), Word(b, kRequestXResolution));
  compare(Word(a, kRequestYResolution), Word(b, kRequestYResolution));
  compare(Word(a, kRequestBrightness), Word(b, kRequestBrightness));
  compare(Word(a, kRequestContrast), Word(b, kRequestContrast));
  // Enhanced colour changes every image the scanner makes.
  if (FilterEnhancedColor.GetLongValue(0) != 0) agree = false;
  // Two drop-out colours cannot come from one scan either: the scan then
  // drops none.
  bool dropOutsDiffer = false;
  for (ImageRequestWord w : kDropOutWords) {
    const int32_t x = Word(a, w), y = Word(b, w);
    if (x != kRequestNotSet && y != kRequestNotSet && x != y) dropOutsDiffer = true;
  }
  if (!agree || dropOutsDiffer) {
    Word(merged, kRequestBitsPerSample) = kMergedBits;
    Word(merged, kRequestBrightness) = 0;
    Word(merged, kRequestContrast) = 0;
  }
  if (dropOutsDiffer)
    for (ImageRequestWord w : kDropOutWords) Word(merged, w) = 0;
  *out = merged;
  return true;
}

// --- The scanner's own page detection (the model's rule).

bool SDK_DRIVERC::AllowsPageDetection() { ThrowTraced(__FILE__, __LINE__, PIX_ERR_NOTSUPPORTED); }

bool RuvaDriverC::AllowsPageDetection() {
  if (FilterTextEnhanced.GetLongValue(0) != 0) return false;
  const long bits = BitsPerSample.GetLongValue(0), samples = SamplesPerPixel.GetLongValue(0);
  const PixelClass kind = bits == 1 ? kBilevel : samples == 3 ? kColour : kGrey;
  if (kind == kBilevel) return !Dither.IsErrorDiffusion();
  if (kind == kColour) {
    const SDKRatC x = XResolution.GetRatValue(0), y = YResolution.GetRatValue(0);
    if (x.ToLong() > kDetectionResolutionLimit && y.ToLong() > kDetectionResolutionLimit &&
        TagAutoSize.GetLongValue(0) != 0)
      return false;
    const SDKRatC width = ImageWidthInch.GetRatValue(0), length = ImageLengthInch.GetRatValue(0);
    auto dots = [](const SDKRatC& inches, const SDKRatC& resolution) {
      const int64_t den = int64_t{inches.Denominator()} * resolution.Denominator();
      return den == 0 ? 0 : int64_t{inches.Numerator()} * resolution.Numerator() / den;
    };
    if (int64_t{bits} * samples * dots(length, y) * dots(width, x) / 8 > kDetectionPageBytes)
      return false;
  }
  if (m_pMembers->m_nCompression != kReSamplingCompressionJpeg) return true;
  if (TagReadPage.GetLongValue(0) & kReadPageBlankSkip) return false;
  return !(PatchcodeEnable.GetLongValue(0) != 0 && DetectJobSep.GetLongValue(0) != 0);
}

// --- The batch's decision.

bool SDK_DRIVERC::FrontAndBackWindowsAgree() {
  WindowSelector selector(*this);
  selector.Select(1);
  const long mode = ModeEx.GetLongValue(0), compression = Compression.GetLongValue(0);
  const SDKRatC x = XResolution.GetRatValue(0), y = YResolution.GetRatValue(0);
  selector.Reselect(-1);
  return mode == ModeEx.GetLongValue(0) && compression == Compression.GetLongValue(0) &&
         x == XResolution.GetRatValue(0) && y == YResolution.GetRatValue(0);
}

bool SDK_DRIVERC::DecideReSampling(const CImageRequestList* list) {
  DriverMembersC& m = *m_pMembers;
  DriverMembersC::ReSamplingState& state = m.m_ReSamplingState;
  // The routing through the virtual scanner is the scan-mode definition's to
  // turn on: asking here would turn it on before the batch's first command.
  bool moreImagesThanSides = false;
  if (list) {
    if (state.decided) return state.on != 0;
    // The automatic size comes from the scanner's own detection, and a
    // hole filled on a blank-skipped page needs no image of its own.
    long images = static_cast<long>(list->GetCount());
    if (list->HasRequester(kReSamplingRequesterAutoSize)) --images;
    if (NeedsBlankCheck(true) && list->HasRequester(kReSamplingRequesterDeleteHole)) --images;
    const bool duplex = m.m_bDuplex != 0;
    images += WindowCountFront.GetLongValue(0);
    if (duplex) images += WindowCountBack.GetLongValue(0);
    moreImagesThanSides = images > (duplex ? 2 : 1);
  }
  // Automatic colour detection decides each page of the batch.
  if (DetectPageType.GetLongValue(0) != 0 && !m.m_pAutoColor) {
    m.m_pAutoColor = new CAutoColor;
    m.m_pAutoColor->m_ppOwner = &m.m_pAutoColor;
  }
  const bool blankSkip = (TagReadPage.GetLongValue(0) & kReadPageBlankSkip) != 0;
  bool on = moreImagesThanSides || RecognizeDirection.GetLongValue(0) != 0 ||
            (DetectJobSep.GetLongValue(0) != 0 && PatchcodeEnable.GetLongValue(0) == 1) ||
            ReadsBarcodes(*this, true) || ReadsBarcodes(*this, false) ||
            FilterEnhancedColor.GetLongValue(0) != 0 || TagPreScan.GetLongValue(0) != 0 ||
            (blankSkip && (m.m_nCompression == kReSamplingCompressionJpeg ||
                           TransferMode.GetLongValue(0) == kTransferModeJpeg));
  if (!on && (TagAutoSize.GetLongValue(0) != 0 || blankSkip)) {
    if (TagAutoSizeOption.GetLongValue(0) == 1) {
      on = !m.m_ScanArea[0].bSizeNotice && !m.m_ScanArea[1].bSizeNotice;
    } else {
      on = state.IsOn() || !AllowsPageDetection() ||
           (!m.ScanAheadActive && ScannerStateFlag(kStatePrescanArea));
    }
    if (blankSkip) {
      WriteTrace("BlankSkip On");
      on = true;
    }
  }
  if (!on && ScanType.GetLongValue(0) == kReSamplingScanTypeDuplex && !FrontAndBackWindowsAgree()) {
    WriteTrace("ReSampling On");
    on = true;
  }
  state.decided = 1;
  state.on = on ? 1 : 0;
  if (!on) WriteTrace("ReSampling Off");
  BuildAutoSizeOnlyTable();
  return state.on != 0;
}

void SDK_DRIVERC::BuildAutoSizeOnlyTable() {
  DriverMembersC& m = *m_pMembers;
  std::fill(std::begin(m.m_WindowFlags), std::end(m.m_WindowFlags), 0);
  const long front = WindowCountFront.GetLongValue(0);
  long back = 0;
  const bool blankSkip = TagBlankSkip.GetLongValue(0) != 0;
  if (blankSkip)
    back = front;
  else if (ScanType.GetLongValue(0) == kReSamplingScanTypeDuplex)
    back = WindowCountBack.GetLongValue(0);
  const bool reverse = ReverseScanType.GetLongValue(0) != 0;
  // The same for every window: features that always need images of their
  // own.
  const bool othersNeedImages =
      RecognizeDirection.GetLongValue(0) != 0 ||
      (TagReadPage.GetLongValue(0) & kReadPageBlankSkip) != 0 ||
      (DetectJobSep.GetLongValue(0) != 0 && PatchcodeEnable.GetLongValue(0) == 1);
  const uint8_t savedSide = m.m_bCurrentSideFront;
  WindowSelector selector(*this);
  bool selected = false;
  const long count = std::min<long>(front + back, DriverMembersC::kWindowFlagCount);
  for (long i = 1; i <= count; ++i) {
    const bool frontWindow = i <= front;
    const long window = frontWindow ? i : blankSkip ? i - front : -(i - front);
    if (!selected) {
      selector.Select(window);
      selected = true;
    } else {
      selector.Reselect(window);
    }
    m.m_bCurrentSideFront = (frontWindow ? !reverse : reverse) ? 1 : 0;
    // The window's own requests: the barcode reader's where barcodes are
    // read on its side, and the hole remover's.
    const bool barcodes = ReadsBarcodes(*this, m.m_bCurrentSideFront != 0);
    const bool ownRequests = barcodes || TagDeleteHole.GetLongValue(0) != 0;
    m.m_WindowFlags[i - 1] =
        TagAutoSize.GetLongValue(0) != 0 && !ownRequests && !othersNeedImages ? 1 : 0;
  }
  m.m_bCurrentSideFront = savedSide;
}

// --- The scanner's memory of the sides it scanned.

namespace {
// The data byte of RESCAN and DISCARD.
constexpr int32_t kSideFront = 0;
constexpr int32_t kSideBack = 1;
// The re-sampled side as the page flow records it.
constexpr int32_t kResampledFront = 1;
constexpr int32_t kResampledBack = 2;
// A scanner-state flag that the release of a side clears with the rest of
// its re-sampling state; no step of this driver sets it.
constexpr uint16_t kStateSideSpare = 0x1000;
}  // namespace

int SDK_DRIVERC::ReScanSCSI_Scan(bool front, int* side) {
  DriverMembersC& m = *m_pMembers;
  WriteTrace("ReScanSCSI_Scan Start");
  if (!m.m_ReSamplingState.IsOn()) {
    WriteTrace("Not Resampling Mode");
    return 0;
  }
  try {
    CommandBlockOf<RescanCdbFields> cdb("RescanCDB");
    CommandBlockOf<RescanDataFields> data("RescanData");
    data.Set(RescanDataFields::FrontBack, front ? kSideFront : kSideBack);
    ExecWriteFromBlock(&cdb, &data, 1);
  } catch (int code) {
    m.LastScanError = code;
    // The sheet is not there to wait on any more.
    m.m_ManualFeedPanelWait.ClearTimer(true);
    ThrowTraced("ReSampling", __LINE__, code);
  }
  const int32_t resampled = front ? kResampledFront : kResampledBack;
  m.m_ReSamplingState.resampledSide = resampled;
  if (side) *side = resampled;
  AllReset(kStateReSampleScanSent, 0);
  if (front) {
    WriteTrace("Re Sampling Front Counter Count Up");
    ++m.m_iReSamplingFrontCount;
  } else {
    WriteTrace("Re Sampling Back Counter Count Up");
    ++m.m_iReSamplingBackCount;
  }
  WriteTrace("ReScanSCSI_Scan End");
  return 0;
}

int SDK_DRIVERC::ReSamplingEnd(bool front) {
  DriverMembersC& m = *m_pMembers;
  WriteTrace("ReSamplingEnd Start");
  if (!m.m_ReSamplingState.IsOn()) {
    WriteTrace("Not Resampling Mode");
    return 0;
  }
  CommandBlockOf<DiscardCdbFields> cdb("DiscardCDB");
  CommandBlockOf<DiscardDataFields> data("DiscardCDBData");
  data.Set(DiscardDataFields::Front, front ? kSideFront : kSideBack);
  ExecWriteFromBlock(&cdb, &data, 1);
  m.m_ReSamplingState.resampledSide = 0;
  if (front) {
    WriteTrace("ReSampling Front Counter Clear");
    m.m_iReSamplingFrontCount = 0;
  } else {
    WriteTrace("ReSampling Back Counter Clear");
    m.m_iReSamplingBackCount = 0;
  }
  AllReset(0, kStateReSampleScanSent | kStateWindowsSetAgain | kStateSideSpare | kStateBlankTested);
  // The page is counted when the scanner lets it go: the feed with the
  // sheet's last side.
  const uint8_t current = m.m_bCurrentSideFront;
  m.m_bCurrentSideFront = front ? 1 : 0;
  CountScannedPage(true, true);
  m.m_bCurrentSideFront = current;
  WriteTrace("ReSamplingEnd End");
  return 0;
}

// --- The scan that serves a page's requests.

namespace {

// The standard image of each detector that is on, so that the one scan
// serves the detectors that read the page later, also those whose entries
// are not in the page's list.
void MergeDetectorRequests(SDK_DRIVERC& d, ImageRequestParam* merged) {
  auto merge = [&](const ImageRequestParam* request) {
    if (request) d.MergeImageRequest(*merged, *request, merged);
  };
  if (d.TagAutoSize.GetLongValue(0) != 0 &&
      d.TagAutoSizeMedthod.GetLongValue(0) == kReSamplingAutoSizeByWidth) {
    CPageEdgeLibrary edge(false);
    merge(edge.GetRequest());
  }
  if (d.PatchcodeEnable.GetLongValue(0) == 1 && d.DetectJobSep.GetLongValue(0) != 0) {
    CPatchCodeLibrary patch(0, 0);
    merge(patch.GetRequest());
  }
  if (d.TagReadPage.GetLongValue(0) & kReadPageBlankSkip) {
    CBlankPageLibrary blank(kBlankTestEdge, kBlankTestLevel, true);
    merge(blank.GetRequest());
  }
  if (d.BarAutoReadFront.GetLongValue(0) != 0 || d.BarAutoReadBack.GetLongValue(0) != 0) {
    const ImageRequestParam barcode = BarcodeImageRequest();
    merge(&barcode);
  }
  if (d.TagDeleteHole.GetLongValue(0) != 0) {
    CHoleDeleteLibrary holes(static_cast<int32_t>(d.XResolution.GetRatValue(0).ToLong()),
                             static_cast<int32_t>(d.YResolution.GetRatValue(0).ToLong()));
    merge(holes.GetRequest());
  }
  if (d.RecognizeDirection.GetLongValue(0) != 0) {
    CRecognizeDirection recognizer;
    merge(recognizer.GetRequest());
  }
}

}  // namespace

bool SDK_DRIVERC::GetHeavistImageScan(const ImageRequestParam& defaultRequest,
                                      const CImageRequestList* list, ImageRequestParam* out) {
  if (!list) return false;
  ImageRequestParam merged = defaultRequest;
  // Every entry is still open until the re-scans fill entries with their
  // images.
  for (size_t i = 0; i < list->GetCount(); ++i) MergeImageRequest(merged, *list->GetRequest(i), &merged);
  MergeDetectorRequests(*this, &merged);
  // The application's own image.
  ImageRequestParam own;
  ResetImageRequest(&own);
  const bool text = FilterTextEnhanced.GetLongValue(0) != 0;
  Word(own, kRequestBitsPerSample) = text ? 8 : static_cast<int32_t>(BitsPerSample.GetLongValue(0));
  Word(own, kRequestSamplesPerPixel) = text ? 1 : static_cast<int32_t>(SamplesPerPixel.GetLongValue(0));
  Word(own, kRequestXResolution) = static_cast<int32_t>(XResolution.GetRatValue(0).ToLong());
  Word(own, kRequestYResolution) = static_cast<int32_t>(YResolution.GetRatValue(0).ToLong());
  MergeImageRequest(merged, own, &merged);
  Word(*out, kRequestXResolution) = Word(merged, kRequestXResolution);
  Word(*out, kRequestYResolution) = Word(merged, kRequestYResolution);
  Word(*out, kRequestSamplesPerPixel) = Word(merged, kRequestSamplesPerPixel);
  Word(*out, kRequestBitsPerSample) = kMergedBits;
  WriteTrace("GetHeavistImageScan returns");
  std::string words;
  for (int32_t w : merged.words) words += " " + std::to_string(w);
  TraceFormat("  ImageRequestParam%s", words.c_str());
  return true;
}

void SDK_DRIVERC::ScanNextSheet() {
  DriverMembersC& m = *m_pMembers;
  FrontBack.GetLongValue(0);
  ImageRequestParam request;
  ResetImageRequest(&request);
  ApplySideMargin(m.m_bDuplex != 0, CurrentSideIsFront());
  ImageParameterRecord parameters;
  GetImageParameter(&parameters, 0, 0, false, 0, 0);
  // No detector asks for an image of its own yet: the page's list stays
  // empty, and the application's image decides the scan.
  CImageRequestList list;
  if (DecideReSampling(&list) && !ScannerStateFlag(kStateScanSent)) {
    ImageRequestParam merged{};
    GetHeavistImageScan(request, &list, &merged);
    const ScanRequestValues values = ScanValuesOfRequest(merged);
    StartPageScan(&values, 0, nullptr, -1, false);
  }
}
