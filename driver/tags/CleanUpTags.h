// Clean-up, deskew, crop, edge and image-quality tags.
#pragma once

#include "tags/TagSupport.h"

// Dust removal.
class TagGomiEraseC final : public SDKTagLongC {
 public:
  TagGomiEraseC() : SDKTagLongC(VX_ROW("TagGomiErase", 5144, true, true, 0x800B, None)) {}
  ChoicePtr BuildChoices() override;
};

class TagNotchEraseC final : public SDKTagLongC {
 public:
  TagNotchEraseC() : SDKTagLongC(VX_ROW("TagNotchErase", 5145, true, true, 0x800C, None)) {}
  ChoicePtr BuildChoices() override;
};

class MedianFilterC final : public SDKTagLongC {
 public:
  MedianFilterC() : SDKTagLongC(VX_ROW("MedianFilter", 1819, true, true, 0x802B, None)) {}
  ChoicePtr BuildChoices() override;
};

// Deskew by the image.
class TovDeskewC final : public SDKTagLongC {
 public:
  TovDeskewC() : SDKTagLongC(VX_ROW("TovDeskew", 4176, true, true, 0x800D, None)) {}
  ChoicePtr BuildChoices() override;
};

// A second name of TovDeskew.
class DeskewCompatibleC final : public SDKTagLongC {
 public:
  DeskewCompatibleC()
      : SDKTagLongC(VX_ROW("DeskewCompatible", 2166, false, true, 0x701151, None)) {}
  ChoicePtr BuildChoices() override;
};

// Offers 0 and 2: a dialog's check box stands for 2.
class CropDetectC final : public SDKTagLongC {
 public:
  CropDetectC() : SDKTagLongC(VX_ROW("CropDetect", 1821, true, true, 0x8025, None)) {}
  ChoicePtr BuildChoices() override;
};

class CropMethodC final : public SDKTagLongC {
 public:
  CropMethodC() : SDKTagLongC(VX_ROW("CropMethod", 4194, true, true, 0x8026, None)) {}
  ChoicePtr BuildChoices() override;
};

class EdgeEmphasisC final : public SDKTagLongC {
 public:
  EdgeEmphasisC() : SDKTagLongC(VX_ROW("EdgeEmphasis", 5141, true, true, 0x8011, None)) {}
  ChoicePtr BuildChoices() override;
};

class EdgeEmphasisIntensityC final : public SDKTagLongC {
 public:
  EdgeEmphasisIntensityC()
      : SDKTagLongC(VX_ROW("EdgeEmphasisIntensity", 5142, true, true, 0x8009, None)) {}
  ChoicePtr BuildChoices() override;
  long GetDisabledLong() override;
};

// EdgeEmphasis and its intensity in one value.
class EdgeEmphasisExC final : public SDKTagLongC {
 public:
  EdgeEmphasisExC() : SDKTagLongC(VX_ROW("EdgeEmphasisEx", 0, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  long GetDisabledLong() override;
};

// The automatic exposure adjustment.
class AEAdjustmentC final : public SDKTagLongC {
 public:
  AEAdjustmentC() : SDKTagLongC(VX_ROW("AEAdjustment", 5143, true, true, 0x8014, None)) {}
  ChoicePtr BuildChoices() override;
  long GetDisabledLong() override;
};

// Punch-hole removal.
class TagDeleteHoleC final : public SDKTagLongC {
 public:
  TagDeleteHoleC() : SDKTagLongC(VX_ROW("TagDeleteHole", 1891, true, true, 0x8065, None)) {}
  ChoicePtr BuildChoices() override;
};

class TagImageQualityC final : public SDKTagLongC {
 public:
  TagImageQualityC() : SDKTagLongC(VX_ROW("TagImageQuality", 4737, true, true, 0x8079, None)) {}
  ChoicePtr BuildChoices() override;
};

class TagMoireRemoveC final : public SDKTagLongC {
 public:
  TagMoireRemoveC() : SDKTagLongC(VX_ROW("TagMoireRemove", 4189, true, true, 0x8070, None)) {}
  ChoicePtr BuildChoices() override;
  long GetDisabledLong() override;
};

class TransparentAndGroundColorRemoveEnableC final : public SDKTagLongC {
 public:
  TransparentAndGroundColorRemoveEnableC()
      : SDKTagLongC(
            VX_ROW("TransparentAndGroundColorRemoveEnable", 1918, true, true, 0x8077, None)) {}
  ChoicePtr BuildChoices() override;
};

class TransparentAndGroundColorRemoveManualC final : public SDKTagLongC {
 public:
  TransparentAndGroundColorRemoveManualC()
      : SDKTagLongC(
            VX_ROW("TransparentAndGroundColorRemoveManual", 1919, true, true, 0x8078, None)) {}
  ChoicePtr BuildChoices() override;
};
