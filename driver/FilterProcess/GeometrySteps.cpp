// The geometry steps of the filter chain and the turning routine they and
// the page-size steps share.
#include "FilterProcess/ImageTurn.h"
#include "TovClassLib/ImageInfo.h"
#include "core/SDK_DRIVERC.h"
#include "kit/pixerr.h"

void SDK_DRIVERC::RotateImage(CImageInfo* target, CImageInfo* source, int angle) {
  if (!target || !source) throw PIX_ERR_SOFTWARE;
  geometry::TurnImage(*target, *source, angle);
}
