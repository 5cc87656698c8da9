// Preview and driver option tags.
#include "tags/PreviewOptionTags.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/DriverMembers.h"
#include "core/SDK_DRIVERC.h"
#include "kit/dialog.h"
#include "tags/ConfigurationTags.h"

// Supplies the choices for preview and general driver options, most of them fixed lists or a
// single permitted value. Two tags instead find out, when index tags are resolved, whether a
// dialog exists, and then offer that stored answer as their only choice. The yield procedure is
// also passed on to the driver when set.
ChoicePtr PreviewResolutionC::BuildChoices() {
  return std::make_unique<SDKChoiceOneRatC>(SDKRatC(0));
}

ChoicePtr PreviewModeC::BuildChoices() { return std::make_unique<SDKChoiceOneLongC>(0); }

ChoicePtr PreviewSpeedC::BuildChoices() {
  const std::vector<LongItem> items{{0, "Normal"}, {1, "Fast"}};
  return std::make_unique<SDKChoiceListLongC>(items, 1);
}

ChoicePtr MoreSettingsC::BuildChoices() { return std::make_unique<SDKChoiceOneLongC>(Stored(0)); }

void MoreSettingsC::ResolveIndexTags() {
  // The base class resolves first, and the dialog answer is stored after it.
  SDKTagLongC::ResolveIndexTags();
  constexpr int kMoreSettingsDialog = 1;
  std::string name;
  uint8_t tabbed = 0;
  DriverOf(*this).GetDialogName(kMoreSettingsDialog, name, tabbed);
  Store(0, name.empty() ? 0 : 1);
}

ChoicePtr ExtendedDialogC::BuildChoices() { return std::make_unique<SDKChoiceOneLongC>(Stored(0)); }

void ExtendedDialogC::ResolveIndexTags() {
  SDKTagLongC::ResolveIndexTags();
  // The driver's dialog resources carry no language of their own: one
  // resource serves every language.
  auto find = reinterpret_cast<kit::FindResourceProc>(kit::FindDialogExport(kit::kResourceExport));
  // The look-up function itself may be absent; it is tested before the call, and its absence
  // stores 0.
  Store(0, find && find("EXTENDEDDIALOG") ? 1 : 0);
}

void YieldProcC::SetLong(int index, long v) {
  SDKTagLongC::SetLong(index, v);
  Driver()->SetApplicationYieldProc(v);
}

ChoicePtr UseOldAffectsC::BuildChoices() { return tagutil::LongList({0, 1}, 1); }

ChoicePtr BufsizeC::BuildChoices() { return tagutil::LongList({8192}, 8192); }

ChoicePtr MaxTimeC::BuildChoices() {
  const long maxTime = MembersOf(*this).m_Caps.maxTime;
  // The device's capability is both the only choice and the default.
  return tagutil::LongList({maxTime}, maxTime);
}

ChoicePtr BellC::BuildChoices() { return tagutil::LongList({0}, 0); }

ChoicePtr DisableTimerC::BuildChoices() { return tagutil::LongList({0, 1}, 0); }
