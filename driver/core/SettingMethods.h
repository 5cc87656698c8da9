// The records of the driver's setting and page methods: the heaviest image
// of a sheet, the gamma set, the binarisation defaults, the window the page
// flow asks the model to set, and the selector that keeps the Window tag.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "kit/rat.h"

class SDK_DRIVERC;

// The image that serves every window of a sheet: twenty-two 32-bit words,
// all zero when empty. It travels as its 88 bytes.
struct HeavyImage {
  int32_t lReserved;
  int32_t bRect;
  int32_t lXpos, lYpos, lWidth, lHeight;
  int32_t lBps, lSpp;
  int32_t lXResolution, lYResolution;
  int32_t bDither, lDither;
  int32_t bDropOutFront, bDropOutBack;
  int32_t lDropOutFront, lDropOutBack;
  int32_t bColorEmphasisFront, bColorEmphasisBack;
  int32_t lColorEmphasisFront, lColorEmphasisBack;
  int32_t bAEmode, AE_mode;
};
static_assert(sizeof(HeavyImage) == 88);

// The thirteen binarisation defaults of a kind.
struct BinarizeDefaultsRecord {
  int32_t values1[6];
  float floats[3];
  int32_t values2[4];
};

// The page flow's request for the SET WINDOW of one side.
struct WindowCondition {
  uint8_t side = 0;  // 0 front, 1 back
  uint8_t second = 0;
  int32_t samplesPerPixel = 0;  // 0: from the tags
  int32_t bitsPerSample = 0;
  int32_t xResolution = 0;  // 0: the XResolution tag
  int32_t yResolution = 0;  // 0: the YResolution tag
  int32_t binarization = 0;  // 1 text-enhanced, 2 halftone, other plain
  int32_t brightness = 0;    // 0: from the tags
  int32_t contrast = 0;      // 0: from the tags
};

// Remembers the Window tag's value and puts it back when it ends.
class WindowSelector {
 public:
  explicit WindowSelector(SDK_DRIVERC& driver);
  ~WindowSelector();
  WindowSelector(const WindowSelector&) = delete;
  WindowSelector& operator=(const WindowSelector&) = delete;
  // Remembers the value now and sets `index`.
  void Select(long index);
  // Sets `index` and answers the remembered value.
  long Reselect(long index);

 private:
  SDK_DRIVERC& m_driver;
  long m_nSaved;
};
