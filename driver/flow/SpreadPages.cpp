// Spread pages: a folded sheet whose two sides are the two halves of one
// page. Both sides are read into the page buffers, each goes through the
// page filters as a page of its own, and the two are placed side by side,
// the front on the left, as the sheet's one page; the page is then turned
// as the scan orientation asks and handed out from the front buffer.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include "FilterProcess/FilterProcessScope.h"
#include "FilterProcess/FilterRecord.h"
#include "FilterProcess/ImageRequestList.h"
#include "FilterProcess/JpegPages.h"
#include "TovClassLib/ImageInfo.h"
#include "core/DriverMembers.h"
#include "core/ForwardTags.h"
#include "core/IpObject.h"
#include "core/SDK_DRIVERC.h"
#include "core/ScanDataBuffer.h"
#include "core/TovDriverCommon.h"
#include "core/TraceLog.h"
#include "flow/PageFiltering.h"
#include "flow/ScanSetup.h"
#include "kit/pixerr.h"

namespace {

constexpr const char* kSpreadPagesSource = "SpreadSizeProc";
// The page-read kind that reads the current side into a given buffer.
constexpr int kSpreadPagesReadSide = 11;
// Bit 0 of PutImageOnSide's alignment: lines packed to whole bytes.
constexpr int kAlignBytes = 1;
// The window's composition of colour data.
constexpr int32_t kSpreadPagesCompositionColor = 5;
// The hole remover's image, taken at the neutral level: its brightness
// and contrast when the request names none.
constexpr int32_t kHoleImageLevel = 128;
constexpr int32_t kHoleImageContrast = 4;
// FilterTextEnhancedMode's Hi-Speed mode.
constexpr long kTextEnhancedHiSpeed = 2;

bool SpreadPagesHolds(const CScanDataBuffer* buffer) {
  return buffer && buffer->Fields().bHeldPage;
}

// A copy of an image with its pixels (a page buffer keeps its own).
std::unique_ptr<CImageInfo> Copied(const CImageInfo& image) {
  std::unique_ptr<CImageInfo> copy = image.Clone();
  if (!copy || (image.Size() && !copy->GetPtr()))
    ThrowTraced(kSpreadPagesSource, __LINE__, PIX_ERR_NOMEM);
  if (image.Size()) std::memcpy(copy->GetPtr(), image.GetPtr(), std::min(image.Size(), copy->Size()));
  return copy;
}

// The page in the form it is handed out in: lines packed to whole bytes,
// a colour pixel's samples side by side.
std::unique_ptr<CImageInfo> PackedForTransfer(const CImageInfo& image) {
  const int32_t width = image.Width(), height = image.Height(), bps = image.Bps(), spp = image.Spp();
  const uint64_t packed = (uint64_t(std::max(width, 0)) * bps * spp + 7) / 8;
  if (packed > INT32_MAX) ThrowTraced(kSpreadPagesSource, __LINE__, PIX_ERR_NOMEM);
  auto out = std::make_unique<CImageInfo>();
  try {
    out->CreateImageSync(width, static_cast<int32_t>(packed), height, bps, spp, kPixelInterleaved);
  } catch (int) {
    ThrowTraced(kSpreadPagesSource, __LINE__, PIX_ERR_NOMEM);
  }
  if (height > 0 && !out->GetPtr()) ThrowTraced(kSpreadPagesSource, __LINE__, PIX_ERR_NOMEM);
  out->SetResolution(image.XResolution(), image.YResolution());
  out->SetPolarityFlag(image.Polarity());
  const size_t from = size_t(image.Sync()), to = size_t(out->Sync());
  const bool planes = spp == 3 && image.RGBOrder() == kLineInterleaved;
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* line = out->GetPtr() + size_t(y) * to;
    if (!planes) {
      std::memcpy(line, image.GetPtr() + size_t(y) * from, std::min(from, to));
      continue;
    }
    const uint8_t* rows = image.GetPtr() + size_t(y) * 3 * from;
    for (int32_t x = 0; x < width; ++x)
      for (int32_t p = 0; p < 3; ++p) line[size_t(x) * 3 + p] = rows[size_t(p) * from + size_t(x)];
  }
  return out;
}

// The raw lines of the current side's window in a buffer as an image: the
// virtual scanner hands them packed (a colour line its pixels' samples side
// by side), the device itself with its own line length. Null when the
// buffer holds no whole line.
std::unique_ptr<CImageInfo> RawSideImage(SDK_DRIVERC& d, CScanDataBuffer* buffer) {
  const DriverMembersC& m = *d.Members();
  const DriverMembersC::WindowImageRecord& window = d.CurrentSideIsFront() ? m.m_FrontWindowImage : m.m_BackWindowImage;
  if (window.pixelWidth <= 0) return nullptr;
  const bool colour = window.composition == kSpreadPagesCompositionColor;
  const int32_t bits = window.bitsPerPixel == 1 ? 1 : 8;
  const int64_t packed = bits == 1 ? (int64_t{window.pixelWidth} + 7) / 8 : int64_t{window.pixelWidth} * (colour ? 3 : 1);
  const int64_t line = m.UsedVirtualScanner || window.lineBytes <= 0 ? packed : window.lineBytes;
  if (line <= 0 || line > INT32_MAX) return nullptr;
  const uint32_t lines = buffer->GetSize() / static_cast<uint32_t>(line);
  if (lines == 0) return nullptr;
  auto image = std::make_unique<CImageInfo>();
  try {
    image->CreateImage(window.pixelWidth, static_cast<int32_t>(lines), bits, colour ? 3 : 1,
                       colour ? kPixelInterleaved : kLineInterleaved);
  } catch (int) {
    return nullptr;
  }
  if (!image->GetPtr()) return nullptr;
  const size_t sync = size_t(image->Sync());
  std::vector<uint8_t> in(static_cast<size_t>(line));
  buffer->SetPointer(0);
  for (uint32_t y = 0; y < lines; ++y) {
    buffer->Read(in.data(), static_cast<uint32_t>(line));
    std::memcpy(image->GetPtr() + size_t{y} * sync, in.data(), std::min(sync, in.size()));
  }
  buffer->SetPointer(0);
  image->SetResolution(static_cast<int32_t>(d.XResolution.GetRatValue(0).ToLong()),
                       static_cast<int32_t>(d.YResolution.GetRatValue(0).ToLong()));
  return image;
}

int32_t RationalInteger(const TIPRational& value) {
  return value.denominator ? value.numerator / value.denominator : 0;
}

// The clockwise turn that puts a side of the spread upright by the
// direction recognised on its text; 0 when none was recognised. A folded
// sheet fed turned lies turned on both sides alike, but the back, seen
// from behind, shows its quarter turn the other way round.
int RecognizedSideTurn(SDK_DRIVERC& d, bool front) {
  const DriverMembersC& m = *d.Members();
  if (d.RecognizeDirection.GetLongValue(0) == 0 || !m.m_bDirectionRecognized) return 0;
  const int upright = (360 - m.m_nRecognizedAngle % 360) % 360;
  return front ? upright : (360 - upright) % 360;
}

// The filter record of a side whose image parameters are in an
// image-parameter record: the same fields, in the same order. The record's
// addresses only name the member block's gamma and shading records and
// its own copies, which are not the filter record's to free: the side's
// image comes shaded from the scanner and takes no tables.
void TipOfImageParameter(const ImageParameterRecord& r, TIP* t) {
  t->lScanPageWidth = r.ScanPageWidth;
  t->lScanPageLength = r.ScanPageLength;
  t->lBitsPerSample = r.BitsPerSample;
  t->lSamplesPerPixel = r.SamplesPerPixel;
  t->lPhotometricInterpretation = r.Photo;
  t->lPlanarConfiguration = r.Planar;
  t->lCompression = r.Comp;
  t->bProcess = r.bProcess;
  t->lTransferWidthSync = r.TransferWidthSync;
  t->lImageWidth = r.Width;
  t->lImageLength = r.Length;
  t->XResolution = {r.XRes[0], r.XRes[1]};
  t->YResolution = {r.YRes[0], r.YRes[1]};
  t->lFillOrder = r.Fillorder;
  t->lTrueImageWidth = r.TrueWidth;
  t->lTrueImageLength = r.TrueLength;
  t->lTrueBitsPerSample = r.TrueBitsPerSample;
  t->lTrueSamplesPerPixel = r.TrueSamplesPerPixel;
  t->lImaneNegaPosiPolarity = r.NegaPosi;
  t->lNegaPosiJudge = r.NegaPosiJudge;
  t->lBrightness = r.Brightness;
  t->lContrast = r.Contrast;
  t->lScannerState = r.ScannerState;
  t->lScannerState2 = r.ScannerState2;
  t->lPresentTransferLine = r.PresentTransferLine;
  t->lXPosition = r.XPosition;
  t->lYPosition = r.YPosition;
  t->lMargin = r.Margin;
  t->lUpperOffset = r.UpperOffsetLine;
  t->lLowerOffset = r.LowerOffsetLine;
  t->lFilterEdgeEmphasisIntensity = r.EdgeEmphasis;
  t->lFrontDropOut = r.FrontDropOut;
  t->lBackDropOut = r.BackDropOut;
  t->lColorEnhance = r.ColorEmphasis;
  t->lCondenserLensPosition = r.CondenserLensPosition;
  t->lUsedBitsPerSample = r.UsedBitsPerSample;
  t->lAEFaintAdjustment = r.AEFaintAdjustment;
  t->lBorderMode = r.BorderMode;
  t->lDpiImageSensorValidWidth = r.ImageSensorValidWidth;
  t->lAbsoluteXPosition = r.AbsoluteXPosition;
  t->lAbsoluteYPosition = r.AbsoluteYPosition;
  t->lFilterCropDetect = r.CropDetect;
  t->lFilterCropMethod = r.CropMethod;
  t->lTransparencyType = r.TransparencyType;
  t->lAddScaleWidth = r.AddScaleWidth;
  t->lAddScaleLength = r.AddScaleLength;
  t->lBorderMaginMM = r.BoderMaginMM;
  t->ratImageWidthPercentage = {r.ImageWidthRatio[0], r.ImageWidthRatio[1]};
  t->ratImageLengthPercentage = {r.ImageLengthRatio[0], r.ImageLengthRatio[1]};
  t->lTextEnhancedMode = r.TextEnhancedMode;
  t->lTextEnhancedBrightness = r.TextEnhancedBrightness;
  t->lTextEnhancedContrast = r.TextEnhancedContrast;
  t->lPagePackingMode = r.Page_Packing_Mode;
  t->nFilterIndex = r.FilterIndex;
  t->lImageRotate = r.ImageRotateAngle;
  t->lTrueComp = r.TrueComp;
}

}  // namespace

void FreeImageParameterPointers(SDK_DRIVERC& d, TIP* tip) { d.ReleaseFilterParameters(tip); }

std::unique_ptr<CImageInfo> PrescanBuildPage(SDK_DRIVERC& d, CScanDataBuffer* buffer, bool turn, const char* unit,
                                             CImageRequestList* requests) {
  if (!buffer || !buffer->Fields().bHeldPage) ThrowTraced(unit, __LINE__, PIX_ERR_NOTSUPPORTED);
  // The side's record as the filter thread would take it with the side's
  // data.
  ForwardTags record;
  d.FillPageForwardTags(&record);
  if (!turn) record.lImageRotate = 0;
  TIP tip;
  d.CopyForwardTags(&record, &tip);
  record.lpDeskewInfo = nullptr;
  tip.XResolution = {static_cast<int32_t>(d.XResolution.GetRatValue(0).ToLong()), 1};
  tip.YResolution = {static_cast<int32_t>(d.YResolution.GetRatValue(0).ToLong()), 1};
  tip.lCompression = kCompressionNone;
  tip.lTrueComp = kCompressionNone;
  tip.bProcess = 1;
  if (d.CurrentSideIsFront())
    tip.lScannerState |= kStateFront;
  else
    tip.lScannerState &= ~uint32_t{kStateFront};
  std::unique_ptr<CImageInfo> image;
  try {
    if (buffer->Fields().bJpegStream) {
      std::vector<uint8_t> stream(buffer->GetSize());
      buffer->SetPointer(0);
      if (!stream.empty()) buffer->Read(stream.data(), static_cast<uint32_t>(stream.size()));
      buffer->SetPointer(0);
      image = DecodeJpegImage(&d, stream.data(), static_cast<uint32_t>(stream.size()), unit, __LINE__);
      if (image && (image->XResolution() == 0 || image->YResolution() == 0))
        image->SetResolution(RationalInteger(tip.XResolution), RationalInteger(tip.YResolution));
    } else {
      image = RawSideImage(d, buffer);
      // The scanner's bilevel data have their dark dots set.
      if (image && image->Bps() == 1) image->SetPolarityFlag(true);
    }
    if (!image) ThrowTraced(unit, __LINE__, PIX_ERR_NOMEM);
    {
      CFilterProcessScope scope(&d, &tip);
      image = d.PrepareFilterData(std::move(image), &tip, tip.lFrontBackShadingPointer);
      image = d.PageFilterProcess(std::move(image), &tip, nullptr, requests);
    }
    if (!image) ThrowTraced(unit, __LINE__, PIX_ERR_NOMEM);
  } catch (int code) {
    FreeImageParameterPointers(d, &tip);
    ThrowTraced(unit, __LINE__, code);
  }
  FreeImageParameterPointers(d, &tip);
  return image;
}

int SDK_DRIVERC::SpreadSizeProc(int kind, std::unique_ptr<CImageRequestList>& list) {
  DriverMembersC& m = *m_pMembers;
  if (TagSpreadSize.GetLongValue(0) == 0) {
    list.reset();
    return 0;
  }
  WriteTrace("SpreadSizeProc Start");
  FlagKeeper side(m.m_bCurrentSideFront);
  try {
    // The text's direction is read before the sides are: each is turned
    // upright by it as it is filtered.
    ReScanDirectionNotice(list.get());
    PrepareSpreadPages(kind, nullptr, nullptr);
    FilterBothSides(kind, nullptr);
    JoinSpreadSides(kind);
    // The joined page turns as one by the scan orientation. A recognised
    // direction has turned each side upright before the two were joined:
    // turned after, the halves of a sheet fed turned would lie one above
    // the other, and those of a sheet fed upside down change places.
    int angle = 0;
    if (RecognizeDirection.GetLongValue(0) == 0)
      angle = static_cast<int>((TovScanOrientation.GetLongValue(0) - 1) * 90);
    CScanDataBuffer* front = m.m_pPageFrontImageBuffer.get();
    if (angle != 0 && SpreadPagesHolds(front) && front->HasImage()) TurnJoinedSpread(angle);
    if (SpreadPagesHolds(front) && front->HasImage())
      front->AttachImage(PackedForTransfer(*front->AttachedImage<CImageInfo>()));
    // The prescan's view only shows the page, and checks the panel's stop
    // itself.
    if (!m.m_bPanelPrescan) {
      ReadSpreadBarcodes();
      CheckPanelStop(kind);
    }
  } catch (int code) {
    list.reset();
    // No half-made page is handed out.
    if (CScanDataBuffer* front = m.m_pPageFrontImageBuffer.get(); front && front->Fields().bFiltered) {
      front->AttachImage(std::unique_ptr<CImageInfo>());
      front->Fields().bFiltered = front->Fields().bPendingObject = front->Fields().bHeldPage = 0;
    }
    ThrowTraced(kSpreadPagesSource, __LINE__, code);
  }
  list.reset();
  WriteTrace("SpreadSizeProc End");
  return 0;
}

void SDK_DRIVERC::TurnJoinedSpread(int angle) {
  DriverMembersC& m = *m_pMembers;
  CScanDataBuffer* front = m.m_pPageFrontImageBuffer.get();
  const CImageInfo* joined = front->AttachedImage<CImageInfo>();
  // The joined page through the page filters as a page of its own size,
  // taken whole from its corner: the filters turn it by the angle. It is
  // filtered already: it is not straightened, cut to a found size, looked
  // for holes in or given the scanner's shading again.
  ImageParameterRecord r;
  GetImageParameter(&r, 0, 0, false, 0, 0);
  r.ScanPageWidth = r.Width = r.TrueWidth = r.ImageSensorValidWidth = r.AddScaleWidth = joined->Width();
  r.ScanPageLength = r.Length = r.TrueLength = r.AddScaleLength = joined->Height();
  r.TransferWidthSync = joined->Sync();
  r.BitsPerSample = r.UsedBitsPerSample = joined->Bps();
  r.SamplesPerPixel = joined->Spp();
  r.XPosition = r.YPosition = r.AbsoluteXPosition = r.AbsoluteYPosition = 0;
  r.CropDetect = r.TransparencyType = 0;
  r.ScannerState |= kStateFront;
  r.ScannerState &= ~uint32_t{kStateDeskew | kStateAutoPageSize};
  r.ScannerState2 &= ~uint32_t{kState2DeleteHole};
  r.ImageRotateAngle = angle;
  TIP tip;
  TipOfImageParameter(r, &tip);
  FilterImage image;
  try {
    CFilterProcessScope scope(this, &tip);
    image = PrepareFilterData(Copied(*joined), &tip, nullptr);
    if (image) image = PageFilterProcess(std::move(image), &tip, nullptr, nullptr);
  } catch (int code) {
    ThrowTraced(kSpreadPagesSource, __LINE__, code);
  }
  if (!image) ThrowTraced(kSpreadPagesSource, __LINE__, PIX_ERR_NOMEM);
  TraceFormat("SpreadSizeProc turned by %d: %dx%d", angle, image->Width(), image->Height());
  front->AttachImage(std::move(image));
}

bool SDK_DRIVERC::PrepareSpreadPages(int kind, const ImageRequestParam* request, CImageRequestList* list) {
  DriverMembersC& m = *m_pMembers;
  FlagKeeper side(m.m_bCurrentSideFront);
  CScanDataBuffer* front = m.m_pPageFrontImageBuffer.get();
  CScanDataBuffer* back = m.m_pPageBackImageBuffer.get();
  if (!front || !back) ThrowTraced(kSpreadPagesSource, __LINE__, PIX_ERR_SOFTWARE);
  front->SetMemoryLimit(ReScanBufferLimit());
  back->SetMemoryLimit(ReScanBufferLimit());
  auto receive = [&](CScanDataBuffer* buffer) {
    try {
      ReadImageToBuffer(kSpreadPagesReadSide, buffer, 0, false, false, 1, 0, 0);
    } catch (int code) {
      if (code != PIX_ERR_ENDZONE) throw;
    }
  };
  if (m.m_ReSamplingState.IsOn() && kind == kRequestKindDeleteHole) {
    if (!request) ThrowTraced(kSpreadPagesSource, __LINE__, PIX_ERR_SOFTWARE);
    const int32_t* w = request->words;
    // One side re-scanned into its own buffer with `asked`.
    auto rescan = [&](bool sideFront, const ImageRequestParam& asked, int requestKind) {
      m.m_bCurrentSideFront = sideFront ? 1 : 0;
      CScanDataBuffer* buffer = sideFront ? front : back;
      const ScanRequestValues values = ScanValuesOfRequest(asked);
      StartPageScan(&values, 0, nullptr, requestKind, false);
      buffer->Reset();
      buffer->SetMemoryLimit(ReScanBufferLimit());
      ReScanImageReceive(&asked, list, buffer, asked.words[kRequestXResolution], false, 1,
                         w[kRequestSamplesPerPixel], w[kRequestBitsPerSample]);
    };
    const bool own = CurrentSideIsFront();
    // The other side shows the same holes from behind: where the sheet's
    // scan read it and the scanner still keeps it, it confirms the holes
    // found on the page's own side. A side the scanner did not read, or
    // released once its page was served (the sheet's first side, when its
    // second is read), cannot be read again: the scanner refuses.
    const bool firstSide = own == (ReverseScanType.GetLongValue(0) == 0);
    if (m.m_bDuplex && firstSide) rescan(!own, *request, kRequestKindDeleteHole);
    // The page's own side, in whose image the holes lie where the page's
    // do. A page made bilevel by error diffusion or the Hi-Speed text
    // enhancement is looked at as it will be, at the window's resolutions.
    if (HoleImageAtWindowResolution()) {
      ImageRequestParam window = *request;
      window.words[kRequestXResolution] = static_cast<int32_t>(XResolution.GetRatValue(0).ToLong());
      window.words[kRequestYResolution] = static_cast<int32_t>(YResolution.GetRatValue(0).ToLong());
      rescan(own, window, kRequestKindPage);
    } else {
      rescan(own, *request, kRequestKindDeleteHole);
    }
    return true;
  }
  if (m.m_ReSamplingState.IsOn()) {
    // The scanner keeps both sides: each is read again at the page's own
    // settings, or the request's.
    const ScanRequestValues values = request ? ScanValuesOfRequest(*request) : ScanRequestValues{};
    const bool reverse = ReverseScanType.GetLongValue(0) != 0;
    for (const bool first : {true, false}) {
      m.m_bCurrentSideFront = (first != reverse) ? 1 : 0;
      CScanDataBuffer* buffer = first ? front : back;
      StartPageScan(request ? &values : nullptr, 0, nullptr, -1, false);
      buffer->Reset();
      receive(buffer);
    }
    return true;
  }
  if (!ScannerStateFlag(kStateScanSent)) StartSheetScan();
  bool received = false;
  if (!SpreadPagesHolds(front) || !SpreadPagesHolds(back)) {
    m.m_bCurrentSideFront = 1;
    if (!SpreadPagesHolds(front)) {
      receive(front);
      received = true;
    }
    if (TagBlankSkip.GetLongValue(0) == 0) {
      m.m_bCurrentSideFront = 0;
      if (!SpreadPagesHolds(back)) {
        receive(back);
        received = true;
      }
    }
  }
  TraceFormat("PrepareSpreadPages front %u bytes, back %u bytes", front->GetSize(), back->GetSize());
  return received;
}

void SDK_DRIVERC::FilterBothSides(int kind, const ImageRequestParam* request) {
  DriverMembersC& m = *m_pMembers;
  FlagKeeper side(m.m_bCurrentSideFront);
  for (const bool front : {true, false}) {
    m.m_bCurrentSideFront = front ? 1 : 0;
    // With automatic size each side is cut to the paper the scanner
    // measured on it; the front's was taken as its page started.
    NoticePageSize();
    FilterPageBuffer(kind, request, nullptr, 0, true);
  }
  // The back's measurement served its side: the next sheet's back is
  // measured anew (the page's end clears the front's).
  m.m_ScanArea[1].bSizeNotice = 0;
}

bool SDK_DRIVERC::HoleImageAtWindowResolution() {
  return Dither.IsErrorDiffusion() ||
         (FilterTextEnhancedEx.GetLongValue(0) != 0 && FilterTextEnhancedMode.GetLongValue(0) == kTextEnhancedHiSpeed);
}

void SDK_DRIVERC::FilterHoleImage(const ImageRequestParam& request, CScanDataBuffer* buffer, bool last) {
  DriverMembersC& m = *m_pMembers;
  if (!SpreadPagesHolds(buffer)) return;
  const int32_t* w = request.words;
  const int32_t xres = w[kRequestXResolution], yres = w[kRequestYResolution];
  const int32_t samples = w[kRequestSamplesPerPixel], bits = w[kRequestBitsPerSample];
  // The parameters are the current side's; the image is the buffer's side's.
  const bool parameterFront = CurrentSideIsFront() != (ReverseScanType.GetLongValue(0) != 0);
  const bool bufferFront = buffer == m.m_pPageFrontImageBuffer.get();
  ImageParameterRecord r;
  GetImageParameter(&r, xres, yres, false, samples, bits);
  r.TrueLength = r.ScanPageLength = r.AddScaleLength = r.Length;
  r.TrueWidth = r.ImageSensorValidWidth = r.ScanPageWidth = r.AddScaleWidth = r.Width;
  r.XPosition = r.YPosition = 0;
  r.BitsPerSample = r.UsedBitsPerSample = r.TrueBitsPerSample = bits;
  r.SamplesPerPixel = r.TrueSamplesPerPixel = samples;
  r.TransferWidthSync = static_cast<int32_t>((int64_t{samples} * bits * r.Width + 7) / 8);
  if (w[kRequestBrightness] == kRequestNotSet) r.Brightness = kHoleImageLevel;
  r.Contrast = w[kRequestContrast] == kRequestNotSet ? kHoleImageContrast : w[kRequestContrast];
  r.XRes[0] = xres;
  r.XRes[1] = 1;
  r.YRes[0] = yres;
  r.YRes[1] = 1;
  if (last && r.TrueBitsPerSample == 1) r.Photo = 0;
  // The image is no page of its own: its holes are not removed, it is not
  // straightened, cut to a found size or searched for page edges.
  r.ScannerState2 &= ~uint32_t{kState2DeleteHole};
  r.ScannerState &= ~uint32_t{kStateDeskew | kStateAutoPageSize};
  r.CropDetect = 0;
  if (parameterFront)
    r.ScannerState |= kStateFront;
  else
    r.ScannerState &= ~uint32_t{kStateFront};
  TIP tip;
  TipOfImageParameter(r, &tip);
  FilterImage image;
  {
    // The raw lines are the buffer's side's window's.
    FlagKeeper side(m.m_bCurrentSideFront);
    m.m_bCurrentSideFront = bufferFront ? 1 : 0;
    image = ReceivedImage(buffer, &request);
    if (!image) ThrowTraced(kSpreadPagesSource, __LINE__, PIX_ERR_NOMEM);
    // The re-scan's window starts ahead of the sheet: the holes are placed
    // from the page's own corner, as the page the application gets.
    image = PageAreaOf(std::move(image), m.m_rcSideArea[bufferFront ? 0 : 1]);
    if (!image) ThrowTraced(kSpreadPagesSource, __LINE__, PIX_ERR_NOMEM);
  }
  tip.lImageWidth = image->Width();
  tip.lImageLength = image->Height();
  tip.lTransferWidthSync = image->Sync();
  {
    CFilterProcessScope scope(this, &tip);
    image = PrepareFilterData(std::move(image), &tip, nullptr);
    if (image) image = PageFilterProcess(std::move(image), &tip, nullptr, nullptr);
  }
  if (!image) ThrowTraced(kSpreadPagesSource, __LINE__, PIX_ERR_NOMEM);
  TraceFormat("FilterPageBuffer hole image of the %s side %dx%d, %d bits, %d dpi", bufferFront ? "front" : "back",
              image->Width(), image->Height(), image->Bpp(), image->XResolution());
  buffer->AttachImage(std::move(image));
}

void SDK_DRIVERC::FilterPageBuffer(int kind, const ImageRequestParam* request, CScanDataBuffer* buffer,
                                   int /*passThrough*/, bool last) {
  DriverMembersC& m = *m_pMembers;
  const bool front = CurrentSideIsFront();
  if (kind == kRequestKindDeleteHole) {
    if (!request) ThrowTraced(kSpreadPagesSource, __LINE__, PIX_ERR_SOFTWARE);
    // The hole remover's image of the other side, unless one is named.
    if (!buffer) buffer = front ? m.m_pPageBackImageBuffer.get() : m.m_pPageFrontImageBuffer.get();
    FilterHoleImage(*request, buffer, last);
    return;
  }
  if (!buffer) buffer = front ? m.m_pPageFrontImageBuffer.get() : m.m_pPageBackImageBuffer.get();
  if (!SpreadPagesHolds(buffer)) return;
  // The side is not turned on its own: the joined page is.
  FilterImage image = PrescanBuildPage(*this, buffer, false, kSpreadPagesSource);
  // Each side of a spread is a page of the page size (the scan area is the
  // spread's, not the user's): the lines the window reads beyond the sheet
  // are no part of it.
  if (TagAutoSize.GetLongValue(0) == 0) {
    auto dots = [](const SDKRatC& inches, long dpi) {
      return inches.Denominator() > 0
                 ? (int64_t{inches.Numerator()} * dpi * 2 + inches.Denominator()) / (2 * int64_t{inches.Denominator()})
                 : int64_t{0};
    };
    SDKRatC inches[4];
    ScanAreaExtents(inches);
    const int64_t width = dots(inches[2], XResolution.GetRatValue(0).ToLong());
    const int64_t length = dots(inches[3], YResolution.GetRatValue(0).ToLong());
    if (width > 0 && width < image->Width()) image->SetWidth(static_cast<int32_t>(width));
    if (length > 0 && length < image->Height()) image->SetHeight(static_cast<int32_t>(length));
  }
  if (const int turn = RecognizedSideTurn(*this, front); turn != 0) {
    TIP tip;
    tip.lImageRotate = turn;
    image = TurnByRequest(std::move(image), &tip);
    if (!image) ThrowTraced(kSpreadPagesSource, __LINE__, PIX_ERR_NOMEM);
  }
  TraceFormat("FilterPageBuffer %s side %dx%d, %d bits", front ? "front" : "back", image->Width(), image->Height(),
              image->Bpp());
  buffer->AttachImage(std::move(image));
}

void SDK_DRIVERC::JoinSpreadSides(int /*kind*/) {
  DriverMembersC& m = *m_pMembers;
  CScanDataBuffer* front = m.m_pPageFrontImageBuffer.get();
  CScanDataBuffer* back = m.m_pPageBackImageBuffer.get();
  if (!SpreadPagesHolds(front) || !SpreadPagesHolds(back) || front->Fields().bFiltered) return;
  CImageInfo* left = front->AttachedImage<CImageInfo>();
  CImageInfo* right = back->AttachedImage<CImageInfo>();
  if (!left || !right) return;
  try {
    FilterImage joined = PutImageOnSide(Copied(*left), Copied(*right), kAlignBytes, BackgroundColor.GetLongValue(0));
    if (!joined) ThrowTraced(kSpreadPagesSource, __LINE__, PIX_ERR_NOMEM);
    front->AttachImage(std::move(joined));
  } catch (int code) {
    DataEraseSides(false, true, true);
    ThrowTraced(kSpreadPagesSource, __LINE__, code);
  }
  // The page is the front buffer's now, filtered; the back's side is in it.
  // The front's raw lines go: the joined page's data take their place as
  // the page is handed out.
  front->Clear();
  CScanDataBuffer::PageFields& fields = front->Fields();
  fields.bPendingObject = 1;
  fields.bFiltered = 1;
  DataEraseSides(false, false, true);
}

void SDK_DRIVERC::ReadSpreadBarcodes() {
  DriverMembersC& m = *m_pMembers;
  CScanDataBuffer* front = m.m_pPageFrontImageBuffer.get();
  if (!SpreadPagesHolds(front) || !front->HasImage() || BarcodeEnable.GetLongValue(0) == 0) return;
  // The spread is one page: its codes are looked for on both halves.
  if (BarAutoReadFront.GetLongValue(0) == 0 && BarAutoReadBack.GetLongValue(0) == 0) return;
  TIP tip;
  tip.lDetectBarcodeInfo = CreateBarcodeRequest();
  if (!tip.lDetectBarcodeInfo) return;
  tip.lScannerState |= kStateBarcode;
  // The page goes out as it is joined and turned here, and the filter
  // thread leaves it alone: its barcodes are read here, on the page
  // itself, so that each lies where the application finds it. Their tags
  // travel with the page as its accompanying information, which the
  // filter thread hands on at the page's end, inside its window.
  SDKQueueC results;
  try {
    ReadPageBarcodes(front->AttachedImage<CImageInfo>(), &tip, nullptr, &results);
  } catch (int code) {
    ReleaseFilterParameters(&tip);
    ThrowTraced(kSpreadPagesSource, __LINE__, code);
  }
  ReleaseFilterParameters(&tip);
  while (SDKMsgPtr message = results.Get(0))
    QueuePutBuffer(PageQueue(), std::make_unique<TovMsgPointerC>(std::move(message)));
}
