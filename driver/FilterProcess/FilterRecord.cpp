// The page filter record's predicates.
#include "FilterProcess/FilterRecord.h"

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
