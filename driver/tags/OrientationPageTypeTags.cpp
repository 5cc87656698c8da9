// Orientation, deskew, background and page-type tags.
#include "tags/OrientationPageTypeTags.h"

#include <memory>
#include <vector>

#include "core/DriverMembers.h"
#include "core/SDK_DRIVERC.h"
#include "kit/choice.h"
#include "kit/driverbase.h"
#include "tags/TagSupport.h"
#include "tags/TagUtil.h"

namespace {

// Builds each tag's choices and availability largely from the model's capabilities, and routes
// values along two paths. Tags with a value of their own store it through the notifying helpers
// below, so a real change drops the selected preference. View tags such as DeskewEx,
// TwainDetectPageType and the reversed Disp scales read and write through other tags of the
// driver, and the notice then comes from the tag that stores. Page-type settings form a chain:
// DetectPageType opens the amount and threshold, and each of these opens its reversed scale.
constexpr long kDeskewByRoller = 1, kDeskewByImage = 2;

// The page-type amount and threshold share the model's range; the reversed
// scale shows maximum - value + 1.
ChoicePtr PageTypeRange(const SDKTagBaseC& tag, bool reversed) {
  // Only the default is mirrored; the limits go in unchanged. With a range of 1 to 10 and a
  // default of 3, the reversed default is 10 - 3 + 1 = 8. The mirror maps a range onto itself only
  // when the minimum is 1.
  const ModelCapabilities& c = CapsOf(tag);
  const long def = reversed ? c.pageTypeMax - c.pageTypeDefault + 1 : c.pageTypeDefault;
  return std::make_unique<SDKChoiceRangeC>(c.pageTypeMin, c.pageTypeMax, c.pageTypeStep, def);
}

// AutoDeskew's default: the model's, read once and kept for the process.
long AutoDeskewDefault(const SDKTagBaseC& tag) {
  // The first tag to ask fixes the figure, and AutoDeskew and DeskewEx then share it, so their
  // defaults cannot drift apart.
  static const long def = CapsOf(tag).autoDeskewDefault;
  return def;
}

// DataOrientation's value as the driver's own orientation and back: the
// two quarter turns exchanged, anything unknown upright.
long ExchangeQuarterTurns(long v) {
  // The exchange is its own inverse, so one function serves both directions: 2 becomes 4, and 4
  // becomes 2 again.
  switch (v) {
    case 2: return 4;
    case 3: return 3;
    case 4: return 2;
    default: return 1;
  }
}

// Stores through the kit; a changed value drops the selected preference.
void OrientationPageTypeStoreNotifying(SDKTagLongC& tag, int index, long v) {
  // The base methods are named explicitly because callers are the SetLong overrides themselves: a
  // virtual call would enter the override again without end. The comparison uses the value read
  // back after the store rather than v, so only a change that actually took hold is notified.
  const long before = tag.SDKTagLongC::GetLong(index);
  tag.SDKTagLongC::SetLong(index, v);
  if (tag.SDKTagLongC::GetLong(index) != before) tagutil::NotifyChanged(tag, {});
}

// The lambda names the base RestoreValue for the same reason: the overrides call this helper, and
// a virtual call would recurse.
void OrientationPageTypeRestoreNotify(SDKTagLongC& tag) {
  tagutil::RestoreNotifying(tag, [&tag] { tag.SDKTagLongC::RestoreValue(); }, {});
}

// The longest page-size text read back to set it again.
constexpr size_t kMaxPageSizeText = 127;

// The texts are in English here; both callers pass the result through Translate before it is
// shown.
const char* BackgroundText(long v) {
  switch (v) {
    case 0:
      return "White";
    case 1:
      return "Black";
    default:
      return "unknown";
  }
}

}  // namespace

// Defaults from the model are read once and kept for the process.
ChoicePtr DuplexOrientationC::BuildChoices() {
  // Being static, the default comes from whichever call builds the list first; a later change in
  // the capabilities does not reach it.
  static const long def = CapsOf(*this).duplexOrientationDefault;
  return std::make_unique<SDKChoiceListLongC>(std::vector<long>{1, 2}, def);
}

long DuplexOrientationC::GetDisabledLong() { return CapsOf(*this).duplexOrientationDisabled; }

ChoicePtr TovScanOrientationC::BuildChoices() {
  // The values count quarter turns from 1, so the angle is (value - 1) * 90: value 4 is 270
  // degrees.
  static const long def = CapsOf(*this).scanOrientationDefault;
  return std::make_unique<SDKChoiceListLongC>(
      std::vector<LongItem>{
          {1, "0 degrees"}, {2, "90 degrees"}, {3, "180 degrees"}, {4, "270 degrees"}},
      def);
}

long TovScanOrientationC::GetDisabledLong() { return CapsOf(*this).scanOrientationDisabled; }

bool TovScanOrientationC::IsEnabled() { return DriverOf(*this).RecognizeDirection.GetLongValue(0) == 0; }

// The index is ignored: the answer comes from the driver's orientation, not from the value this
// tag stores through the kit.
long TovScanOrientationC::GetLong(int) { return DriverOf(*this).DataOrientationCode(); }

void TovScanOrientationC::SetLong(int index, long v) {
  SDK_DRIVERC& d = DriverOf(*this);
  // Must be read before the next line, since GetLong reflects the driver's orientation and would
  // otherwise already show the new one.
  const long before = GetLong(index);
  // Choosing 2 (90 degrees) here writes 4 to DataOrientation, and 1 and 3 pass unchanged.
  d.SetLongForWindows(d.DataOrientation, 0, ExchangeQuarterTurns(v));
  SDKTagLongC::SetLong(index, v);
  // The page size follows the page's new orientation. An unchanged one
  // leaves it alone: setting a size's text again would put a size that is
  // not in the list (as a settings file may hold) back to the default.
  if (GetLong(index) == before) return;
  // Sets the size to the text it already has, which makes PageSize work it out again for the
  // turned page; text beyond 127 characters is cut off first.
  d.PageSize.SetAsciiValue(d.PageSize.GetAsciiValue().substr(0, kMaxPageSizeText));
  d.UserPreference.ClearSelection();
}

ChoicePtr AutoDeskewC::BuildChoices() {
  return std::make_unique<SDKChoiceListLongC>(std::vector<long>{0, 1}, AutoDeskewDefault(*this));
}

long AutoDeskewC::GetDisabledLong() { return CapsOf(*this).autoDeskewDisabled; }

// Without model support the capability number becomes 0 instead of the one in the tag's row.
uint32_t AutoDeskewC::GetTwainCapability() {
  return CapsOf(*this).autoDeskewSupported ? Row().twain : 0;
}

// The methods the model offers: automatic deskew by its support byte, deskew
// by the image by its own.
ChoicePtr DeskewExC::BuildChoices() {
  SDK_DRIVERC& d = DriverOf(*this);
  // Availability is asked of the two tags themselves, so this list follows their own rules.
  const bool roller = d.AutoDeskew.IsEnabled(), image = d.TovDeskew.IsEnabled();
  std::vector<LongItem> items{{0, "Disable"}};
  if (roller) items.push_back({kDeskewByRoller, "by Roller"});
  if (image) items.push_back({kDeskewByImage, "by Image"});
  // The combined entry has the value 1 | 2 = 3 and appears only when both methods are available.
  if (image && roller) items.push_back({kDeskewByRoller | kDeskewByImage, "by Roller and Image"});
  long def = 0;
  // Each bit of the default is set only if its method is offered, which keeps the default inside
  // the list. With both offered, a roller default of 1 and an image default of 0 give 1, "by
  // Roller".
  if (roller && AutoDeskewDefault(*this) == 1) def |= kDeskewByRoller;
  if (image && d.TovDeskew.GetDefaultLong(0) == 1) def |= kDeskewByImage;
  return std::make_unique<SDKChoiceListLongC>(items, def);
}

// The list holds the single value 0, shown as "White".
ChoicePtr BackgroundColorC::BuildChoices() { return std::make_unique<SDKChoiceOneLongC>(0); }

long BackgroundColorC::GetDisabledLong() { return CapsOf(*this).backgroundColorDisabled; }

std::string BackgroundColorC::ValueToText(int index, long mask) {
  // A non-zero mask is left to the kit's own text; only the plain value gets a colour name.
  if (mask) return SDKTagLongC::ValueToText(index, mask);
  return Driver()->Translate(BackgroundText(GetLongValue(index)));
}

std::string BackgroundColorC::ChoiceToText(int n, long) {
  return Driver()->Translate(BackgroundText(GetChoices()->GetLong(static_cast<uint32_t>(n))));
}

ChoicePtr DetectPageTypeC::BuildChoices() { return tagutil::OffOnList(); }

bool DetectPageTypeC::IsSaved() const { return CapsOf(*this).pageTypeSupported != 0; }

ChoicePtr TwainDetectPageTypeC::BuildChoices() { return tagutil::OffOnList(); }

ChoicePtr DetectPageTypeAmountC::BuildChoices() { return PageTypeRange(*this, false); }

long DetectPageTypeAmountC::GetDisabledLong() { return CapsOf(*this).pageTypeDisabled; }

// Saving the amount hangs on pageTypeSaved, while the DetectPageType switch uses
// pageTypeSupported; the two can differ.
bool DetectPageTypeAmountC::IsSaved() const { return CapsOf(*this).pageTypeSaved != 0; }

// Uses the mirrored default, so the scale starts at the same setting as the amount it shows.
ChoicePtr DispDetectPageTypeAmountC::BuildChoices() { return PageTypeRange(*this, true); }

ChoicePtr DetectPageTypeThresholdC::BuildChoices() { return PageTypeRange(*this, false); }

long DetectPageTypeThresholdC::GetDisabledLong() { return CapsOf(*this).pageTypeDisabled; }

bool DetectPageTypeThresholdC::IsSaved() const { return CapsOf(*this).pageTypeSaved != 0; }

ChoicePtr DispDetectPageTypeThresholdC::BuildChoices() { return PageTypeRange(*this, true); }

// --- Availability, views and notices.

bool DuplexOrientationC::IsEnabled() {
  // Closed while RecognizeDirection is on, like the scan rotation.
  return CapsOf(*this).duplexOrientationSupported != 0 &&
         DriverOf(*this).RecognizeDirection.GetLongValue(0) == 0;
}
void DuplexOrientationC::SetLong(int index, long v) {
  OrientationPageTypeStoreNotifying(*this, index, v);
}
void DuplexOrientationC::RestoreValue() { OrientationPageTypeRestoreNotify(*this); }

bool AutoDeskewC::IsEnabled() { return CapsOf(*this).autoDeskewSupported != 0; }
void AutoDeskewC::SetLong(int index, long v) { OrientationPageTypeStoreNotifying(*this, index, v); }
void AutoDeskewC::RestoreValue() { OrientationPageTypeRestoreNotify(*this); }

bool DeskewExC::IsEnabled() {
  SDK_DRIVERC& d = DriverOf(*this);
  return d.AutoDeskew.IsEnabled() || d.TovDeskew.IsEnabled();
}

long DeskewExC::GetLong(int) {
  SDK_DRIVERC& d = DriverOf(*this);
  // Only a value of exactly 1 counts as on, and only entry 0 of each tag is read: rollers on and
  // image off give 1, both on give 3.
  return (d.AutoDeskew.GetLongValue(0) == 1 ? kDeskewByRoller : 0) |
         (d.TovDeskew.GetLongValue(0) == 1 ? kDeskewByImage : 0);
}

// Sets both methods; the tag keeps nothing of its own.
void DeskewExC::SetLong(int, long v) {
  SDK_DRIVERC& d = DriverOf(*this);
  // Every entry of each tag is written, each tag by its own count. A value of 2 switches the
  // rollers off and the image method on.
  for (int i = 0; i < d.AutoDeskew.GetCount(); ++i) d.AutoDeskew.SetLongValue(i, (v & kDeskewByRoller) ? 1 : 0);
  for (int i = 0; i < d.TovDeskew.GetCount(); ++i) d.TovDeskew.SetLongValue(i, (v & kDeskewByImage) ? 1 : 0);
}

bool BackgroundColorC::IsEnabled() { return CapsOf(*this).backgroundColorSupported != 0; }

// Offered where a side is read in colour (in the detailed dialog always).
bool DetectPageTypeC::IsEnabled() {
  if (CapsOf(*this).pageTypeSupported == 0) return false;
  SDK_DRIVERC& d = DriverOf(*this);
  // With the detailed dialog open, the colour tests below are skipped, but the model's support is
  // still required.
  if (d.IsMoreDialogShown()) return true;
  long front = 1, back = 1;
  // SamplesPerPixel can differ by window, so each side is read with its own window selected: 1 for
  // the front, -1 for the back. One sample means the side is not in colour.
  WithWindow(1, [&] { front = d.SamplesPerPixel.GetLongValue(0); });
  if (front == 1) return false;
  // The back matters only when ScanningSide is 1; it must then have more than one sample as well.
  if (d.ScanningSide.GetLongValue(0) != 1) return true;
  WithWindow(-1, [&] { back = d.SamplesPerPixel.GetLongValue(0); });
  return back != 1;
}
void DetectPageTypeC::SetLong(int index, long v) {
  OrientationPageTypeStoreNotifying(*this, index, v);
}
void DetectPageTypeC::RestoreValue() { OrientationPageTypeRestoreNotify(*this); }

bool TwainDetectPageTypeC::IsEnabled() { return DriverOf(*this).DetectPageType.IsEnabled(); }
long TwainDetectPageTypeC::GetLong(int index) { return DriverOf(*this).DetectPageType.GetLongValue(index); }
// DetectPageType stores the value and gives the notice, so nothing is kept or notified here.
void TwainDetectPageTypeC::SetLong(int index, long v) { DriverOf(*this).DetectPageType.SetLongValue(index, v); }

bool DetectPageTypeAmountC::IsEnabled() { return DriverOf(*this).DetectPageType.GetLongValue(0) != 0; }
void DetectPageTypeAmountC::SetLong(int index, long v) {
  OrientationPageTypeStoreNotifying(*this, index, v);
}
void DetectPageTypeAmountC::RestoreValue() { OrientationPageTypeRestoreNotify(*this); }

bool DetectPageTypeThresholdC::IsEnabled() { return DriverOf(*this).DetectPageType.GetLongValue(0) != 0; }
void DetectPageTypeThresholdC::SetLong(int index, long v) {
  OrientationPageTypeStoreNotifying(*this, index, v);
}
void DetectPageTypeThresholdC::RestoreValue() { OrientationPageTypeRestoreNotify(*this); }

// The reversed scales: maximum - value + 1 both ways.
bool DispDetectPageTypeAmountC::IsEnabled() { return DriverOf(*this).DetectPageTypeAmount.IsEnabled(); }
long DispDetectPageTypeAmountC::GetLong(int index) {
  // The mirror undoes itself: with a maximum of 10, a stored 3 shows as 8, and setting 8 stores 10
  // - 8 + 1 = 3.
  return CapsOf(*this).pageTypeMax - DriverOf(*this).DetectPageTypeAmount.GetLongValue(index) + 1;
}
void DispDetectPageTypeAmountC::SetLong(int index, long v) {
  // The write passes through the amount tag, whose SetLong stores it and drops the preference if
  // it changed.
  DriverOf(*this).DetectPageTypeAmount.SetLongValue(index, CapsOf(*this).pageTypeMax - v + 1);
}

bool DispDetectPageTypeThresholdC::IsEnabled() { return DriverOf(*this).DetectPageTypeThreshold.IsEnabled(); }
long DispDetectPageTypeThresholdC::GetLong(int index) {
  // A stored maximum shows as 1, and setting 1 stores the maximum.
  return CapsOf(*this).pageTypeMax - DriverOf(*this).DetectPageTypeThreshold.GetLongValue(index) +
         1;
}
void DispDetectPageTypeThresholdC::SetLong(int index, long v) {
  DriverOf(*this).DetectPageTypeThreshold.SetLongValue(index, CapsOf(*this).pageTypeMax - v + 1);
}
