// The measurement pairs the light adjustment keeps in the adjust data.
#pragma once

#include <cstdint>

namespace ruva {

enum Pair : int {
  Current_Front = 0,
  CurrentRed_Front,
  CurrentGreen_Front,
  CurrentBlue_Front,
  Current_Back,
  CurrentRed_Back,
  CurrentGreen_Back,
  CurrentBlue_Back,
  Dark_Front,
  Dark_Back,
  Saturate_Front,
  Saturate_Back,
  Target_Front,
  Target_Back,
  Reference_Front,
  ReferenceRed_Front,
  ReferenceGreen_Front,
  ReferenceBlue_Front,
  Reference_Back,
  ReferenceRed_Back,
  ReferenceGreen_Back,
  ReferenceBlue_Back,
  ReferenceDark_Front,
  ReferenceDarkRed_Front,
  ReferenceDarkGreen_Front,
  ReferenceDarkBlue_Front,
  ReferenceDark_Back,
  ReferenceDarkRed_Back,
  ReferenceDarkGreen_Back,
  ReferenceDarkBlue_Back,
};

// The pairs of one measurement of both sides: overall, red, green, blue.
constexpr int kPairsPerSide = 4;
constexpr int kMeasuredPairs = 2 * kPairsPerSide;

// The LEDs' largest power.
constexpr int32_t kMaxLedPower = 8191;

}  // namespace ruva
