// Gamma tags: the custom tone curves and the controls of the gamma dialog.
#include "tags/GammaTags.h"

#include <cstdint>
#include <memory>
#include <vector>

#include "kit/choice.h"
#include "kit/driverbase.h"
#include "kit/pixerr.h"
#include "tags/TagSupport.h"
#include "tags/TagUtil.h"

namespace {

constexpr int kCurveValues = 256;
constexpr long kCurveMax = kCurveValues - 1;
constexpr long kBackSide = 0x80, kColourMask = 0x7F;
constexpr long kGrey = 1, kRed = 2, kBlue = 4;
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

}  // namespace

// The curves the model has: grey and the three colours, for the front and,
// with duplex, the back.
ChoicePtr GammaColorC::BuildChoices() {
  const CurveSupport s = ReadCurveSupport(*this);
  std::vector<long> codes;
  for (long side : {0L, kBackSide}) {
    if (side == kBackSide && !s.duplex) break;
    if (s.grey) codes.push_back(side | kGrey);
    if (s.colour)
      for (long c = kRed; c <= kBlue; ++c) codes.push_back(side | c);
  }
  return std::make_unique<SDKChoiceListLongC>(codes, codes.empty() ? 0 : codes.front());
}

std::string GammaColorC::ChoiceToText(int n, long) {
  const CurveSupport s = ReadCurveSupport(*this);
  const long code = GetChoices()->GetLong(static_cast<uint32_t>(n));
  const std::string side = Driver()->Translate(code & kBackSide ? "Back" : "Front");
  if (!s.colour) return side;
  const std::string colour = Driver()->Translate(ColourName(code & kColourMask));
  return s.duplex ? side + " - " + colour : colour;
}

ChoicePtr GammaTableTagC::BuildChoices() {
  return std::make_unique<SDKChoiceRangeC>(0, kCurveMax, 1, 0);
}

void GammaTableTagC::SetDefaultValue() {
  SetCount(kCurveValues);
  for (int i = 0; i < kCurveValues; ++i) SDKTagLongC::SetLong(i, i);
}

ChoicePtr GammaLengthTagC::BuildChoices() {
  return std::make_unique<SDKChoiceOneLongC>(kCurveValues);
}

ChoicePtr GammaModeTagC::BuildChoices() { return tagutil::OffOnList(1); }

ChoicePtr GammaFactorTagC::BuildChoices() {
  return std::make_unique<SDKChoiceAnyRatC>(SDKRatC(1, 1));
}

ChoicePtr GammaFactorLongC::BuildChoices() {
  return std::make_unique<SDKChoiceRangeC>(kFactorMin, kFactorMax, 1, kFactorOne);
}

long GammaFactorLongC::GetDisabledLong() { return kFactorOne; }

ChoicePtr GammaC::BuildChoices() {
  return std::make_unique<SDKChoiceListLongC>(std::vector<LongItem>{{0, "Standard"}, {1, "Custom"}},
                                              0);
}

ChoicePtr GammaOpenDialogEnabledC::BuildChoices() { return tagutil::OffOnList(0); }
