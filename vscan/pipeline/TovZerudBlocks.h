// The parameter blocks that cross to the image library and the forms of its
// exports. A block begins with its own size; blocks that carry an address
// hold it whole, so their size word is the size on this platform.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/TovImageRaster.h"

// Binariser.
struct TovBinalizeParam {
  uint32_t size;
  int32_t mode;  // 1 halftone, 0 line art
  int32_t threshold;
  int32_t threshold2;  // the same value
  int32_t zero;
  int32_t reserved;  // the library's
};
enum : int32_t { kBinalizeLineArt = 0, kBinalizeHalftone = 1 };

// Edge emphasis.
struct TovEdgeParam {
  uint32_t size;
  int32_t intensity;
  // 0 before the page's first call; afterwards the library's.
  int32_t state;
  int32_t colorMode;
};
// The colour mode of 3-sample interleaved images.
constexpr int32_t kEdgeColorInterleaved = 5;

// Custom colour drop-out or emphasis.
struct TovFullColorDropParam {
  uint32_t size;
  void* handle;  // from CreateFullColorDropHandle
  const uint32_t* firstValue;
  int32_t zero;
  int32_t dropOut;  // 1 drop-out, 0 emphasis
  int32_t one;
  uint32_t secondValue;
};

// The paper rectangle that DetectWidth finds in a piece.
struct TovDetectSizeResult {
  uint32_t size;
  int32_t x;
  int32_t y;
  int32_t width;
  int32_t length;
  int32_t zero[5];
  int32_t parameter;
  int32_t zero2;
};

struct TovPoint {
  int32_t x;
  int32_t y;
};

// Slant and size detection, fed piece by piece.
struct TovDetectSlantAndSizeParam {
  uint32_t size;
  int32_t state;  // non-zero while the library holds detection state
  int32_t phase;
  TovPoint leftTop;
  TovPoint rightTop;
  TovPoint leftBottom;
  TovPoint rightBottom;
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
  TovPoint slant;
  TovPoint firstPair;
  TovPoint secondPair;
  int32_t paperWidth;
  int32_t paperLength;
  // The optional four-value record: its third, fourth, first and second.
  int32_t record[4];
};

// Tone curve: one table for grey, red, green and blue for colour.
struct TovGammaParam {
  uint32_t size;
  uint8_t* table[3];
};

// Moire reduction with resampling.
struct TovReduceMoireParam {
  uint32_t size;
  int32_t phase;
  uint32_t state;  // the library's
  int32_t zero[3];
  int32_t dstXResolution;
  int32_t dstYResolution;
  int32_t dstWidth;
  int32_t dstLines;
  int32_t srcXResolution;
  int32_t srcYResolution;
  int32_t srcWidth;
  int32_t srcLines;
  // The library's words of its four stages; 0 until it sets them.
  int32_t maskFilterV;
  int32_t resolutionConvertV;
  int32_t maskFilterH;
  int32_t resolutionConvertH;
  int32_t heldLines;
};

// Colour-or-grey detection.
struct TovDetectColorOrGrayParam {
  uint32_t size;
  int32_t result;  // non-zero: colour
  int32_t colorLines;
  int32_t state;  // the library's; non-zero while it holds state
  int32_t phase;
  int32_t width;
  int32_t length;
  int32_t xResolution;
  int32_t yResolution;
  int32_t mode;  // 2 thresholds, 3 table
  int32_t reserved1[3];
  uint8_t table[256];
  int32_t reserved2;
  int32_t threshold1;
  int32_t threshold2;
  int32_t one;  // 1
  int32_t reserved3[2];
  int32_t zero;  // 0
  int32_t reserved4[2];
};
enum : int32_t { kColorOrGrayThresholds = 2, kColorOrGrayTable = 3 };

// Back-page (show-through) erase.
struct TovEraseBackPageParam {
  uint32_t size;
  int32_t level;
  int32_t saturation;  // 30
};

// The phases of the library's piece-by-piece calls.
enum TovZerudPhase : int32_t {
  kPhaseInitialize = 0,
  kPhaseFirst = 1,
  kPhaseNext = 2,
  kPhaseLast = 3,
  kPhaseRelease = 4,
  kPhaseWhole = 5,
};

// The exports' forms.
using ZerudIpGetLastError = int (*)();
using ZerudBinalizeRectEx = int (*)(TovImageInfo*, TovImageInfo*, TovBinalizeParam*);
using ZerudCreateBinalizeHandle = int (*)(TovBinalizeParam*);
using ZerudReleaseBinalizeHandle = int (*)(TovBinalizeParam*);
using ZerudEdgeFunc = int (*)(TovImageInfo*, TovImageInfo*, TovEdgeParam*);
using ZerudEdgeHandle = int (*)(TovEdgeParam*);
using ZerudCreateFullColorDropHandle = void* (*)();
using ZerudSetFullColorDropInfo = int (*)(TovFullColorDropParam*);
using ZerudFullColorDropFilterImage = int (*)(TovImageInfo*, TovImageInfo*,
                                              TovFullColorDropParam*);
using ZerudReleaseFullColorDropHandle = int (*)(TovFullColorDropParam*);
// The address of the result's rectangle (x, y, width, length), null on failure.
using ZerudDetectWidth = const int32_t* (*)(TovImageInfo*, TovDetectSizeResult*);
using ZerudDetectSlantAndSize = int (*)(TovImageInfo*, TovDetectSlantAndSizeParam*);
using ZerudGetGammaData = int (*)(uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t);
using ZerudGammaFuncEx = int (*)(TovImageInfo*, TovImageInfo*, TovGammaParam*);
using ZerudReduceMoire = int (*)(TovImageInfo*, TovImageInfo*, TovReduceMoireParam*);
using ZerudIsColorImage = int (*)(TovImageInfo*, TovDetectColorOrGrayParam*);
using ZerudEraseBackPage = int (*)(TovImageInfo*, TovImageInfo*, TovEraseBackPageParam*);
