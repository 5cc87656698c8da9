// The page filter record's predicates.
#include "FilterProcess/FilterRecord.h"

#include "FilterProcess/BarcodeLibrary.h"
#include "FilterProcess/HoleDeleteLibrary.h"
#include "FilterProcess/ImageRequestList.h"
#include "core/SDK_DRIVERC.h"

namespace {

// Integer division, so 600/2 gives 300 and 301/2 gives 150; a zero denominator gives 0 instead of
// a division fault.
int32_t FilterRecordDpi(const TIPRational& resolution) {
  return resolution.denominator != 0 ? resolution.numerator / resolution.denominator : 0;
}

}  // namespace

// A turned scan and a rotation by 90 or 270 degrees cancel out: flag set with lImageRotate 270
// (270 % 180 = 90) gives false, and either one alone gives true.
bool TIP::IsQuarterTurned() const {
  const bool turned = (lScannerState & kStateQuarterTurned) != 0;
  const bool rotated = static_cast<uint32_t>(lImageRotate) % 180 == 90;
  return turned != rotated;
}

bool TIP::NeedsWholePage() const {
  constexpr uint32_t kWholePageStates = kStateTextEnhanced | kStateAutoPageSize | kStateDeskew |
                                        kStateQuarterTurned | kStateBarcode | kStateWholePage29;
  if (lScannerState & (kStateTextEnhanced | kStateAutoPageSize | kStateDeskew)) return true;
  if (NeedsAutoJudge() || lFilterCropDetect != 0 || IsScaled()) return true;
  if (lScannerState & kWholePageStates) return true;
  if (lScannerState2 & kState2WholePage) return true;
  if (IsJpeg() || lImageRotate != 0) return true;
  return (lScannerState2 & kState2DeleteHole) != 0;
}

bool TIP::GetRequiredImages(CImageRequestList* list, SDK_DRIVERC* driver) const {
  if (lScannerState & kStateBarcode) {
    CBarcodeLibrary barcode(nullptr);
    list->AddFrom(&barcode);
  }
  // Without a driver only the page's own bit decides. The driver's tag can ask for the punch-hole
  // images even when that bit is clear.
  const bool holes = (lScannerState2 & kState2DeleteHole) != 0 ||
                     (driver && driver->TagDeleteHole.GetLongValue(0) != 0);
  if (!holes) return true;
  // The resolutions go in as whole dpi, 0 where the record has none.
  CHoleDeleteLibrary holeDelete(FilterRecordDpi(XResolution), FilterRecordDpi(YResolution));
  list->AddFrom(&holeDelete);
  return true;
}
