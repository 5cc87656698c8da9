// The binarisation steps of the filter chain: an 8-bit page becomes a
// 1-bit page through one of four binarisers, then loses its notches, dust
// and isolated dots. The pixel work is the outside libraries'.
#include <memory>

#include "FilterProcess/BinaryLibraries.h"
#include "FilterProcess/BlockProtocol.h"
#include "FilterProcess/FilterObjects.h"
#include "FilterProcess/FilterRecord.h"
#include "core/SDK_DRIVERC.h"
#include "core/TraceLog.h"
#include "kit/pixerr.h"

namespace {

using blocks::CallBlock;
using blocks::kFirstBlock;
using blocks::kLastBlock;
using blocks::NewImage;

// Bits of lScannerState and lScannerState2 these steps read.
constexpr uint32_t kNotchErase = 1u << 9;
constexpr uint32_t kDustErase = 1u << 10;
constexpr uint32_t kErrorDiffusion = 1u << 12;
constexpr uint32_t kFixedSlice = 1u << 14;
constexpr uint32_t kThinLineIncrease = 1u << 2;  // of lScannerState2

// The dust-erase mode (GomiEraseMode) that picks each step.
constexpr long kDustByBinFilter = 1;
constexpr long kDustByIsolateErase = 2;

// Text-enhancement modes.
constexpr int32_t kTextEnhanceLmvx = 0;
constexpr int32_t kTextEnhanceTabvox = 1;
constexpr int32_t kTextEnhanceAdaptive = 3;

// Binariser types of CBinalise.
constexpr int32_t kBinaliseSlice = 0;
constexpr int32_t kBinaliseDiffusion = 1;
constexpr int32_t kBinaliseAdaptive = 8;
constexpr int32_t kMidBrightness = 128;
constexpr int32_t kDefaultAdaptiveSlice = 4;

// BinFilter modes.
constexpr int32_t kModeNotch = 0x3;
constexpr int32_t kModeDust = 0x0C;
constexpr int32_t kModeThinLine = 0x300;

[[noreturn]] void Raise(int line, int code) { ThrowTraced("FilterProcess", line, code, ThrowTrace::Name); }

}  // namespace

namespace {

// The binariser of a page, as its record asks.
std::unique_ptr<TovCFilter> CreateBinarizer(SDK_DRIVERC& driver, const TIP* tip) {
  const uint32_t state = static_cast<uint32_t>(tip->lScannerState);
  if (state & kStateTextEnhanced) {
    switch (tip->lTextEnhancedMode) {
      case kTextEnhanceLmvx: {
        auto lmvx = std::make_unique<CLmvx>();
        if (!driver.BinarizeDefaults(lmvx->Parameters(), 1)) Raise(__LINE__, PIX_ERR_SOFTWARE);
        return lmvx;
      }
      case kTextEnhanceTabvox: {
        auto tabvox = std::make_unique<CTabvoxEx>();
        tabvox->SetBrightness(tip->lTextEnhancedBrightness);
        return tabvox;
      }
      case kTextEnhanceAdaptive:
        return std::make_unique<CBinalise>(
            kBinaliseAdaptive,
            tip->lTextEnhancedBrightness > 0 ? tip->lTextEnhancedBrightness : kMidBrightness,
            tip->lTextEnhancedContrast > 0 ? tip->lTextEnhancedContrast : kDefaultAdaptiveSlice);
      default:
        ShowNoCodeHere("FilterProcess", __LINE__);
        Raise(__LINE__, PIX_ERR_SOFTWARE);
    }
  }
  if (state & kErrorDiffusion) return std::make_unique<CBinalise>(kBinaliseDiffusion, kMidBrightness, -1);
  if (state & kFixedSlice) return std::make_unique<CBinalise>(kBinaliseSlice, kMidBrightness, -1);
  const int32_t brightness = tip->lBrightness > 0 ? tip->lBrightness : kMidBrightness;
  return std::make_unique<CBinalise>(kBinaliseSlice, 255 - brightness, -1);
}

}  // namespace

SDK_DRIVERC::FilterImage SDK_DRIVERC::FltBinarize(FilterImage image, TIP* tip, int flags, void*, int) {
  if (!image || tip->lTrueBitsPerSample != 1) return image;
  if (image->Bpp() == 1) {
    // A bilevel page from the device: white is zero on the way out.
    if (tip->lPhotometricInterpretation == 0 && !image->Polarity()) image->SetNegative(true);
    return image;
  }
  if (image->Bpp() != 8) return image;
  FilterImage result;
  try {
    auto& binarizer = m_pMembers->m_FilterObjects[tip->nFilterIndex & 1][kFilterBinarizer];
    if ((flags & kFirstBlock) || !binarizer) binarizer.reset(CreateBinarizer(*this, tip).release());
    // The text binarisers read lines of whole 32-bit words.
    if (tip->lScannerState & kStateTextEnhanced) image->AlignSync(4, 0);
    result = NewImage(image->Width(), image->Height(), 1, tip->lTrueSamplesPerPixel, *image);
    const int answer = CallBlock(*binarizer, flags, result.get(), image.get());
    // The two outside binarisers tell of a failure by their answer alone:
    // their output is then no page.
    const bool outside = dynamic_cast<CLmvx*>(binarizer.get()) || dynamic_cast<CTabvoxEx*>(binarizer.get());
    if (outside && answer != 1) {
      TraceFormat("%s return %d", binarizer->ClassName(), answer);
      Raise(__LINE__, PIX_ERR_SOFTWARE);
    }
  } catch (int) {
    return nullptr;
  } catch (const std::bad_alloc&) {
    TraceFormat("FilterProcess(%d) : PIX_ERR_NOMEM", __LINE__);
    return nullptr;
  }
  image.reset();
  // The binarisers leave set bits for ink: negative.
  result->SetPolarityFlag(true);
  if (tip->lPhotometricInterpretation != 0) {
    result->Invert();
    result->SetPolarityFlag(false);
  }
  return result;
}

SDK_DRIVERC::FilterImage SDK_DRIVERC::FltBinFilter(FilterImage image, TIP* tip, int flags, void*) {
  if (!image || image->Bpp() != 1) return image;
  const uint32_t state = static_cast<uint32_t>(tip->lScannerState);
  const uint32_t state2 = static_cast<uint32_t>(tip->lScannerState2);
  try {
    if ((state & (kNotchErase | kDustErase)) || (state2 & kThinLineIncrease)) {
      auto& filter = m_pMembers->m_FilterObjects[tip->nFilterIndex & 1][kFilterBinFilter];
      if (flags & kFirstBlock) {
        int32_t mode = (state & kNotchErase) ? kModeNotch : 0;
        if ((state & kDustErase) && GetGomiEraseMode() == kDustByBinFilter) mode |= kModeDust;
        if (state2 & kThinLineIncrease) mode += kModeThinLine;
        filter.reset(mode ? new CBinFilter(mode, 1) : nullptr);
      }
      if (filter) {
        const bool first = flags & kFirstBlock, last = flags & kLastBlock;
        // The last of several pieces brings the line the filter held back.
        FilterImage target = last && !first
                                 ? NewImage(image->Width(), image->Height() + 1, image->Bps(), image->Spp(), *image)
                                 : image->Clone();
        if (!target) Raise(__LINE__, PIX_ERR_NOMEM);
        target->SetPolarityFlag(image->Polarity());
        CallBlock(*filter, flags, target.get(), image.get());
        image = std::move(target);
      }
    }
  } catch (int) {
    return nullptr;
  } catch (const std::bad_alloc&) {
    TraceFormat("FilterProcess(%d) : PIX_ERR_NOMEM", __LINE__);
    return nullptr;
  }
  // A transparency's page is delivered the other way round; the flag stays.
  if (tip->lTransparencyType == 1) image->Invert();
  return image;
}

SDK_DRIVERC::FilterImage SDK_DRIVERC::FltIsolateErase(FilterImage image, TIP* tip, int flags, void*) {
  if (!image || image->Bpp() != 1) return image;
  if (!(static_cast<uint32_t>(tip->lScannerState) & kDustErase) ||
      GetGomiEraseMode() != kDustByIsolateErase)
    return image;
  try {
    auto& eraser = m_pMembers->m_FilterObjects[tip->nFilterIndex & 1][kFilterIsolateErase];
    if ((flags & kFirstBlock) || !eraser) eraser.reset(new CIsolateEraseEx(1));
    const bool first = flags & kFirstBlock, last = flags & kLastBlock;
    int32_t lines = image->Height();
    if (!(first && last)) {
      // The eraser holds lines back between pieces: it tells how many this
      // piece gives.
      CImageInfo empty;
      lines = CallBlock(*eraser, flags, &empty, image.get());
      if (lines < 0) Raise(__LINE__, PIX_ERR_SOFTWARE);
    }
    FilterImage target = NewImage(image->Width(), lines, image->Bps(), image->Spp(), *image);
    target->SetPolarityFlag(image->Polarity());
    CallBlock(*eraser, flags, target.get(), image.get());
    return target;
  } catch (int) {
    return nullptr;
  } catch (const std::bad_alloc&) {
    TraceFormat("FilterProcess(%d) : PIX_ERR_NOMEM", __LINE__);
    return nullptr;
  }
}
