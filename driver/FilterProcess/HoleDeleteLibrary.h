// The punch-hole library and what it asks of the page flow: a 1-bit image
// of each side at 100 dpi for TagDeleteHole, in which it finds the holes.
// It finds holes in the page itself (DeleteHole1) or in those reference
// images (DeleteHole2) and paints them over in the page.
#pragma once

#include <cstdint>

#include "core/TovCFilter.h"

class CImageInfo;

// The library's record of an image. The pixel address is pointer-sized;
// the other words keep their order.
struct HoleImageRecord {
  uint8_t* lpData;
  int32_t lWidth;
  int32_t lHeight;
  int32_t lLineBytes;  // CImageInfo::LineBytes
  uint32_t dwSize;     // height x line bytes
  int32_t lResolution; // the larger of the two
  int32_t lBitsPerPixel;  // low byte only
  int32_t lPlanes;     // 1: one plane per colour per line
};

struct HoleOptions1 {
  uint32_t dwSize;
  int32_t lLevel;
  int32_t lExtended;
};

struct HoleOptions2 {
  uint32_t dwSize;
  int32_t lReserved1;
  int32_t lReserved2;
  int32_t lHasSecond;
  const HoleImageRecord* lpSecond;
  int32_t lReserved[5];
};

class CHoleDeleteLibrary : public TovCFilter {
 public:
  static constexpr const char* kLibrary = "Vopix.dll";
  static constexpr int32_t kRequester = 1891;  // TagDeleteHole
  static constexpr int32_t kRequestDpi = 100;
  static constexpr int kRequestValueWord = 18;

  using DeleteHole1Proc = int32_t (*)(HoleImageRecord*, void*, const HoleOptions1*);
  using DeleteHole2Proc = int32_t (*)(HoleImageRecord*, void*, const HoleImageRecord*, const HoleOptions2*);

  CHoleDeleteLibrary();
  // With the page's horizontal and vertical resolution.
  CHoleDeleteLibrary(int32_t first, int32_t second);

  bool IsEnabled() const override { return true; }
  ImageRequestParam* GetRequest() override;
  int32_t RequesterId() const override { return kRequester; }
  // The two-image form of DeleteHole2.
  int Whole(CImageInfo* target, CImageInfo* reference) override;

  // The holes of the image found in itself and painted over: 0, or -1
  // when the library failed. The extended form takes larger holes too.
  int DeleteHole1(CImageInfo* image);
  int DeleteHole1Ex(CImageInfo* image);
  // The holes found in the 1-bit reference painted over in the target: 0,
  // or -1 without a 1-bit reference or when the library failed.
  int DeleteHole2(CImageInfo* target, CImageInfo* reference);
  // The same, a hole confirmed by the other side's reference; the target's
  // and the second reference's sizes are cut to the smaller of the two.
  int DeleteHole2(CImageInfo* target, CImageInfo* second, CImageInfo* reference);

  // The record of an image, its polarity first made as the library reads
  // it: 1-bit images negative (set bits dark), others positive.
  static HoleImageRecord MakeRecord(CImageInfo& image);

 private:
  void Bind();
  int DeleteHole1(CImageInfo* image, int32_t extended);

  int32_t m_nRequestValue = -1;
  int32_t m_nFirst = 0;
  int32_t m_nSecond = 0;
  DeleteHole1Proc m_pfnImgDeleteHole1 = nullptr;
  DeleteHole2Proc m_pfnImgDeleteHole2 = nullptr;
};
