// Gamma tags: the custom tone curves and the controls of the gamma dialog.
#pragma once

#include <string>

#include "tags/TagSupport.h"

// The curve the gamma dialog works on: side in bit 7 (0 front, 128 back),
// colour in the low seven bits (1 grey, 2 red, 3 green, 4 blue).
class GammaColorC final : public SDKTagLongC {
 public:
  GammaColorC() : SDKTagLongC(VX_ROW("GammaColor", 0, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  std::string ChoiceToText(int n, long mask) override;
  // Only while custom curves are on; the curve last chosen is kept for
  // the time they are off.
  bool IsEnabled() override;
  long GetDisabledLong() override { return m_nLastValue; }
  void SetLong(int index, long v) override;
  void RestoreValue() override;

 private:
  long m_nLastValue = 0;
};

// The tags of the curve a code of GammaColor selects; all null for a code
// that selects none.
struct GammaCurveTags {
  SDKTagBaseC* table = nullptr;
  SDKTagBaseC* length = nullptr;
  SDKTagBaseC* mode = nullptr;
  SDKTagBaseC* factor = nullptr;
};
GammaCurveTags GammaCurveOf(const SDKTagBaseC& tag, long code);

// A tone curve of 256 values; its default is the identity curve.
class GammaTableTagC : public SDKTagLongC {
 public:
  explicit GammaTableTagC(const TagRow& row) : SDKTagLongC(row) {}
  ChoicePtr BuildChoices() override;
  void SetDefaultValue() override;
  // A curve computed from its factor reads as computed; an edited one as
  // stored.
  long GetLong(int index) override;
  // An index outside the curve changes nothing; a level outside 0..255 is
  // held to it.
  void SetLong(int index, long v) override;
};

// The number of values of a tone curve.
class GammaLengthTagC : public SDKTagLongC {
 public:
  explicit GammaLengthTagC(const TagRow& row) : SDKTagLongC(row) {}
  ChoicePtr BuildChoices() override;
};

// How a curve is made: edited point by point (0) or computed from its factor
// (1).
class GammaModeTagC : public SDKTagLongC {
 public:
  explicit GammaModeTagC(const TagRow& row) : SDKTagLongC(row) {}
  ChoicePtr BuildChoices() override;
  long GetDisabledLong() override { return -1; }
  // Only while custom curves are on.
  bool IsEnabled() override;
};

// A curve's gamma factor.
class GammaFactorTagC : public SDKTagRatC {
 public:
  explicit GammaFactorTagC(const TagRow& row) : SDKTagRatC(row) {}
  ChoicePtr BuildChoices() override;
  // Held to GetMinFactor .. GetMaxFactor.
  void SetRat(int index, const SDKRatC& v) override;
  static SDKRatC GetMaxFactor() { return SDKRatC(5, 1); }
  static SDKRatC GetMinFactor() { return SDKRatC(2, 10); }
};

class GammaGrayFrontC final : public GammaTableTagC {
 public:
  GammaGrayFrontC() : GammaTableTagC(VX_ROW("GammaGrayFront", 1387, true, true, 0, None)) {}
};

class GammaGrayBackC final : public GammaTableTagC {
 public:
  GammaGrayBackC() : GammaTableTagC(VX_ROW("GammaGrayBack", 1801, true, true, 0, None)) {}
};

class GammaGrayLengthC final : public GammaLengthTagC {
 public:
  GammaGrayLengthC() : GammaLengthTagC(VX_ROW("GammaGrayLength", 1371, true, true, 0, None)) {}
};

class GammaRedFrontC final : public GammaTableTagC {
 public:
  GammaRedFrontC() : GammaTableTagC(VX_ROW("GammaRedFront", 1384, true, true, 0, None)) {}
};

class GammaGreenFrontC final : public GammaTableTagC {
 public:
  GammaGreenFrontC() : GammaTableTagC(VX_ROW("GammaGreenFront", 1385, true, true, 0, None)) {}
};

class GammaBlueFrontC final : public GammaTableTagC {
 public:
  GammaBlueFrontC() : GammaTableTagC(VX_ROW("GammaBlueFront", 1386, true, true, 0, None)) {}
};

class GammaRedBackC final : public GammaTableTagC {
 public:
  GammaRedBackC() : GammaTableTagC(VX_ROW("GammaRedBack", 1798, true, true, 0, None)) {}
};

class GammaGreenBackC final : public GammaTableTagC {
 public:
  GammaGreenBackC() : GammaTableTagC(VX_ROW("GammaGreenBack", 1799, true, true, 0, None)) {}
};

class GammaBlueBackC final : public GammaTableTagC {
 public:
  GammaBlueBackC() : GammaTableTagC(VX_ROW("GammaBlueBack", 1800, true, true, 0, None)) {}
};

class GammaRedLengthC final : public GammaLengthTagC {
 public:
  GammaRedLengthC() : GammaLengthTagC(VX_ROW("GammaRedLength", 1368, true, true, 0, None)) {}
};

class GammaGreenLengthC final : public GammaLengthTagC {
 public:
  GammaGreenLengthC() : GammaLengthTagC(VX_ROW("GammaGreenLength", 1369, true, true, 0, None)) {}
};

class GammaBlueLengthC final : public GammaLengthTagC {
 public:
  GammaBlueLengthC() : GammaLengthTagC(VX_ROW("GammaBlueLength", 1370, true, true, 0, None)) {}
};

// The mode of the curve GammaColor selects.
class GammaModeC final : public GammaModeTagC {
 public:
  GammaModeC() : GammaModeTagC(VX_ROW("GammaMode", 0, false, true, 0, None)) {}
  long GetLong(int index) override;
  void SetLong(int index, long v) override;
};

class GammaModeGrayFrontC final : public GammaModeTagC {
 public:
  GammaModeGrayFrontC() : GammaModeTagC(VX_ROW("GammaModeGrayFront", 0, true, true, 0, None)) {}
};

class GammaModeGrayBackC final : public GammaModeTagC {
 public:
  GammaModeGrayBackC() : GammaModeTagC(VX_ROW("GammaModeGrayBack", 0, true, true, 0, None)) {}
};

class GammaModeRedFrontC final : public GammaModeTagC {
 public:
  GammaModeRedFrontC() : GammaModeTagC(VX_ROW("GammaModeRedFront", 0, true, true, 0, None)) {}
};

class GammaModeGreenFrontC final : public GammaModeTagC {
 public:
  GammaModeGreenFrontC() : GammaModeTagC(VX_ROW("GammaModeGreenFront", 0, true, true, 0, None)) {}
};

class GammaModeBlueFrontC final : public GammaModeTagC {
 public:
  GammaModeBlueFrontC() : GammaModeTagC(VX_ROW("GammaModeBlueFront", 0, true, true, 0, None)) {}
};

class GammaModeRedBackC final : public GammaModeTagC {
 public:
  GammaModeRedBackC() : GammaModeTagC(VX_ROW("GammaModeRedBack", 0, true, true, 0, None)) {}
};

class GammaModeGreenBackC final : public GammaModeTagC {
 public:
  GammaModeGreenBackC() : GammaModeTagC(VX_ROW("GammaModeGreenBack", 0, true, true, 0, None)) {}
};

class GammaModeBlueBackC final : public GammaModeTagC {
 public:
  GammaModeBlueBackC() : GammaModeTagC(VX_ROW("GammaModeBlueBack", 0, true, true, 0, None)) {}
};

// The factor of the curve GammaColor selects.
class GammaFactorC final : public GammaFactorTagC {
 public:
  GammaFactorC() : GammaFactorTagC(VX_ROW("GammaFactor", 0, false, true, 0, None)) {}
  SDKRatC GetDisabledRat() override { return SDKRatC(1, 1); }
  // Only for a curve computed from its factor.
  bool IsEnabled() override;
  SDKRatC GetRat(int index) override;
  void SetRat(int index, const SDKRatC& v) override;
  // "%3.1f" in the language's form; empty while unavailable.
  std::string ValueToText(int index, long mask) override;
  // A number in tenths; a text that does not start with one is ignored.
  void TextToValue(const std::string& text) override;
  // The factor whose curve passes through (input, output), both of 1..255;
  // answers the factor stored at `index` afterwards.
  SDKRatC SetFromPoint(int index, long input, long output);
};

// GammaFactor in tenths.
class GammaFactorLongC final : public SDKTagLongC {
 public:
  GammaFactorLongC() : SDKTagLongC(VX_ROW("GammaFactorLong", 0, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  long GetDisabledLong() override;
  bool IsEnabled() override;
  long GetLong(int index) override;
  void SetLong(int index, long v) override;
  std::string ChoiceToText(int n, long mask) override;
};

class GammaFactorGrayFrontC final : public GammaFactorTagC {
 public:
  GammaFactorGrayFrontC()
      : GammaFactorTagC(VX_ROW("GammaFactorGrayFront", 0, true, true, 0, None)) {}
};

class GammaFactorGrayBackC final : public GammaFactorTagC {
 public:
  GammaFactorGrayBackC() : GammaFactorTagC(VX_ROW("GammaFactorGrayBack", 0, true, true, 0, None)) {}
};

class GammaFactorRedFrontC final : public GammaFactorTagC {
 public:
  GammaFactorRedFrontC() : GammaFactorTagC(VX_ROW("GammaFactorRedFront", 0, true, true, 0, None)) {}
};

class GammaFactorGreenFrontC final : public GammaFactorTagC {
 public:
  GammaFactorGreenFrontC()
      : GammaFactorTagC(VX_ROW("GammaFactorGreenFront", 0, true, true, 0, None)) {}
};

class GammaFactorBlueFrontC final : public GammaFactorTagC {
 public:
  GammaFactorBlueFrontC()
      : GammaFactorTagC(VX_ROW("GammaFactorBlueFront", 0, true, true, 0, None)) {}
};

class GammaFactorRedBackC final : public GammaFactorTagC {
 public:
  GammaFactorRedBackC() : GammaFactorTagC(VX_ROW("GammaFactorRedBack", 0, true, true, 0, None)) {}
};

class GammaFactorGreenBackC final : public GammaFactorTagC {
 public:
  GammaFactorGreenBackC()
      : GammaFactorTagC(VX_ROW("GammaFactorGreenBack", 0, true, true, 0, None)) {}
};

class GammaFactorBlueBackC final : public GammaFactorTagC {
 public:
  GammaFactorBlueBackC() : GammaFactorTagC(VX_ROW("GammaFactorBlueBack", 0, true, true, 0, None)) {}
};

// Switches the custom curves on.
class GammaC final : public SDKTagLongC {
 public:
  GammaC() : SDKTagLongC(VX_ROW("Gamma", 1295, true, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  // The panel's brightness and contrast depend on it.
  void SetLong(int index, long v) override;
  void RestoreValue() override;
};

class GammaOpenDialogEnabledC final : public SDKTagLongC {
 public:
  GammaOpenDialogEnabledC()
      : SDKTagLongC(VX_ROW("GammaOpenDialogEnabled", 0, false, true, 0, None)) {}
  ChoicePtr BuildChoices() override;
  // A curve file fits an edited curve only.
  bool IsEnabled() override;
};
