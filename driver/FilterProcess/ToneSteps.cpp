// The clip, grey and tone steps of the filter chain.
#include <algorithm>
#include <memory>

#include "FilterProcess/FilterRecord.h"
#include "TovClassLib/ImageInfo.h"
#include "core/SDK_DRIVERC.h"
#include "core/TraceLog.h"

namespace {

constexpr int kFirstBlockFlag = 1;
constexpr int kWholePageFlag = 4;
// Lines of a clipped page start on 32-bit boundaries.
constexpr int32_t kClipLineMultiple = 4;

}  // namespace

SDK_DRIVERC::FilterImage SDK_DRIVERC::FltClip(FilterImage image, TIP* tip, int flags, void*) {
  if (!image || !tip) return image;
  if (GetWriteLog() != 0)
    TraceFormat("FltClip img=(w=%d,h=%d) flags=%d x=%d y=%d upper=%d add=(%d,%d) valid=%d page=%d",
                image->Width(), image->Height(), flags, tip->lXPosition, tip->lYPosition,
                tip->lUpperOffset, tip->lAddScaleWidth, tip->lAddScaleLength,
                tip->lDpiImageSensorValidWidth, tip->lScanPageWidth);
  // The page-size and deskew steps cut the page later: only what the
  // sensor does not see goes now.
  if (tip->lScannerState & (kStateAutoPageSize | kStateDeskew)) {
    if (tip->lDpiImageSensorValidWidth != 0 && tip->lDpiImageSensorValidWidth < image->Width())
      image->SetWidth(tip->lDpiImageSensorValidWidth);
    return image;
  }
  if (flags & kWholePageFlag) image->DeleteLines(0, tip->lUpperOffset);
  if (tip->lXPosition != 0) image->ShiftLeft(tip->lXPosition);
  // A record without the page's size (0) keeps the size the data have.
  if (tip->lAddScaleWidth > 0) {
    image->SetWidth(tip->lAddScaleWidth);
    image->AlignSync(kClipLineMultiple,
                     std::max((tip->lDpiImageSensorValidWidth - tip->lScanPageWidth) / 2, 0));
  }
  // Only the page's first block holds the lines above the page: a later
  // block of a page sent in blocks is page all through.
  if (tip->lYPosition != 0 && (flags & kFirstBlockFlag)) image->DeleteLines(0, tip->lYPosition);
  if (tip->lAddScaleLength > 0 && tip->lAddScaleLength < image->Height()) {
    image->SetHeight(tip->lAddScaleLength);
    tip->lImageLength = tip->lAddScaleLength;
  }
  return image;
}

SDK_DRIVERC::FilterImage SDK_DRIVERC::FltColor2Gray(FilterImage image, TIP* tip, int, void*) {
  if (!image || !tip) return nullptr;
  if (image->Spp() != 3 || tip->lTrueSamplesPerPixel != 1) return image;
  if (image->Bps() != 8) {
    ShowNoCodeHere("FilterProcess", __LINE__);
    return image;
  }
  try {
    auto grey = std::make_unique<CImageInfo>();
    grey->CreateImage(image->Width(), image->Height(), 8, 1, kLineInterleaved);
    grey->SetResolution(image->XResolution(), image->YResolution());
    const bool planes = image->RGBOrder() == kLineInterleaved;
    const size_t sync = static_cast<uint32_t>(image->Sync());
    if (sync < size_t(image->Width()) * (planes ? 1 : 3)) {
      ShowNoCodeHere("FilterProcess", __LINE__);
      return image;
    }
    const size_t lineBytes = planes ? 3 * sync : sync;
    const int32_t width = image->Width();
    for (int32_t y = 0; y < image->Height(); ++y) {
      const uint8_t* in = image->GetPtr() + size_t(y) * lineBytes;
      uint8_t* out = grey->GetPtr() + size_t(y) * uint32_t(grey->Sync());
      for (int32_t x = 0; x < width; ++x) {
        const uint32_t r = planes ? in[x] : in[3 * x];
        const uint32_t g = planes ? in[sync + x] : in[3 * x + 1];
        const uint32_t b = planes ? in[2 * sync + x] : in[3 * x + 2];
        out[x] = static_cast<uint8_t>(std::min<uint32_t>(255, (19661 * r + 38666 * g + 7209 * b) >> 16));
      }
    }
    return grey;
  } catch (int) {
    return nullptr;
  }
}

// The tone steps pass the page on until their library wrappers are built.
SDK_DRIVERC::FilterImage SDK_DRIVERC::FltGamma(FilterImage image, TIP*, int, void*) { return image; }
SDK_DRIVERC::FilterImage SDK_DRIVERC::FltAutoExposure(FilterImage image, TIP*, int, void*) { return image; }
SDK_DRIVERC::FilterImage SDK_DRIVERC::FltAverage(FilterImage image, TIP*, int, void*) { return image; }
