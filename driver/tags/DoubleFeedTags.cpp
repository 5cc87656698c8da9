// Double-feed detection tags.
#include "tags/DoubleFeedTags.h"

#include <memory>
#include <vector>

#include "core/DriverMembers.h"
#include "core/SDK_DRIVERC.h"
#include "kit/choice.h"
#include "tags/TagSupport.h"
#include "tags/TagUtil.h"

namespace {

// The order of both enums is the index order of the model's doubleFeedBand table, so reordering
// them would give a sensor another one's limits.
enum Band { kLeft, kCenter, kRight };
enum Edge { kStart, kEnd };
// All three sensors.
constexpr long kAllSensors = 7;

// Limits, step and default all come from the model's capabilities, so the six band tags differ
// only in the two indexes they pass.
ChoicePtr BandRange(const SDKTagBaseC& tag, Band band, Edge edge) {
  const RangeCapability& r = MembersOf(tag).m_Caps.doubleFeedBand[band][edge];
  return std::make_unique<SDKChoiceRangeC>(r.minimum, r.maximum, r.step, r.defaultValue);
}

}  // namespace

ChoicePtr DetectDoubleFeedThicknessC::BuildChoices() { return tagutil::OffOnList(); }
ChoicePtr DetectDoubleFeedUltrasonicC::BuildChoices() { return tagutil::OffOnList(); }
ChoicePtr DetectStapleC::BuildChoices() { return tagutil::OffOnList(); }
ChoicePtr DetectDoubleFeedLengthC::BuildChoices() { return tagutil::OffOnList(); }

// The value is a set of sensor bits: 1 left, 2 center, 4 right. Every combination is allowed,
// including 0 for none, and the default 7 has all three listening.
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

ChoicePtr VerifyCountC::BuildChoices() { return tagutil::OffOnList(); }

// --- Availability: the model's detectors; the ultrasonic sensors' place
// and bands only while the ultrasonic detection is on.

namespace {

// A band counts only while the position tag is enabled and its bit is set. With position 5, left
// (5 & 1) and right (5 & 4) are on, and center (5 & 2) is off.
bool SensorListens(const SDKTagBaseC& tag, long bit) {
  SDK_DRIVERC& driver = DriverOf(tag);
  return driver.DetectDoubleFeedPosition.IsEnabled() &&
         (driver.DetectDoubleFeedPosition.GetLongValue(0) & bit) != 0;
}

// Together these bits make up kAllSensors; a changed bit has to be changed there as well.
constexpr long kLeftSensor = 1, kCenterSensor = 2, kRightSensor = 4;

}  // namespace

bool DetectDoubleFeedThicknessC::IsEnabled() { return CapsOf(*this).doubleFeedThickness != 0; }
// Folio scanning turns this off even on a model with the detector. The position tag asks this
// method, and the band tags ask the position tag, so all of them go off with it.
bool DetectDoubleFeedUltrasonicC::IsEnabled() {
  return CapsOf(*this).doubleFeedUltrasonic != 0 &&
         DriverOf(*this).TagSpreadSize.GetLongValue(0) == 0;
}
bool DetectStapleC::IsEnabled() { return CapsOf(*this).doubleFeedStaple != 0; }
bool DetectDoubleFeedLengthC::IsEnabled() { return CapsOf(*this).doubleFeedLength != 0; }
// Needs the ultrasonic detection to be both available and switched on; a nonzero value alone is
// not enough.
bool DetectDoubleFeedPositionC::IsEnabled() {
  SDK_DRIVERC& driver = DriverOf(*this);
  return driver.DetectDoubleFeedUltrasonic.IsEnabled() &&
         driver.DetectDoubleFeedUltrasonic.GetLongValue(0) != 0;
}
bool DetectDoubleFeedIndifferentStartPositionY_LeftC::IsEnabled() { return SensorListens(*this, kLeftSensor); }
bool DetectDoubleFeedIndifferentEndPositionY_LeftC::IsEnabled() { return SensorListens(*this, kLeftSensor); }
bool DetectDoubleFeedIndifferentStartPositionY_CenterC::IsEnabled() {
  return SensorListens(*this, kCenterSensor);
}
bool DetectDoubleFeedIndifferentEndPositionY_CenterC::IsEnabled() {
  return SensorListens(*this, kCenterSensor);
}
bool DetectDoubleFeedIndifferentStartPositionY_RightC::IsEnabled() {
  return SensorListens(*this, kRightSensor);
}
bool DetectDoubleFeedIndifferentEndPositionY_RightC::IsEnabled() {
  return SensorListens(*this, kRightSensor);
}
bool VerifyCountC::IsEnabled() { return CapsOf(*this).verifyCount != 0; }

// Compares what the tag reads before and after the write, not the value passed in, so a set that
// does not alter the reading keeps the user's preference selection.
void DoubleFeedTagC::SetLong(int index, long v) {
  const long before = GetLong(index);
  SDKTagLongC::SetLong(index, v);
  if (GetLong(index) != before) DriverOf(*this).UserPreference.ClearSelection();
}

void DoubleFeedTagC::RestoreValue() {
  // The item list is empty: no panel item is named for a restored double-feed setting.
  tagutil::RestoreNotifying(*this, [this] { SDKTagLongC::RestoreValue(); }, {});
}
