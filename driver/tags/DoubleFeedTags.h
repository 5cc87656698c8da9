// Double-feed detection tags.
#pragma once

#include "tags/TagSupport.h"

class DetectDoubleFeedThicknessC final : public SDKTagLongC {
 public:
  DetectDoubleFeedThicknessC()
      : SDKTagLongC(VX_ROW("DetectDoubleFeedThickness", 5318, true, true, 0x803e, None)) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
};

class DetectDoubleFeedUltrasonicC final : public SDKTagLongC {
 public:
  DetectDoubleFeedUltrasonicC()
      : SDKTagLongC(VX_ROW("DetectDoubleFeedUltrasonic", 1844, true, true, 0x8040, None)) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
};

class DetectStapleC final : public SDKTagLongC {
 public:
  DetectStapleC() : SDKTagLongC(VX_ROW("DetectStaple", 1845, true, true, 0x8042, None)) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
};

class DetectDoubleFeedLengthC final : public SDKTagLongC {
 public:
  DetectDoubleFeedLengthC()
      : SDKTagLongC(VX_ROW("DetectDoubleFeedLength", 5319, true, true, 0x803f, None)) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
};

// The ultrasonic sensors that listen: bit 0 left, bit 1 centre, bit 2 right.
class DetectDoubleFeedPositionC final : public SDKTagLongC {
 public:
  DetectDoubleFeedPositionC()
      : SDKTagLongC(VX_ROW("DetectDoubleFeedPosition", 0, true, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
};

// The vertical band of the sheet that one sensor ignores, in the scanner's
// unit; its bounds are the model's.
class DetectDoubleFeedIndifferentStartPositionY_LeftC final : public SDKTagLongC {
 public:
  DetectDoubleFeedIndifferentStartPositionY_LeftC()
      : SDKTagLongC(
            VX_ROW("DetectDoubleFeedIndifferentStartPositionY_Left", 0, true, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
};

class DetectDoubleFeedIndifferentEndPositionY_LeftC final : public SDKTagLongC {
 public:
  DetectDoubleFeedIndifferentEndPositionY_LeftC()
      : SDKTagLongC(
            VX_ROW("DetectDoubleFeedIndifferentEndPositionY_Left", 0, true, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
};

class DetectDoubleFeedIndifferentStartPositionY_CenterC final : public SDKTagLongC {
 public:
  DetectDoubleFeedIndifferentStartPositionY_CenterC()
      : SDKTagLongC(
            VX_ROW("DetectDoubleFeedIndifferentStartPositionY_Center", 0, true, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
};

class DetectDoubleFeedIndifferentEndPositionY_CenterC final : public SDKTagLongC {
 public:
  DetectDoubleFeedIndifferentEndPositionY_CenterC()
      : SDKTagLongC(
            VX_ROW("DetectDoubleFeedIndifferentEndPositionY_Center", 0, true, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
};

class DetectDoubleFeedIndifferentStartPositionY_RightC final : public SDKTagLongC {
 public:
  DetectDoubleFeedIndifferentStartPositionY_RightC()
      : SDKTagLongC(
            VX_ROW("DetectDoubleFeedIndifferentStartPositionY_Right", 0, true, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
};

class DetectDoubleFeedIndifferentEndPositionY_RightC final : public SDKTagLongC {
 public:
  DetectDoubleFeedIndifferentEndPositionY_RightC()
      : SDKTagLongC(
            VX_ROW("DetectDoubleFeedIndifferentEndPositionY_Right", 0, true, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
};

class VerifyCountC final : public SDKTagLongC {
 public:
  VerifyCountC() : SDKTagLongC(VX_ROW("VerifyCount", 5337, true, true, 0x8043, None)) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
};
