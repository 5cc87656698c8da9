// Blank-page skip tags: the switch, the detection method and the threshold,
// in its own units and in those of older applications.
#pragma once

#include <string>

#include "kit/tag.h"
#include "tags/TagSupport.h"

class TagBlankSkipC final : public SDKTagLongC {
 public:
  TagBlankSkipC() : SDKTagLongC(VX_ROW("TagBlankSkip", 5440, true, true, 0x8001, None)) {}
  ChoicePtr BuildChoices() override;
};

class TagBlankSkipModeC final : public SDKTagLongC {
 public:
  TagBlankSkipModeC() : SDKTagLongC(VX_ROW("TagBlankSkipMode", 1916, true, true, 0x8075, None)) {}
  ChoicePtr BuildChoices() override;
};

class BlankSkipCompatibleC final : public SDKTagLongC {
 public:
  BlankSkipCompatibleC() : SDKTagLongC(VX_ROW("BlankSkipCompatible", 1793, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
};

// The threshold as a fraction of the page.
class BlankSkipSliceC final : public SDKTagRatC {
 public:
  BlankSkipSliceC() : SDKTagRatC(VX_ROW("BlankSkipSlice", 5441, true, true, 0x801a, None)) {}
  ChoicePtr BuildChoices() override;
};

// The threshold in thousandths.
class BlankSkipSliceExC final : public SDKTagLongC {
 public:
  BlankSkipSliceExC() : SDKTagLongC(VX_ROW("BlankSkipSliceEx", 0, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  std::string ChoiceToText(int n, long mask) override;
};

class BlankSkipSliceCompatibleC final : public SDKTagLongC {
 public:
  BlankSkipSliceCompatibleC()
      : SDKTagLongC(VX_ROW("BlankSkipSliceCompatible", 1794, false, true, 0x8002, None)) {}
  ChoicePtr BuildChoices() override;
  long GetDisabledLong() override;
  std::string ChoiceToText(int n, long mask) override;
};

// The threshold as the position of a slider.
class BlankSkipSliceNewC final : public SDKTagLongC {
 public:
  BlankSkipSliceNewC() : SDKTagLongC(VX_ROW("BlankSkipSliceNew", 1917, true, true, 0x8076, None)) {}
  ChoicePtr BuildChoices() override;
};
