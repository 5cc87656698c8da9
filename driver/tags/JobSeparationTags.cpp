// Job separation, batch partition and counter tags.
#include "tags/JobSeparationTags.h"

#include <cstdint>
#include <memory>
#include <vector>

#include "core/DriverMembers.h"
#include "core/SDK_DRIVERC.h"
#include "kit/choice.h"
#include "settings/SaveRestoreHooks.h"
#include "tags/TagSupport.h"
#include "tags/TagUtil.h"

namespace {

constexpr long kPanelPartitionStateBit = 0x04;
constexpr int kPatchShift = 16;
constexpr long kMaxCount = 2147483647;

const char* PartitionText(long code) {
  switch (code) {
    case 0:
      return "None";
    case 1:
      return "Auto";
    case 2:
      return "Panel";
    case 0x10000:
      return "Patchcode";
    case 0x10001:
      return "Auto and Patchcode";
    case 0x10002:
      return "Panel and Patchcode";
    default:
      return "unknown";
  }
}

constexpr long kPartitionNone = 0;
constexpr long kPatchCodesOn = 0x10000;
constexpr long kDetectJobSepOn = 2;
constexpr long kFlatbedScanType = 2;
constexpr long kDocumentPlaceFlatbed = 1;
constexpr long kJobSeparationStandardFeeding = 0;

// Panel partition needs the model's panel and a panel that can show the
// choice; automatic partition needs its support byte, a scanner whose
// separation button does not hold the feed, and the feeder.
bool PanelPartitionPossible(SDKTagBaseC& tag) {
  const ModelCapabilities& caps = MembersOf(tag).m_Caps;
  return caps.panelPartitionSupported &&
         (DriverOf(tag).PanelMode.IsEnabled() || (caps.panelStateWord & kPanelPartitionStateBit));
}

bool AutoPartitionPossible(SDKTagBaseC& tag) {
  SDK_DRIVERC& d = DriverOf(tag);
  return MembersOf(tag).m_Caps.autoPartitionSupported &&
         d.NotSeparateButton.GetLongValue(0) != 1 &&
         d.DocumentPlace.GetLongValue(0) != kDocumentPlaceFlatbed;
}

}  // namespace

// While saved settings are restored (the walk sets every tag) each switch
// takes its saved value as it is: the restore brings the four into line
// once all are back.
bool JobSeparationRestoring(SDKTagBaseC& tag) { return IsRestoringSettings(DriverOf(tag)); }

namespace {

std::vector<long> ChoiceValues(const SDKChoiceC& choices) {
  std::vector<long> values;
  for (uint32_t n = 0; n < choices.Count(); ++n) values.push_back(choices.GetLong(n));
  return values;
}

std::vector<long> PartitionValues(SDKTagBaseC& tag) {
  std::vector<long> values{0};
  if (AutoPartitionPossible(tag)) values.push_back(1);
  if (PanelPartitionPossible(tag)) values.push_back(2);
  return values;
}

ChoicePtr PartitionChoices(const SDKTagBaseC& tag) {
  std::vector<LongItem> items;
  for (long v : PartitionValues(const_cast<SDKTagBaseC&>(tag))) items.push_back({v, PartitionText(v)});
  return std::make_unique<SDKChoiceListLongC>(items, 0);
}

}  // namespace

ChoicePtr JobSepDetectedC::BuildChoices() { return tagutil::OffOnList(); }

ChoicePtr DetectJobSepC::BuildChoices() {
  // The flatbed has no stream of pages to separate.
  if (DriverOf(*this).ScanType.GetLongValue(0) == kFlatbedScanType)
    return std::make_unique<SDKChoiceListLongC>(std::vector<long>{0}, 0);
  return std::make_unique<SDKChoiceListLongC>(std::vector<long>{0, 1, 2}, 0);
}

void DetectJobSepC::SetLong(int index, long v) {
  const long before = SDKTagLongC::GetLong(index);
  SDKTagLongC::SetLong(index, v);
  if (v == before || JobSeparationRestoring(*this)) return;
  SDK_DRIVERC& d = DriverOf(*this);
  d.UserPreference.ClearSelection();
  // Detection with nothing to detect by: patch codes it is.
  // The combined value as its two halves stand, not snapped to the
  // combinations offered: a partition being switched on may stand beside
  // patch codes for the moment.
  if (v != 0 && d.TagBatchPartitionEx.GetLong(0) == 0)
    d.TagBatchPartitionEx.SetLongValue(0, kPatchCodesOn);
}

ChoicePtr TagBatchPartitionC::BuildChoices() { return PartitionChoices(*this); }

bool TagBatchPartitionC::IsEnabled() {
  if (!PanelPartitionPossible(*this) && !AutoPartitionPossible(*this)) return false;
  // Standard feeding ends the batch when the feeder runs empty: there is no
  // pause to separate at.
  return DriverOf(*this).ManualFeedEx.GetLongValue(0) != kJobSeparationStandardFeeding;
}

void TagBatchPartitionC::SetLong(int index, long v) {
  SDKTagLongC::SetLong(index, v);
  if (JobSeparationRestoring(*this)) return;
  SDK_DRIVERC& d = DriverOf(*this);
  const long stored = SDKTagLongC::GetLong(index);
  if (stored != kPartitionNone) {
    if (d.DetectJobSep.GetLongValue(0) == 0) d.DetectJobSep.SetLongValue(0, kDetectJobSepOn);
    // The scanner's separation and patch codes exclude each other unless
    // the model combines them.
    if (!MembersOf(*this).m_Caps.partitionFreeCombination) d.PatchcodeEnable.SetLongValue(0, 0);
  } else if (d.PatchcodeEnable.GetLongValue(0) == 0) {
    d.DetectJobSep.SetLongValue(0, 0);
  }
  d.UserPreference.ClearSelection();
}

// The older number forwards everything to TagBatchPartition.
ChoicePtr AutoNewFileC::BuildChoices() { return DriverOf(*this).TagBatchPartition.GetChoices(); }
bool AutoNewFileC::IsEnabled() { return DriverOf(*this).TagBatchPartition.IsEnabled(); }
long AutoNewFileC::GetLongValue(int index) {
  return DriverOf(*this).TagBatchPartition.GetLongValue(index);
}
void AutoNewFileC::SetLongValue(int index, long v) {
  DriverOf(*this).TagBatchPartition.SetLongValue(index, v);
}
long AutoNewFileC::GetLong(int index) { return DriverOf(*this).TagBatchPartition.GetLong(index); }
void AutoNewFileC::SetLong(int index, long v) { DriverOf(*this).TagBatchPartition.SetLong(index, v); }
long AutoNewFileC::GetDisabledLong() { return DriverOf(*this).TagBatchPartition.GetDisabledLong(); }

// Every patch-code value with the first partition value and every partition
// value with the first patch-code value; all pairs when the model lets the
// two combine freely.
ChoicePtr TagBatchPartitionExC::BuildChoices() {
  SDK_DRIVERC& d = DriverOf(*this);
  const bool free = MembersOf(*this).m_Caps.partitionFreeCombination != 0;
  const std::vector<long> partitions = ChoiceValues(*d.TagBatchPartition.GetChoices());
  const std::vector<long> patches = ChoiceValues(*d.PatchcodeEnable.GetChoices());
  std::vector<LongItem> items;
  for (size_t p = 0; p < patches.size(); ++p)
    for (size_t t = 0; t < partitions.size(); ++t) {
      if (!free && p != 0 && t != 0) continue;
      const long code = (patches[p] << kPatchShift) | partitions[t];
      items.push_back({code, PartitionText(code)});
    }
  return std::make_unique<SDKChoiceListLongC>(items, 0);
}

bool TagBatchPartitionExC::IsEnabled() {
  SDK_DRIVERC& d = DriverOf(*this);
  return d.TagBatchPartition.IsEnabled() || d.PatchcodeEnable.IsEnabled();
}

long TagBatchPartitionExC::GetLong(int index) {
  SDK_DRIVERC& d = DriverOf(*this);
  return (d.PatchcodeEnable.GetLongValue(index) << kPatchShift) |
         (d.TagBatchPartition.GetLongValue(index) & 0xFFFF);
}

void TagBatchPartitionExC::SetLong(int index, long v) {
  SDK_DRIVERC& d = DriverOf(*this);
  d.TagBatchPartition.SetLongValue(index, v & 0xFFFF);
  d.PatchcodeEnable.SetLongValue(index, v >> kPatchShift);
}

ChoicePtr RunningCountTagC::BuildChoices() {
  return std::make_unique<SDKChoiceRangeC>(0, kMaxCount, 1, 0);
}

void DetectJobSepC::RestoreValue() {
  tagutil::RestoreNotifying(*this, [this] { SDKTagLongC::RestoreValue(); }, {});
}

void TagBatchPartitionC::RestoreValue() {
  tagutil::RestoreNotifying(*this, [this] { SDKTagLongC::RestoreValue(); }, {});
}
