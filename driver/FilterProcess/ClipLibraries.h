// The wrappers over the image library's rectangle functions: a clip of a
// page copied into another image (CClipImage) and the grey of a colour
// page (CToGrayFilter).
#pragma once

#include <cstdint>

#include "core/TovCFilter.h"
#include "TovClassLib/ImageInfo.h"

// Copies a rectangle of the input to a place of the output, which has the
// input's bits, samples and plane order. Block words: 0 size, 1 and 2 the
// place (x, y) in the output, 3 to 6 the rectangle of the input (x, y,
// width, height).
class CClipImage : public TovCFilter {
 public:
  enum : int { kPlaceX = 1, kPlaceY = 2, kRectX = 3, kRectY = 4, kRectWidth = 5, kRectHeight = 6, kWords = 7 };
  using ClipProc = int32_t (*)(CImageDescriptor*, const CImageDescriptor*, const int32_t*);

  CClipImage();
  ~CClipImage() override;

  const char* ClassName() const override { return "CClipImage"; }
  void SetPlace(int32_t x, int32_t y);
  void SetRect(int32_t x, int32_t y, int32_t width, int32_t height);
  // The rectangle copied in one call.
  int Whole(CImageInfo* output, CImageInfo* input) override;

  const int32_t* Block() const { return m_Block; }

 private:
  int32_t m_Block[kWords] = {};
  ClipProc m_pfnClipView = nullptr;
};

// Writes the grey of an 8-bit input into an 8-bit grey output of its width.
// Block words: 0 size, 1 the library's (0).
class CToGrayFilter : public TovCFilter {
 public:
  enum : int { kWords = 2 };
  using ToGrayProc = int32_t (*)(CImageDescriptor*, const CImageDescriptor*, const int32_t*);

  CToGrayFilter();
  ~CToGrayFilter() override;

  const char* ClassName() const override { return "CToGrayFilter"; }
  int Whole(CImageInfo* output, CImageInfo* input) override;
  // A middle block is turned as a page of its own: grey needs no neighbours.
  int Continue(CImageInfo* output, CImageInfo* input) override { return Whole(output, input); }

  const int32_t* Block() const { return m_Block; }

 private:
  int32_t m_Block[kWords] = {};
  ToGrayProc m_pfnToGrayRect = nullptr;
};
