// Per-side brightness and contrast tags: name-only views of the front and
// back sides over the per-window brightness and contrast tags.
#pragma once

#include <string>

#include "tags/TagSupport.h"

class BrightnessManualFrontC final : public SDKTagLongC {
 public:
  BrightnessManualFrontC()
      : SDKTagLongC(VX_ROW("BrightnessManualFront", 0, false, true, 0, None)) {}
};

class BrightnessAutoFrontC final : public SDKTagLongC {
 public:
  BrightnessAutoFrontC() : SDKTagLongC(VX_ROW("BrightnessAutoFront", 0, false, true, 0, None)) {}
};

class BrightnessFrontC final : public SDKTagLongC {
 public:
  BrightnessFrontC() : SDKTagLongC(VX_ROW("BrightnessFront", 0, false, true, 0, None)) {}
};

class BrightnessBackEnabledC final : public SDKTagLongC {
 public:
  BrightnessBackEnabledC() : SDKTagLongC(VX_ROW("BrightnessBackEnabled", 0, true, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
};

class BrightnessManualBackC final : public SDKTagLongC {
 public:
  BrightnessManualBackC() : SDKTagLongC(VX_ROW("BrightnessManualBack", 0, true, true, 0, None)) {}
};

class BrightnessAutoBackC final : public SDKTagLongC {
 public:
  BrightnessAutoBackC() : SDKTagLongC(VX_ROW("BrightnessAutoBack", 0, true, true, 0, None)) {}
};

class BrightnessBackC final : public SDKTagLongC {
 public:
  BrightnessBackC() : SDKTagLongC(VX_ROW("BrightnessBack", 0, false, true, 0, None)) {}
};

class ContrastManualFrontC final : public SDKTagLongC {
 public:
  ContrastManualFrontC() : SDKTagLongC(VX_ROW("ContrastManualFront", 0, false, true, 0, None)) {}
};

class ContrastAutoFrontC final : public SDKTagLongC {
 public:
  ContrastAutoFrontC() : SDKTagLongC(VX_ROW("ContrastAutoFront", 0, false, true, 0, None)) {}
};

class ContrastFrontC final : public SDKTagLongC {
 public:
  ContrastFrontC() : SDKTagLongC(VX_ROW("ContrastFront", 0, false, true, 0, None)) {}
};

class ContrastBackEnabledC final : public SDKTagLongC {
 public:
  ContrastBackEnabledC() : SDKTagLongC(VX_ROW("ContrastBackEnabled", 0, true, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
};

class ContrastManualBackC final : public SDKTagLongC {
 public:
  ContrastManualBackC() : SDKTagLongC(VX_ROW("ContrastManualBack", 0, true, true, 0, None)) {}
};

class ContrastAutoBackC final : public SDKTagLongC {
 public:
  ContrastAutoBackC() : SDKTagLongC(VX_ROW("ContrastAutoBack", 0, true, true, 0, None)) {}
};

class ContrastBackC final : public SDKTagLongC {
 public:
  ContrastBackC() : SDKTagLongC(VX_ROW("ContrastBack", 0, false, true, 0, None)) {}
};

class ContrastAutoUserC final : public SDKTagLongC {
 public:
  ContrastAutoUserC() : SDKTagLongC(VX_ROW("ContrastAutoUser", 0, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  long GetDisabledLong() override { return 1; }
};

// The user's manual contrast: 1 up to the model's contrast maximum.
class ContrastManualUserC final : public SDKTagLongC {
 public:
  ContrastManualUserC() : SDKTagLongC(VX_ROW("ContrastManualUser", 0, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  long GetDisabledLong() override;
};

// The user's contrast; 0 stands for automatic.
class ContrastUserC final : public SDKTagLongC {
 public:
  ContrastUserC() : SDKTagLongC(VX_ROW("ContrastUser", 0, false, true, 0, None)) {}
  std::string ValueToText(int index, long mask) override;
};
