// Patch code tags.
#include "tags/PatchCodeTags.h"

#include <memory>
#include <vector>

#include "core/DriverMembers.h"
#include "core/SDK_DRIVERC.h"
#include "kit/choice.h"
#include "tags/JobSeparationTags.h"
#include "tags/TagSupport.h"
#include "tags/TagUtil.h"

namespace {

// Controls patch code detection through an enabling switch and two settings of the search,
// orientation and sheet types, which are offered only while the switch is on. Changing the switch
// also adjusts job separation and batch partition, so that the three settings fit together. A
// changed value ends the selected user preference, and restores go through a shared helper around
// the base class's restore.
constexpr long kAllPatchTypes = 0x3F;
// DisableTags' bit that greys patch codes in the driver's dialogs.
constexpr long kDisablePatchCode = 0x20;
constexpr long kPatchCodeFlatbedScanType = 2;
constexpr long kPatchCodeStandardFeeding = 0;
constexpr long kPatchCodeDetectJobSepOn = 2;

}  // namespace

ChoicePtr PatchcodeEnableC::BuildChoices() { return tagutil::OffOnList(); }

bool PatchcodeEnableC::IsEnabled() {
  SDK_DRIVERC& d = DriverOf(*this);
  const DriverMembersC& m = MembersOf(*this);
  // While a sheet is scanned the switch is one setting of the sheet: only
  // when both sides scan alike.
  if ((m.InPageLoaded.load() != 0 || d.UsesScanBank()) && !m.m_bSameFrontBack) return false;
  if (!d.DisableTags.IsAllowed(kDisablePatchCode)) return false;
  if (d.DetectPageType.GetLongValue(0) != 0) return false;
  // Scan type 2 needs a feeding mode other than 0; the other scan types pass without that test.
  if (d.ScanType.GetLongValue(0) != kPatchCodeFlatbedScanType) return true;
  return d.ManualFeedEx.GetLongValue(0) != kPatchCodeStandardFeeding;
}

void PatchcodeEnableC::SetLong(int index, long v) {
  // Read before the store, since the comparison at the end needs the old value.
  const long before = SDKTagLongC::GetLong(index);
  SDKTagLongC::SetLong(index, v);
  // During a restore the coupled tags get their own stored values, so the adjustments below must
  // not overwrite them.
  if (JobSeparationRestoring(*this)) return;
  SDK_DRIVERC& d = DriverOf(*this);
  if (v == 0) {
    // Separation detection stays on if batch partition still uses it.
    if (d.TagBatchPartition.GetLongValue(0) == 0) d.DetectJobSep.SetLongValue(0, 0);
  } else if (v == 1) {
    // Only a value of 0 is replaced; a detection mode already chosen is kept.
    if (d.DetectJobSep.GetLongValue(0) == 0)
      d.DetectJobSep.SetLongValue(0, kPatchCodeDetectJobSepOn);
    if (!MembersOf(*this).m_Caps.partitionFreeCombination) d.TagBatchPartition.SetLongValue(0, 0);
  }
  if (v != before) d.UserPreference.ClearSelection();
}

void PatchcodeEnableC::RestoreValue() {
  tagutil::RestoreNotifying(*this, [this] { SDKTagLongC::RestoreValue(); }, {});
}

// --- PatchOrientation and DetectPatchType: settings of the search.

namespace {

bool PatchCodesOn(SDKTagBaseC& tag) { return DriverOf(tag).PatchcodeEnable.GetLongValue(0) != 0; }

// Stores the value; a change leaves the selected user preference behind.
void SetNotifying(SDKTagLongC& tag, int index, long v) {
  const long before = tag.SDKTagLongC::GetLong(index);
  // Qualified on purpose: a virtual call would enter the tag's own SetLong, which calls this
  // function again without end.
  tag.SDKTagLongC::SetLong(index, v);
  if (v != before) tagutil::NotifyChanged(tag, {});
}

}  // namespace

bool PatchOrientationC::IsEnabled() { return PatchCodesOn(*this); }

void PatchOrientationC::SetLong(int index, long v) { SetNotifying(*this, index, v); }

void PatchOrientationC::RestoreValue() {
  tagutil::RestoreNotifying(*this, [this] { SDKTagLongC::RestoreValue(); }, {});
}

bool DetectPatchTypeC::IsEnabled() { return PatchCodesOn(*this); }

void DetectPatchTypeC::SetLong(int index, long v) { SetNotifying(*this, index, v); }

void DetectPatchTypeC::RestoreValue() {
  tagutil::RestoreNotifying(*this, [this] { SDKTagLongC::RestoreValue(); }, {});
}

ChoicePtr PatchOrientationC::BuildChoices() {
  // The stored values are 1 to 4, not angles: 3 means 180 degrees. The default 1 equals the value
  // reported while the tag is disabled.
  return std::make_unique<SDKChoiceListLongC>(
      std::vector<LongItem>{
          {1, "0 degrees"}, {2, "90 degrees"}, {3, "180 degrees"}, {4, "270 degrees"}},
      1);
}

ChoicePtr DetectPatchTypeC::BuildChoices() {
  // 0x3F sets bits 0 to 5, one for each of the six types.
  return std::make_unique<SDKChoiceAnyLongC>(kAllPatchTypes);
}
