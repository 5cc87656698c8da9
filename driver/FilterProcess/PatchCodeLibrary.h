// The patch-code reader over the image library: the band of a page where a
// separation sheet's bars lie, and the type they spell. It asks the page
// flow for a 1-bit image at 100 dpi of its own.
#pragma once

#include <cstdint>

#include "FilterProcess/Detectors.h"

// Block (36 bytes) words: 0 size, 1 the driver's tuning word, 2 to 5 the
// search rectangle (left, top, right, bottom) in the image, 6 the
// orientation code 0 to 3, 7 the types looked for, 8 the type found.
class CPatchCodeLibrary : public CZerudDetector {
 public:
  using DetectProc = int32_t (*)(const CImageDescriptor*, int32_t*);
  using SearchAreaProc = int32_t (*)(int32_t, int32_t, int32_t*, int32_t*, int32_t*);
  static constexpr int kBlockWords = 9;
  enum Word : int {
    kParameter = 1,
    kLeft = 2,
    kTop = 3,
    kRight = 4,
    kBottom = 5,
    kOrientation = 6,
    kTypes = 7,
    kFound = 8,
  };

  CPatchCodeLibrary(int32_t orientation, int32_t types);
  int32_t RequesterId() const override { return 5314; }

  // The band along the leading edge of an upright page: its length along
  // the feed, its distance in from each side and its start, in pixels at
  // the resolutions. False when the library refuses them.
  bool SearchArea(int32_t xres, int32_t yres, int32_t* length, int32_t* across, int32_t* start) const;
  void SetRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
  void SetParameter(int32_t parameter) { m_Block[kParameter] = parameter; }
  // The library's answer: 0 with the type in word 8, anything else none.
  int32_t Detect(const CImageDescriptor* descriptor);

  int32_t Word(int word) const { return word >= 0 && word < kBlockWords ? m_Block[word] : 0; }
  const int32_t* Block() const { return m_Block; }

 private:
  int32_t m_Block[kBlockWords] = {};
  DetectProc m_pfnDetect = nullptr;
  SearchAreaProc m_pfnSearchArea = nullptr;
};
