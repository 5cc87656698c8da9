// Image format tags.
#pragma once

#include <string>

#include "kit/tag.h"
#include "tags/ConfigurationTags.h"
#include "tags/TagSupport.h"

namespace tagutil {

// The image class whose model blocks the choices read: 2 colour (three
// samples, or a palette made from a colour scan), 0 bi-level, 1 grey.
int CurrentImageClass(const SDKTagBaseC& tag);

}  // namespace tagutil

class ModeC final : public SDKTagLongC {
 public:
  ModeC() : SDKTagLongC(VX_ROW("Mode", 0, false, true, 0, WindowIfMultiWindow)) {}
  ChoicePtr BuildChoices() override;
  std::string ChoiceToText(int n, long mask) override;
  // The translated name of a mode value.
  static std::string ModeText(long v);
  void SetLongValue(int index, long v) override;
  // The mode is composed of the format tags: reads and writes go to them.
  long GetLong(int index) override;
  void SetLong(int index, long v) override;
  void SetDefault() override;
  void SaveValue() override;
  void RestoreValue() override;
  void FlushValue() override;
  SDK_DRIVERC* Owner() const;
};

// SamplesPerPixel and BitsPerSample: one field each of the mode.
class ModeFieldC : public SDKTagLongC {
 public:
  using SDKTagLongC::SDKTagLongC;
  ChoicePtr BuildChoices() override;
  bool IsPanelEnabled() { return tagutil::PanelEnabled(*this, tagutil::kPanelWaitKeeps); }
  void SetLongValue(int index, long v) override;
  void SetLong(int index, long v) override;
  void RestoreValue() override;

 protected:
  // The field's shift in the Mode value.
  virtual int FieldShift() const = 0;
};

class SamplesPerPixelC final : public ModeFieldC {
 public:
  SamplesPerPixelC()
      : ModeFieldC(VX_ROW("SamplesPerPixel", 277, true, false, 0, WindowIfMultiWindow)) {}
  long GetScanLong(int index) override;

 protected:
  int FieldShift() const override { return 8; }
};

class BitsPerSampleC final : public ModeFieldC {
 public:
  BitsPerSampleC()
      : ModeFieldC(VX_ROW("BitsPerSample", 258, true, false, 0, WindowIfMultiWindow)) {}
  long GetScanLong(int index) override;

 protected:
  int FieldShift() const override { return 0; }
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
  // Kept while a dialog that offers the modes is open: the dialog's own
  // reset must not widen the modes under the user's eyes.
  void SetDefault() override;
  void SetDefaultValue() override;
};

class CompressionC final : public SDKTagLongC {
 public:
  CompressionC() : SDKTagLongC(VX_ROW("Compression", 259, false, false, 0, WindowIfMultiWindow)) {}
  ChoicePtr BuildChoices() override;
  void SetLongValue(int index, long v) override;
  long GetScanLong(int index) override;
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
  bool IsEnabled() override;
  long GetDisabledLong() override { return 4; }
};

class PlanarConfigurationC final : public SDKTagLongC {
 public:
  PlanarConfigurationC() : SDKTagLongC(VX_ROW("PlanarConfiguration", 284, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  long GetDisabledLong() override { return 1; }
  bool IsEnabled() override;
  long GetScanLong(int index) override;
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
  bool IsEnabled() override;
  bool IsPanelEnabled() { return tagutil::PanelEnabled(*this, tagutil::kPanelWaitKeeps); }
  void SetAsciiValue(const std::string& text) override;
  void SetAscii(const std::string& text) override;
  void RestoreValue() override;
  // The second of the model's dither names is error diffusion.
  bool IsErrorDiffusion();
};

class ColorReductMethodC final : public SDKTagLongC {
 public:
  ColorReductMethodC() : SDKTagLongC(VX_ROW("ColorReductMethod", 4159, true, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  bool IsEnabled() override;
};

class ColorMapC final : public SDKTagLongC {
 public:
  ColorMapC() : SDKTagLongC(VX_ROW("ColorMap", 320, true, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  // The palette is computed from the bits per sample, not stored.
  long GetLong(int index) override;
  void SetDefault() override {}
  int GetCount() override;
};
