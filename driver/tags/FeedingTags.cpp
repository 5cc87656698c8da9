// Feeding tags.
#include "tags/FeedingTags.h"

#include <memory>
#include <vector>

#include "core/DriverMembers.h"
#include "core/SDK_DRIVERC.h"
#include "tags/ConfigurationTags.h"

namespace {

// Feed capability bits: the non-separation button, panel feeding and
// automatic feeding.
constexpr long kNonSeparationButton = 0x2000, kPanelFeeding = 0x4000, kAutomaticFeeding = 0x8000;
enum : long { kStandardFeeding = 0, kManualFeeding = 1, kPanelFeed = 2, kAutomaticFeed = 3 };

LongItem FeedingItem(long v) {
  static constexpr const char* kTexts[] = {"Standard Feeding", "Manual Feeding", "Panel-Feeding",
                                           "Automatic Feeding"};
  return {v, kTexts[v]};
}

std::vector<LongItem> FeedOptionItems(const SDKTagBaseC& tag) {
  const long word = tagutil::ModelFeedSources(tag).word;
  std::vector<LongItem> items{FeedingItem(kStandardFeeding)};
  if (word & kPanelFeeding) items.push_back(FeedingItem(kPanelFeed));
  if (word & kAutomaticFeeding) items.push_back(FeedingItem(kAutomaticFeed));
  return items;
}

// FeedOption's values with manual feeding in its place when the model
// has the non-separation button.
ChoicePtr ManualFeedChoices(const SDKTagBaseC& tag) {
  bool manual = (tagutil::ModelFeedSources(tag).word & kNonSeparationButton) != 0;
  std::vector<LongItem> items;
  for (const LongItem& item : FeedOptionItems(tag)) {
    if (manual && item.value > kManualFeeding) {
      items.push_back(FeedingItem(kManualFeeding));
      manual = false;
    }
    items.push_back(item);
  }
  if (manual) items.push_back(FeedingItem(kManualFeeding));
  return tagutil::ItemList(items);
}

ChoicePtr ScanWaitChoices(const SDKTagBaseC& tag) {
  const ModelCapabilities& caps = MembersOf(tag).m_Caps;
  return std::make_unique<SDKChoiceRangeC>(caps.scanWaitMin, caps.scanWaitMax, 1,
                                           caps.scanWaitDefault);
}

std::string SecondsText(SDKTagBaseC& tag, int n) {
  return tagutil::FormatTranslated(
      "%d sec", static_cast<int>(tag.GetChoices()->GetLong(static_cast<uint32_t>(n))));
}

}  // namespace

ChoicePtr ManualFeedExC::BuildChoices() { return ManualFeedChoices(*this); }

ChoicePtr ManualFeedDlgC::BuildChoices() { return ManualFeedChoices(*this); }

ChoicePtr FeedOptionC::BuildChoices() { return tagutil::ItemList(FeedOptionItems(*this)); }

ChoicePtr NotSeparateButtonC::BuildChoices() { return tagutil::LongList({0, 1}, 0); }

ChoicePtr TagScanWaitC::BuildChoices() { return ScanWaitChoices(*this); }

std::string TagScanWaitC::ChoiceToText(int n, long mask) {
  return mask ? SDKTagLongC::ChoiceToText(n, mask) : SecondsText(*this, n);
}

ChoicePtr TagScanWaitDlgC::BuildChoices() { return ScanWaitChoices(*this); }

std::string TagScanWaitDlgC::ChoiceToText(int n, long mask) {
  return mask ? SDKTagLongC::ChoiceToText(n, mask) : SecondsText(*this, n);
}

ChoicePtr DocumentDetectedC::BuildChoices() { return tagutil::LongList({0, 1}, 0); }

bool ScanMixtureC::IsSaved() const { return MembersOf(*this).m_Caps.mixedScanSupported != 0; }

uint32_t ScanMixtureC::GetTwainCapability() {
  return MembersOf(*this).m_Caps.mixedScanSupported ? SDKTagLongC::GetTwainCapability() : 0;
}

ChoicePtr ScanMixtureC::BuildChoices() {
  return tagutil::LongList({0, 1}, MembersOf(*this).m_Caps.mixedScanDefault);
}

long ScanMixtureC::GetDisabledLong() { return MembersOf(*this).m_Caps.mixedScanDisabled; }

namespace {

// The feeder's largest document in millimetres plus 1, across the feed
// (`across`) or along it, as the scan is turned.
long FeederMaximumMm(SDKTagBaseC& tag, bool across) {
  SDK_DRIVERC& driver = DriverOf(tag);
  const ModelCapabilities& caps = MembersOf(tag).m_Caps;
  SDKRatC width = caps.standardMaxWidth, length = caps.standardMaxLength;
  // A scanner that cannot tell its window yet (the driver starts, the
  // scanner does not answer) leaves the model's standard sizes.
  try {
    driver.GetMaxWidthInch(&width);
    driver.SDK_DRIVERC::GetMaxLengthInch(&length);
  } catch (int) {
    width = caps.standardMaxWidth;
    length = caps.standardMaxLength;
  }
  // The feeder takes a document longer than the scanner's largest window
  // by its allowance at both ends.
  const SDKRatC allowance(caps.feederLengthAllowanceMm * 10, 254);
  length = length + allowance + allowance;
  const long orientation = driver.TovScanOrientation.GetLongValue(0);
  const bool turned = orientation == 2 || orientation == 4;
  const SDKRatC& inches = across != turned ? width : length;
  const SDKRatC millimetres = inches * SDKRatC(254, 10);
  return millimetres.ToLong() + 1;
}

}  // namespace

ChoicePtr FeederMaxWidthC::BuildChoices() {
  return std::make_unique<SDKChoiceOneLongC>(FeederMaximumMm(*this, true));
}

ChoicePtr FeederMaxLengthC::BuildChoices() {
  return std::make_unique<SDKChoiceOneLongC>(FeederMaximumMm(*this, false));
}

bool FeederJamlessC::IsSaved() const { return MembersOf(*this).m_Caps.jamlessSupported != 0; }

ChoicePtr FeederJamlessC::BuildChoices() { return tagutil::LongList({0, 1, 2}, 0); }

bool TransferModeC::IsSaved() const { return MembersOf(*this).m_Caps.transferModeSupported != 0; }

ChoicePtr TransferModeC::BuildChoices() { return tagutil::LongList({0, 1}, 0); }

ChoicePtr FeederPauseTypeC::BuildChoices() { return std::make_unique<SDKChoiceOneLongC>(1); }

ChoicePtr NonSeparationFeedC::BuildChoices() { return tagutil::LongList({0, 1}, 0); }
