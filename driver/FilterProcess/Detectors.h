// The detectors over the image library: the blank-page test, the page-edge
// finder and the outline and mask. Each asks the page flow for a small
// image of its own kind through its image request.
#pragma once

#include <cstdint>

#include "core/DllLoader.h"
#include "core/IpObject.h"
#include "TovClassLib/ImageInfo.h"

class CZerudDetector : public CIpObject {
 public:
  CZerudDetector();
  ~CZerudDetector() override;

  virtual const char* LibraryName() const { return "ZERUD.DLL"; }

  // A detector asks for an image of its own: mode values 1 and 1 at its
  // resolution.
  bool IsEnabled() const override { return true; }
  ImageRequestParam* GetRequest() override;

 protected:
  // The resolution of the detector's image.
  virtual int32_t RequestResolution() const { return 100; }
  template <class Fn>
  Fn Bind(const char* exportName) {
    return m_Library.GetProcAs<Fn>(exportName, true);
  }

 private:
  class Loader : public CDllLoader {
   public:
    const char* GetLibraryName() const override { return "ZERUD.DLL"; }
  };
  Loader m_Library;
};

// The blank-page test. Block (84 bytes): byte 4 the measured content (dots),
// 12 the second value, 20 the first value (16 bits) with 30000 at 22 (16
// bits), 24 the polarity flag, 60 the judge's options, 64 and 68 the edge
// widths left out horizontally and vertically.
class CBlankPageLibrary : public CZerudDetector {
 public:
  using TestProc = int32_t (*)(const CImageDescriptor*, uint8_t*);
  static constexpr int kBlockBytes = 84;

  CBlankPageLibrary(int32_t first, int32_t second, bool polarity);
  int32_t RequesterId() const override { return 5440; }

  int32_t Test(const CImageDescriptor* descriptor);

  int32_t ReadWord(int offset) const;
  void WriteWord(int offset, int32_t value);
  const uint8_t* Block() const { return m_Block; }

 private:
  uint8_t m_Block[kBlockBytes] = {};
  TestProc m_pfnIsBlankPageEx2 = nullptr;
};

// The page edge: the paper found in the image (DetectWidth) or the frame of
// its content (DetectWaku), as left, top, width and height. Block (48
// bytes) words: 0 size, 8 and 9 the least width and length that count,
// 10 the paper level in per cent.
class CPageEdgeLibrary : public CZerudDetector {
 public:
  using DetectProc = const int32_t* (*)(const CImageDescriptor*, int32_t*);
  struct Rect {
    int32_t left = 0, top = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
  };

  explicit CPageEdgeLibrary(bool width);
  int32_t RequesterId() const override { return 1403; }

  // Runs the chosen export; a missing width takes the default left and
  // width, a missing height the default top and height.
  const Rect& Detect(const CImageDescriptor* descriptor);
  void SetDefault(int32_t left, int32_t top, int32_t width, int32_t height);
  void SetMinimum(int32_t width, int32_t length);
  void SetLevel(int32_t percent);
  void Enlarge(int32_t dx, int32_t dy);
  void ClipTo(const Rect& bound);

  const Rect& Result() const { return m_Result; }
  const int32_t* Block() const { return m_Block; }

 private:
  int32_t m_Block[12] = {};
  DetectProc m_pfnDetect = nullptr;
  Rect m_Default;
  Rect m_Result;
};

// The document's outline and the mask that paints what lies outside it.
// Block (44 bytes) words: 0 size, 1 paper level, 2 mask value, 3 the
// library's handle, 4 to 7 the outline's box, 8 and 9 how far the mask
// reaches inside the outline. It asks for no image of its own.
class COutlineLibrary : public CZerudDetector {
 public:
  using ImageProc = int32_t (*)(CImageDescriptor*, int32_t*);
  using ReleaseProc = int32_t (*)(int32_t*);

  COutlineLibrary();
  ~COutlineLibrary() override;

  bool IsEnabled() const override { return false; }
  ImageRequestParam* GetRequest() override { return DefaultRequest(); }
  int32_t RequesterId() const override { return 0; }

  bool DetectOutline(CImageDescriptor* descriptor);
  bool ImageMask(CImageDescriptor* descriptor);
  // Words 1 and 2: the least width and length of a sheet.
  void SetSizes(int32_t width, int32_t length);
  // Words 8 and 9: the paper's level and the mask edge's offset.
  void SetLevelOffset(int32_t level, int32_t offset);
  const int32_t* Block() const { return m_Block; }

 private:
  int32_t m_Block[11] = {};
  ImageProc m_pfnDetectOutline = nullptr;
  ImageProc m_pfnImageMask = nullptr;
  ReleaseProc m_pfnReleaseOutline = nullptr;
};

// The sheet on the dark paper path: the straight outline its four edges
// make, as the scanner's size detection finds it. Block (108 bytes) words:
// 0 size, 1 the library's state, 2 the phase, 3 to 10 the corners (left
// top, right top, left bottom, right bottom; x then y in pixels). It asks
// for no image of its own.
class CSheetFinder : public CZerudDetector {
 public:
  using DetectProc = int32_t (*)(const CImageDescriptor*, int32_t*);
  struct Point {
    int32_t x = 0, y = 0;
  };
  struct Corners {
    Point leftTop, rightTop, leftBottom, rightBottom;
  };

  CSheetFinder();
  ~CSheetFinder() override;

  bool IsEnabled() const override { return false; }
  ImageRequestParam* GetRequest() override { return DefaultRequest(); }
  int32_t RequesterId() const override { return 0; }

  // The sheet's corners in the image; false when the library fails. An
  // image without a sheet gives its own corners.
  bool Find(const CImageDescriptor* descriptor, Corners* corners);

 private:
  static constexpr int kBlockWords = 27;
  int32_t m_Block[kBlockWords] = {};
  DetectProc m_pfnDetect = nullptr;
};
