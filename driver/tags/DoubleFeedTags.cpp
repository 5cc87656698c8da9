// Double-feed detection tags.
#include "tags/DoubleFeedTags.h"

#include <memory>
#include <vector>

#include "core/DriverMembers.h"
#include "kit/choice.h"
#include "tags/TagSupport.h"

namespace {

enum Band { kLeft, kCenter, kRight };
enum Edge { kStart, kEnd };
// All three sensors.
constexpr long kAllSensors = 7;

ChoicePtr OnOff() { return std::make_unique<SDKChoiceListLongC>(std::vector<long>{0, 1}, 0); }

ChoicePtr BandRange(const SDKTagBaseC& tag, Band band, Edge edge) {
  const RangeCapability& r = MembersOf(tag).m_Caps.doubleFeedBand[band][edge];
  return std::make_unique<SDKChoiceRangeC>(r.minimum, r.maximum, r.step, r.defaultValue);
}

}  // namespace

ChoicePtr DetectDoubleFeedThicknessC::BuildChoices() { return OnOff(); }
ChoicePtr DetectDoubleFeedUltrasonicC::BuildChoices() { return OnOff(); }
ChoicePtr DetectStapleC::BuildChoices() { return OnOff(); }
ChoicePtr DetectDoubleFeedLengthC::BuildChoices() { return OnOff(); }

ChoicePtr DetectDoubleFeedPositionC::BuildChoices() {
  return std::make_unique<SDKChoiceListLongC>(std::vector<long>{0, 1, 2, 3, 4, 5, 6, 7},
                                              kAllSensors);
}

ChoicePtr DetectDoubleFeedIndifferentStartPositionY_LeftC::BuildChoices() {
  return BandRange(*this, kLeft, kStart);
}
ChoicePtr DetectDoubleFeedIndifferentEndPositionY_LeftC::BuildChoices() {
  return BandRange(*this, kLeft, kEnd);
}
ChoicePtr DetectDoubleFeedIndifferentStartPositionY_CenterC::BuildChoices() {
  return BandRange(*this, kCenter, kStart);
}
ChoicePtr DetectDoubleFeedIndifferentEndPositionY_CenterC::BuildChoices() {
  return BandRange(*this, kCenter, kEnd);
}
ChoicePtr DetectDoubleFeedIndifferentStartPositionY_RightC::BuildChoices() {
  return BandRange(*this, kRight, kStart);
}
ChoicePtr DetectDoubleFeedIndifferentEndPositionY_RightC::BuildChoices() {
  return BandRange(*this, kRight, kEnd);
}

ChoicePtr VerifyCountC::BuildChoices() { return OnOff(); }
