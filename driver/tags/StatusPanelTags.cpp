// Status, panel, prescan, product, button and icon tags.
#include "tags/StatusPanelTags.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "core/DriverMembers.h"
#include "kit/choice.h"
#include "tags/TagSupport.h"

namespace {

bool Offers(const std::vector<LongItem>& items, long v) {
  return std::any_of(items.begin(), items.end(), [v](const LongItem& i) { return i.value == v; });
}

}  // namespace

ChoicePtr LastErrorC::BuildChoices() { return std::make_unique<SDKChoiceAnyLongC>(0); }

void LastErrorC::SetLong(int index, long v) {
  SDKTagLongC::SetLong(index, v);
  m_lLastValue = v;
}

long LastErrorC::GetLong(int) { return m_lLastValue; }

ChoicePtr PanelTypeC::BuildChoices() {
  if (m_choices.empty()) {
    const ModelCapabilities& caps = MembersOf(*this).m_Caps;
    if (!caps.panelAbsent) {
      if (caps.panelNormal) m_choices.push_back({1, "Normal"});
      if (caps.panelSimple) m_choices.push_back({2, "Simple"});
    }
    if (m_choices.empty()) m_choices.push_back({0, "None"});
  }
  // 1 when offered, else 2, else 0: always the first entry.
  return std::make_unique<SDKChoiceListLongC>(m_choices, m_choices.front().value);
}

ChoicePtr PanelModeC::BuildChoices() {
  if (m_choices.empty()) {
    const ModelCapabilities& caps = MembersOf(*this).m_Caps;
    if (!caps.panelAbsent) {
      if (caps.panelModeNever) m_choices.push_back({0, "Never show"});
      if (caps.panelModeAuto) m_choices.push_back({1, "Auto"});
      if (caps.panelModeAlways) m_choices.push_back({2, "Always show"});
    }
    if (m_choices.empty()) m_choices.push_back({0, "Never show"});
  }
  const long def = Offers(m_choices, 1) ? 1 : Offers(m_choices, 2) ? 2 : 0;
  return std::make_unique<SDKChoiceListLongC>(m_choices, def);
}

ChoicePtr PrescanModeC::BuildChoices() {
  return std::make_unique<SDKChoiceListLongC>(
      std::vector<LongItem>{{0, "Off"}, {1, "Auto"}, {2, "Manual"}, {3, "All"}}, 1);
}

ChoicePtr ScannerButtonC::BuildChoices() {
  return std::make_unique<SDKChoiceListLongC>(std::vector<long>{0, 1, 2, 3}, 0);
}

ChoicePtr DriverIcon16C::BuildChoices() { return std::make_unique<SDKChoiceOneLongC>(m_hIcon); }

ChoicePtr DriverIcon32C::BuildChoices() { return std::make_unique<SDKChoiceOneLongC>(m_hIcon); }
