// The wrappers over the rotation, slant, free-rotation and direction
// libraries: CImageRotate (Vturnex.dll, a skewed page upright on a page of
// its paper's size), CRemSlant (sklev.dll, slant measure and removal),
// CVturn (vturn.dll, rotation by a free angle) and CRecognizeDirection
// (qdx20.dll, the reading direction of the text).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/DllLoader.h"
#include "core/IpObject.h"
#include "core/TovCFilter.h"
#include "TovClassLib/ImageInfo.h"

class CRegistryKey;

// The rotation block as Vturnex.dll reads it: 34 words of the 32-bit
// original, the two pixel addresses pointer-sized, so that the block is
// 152 bytes here and its size word says so.
struct RotationBlock {
  int32_t size;
  uint8_t* input;
  int32_t inputSync;
  int32_t inputLines;
  int32_t reserved4[4];
  uint8_t* output;
  int32_t outputSync;
  int32_t outputLines;
  int32_t reserved11[2];
  int32_t fillWidth;
  int32_t fillLines;
  int32_t info15;
  int32_t info16;
  int32_t firstCorner[2];   // words 17, 18
  int32_t thirdCorner[2];   // words 19, 20
  int32_t secondCorner[2];  // words 21, 22
  int32_t fourthCorner[2];  // words 23, 24
  int32_t bitsPerPixel;
  int32_t info26;
  int32_t inputWidth;
  int32_t outputWidth;
  int32_t reserved29[5];
};
static_assert(sizeof(RotationBlock) == 152 && offsetof(RotationBlock, fillWidth) == 64 &&
              offsetof(RotationBlock, outputWidth) == 124,
              "Vturnex.dll reads this layout");

// The skew record SetInfo reads: 13 words, word 0 unused, 1 to 8 the four
// corners (x, y) in order, 9 to 11 three further values, 12 the
// resolution of the corners.
struct SkewRecord {
  int32_t words[13] = {};
};

class CImageRotate : public TovCFilter {
 public:
  static constexpr const char* kLibrary = "Vturnex.dll";
  using VturnexProc = int32_t (*)(RotationBlock*);
  using PaperSizeProc = int32_t (*)(const RotationBlock*, int32_t*);
  // The smaller side of a paper that is none.
  static constexpr int32_t kMinPaperSide = 63;

  // Loads the image library, then Vturnex.dll; a Vturnex.dll that is
  // missing or lacks an export throws PIX_ERR_ROTATION_LIBRARY, no box.
  CImageRotate();
  ~CImageRotate() override;

  const char* ClassName() const override { return "CImageRotate"; }
  void SetDebugKey(CRegistryKey* key) { m_pDebugKey = key; }
  bool SetInfo(const SkewRecord& record, int32_t resolution, int32_t mode);
  // Onto a copy of the input's geometry: 0 (also when the rotation
  // failed: the output is then left alone), -1 for an unusable paper size
  // or mode, PIX_ERR_NOMEM without memory.
  virtual int IpFunc(std::unique_ptr<CImageInfo>& input, std::unique_ptr<CImageInfo>& output);
  // Onto a new image of the paper's size: 0, -1, PIX_ERR_NOMEM or the
  // library's failure.
  int IpFuncEx(std::unique_ptr<CImageInfo>& input, std::unique_ptr<CImageInfo>& output);

  const RotationBlock& Block() const { return m_Block; }
  int32_t Mode() const { return m_nMode; }

 private:
  bool PaperSize(int32_t size[2]);
  void FillBlock(RotationBlock& block, const CImageInfo& input, const CImageInfo& output,
                 int32_t fillWidth, int32_t fillLines) const;
  int32_t Rotate(RotationBlock& block) const;
  bool DebugDeskewError() const;
  void Dump(const CImageInfo& image, const char* name) const;

  std::unique_ptr<platform::Module> m_hVturnex;
  VturnexProc m_pfnVturnex2 = nullptr;
  VturnexProc m_pfnVturnex3 = nullptr;
  PaperSizeProc m_pfnGetPaperSize = nullptr;
  RotationBlock m_Block{};
  CRegistryKey* m_pDebugKey = nullptr;
  int32_t m_nMode = 0;
};

class CRemSlant : public TovCFilter {
 public:
  static constexpr const char* kLibrary = "sklev.dll";
  static constexpr int32_t kDefaultLevel = 128;
  static constexpr int32_t kBitsLineInterleaved24 = 124;
  static constexpr int kInfoWords = 7;
  using SkLevProc = int32_t (*)(uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t);
  using GetSlantProc = double (*)();
  using GetSizeProc = int32_t (*)();
  using ModeSetProc = int32_t (*)(int32_t);
  using GetInfoProc = int32_t (*)(int32_t*);

  CRemSlant();
  ~CRemSlant() override;

  const char* ClassName() const override { return "CRemSlant"; }
  // -1, then 0 for a 1-bit image and 1 for a deeper one, plus 4 with `flag`.
  void SetMode(const CImageInfo& image, bool flag);
  void ResetMode();
  int Whole(CImageInfo* output, CImageInfo* input) override;
  double GetSlant() const { return m_pfnGetSlant(); }
  int32_t GetWidth() const { return m_pfnGetWidth(); }
  int32_t GetHeight() const { return m_pfnGetHeight(); }

  static int32_t BitsCode(const CImageInfo& image);
  int32_t Level() const { return m_nLevel; }
  int32_t ModeResult() const { return m_nModeResult; }
  const int32_t* Info() const { return m_Info; }

 private:
  SkLevProc m_pfnSkLev = nullptr;
  GetSlantProc m_pfnGetSlant = nullptr;
  GetSizeProc m_pfnGetWidth = nullptr;
  GetSizeProc m_pfnGetHeight = nullptr;
  ModeSetProc m_pfnModeSet = nullptr;
  GetInfoProc m_pfnGetInfo = nullptr;
  int32_t m_nLevel = kDefaultLevel;
  int32_t m_nModeResult = 0;
  int32_t m_Info[kInfoWords] = {};
};

// The image record of vturn.dll: pixels (pointer-sized), bytes of one
// plane's line, width, x and y offset, width and height of the part.
struct VturnImageRecord {
  uint8_t* data;
  int32_t sync;
  int32_t width;
  int32_t x;
  int32_t y;
  int32_t partWidth;
  int32_t partHeight;
};

class CVturn : public TovCFilter {
 public:
  static constexpr const char* kLibrary = "vturn.dll";
  using RotateProc = int32_t (*)(const VturnImageRecord*, const VturnImageRecord*, int32_t, int32_t,
                                 int32_t, int32_t, double);

  CVturn();
  ~CVturn() override;

  const char* ClassName() const override { return "CVturn"; }
  // Stores the angle (degrees, the slant library's unit) unless it is 0.
  double SetAngle(double angle);
  double GetAngle() const { return m_dAngle; }
  int Whole(CImageInfo* output, CImageInfo* input) override;

 private:
  RotateProc m_pfnRotate1 = nullptr;
  RotateProc m_pfnRotate8 = nullptr;
  RotateProc m_pfnRotate24 = nullptr;
  double m_dAngle = 0;
};

// The page the direction library reads: pixels (pointer-sized), bytes per
// line, width, height and horizontal resolution.
struct DirectionRequest {
  uint8_t* data;
  int32_t sync;
  int32_t width;
  int32_t height;
  int32_t xResolution;
};

class CRecognizeDirection : public CIpObject {
 public:
  static constexpr const char* kLibrary = "qdx20.dll";
  static constexpr int32_t kRequester = 1840;  // RecognizeDirection
  static constexpr int32_t kRequestDpi = 300;
  using RecognizeProc = int32_t (*)(const DirectionRequest*, int32_t*);
  using ConfidenceProc = int32_t (*)();

  CRecognizeDirection();

  bool IsEnabled() const override { return true; }
  ImageRequestParam* GetRequest() override { return DetectorRequest(kRequestDpi); }
  int32_t RequesterId() const override { return kRequester; }

  // The direction in degrees (0 first); the library's result.
  int32_t Recognize(const CImageDescriptor* image, int32_t* direction);
  // The library's confidence in its last answer, in hundredths; -1 from a
  // library that does not tell it.
  int32_t Confidence() const { return m_pfnConfidence ? m_pfnConfidence() : -1; }

 private:
  CDllLoader m_Library;
  RecognizeProc m_pfnRecognize = nullptr;
  ConfidenceProc m_pfnConfidence = nullptr;
};
