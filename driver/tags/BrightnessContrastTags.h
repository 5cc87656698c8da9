// Brightness and contrast tags. All six are per window when the model
// keeps brightness (or contrast) per window or allows sub-windows; a set at
// the main window reaches every sub-window. Brightness (1282) and Contrast
// (1281) are the application's faces of the automatic switch and the
// manual level; the switches and levels mirror themselves into the
// per-side tags that the dialogs and the scan set-up read.
#pragma once

#include <string>
#include <vector>

#include "kit/tag.h"
#include "tags/TagSupport.h"
#include "tags/TagUtil.h"

class BrightnessAutoC final : public SDKTagLongC {
 public:
  BrightnessAutoC()
      : SDKTagLongC(VX_ROW("BrightnessAuto", 0, true, false, 0, WindowIfMultiWindow)) {}
  std::vector<const char*> GetIndexTags() override;
  bool IsEnabled() override;
  ChoicePtr BuildChoices() override;
  void SetLongValue(int index, long v) override;
  void SetLong(int index, long v) override;
  void RestoreValue() override;
  // Tells a scanner that keeps its brightness itself what the tags say;
  // device errors are dropped (the tag keeps its value).
  void SendBrightnessToDevice();
  bool IsPanelAdjustable() { return tagutil::PanelEnabled(*this, tagutil::kPanelWaitKeeps); }
};

class BrightnessManualC final : public SDKTagLongC {
 public:
  BrightnessManualC()
      : SDKTagLongC(VX_ROW("BrightnessManual", 0, true, false, 0, WindowIfMultiWindow)) {}
  std::vector<const char*> GetIndexTags() override;
  bool IsEnabled() override;
  ChoicePtr BuildChoices() override;
  long GetDisabledLong() override;
  void SetLongValue(int index, long v) override;
  void SetLong(int index, long v) override;
  long GetLong(int index) override;
  void RestoreValue() override;
  // After the level changed from `old`: the device and the panel.
  void AfterChange(long old);
  bool IsPanelAdjustable() { return tagutil::PanelEnabled(*this, tagutil::kPanelWaitKeeps); }
};

class BrightnessC final : public SDKTagLongC {
 public:
  BrightnessC() : SDKTagLongC(VX_ROW("Brightness", 1282, false, false, 0, WindowIfMultiWindow)) {}
  std::vector<const char*> GetIndexTags() override;
  ChoicePtr BuildChoices() override;
  void SetLongValue(int index, long v) override;
  void SetLong(int index, long v) override;
  long GetLong(int index) override;
  std::string ValueToText(int index, long mask) override;
  void RestoreValue() override;
  bool IsPanelAdjustable() { return tagutil::PanelEnabled(*this, tagutil::kPanelWaitKeeps); }
};

class ContrastAutoC final : public SDKTagLongC {
 public:
  ContrastAutoC() : SDKTagLongC(VX_ROW("ContrastAuto", 0, true, false, 0, WindowIfMultiWindow)) {}
  std::vector<const char*> GetIndexTags() override;
  ChoicePtr BuildChoices() override;
  void SetLongValue(int index, long v) override;
  void SetLong(int index, long v) override;
  void RestoreValue() override;
  bool IsPanelAdjustable() { return tagutil::PanelEnabled(*this, tagutil::kPanelWaitKeeps); }
};

class ContrastManualC final : public SDKTagLongC {
 public:
  ContrastManualC()
      : SDKTagLongC(VX_ROW("ContrastManual", 0, true, false, 0, WindowIfMultiWindow)) {}
  std::vector<const char*> GetIndexTags() override;
  bool IsEnabled() override;
  ChoicePtr BuildChoices() override;
  long GetDisabledLong() override;
  void SetLongValue(int index, long v) override;
  void SetLong(int index, long v) override;
  void RestoreValue() override;
  bool IsPanelAdjustable() { return tagutil::PanelEnabled(*this, tagutil::kPanelWaitKeeps); }
};

class ContrastC final : public SDKTagLongC {
 public:
  ContrastC() : SDKTagLongC(VX_ROW("Contrast", 1281, false, false, 0, WindowIfMultiWindow)) {}
  std::vector<const char*> GetIndexTags() override;
  ChoicePtr BuildChoices() override;
  void SetLongValue(int index, long v) override;
  void SetLong(int index, long v) override;
  long GetLong(int index) override;
  void RestoreValue() override;
  bool IsPanelAdjustable() { return tagutil::PanelEnabled(*this, tagutil::kPanelWaitKeeps); }
};
