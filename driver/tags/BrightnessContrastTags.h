// Brightness and contrast tags. All six are per window when the model
// keeps brightness (or contrast) per window or allows sub-windows.
#pragma once

#include <vector>

#include "kit/tag.h"
#include "tags/TagSupport.h"

class BrightnessAutoC final : public SDKTagLongC {
 public:
  BrightnessAutoC()
      : SDKTagLongC(VX_ROW("BrightnessAuto", 0, true, false, 0, WindowIfMultiWindow)) {}
  std::vector<const char*> GetIndexTags() override;
  ChoicePtr BuildChoices() override;
};

class BrightnessManualC final : public SDKTagLongC {
 public:
  BrightnessManualC()
      : SDKTagLongC(VX_ROW("BrightnessManual", 0, true, false, 0, WindowIfMultiWindow)) {}
  std::vector<const char*> GetIndexTags() override;
  ChoicePtr BuildChoices() override;
  long GetDisabledLong() override;
};

class BrightnessC final : public SDKTagLongC {
 public:
  BrightnessC() : SDKTagLongC(VX_ROW("Brightness", 1282, false, false, 0, WindowIfMultiWindow)) {}
  std::vector<const char*> GetIndexTags() override;
  ChoicePtr BuildChoices() override;
};

class ContrastAutoC final : public SDKTagLongC {
 public:
  ContrastAutoC() : SDKTagLongC(VX_ROW("ContrastAuto", 0, true, false, 0, WindowIfMultiWindow)) {}
  std::vector<const char*> GetIndexTags() override;
  ChoicePtr BuildChoices() override;
};

class ContrastManualC final : public SDKTagLongC {
 public:
  ContrastManualC()
      : SDKTagLongC(VX_ROW("ContrastManual", 0, true, false, 0, WindowIfMultiWindow)) {}
  std::vector<const char*> GetIndexTags() override;
  ChoicePtr BuildChoices() override;
  long GetDisabledLong() override;
};

class ContrastC final : public SDKTagLongC {
 public:
  ContrastC() : SDKTagLongC(VX_ROW("Contrast", 1281, false, false, 0, WindowIfMultiWindow)) {}
  std::vector<const char*> GetIndexTags() override;
  ChoicePtr BuildChoices() override;
};
