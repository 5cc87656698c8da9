// Patch code tags.
#pragma once

#include "tags/TagSupport.h"
#include "tags/TagUtil.h"

class PatchcodeEnableC final : public SDKTagLongC {
 public:
  PatchcodeEnableC() : SDKTagLongC(VX_ROW("PatchcodeEnable", 5314, true, true, 0x801B, None)) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
  void SetLong(int index, long v) override;
  void RestoreValue() override;
};

// Which way the patch sheets lie, offered while patch codes are looked for.
class PatchOrientationC final : public SDKTagLongC {
 public:
  PatchOrientationC() : SDKTagLongC(VX_ROW("PatchOrientation", 1813, true, true, 0x801C, None)) {}
  ChoicePtr BuildChoices() override;
  long GetDisabledLong() override { return 1; }
  bool IsEnabled() override;
  bool IsPanelEnabled() { return tagutil::PanelEnabled(*this, tagutil::kPanelWaitGreys); }
  void SetLong(int index, long v) override;
  void RestoreValue() override;
};

// A bit set of the patch sheet types to detect; the default has the six
// types of the detector. Offered while patch codes are looked for.
class DetectPatchTypeC final : public SDKTagLongC {
 public:
  DetectPatchTypeC() : SDKTagLongC(VX_ROW("DetectPatchType", 1814, true, true, 0x8024, None)) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
  bool IsPanelEnabled() { return tagutil::PanelEnabled(*this, tagutil::kPanelWaitGreys); }
  void SetLong(int index, long v) override;
  void RestoreValue() override;
};
