// Rotation and direction tags.
#pragma once

#include "tags/TagSupport.h"

// Rotates the selected page size; its value follows the page size.
class TagRotationPageC final : public SDKTagLongC {
 public:
  TagRotationPageC() : SDKTagLongC(VX_ROW("TagRotationPage", 0, true, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  // Enabled with the page-size rotation of OptionUnit; the value is
  // whether the current page size is a rotated one, and a set selects the
  // rotated or upright form of it.
  bool IsEnabled() override;
  long GetLong(int index) override;
  void SetLong(int index, long v) override;
};

// Automatic text-direction recognition.
class RecognizeDirectionC final : public SDKTagLongC {
 public:
  RecognizeDirectionC()
      : SDKTagLongC(VX_ROW("RecognizeDirection", 1840, true, true, 0x803B, None)) {}
  ChoicePtr BuildChoices() override;
  // Not offered while the model forbids automatic size; switching it on
  // or off sets the data orientation the page is turned by.
  bool IsEnabled() override;
  void SetLong(int index, long v) override;
  void RestoreValue() override;
};

// The angle the recognition found: 1 to 4 for 0, 90, 180 and 270 degrees.
class RecognizedAngleC final : public SDKTagLongC {
 public:
  RecognizedAngleC() : SDKTagLongC(VX_ROW("RecognizedAngle", 1841, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
};

class LastPageSideC final : public SDKTagLongC {
 public:
  LastPageSideC() : SDKTagLongC(VX_ROW("LastPageSide", 1791, false, true, 0x18063, None)) {}
  ChoicePtr BuildChoices() override;
};
