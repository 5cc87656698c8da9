// Blank-page skip tags: the switch, the detection method and the threshold,
// in its own units and in those of older applications.
#pragma once

#include <string>

#include "kit/tag.h"
#include "tags/TagSupport.h"
#include "tags/TagUtil.h"

// The switch: offered where the model skips blank pages, not for the
// flatbed, a folio or while the scan-area dialog is open; a change goes to
// the panel.
class TagBlankSkipC final : public SDKTagLongC {
 public:
  TagBlankSkipC() : SDKTagLongC(VX_ROW("TagBlankSkip", 5440, true, true, 0x8001, None)) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
  bool IsPanelAdjustable() { return tagutil::PanelEnabled(*this, tagutil::kPanelWaitKeeps); }
  void SetLong(int index, long v) override;
  void RestoreValue() override;
};

class TagBlankSkipModeC final : public SDKTagLongC {
 public:
  TagBlankSkipModeC() : SDKTagLongC(VX_ROW("TagBlankSkipMode", 1916, true, true, 0x8075, None)) {}
  ChoicePtr BuildChoices() override;
  bool IsPanelAdjustable() { return tagutil::PanelEnabled(*this, tagutil::kPanelWaitKeeps); }
  void SetLong(int index, long v) override;
  void RestoreValue() override;
};

// The switch under its older number.
class BlankSkipCompatibleC final : public SDKTagLongC {
 public:
  BlankSkipCompatibleC() : SDKTagLongC(VX_ROW("BlankSkipCompatible", 1793, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
  long GetLong(int index) override;
  void SetLong(int index, long v) override;
};

// The threshold as a fraction of the page; the slider follows it.
class BlankSkipSliceC final : public SDKTagRatC {
 public:
  BlankSkipSliceC() : SDKTagRatC(VX_ROW("BlankSkipSlice", 5441, true, true, 0x801a, None)) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
  void SetRat(int index, const SDKRatC& v) override;
  void RestoreValue() override;
  std::string ValueToText(int index, long mask) override;
  void TextToValue(const std::string& text) override;
};

// The threshold in thousandths: a view of BlankSkipSlice.
class BlankSkipSliceExC final : public SDKTagLongC {
 public:
  BlankSkipSliceExC() : SDKTagLongC(VX_ROW("BlankSkipSliceEx", 0, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
  long GetDisabledLong() override;
  long GetLong(int index) override;
  void SetLong(int index, long v) override;
  std::string ChoiceToText(int n, long mask) override;
};

class BlankSkipSliceCompatibleC final : public SDKTagLongC {
 public:
  BlankSkipSliceCompatibleC()
      : SDKTagLongC(VX_ROW("BlankSkipSliceCompatible", 1794, false, true, 0x8002, None)) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
  long GetDisabledLong() override;
  long GetLong(int index) override;
  void SetLong(int index, long v) override;
  std::string ChoiceToText(int n, long mask) override;
};

// The threshold as the position of a slider; the threshold follows it.
class BlankSkipSliceNewC final : public SDKTagLongC {
 public:
  BlankSkipSliceNewC() : SDKTagLongC(VX_ROW("BlankSkipSliceNew", 1917, true, true, 0x8076, None)) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
  void SetLong(int index, long v) override;
  void RestoreValue() override;
};

// The slider position of a threshold and the threshold of a position.
SDKRatC BlankSkipSliderToRat(long position);
long BlankSkipSliderFromRat(const SDKRatC& threshold);
