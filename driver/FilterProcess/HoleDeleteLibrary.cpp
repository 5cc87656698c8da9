// The punch-hole library.
#include "FilterProcess/HoleDeleteLibrary.h"

#include <algorithm>

#include "TovClassLib/ImageInfo.h"
#include "core/TraceLog.h"

namespace {

// Describes images to the punch-hole library as HoleImageRecords, lets it work on the pixels
// behind them and reduces its answer to 0 or -1. Both constructors bind the two entry points,
// which must come first because the DeleteHole calls go straight through those pointers.
// MakeRecord builds the records and also changes the polarity of the image it is given. A record
// only borrows the pixels, so the image must outlive the library call.
constexpr int32_t kLevel = 128;
constexpr int32_t kLowByte = 0xFF;

// Cuts a record's size to what the other record covers of the page, the
// two being at their own resolutions.
void CutTo(HoleImageRecord& record, const HoleImageRecord& other) {
  // Without both resolutions the two sizes can't be compared, so the record keeps its own.
  if (record.lResolution <= 0 || other.lResolution <= 0) return;
  // The other size is converted to this record's resolution: 800 pixels at 100 dpi cover 2400 at
  // 300 dpi, so a page 2480 wide is cut to 2400. The line bytes stay, so rows are still found at
  // their full spacing.
  const int64_t width = int64_t{other.lWidth} * record.lResolution / other.lResolution;
  const int64_t height = int64_t{other.lHeight} * record.lResolution / other.lResolution;
  record.lWidth = static_cast<int32_t>(std::min<int64_t>(record.lWidth, width));
  record.lHeight = static_cast<int32_t>(std::min<int64_t>(record.lHeight, height));
}

}  // namespace

CHoleDeleteLibrary::CHoleDeleteLibrary() : TovCFilter(kLibrary) { Bind(); }

CHoleDeleteLibrary::CHoleDeleteLibrary(int32_t first, int32_t second)
    : TovCFilter(kLibrary), m_nFirst(first), m_nSecond(second) {
  Bind();
}

void CHoleDeleteLibrary::Bind() {
  m_pfnImgDeleteHole1 = GetProcAs<DeleteHole1Proc>("ImgDeleteHole1", true);
  m_pfnImgDeleteHole2 = GetProcAs<DeleteHole2Proc>("ImgDeleteHole2", true);
}

ImageRequestParam* CHoleDeleteLibrary::GetRequest() {
  ImageRequestParam* request = DetectorRequest(kRequestDpi);
  // CImageRequestList merges requests only when every byte agrees, so this word also decides who
  // can share an image.
  request->words[kRequestValueWord] = m_nRequestValue;
  return request;
}

HoleImageRecord CHoleDeleteLibrary::MakeRecord(CImageInfo& image) {
  if (image.Bps() == 1)
    image.SetNegative(true);
  else
    image.SetNegative(false);
  HoleImageRecord record{};
  record.lpData = image.GetPtr();
  record.lWidth = image.Width();
  record.lHeight = image.Height();
  record.lLineBytes = image.LineBytes();
  record.dwSize = static_cast<uint32_t>(image.Height()) * static_cast<uint32_t>(image.LineBytes());
  record.lResolution = std::max(image.XResolution(), image.YResolution());
  record.lBitsPerPixel = image.Bpp() & kLowByte;
  record.lPlanes = image.RGBOrder() == kLineInterleaved ? 1 : 0;
  return record;
}

int CHoleDeleteLibrary::DeleteHole1(CImageInfo* image, int32_t extended) {
  if (!image) return -1;
  HoleImageRecord record = MakeRecord(*image);
  const HoleOptions1 options{sizeof(HoleOptions1), kLevel, extended};
  // A positive answer counts as success just as 0 does.
  return m_pfnImgDeleteHole1(&record, nullptr, &options) >= 0 ? 0 : -1;
}

int CHoleDeleteLibrary::DeleteHole1(CImageInfo* image) { return DeleteHole1(image, 0); }

int CHoleDeleteLibrary::DeleteHole1Ex(CImageInfo* image) { return DeleteHole1(image, 1); }

int CHoleDeleteLibrary::DeleteHole2(CImageInfo* target, CImageInfo* reference) {
  if (!target || !reference || reference->Bpp() != 1) return -1;
  HoleImageRecord page = MakeRecord(*target);
  const HoleImageRecord ref = MakeRecord(*reference);
  // Zeroed options leave lHasSecond at 0 and lpSecond null, which marks the call as having one
  // reference.
  HoleOptions2 options{};
  options.dwSize = sizeof(HoleOptions2);
  const int32_t result = m_pfnImgDeleteHole2(&page, nullptr, &ref, &options);
  if (result < 0) {
    TraceFormat("m_lpfnImgDeleteHole2 return 0x%x", static_cast<unsigned>(result));
    return -1;
  }
  return 0;
}

int CHoleDeleteLibrary::DeleteHole2(CImageInfo* target, CImageInfo* second, CImageInfo* reference) {
  if (!target || !second || !reference || reference->Bpp() != 1) return -1;
  HoleImageRecord page = MakeRecord(*target);
  HoleImageRecord other = MakeRecord(*second);
  const HoleImageRecord ref = MakeRecord(*reference);
  // The page and the other side's reference are cut to the part of the
  // page both cover, compared at their own resolutions (a reference is
  // scanned at a lower one than the page).
  const HoleImageRecord pageBefore = page;
  CutTo(page, other);
  // Measured against the copy, not the page just cut: a page 2400 wide at 300 dpi cuts a reference
  // 850 wide at 100 dpi to 800.
  CutTo(other, pageBefore);
  HoleOptions2 options{};
  options.dwSize = sizeof(HoleOptions2);
  options.lHasSecond = 1;
  options.lpSecond = &other;
  const int32_t result = m_pfnImgDeleteHole2(&page, nullptr, &ref, &options);
  if (result < 0) {
    TraceFormat("m_lpfnImgDeleteHole2 return 0x%x", static_cast<unsigned>(result));
    return -1;
  }
  return 0;
}

int CHoleDeleteLibrary::Whole(CImageInfo* target, CImageInfo* reference) {
  return DeleteHole2(target, reference);
}
