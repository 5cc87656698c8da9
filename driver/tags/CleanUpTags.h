// Clean-up, deskew, crop, edge and image-quality tags.
#pragma once

#include <string>

#include "tags/TagSupport.h"
#include "tags/TagUtil.h"

// Dust removal.
class TagGomiEraseC final : public SDKTagLongC {
 public:
  TagGomiEraseC() : SDKTagLongC(VX_ROW("TagGomiErase", 5144, true, true, 0x800B, None)) {}
  ChoicePtr BuildChoices() override;
  // Offered by the model; a settings dialog keeps it for bi-level pages or
  // page-type detection, and error diffusion without text enhancement
  // leaves no dust to find.
  bool IsEnabled() override;
  void RestoreValue() override;
  bool IsPanelEnabled() { return tagutil::PanelEnabled(*this, tagutil::kPanelWaitGreys); }
};

class TagNotchEraseC final : public SDKTagLongC {
 public:
  TagNotchEraseC() : SDKTagLongC(VX_ROW("TagNotchErase", 5145, true, true, 0x800C, None)) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
  void RestoreValue() override;
  bool IsPanelEnabled() { return tagutil::PanelEnabled(*this, tagutil::kPanelWaitGreys); }
};

class MedianFilterC final : public SDKTagLongC {
 public:
  MedianFilterC() : SDKTagLongC(VX_ROW("MedianFilter", 1819, true, true, 0x802B, None)) {}
  ChoicePtr BuildChoices() override;
  void RestoreValue() override;
  bool IsPanelEnabled() { return tagutil::PanelEnabled(*this, tagutil::kPanelWaitGreys); }
};

// Deskew by the image.
class TovDeskewC final : public SDKTagLongC {
 public:
  TovDeskewC() : SDKTagLongC(VX_ROW("TovDeskew", 4176, true, true, 0x800D, None)) {}
  ChoicePtr BuildChoices() override;
  // Offered by the model, not for spread pages, and not beside Hi-Speed
  // text enhancement unless forced or in the detailed dialog.
  bool IsEnabled() override;
  // A spread page is always deskewed where the model can.
  long GetDisabledLong() override;
  // Off while the side order is held for a page and some window uses
  // Hi-Speed text enhancement.
  long GetLong(int index) override;
  void RestoreValue() override;
  bool IsPanelEnabled() { return tagutil::PanelEnabled(*this, tagutil::kPanelWaitGreys); }
};

// A second name of TovDeskew: everything is TovDeskew's.
class DeskewCompatibleC final : public SDKTagLongC {
 public:
  DeskewCompatibleC()
      : SDKTagLongC(VX_ROW("DeskewCompatible", 2166, false, true, 0x701151, None)) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
  long GetDisabledLong() override;
  long GetLong(int index) override;
  void SetLong(int index, long v) override;
};

// Offers 0 and 2: a dialog's check box stands for 2.
class CropDetectC final : public SDKTagLongC {
 public:
  CropDetectC() : SDKTagLongC(VX_ROW("CropDetect", 1821, true, true, 0x8025, None)) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
  // Hi-Speed text enhancement crops by itself: the application sees it on.
  long GetDisabledLong() override;
  void RestoreValue() override;
  bool IsPanelEnabled() { return tagutil::PanelEnabled(*this, tagutil::kPanelWaitGreys); }
};

class CropMethodC final : public SDKTagLongC {
 public:
  CropMethodC() : SDKTagLongC(VX_ROW("CropMethod", 4194, true, true, 0x8026, None)) {}
  ChoicePtr BuildChoices() override;
  void RestoreValue() override;
  bool IsPanelEnabled() { return tagutil::PanelEnabled(*this, tagutil::kPanelWaitGreys); }
};

class EdgeEmphasisC final : public SDKTagLongC {
 public:
  EdgeEmphasisC() : SDKTagLongC(VX_ROW("EdgeEmphasis", 5141, true, true, 0x8011, None)) {}
  ChoicePtr BuildChoices() override;
  // Offered by the model; text enhancement in modes 2 to 4 sharpens by
  // itself, outside the detailed dialog.
  bool IsEnabled() override;
  void RestoreValue() override;
  bool IsPanelEnabled() { return tagutil::PanelEnabled(*this, tagutil::kPanelWaitGreys); }
};

class EdgeEmphasisIntensityC final : public SDKTagLongC {
 public:
  EdgeEmphasisIntensityC()
      : SDKTagLongC(VX_ROW("EdgeEmphasisIntensity", 5142, true, true, 0x8009, None)) {}
  ChoicePtr BuildChoices() override;
  long GetDisabledLong() override;
  // Only while the emphasis is on.
  bool IsEnabled() override;
  void RestoreValue() override;
  bool IsPanelEnabled() { return tagutil::PanelEnabled(*this, tagutil::kPanelWaitGreys); }
};

// EdgeEmphasis and its intensity in one value.
class EdgeEmphasisExC final : public SDKTagLongC {
 public:
  EdgeEmphasisExC() : SDKTagLongC(VX_ROW("EdgeEmphasisEx", 0, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  long GetDisabledLong() override;
  bool IsEnabled() override;
  // The model's intensity default while the emphasis is off, else the
  // intensity; a set switches the emphasis on at that intensity.
  long GetLong(int index) override;
  void SetLong(int index, long v) override;
};

// The automatic exposure adjustment.
class AEAdjustmentC final : public SDKTagLongC {
 public:
  AEAdjustmentC() : SDKTagLongC(VX_ROW("AEAdjustment", 5143, true, true, 0x8014, None)) {}
  ChoicePtr BuildChoices() override;
  long GetDisabledLong() override;
  // Only while the automatic brightness is active.
  bool IsEnabled() override;
  // The value goes to the scanner's panel where the model sends it.
  void SetLong(int index, long v) override;
  void RestoreValue() override;
  bool IsPanelEnabled() { return tagutil::PanelEnabled(*this, tagutil::kPanelWaitKeeps); }

 private:
  void AfterSet(long before);
};

// Punch-hole removal.
class TagDeleteHoleC final : public SDKTagLongC {
 public:
  TagDeleteHoleC() : SDKTagLongC(VX_ROW("TagDeleteHole", 1891, true, true, 0x8065, None)) {}
  ChoicePtr BuildChoices() override;
  void SetLong(int index, long v) override;
};

// Speed or image quality; the scanner needs its quality mode when front and
// back differ and one of them scans at 400 dpi or more.
class TagImageQualityC final : public SDKTagLongC {
 public:
  TagImageQualityC() : SDKTagLongC(VX_ROW("TagImageQuality", 4737, true, true, 0x8079, None)) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
  long GetDisabledLong() override;
  long GetLong(int index) override;
  void SetLong(int index, long v) override;
};

class TagMoireRemoveC final : public SDKTagLongC {
 public:
  TagMoireRemoveC() : SDKTagLongC(VX_ROW("TagMoireRemove", 4189, true, true, 0x8070, None)) {}
  // High-speed reduction is not offered at exactly 300 dpi outside the
  // detailed dialog.
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
  long GetDisabledLong() override;
  void SetLong(int index, long v) override;
};

class TransparentAndGroundColorRemoveEnableC final : public SDKTagLongC {
 public:
  TransparentAndGroundColorRemoveEnableC()
      : SDKTagLongC(
            VX_ROW("TransparentAndGroundColorRemoveEnable", 1918, true, true, 0x8077, None)) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
  void RestoreValue() override;
  bool IsPanelEnabled() { return tagutil::PanelEnabled(*this, tagutil::kPanelWaitKeeps); }
};

class TransparentAndGroundColorRemoveManualC final : public SDKTagLongC {
 public:
  TransparentAndGroundColorRemoveManualC()
      : SDKTagLongC(
            VX_ROW("TransparentAndGroundColorRemoveManual", 1919, true, true, 0x8078, None)) {}
  ChoicePtr BuildChoices() override;
  // Only while the removal is on.
  bool IsEnabled() override;
  std::string ChoiceToText(int n, long mask) override;
  void RestoreValue() override;
  bool IsPanelEnabled() { return tagutil::PanelEnabled(*this, tagutil::kPanelWaitKeeps); }
};
