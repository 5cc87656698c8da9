// Small helpers of the filter code.
#include "FilterProcess/FilterSupport.h"

#include <unistd.h>

#include "TovClassLib/ImageInfo.h"

void CHandleHolder::Attach(int handle) {
  Close();
  m_hHandle = handle;
}

bool CHandleHolder::Close() {
  if (IsEmpty()) return true;
  // After a refused close the holder still counts as filled, so a later Close tries the same
  // handle again.
  if (::close(m_hHandle) != 0) return false;
  m_hHandle = kEmpty;
  return true;
}

ImageRect GetImageRect(const CImageInfo& image) {
  const CImageDescriptor* descriptor = image.GetDescriptor();
  if (!descriptor) return {};
  return {descriptor->lXOrigin, descriptor->lYOrigin, descriptor->lWidth, descriptor->lHeight};
}

uint8_t* PixelAddress(const CImageInfo& image, int32_t x, int32_t y) {
  uint8_t* base = image.GetPtr();
  if (!base) return nullptr;
  int64_t samples = x;
  if (image.RGBOrder() == kPixelInterleaved) samples *= image.Spp();
  // The bits are multiplied before the division by 8: at 1 bit, x = 12 gives byte 1, and finding
  // the bit within it is the caller's part.
  return base + samples * image.Bps() / 8 + static_cast<int64_t>(y) * image.LineBytes();
}
