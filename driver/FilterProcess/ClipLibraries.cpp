// The wrappers over the image library's rectangle functions.
#include "FilterProcess/ClipLibraries.h"

#include <cstdint>

namespace {

// Each wrapper writes its parameter block's byte size into word 0 and looks up its library
// function on construction. Whole then hands both image descriptors and the block to that function
// and passes its return value through CheckLastError. The block belongs to the object, so a place
// or rectangle stays in force for later calls until it is set again.
constexpr uint32_t kClipLibrariesWordBytes = sizeof(int32_t);

// A null image becomes a null descriptor, which reaches the library as it is.
CImageDescriptor* ClipLibrariesDescriptor(CImageInfo* image) {
  return image ? image->GetDescriptor() : nullptr;
}

}  // namespace

// ------------------------------------------------------------ CClipImage

CClipImage::CClipImage() {
  // Seven words of 4 bytes: the block states a size of 28.
  m_Block[0] = kWords * kClipLibrariesWordBytes;
  m_pfnClipView = GetProcAs<ClipProc>("ClipView", true);
  TraceLifetime("constructor");
}

CClipImage::~CClipImage() { TraceLifetime("destructor"); }

void CClipImage::SetPlace(int32_t x, int32_t y) {
  m_Block[kPlaceX] = x;
  m_Block[kPlaceY] = y;
}

void CClipImage::SetRect(int32_t x, int32_t y, int32_t width, int32_t height) {
  m_Block[kRectX] = x;
  m_Block[kRectY] = y;
  m_Block[kRectWidth] = width;
  m_Block[kRectHeight] = height;
}

int CClipImage::Whole(CImageInfo* output, CImageInfo* input) {
  return CheckLastError(
      m_pfnClipView(ClipLibrariesDescriptor(output), ClipLibrariesDescriptor(input), m_Block));
}

// ------------------------------------------------------------ CToGrayFilter

CToGrayFilter::CToGrayFilter() {
  m_Block[0] = kWords * kClipLibrariesWordBytes;
  m_pfnToGrayRect = GetProcAs<ToGrayProc>("ToGrayRect", true);
  TraceLifetime("constructor");
}

CToGrayFilter::~CToGrayFilter() { TraceLifetime("destructor"); }

int CToGrayFilter::Whole(CImageInfo* output, CImageInfo* input) {
  return CheckLastError(
      m_pfnToGrayRect(ClipLibrariesDescriptor(output), ClipLibrariesDescriptor(input), m_Block));
}
