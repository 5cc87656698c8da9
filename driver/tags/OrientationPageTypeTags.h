// Orientation, deskew, background and page-type tags.
#pragma once

#include <string>

#include "tags/TagSupport.h"
#include "tags/TagUtil.h"

// Declares the tags for page rotation, deskew, background and page-type detection. Some store a
// value of their own and override SetLong and RestoreValue so that a change is notified; others
// are views whose GetLong and SetLong work on other tags of the driver. Availability runs along
// the same links: a reversed Disp tag is open only when its amount or threshold is, and those only
// while DetectPageType is not 0.
class DuplexOrientationC final : public SDKTagLongC {
 public:
  DuplexOrientationC() : SDKTagLongC(VX_ROW("DuplexOrientation", 1843, true, true, 0x803d, None)) {}
  ChoicePtr BuildChoices() override;
  long GetDisabledLong() override;
  bool IsEnabled() override;
  void SetLong(int index, long v) override;
  void RestoreValue() override;
  bool IsPanelEnabled() { return tagutil::PanelEnabled(*this, tagutil::kPanelWaitGreys); }
};

// The scan rotation as a view over DataOrientation: 1 to 4 for 0, 90, 180
// and 270 degrees.
class TovScanOrientationC final : public SDKTagLongC {
 public:
  TovScanOrientationC() : SDKTagLongC(VX_ROW("TovScanOrientation", 0, true, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  long GetDisabledLong() override;
  // A view of DataOrientation with the two quarter turns exchanged, as
  // the driver counts them (2 a quarter turn clockwise); not offered while
  // the text's direction turns the page.
  bool IsEnabled() override;
  long GetLong(int index) override;
  // Writes DataOrientation through SetLongForWindows, then has the page size worked out again, but
  // only if the orientation really changed.
  void SetLong(int index, long v) override;
};

// The roller half of DeskewEx, a plain 0 or 1. The model's support byte decides both whether it is
// enabled and whether it reports a TWAIN capability number.
class AutoDeskewC final : public SDKTagLongC {
 public:
  AutoDeskewC() : SDKTagLongC(VX_ROW("AutoDeskew", 1110, true, true, 0x8056, None)) {}
  ChoicePtr BuildChoices() override;
  long GetDisabledLong() override;
  uint32_t GetTwainCapability() override;
  bool IsEnabled() override;
  void SetLong(int index, long v) override;
  void RestoreValue() override;
  bool IsPanelEnabled() { return tagutil::PanelEnabled(*this, tagutil::kPanelWaitGreys); }
};

// Both deskew methods in one value: bit 0 by the rollers (AutoDeskew), bit 1
// by the image (TovDeskew).
class DeskewExC final : public SDKTagLongC {
 public:
  DeskewExC() : SDKTagLongC(VX_ROW("DeskewEx", 0, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
  // Reads entry 0 of both tags whatever the index.
  long GetLong(int index) override;
  // Writes all entries of both tags, so a value set here replaces both methods at once: 0 switches
  // both off.
  void SetLong(int index, long v) override;
};

// Offers one value only, and overrides both text methods so that a translated colour name appears
// in place of the number.
class BackgroundColorC final : public SDKTagLongC {
 public:
  BackgroundColorC() : SDKTagLongC(VX_ROW("BackgroundColor", 0, true, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  long GetDisabledLong() override;
  std::string ValueToText(int index, long mask) override;
  std::string ChoiceToText(int n, long mask) override;
  bool IsEnabled() override;
};

// Tells text pages from photo pages.
class DetectPageTypeC final : public SDKTagLongC {
 public:
  DetectPageTypeC() : SDKTagLongC(VX_ROW("DetectPageType", 5792, true, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  // Saved only for models that support page-type detection.
  bool IsSaved() const override;
  // Depends on the samples per pixel of the sides as well as on the model, so the answer can
  // change when the mode does.
  bool IsEnabled() override;
  void SetLong(int index, long v) override;
  void RestoreValue() override;
  bool IsPanelEnabled() { return tagutil::PanelEnabled(*this, tagutil::kPanelWaitGreys); }
};

// DetectPageType under a second number with a TWAIN capability; value and availability are both
// taken from that tag, so the two always agree.
class TwainDetectPageTypeC final : public SDKTagLongC {
 public:
  TwainDetectPageTypeC()
      : SDKTagLongC(VX_ROW("TwainDetectPageType", 1924, false, true, 0x806c, None)) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
  long GetLong(int index) override;
  void SetLong(int index, long v) override;
};

// Shares its range, default and disabled value with the threshold, all taken from the model's
// page-type figures.
class DetectPageTypeAmountC final : public SDKTagLongC {
 public:
  DetectPageTypeAmountC()
      : SDKTagLongC(VX_ROW("DetectPageTypeAmount", 1922, true, true, 0x806e, None)) {}
  ChoicePtr BuildChoices() override;
  long GetDisabledLong() override;
  // Follows a capability of its own, separate from the one that decides whether DetectPageType is
  // saved.
  bool IsSaved() const override;
  bool IsEnabled() override;
  void SetLong(int index, long v) override;
  void RestoreValue() override;
  bool IsPanelEnabled() { return tagutil::PanelEnabled(*this, tagutil::kPanelWaitGreys); }
};

// DetectPageTypeAmount on the reversed scale the dialogs show.
class DispDetectPageTypeAmountC final : public SDKTagLongC {
 public:
  DispDetectPageTypeAmountC()
      : SDKTagLongC(VX_ROW("DispDetectPageTypeAmount", 0, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
  // Returns maximum - value + 1, so the largest stored amount shows as 1.
  long GetLong(int index) override;
  // Applies the same mirror before handing the value to DetectPageTypeAmount, which does the
  // storing and notifying.
  void SetLong(int index, long v) override;
};

// Works like the amount but holds a separate value, so changing one leaves the other as it was.
class DetectPageTypeThresholdC final : public SDKTagLongC {
 public:
  DetectPageTypeThresholdC()
      : SDKTagLongC(VX_ROW("DetectPageTypeThreshold", 1921, true, true, 0x806f, None)) {}
  ChoicePtr BuildChoices() override;
  long GetDisabledLong() override;
  bool IsSaved() const override;
  bool IsEnabled() override;
  void SetLong(int index, long v) override;
  void RestoreValue() override;
  bool IsPanelEnabled() { return tagutil::PanelEnabled(*this, tagutil::kPanelWaitGreys); }
};

// DetectPageTypeThreshold on the reversed scale the dialogs show.
class DispDetectPageTypeThresholdC final : public SDKTagLongC {
 public:
  DispDetectPageTypeThresholdC()
      : SDKTagLongC(VX_ROW("DispDetectPageTypeThreshold", 0, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
  long GetLong(int index) override;
  // Mirrors the value back and stores it in DetectPageTypeThreshold; with a maximum of 10, setting
  // 4 stores 7.
  void SetLong(int index, long v) override;
};
