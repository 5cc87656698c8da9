// Gamma tags: the custom tone curves and the controls of the gamma dialog.
#include "tags/GammaTags.h"

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "core/DialogHost.h"
#include "core/GammaDialog.h"
#include "core/SDK_DRIVERC.h"
#include "kit/choice.h"
#include "kit/driverbase.h"
#include "kit/pixerr.h"
#include "tags/TagSupport.h"
#include "tags/TagUtil.h"

namespace {

// Holds up to eight tone curves, grey, red, green and blue for the front and the back, and lets
// the gamma dialog work on one at a time. GammaColor's value is the code that picks a curve, and
// GammaCurveOf turns it into the curve's table, length, mode and factor tags. GammaMode and
// GammaFactor keep no value of their own but pass reads and writes to the picked curve, and
// GammaFactorLong passes through GammaFactor in tenths. A table's read depends on its curve's
// mode: its stored levels, or levels computed from the factor. The curve controls are available
// only while Gamma is set to custom.
constexpr int kCurveValues = 256;
constexpr long kCurveMax = kCurveValues - 1;
// A curve's code is a side bit plus a colour: 3 is the front's green curve and 0x83 the back's.
constexpr long kBackSide = 0x80, kColourMask = 0x7F;
constexpr long kGrey = 1, kGammaRed = 2, kGammaGreen = 3, kGammaBlue = 4;
// The two modes decide what a table reads as: the levels stored in it, or a power curve made from
// the factor.
constexpr long kModeEdited = 0, kModeFactor = 1;
// The panel numbers of brightness and contrast, whose availability
// depends on Gamma, and the panel's code of a changed value.
constexpr uint16_t kGammaPanelBrightness = 1282, kGammaPanelContrast = 1281;
constexpr int kGammaPanelValueChanged = 23;
// In tenths, for the whole-number view of the factor: 2 to 50 stands for 0.2 to 5.0, and 10 for
// 1.0.
constexpr long kFactorMin = 2, kFactorMax = 50, kFactorOne = 10;

// The model description's colour classes and its feed-capability word,
// whose bit 7 means duplex.
constexpr int32_t kModelGrey = 1100, kModelColour = 1200, kModelFeedCapabilities = 11100;
constexpr long kDuplexBit = 0x80;

struct CurveSupport {
  bool grey, colour, duplex;
};

CurveSupport ReadCurveSupport(const SDKTagBaseC& tag) {
  const SDKDriverBaseC* d = tag.Driver();
  // Without a model description no curve can be listed, so an int error code is thrown; callers
  // that build choices or texts must expect it.
  if (!d->GetModelDescription()) throw int{PIX_ERR_NOMEM};
  return {d->GetModelLong(kModelGrey, 0) != 0, d->GetModelLong(kModelColour, 0) != 0,
          (d->GetModelLong(kModelFeedCapabilities, 0) & kDuplexBit) != 0};
}

const char* ColourName(long colour) {
  switch (colour) {
    case 0:
      return "Black and White";
    case 1:
      return "Gray";
    case 2:
      return "Red";
    case 3:
      return "Green";
    case 4:
      return "Blue";
    default:
      return "unknown";
  }
}

// The selected curve of a proxy: GammaColor's value.
GammaCurveTags SelectedCurve(const SDKTagBaseC& tag) {
  // The result has null members when GammaColor holds no curve's code, such as the 0 of an empty
  // list. Callers test for null before they use a member.
  return GammaCurveOf(tag, DriverOf(tag).GammaColor.GetLongValue(0));
}

// The code of a table tag's curve.
long CurveCodeOfTable(const SDKTagBaseC& table) {
  // A table tag does not know its own code, so the eight curves are searched by address. The tag
  // must be the driver's own member: a copy would not be found and would get 0, for which
  // GammaCurveOf returns nothing.
  for (long side : {0L, kBackSide})
    for (long colour = kGrey; colour <= kGammaBlue; ++colour)
      if (GammaCurveOf(table, side | colour).table == &table) return side | colour;
  return 0;
}

bool CustomCurvesOn(const SDKTagBaseC& tag) { return DriverOf(tag).Gamma.GetLongValue(0) != 0; }

// A factor in tenths, reduced.
SDKRatC Tenths(double f) { return SDKRatC(static_cast<int32_t>(std::floor(f * 10 + 0.5)), 10); }

}  // namespace

// The pointers lead to the driver's own members and are not owned by the caller. Front and back of
// one colour share the length tag, while table, mode and factor are separate. An unknown code
// gives null members.
GammaCurveTags GammaCurveOf(const SDKTagBaseC& tag, long code) {
  SDK_DRIVERC& d = DriverOf(tag);
  switch (code) {
    case kGrey:
      return {&d.GammaGrayFront, &d.GammaGrayLength, &d.GammaModeGrayFront, &d.GammaFactorGrayFront};
    case kGammaRed:
      return {&d.GammaRedFront, &d.GammaRedLength, &d.GammaModeRedFront, &d.GammaFactorRedFront};
    case kGammaGreen:
      return {&d.GammaGreenFront, &d.GammaGreenLength, &d.GammaModeGreenFront,
              &d.GammaFactorGreenFront};
    case kGammaBlue:
      return {&d.GammaBlueFront, &d.GammaBlueLength, &d.GammaModeBlueFront, &d.GammaFactorBlueFront};
    case kBackSide | kGrey:
      return {&d.GammaGrayBack, &d.GammaGrayLength, &d.GammaModeGrayBack, &d.GammaFactorGrayBack};
    case kBackSide | kGammaRed:
      return {&d.GammaRedBack, &d.GammaRedLength, &d.GammaModeRedBack, &d.GammaFactorRedBack};
    case kBackSide | kGammaGreen:
      return {&d.GammaGreenBack, &d.GammaGreenLength, &d.GammaModeGreenBack,
              &d.GammaFactorGreenBack};
    case kBackSide | kGammaBlue:
      return {&d.GammaBlueBack, &d.GammaBlueLength, &d.GammaModeBlueBack, &d.GammaFactorBlueBack};
    default:
      return {};
  }
}

// The curves the model has: grey and the three colours, for the front and,
// with duplex, the back.
ChoicePtr GammaColorC::BuildChoices() {
  const CurveSupport s = ReadCurveSupport(*this);
  std::vector<long> codes;
  // Front curves come before back ones and grey before the colours; the first is the default. A
  // duplex colour model without grey gives 2, 3, 4, 0x82, 0x83, 0x84 with default 2, and a model
  // with no curve gives an empty list with default 0.
  for (long side : {0L, kBackSide}) {
    if (side == kBackSide && !s.duplex) break;
    if (s.grey) codes.push_back(side | kGrey);
    if (s.colour)
      for (long c = kGammaRed; c <= kGammaBlue; ++c) codes.push_back(side | c);
  }
  return std::make_unique<SDKChoiceListLongC>(codes, codes.empty() ? 0 : codes.front());
}

std::string GammaColorC::ChoiceToText(int n, long) {
  const CurveSupport s = ReadCurveSupport(*this);
  const long code = GetChoices()->GetLong(static_cast<uint32_t>(n));
  const std::string side = Driver()->Translate(code & kBackSide ? "Back" : "Front");
  // The text leaves out what does not vary: the side alone without colour, the colour alone
  // without duplex, and both, as in "Front - Red", when the model has the two.
  if (!s.colour) return side;
  const std::string colour = Driver()->Translate(ColourName(code & kColourMask));
  return s.duplex ? side + " - " + colour : colour;
}

bool GammaColorC::IsEnabled() { return CustomCurvesOn(*this); }

void GammaColorC::SetLong(int index, long v) {
  SDKTagLongC::SetLong(index, v);
  m_nLastValue = v;
  // The previews draw the selected curve, so a new selection has to redraw them.
  RedrawGammaPreviews(DriverOf(*this));
}

void GammaColorC::RestoreValue() {
  SDKTagLongC::RestoreValue();
  m_nLastValue = SDKTagLongC::GetLong(0);
}

ChoicePtr GammaTableTagC::BuildChoices() {
  return std::make_unique<SDKChoiceRangeC>(0, kCurveMax, 1, 0);
}

void GammaTableTagC::SetDefaultValue() {
  SetCount(kCurveValues);
  // Starts as a straight line, each level mapped to itself. The count is set first, and the base's
  // SetLong is used because this class's own would drop the chosen user preference at every level.
  for (int i = 0; i < kCurveValues; ++i) SDKTagLongC::SetLong(i, i);
}

long GammaTableTagC::GetLong(int index) {
  const GammaCurveTags curve = GammaCurveOf(*this, CurveCodeOfTable(*this));
  // Only factor mode computes. The stored levels are left as they are, so they show again when the
  // mode goes back to edited.
  if (!curve.mode || curve.mode->GetLongValue(0) != kModeFactor) return SDKTagLongC::GetLong(index);
  const SDKRatC f = curve.factor->GetRatValue(0);
  // A zero or negative factor cannot serve as a divisor or give a rising curve, so the stored
  // level is returned instead.
  if (f.Numerator() <= 0 || f.Denominator() <= 0) return SDKTagLongC::GetLong(index);
  const double exponent = static_cast<double>(f.Denominator()) / f.Numerator();
  // The level is 256 * (index / 256) ^ (1 / factor), cut to a whole number. Factor 2.0 at index 64
  // gives 256 * 0.25 ^ 0.5 = 128, and index 255 gives 255.5, cut to 255.
  // GammaFactorC::SetFromPoint inverts this formula, so the two must change together.
  return static_cast<long>(std::trunc(kCurveValues * std::pow(index / double{kCurveValues}, exponent)));
}

void GammaTableTagC::SetLong(int index, long v) {
  // An index outside the table is ignored, while a level outside it is brought to the nearest end:
  // 300 becomes 255 and -5 becomes 0.
  if (index < 0 || index >= GetCount()) return;
  SDKTagLongC::SetLong(index, std::clamp(v, 0L, kCurveMax));
  // The curve is the user's own now, whether or not this level changed.
  DriverOf(*this).UserPreference.ClearSelection();
}

ChoicePtr GammaLengthTagC::BuildChoices() {
  return std::make_unique<SDKChoiceOneLongC>(kCurveValues);
}

ChoicePtr GammaModeTagC::BuildChoices() { return tagutil::OffOnList(1); }

bool GammaModeTagC::IsEnabled() { return CustomCurvesOn(*this); }

long GammaModeC::GetLong(int index) {
  const GammaCurveTags curve = SelectedCurve(*this);
  return curve.mode ? curve.mode->GetLongValue(index) : 0;
}

void GammaModeC::SetLong(int index, long v) {
  const GammaCurveTags curve = SelectedCurve(*this);
  if (!curve.mode) return;
  const long before = curve.mode->GetLongValue(index);
  curve.mode->SetLongValue(index, v);
  // Compared after the write, so the user preference is dropped only if the curve's mode really
  // reads differently. The redraw below happens either way.
  if (curve.mode->GetLongValue(index) != before) DriverOf(*this).UserPreference.ClearSelection();
  RedrawGammaPreviews(DriverOf(*this));
}

ChoicePtr GammaFactorTagC::BuildChoices() {
  return std::make_unique<SDKChoiceAnyRatC>(SDKRatC(1, 1));
}

void GammaFactorTagC::SetRat(int index, const SDKRatC& v) {
  SDKRatC held = v;
  // The limits come first, so what is stored and compared is the held value. A factor beyond the
  // maximum, when the maximum is already set, changes nothing and draws nothing.
  if (held < GetMinFactor()) held = GetMinFactor();
  if (GetMaxFactor() < held) held = GetMaxFactor();
  const SDKRatC before = SDKTagRatC::GetRat(index);
  SDKTagRatC::SetRat(index, held);
  // Before the driver has started, values are only stored and no preview is touched.
  if (!(held == before) && Driver()->Started()) RedrawGammaPreviews(DriverOf(*this));
}

bool GammaFactorC::IsEnabled() {
  return CustomCurvesOn(*this) && DriverOf(*this).GammaMode.GetLongValue(0) == kModeFactor;
}

SDKRatC GammaFactorC::GetRat(int index) {
  const GammaCurveTags curve = SelectedCurve(*this);
  return curve.factor ? curve.factor->GetRatValue(index) : SDKRatC(1, 1);
}

void GammaFactorC::SetRat(int index, const SDKRatC& v) {
  const GammaCurveTags curve = SelectedCurve(*this);
  if (!curve.factor) return;
  const SDKRatC before = curve.factor->GetRatValue(index);
  curve.factor->SetRatValue(index, v);
  // Read back from the curve and not compared with v, since the curve's tag may have limited the
  // value.
  if (!(curve.factor->GetRatValue(index) == before)) DriverOf(*this).UserPreference.ClearSelection();
}

std::string GammaFactorC::ValueToText(int index, long) {
  if (!IsEnabled()) return "";
  const SDKRatC f = GetRatValue(index);
  char text[64];
  std::snprintf(text, sizeof text, "%3.1f",
                f.Denominator() == 0 ? 0.0 : static_cast<double>(f.Numerator()) / f.Denominator());
  // The text is edited in place, after formatting, to show the language's decimal sign.
  DriverOf(*this).ToLocaleDecimal(text);
  return text;
}

void GammaFactorC::TextToValue(const std::string& text) {
  // Read in the C runtime's own form, whatever the language shows.
  const char* point = std::localeconv()->decimal_point;
  // The text must start with a digit or the runtime's decimal point, so "-1", " 2" and an empty
  // field leave the factor as it was. Accepted input is rounded to tenths: "2.25" is stored as
  // 2.3.
  if (text.empty() ||
      !(std::isdigit(static_cast<unsigned char>(text[0])) || (point && text[0] == point[0])))
    return;
  double f = 0;
  if (std::sscanf(text.c_str(), "%lf", &f) != 1) return;
  SetRatValue(0, Tenths(f));
}

SDKRatC GammaFactorC::SetFromPoint(int index, long input, long output) {
  // Zero is left out because it has no logarithm; the factor then stays and is just returned.
  if (input > 0 && output > 0) {
    // Solves the table's formula for the factor whose curve passes through the point: input 64 and
    // output 128 give ln 0.25 / ln 0.5 = 2.0.
    const double f = std::log(input / double{kCurveValues}) / std::log(output / double{kCurveValues});
    SetRatValue(0, Tenths(f));
    // The dialog's factor field and curve follow the point it was given.
    RefreshOpenDialogs(&DriverOf(*this));
  }
  return GetRatValue(index);
}

ChoicePtr GammaFactorLongC::BuildChoices() {
  return std::make_unique<SDKChoiceRangeC>(kFactorMin, kFactorMax, 1, kFactorOne);
}

// An unavailable factor counts as 1.0, which leaves the levels straight.
long GammaFactorLongC::GetDisabledLong() { return kFactorOne; }

bool GammaFactorLongC::IsEnabled() { return DriverOf(*this).GammaFactor.IsEnabled(); }

long GammaFactorLongC::GetLong(int) {
  const SDKRatC f = DriverOf(*this).GammaFactor.GetRatValue(0);
  // The product is taken in 64 bits so that a large numerator does not overflow, and before the
  // division so that the tenth survives: 9/4 gives 90 / 4 = 22. A zero denominator gives 0.
  return f.Denominator() == 0 ? 0 : static_cast<long>(int64_t{f.Numerator()} * 10 / f.Denominator());
}

void GammaFactorLongC::SetLong(int, long v) {
  // Set through GammaFactor, so the selected curve's limits and the dropping of the user
  // preference apply here too: 22 is passed on as 22/10.
  DriverOf(*this).GammaFactor.SetRatValue(0, SDKRatC(static_cast<int32_t>(v), 10));
}

std::string GammaFactorLongC::ChoiceToText(int n, long) {
  const long v = GetChoices()->GetLong(static_cast<uint32_t>(n));
  std::string text = tagutil::FormatTranslated("%3.1f", v * 0.1);
  DriverOf(*this).ToLocaleDecimal(text.data());
  return text;
}

ChoicePtr GammaC::BuildChoices() {
  return std::make_unique<SDKChoiceListLongC>(std::vector<LongItem>{{0, "Standard"}, {1, "Custom"}},
                                              0);
}

void GammaC::SetLong(int index, long v) {
  const long before = SDKTagLongC::GetLong(index);
  SDKTagLongC::SetLong(index, v);
  // The redraw follows every set, but the notice with the two panel numbers goes out only when the
  // stored value has changed.
  RedrawGammaPreviews(DriverOf(*this));
  if (SDKTagLongC::GetLong(index) != before)
    tagutil::NotifyChanged(*this, {kGammaPanelBrightness, kGammaPanelContrast});
}

void GammaC::RestoreValue() {
  const long before = SDKTagLongC::GetLong(0);
  SDKTagLongC::RestoreValue();
  // An unchanged value sends nothing to the panel. A changed one is reported for brightness and
  // contrast directly, without the NotifyChanged that SetLong uses.
  if (SDKTagLongC::GetLong(0) == before) return;
  SDK_DRIVERC& d = DriverOf(*this);
  d.SendSettingsToPanel(kGammaPanelBrightness, kGammaPanelValueChanged);
  d.SendSettingsToPanel(kGammaPanelContrast, kGammaPanelValueChanged);
}

ChoicePtr GammaOpenDialogEnabledC::BuildChoices() { return tagutil::OffOnList(0); }

bool GammaOpenDialogEnabledC::IsEnabled() {
  // Levels can be edited by hand only where the table reads its stored ones; in factor mode the
  // edits would not show.
  return CustomCurvesOn(*this) && DriverOf(*this).GammaMode.GetLongValue(0) == kModeEdited;
}
