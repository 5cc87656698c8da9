// The small records of the filter chain: the builder of the colour-or-grey
// table and the cut-out of a resampling pass.
#pragma once

#include <cstdint>

#include "engine/TovSettingIndex.h"
#include "pipeline/TovZerudBlocks.h"

// The side as the traces name it.
inline const char* SideName(TovSide side) { return side == FRONT ? "Front" : "Back"; }

// Fills the colour-or-grey detector's table; the model decides how.
class CTovDetectColorOrGrayThresholdBuilder {
 public:
  virtual ~CTovDetectColorOrGrayThresholdBuilder() = default;
  virtual bool Build(uint8_t* table, uint32_t size) = 0;
};

// The part of a stored page that a resampling pass keeps: counted down as
// the pieces pass.
class CTovCutOut {
 public:
  void Set(int32_t width, int32_t length, int32_t newWidth, int32_t newLength, int32_t offsetX,
           int32_t offsetY) {
    m_Width = width;
    m_Length = length;
    m_NewWidth = newWidth;
    m_NewLength = newLength;
    m_OffsetX = offsetX;
    m_OffsetY = offsetY;
  }

  // Source width and length at the driver's resolution.
  int32_t m_Width = 0;
  int32_t m_Length = 0;
  // Columns to keep, and lines still to keep.
  int32_t m_NewWidth = 0;
  int32_t m_NewLength = 0;
  // First column kept, and lines still to skip.
  int32_t m_OffsetX = 0;
  int32_t m_OffsetY = 0;
};
