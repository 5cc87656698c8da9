// Brightness proxies and text enhancement tags.
#pragma once

#include <cstdint>
#include <string>

#include "tags/TagSupport.h"
#include "tags/TagUtil.h"

// One control for the brightness that currently matters (automatic
// exposure, text enhancement, FilterAsc or manual).
class BrightnessExC final : public SDKTagLongC {
 public:
  BrightnessExC() : SDKTagLongC(VX_ROW("BrightnessEx", 0, false, true, 0, None)) {}
  // The brightness the current mode edits.
  enum Mode { kManual = 0, kAutoExposure = 1, kTextEnhanced = 2, kFilterAsc = 3 };
  // Decides the mode (at most once in 200 ms for the whole process) and
  // answers the availability of its tag.
  bool IsEnabled() override;
  ChoicePtr BuildChoices() override;
  long GetDisabledLong() override;
  long GetLong(int index) override;
  void SetLong(int index, long v) override;
  std::string ValueToText(int index, long mask) override;
  Mode CurrentMode() const { return m_mode; }
  // The tag the current mode forwards to.
  SDKTagBaseC& Target();
  // Whether a decision made at tick `last` still stands at tick `now`: not
  // more than 200 ms later, on a clock that has not wrapped since.
  static bool DecisionStands(uint32_t last, uint32_t now);
  // Drops the process's decision: the next query decides anew.
  static void ForgetDecision();

  bool IsPanelEnabled() { return tagutil::PanelEnabled(*this, tagutil::kPanelWaitKeeps); }

 private:
  Mode m_mode = kManual;
};

// One control for the contrast that currently matters.
class ContrastExC final : public SDKTagLongC {
 public:
  ContrastExC() : SDKTagLongC(VX_ROW("ContrastEx", 0, false, true, 0, None)) {}
  bool IsEnabled() override;
  ChoicePtr BuildChoices() override;
  long GetDisabledLong() override;
  long GetLong(int index) override;
  void SetLong(int index, long v) override;
  std::string ValueToText(int index, long mask) override;
  // TextEnhanceContrast while a text-enhancement mode with a contrast of
  // its own is on, else the user's contrast.
  SDKTagBaseC& Target();
  bool IsPanelEnabled() { return tagutil::PanelEnabled(*this, tagutil::kPanelWaitKeeps); }
};

// Text enhancement of bi-level output.
class FilterTextEnhancedExC final : public SDKTagLongC {
 public:
  FilterTextEnhancedExC()
      : SDKTagLongC(VX_ROW("FilterTextEnhancedEx", 4880, true, true, 0x8029, WindowIfMultiWindow)) {
  }
  ChoicePtr BuildChoices() override;
  bool IsSaved() const override;
  bool IsEnabled() override;
  void SetLongValue(int index, long v) override;
  long GetLong(int index) override;
  void SetLong(int index, long v) override;
  // On, with the mode (read at the main window) 2, or 2 to 4.
  bool IsModeTwo();
  bool IsModeTwoToFour();
};

class FilterTextEnhancedC final : public SDKTagLongC {
 public:
  FilterTextEnhancedC()
      : SDKTagLongC(VX_ROW("FilterTextEnhanced", 0, false, true, 0, WindowIfMultiWindow)) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
  void SetLongValue(int index, long v) override;
  long GetLong(int index) override;
  void SetLong(int index, long v) override;
};

class FilterTextEnhancedModeC final : public SDKTagLongC {
 public:
  FilterTextEnhancedModeC()
      : SDKTagLongC(
            VX_ROW("FilterTextEnhancedMode", 1848, true, true, 0x805D, WindowIfMultiWindow)) {}
  ChoicePtr BuildChoices() override;
  std::string ChoiceToText(int n, long mask) override;
  void SetLongValue(int index, long v) override;
  long GetLong(int index) override;
  void RestoreValue() override;
  bool IsPanelEnabled() { return tagutil::PanelEnabled(*this, tagutil::kPanelWaitGreys); }
};

// The dialog's one control for text enhancement: -1 off, else the mode.
class FilterTextEnhancedModeDlgC final : public SDKTagLongC {
 public:
  FilterTextEnhancedModeDlgC()
      : SDKTagLongC(VX_ROW("FilterTextEnhancedModeDlg", 0, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  long GetLong(int index) override;
  void SetLong(int index, long v) override;
  std::string ChoiceToText(int n, long mask) override;
};

// Colour enhancement, one switch per document place.
class FilterEnhancedColorFeederC final : public SDKTagLongC {
 public:
  FilterEnhancedColorFeederC()
      : SDKTagLongC(VX_ROW("FilterEnhancedColorFeeder", 0, true, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  long GetDisabledLong() override;
  // With either place's enhancement, on colour pages or in the detailed dialog.
  bool IsEnabled() override;
  void RestoreValue() override;
  bool IsPanelEnabled() { return tagutil::PanelEnabled(*this, tagutil::kPanelWaitGreys); }
};

class FilterEnhancedColorFlatbedC final : public SDKTagLongC {
 public:
  FilterEnhancedColorFlatbedC()
      : SDKTagLongC(VX_ROW("FilterEnhancedColorFlatbed", 0, true, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  long GetDisabledLong() override;
  bool IsEnabled() override;
  void RestoreValue() override;
  bool IsPanelEnabled() { return tagutil::PanelEnabled(*this, tagutil::kPanelWaitGreys); }
};

// The switch of the current document place.
class FilterEnhancedColorC final : public SDKTagLongC {
 public:
  FilterEnhancedColorC()
      : SDKTagLongC(VX_ROW("FilterEnhancedColor", 1828, false, true, 0x8033, None)) {}
  ChoicePtr BuildChoices() override;
  long GetDisabledLong() override;
  bool IsEnabled() override;
  // The feeder's switch, or the flatbed's when the flatbed is the place.
  long GetLong(int index) override;
  void SetLong(int index, long v) override;

 private:
  SDKTagBaseC& PlaceSwitch();
};

class FilterEnhancedColorInternalC final : public SDKTagLongC {
 public:
  FilterEnhancedColorInternalC()
      : SDKTagLongC(VX_ROW("FilterEnhancedColorInternal", 0, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  long GetDisabledLong() override;
  // FilterEnhancedColor below 600 dpi.
  bool IsEnabled() override;
  long GetLong(int index) override;
  void SetLong(int index, long v) override;
  void RestoreValue() override;
  bool IsPanelEnabled() { return tagutil::PanelEnabled(*this, tagutil::kPanelWaitGreys); }
};

class FilterIncreaseThinLineC final : public SDKTagLongC {
 public:
  FilterIncreaseThinLineC()
      : SDKTagLongC(VX_ROW("FilterIncreaseThinLine", 5146, true, true, 0x8041, None)) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
  void SetLongValue(int index, long v) override;
  void RestoreValue() override;
  bool IsPanelEnabled() { return tagutil::PanelEnabled(*this, tagutil::kPanelWaitGreys); }
};

class TextEnhanceBrightnessC final : public SDKTagLongC {
 public:
  TextEnhanceBrightnessC()
      : SDKTagLongC(VX_ROW("TextEnhanceBrightness", 1850, true, true, 0x8057, None)) {}
  ChoicePtr BuildChoices() override;
  long GetDisabledLong() override;
  bool IsEnabled() override;
  void SetLongValue(int index, long v) override;
  void SetLong(int index, long v) override;
  void RestoreValue() override;
  bool IsPanelEnabled() { return tagutil::PanelEnabled(*this, tagutil::kPanelWaitKeeps); }
  // The brightness as the scanner takes it: in the first enhancement mode
  // a step of -50..50, else the value.
  long GetDeviceValue();
};

class TextEnhanceContrastC final : public SDKTagLongC {
 public:
  TextEnhanceContrastC()
      : SDKTagLongC(VX_ROW("TextEnhanceContrast", 1902, true, true, 0x806B, None)) {}
  // The page filters count contrast in the scanner's seven steps (4 the
  // neutral one), where the tag and the device count 1..255: the step whose
  // device value lies nearest, 0 for a value below the range.
  static long FilterLevel(long value);
  long GetFilterValue() { return FilterLevel(GetLongValue(0)); }
  // The contrast as the scanner takes it: the value.
  long GetDeviceValue();
  ChoicePtr BuildChoices() override;
  long GetDisabledLong() override;
  bool IsEnabled() override;
  void SetLongValue(int index, long v) override;
  void SetLong(int index, long v) override;
  void RestoreValue() override;
  bool IsPanelEnabled() { return tagutil::PanelEnabled(*this, tagutil::kPanelWaitKeeps); }
};

// TextEnhanceContrast under the private key the ExtendedTag requests use.
class TextEnhanceContrastExtendedC final : public SDKTagLongC {
 public:
  TextEnhanceContrastExtendedC()
      : SDKTagLongC(VX_ROW("TextEnhanceContrastExtended", 0, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  long GetDisabledLong() override;
  // TextEnhanceContrast under another name.
  bool IsEnabled() override;
  long GetLong(int index) override;
  void SetLong(int index, long v) override;
  // Its set-up enters it in the driver's private tag list, once, under
  // kPrivateNumber: ExtendedTag requests reach it there.
  void ResolveIndexTags() override;
  static constexpr uint16_t kPrivateNumber = 259;
};

// A further bi-level filter; its value is kept in BrightnessAuto.
class FilterAscC final : public SDKTagLongC {
 public:
  FilterAscC() : SDKTagLongC(VX_ROW("FilterAsc", 5149, true, true, 0x8058, WindowIfMultiWindow)) {}
  ChoicePtr BuildChoices() override;
  bool IsSaved() const override;
  // Bi-level error diffusion of a model that has the filter, without text
  // enhancement or a gamma curve.
  bool IsEnabled() override;
  void SetLongValue(int index, long v) override;
  long GetLong(int index) override;
  void SetLong(int index, long v) override;
};

class FilterAscBrightnessC final : public SDKTagLongC {
 public:
  FilterAscBrightnessC()
      : SDKTagLongC(VX_ROW("FilterAscBrightness", 1851, true, true, 0x8059, WindowIfMultiWindow)) {}
  ChoicePtr BuildChoices() override;
  long GetDisabledLong() override;
  bool IsSaved() const override;
  // As FilterAsc.
  bool IsEnabled() override;
  void SetLongValue(int index, long v) override;
  void SetLong(int index, long v) override;
  void RestoreValue() override;
  bool IsPanelEnabled() { return tagutil::PanelEnabled(*this, tagutil::kPanelWaitKeeps); }
};
