// Whether the user may edit the scan area: the inch tags of the area are
// available only then.
#include "core/SDK_DRIVERC.h"

bool SDK_DRIVERC::IsAreaEditable() {
  if (!m_pMembers->m_bAreaSwitch) return false;
  // Each of these finds the area on the page itself, so a typed one would
  // be ignored.
  if (TagAutoSize.GetLongValue(0) != 0 || RecognizeDirection.GetLongValue(0) != 0 ||
      TovDeskew.GetLongValue(0) != 0)
    return false;
  // A spread page sets the area unless a one-sided scan or blank skip
  // leaves it to the user.
  if (TagSpreadSize.GetLongValue(0) != 0 && ScanningSide.GetLongValue(0) == 0 &&
      TagBlankSkip.GetLongValue(0) == 0)
    return false;
  return true;
}
