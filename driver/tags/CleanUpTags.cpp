// Clean-up, deskew, crop, edge and image-quality tags.
#include "tags/CleanUpTags.h"

#include <memory>
#include <vector>

#include "core/DriverMembers.h"
#include "kit/choice.h"
#include "tags/TagSupport.h"

namespace {

constexpr long kCropOn = 2;
constexpr long kMoireNone = 1;
constexpr long kGroundColorMin = 1, kGroundColorMax = 7, kGroundColorDefault = 4;

const ModelCapabilities& Caps(const SDKTagBaseC& tag) { return MembersOf(tag).m_Caps; }

ChoicePtr OnOff() { return std::make_unique<SDKChoiceListLongC>(std::vector<long>{0, 1}, 0); }

ChoicePtr IntensityRange(const SDKTagBaseC& tag) {
  const ModelCapabilities& c = Caps(tag);
  return std::make_unique<SDKChoiceRangeC>(c.edgeIntensityMin, c.edgeIntensityMax, 1,
                                           c.edgeIntensityDefault);
}

}  // namespace

ChoicePtr TagGomiEraseC::BuildChoices() { return OnOff(); }
ChoicePtr TagNotchEraseC::BuildChoices() { return OnOff(); }
ChoicePtr MedianFilterC::BuildChoices() { return OnOff(); }
ChoicePtr TovDeskewC::BuildChoices() { return OnOff(); }
ChoicePtr DeskewCompatibleC::BuildChoices() { return OnOff(); }

ChoicePtr CropDetectC::BuildChoices() {
  return std::make_unique<SDKChoiceListLongC>(std::vector<long>{0, kCropOn}, 0);
}

ChoicePtr CropMethodC::BuildChoices() { return std::make_unique<SDKChoiceOneLongC>(0); }

// The model's default is read once and kept for the process.
ChoicePtr EdgeEmphasisC::BuildChoices() {
  static const long def = Caps(*this).edgeEmphasisDefault;
  return std::make_unique<SDKChoiceListLongC>(std::vector<long>{0, 1}, def);
}

ChoicePtr EdgeEmphasisIntensityC::BuildChoices() { return IntensityRange(*this); }

long EdgeEmphasisIntensityC::GetDisabledLong() { return Caps(*this).edgeIntensityDefault; }

ChoicePtr EdgeEmphasisExC::BuildChoices() { return IntensityRange(*this); }

long EdgeEmphasisExC::GetDisabledLong() { return Caps(*this).edgeIntensityDefault; }

ChoicePtr AEAdjustmentC::BuildChoices() {
  const ModelCapabilities& c = Caps(*this);
  return std::make_unique<SDKChoiceRangeC>(c.aeMin, c.aeMax, 1, c.aeDefault);
}

long AEAdjustmentC::GetDisabledLong() { return Caps(*this).aeDefault; }

ChoicePtr TagDeleteHoleC::BuildChoices() { return OnOff(); }

ChoicePtr TagImageQualityC::BuildChoices() {
  return std::make_unique<SDKChoiceListLongC>(
      std::vector<LongItem>{{0, "Speed priority"}, {1, "Image quality priority"}}, 0);
}

ChoicePtr TagMoireRemoveC::BuildChoices() {
  return std::make_unique<SDKChoiceListLongC>(
      std::vector<LongItem>{{kMoireNone, "None"},
                            {2, "High Speed Moire Reduction"},
                            {3, "High Quality Moire Reduction"}},
      kMoireNone);
}

long TagMoireRemoveC::GetDisabledLong() { return kMoireNone; }

ChoicePtr TransparentAndGroundColorRemoveEnableC::BuildChoices() { return OnOff(); }

ChoicePtr TransparentAndGroundColorRemoveManualC::BuildChoices() {
  return std::make_unique<SDKChoiceRangeC>(kGroundColorMin, kGroundColorMax, 1,
                                           kGroundColorDefault);
}
