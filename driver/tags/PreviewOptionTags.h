// Preview and driver option tags.
#pragma once

#include <string>

#include "kit/tag.h"
#include "tags/TagSupport.h"

// The kit has no preview capability to switch on, so the preview resolution
// and mode offer 0 and nothing else.
class PreviewResolutionC final : public SDKTagRatC {
 public:
  PreviewResolutionC() : SDKTagRatC(VX_ROW("PreviewResolution", 5373, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
};

class PreviewModeC final : public SDKTagLongC {
 public:
  PreviewModeC() : SDKTagLongC(VX_ROW("PreviewMode", 5411, true, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
};

class PreviewSpeedC final : public SDKTagLongC {
 public:
  PreviewSpeedC() : SDKTagLongC(VX_ROW("PreviewSpeed", 0, true, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
};

class PreviewCallbackC final : public SDKTagLongC {
 public:
  PreviewCallbackC() : SDKTagLongC(VX_ROW("PreviewCallback", 1681, false, true, 0, None)) {}
};

// MoreSettings and ExtendedDialog offer their stored value as the only
// choice.
class MoreSettingsC final : public SDKTagLongC {
 public:
  MoreSettingsC() : SDKTagLongC(VX_ROW("MoreSettings", 1298, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  // Once every tag exists: 1 when the driver names a dialog for the
  // detailed settings, else 0.
  void ResolveIndexTags() override;
};

// The driver module holds no dialog resources yet, so nothing stores a 1
// here; the dialog resources bring the look-up of "EXTENDEDDIALOG".

class ExtendedDialogC final : public SDKTagLongC {
 public:
  ExtendedDialogC() : SDKTagLongC(VX_ROW("ExtendedDialog", 1680, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  // Offered (1) when the driver has the extended dialog's resource.
  void ResolveIndexTags() override;
};

// The application's yield procedure: the kit keeps it to call back during
// long operations.
class YieldProcC final : public SDKTagLongC {
 public:
  YieldProcC() : SDKTagLongC(VX_ROW("YieldProc", 1299, false, true, 0, None)) {}
  void SetLong(int index, long v) override;
};

class UseOldAffectsC final : public SDKTagLongC {
 public:
  UseOldAffectsC() : SDKTagLongC(VX_ROW("UseOldAffects", 5374, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
};

class BufsizeC final : public SDKTagLongC {
 public:
  BufsizeC() : SDKTagLongC(VX_ROW("Bufsize", 1287, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
};

class MaxTimeC final : public SDKTagLongC {
 public:
  MaxTimeC() : SDKTagLongC(VX_ROW("MaxTime", 1285, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
};

class BellC final : public SDKTagLongC {
 public:
  BellC() : SDKTagLongC(VX_ROW("Bell", 1288, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
};

class DisableTimerC final : public SDKTagLongC {
 public:
  DisableTimerC() : SDKTagLongC(VX_ROW("DisableTimer", 5632, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
};
