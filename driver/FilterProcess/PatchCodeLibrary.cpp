// The patch-code reader over the image library.
#include "FilterProcess/PatchCodeLibrary.h"

CPatchCodeLibrary::CPatchCodeLibrary(int32_t orientation, int32_t types) {
  m_pfnDetect = Bind<DetectProc>("DetectPatchCode");
  m_pfnSearchArea = Bind<SearchAreaProc>("GetPatchSearchArea");
  // The block opens with its own size in bytes, 9 words of 4, which is 36.
  m_Block[0] = kBlockWords * static_cast<int32_t>(sizeof(int32_t));
  m_Block[kOrientation] = orientation;
  m_Block[kTypes] = types;
}

bool CPatchCodeLibrary::SearchArea(int32_t xres, int32_t yres, int32_t* length, int32_t* across,
                                   int32_t* start) const {
  return m_pfnSearchArea(xres, yres, length, across, start) == 0;
}

// Coordinates count from the image's corner, so the caller first takes off the position of its
// area on the page. Set them before Detect.
void CPatchCodeLibrary::SetRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  m_Block[kLeft] = left;
  m_Block[kTop] = top;
  m_Block[kRight] = right;
  m_Block[kBottom] = bottom;
}

int32_t CPatchCodeLibrary::Detect(const CImageDescriptor* descriptor) {
  // Cleared first, so that a type from an earlier call cannot be taken for this one's.
  m_Block[kFound] = 0;
  return m_pfnDetect(descriptor, m_Block);
}
