// Units, option, user preference, mode and auto colour tags.
#pragma once

#include <vector>

#include "tags/TagSupport.h"

class UnitsC final : public SDKTagLongC {
 public:
  UnitsC() : SDKTagLongC(VX_ROW("Units", 296, true, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
};

class OptionUnitC final : public SDKTagLongC {
 public:
  OptionUnitC() : SDKTagLongC(VX_ROW("OptionUnit", 1816, false, true, 0x18028, None)) {}
  ChoicePtr BuildChoices() override;
};

class UserPreferenceC final : public SDKTagAsciiC {
 public:
  UserPreferenceC() : SDKTagAsciiC(VX_ROW("UserPreference", 0, true, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  std::string GetDisabledAscii() override { return ""; }
  // A setting changed: the selected preference no longer describes the
  // settings, so the selection is dropped (while clear-on-change is set).
  void ClearSelection();
  void SetClearOnChange(bool on) { m_bClearOnChange = on; }

 private:
  bool m_bClearOnChange = true;
};

class AddUserPreferenceEnabledC final : public SDKTagLongC {
 public:
  AddUserPreferenceEnabledC()
      : SDKTagLongC(VX_ROW("AddUserPreferenceEnabled", 0, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
};

class UserPreferenceEnabledC final : public SDKTagLongC {
 public:
  UserPreferenceEnabledC()
      : SDKTagLongC(VX_ROW("UserPreferenceEnabled", 0, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
};

// The combined scan mode: one code for colour depth, halftone and text
// enhancement.
class ModeExC final : public SDKTagLongC {
 public:
  ModeExC() : SDKTagLongC(VX_ROW("ModeEx", 0, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
};

// The bi-level mode of the windows that automatic colour detection turns
// bi-level.
class ACDBinaryModeC final : public SDKTagLongC {
 public:
  ACDBinaryModeC() : SDKTagLongC(VX_ROW("ACDBinaryMode", 0, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;

 private:
  std::vector<LongItem> m_codes;  // built at the first request
};

class ACDBrightnessC final : public SDKTagLongC {
 public:
  ACDBrightnessC() : SDKTagLongC(VX_ROW("ACDBrightness", 0, false, true, 0, None)) {}
};

class ACDContrastC final : public SDKTagLongC {
 public:
  ACDContrastC() : SDKTagLongC(VX_ROW("ACDContrast", 0, false, true, 0, None)) {}
};
