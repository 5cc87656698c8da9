// Status, panel, prescan, product, button and icon tags.
#include "tags/StatusPanelTags.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "core/DeviceQueries.h"
#include "core/DriverMembers.h"
#include "core/PanelKeys.h"
#include "core/SDK_DRIVERC.h"
#include "core/TovPanel.h"
#include "core/TraceLog.h"
#include "kit/choice.h"
#include "tags/TagSupport.h"
#include "tags/TagUtil.h"
#include "ui/window.h"

namespace {

bool Offers(const std::vector<LongItem>& items, long v) {
  return std::any_of(items.begin(), items.end(), [v](const LongItem& i) { return i.value == v; });
}

// The panel's requests and its settings' numbers.
constexpr int kStatusPanelPanelValueChanged = 23;
constexpr uint16_t kTagPanelMode = 1805;
constexpr uint16_t kTagPreScan = 1807;
// PanelMode: never shown, shown while scanning, always shown.
constexpr long kPanelNever = 0;
constexpr long kPanelAlways = 2;
// How ShowScanPanel hides the panel and shows it without activating it.
constexpr int kPanelHide = 0;
constexpr int kPanelShowNoActivate = 8;
// A panel without the prescan says so in its feature word.
constexpr long kPanelFeatureNoPrescan = 0x04;
// PrescanMode: no prescan, the user's choice (1 and 2), every page.
constexpr long kPrescanModeOff = 0;
constexpr long kPrescanModeAuto = 1;
constexpr long kPrescanModeManual = 2;
constexpr long kPrescanModeAll = 3;
// DisableTags' bit that takes the prescan out of the driver's dialog.
constexpr long kDisablePrescan = 0x20;
// The panel window GetPanelWindow answers for.
constexpr int kPanelWindow = 1;
// What the application reads of the scanner's keys.
constexpr long kButtonStart = 1;
constexpr long kButtonStop = 2;
// The panel value the key poll exchanges with the device's panel record.
constexpr uint32_t kPanelValueButtons = 1;
// The vendor and product texts of the scanner's inquiry data.
constexpr size_t kVendorBytes = 9, kStatusPanelProductBytes = 17, kStatusPanelRevisionBytes = 5;

}  // namespace

std::string ScannerMemoryCheckCommentC::GetAscii() {
  SDK_DRIVERC& driver = DriverOf(*this);
  if (!driver.IsScannerMemoryShort()) return std::string();
  return driver.Translate("!!! With the present setting, it is not possible to scan. !!!");
}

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

// --- TagPreScan.

bool TagPreScanC::IsEnabled() {
  SDK_DRIVERC& d = DriverOf(*this);
  const DriverMembersC& m = MembersOf(*this);
  // While a sheet is scanned the prescan is one setting of the whole
  // sheet: only when both sides scan alike.
  if ((m.InPageLoaded.load() != 0 || d.UsesScanBank()) && !m.m_bSameFrontBack) return false;
  if (!d.DisableTags.IsAllowed(kDisablePrescan)) return false;
  if (d.DetectPageType.GetLongValue(0) != 0) return false;
  return d.GetPanelWindow(kPanelWindow) != 0;
}

bool TagPreScanC::IsPanelEnabled() { return tagutil::PanelEnabled(*this, tagutil::kPanelWaitKeeps); }

ChoicePtr TagPreScanC::BuildChoices() {
  switch (DriverOf(*this).PrescanMode.GetLongValue(0)) {
    case kPrescanModeAuto:
    case kPrescanModeManual:
      return tagutil::OffOnList();
    case kPrescanModeAll: return std::make_unique<SDKChoiceOneLongC>(1);
    default: return std::make_unique<SDKChoiceOneLongC>(0);
  }
}

long TagPreScanC::GetLong(int) {
  SDK_DRIVERC& d = DriverOf(*this);
  // The prescan is shown in the panel's window: none without it.
  if (d.GetPanelWindow(kPanelWindow) == 0) return 0;
  switch (d.PrescanMode.GetLongValue(0)) {
    case kPrescanModeOff: return 0;
    case kPrescanModeAll: return 1;
    default: return m_bPrescan.load() ? 1 : 0;
  }
}

void TagPreScanC::SetLong(int index, long v) {
  const long before = GetLong(index);
  const long mode = DriverOf(*this).PrescanMode.GetLongValue(0);
  if (mode == kPrescanModeOff) v = 0;
  if (mode == kPrescanModeAll) v = 1;
  SDKTagLongC::SetLong(index, v);
  // A prescan switched off by the scan (after its one page) stays off
  // after the batch.
  KeepScanBank();
  m_bPrescan = v != 0;
  if (GetLong(index) != before) tagutil::NotifyChanged(*this, {kTagPreScan});
}

void TagPreScanC::RestoreValue() {
  tagutil::RestoreNotifying(
      *this,
      [this] {
        SDKTagLongC::RestoreValue();
        m_bPrescan = SDKTagLongC::GetLong(0) != 0;
      },
      {kTagPreScan});
}

ChoicePtr ScannerButtonC::BuildChoices() {
  return std::make_unique<SDKChoiceListLongC>(std::vector<long>{0, 1, 2, 3}, 0);
}

ChoicePtr DriverIcon16C::BuildChoices() { return std::make_unique<SDKChoiceOneLongC>(m_hIcon); }

ChoicePtr DriverIcon32C::BuildChoices() { return std::make_unique<SDKChoiceOneLongC>(m_hIcon); }

void PanelModeC::Apply(long mode) {
  SDK_DRIVERC& d = DriverOf(*this);
  if (mode == kPanelNever) {
    d.ShowScanPanel(kPanelHide, false);
  } else if (mode == kPanelAlways) {
    TovPanelC* panel = MembersOf(*this).m_pTovPanel;
    const uintptr_t window = panel ? panel->WindowHandle() : 0;
    if (!window || !ui::IsWindowVisible(window)) d.ShowScanPanel(kPanelShowNoActivate, false);
  }
}

void PanelModeC::SetLong(int index, long v) {
  const long before = GetLong(index);
  SDKTagLongC::SetLong(index, v);
  const long now = GetLong(index);
  if (now != before) Apply(now);
  if (MembersOf(*this).m_pTovPanel)
    DriverOf(*this).SendSettingsToPanel(kTagPanelMode, kStatusPanelPanelValueChanged);
}

void PanelModeC::RestoreValue() {
  SDKTagLongC::RestoreValue();
  Apply(GetLong(0));
}

bool PrescanModeC::IsEnabled() { return (MembersOf(*this).m_Caps.panelFeatures & kPanelFeatureNoPrescan) == 0; }

void PrescanModeC::SetLong(int index, long v) {
  SDKTagLongC::SetLong(index, v);
  DriverOf(*this).SendSettingsToPanel(kTagPreScan, kStatusPanelPanelValueChanged);
}

void PrescanModeC::RestoreValue() {
  SDKTagLongC::RestoreValue();
  DriverOf(*this).SendSettingsToPanel(kTagPreScan, kStatusPanelPanelValueChanged);
}

std::string ScannerProductInfoC::GetAscii() {
  SDK_DRIVERC& d = DriverOf(*this);
  if (!d.IsScannerOpen()) return std::string();
  char vendor[kVendorBytes] = {}, product[kStatusPanelProductBytes] = {},
       revision[kStatusPanelRevisionBytes] = {};
  try {
    d.GetInquiryStrings(vendor, product, revision);
  } catch (int) {
    // A scanner that cannot answer its inquiry names no product.
    return std::string();
  }
  return std::string(vendor) + " " + product;
}

bool ScannerButtonC::IsEnabled() { return MembersOf(*this).m_Caps.buttonSupported != 0; }

long ScannerButtonC::GetLong(int) {
  SDK_DRIVERC& d = DriverOf(*this);
  CPanelKeys& keys = MembersOf(*this).m_PanelKeys;
  try {
    d.ExchangePanelValue(kPanelValueButtons);
  } catch (int) {
    // The keys kept from earlier reads still count.
  }
  // Presses that panel reads have kept are reported once.
  long result = keys.TakeStart() ? kButtonStart : 0;
  if (keys.TakeAnyStop()) result |= kButtonStop;
  if (result == 0) {
    try {
      const uint32_t flags = d.ReadPanelEvents(0);
      TraceFormat("CheckButton return %08x", flags);
      if (flags & kPanelEventGo) result |= kButtonStart;
      if (flags & kPanelEventStop) result |= kButtonStop;
    } catch (int) {
      // A scanner that cannot answer has no key pressed.
      result = 0;
    }
  }
  TraceFormat("ScannerButtonC::GetLong return %08x", static_cast<unsigned>(result));
  return result;
}
