// Feeding tags.
#include "tags/FeedingTags.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "core/DeviceQueries.h"
#include "core/DriverMembers.h"
#include "core/SDK_DRIVERC.h"
#include "core/ScopeExit.h"
#include "core/TraceLog.h"
#include "platform/clock.h"
#include "tags/ConfigurationTags.h"
#include "tags/ImageFormatTags.h"

namespace {

// Feed capability bits: the non-separation button, panel feeding and
// automatic feeding.
constexpr long kNonSeparationButton = 0x2000, kPanelFeeding = 0x4000, kAutomaticFeeding = 0x8000;
// These numbers are the values of ManualFeedEx and also the indexes of the texts in FeedingItem,
// so the order of the two must stay the same. FeedOption's own choices leave out 1, because manual
// feeding is held by NotSeparateButton.
enum : long { kStandardFeeding = 0, kManualFeeding = 1, kPanelFeed = 2, kAutomaticFeed = 3 };

LongItem FeedingItem(long v) {
  static constexpr const char* kTexts[] = {"Standard Feeding", "Manual Feeding", "Panel-Feeding",
                                           "Automatic Feeding"};
  // The range test comes before the array is read, so a value outside 0 to 3 gets the text
  // "unknown" and does not read past the table.
  return {v, v >= 0 && v < 4 ? kTexts[v] : "unknown"};
}

// Panel-forced feeding: the scanner's key decides manual feeding unless
// the model releases it.
bool PanelForced(const SDKTagBaseC& tag) {
  const ModelCapabilities& caps = MembersOf(tag).m_Caps;
  return caps.panelForcedFeeding != 0 && caps.panelForcedFeedingRelease == 0;
}

// Builds FeedOption's choices from the model's feed word, then takes away what the present state
// rules out. Standard feeding is always there, so the list is never empty, and the values go in
// ascending order, which ManualFeedChoices needs to find the place for manual feeding.
std::vector<LongItem> FeedOptionItems(SDKTagBaseC& tag) {
  SDK_DRIVERC& driver = DriverOf(tag);
  const long word = tagutil::ModelFeedSources(tag).word;
  bool panel = (word & kPanelFeeding) != 0, automatic = (word & kAutomaticFeeding) != 0;
  // A page laid on the flatbed is not fed automatically.
  if (driver.DocumentPlace.GetLongValue(0) == 1) automatic = false;
  // While the scanner's key forces manual feeding, no other feeding is
  // offered.
  if (PanelForced(tag) && driver.NotSeparateButton.IsDeviceNotSeparate())
    panel = automatic = false;
  std::vector<LongItem> items{FeedingItem(kStandardFeeding)};
  if (panel) items.push_back(FeedingItem(kPanelFeed));
  if (automatic) items.push_back(FeedingItem(kAutomaticFeed));
  return items;
}

// FeedOption's values with manual feeding in its place when the
// non-separation button is offered.
ChoicePtr ManualFeedChoices(SDKTagBaseC& tag) {
  SDK_DRIVERC& driver = DriverOf(tag);
  bool manual = false;
  // The button's choices count only when the model offers the button. They can be the single value
  // 0, when the scanner decides and its key is up, and then manual feeding is not offered.
  if (driver.NotSeparateButton.IsEnabled()) {
    const ChoicePtr button = driver.NotSeparateButton.GetChoices();
    for (uint32_t i = 0; i < button->Count(); ++i)
      if (button->GetLong(i) == kManualFeeding) manual = true;
  }
  std::vector<LongItem> items;
  const ChoicePtr options = driver.FeedOption.GetChoices();
  for (uint32_t i = 0; i < options->Count(); ++i) {
    const long value = options->GetLong(i);
    // Manual feeding goes in before the first larger value. With feed options 0, 2, 3 and a button
    // that offers 1, the loop adds 0, then 1 ahead of 2, then 3. Clearing the flag keeps it from
    // being added again, here or after the loop.
    if (manual && value > kManualFeeding) {
      items.push_back(FeedingItem(kManualFeeding));
      manual = false;
    }
    items.push_back(FeedingItem(value));
  }
  // Reached with the flag still set when no option is larger than 1: feed options of just 0 give
  // 0, 1.
  if (manual) items.push_back(FeedingItem(kManualFeeding));
  return tagutil::ItemList(items);
}

// The one value of the button's choices when it offers no other and that
// value is not 0: the scanner holds manual feeding on.
long ForcedButtonValue(SDK_DRIVERC& driver) {
  const ChoicePtr button = driver.NotSeparateButton.GetChoices();
  // NotSeparateButton builds a one-value list only when the scanner decides. Key down gives the
  // list {1} and the result 1; key up gives {0} and the result 0, the same as for a button the
  // user may set.
  if (button->Count() == 1 && button->GetLong(0) != 0) return button->GetLong(0);
  return 0;
}

// A set made at every value index of the tag's entry, each through the
// tag's availability-aware set.
void SetAtEveryIndex(SDKTagBaseC& tag, long v) {
  // At least one pass is made, so a tag whose count is 0 still gets its value at index 0.
  const int count = std::max(1, tag.GetCount());
  for (int i = 0; i < count; ++i) tag.SetLongValue(i, v);
}

// Stores the value; a change drops the selected user preference.
void FeedingStoreNotifying(SDKTagLongC& tag, int index, long v) {
  // Both reads go through the tag's own GetLong, so a change means a change in what the tag reads
  // as. With a feeder, a flatbed and a flatbed page chosen, FeedOption going from 2 to 3 reads 2
  // both times and no notice goes out.
  const long before = tag.GetLong(index);
  // The base class is named because the callers are the tags' own SetLong overrides; a plain
  // virtual call would come back here without end.
  tag.SDKTagLongC::SetLong(index, v);
  if (tag.GetLong(index) != before) tagutil::NotifyChanged(tag, {});
}

ChoicePtr ScanWaitChoices(const SDKTagBaseC& tag) {
  const ModelCapabilities& caps = MembersOf(tag).m_Caps;
  return std::make_unique<SDKChoiceRangeC>(caps.scanWaitMin, caps.scanWaitMax, 1,
                                           caps.scanWaitDefault);
}

// The number n is a position in the choices, not a count of seconds: in a range that starts at 5
// with step 1, n = 2 gives "7 sec".
std::string SecondsText(SDKTagBaseC& tag, int n) {
  return tagutil::FormatTranslated(
      "%d sec", static_cast<int>(tag.GetChoices()->GetLong(static_cast<uint32_t>(n))));
}

}  // namespace

ChoicePtr ManualFeedExC::BuildChoices() { return ManualFeedChoices(*this); }

// Off only while the scanner holds the button on. GetDisabledLong then gives the same forced
// value, so the tag can still tell that manual feeding is in force.
bool ManualFeedExC::IsEnabled() { return ForcedButtonValue(DriverOf(*this)) == 0; }

long ManualFeedExC::GetDisabledLong() { return ForcedButtonValue(DriverOf(*this)); }

long ManualFeedExC::GetLong(int) {
  SDK_DRIVERC& driver = DriverOf(*this);
  // The question goes to ManualFeedDlg and not to this tag's own IsEnabled, which is false while
  // the scanner forces manual feeding; asking that would give 0 just when the answer must be 1.
  if (!driver.ManualFeedDlg.IsEnabled()) return 0;
  // The button comes first and hides FeedOption, whose value stays stored underneath and shows
  // again once the button is off.
  if (driver.NotSeparateButton.GetLongValue(0) != 0) return kManualFeeding;
  return driver.FeedOption.GetLongValue(0);
}

void ManualFeedExC::SetLong(int index, long v) {
  SDK_DRIVERC& driver = DriverOf(*this);
  if (v == kManualFeeding) {
    // FeedOption is left alone here. If it held 3 before, turning the button off directly brings
    // automatic feeding back.
    SetAtEveryIndex(driver.NotSeparateButton, 1);
  } else {
    // The button has to go off as well as FeedOption being set, since GetLong would otherwise go
    // on answering 1 whatever the option holds.
    SetAtEveryIndex(driver.NotSeparateButton, 0);
    SetAtEveryIndex(driver.FeedOption, v);
  }
  // Stores what the two tags now read as and not v, because either of them may have declined or
  // adjusted the value. The base class is named so that the call does not re-enter this method.
  SDKTagLongC::SetLong(index, GetLong(index));
}

// The forwarding runs one way, with one exception: ManualFeedEx.GetLong asks this tag's IsEnabled.
// An IsEnabled here that read ManualFeedEx's value would therefore call itself without end.
ChoicePtr ManualFeedDlgC::BuildChoices() { return DriverOf(*this).ManualFeedEx.BuildChoices(); }

std::string ManualFeedDlgC::ChoiceToText(int n, long mask) {
  return DriverOf(*this).ManualFeedEx.ChoiceToText(n, mask);
}

long ManualFeedDlgC::GetDisabledLong() { return DriverOf(*this).ManualFeedEx.GetDisabledLong(); }

long ManualFeedDlgC::GetLong(int index) { return DriverOf(*this).ManualFeedEx.GetLong(index); }

void ManualFeedDlgC::SetLong(int index, long v) { DriverOf(*this).ManualFeedEx.SetLong(index, v); }

ChoicePtr FeedOptionC::BuildChoices() { return tagutil::ItemList(FeedOptionItems(*this)); }

// Changes only the reading; the stored 3 stays. On a scanner with both feeder and flatbed, 3 reads
// as 2 while the manual-feed wait runs and as 3 again when it stops. With only one of the two
// paper sources, 3 is returned as it is.
long FeedOptionC::GetLong(int index) {
  const long v = SDKTagLongC::GetLong(index);
  if (v != kAutomaticFeed) return v;
  SDK_DRIVERC& driver = DriverOf(*this);
  bool feeder = false, flatbed = false;
  driver.GetFeedCapabilities(&feeder, &flatbed, false);
  if (!feeder || !flatbed) return v;
  if (driver.DocumentPlace.GetLongValue(0) == 1) return kPanelFeed;
  return MembersOf(*this).m_ManualFeedPanelWait.IsRunning() ? kPanelFeed : v;
}

void FeedOptionC::SetLong(int index, long v) { FeedingStoreNotifying(*this, index, v); }

void FeedOptionC::RestoreValue() {
  tagutil::RestoreNotifying(*this, [this] { SDKTagLongC::RestoreValue(); }, {});
}

namespace {

// The non-separation key as the scanner last told it, for the process.
struct DeviceKeyState {
  std::mutex lock;
  bool read = false;
  uint32_t tick = 0;
  bool pressed = false;
};

// The state is allocated once and never freed, so a thread still running while the process exits
// finds a live mutex. All NotSeparateButton tags in the process share it.
DeviceKeyState& KeyState() {
  static DeviceKeyState* state = new DeviceKeyState;
  return *state;
}

}  // namespace

bool NotSeparateButtonC::IsEnabled() {
  return (tagutil::ModelFeedSources(*this).word & kNonSeparationButton) != 0;
}

bool NotSeparateButtonC::DeviceDecides() { return PanelForced(*this); }

ChoicePtr NotSeparateButtonC::BuildChoices() {
  // One value leaves the user nothing to choose, and ForcedButtonValue recognises the forced state
  // by exactly this list length.
  if (DeviceDecides()) return std::make_unique<SDKChoiceOneLongC>(IsDeviceNotSeparate() ? 1 : 0);
  return tagutil::LongList({0, 1}, 0);
}

// The lock is held while the scanner is asked, so callers on other threads wait and share the one
// answer. ReadOperationPanel must not lead back here on the same thread, as the mutex is not
// recursive.
bool NotSeparateButtonC::IsDeviceNotSeparate() {
  constexpr uint32_t kReadIntervalMs = 1000;
  DeviceKeyState& state = KeyState();
  std::lock_guard guard(state.lock);
  const uint32_t now = platform::TickCount();
  // The unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFF00 to 0x100 it
  // gives 512. The read flag is needed because 0 is also a valid tick.
  if (state.read && now - state.tick < platform::ScaledDelay(kReadIntervalMs)) return state.pressed;
  // Flag, time and the "up" answer are set before the scanner is asked, so a failed read also
  // lasts the whole interval and a silent scanner is not asked again at every call.
  state.read = true;
  state.tick = now;
  state.pressed = false;
  try {
    OperationPanelData panel;
    DriverOf(*this).ReadOperationPanel(&panel);
    state.pressed = panel.MFKey != 0;
  } catch (int) {
    // No answer: the key counts as up.
  }
  return state.pressed;
}

void NotSeparateButtonC::ForgetDeviceState() {
  DeviceKeyState& state = KeyState();
  std::lock_guard guard(state.lock);
  // Clearing the flag is enough to force a fresh read; the old tick is not looked at without it.
  state.read = false;
  state.pressed = false;
}

void NotSeparateButtonC::SetLong(int index, long v) {
  const long before = GetLong(index);
  SDKTagLongC::SetLong(index, v);
  // When the scanner decides the button, the value is stored but nobody is notified and nothing is
  // sent. The same holds for a set that leaves the reading as it was.
  if (DeviceDecides() || GetLong(index) == before) return;
  tagutil::NotifyChanged(*this, {});
  SendToDevice(GetLong(index));
}

void NotSeparateButtonC::RestoreValue() {
  const long before = GetLong(0);
  SDKTagLongC::RestoreValue();
  if (GetLong(0) == before) return;
  tagutil::NotifyChanged(*this, {});
  SendToDevice(GetLong(0));
}

// The scanner keeps the button in its panel record and feeds by its scan
// mode's manual-feed bit; a scanner that cannot be told now learns the
// setting with the next scan's scan mode.
void NotSeparateButtonC::SendToDevice(long v) {
  SDK_DRIVERC& driver = DriverOf(*this);
  try {
    driver.DeviceLock();
    // Made only after DeviceLock has succeeded, so a lock that throws is not followed by an
    // unlock. The inner catch is needed because an exception that leaves a destructor ends the
    // process.
    ScopeExit unlock([&driver] {
      try {
        driver.DeviceUnlock();
      } catch (int) {
      }
    });
    OperationPanelData panel;
    // The whole record is read first and one field changed, so that sending it back keeps the
    // panel's other settings.
    driver.ReadOperationPanel(&panel);
    panel.MFKey = static_cast<uint32_t>(v);
    driver.SendOperationPanel(&panel);
    driver.ScanModeManualFeed(static_cast<int>(v), false);
  } catch (int code) {
    TraceFormat("NotSeparateButton: the scanner was not told: %d", code);
  }
}

bool NonSeparationFeedC::IsEnabled() {
  return DriverOf(*this).ManualFeedEx.GetLongValue(0) == kManualFeeding;
}

void NonSeparationFeedC::SetLong(int index, long v) {
  const long before = GetLong(index);
  SDKTagLongC::SetLong(index, v);
  if (GetLong(index) == before) return;
  SDK_DRIVERC& driver = DriverOf(*this);
  try {
    // The feeding that goes out is ManualFeedEx's value, not this tag's own. While this tag is
    // enabled, that value is 1.
    driver.ScanModeManualFeed(static_cast<int>(driver.ManualFeedEx.GetLongValue(index)), false);
  } catch (int code) {
    // The setting stays; the next scan's scan mode carries the feeding.
    TraceFormat("NonSeparationFeed: the scanner was not told: %d", code);
  }
}

ChoicePtr TagScanWaitC::BuildChoices() { return ScanWaitChoices(*this); }

std::string TagScanWaitC::ChoiceToText(int n, long mask) {
  return mask ? SDKTagLongC::ChoiceToText(n, mask) : SecondsText(*this, n);
}

// ManualFeedEx's reading counts, not FeedOption's stored value: automatic feeding that reads as
// panel feeding, for a flatbed page or during the manual-feed wait, makes this setting unavailable
// too.
bool TagScanWaitC::IsEnabled() {
  return MembersOf(*this).m_Caps.scanWaitSupported != 0 &&
         DriverOf(*this).ManualFeedEx.GetLongValue(0) == kAutomaticFeed;
}

void TagScanWaitC::SetLong(int index, long v) { FeedingStoreNotifying(*this, index, v); }

void TagScanWaitC::RestoreValue() {
  tagutil::RestoreNotifying(*this, [this] { SDKTagLongC::RestoreValue(); }, {});
}

ChoicePtr TagScanWaitDlgC::BuildChoices() { return DriverOf(*this).TagScanWait.BuildChoices(); }

std::string TagScanWaitDlgC::ChoiceToText(int n, long mask) {
  return DriverOf(*this).TagScanWait.ChoiceToText(n, mask);
}

bool TagScanWaitDlgC::IsEnabled() {
  SDK_DRIVERC& driver = DriverOf(*this);
  return driver.TagScanWait.IsEnabled() && driver.DocumentPlace.GetLongValue(0) != 1;
}

long TagScanWaitDlgC::GetLong(int index) { return DriverOf(*this).TagScanWait.GetLong(index); }

void TagScanWaitDlgC::SetLong(int index, long v) { DriverOf(*this).TagScanWait.SetLong(index, v); }

ChoicePtr DocumentDetectedC::BuildChoices() { return tagutil::LongList({0, 1}, 0); }

// Each read makes the scanner act, so this value must not be polled or read for display. Any int
// error reads as 0, a scanner that fails to answer as well as an empty feeder.
long DocumentDetectedC::GetLong(int) {
  constexpr int kFeedOrCheck = 1;
  try {
    DriverOf(*this).ObjectPosition(kFeedOrCheck);
    return 1;
  } catch (int) {
    return 0;
  }
}

bool ScanMixtureC::IsSaved() const { return MembersOf(*this).m_Caps.mixedScanSupported != 0; }

bool ScanMixtureC::IsEnabled() { return MembersOf(*this).m_Caps.mixedScanSupported != 0; }

void ScanMixtureC::SetLong(int index, long v) { FeedingStoreNotifying(*this, index, v); }

void ScanMixtureC::RestoreValue() {
  tagutil::RestoreNotifying(*this, [this] { SDKTagLongC::RestoreValue(); }, {});
}

// Capability 0 keeps a model without mixed scanning from answering for it to the TWAIN bridge.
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
    // Naming the class makes this a direct call, so an override in a derived driver is not used
    // here.
    driver.SDK_DRIVERC::GetMaxLengthInch(&length);
  } catch (int) {
    // Both sizes go back together, because the width may already have been replaced when the
    // length call threw.
    width = caps.standardMaxWidth;
    length = caps.standardMaxLength;
  }
  // The feeder takes a document longer than the scanner's largest window
  // by its allowance at both ends.
  const SDKRatC allowance(caps.feederLengthAllowanceMm * 10, 254);
  // The allowance, turned from millimetres into inches as tenths over 254, is added for each end
  // and before any exchange, so it stays with the feed direction. A 20 inch length with 5 mm
  // allowance is 508 + 10 = 518 mm, and 519 is returned.
  length = length + allowance + allowance;
  const long orientation = driver.TovScanOrientation.GetLongValue(0);
  const bool turned = orientation == 2 || orientation == 4;
  // The test works as an exclusive or: across an unturned scan takes the width, across a turned
  // one the length, and along the feed it is the other way round.
  const SDKRatC& inches = across != turned ? width : length;
  const SDKRatC millimetres = inches * SDKRatC(254, 10);
  return millimetres.ToLong() + 1;
}

}  // namespace

ChoicePtr FeederMaxWidthC::BuildChoices() {
  // The limit is offered as the single choice, worked out again at each build, so it follows the
  // orientation and the scanner's window at that time.
  return std::make_unique<SDKChoiceOneLongC>(FeederMaximumMm(*this, true));
}

ChoicePtr FeederMaxLengthC::BuildChoices() {
  return std::make_unique<SDKChoiceOneLongC>(FeederMaximumMm(*this, false));
}

bool FeederJamlessC::IsSaved() const { return MembersOf(*this).m_Caps.jamlessSupported != 0; }

bool FeederJamlessC::IsEnabled() { return MembersOf(*this).m_Caps.jamlessSupported != 0; }

ChoicePtr FeederJamlessC::BuildChoices() { return tagutil::LongList({0, 1, 2}, 0); }

void FeederJamlessC::SetLong(int index, long v) { FeedingStoreNotifying(*this, index, v); }

void FeederJamlessC::RestoreValue() {
  tagutil::RestoreNotifying(*this, [this] { SDKTagLongC::RestoreValue(); }, {});
}

bool TransferModeC::IsSaved() const { return MembersOf(*this).m_Caps.transferModeSupported != 0; }

namespace {

constexpr int kImageClassBilevel = 0;

}  // namespace

bool TransferModeC::IsEnabled() {
  SDK_DRIVERC& driver = DriverOf(*this);
  if (!MembersOf(*this).m_Caps.transferModeSupported) return false;
  // A black-and-white page transfers this way only as a page whose type
  // the scanner decides.
  if (!driver.IsMoreDialogShown() && tagutil::CurrentImageClass(*this) == kImageClassBilevel &&
      driver.DetectPageType.GetLongValue(0) == 0)
    return false;
  // Any other spread size rules this transfer out, whatever the page's image class.
  return driver.TagSpreadSize.GetLongValue(0) == 0;
}

ChoicePtr TransferModeC::BuildChoices() { return tagutil::LongList({0, 1}, 0); }

long TransferModeC::GetLong(int index) {
  const long v = SDKTagLongC::GetLong(index);
  if (v != 1) return v;
  SDK_DRIVERC& driver = DriverOf(*this);
  // Off the scan thread the stored choice is returned, so dialogs show what the user picked. The
  // fallback to 0 applies only to the scan's own reads and does not alter the stored value.
  if (!driver.IsScanThread()) return v;
  constexpr long kUncompressed = 1;
  if (tagutil::CurrentImageClass(*this) == kImageClassBilevel ||
      driver.Compression.GetLongValue(0) != kUncompressed)
    return 0;
  return v;
}

void TransferModeC::SetLong(int index, long v) { FeedingStoreNotifying(*this, index, v); }

void TransferModeC::RestoreValue() {
  tagutil::RestoreNotifying(*this, [this] { SDKTagLongC::RestoreValue(); }, {});
}

// A single value, so there is nothing to choose.
ChoicePtr FeederPauseTypeC::BuildChoices() { return std::make_unique<SDKChoiceOneLongC>(1); }

ChoicePtr NonSeparationFeedC::BuildChoices() { return tagutil::LongList({0, 1}, 0); }
