// What the generic panel hooks share with the model: the record of the raw
// operation-panel read and write, and the panel event words.
#pragma once

#include <cstdint>

#include "core/TovPanel.h"

// The operation panel as the raw panel read fills it; every key and the
// lamp are 0 or 1.
struct OperationPanelData {
  uint32_t PanelCounter = 0;
  uint32_t StartLED = 0;
  uint32_t StartKey = 0;
  uint32_t StopKey = 0;
  uint32_t SeparationKey = 0;
  uint32_t CountOnlyKey = 0;
  uint32_t MFKey = 0;
};

// The event words of the panel reads and polls: the same words the panel
// library's wait answers.
inline constexpr uint32_t kPanelEventGo = kPanelGo;
inline constexpr uint32_t kPanelEventStop = kPanelStopRequest;
inline constexpr uint32_t kPanelEventNewFile = kPanelCheckBit;

// A stop the driver or the application asked for.
