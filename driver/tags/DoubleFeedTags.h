// Double-feed detection tags.
#pragma once

#include "tags/TagSupport.h"
#include "tags/TagUtil.h"

// A double-feed setting: a change, set or restored, drops the chosen user
// preference, and the operation panel greys it while it waits.
class DoubleFeedTagC : public SDKTagLongC {
 public:
  using SDKTagLongC::SDKTagLongC;
  // The tags below override only BuildChoices and IsEnabled, so this one override handles writes
  // for the whole family. A new tag gets the change handling by inheriting it, and one that needs
  // a SetLong of its own must still call this version, or its changes go unreported.
  void SetLong(int index, long v) override;
  // A restore is an entry point of its own beside SetLong, so it needs its own override for a
  // restored value that differs to be treated as a change.
  void RestoreValue() override;
  bool IsPanelEnabled() { return tagutil::PanelEnabled(*this, tagutil::kPanelWaitGreys); }
};

// Each way of detecting is a tag with a value of its own. The types set up no shared choice
// between thickness, ultrasonic and length, so a rule that ties one to another has to sit in a
// body such as IsEnabled or BuildChoices.
class DetectDoubleFeedThicknessC final : public DoubleFeedTagC {
 public:
  DetectDoubleFeedThicknessC()
      : DoubleFeedTagC(VX_ROW("DetectDoubleFeedThickness", 5318, true, true, 0x803e, None)) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
};

class DetectDoubleFeedUltrasonicC final : public DoubleFeedTagC {
 public:
  DetectDoubleFeedUltrasonicC()
      : DoubleFeedTagC(VX_ROW("DetectDoubleFeedUltrasonic", 1844, true, true, 0x8040, None)) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
};

class DetectStapleC final : public DoubleFeedTagC {
 public:
  DetectStapleC() : DoubleFeedTagC(VX_ROW("DetectStaple", 1845, true, true, 0x8042, None)) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
};

class DetectDoubleFeedLengthC final : public DoubleFeedTagC {
 public:
  DetectDoubleFeedLengthC()
      : DoubleFeedTagC(VX_ROW("DetectDoubleFeedLength", 5319, true, true, 0x803f, None)) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
};

// The ultrasonic sensors that listen: bit 0 left, bit 1 centre, bit 2 right.
class DetectDoubleFeedPositionC final : public DoubleFeedTagC {
 public:
  // The value is a mask and not a position in a list: 5 (bits 0 and 2) lets the left and right
  // sensors listen without the centre one, and 7 lets all three listen. New values must keep this
  // bit order.
  DetectDoubleFeedPositionC()
      : DoubleFeedTagC(VX_ROW("DetectDoubleFeedPosition", 0, true, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
};

// The vertical band of the sheet that one sensor ignores, in the scanner's
// unit; its bounds are the model's.
class DetectDoubleFeedIndifferentStartPositionY_LeftC final : public DoubleFeedTagC {
 public:
  // A band is held as two tags, this start and the end below, each with its own value and choices.
  // Code that moves a band has to set both.
  DetectDoubleFeedIndifferentStartPositionY_LeftC()
      : DoubleFeedTagC(
            VX_ROW("DetectDoubleFeedIndifferentStartPositionY_Left", 0, true, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
};

class DetectDoubleFeedIndifferentEndPositionY_LeftC final : public DoubleFeedTagC {
 public:
  DetectDoubleFeedIndifferentEndPositionY_LeftC()
      : DoubleFeedTagC(
            VX_ROW("DetectDoubleFeedIndifferentEndPositionY_Left", 0, true, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
};

// The centre sensor's band is a separate pair, so it can differ from the left one's.
class DetectDoubleFeedIndifferentStartPositionY_CenterC final : public DoubleFeedTagC {
 public:
  DetectDoubleFeedIndifferentStartPositionY_CenterC()
      : DoubleFeedTagC(
            VX_ROW("DetectDoubleFeedIndifferentStartPositionY_Center", 0, true, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
};

class DetectDoubleFeedIndifferentEndPositionY_CenterC final : public DoubleFeedTagC {
 public:
  DetectDoubleFeedIndifferentEndPositionY_CenterC()
      : DoubleFeedTagC(
            VX_ROW("DetectDoubleFeedIndifferentEndPositionY_Center", 0, true, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
};

// The right sensor's pair, the third and last; the three pairs match the three bits of
// DetectDoubleFeedPosition.
class DetectDoubleFeedIndifferentStartPositionY_RightC final : public DoubleFeedTagC {
 public:
  DetectDoubleFeedIndifferentStartPositionY_RightC()
      : DoubleFeedTagC(
            VX_ROW("DetectDoubleFeedIndifferentStartPositionY_Right", 0, true, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
};

class DetectDoubleFeedIndifferentEndPositionY_RightC final : public DoubleFeedTagC {
 public:
  DetectDoubleFeedIndifferentEndPositionY_RightC()
      : DoubleFeedTagC(
            VX_ROW("DetectDoubleFeedIndifferentEndPositionY_Right", 0, true, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
};

// It derives from DoubleFeedTagC for the change handling and the greying on the panel, which it
// shares with the detection tags above.
class VerifyCountC final : public DoubleFeedTagC {
 public:
  VerifyCountC() : DoubleFeedTagC(VX_ROW("VerifyCount", 5337, true, true, 0x8043, None)) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
};
