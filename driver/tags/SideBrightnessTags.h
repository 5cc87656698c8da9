// Per-side brightness and contrast tags: name-only views of the front and
// back sides over the per-window brightness and contrast tags.
//
// The front tags take the window-1 values of the per-window tags, the back
// tags the window -1 values (the per-window tags' sets mirror them). Each
// side's level and switch offer what its per-window tag offers; the
// combined tags show a side as Brightness and Contrast show a window (an
// automatic value, else the level). A back tag means something only while
// the back may differ from the front: until then it reads the front's.
#pragma once

#include <cstdint>
#include <string>

#include "tags/TagSupport.h"
#include "tags/TagUtil.h"

// A stored side or user setting: a change clears the selected user
// preference and, where the setting has a panel number, shows it on the
// operation panel anew (a restore likewise).
class SideSettingC : public SDKTagLongC {
 public:
  SideSettingC(TagRow row, uint16_t panelNumber) : SDKTagLongC(row), m_panelNumber(panelNumber) {}
  void SetLong(int index, long v) override;
  void RestoreValue() override;
  // The operation panel may change it while it waits for paper.
  bool IsPanelAdjustable() { return tagutil::PanelEnabled(*this, tagutil::kPanelWaitKeeps); }

 private:
  // 0: none, only the user preference hears of a change.
  uint16_t m_panelNumber;
};

// A side's combined value: a set through the application's face of the
// side, a restore that clears the selected user preference on a change.
class SideViewC : public SDKTagLongC {
 public:
  using SDKTagLongC::SDKTagLongC;
  void RestoreValue() override;
  bool IsPanelAdjustable() { return tagutil::PanelEnabled(*this, tagutil::kPanelWaitKeeps); }
};

class BrightnessManualFrontC final : public SideSettingC {
 public:
  BrightnessManualFrontC()
      : SideSettingC(VX_ROW("BrightnessManualFront", 0, false, true, 0, None), 1282) {}
  bool IsEnabled() override;
  ChoicePtr BuildChoices() override;
  long GetDisabledLong() override;
};

class BrightnessAutoFrontC final : public SideSettingC {
 public:
  BrightnessAutoFrontC()
      : SideSettingC(VX_ROW("BrightnessAutoFront", 0, false, true, 0, None), 1282) {}
  bool IsEnabled() override;
  ChoicePtr BuildChoices() override;
  long GetDisabledLong() override;
};

// -3 while the front's automatic brightness is on, else its level.
class BrightnessFrontC final : public SideViewC {
 public:
  BrightnessFrontC() : SideViewC(VX_ROW("BrightnessFront", 0, false, true, 0, None)) {}
  bool IsEnabled() override;
  ChoicePtr BuildChoices() override;
  long GetDisabledLong() override;
  long GetLong(int index) override;
  void SetLong(int index, long v) override;
  std::string ValueToText(int index, long mask) override;
};

class BrightnessBackEnabledC final : public SideSettingC {
 public:
  BrightnessBackEnabledC()
      : SideSettingC(VX_ROW("BrightnessBackEnabled", 0, true, true, 0, None), 0) {}
  // Reading the tags it depends on may ask this tag again: such a nested
  // question gets the last complete answer.
  bool IsEnabled() override;
  ChoicePtr BuildChoices() override;
};

class BrightnessManualBackC final : public SideSettingC {
 public:
  BrightnessManualBackC()
      : SideSettingC(VX_ROW("BrightnessManualBack", 0, true, true, 0, None), 0) {}
  bool IsEnabled() override;
  ChoicePtr BuildChoices() override;
  // The level the back follows while it may not differ: the text
  // enhancement's brightness while that is on, else the front's level.
  long GetDisabledLong() override;
};

class BrightnessAutoBackC final : public SideSettingC {
 public:
  BrightnessAutoBackC()
      : SideSettingC(VX_ROW("BrightnessAutoBack", 0, true, true, 0, None), 0) {}
  bool IsEnabled() override;
  ChoicePtr BuildChoices() override;
  long GetDisabledLong() override;
};

class BrightnessBackC final : public SideViewC {
 public:
  BrightnessBackC() : SideViewC(VX_ROW("BrightnessBack", 0, false, true, 0, None)) {}
  bool IsEnabled() override;
  ChoicePtr BuildChoices() override;
  long GetDisabledLong() override;
  long GetLong(int index) override;
  void SetLong(int index, long v) override;
  std::string ValueToText(int index, long mask) override;
};

class ContrastManualFrontC final : public SideSettingC {
 public:
  ContrastManualFrontC()
      : SideSettingC(VX_ROW("ContrastManualFront", 0, false, true, 0, None), 1281) {}
  bool IsEnabled() override;
  ChoicePtr BuildChoices() override;
  long GetDisabledLong() override;
};

class ContrastAutoFrontC final : public SideSettingC {
 public:
  ContrastAutoFrontC()
      : SideSettingC(VX_ROW("ContrastAutoFront", 0, false, true, 0, None), 1281) {}
  bool IsEnabled() override;
  ChoicePtr BuildChoices() override;
  long GetDisabledLong() override;
};

// 0 while the front's automatic contrast is on, else its level.
class ContrastFrontC final : public SideViewC {
 public:
  ContrastFrontC() : SideViewC(VX_ROW("ContrastFront", 0, false, true, 0, None)) {}
  bool IsEnabled() override;
  ChoicePtr BuildChoices() override;
  long GetDisabledLong() override;
  long GetLong(int index) override;
  void SetLong(int index, long v) override;
  std::string ValueToText(int index, long mask) override;
};

class ContrastBackEnabledC final : public SideSettingC {
 public:
  ContrastBackEnabledC()
      : SideSettingC(VX_ROW("ContrastBackEnabled", 0, true, true, 0, None), 0) {}
  bool IsEnabled() override;
  ChoicePtr BuildChoices() override;
};

class ContrastManualBackC final : public SideSettingC {
 public:
  ContrastManualBackC()
      : SideSettingC(VX_ROW("ContrastManualBack", 0, true, true, 0, None), 0) {}
  bool IsEnabled() override;
  ChoicePtr BuildChoices() override;
  long GetDisabledLong() override;
};

class ContrastAutoBackC final : public SideSettingC {
 public:
  ContrastAutoBackC() : SideSettingC(VX_ROW("ContrastAutoBack", 0, true, true, 0, None), 0) {}
  bool IsEnabled() override;
  ChoicePtr BuildChoices() override;
  long GetDisabledLong() override;
};

class ContrastBackC final : public SideViewC {
 public:
  ContrastBackC() : SideViewC(VX_ROW("ContrastBack", 0, false, true, 0, None)) {}
  bool IsEnabled() override;
  ChoicePtr BuildChoices() override;
  long GetDisabledLong() override;
  long GetLong(int index) override;
  void SetLong(int index, long v) override;
  std::string ValueToText(int index, long mask) override;
};

// The user's choice of automatic contrast.
class ContrastAutoUserC final : public SideSettingC {
 public:
  ContrastAutoUserC() : SideSettingC(VX_ROW("ContrastAutoUser", 0, false, true, 0, None), 1281) {}
  bool IsEnabled() override;
  ChoicePtr BuildChoices() override;
  long GetDisabledLong() override { return 1; }
};

// The user's manual contrast: 1 up to the model's contrast maximum.
class ContrastManualUserC final : public SideSettingC {
 public:
  ContrastManualUserC()
      : SideSettingC(VX_ROW("ContrastManualUser", 0, false, true, 0, None), 1281) {}
  bool IsEnabled() override;
  ChoicePtr BuildChoices() override;
  long GetDisabledLong() override;
};

// The user's contrast; 0 stands for automatic where the model has it.
class ContrastUserC final : public SideViewC {
 public:
  ContrastUserC() : SideViewC(VX_ROW("ContrastUser", 0, false, true, 0, None)) {}
  bool IsEnabled() override;
  ChoicePtr BuildChoices() override;
  long GetDisabledLong() override;
  long GetLong(int index) override;
  void SetLong(int index, long v) override;
  std::string ValueToText(int index, long mask) override;
};
