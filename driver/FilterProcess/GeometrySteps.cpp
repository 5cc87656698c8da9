// The geometry steps of the filter chain (scaling, mirroring, the quarter
// turn of a page fed sideways), the turning routine they and the page-size
// steps share, and the unpacking of 12-bit samples before the chain.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

#include "FilterProcess/Detectors.h"
#include "FilterProcess/FilterRecord.h"
#include "FilterProcess/ImageStretch.h"
#include "FilterProcess/ImageTurn.h"
#include "FilterProcess/Unpack12.h"
#include "TovClassLib/ImageInfo.h"
#include "core/SDK_DRIVERC.h"
#include "core/TraceLog.h"
#include "kit/pixerr.h"

namespace {

// Bits of lScannerState these steps read.
constexpr uint32_t kMirror = 1u << 27;
// Steps that run on whole pages only look for this bit of the flags.
constexpr int kWholePageFlag = 4;
constexpr int32_t kPackedBits = 12;
constexpr int32_t kUnpackedBits = 16;

void TraceFailure(int line) { TraceFormat("FilterProcess(%d) : nErr", line); }

int32_t Whole(const TIPRational& value) { return value.denominator ? value.numerator / value.denominator : 0; }

bool IsOne(const TIPRational& ratio) { return int64_t{ratio.numerator} == int64_t{ratio.denominator}; }

// value x ratio, truncated; PIX_ERR_SOFTWARE for a ratio that is no
// scale (no denominator, not above 0) or a result out of range.
int32_t Scale(int32_t value, const TIPRational& ratio) {
  if (ratio.numerator <= 0 || ratio.denominator <= 0) throw PIX_ERR_SOFTWARE;
  const int64_t scaled = int64_t{value} * ratio.numerator / ratio.denominator;
  if (scaled > INT32_MAX || scaled < INT32_MIN) throw PIX_ERR_SOFTWARE;
  return static_cast<int32_t>(scaled);
}

}  // namespace

void SDK_DRIVERC::RotateImage(CImageInfo* target, CImageInfo* source, int angle) {
  if (!target || !source) throw PIX_ERR_SOFTWARE;
  geometry::TurnImage(*target, *source, angle);
}

SDK_DRIVERC::FilterImage SDK_DRIVERC::Unpack12To16(FilterImage image, TIP*, int, void*) {
  if (!image || image->Bps() != kPackedBits) return image;
  const bool planes = image->RGBOrder() == kLineInterleaved;
  const int32_t width = image->Width(), height = image->Height(), spp = image->Spp();
  if (width < 0 || height < 0 || spp < 1) throw PIX_ERR_SOFTWARE;
  // One row is a line, or one plane of a line when the planes follow each
  // other; every row is unpacked on its own.
  const uint64_t rowSamples = uint64_t(width) * uint64_t(planes ? 1 : spp);
  const uint64_t rows = uint64_t(height) * uint64_t(planes ? spp : 1);
  const uint64_t sourceSync = uint64_t(std::max(image->Sync(), 0));
  // A block whose lines are shorter than their samples, or fewer than its
  // height, is not read past its end.
  if (rowSamples > UINT32_MAX || sourceSync < Packed12Bytes(uint32_t(rowSamples)) ||
      (rows > 0 && (!image->GetPtr() || uint64_t(image->Size()) < sourceSync * rows)))
    throw PIX_ERR_SOFTWARE;
  auto unpacked = std::make_unique<CImageInfo>();
  unpacked->CreateImage(width, height, kUnpackedBits, spp, image->RGBOrder());
  unpacked->SetResolution(image->XResolution(), image->YResolution());
  unpacked->SetPolarityFlag(image->Polarity());
  const size_t targetSync = size_t(unpacked->Sync());
  for (uint64_t r = 0; r < rows; ++r)
    Unpack12LineSplit(reinterpret_cast<uint16_t*>(unpacked->GetPtr() + r * targetSync),
                      image->GetPtr() + r * sourceSync, uint32_t(rowSamples));
  return unpacked;
}

SDK_DRIVERC::FilterImage SDK_DRIVERC::FltMask(FilterImage image, TIP* tip, int flags, void*) {
  if (!image || !tip || !(flags & kWholePageFlag) || tip->lFilterCropDetect == 0) return image;
  try {
    // The outline library reads a bilevel page with its set bits dark.
    const bool turnedNegative = image->Bpp() == 1 && !image->Polarity();
    if (turnedNegative) image->SetNegative(true);
    if (image->XResolution() <= 0 || image->YResolution() <= 0)
      image->SetResolution(Whole(tip->XResolution), Whole(tip->YResolution));
    COutlineLibrary outline;
    int32_t width = 0, length = 0;
    GetMaskOutlineParameters(&width, &length);
    outline.SetSizes(width, length);
    outline.SetLevelOffset(GetMaskOutlineLevel(), GetMaskOutlineOffset());
    if (outline.DetectOutline(image->GetDescriptor())) outline.ImageMask(image->GetDescriptor());
    if (turnedNegative) image->SetNegative(false);
    return image;
  } catch (int) {
    TraceFailure(__LINE__);
    return nullptr;
  } catch (const std::bad_alloc&) {
    TraceFormat("FilterProcess(%d) : PIX_ERR_NOMEM", __LINE__);
    return nullptr;
  }
}

SDK_DRIVERC::FilterImage SDK_DRIVERC::FltStretch(FilterImage image, TIP* tip, int flags, void*) {
  if (!image || !tip || !(flags & kWholePageFlag)) return image;
  const TIPRational& across = tip->ratImageWidthPercentage;
  const TIPRational& along = tip->ratImageLengthPercentage;
  if (IsOne(across) && IsOne(along)) return image;
  try {
    const int32_t width = Scale(image->Width(), across);
    const int32_t height = Scale(image->Height(), along);
    if (image->Bps() != 8 || image->Spp() != 1 || width < 1 || height < 1) throw PIX_ERR_SOFTWARE;
    if (width == image->Width() && height == image->Height()) return image;
    auto stretched = std::make_unique<CImageInfo>();
    stretched->CreateImage(width, height, 8, 1, kLineInterleaved);
    stretched->SetResolution(Scale(image->XResolution(), across), Scale(image->YResolution(), along));
    stretched->SetPolarityFlag(image->Polarity());
    geometry::StretchGrey(*stretched, *image);
    image = std::move(stretched);
    if (tip->lScannerState & kStateAutoPageSize) {
      tip->lXPosition = Scale(tip->lXPosition, across);
      tip->lYPosition = Scale(tip->lYPosition, along);
      tip->lAddScaleWidth = width;
      tip->lAddScaleLength = height;
    }
    return image;
  } catch (int) {
    TraceFailure(__LINE__);
    throw;
  }
}

SDK_DRIVERC::FilterImage SDK_DRIVERC::FltMirror(FilterImage image, TIP* tip, int, void*) {
  if (!image || !tip || !(tip->lScannerState & kMirror)) return image;
  if (!image->MirrorHorizontal()) throw PIX_ERR_SOFTWARE;
  return image;
}

SDK_DRIVERC::FilterImage SDK_DRIVERC::FltRotate90(FilterImage image, TIP* tip, int, void*) {
  if (!image || !tip || !(tip->lScannerState & kStateQuarterTurned)) return image;
  try {
    if (image->Spp() > 1) throw PIX_ERR_SOFTWARE;
    WriteTrace("FltRotate90 start");
    const int32_t oldWidth = image->Width();
    // The 1-bit turn writes whole bytes of 8 lines.
    const int32_t lines = image->Bps() == 1 ? (oldWidth + 7) / 8 * 8 : oldWidth;
    auto turned = std::make_unique<CImageInfo>();
    turned->CreateImage(image->Height(), lines, image->Bps(), image->Spp(), kLineInterleaved);
    turned->SetResolution(image->XResolution(), image->YResolution());
    turned->SetPolarityFlag(image->Polarity());
    RotateImage(turned.get(), image.get(), (tip->lScannerState & kStateFront) ? 90 : -90);
    turned->SetHeight(oldWidth);
    image = std::move(turned);
    WriteTrace("FltRotate90 end");
    return image;
  } catch (int) {
    TraceFailure(__LINE__);
    throw;
  }
}
