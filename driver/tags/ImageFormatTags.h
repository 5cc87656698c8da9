// Image format tags.
#pragma once

#include <string>

#include "kit/tag.h"
#include "tags/TagSupport.h"

namespace tagutil {

// The image class of the main window whose model blocks the choices read:
// 0 bi-level, 1 grey, 2 colour.
int CurrentImageClass(const SDKTagBaseC& tag);

}  // namespace tagutil

class ModeC final : public SDKTagLongC {
 public:
  ModeC() : SDKTagLongC(VX_ROW("Mode", 0, false, true, 0, WindowIfMultiWindow)) {}
  ChoicePtr BuildChoices() override;
  std::string ChoiceToText(int n, long mask) override;
};

class SamplesPerPixelC final : public SDKTagLongC {
 public:
  SamplesPerPixelC()
      : SDKTagLongC(VX_ROW("SamplesPerPixel", 277, true, false, 0, WindowIfMultiWindow)) {}
  ChoicePtr BuildChoices() override;
};

class BitsPerSampleC final : public SDKTagLongC {
 public:
  BitsPerSampleC()
      : SDKTagLongC(VX_ROW("BitsPerSample", 258, true, false, 0, WindowIfMultiWindow)) {}
  ChoicePtr BuildChoices() override;
};

class PhotoMetricC final : public SDKTagLongC {
 public:
  PhotoMetricC() : SDKTagLongC(VX_ROW("PhotoMetric", 262, true, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
};

class ScanBitsPerPixelC final : public SDKTagLongC {
 public:
  ScanBitsPerPixelC() : SDKTagLongC(VX_ROW("ScanBitsPerPixel", 5412, true, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
};

class ModeLimitC final : public SDKTagLongC {
 public:
  ModeLimitC() : SDKTagLongC(VX_ROW("ModeLimit", 5371, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
};

class CompressionC final : public SDKTagLongC {
 public:
  CompressionC() : SDKTagLongC(VX_ROW("Compression", 259, false, false, 0, WindowIfMultiWindow)) {}
  ChoicePtr BuildChoices() override;
};

class Group3OptionsC final : public SDKTagLongC {
 public:
  Group3OptionsC() : SDKTagLongC(VX_ROW("Group3Options", 0, false, true, 0, None)) {}
  uint16_t GetNumber() const override;
  ChoicePtr BuildChoices() override;
};

class KFactorC final : public SDKTagLongC {
 public:
  KFactorC() : SDKTagLongC(VX_ROW("KFactor", 1292, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  long GetDisabledLong() override { return 4; }
};

class PlanarConfigurationC final : public SDKTagLongC {
 public:
  PlanarConfigurationC() : SDKTagLongC(VX_ROW("PlanarConfiguration", 284, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  long GetDisabledLong() override { return 1; }
};

class FillOrderC final : public SDKTagLongC {
 public:
  FillOrderC() : SDKTagLongC(VX_ROW("FillOrder", 266, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
};

class DitherC final : public SDKTagAsciiC {
 public:
  DitherC() : SDKTagAsciiC(VX_ROW("Dither", 1280, true, false, 0, WindowIfMultiWindow)) {}
  ChoicePtr BuildChoices() override;
  std::string GetDisabledAscii() override;
};

class ColorReductMethodC final : public SDKTagLongC {
 public:
  ColorReductMethodC() : SDKTagLongC(VX_ROW("ColorReductMethod", 4159, true, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
};

class ColorMapC final : public SDKTagLongC {
 public:
  ColorMapC() : SDKTagLongC(VX_ROW("ColorMap", 320, true, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
};
