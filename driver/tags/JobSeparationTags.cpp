// Job separation, batch partition and counter tags.
#include "tags/JobSeparationTags.h"

#include <cstdint>
#include <memory>
#include <vector>

#include "core/DriverMembers.h"
#include "kit/choice.h"
#include "tags/TagSupport.h"

namespace {

constexpr long kPanelPartitionStateBit = 0x04;
constexpr int kPatchShift = 16;
constexpr long kMaxCount = 2147483647;
// PatchcodeEnable's usual choices.
constexpr long kPatchChoices[] = {0, 1};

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

// The partition values the model allows: automatic partition needs its
// support byte, panel partition its own and a panel that can partition
// (bit 2 of the panel-state word).
std::vector<long> PartitionValues(const ModelCapabilities& caps) {
  std::vector<long> values{0};
  if (caps.autoPartitionSupported) values.push_back(1);
  if (caps.panelPartitionSupported && (caps.panelStateWord & kPanelPartitionStateBit))
    values.push_back(2);
  return values;
}

ChoicePtr PartitionChoices(const SDKTagBaseC& tag) {
  std::vector<LongItem> items;
  for (long v : PartitionValues(MembersOf(tag).m_Caps)) items.push_back({v, PartitionText(v)});
  return std::make_unique<SDKChoiceListLongC>(items, 0);
}

}  // namespace

ChoicePtr JobSepDetectedC::BuildChoices() {
  return std::make_unique<SDKChoiceListLongC>(std::vector<long>{0, 1}, 0);
}

ChoicePtr DetectJobSepC::BuildChoices() {
  return std::make_unique<SDKChoiceListLongC>(std::vector<long>{0, 1, 2}, 0);
}

ChoicePtr TagBatchPartitionC::BuildChoices() { return PartitionChoices(*this); }

ChoicePtr AutoNewFileC::BuildChoices() { return PartitionChoices(*this); }

// Every patch-code value with the first partition value and every partition
// value with the first patch-code value; all pairs when the model lets the
// two combine freely.
ChoicePtr TagBatchPartitionExC::BuildChoices() {
  const ModelCapabilities& caps = MembersOf(*this).m_Caps;
  const std::vector<long> partitions = PartitionValues(caps);
  std::vector<LongItem> items;
  for (long p : kPatchChoices)
    for (size_t t = 0; t < partitions.size(); ++t) {
      if (!caps.partitionFreeCombination && p != kPatchChoices[0] && t != 0) continue;
      const long code = (p << kPatchShift) | partitions[t];
      items.push_back({code, PartitionText(code)});
    }
  return std::make_unique<SDKChoiceListLongC>(items, 0);
}

ChoicePtr RunningCountTagC::BuildChoices() {
  return std::make_unique<SDKChoiceRangeC>(0, kMaxCount, 1, 0);
}
