// The clip, grey and tone steps of the filter chain.
#include <algorithm>
#include <memory>

#include "FilterProcess/FilterRecord.h"
#include "TovClassLib/ImageInfo.h"
#include "core/SDK_DRIVERC.h"
#include "core/TraceLog.h"

// The clip passes the page on until the page flow's positions are those
// of the page within the scanned data (they are positions on the
// scanner's area today, where a shift by them would cut the page).
SDK_DRIVERC::FilterImage SDK_DRIVERC::FltClip(FilterImage image, TIP*, int, void*) { return image; }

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

// The tone steps and the neighbourhood filters pass the page on until
// their library wrappers are built.
SDK_DRIVERC::FilterImage SDK_DRIVERC::FltGamma(FilterImage image, TIP*, int, void*) { return image; }
SDK_DRIVERC::FilterImage SDK_DRIVERC::FltAutoExposure(FilterImage image, TIP*, int, void*) { return image; }
SDK_DRIVERC::FilterImage SDK_DRIVERC::FltAverage(FilterImage image, TIP*, int, void*) { return image; }
SDK_DRIVERC::FilterImage SDK_DRIVERC::FltEdge(FilterImage image, TIP*, int, void*) { return image; }
SDK_DRIVERC::FilterImage SDK_DRIVERC::FltMedian(FilterImage image, TIP*, int, void*) { return image; }
