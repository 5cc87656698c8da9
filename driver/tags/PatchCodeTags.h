// Patch code tags.
#pragma once

#include "tags/TagSupport.h"

class PatchcodeEnableC final : public SDKTagLongC {
 public:
  PatchcodeEnableC() : SDKTagLongC(VX_ROW("PatchcodeEnable", 5314, true, true, 0x801B, None)) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
  void SetLong(int index, long v) override;
};

class PatchOrientationC final : public SDKTagLongC {
 public:
  PatchOrientationC() : SDKTagLongC(VX_ROW("PatchOrientation", 1813, true, true, 0x801C, None)) {}
  ChoicePtr BuildChoices() override;
  long GetDisabledLong() override { return 1; }
};

// A bit set of the patch sheet types to detect; the default has the six
// types of the detector.
class DetectPatchTypeC final : public SDKTagLongC {
 public:
  DetectPatchTypeC() : SDKTagLongC(VX_ROW("DetectPatchType", 1814, true, true, 0x8024, None)) {}
  ChoicePtr BuildChoices() override;
};
