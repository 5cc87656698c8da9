// Colour emphasis, drop-out and colour effect tags. The tags ending in Front
// and Back are the dialogs' per-side views of their base tag.
#pragma once

#include <string>

#include "tags/TagSupport.h"
#include "tags/TagUtil.h"

class ColorEmphasisC final : public SDKTagLongC {
 public:
  ColorEmphasisC() : SDKTagLongC(VX_ROW("ColorEmphasis", 1823, true, true, 0x8032, Window)) {}
  ChoicePtr BuildChoices() override;
  // Not while a colour page's main dialog is up; needs a colour the model
  // emphasises.
  bool IsEnabled() override;
  // A drop-out colour takes the emphasis' place: it reads 0 then.
  long GetLong(int index) override;
  void SetLong(int index, long v) override;
  void RestoreValue() override;
  void SetLongValue(int index, long v) override;
  bool IsPanelEnabled() { return tagutil::PanelEnabled(*this, tagutil::kPanelWaitGreys); }
};

class ColorEmphasisFrontC final : public SDKTagLongC {
 public:
  ColorEmphasisFrontC() : SDKTagLongC(VX_ROW("ColorEmphasisFront", 0, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
  long GetDisabledLong() override;
  // ColorEmphasis of the current window's front counterpart; a set goes
  // to every front window.
  long GetLong(int index) override;
  void SetLong(int index, long v) override;
};

class ColorEmphasisBackC final : public SDKTagLongC {
 public:
  ColorEmphasisBackC() : SDKTagLongC(VX_ROW("ColorEmphasisBack", 0, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
  long GetDisabledLong() override;
  long GetLong(int index) override;
  void SetLong(int index, long v) override;
};

class DropOutC final : public SDKTagLongC {
 public:
  DropOutC() : SDKTagLongC(VX_ROW("DropOut", 1410, true, true, 0x8008, Window)) {}
  ChoicePtr BuildChoices() override;
  // Not while a colour page's main dialog is up; the window's side must
  // drop out.
  bool IsEnabled() override;
  void SetLong(int index, long v) override;
  void RestoreValue() override;
  void SetLongValue(int index, long v) override;
  bool IsPanelEnabled() { return tagutil::PanelEnabled(*this, tagutil::kPanelWaitGreys); }
};

class DropOutFrontC final : public SDKTagLongC {
 public:
  DropOutFrontC() : SDKTagLongC(VX_ROW("DropOutFront", 0, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
  // DropOut of the current window's front counterpart; a set goes to every
  // front window.
  long GetLong(int index) override;
  void SetLong(int index, long v) override;
};

class DropOutBackC final : public SDKTagLongC {
 public:
  DropOutBackC() : SDKTagLongC(VX_ROW("DropOutBack", 0, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
  long GetLong(int index) override;
  void SetLong(int index, long v) override;
};

// The caption row of the colour effects in the dialogs.
class ColorEffectTitleC final : public SDKTagLongC {
 public:
  ColorEffectTitleC() : SDKTagLongC(VX_ROW("ColorEffectTitle", 0, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  std::string ChoiceToText(int n, long mask) override;
};

// The three exclusive effects (drop-out, emphasis, emboss) in one code:
// sub-value x 65536 + the ISIS number of the effect's tag; 0 = none.
// A custom colour chosen while a driver's dialog runs is asked for in the
// colour dialog, once for each set through the windows.
class ColorEffectC final : public SDKTagLongC {
 public:
  ColorEffectC() : SDKTagLongC(VX_ROW("ColorEffect", 0, false, true, 0, Window)) {}
  // Each effect the available effect tags offer.
  ChoicePtr BuildChoices() override;
  // Not while a colour page's main dialog is up; DisableTags may turn it
  // off in the dialogs.
  bool IsEnabled() override;
  long GetLong(int index) override;
  void SetLong(int index, long v) override;
  void SetLongValue(int index, long v) override { SetForWindows(index, v, 0); }
  // Sets the code in the windows of `scope` (0 all, 1 the front ones, 2
  // the back ones).
  void SetForWindows(int index, long v, int scope);

 private:
  // The colour dialog's answer within one set through the windows.
  struct Asked {
    bool asked = false;
    int result = 0;
    long colour = 0, range = 0;
  };
  Asked* m_pAsked = nullptr;
};

// The colour effect of the front (back) window that goes with the current
// one; a set goes to every front (back) window.
class ColorEffectFrontC final : public SDKTagLongC {
 public:
  ColorEffectFrontC() : SDKTagLongC(VX_ROW("ColorEffectFront", 0, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
  long GetLong(int index) override;
  void SetLong(int index, long v) override;
};

class ColorEffectBackC final : public SDKTagLongC {
 public:
  ColorEffectBackC() : SDKTagLongC(VX_ROW("ColorEffectBack", 0, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
  long GetLong(int index) override;
  void SetLong(int index, long v) override;
};

class EmbossEnhanceC final : public SDKTagLongC {
 public:
  EmbossEnhanceC() : SDKTagLongC(VX_ROW("EmbossEnhance", 1886, true, true, 0x805C, None)) {}
  ChoicePtr BuildChoices() override;
  // Only on a model that embosses.
  bool IsEnabled() override;
  long GetDisabledLong() override;
  bool IsSaved() const override;
  void SetLongValue(int index, long v) override;
  uint32_t GetTwainCapability() override;
};

// The custom drop-out colour as 0xRRGGBB, and its tolerance.
class DropOutRGBC final : public SDKTagLongC {
 public:
  DropOutRGBC() : SDKTagLongC(VX_ROW("DropOutRGB", 1892, true, true, 0x8066, Window)) {}
  ChoicePtr BuildChoices() override;
  // Only on a model that drops out a colour of the user's own.
  bool IsEnabled() override;
  void RestoreValue() override;
  void SetLongValue(int index, long v) override;
  bool IsPanelEnabled() { return tagutil::PanelEnabled(*this, tagutil::kPanelWaitGreys); }
  uint32_t GetTwainCapability() override;
};

class DropOutRangeC final : public SDKTagLongC {
 public:
  DropOutRangeC() : SDKTagLongC(VX_ROW("DropOutRange", 1893, true, true, 0x8067, Window)) {}
  ChoicePtr BuildChoices() override;
  // With a custom drop-out or emphasis colour on the model.
  bool IsEnabled() override;
  void RestoreValue() override;
  void SetLongValue(int index, long v) override;
  bool IsPanelEnabled() { return tagutil::PanelEnabled(*this, tagutil::kPanelWaitGreys); }
  uint32_t GetTwainCapability() override;
};

// The custom colour buttons of the dialogs.
class CustomDropoutDialogFrontEnabledC final : public SDKTagLongC {
 public:
  CustomDropoutDialogFrontEnabledC()
      : SDKTagLongC(VX_ROW("CustomDropoutDialogFrontEnabled", 0, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  // The front's custom colour button: while the front drops out or
  // emphasises a custom colour.
  bool IsEnabled() override;
  void SetLongValue(int index, long v) override;
};

class CustomDropoutDialogBackEnabledC final : public SDKTagLongC {
 public:
  CustomDropoutDialogBackEnabledC()
      : SDKTagLongC(VX_ROW("CustomDropoutDialogBackEnabled", 0, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
  void SetLongValue(int index, long v) override;
};

class TransparencyTypeC final : public SDKTagLongC {
 public:
  TransparencyTypeC() : SDKTagLongC(VX_ROW("TransparencyType", 4736, true, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  // For the TWAIN bridge, with a black-and-white page or page-type
  // detection.
  bool IsEnabled() override;
  void SetLong(int index, long v) override;
};
