// The page's detector step and the re-scan notices: a detector that needs
// an image of its own has the page side read again from the scanner's
// memory with its settings, receives that image into a page buffer and
// keeps its result where the rest of the page flow finds it. Here: the
// page-read step of a re-scan, the size notice from a re-scanned image and
// the step that runs the notices of a page.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "FilterProcess/Detectors.h"
#include "FilterProcess/ImageRequestList.h"
#include "FilterProcess/PatchCodeLibrary.h"
#include "core/AutoColor.h"
#include "core/DriverStrings.h"
#include "core/InquiryInformation.h"
#include "core/IpObject.h"
#include "core/PixProfile.h"
#include "core/ReadRecords.h"
#include "core/SDK_DRIVERC.h"
#include "core/ScanDataBuffer.h"
#include "core/TraceLog.h"
#include "flow/PageGeometry.h"
#include "flow/ScanSetup.h"
#include "kit/pixerr.h"
#include "model/RuvaDriver.h"
#include "TovClassLib/ImageInfo.h"

namespace {

// The kinds of the page-read step: a re-scanned image into its buffer.
constexpr int kReadReScan = 11;
constexpr int kReScanNoticesReadPage = 5;
// The notices of ProcessImageRequests.
constexpr int kReScanNoticesNoticeBlankSkip = 600;
constexpr int kNoticePatchCode = 400;
constexpr int kNoticeDirection = 7;
// The notice that follows the page's scan: an empty step in this system.
constexpr int kNoticeAfterScan = 800;
// The blank-page test's image: the library's request, 1 bit at 100 dpi.
constexpr int32_t kReScanNoticesBlankTestEdge = 20;
constexpr int32_t kReScanNoticesBlankTestLevel = 128;
// TagAutoSizeMedthod: by the image width, or by the guide plate.
constexpr long kReScanNoticesAutoSizeByWidth = 1;
constexpr long kAutoSizeByGuide = 2;
constexpr uint32_t kReScanNoticesTransferModeJpeg = 128;
// The buffers of re-scans keep this much in memory (MB) unless the
// settings say otherwise.
constexpr int32_t kDefaultBufferSizeMb = 64;
constexpr uint64_t kMegabyte = 0x100000;
// Windows are laid out in 1/1200 inch.
constexpr int32_t kWindowUnitsPerInch = 1200;
// The resolution the sensor's width is asked at, as the page geometry asks.
constexpr long kReScanNoticesMaxWidthQueryResolution = 600;
// The resolution StartPageScan gives a request that names none.
constexpr int32_t kDefaultRequestDpi = 100;
// The scanner's colour pages arrive line by line in three planes.
constexpr int32_t kCompositionColor = 5;

constexpr const char* kReScanNoticesSource = "ReSampling";

int32_t ReScanNoticesMarginDots(long marginMm, int32_t dpi) {
  return static_cast<int32_t>(marginMm * dpi * 10 / 254);
}

// The bytes of one line of a re-scan as it arrives: the virtual scanner
// hands its lines packed, without the device's padding to whole 16-bit
// words.
uint32_t ReScanLineBytes(const DriverMembersC& m, const DriverMembersC::WindowImageRecord& window) {
  if (window.lineBytes <= 0) return 0;
  if (!m.UsedVirtualScanner || window.pixelWidth <= 0) return static_cast<uint32_t>(window.lineBytes);
  const int64_t w = window.pixelWidth;
  const int64_t packed = window.bitsPerPixel == 1 ? (w + 7) / 8 : w * (window.composition == kCompositionColor ? 3 : 1);
  return packed > 0 && packed <= INT32_MAX ? static_cast<uint32_t>(packed) : static_cast<uint32_t>(window.lineBytes);
}

// The paper in a received image: the bright part against the dark path.
// A bilevel image has its dark dots set, so it is turned over first (the
// image is the caller's to drop).
const CPageEdgeLibrary::Rect& FindPaper(CPageEdgeLibrary& edge, CImageInfo& image) {
  if (image.Bps() == 1) image.Invert();
  edge.SetDefault(0, 0, image.Width(), image.Height());
  return edge.Detect(image.GetDescriptor());
}

}  // namespace

WidenedArea WidenedImageArea(const WidenedArea& paper, int32_t imageWidth, int32_t imageLength, long marginMm,
                             int32_t xResolution) {
  // One margin, at the image's X resolution, on all four sides.
  const int64_t m = ReScanNoticesMarginDots(marginMm, xResolution);
  int64_t x = int64_t{paper.x} - m, y = int64_t{paper.y} - m;
  int64_t width = int64_t{paper.width} + 2 * m, length = int64_t{paper.length} + 2 * m;
  // Before the image's corner: the area starts at it, shorter by as much.
  if (x < 0) {
    width += x;
    x = 0;
  }
  if (y < 0) {
    length += y;
    y = 0;
  }
  width = std::min<int64_t>(width, int64_t{imageWidth} - x);
  length = std::min<int64_t>(length, int64_t{imageLength} - y);
  auto fit = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  return {fit(x), fit(y), fit(width), fit(length)};
}

// The side's size found in a received image of its window: the paper's place in the scanner's frame is its place in the
// image from the window's corner; the side's record holds the size at the
// image's resolutions, and the noticed area the same size in inches.
void NoticeSideSize(DriverMembersC& m, int side, const WidenedArea& r, int32_t xres, int32_t yres, bool guide) {
  const DriverMembersC::SideArea& window = m.m_rcSideArea[side];
  DriverMembersC::HardPaperSize& hard = m.m_HardPaperSizeDetect;
  hard.Clear();
  hard.ratX = SDKRatC(r.x, xres) + SDKRatC(window.left, kWindowUnitsPerInch);
  hard.ratY = SDKRatC(r.y, yres) + SDKRatC(window.top, kWindowUnitsPerInch);
  if (hard.ratX.Numerator() < 0) hard.ratX = SDKRatC(0);
  hard.ratWidth = SDKRatC(r.width, xres);
  hard.ratLength = SDKRatC(r.length, yres);
  hard.bValid = 1;
  const int32_t dpi = m.m_wMeasurementDivisor;
  auto dots = [dpi](const SDKRatC& v) {
    return v.Denominator() ? static_cast<int32_t>(int64_t{v.Numerator()} * dpi / v.Denominator()) : 0;
  };
  m.m_rcPaper[side] = {dots(hard.ratX), dots(hard.ratY), dots(hard.ratX + hard.ratWidth),
                       dots(hard.ratY + hard.ratLength)};
  m.m_ScanArea[side] = {0, 0, r.width, r.length, xres, yres, 1};
  m.m_NoticedArea = {SDKRatC(0), SDKRatC(0), hard.ratWidth, hard.ratLength};
  m.m_bSizeGuide[side] = guide ? 1 : 0;
}

// --- The page-read step.

uint32_t SDK_DRIVERC::ReScanBufferLimit() {
  int32_t megabytes = PixProfile().GetProfileInt(DriverSettingsSection().c_str(), "BufferSize", kDefaultBufferSizeMb);
  if (megabytes < 0) megabytes = kDefaultBufferSizeMb;
  return static_cast<uint32_t>(std::min<uint64_t>(uint64_t(megabytes) * kMegabyte, UINT32_MAX));
}

int SDK_DRIVERC::PrescanPageRead(CScanDataBuffer* buffer, SDKMsgDataC* data, uint32_t piece, uint32_t line,
                                 uint64_t* total) {
  if (CancelRequested) ThrowTraced(kReScanNoticesSource, __LINE__, PIX_ERR_CANCEL);
  int status = 0;
  const bool ended = ReadRound(data, piece, &status, line);
  uint32_t size = data->Size();
  if (ended && status != PIX_ERR_END_OF_MEDIUM) ThrowTraced(kReScanNoticesSource, __LINE__, status);
  // The page ends with its last whole line.
  if (ended && line) size -= static_cast<uint32_t>((*total + size) % line);
  if (size) {
    try {
      buffer->Write(data->Data(), size);
    } catch (int code) {
      TraceFormat("pTemp->GetPtr()=0x%08x, pTemp->GetSize()=%d",
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(data->Data())), static_cast<int>(size));
      ThrowTraced("PreScanAndBlankSkip", 742, code);
    }
    *total += size;
  }
  return ended ? PIX_ERR_ENDZONE : 0;
}

void SDK_DRIVERC::ReadImageToBuffer(int kind, CScanDataBuffer* buffer, int, bool, bool, int, int, int) {
  DriverMembersC& m = *m_pMembers;
  // A re-scanned side into its buffer (kind 11), or the page itself into
  // the front buffer (kind 5), which a page already held ends at once.
  if (kind != kReadReScan && kind != kReScanNoticesReadPage)
    ThrowTraced("PreScanAndBlankSkip", 828, PIX_ERR_SOFTWARE);
  if (kind == kReScanNoticesReadPage) {
    if (PageBuffered()) throw int{PIX_ERR_ENDZONE};
    buffer = m.m_pPageFrontImageBuffer.get();
  }
  if (!buffer) ThrowTraced("PreScanAndBlankSkip", 828, PIX_ERR_SOFTWARE);
  const DriverMembersC::WindowImageRecord& window =
      CurrentSideIsFront() ? m.m_FrontWindowImage : m.m_BackWindowImage;
  const bool jpeg = m.m_dwTransferMode == kReScanNoticesTransferModeJpeg;
  const uint32_t line = jpeg ? 0 : ReScanLineBytes(m, window);
  int error = 0;
  std::unique_ptr<SDKMsgDataC> data = NewDataMessage(&error);
  if (!data) ThrowTraced("PreScanAndBlankSkip", 585, PIX_ERR_NOMEM);
  // Whole lines in each READ, as many as a message and a transfer take.
  uint32_t piece = std::min(MaxTransferLength(), data->Capacity());
  if (line && line <= piece) piece = piece / line * line;
  uint64_t total = 0;
  for (;;) {
    const bool ended = PrescanPageRead(buffer, data.get(), piece, line, &total) == PIX_ERR_ENDZONE;
    if (ended) break;
  }
  buffer->SetPointer(0);
  CScanDataBuffer::PageFields& fields = buffer->Fields();
  fields.bHeldPage = 1;
  fields.bJpegStream = jpeg ? 1 : 0;
  fields.dwBytesPerLine = line;
  // The scanner has measured the side it sent: its corners go with the
  // page's forwarded record.
  ImageRotDeskewProccess(false);
  throw int{PIX_ERR_ENDZONE};
}

void SDK_DRIVERC::ReScanImageReceiveOnly(const ImageRequestParam*, CImageRequestList*, CScanDataBuffer* buffer,
                                         int xResolution, bool flag, int one, int samples, int bits) {
  DriverMembersC& m = *m_pMembers;
  const bool sizeWanted = TagAutoSize.GetLongValue(0) != 0 && !m.m_ScanArea[CurrentSideIsFront() ? 0 : 1].bSizeNotice;
  try {
    ReadImageToBuffer(kReadReScan, buffer, xResolution, sizeWanted, flag, one, samples, bits);
  } catch (int code) {
    if (code != PIX_ERR_ENDZONE) throw;
  }
}

void SDK_DRIVERC::ReScanImageReceive(const ImageRequestParam* request, CImageRequestList* list,
                                     CScanDataBuffer* buffer, int xResolution, bool flag, int one, int samples,
                                     int bits) {
  DriverMembersC& m = *m_pMembers;
  ReScanImageReceiveOnly(request, list, buffer, xResolution, flag, one, samples, bits);
  // A window whose only image need is its size takes it from the
  // scanner's own measurement instead.
  if (TagAutoSize.GetLongValue(0) == 0 || WindowFlag(0) != 0) return;
  if (m.m_ScanArea[CurrentSideIsFront() ? 0 : 1].bSizeNotice) {
    WriteTrace("ImageDataReceive skip (lpScan->bSizeNotice)");
    return;
  }
  ImageSizeNotice(list, request, buffer, false);
}

std::unique_ptr<CImageInfo> SDK_DRIVERC::ReceivedImage(CScanDataBuffer* buffer, const ImageRequestParam* request) {
  const DriverMembersC& m = *m_pMembers;
  const DriverMembersC::WindowImageRecord& window =
      CurrentSideIsFront() ? m.m_FrontWindowImage : m.m_BackWindowImage;
  const uint32_t line = ReScanLineBytes(m, window);
  if (!buffer || buffer->Fields().bJpegStream || line == 0 || window.pixelWidth <= 0) return nullptr;
  const uint32_t lines = buffer->GetSize() / line;
  if (lines == 0) return nullptr;
  const bool colour = window.composition == kCompositionColor;
  const int32_t bits = window.bitsPerPixel == 1 ? 1 : 8;
  // A colour line is its three plane rows one after another; the image's
  // rows are aligned to 32 bits.
  const int32_t planes = colour ? 3 : 1;
  const uint32_t row = line / static_cast<uint32_t>(planes);
  auto image = std::make_unique<CImageInfo>();
  image->CreateImage(window.pixelWidth, static_cast<int32_t>(lines), bits, planes,
                     colour ? kLineInterleaved : kPixelInterleaved);
  const size_t sync = static_cast<size_t>(image->Sync());
  if (!image->GetPtr() || sync < row) return nullptr;
  std::vector<uint8_t> in(line);
  buffer->SetPointer(0);
  for (uint32_t y = 0; y < lines; ++y) {
    buffer->Read(in.data(), line);
    for (int32_t p = 0; p < planes; ++p)
      std::memcpy(image->GetPtr() + (size_t{y} * planes + p) * sync, in.data() + size_t{row} * p, row);
  }
  buffer->SetPointer(0);
  auto dpi = [&](ImageRequestWord w, long own) {
    if (!request) return static_cast<int32_t>(own);
    const int32_t v = request->words[w];
    return v > 0 ? v : kDefaultRequestDpi;
  };
  image->SetResolution(dpi(kRequestXResolution, XResolution.GetRatValue(0).ToLong()),
                       dpi(kRequestYResolution, YResolution.GetRatValue(0).ToLong()));
  // The scanner's bilevel data have their dark dots set.
  if (bits == 1) image->SetPolarityFlag(true);
  return image;
}

// --- The notices.

bool SDK_DRIVERC::ProcessImageRequests(CImageRequestList* list, int code, int argument) {
  if (!m_pMembers->m_ReSamplingState.IsOn()) return false;
  switch (code) {
    case kNoticeSize:
      ReScanSizeNotice(list, argument != 0);
      return true;
    case kReScanNoticesNoticeBlankSkip:
      ReScanBlankSkipCodeNotice(list);
      return true;
    case kNoticePatchCode:
      ReScanPatchCodeNotice(list);
      return true;
    case kNoticeDirection:
      ReScanDirectionNotice(list);
      return true;
    case kNoticeAfterScan:
      return true;
    default:
      return false;
  }
}

void SDK_DRIVERC::ReScanSizeNotice(CImageRequestList* list, bool defaultRequest) {
  DriverMembersC& m = *m_pMembers;
  if (TagAutoSize.GetLongValue(0) == 0) {
    WriteTrace("ReScan SizeNotice Not AutoSize");
    return;
  }
  const bool front = CurrentSideIsFront();
  if (m.m_ScanArea[front ? 0 : 1].bSizeNotice) {
    WriteTrace("ReScanSizeNotice skip (lpScanArea->bSizeNotice)");
    return;
  }
  WriteTrace("ReScanSizeNotice START");
  ImageRequestParam request;
  bool withRequest = true;
  if (TagAutoSizeMedthod.GetLongValue(0) == kAutoSizeByGuide) {
    // The guide gives the size: any image of the page will do.
    withRequest = defaultRequest;
    std::fill(std::begin(request.words), std::end(request.words), 0);
    for (ImageRequestWord w :
         {kRequestBitsPerSample, kRequestSamplesPerPixel, kRequestXResolution, kRequestYResolution})
      request.words[w] = kRequestNotSet;
  } else {
    CPageEdgeLibrary edge(false);
    request = *edge.GetRequest();
  }
  const ScanRequestValues values = ScanValuesOfRequest(request);
  StartPageScan(withRequest ? &values : nullptr, 0, nullptr, -1, false);
  CScanDataBuffer* buffer = front ? m.m_pPageFrontImageBuffer.get() : m.m_pPageBackImageBuffer.get();
  if (!buffer) ThrowTraced(kReScanNoticesSource, __LINE__, PIX_ERR_SOFTWARE);
  buffer->Reset();
  buffer->SetMemoryLimit(ReScanBufferLimit());
  try {
    ReScanImageReceive(withRequest ? &request : nullptr, list, buffer, 0, false, 1, 0, 0);
    ImageSizeNotice(list, withRequest ? &request : nullptr, buffer, defaultRequest);
  } catch (int code) {
    DataEraseSides(false, front, !front);
    if (code == PIX_ERR_ENDZONE) return;
    ThrowTraced(kReScanNoticesSource, __LINE__, code);
  }
  // The image served its size only.
  DataEraseSides(false, front, !front);
}

std::unique_ptr<CImageInfo> SDK_DRIVERC::PageAreaOf(std::unique_ptr<CImageInfo> image,
                                                    const DriverMembersC::SideArea& window) {
  const DriverMembersC& m = *m_pMembers;
  // A side whose size was found has the area RestoreScanArea gave it. The
  // area tags keep to the ranges an application may set, up to the longest
  // sheet the scanner takes: a skewed Legal sheet is measured longer, and
  // its page is, while the tags stop short of it.
  const bool sized = TagAutoSize.GetLongValue(0) != 0 && m.m_ScanArea[CurrentSideIsFront() ? 0 : 1].bSizeNotice &&
                     m.m_ratAreaInch[2].Numerator() > 0 && m.m_ratAreaInch[3].Numerator() > 0;
  SDKRatC page[4] = {sized ? m.m_ratAreaInch[0] : XPositionInch.GetRatValue(0),
                     sized ? m.m_ratAreaInch[1] : YPositionInch.GetRatValue(0),
                     sized ? m.m_ratAreaInch[2] : ImageWidthInch.GetRatValue(0),
                     sized ? m.m_ratAreaInch[3] : ImageLengthInch.GetRatValue(0)};
  auto paperPartOfArea = [this](SDKRatC (&area)[4]) {
    // While the area cannot be edited (the direction found on the page,
    // deskew) the area tags read as the scanner's whole area, or keep one
    // set before: the window is that area moved back onto the chosen page
    // size, and the page is the part of it on the paper, which lies in the
    // middle of the sensor from the paper's leading edge. Worked out in the
    // window's units, in the scanner's frame as the window is.
    SDKRatC extents[4];
    ScanAreaExtents(extents);
    InquiryInformation inquiry;
    Inquiry(&inquiry, false);
    if (inquiry.basicXResolution == 0) return;
    const int64_t units = kWindowUnitsPerInch;
    const int64_t paperWidth = RatDotsAt(extents[2], units), paperLength = RatDotsAt(extents[3], units);
    if (paperWidth <= 0 || paperLength <= 0) return;
    int64_t x = RatDotsAt(area[0], units), y = RatDotsAt(area[1], units);
    const int64_t width = RatDotsAt(area[2], units), length = RatDotsAt(area[3], units);
    if (x + width > paperWidth) x = paperWidth - width;
    if (y + length > paperLength) y = paperLength - length;
    const int64_t left = std::max<int64_t>(x, 0), top = std::max<int64_t>(y, 0);
    const int64_t right = std::min(x + width, paperWidth), bottom = std::min(y + length, paperLength);
    if (right <= left || bottom <= top) return;
    const int64_t sensor =
        int64_t{GetMaxWidthDots(kReScanNoticesMaxWidthQueryResolution)} * units / inquiry.basicXResolution;
    const int64_t paperLeft = std::max<int64_t>((sensor - paperWidth) / 2, 0);
    auto inches = [](int64_t v) { return SDKRatC(static_cast<int32_t>(v), kWindowUnitsPerInch); };
    area[0] = inches(paperLeft + left);
    area[1] = inches(top);
    area[2] = inches(right - left);
    area[3] = inches(bottom - top);
  };
  if (!sized && TagAutoSize.GetLongValue(0) == 0 && !IsAreaEditable()) paperPartOfArea(page);
  return PageAreaOfWindow(std::move(image), window.left, window.top, page);
}

std::unique_ptr<CImageInfo> PageAreaOfWindow(std::unique_ptr<CImageInfo> image, int32_t windowLeft,
                                             int32_t windowTop, const SDKRatC (&page)[4]) {
  if (!image || !image->GetPtr()) return image;
  const int32_t bits = image->Bpp();
  // Bilevel and whole-byte pixels, one plane.
  if (bits != 1 && (bits % 8 != 0 || image->RGBOrder() == kLineInterleaved)) return image;
  const int64_t xres = image->XResolution(), yres = image->YResolution();
  auto dots = [](const SDKRatC& inches, int64_t dpi) {
    return inches.Denominator() ? int64_t{inches.Numerator()} * dpi / inches.Denominator() : 0;
  };
  // A side whose size was found is re-scanned as the page itself (the
  // scanner keeps it cut to its size): it has no lead-in to take off, and
  // cutting it from the window's corner would lose the page's last lines.
  const int64_t pageWidth = dots(page[2], xres), pageLength = dots(page[3], yres);
  if (std::abs(image->Width() - pageWidth) <= 1 && std::abs(image->Height() - pageLength) <= 1) return image;
  const int64_t originX = int64_t{windowLeft} * xres / kWindowUnitsPerInch;
  const int64_t originY = int64_t{windowTop} * yres / kWindowUnitsPerInch;
  int64_t left = dots(page[0], xres) - originX;
  int64_t top = dots(page[1], yres) - originY;
  int64_t right = left + pageWidth;
  int64_t bottom = top + pageLength;
  left = std::clamp<int64_t>(left, 0, image->Width());
  top = std::clamp<int64_t>(top, 0, image->Height());
  right = std::clamp<int64_t>(right, left, image->Width());
  bottom = std::clamp<int64_t>(bottom, top, image->Height());
  if (right - left < 1 || bottom - top < 1) return image;
  if (left == 0 && top == 0 && right == image->Width() && bottom == image->Height()) return image;
  auto area = std::make_unique<CImageInfo>();
  area->CreateImage(static_cast<int32_t>(right - left), static_cast<int32_t>(bottom - top), image->Bps(),
                    image->Spp(), image->RGBOrder());
  if (!area->GetPtr()) return nullptr;
  std::memset(area->GetPtr(), 0, area->Size());
  const size_t from = static_cast<size_t>(image->Sync()), to = static_cast<size_t>(area->Sync());
  for (int64_t y = top; y < bottom; ++y) {
    const uint8_t* in = image->GetPtr() + static_cast<size_t>(y) * from;
    uint8_t* out = area->GetPtr() + static_cast<size_t>(y - top) * to;
    if (bits == 1) {
      for (int64_t x = left; x < right; ++x) {
        const int64_t n = x - left;
        if ((in[x >> 3] >> (7 - (x & 7))) & 1) out[n >> 3] |= static_cast<uint8_t>(0x80 >> (n & 7));
      }
    } else {
      const size_t bytes = static_cast<size_t>(bits / 8);
      std::memcpy(out, in + static_cast<size_t>(left) * bytes, static_cast<size_t>(right - left) * bytes);
    }
  }
  area->SetResolution(image->XResolution(), image->YResolution());
  area->SetPolarityFlag(image->Polarity());
  return area;
}

void SDK_DRIVERC::ReScanBlankSkipCodeNotice(CImageRequestList* list) {
  DriverMembersC& m = *m_pMembers;
  if (!(TagReadPage.GetLongValue(0) & kReadPageBlankSkip)) return;
  WriteTrace("ReScanBlankSkipCodeNotice START");
  const bool front = CurrentSideIsFront();
  CBlankPageLibrary library(kReScanNoticesBlankTestEdge, kReScanNoticesBlankTestLevel, true);
  const ImageRequestParam request = *library.GetRequest();
  const ScanRequestValues values = ScanValuesOfRequest(request);
  StartPageScan(&values, 0, nullptr, -1, false);
  CScanDataBuffer* buffer = front ? m.m_pPageFrontImageBuffer.get() : m.m_pPageBackImageBuffer.get();
  if (!buffer) ThrowTraced(kReScanNoticesSource, __LINE__, PIX_ERR_SOFTWARE);
  buffer->Reset();
  buffer->SetMemoryLimit(ReScanBufferLimit());
  std::unique_ptr<CImageInfo> image;
  try {
    ReScanImageReceiveOnly(&request, list, buffer, 0, false, 1, 0, 0);
    image = ReceivedImage(buffer, &request);
  } catch (int code) {
    DataEraseSides(false, front, !front);
    ThrowTraced(kReScanNoticesSource, __LINE__, code);
  }
  if (!image) {
    DataEraseSides(false, front, !front);
    ThrowTraced(kReScanNoticesSource, __LINE__, PIX_ERR_SOFTWARE);
  }
  const int side = front ? 0 : 1;
  if (TagAutoSize.GetLongValue(0) != 0 && !m.m_ScanArea[side].bSizeNotice) {
    // The side's size is still open: it is taken from this image, the
    // paper found in it with the margin around it, and the windows of the
    // page take it before the page is read.
    const int32_t xres = image->XResolution(), yres = image->YResolution();
    std::unique_ptr<CImageInfo> measured = ReceivedImage(buffer, &request);
    if (!measured) {
      DataEraseSides(false, front, !front);
      ThrowTraced(kReScanNoticesSource, __LINE__, PIX_ERR_SOFTWARE);
    }
    CPageEdgeLibrary edge(true);
    const CPageEdgeLibrary::Rect& paper = FindPaper(edge, *measured);
    const WidenedArea area = WidenedImageArea({paper.left, paper.top, paper.width, paper.height}, image->Width(),
                                              image->Height(), Marginmm.GetLongValue(0), xres);
    TraceFormat("ReScanBlankSkipCodeNotice size (%d,%d) %dx%d at %d x %d dpi", area.x, area.y, area.width,
                area.length, xres, yres);
    try {
      NoticeSideSize(m, side, area, xres, yres, TagAutoSizeMedthod.GetLongValue(0) == kAutoSizeByGuide);
      RescaleScanArea(xres, list);
    } catch (int code) {
      DataEraseSides(false, front, !front);
      ThrowTraced(kReScanNoticesSource, __LINE__, code);
    }
    // The test judges the sheet: a margin beyond it shows the paper path,
    // which is no content of the page.
    const SDKRatC page[4] = {SDKRatC(paper.left, xres), SDKRatC(paper.top, yres), SDKRatC(paper.width, xres),
                             SDKRatC(paper.height, yres)};
    image = PageAreaOfWindow(std::move(image), 0, 0, page);
  } else {
    // The detectors' window starts ahead of the sheet, where the paper
    // path shows: the test judges the page's own area, as the application
    // gets it.
    image = PageAreaOf(std::move(image), m.m_rcSideArea[side]);
  }
  if (!image) {
    DataEraseSides(false, front, !front);
    ThrowTraced(kReScanNoticesSource, __LINE__, PIX_ERR_NOMEM);
  }
  TraceFormat("ReScanBlankSkipCodeNotice image %dx%d, %d bits, %d dpi", image->Width(), image->Height(), image->Bpp(),
              image->XResolution());
  // The scanner's bilevel data have their dark dots set: white is zero.
  if (image->Bps() == 1) image->SetPolarityFlag(true);
  buffer->AttachImage(std::move(image));
  CScanDataBuffer::PageFields& fields = buffer->Fields();
  fields.bHeldPage = 1;
  fields.bPendingObject = 1;
  fields.bBlankChecked = 0;
}

bool SDK_DRIVERC::ReScanPatchCodeNotice(CImageRequestList* list) {
  DriverMembersC& m = *m_pMembers;
  if (m.m_nBatchSepMode == 0) {
    WriteTrace("ReScanPatchCodeNotice return because TAG_DETECTJOBSEP_OFF");
    return false;
  }
  if (PatchcodeEnable.GetLongValue(0) != 1) {
    WriteTrace("ReScanPatchCodeNotice return because not TAG_PATCH_ENABLE_ON");
    return false;
  }
  if (m.m_bReSamplingNotErase) {
    WriteTrace("ReScanPatchCodeNotice return because m_bReSamplingNotErase");
    return false;
  }
  if (m.m_PatchCode.detectDone) {
    WriteTrace("PatchCodeDetectProcDone");
    return m.m_PatchCode.detected != 0;
  }
  WriteTrace("ReScanPatchCodeNotice Start");
  const bool front = CurrentSideIsFront();
  CPatchCodeLibrary library(0, 0);
  const ImageRequestParam request = *library.GetRequest();
  const ScanRequestValues values = ScanValuesOfRequest(request);
  // The page is taken upright while its size or direction is still to be
  // found from an image of its own.
  const bool sizeFlag =
      (TagAutoSize.GetLongValue(0) != 0 && !m.m_ScanArea[front ? 0 : 1].bSizeNotice) ||
      (RecognizeDirection.GetLongValue(0) != 0 && !m.m_bDirectionRecognized);
  StartPageScan(&values, 0, nullptr, -1, false);
  CScanDataBuffer buffer;
  buffer.SetMemoryLimit(ReScanBufferLimit());
  std::unique_ptr<CImageInfo> image;
  try {
    ReScanImageReceiveOnly(&request, list, &buffer, 0, false, 1, 0, 0);
    image = ReceivedImage(&buffer, &request);
  } catch (int code) {
    // The end of the side's data is no error: the search goes on with
    // what came.
    if (code != PIX_ERR_ENDZONE) ThrowTraced(kReScanNoticesSource, __LINE__, code);
  }
  // The detectors' window starts ahead of the sheet: the search band is
  // measured from the page's own edge.
  if (image) image = PageAreaOf(std::move(image), m.m_rcSideArea[front ? 0 : 1]);
  if (image) {
    // The scanner's bilevel data have their dark dots set.
    if (image->Bps() == 1) image->SetPolarityFlag(true);
    if (!image->Polarity() && TovDeskew.GetLongValue(0) != 0) image->Invert();
    buffer.AttachImage(std::move(image));
  }
  ReadPatchCode(&buffer, sizeFlag);
  buffer.Reset();
  m.m_PatchCode.detectDone = 1;
  TraceFormat("ReScanPatchCodeNotice detected=%d code=%d action=%d", static_cast<int>(m.m_PatchCode.detected),
              static_cast<int>(m.m_PatchCode.code), static_cast<int>(m.m_PatchCode.action));
  return m.m_PatchCode.detected != 0;
}

bool SDK_DRIVERC::SizeDetectedWithScan() { return false; }

bool SDK_DRIVERC::AutoSizeBeforeScan() { return false; }

bool RuvaDriverC::AutoSizeBeforeScan() {
  // Without re-sampling the page is read once, as the scanner scans it:
  // its size is the scanner's measurement of the sheet, taken first.
  return TagAutoSize.GetLongValue(0) != 0 && !m_pMembers->m_ReSamplingState.IsOn() && CanReSampleThisImage();
}

bool RuvaDriverC::SizeDetectedWithScan() {
  // The virtual scanner measures each side as it scans it. A batch that
  // reads its pages again for other detectors takes the size from the
  // image re-scanned for it, except where the size is all the window
  // wants an image for. A deskewed page is measured and cut by the filter
  // thread's slant steps.
  const DriverMembersC& m = *m_pMembers;
  if (!m.m_ReSamplingState.IsOn() || TovDeskew.GetLongValue(0) != 0) return true;
  return WindowFlag(0) != 0;
}

void SDK_DRIVERC::ImageSizeNotice(CImageRequestList*, const ImageRequestParam*, CScanDataBuffer*, bool) {
  ThrowTraced(__FILE__, __LINE__, PIX_ERR_NOTSUPPORTED);
}

void SDK_DRIVERC::RescaleScanArea(int, CImageRequestList*) { ThrowTraced(__FILE__, __LINE__, PIX_ERR_NOTSUPPORTED); }

void RuvaDriverC::ImageSizeNotice(CImageRequestList* list, const ImageRequestParam* request,
                                  CScanDataBuffer* buffer, bool) {
  DriverMembersC& m = *m_pMembers;
  const bool front = CurrentSideIsFront();
  const int side = front ? 0 : 1;
  DriverMembersC::AutoSizeRecord& area = m.m_ScanArea[side];
  if (area.bSizeNotice) return;
  std::unique_ptr<CImageInfo> image = ReceivedImage(buffer, request);
  // Nothing received: the side keeps the scanner's whole area.
  if (!image) return;
  const int32_t xres = image->XResolution(), yres = image->YResolution();
  CPageEdgeLibrary edge(true);
  FindPaper(edge, *image);
  const int32_t mx = ReScanNoticesMarginDots(Marginmm.GetLongValue(0), xres),
                my = ReScanNoticesMarginDots(Marginmm.GetLongValue(0), yres);
  edge.Enlarge(mx, my);
  edge.ClipTo({0, 0, image->Width(), image->Height()});
  const CPageEdgeLibrary::Rect& r = edge.Result();
  TraceFormat("ImageSizeNotice paper (%d,%d) %dx%d at %d x %d dpi", r.left, r.top, r.width, r.height, xres, yres);
  NoticeSideSize(m, side, {r.left, r.top, r.width, r.height}, xres, yres,
                 TagAutoSizeMedthod.GetLongValue(0) == kAutoSizeByGuide);
  RescaleScanArea(xres, list);
}

void RuvaDriverC::RescaleScanArea(int xResolution, CImageRequestList* list) {
  DriverMembersC& m = *m_pMembers;
  DriverMembersC::AutoSizeRecord& area = m.m_ScanArea[CurrentSideIsFront() ? 0 : 1];
  const int32_t x = static_cast<int32_t>(XResolution.GetRatValue(0).ToLong());
  const int32_t y = static_cast<int32_t>(YResolution.GetRatValue(0).ToLong());
  // The size was found in an image at the detector's resolution (the one
  // given); the window takes it at its own.
  if (area.bSizeNotice && xResolution != 0) {
    auto scale = [](int32_t v, int32_t to, int32_t from) {
      return from > 0 ? static_cast<int32_t>(int64_t{v} * to / from) : v;
    };
    if (area.xResolution <= 0) area.xResolution = xResolution;
    area.x = scale(area.x, x, area.xResolution);
    area.width = scale(area.width, x, area.xResolution);
    area.y = scale(area.y, y, area.yResolution);
    area.length = scale(area.length, y, area.yResolution);
    area.xResolution = x;
    area.yResolution = y;
  }
  // The window the page is read in takes the side's area: on the back
  // that is a back window, whose record and size are the back's. A page
  // loaded ahead of the batch's start has no windows' areas yet: they
  // take the size when the batch sets them up.
  if (m.m_pScanAreaTable) RestoreScanArea(Window.GetLongValue(0), list, x, y);
}

// --- The detector step of a page.

bool SDK_DRIVERC::IndispensablePictureProc(int kind, std::unique_ptr<CImageRequestList>& list) {
  WriteTrace("IndispensablePictureProc");
  const bool blankSkip = (TagReadPage.GetLongValue(0) & kReadPageBlankSkip) != 0;
  const bool autoSize = TagAutoSize.GetLongValue(0) != 0;
  // A batch that does not re-sample has its sheet started here and the
  // scanner's measurement of it taken before the page is read. The sheet
  // is fed already: its scan starts as the page's own does, the scan mode
  // before the windows, so that the scanner measures the paper in them;
  // a sheet whose scan was sent is being read and is not started again.
  auto startSheetAndMeasure = [this] {
    if (!ScannerStateFlag(kStateScanSent)) StartPageScan(nullptr, 0, nullptr, -1, false);
    NoticePageSize();
  };
  const bool beforeScan = AutoSizeBeforeScan();
  const bool sizeStep =
      beforeScan || (autoSize && TagAutoSizeMedthod.GetLongValue(0) == kReScanNoticesAutoSizeByWidth && !blankSkip);
  if (sizeStep) {
    if (kind != kSetupPageLoad) {
      if (!beforeScan) {
        // The size from an image re-scanned for it, unless the scanner's
        // own measurement serves the side (the page start reads it then).
        if (!SizeDetectedWithScan()) {
          ProcessImageRequests(list.get(), kNoticeSize, 0);
          RestoreScanArea(Window.GetLongValue(0), list.get(), 0, 0);
        }
      } else if (kind == kSetupPageStart || blankSkip) {
        startSheetAndMeasure();
      }
    }
  } else if (TagPreScan.GetLongValue(0) != 0) {
    // The prescan shows the page as the scanner reads it now, in its own
    // area: what an earlier step left in the side's buffer goes first.
    CImageRequestList sizes;
    ProcessImageRequests(&sizes, kNoticeSize, 0);
    // A page load ahead of the batch's start has no windows' areas to go
    // back to yet: the area is still the one the application set.
    if (m_pMembers->m_pScanAreaTable) RestoreScanArea(Window.GetLongValue(0), &sizes, 0, 0);
    EraseSideBeforePrescan();
  } else if (!m_pMembers->m_ReSamplingState.IsOn() && autoSize) {
    startSheetAndMeasure();
  }
  PreScanFunction(kind);
  if (blankSkip)
    BlankSkipFunction(kind, list.get());
  else if (kind == kSetupPageStart)
    ProcessImageRequests(list.get(), kNoticePatchCode, 0);
  StartScanIfIdle(kind);
  ProcessImageRequests(list.get(), kNoticeAfterScan, 0);
  // The page's extra images are read at its start only.
  if (kind != kSetupPageStart) list.reset();
  bool undecided = false;
  bool keep = false;
  if (kind == kSetupPageStart) {
    ReScanDirectionNotice(list.get());
    keep = TagSpreadSize.GetLongValue(0) != 0 &&
           (BarAutoReadFront.GetLongValue(0) != 0 || BarAutoReadBack.GetLongValue(0) != 0);
    // The page's first window comes here before its page type is decided:
    // the multi-scan reads nothing for it then.
    undecided = IsPageTypePending();
    MultiScanMain(list, keep);
  }
  const DriverMembersC& m = *m_pMembers;
  if (m.m_ReSamplingState.IsOn() && ScannerStateFlag(kStateScanSent) && DetectPageType.GetLongValue(0) != 0 &&
      kind == kSetupPageStart) {
    AutoColorProc();
    if (IsPageTypePending()) {
      WriteTrace("AutoColorMode : This page is skipped.");
      return true;
    }
    CAutoColor* detector = m.m_pAutoColor;
    if (!detector || detector->Scanned()) {
      WriteTrace("AutoColorMode : dame.");
    } else {
      WriteTrace("AutoColorMode : This page is scan.");
      StartScanIfIdle(kSetupPageStart);
      JamLessScan(kSetupPageStart);
      detector->MarkScanned();
    }
    // The decision sends the window that was undecided above: its page
    // goes out with its detectors' images (its barcodes, its blank test
    // and the like) as a page of a window sent at once does.
    if (undecided) MultiScanMain(list, keep);
  } else {
    StartScanIfIdle(kind);
    JamLessScan(kind);
    if (kind != kSetupPageStart) return true;
  }
  SpreadSizeProc(kind, list);
  return true;
}
