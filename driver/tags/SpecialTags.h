// JPEG quality, TWAIN bridge and special tags. Several of them take the
// address of a caller's record as their value.
#pragma once

#include "tags/TagSupport.h"

class JpegCompressionFactorC final : public SDKTagLongC {
 public:
  JpegCompressionFactorC()
      : SDKTagLongC(VX_ROW("JpegCompressionFactor", 4992, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
};

// The TWAIN bridge's form of the JPEG quality: -3, -2 and -1 stand for
// preset qualities.
class TwainJpegQualityC final : public SDKTagLongC {
 public:
  TwainJpegQualityC()
      : SDKTagLongC(VX_ROW("TwainJpegQuality", 2172, false, true, 0x201153, None)) {}
  ChoicePtr BuildChoices() override;
};

class TransferHighJpegQualityC final : public SDKTagLongC {
 public:
  TransferHighJpegQualityC()
      : SDKTagLongC(VX_ROW("TransferHighJpegQuality", 1923, true, true, 0x807A, None)) {}
  ChoicePtr BuildChoices() override;
};

class TwainBatchsepDlgC final : public SDKTagLongC {
 public:
  TwainBatchsepDlgC() : SDKTagLongC(VX_ROW("TwainBatchsepDlg", 2171, false, true, 0x805A, None)) {}
  ChoicePtr BuildChoices() override;
};

class TwainBrightnessC final : public SDKTagRatC {
 public:
  TwainBrightnessC() : SDKTagRatC(VX_ROW("TwainBrightness", 2173, false, true, 0x801123, None)) {}
  ChoicePtr BuildChoices() override;
  SDKRatC GetDisabledRat() override;
};

class TwainMultistreamC final : public SDKTagLongC {
 public:
  TwainMultistreamC() : SDKTagLongC(VX_ROW("TwainMultistream", 5782, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
};

class TwainYieldProcC final : public SDKTagLongC {
 public:
  TwainYieldProcC() : SDKTagLongC(VX_ROW("TwainYieldProc", 2176, false, true, 0x8061, None)) {}
  ChoicePtr BuildChoices() override;
};

// The numbers of the window-indexed tags, one value each.
class WindowIndexedTagsC final : public SDKTagLongC {
 public:
  WindowIndexedTagsC() : SDKTagLongC(VX_ROW("WindowIndexedTags", 1889, false, true, 0, None)) {}
};

// A bit set of dialog features that an application switches off.
class DisableTagsC final : public SDKTagLongC {
 public:
  DisableTagsC() : SDKTagLongC(VX_ROW("DisableTags", 1890, false, true, 0x8064, None)) {}
  ChoicePtr BuildChoices() override;
  // False while the driver's dialog runs and the value has a bit of `mask`.
  bool IsAllowed(long mask);
};

class CustomDialogC final : public SDKTagLongC {
 public:
  CustomDialogC() : SDKTagLongC(VX_ROW("CustomDialog", 1883, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
};

class E_DocumentTagC final : public SDKTagLongC {
 public:
  E_DocumentTagC() : SDKTagLongC(VX_ROW("E_DocumentTag", 0, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
};

class ExtendedTagC final : public SDKTagLongC {
 public:
  ExtendedTagC() : SDKTagLongC(VX_ROW("ExtendedTag", 1879, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
};
