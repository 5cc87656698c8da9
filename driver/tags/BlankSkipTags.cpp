// Blank-page skip tags.
#include "tags/BlankSkipTags.h"

#include <memory>
#include <string>
#include <vector>

#include "core/DialogSetup.h"
#include "core/DialogWindowTable.h"
#include "core/DriverMembers.h"
#include "core/SDK_DRIVERC.h"
#include "tags/ConfigurationTags.h"

namespace {

constexpr int32_t kThousandths = 1000;
// The slider runs linearly up to the knee and three times as steep above
// it, so 0..100 covers 0..200/1000.
constexpr long kKnee = 50;
constexpr long kAboveKneeFactor = 3;
// The panel shows the blank skip with the document feed and scan mode.
constexpr uint16_t kPanelDocumentFeed = 2122;
// ScanType: automatic source and flatbed.
constexpr long kScanTypeAuto = 0;
constexpr long kScanTypeFlatbed = 2;
constexpr long kScanTypeDuplex = 4;

long InThousandths(const SDKRatC& r) { return (r * SDKRatC(kThousandths)).ToLong(); }

// The old method's threshold range in thousandths.
ChoicePtr ThousandthsChoices(const SDKTagBaseC& tag) {
  const ModelCapabilities& caps = MembersOf(tag).m_Caps;
  return std::make_unique<SDKChoiceRangeC>(InThousandths(caps.blankSkipThresholdMin),
                                           InThousandths(caps.blankSkipThresholdMax), 1,
                                           InThousandths(caps.blankSkipThresholdDefault));
}

// The threshold in tenths of a per cent, shown as a per cent in the
// language's decimal form.
std::string PercentText(SDKTagBaseC& tag, int n) {
  const long v = tag.BuildChoices()->GetLong(static_cast<uint32_t>(n));
  std::string text = tagutil::FormatTranslated("%4.1f %%", static_cast<double>(v) * 0.1);
  DriverOf(tag).ToLocaleDecimal(text.data());
  return text;
}

// One of the two flags of the slider's link with the threshold, set for
// the life of the object: a set made while its own flag is up is the
// other tag's echo and is dropped.
class LinkGuard {
 public:
  LinkGuard(uint8_t& flag) : m_flag(flag), m_entered(flag == 0) {
    if (m_entered) m_flag = 1;
  }
  ~LinkGuard() {
    if (m_entered) m_flag = 0;
  }
  LinkGuard(const LinkGuard&) = delete;
  LinkGuard& operator=(const LinkGuard&) = delete;
  bool Entered() const { return m_entered; }

 private:
  uint8_t& m_flag;
  bool m_entered;
};

constexpr int kThresholdGuard = 0;
constexpr int kSliderGuard = 1;

}  // namespace

SDKRatC BlankSkipSliderToRat(long v) {
  return SDKRatC(static_cast<int32_t>(v <= kKnee ? v : kAboveKneeFactor * v - 2 * kKnee), kThousandths);
}

long BlankSkipSliderFromRat(const SDKRatC& threshold) {
  const long e = InThousandths(threshold);
  return e <= kKnee ? e : (e - kKnee) / kAboveKneeFactor + kKnee;
}

// --- TagBlankSkip

ChoicePtr TagBlankSkipC::BuildChoices() { return tagutil::LongList({0, 1}, 0); }

bool TagBlankSkipC::IsEnabled() {
  SDK_DRIVERC& d = DriverOf(*this);
  if (!MembersOf(*this).m_Caps.blankSkipSupported) return false;
  bool feeder = false, flatbed = false;
  d.GetFeedCapabilities(&feeder, &flatbed, true);
  const long scanType = d.ScanType.GetLongValue(0);
  if (feeder && flatbed && (scanType == kScanTypeAuto || scanType == kScanTypeFlatbed)) return false;
  if (d.TagSpreadSize.GetLongValue(0) != 0) return false;
  return !MembersOf(*this).m_DialogWindows.IsOpen(kDialogIdExtendedArea);
}

void TagBlankSkipC::SetLong(int index, long v) {
  const long before = SDKTagLongC::GetLong(index);
  SDKTagLongC::SetLong(index, v);
  if (v != before) tagutil::NotifyChanged(*this, {kPanelDocumentFeed});
}

void TagBlankSkipC::RestoreValue() {
  tagutil::RestoreNotifying(*this, [this] { SDKTagLongC::RestoreValue(); }, {kPanelDocumentFeed});
}

// --- TagBlankSkipMode

ChoicePtr TagBlankSkipModeC::BuildChoices() {
  const ModelCapabilities& caps = MembersOf(*this).m_Caps;
  if (caps.blankSkipOldMethod && caps.blankSkipNewMethod) return tagutil::LongList({0, 1}, 0);
  if (caps.blankSkipNewMethod) return tagutil::LongList({1}, 1);
  return tagutil::LongList({0}, 0);
}

void TagBlankSkipModeC::SetLong(int index, long v) {
  const long before = SDKTagLongC::GetLong(index);
  SDKTagLongC::SetLong(index, v);
  if (v != before) tagutil::NotifyChanged(*this, {});
}

void TagBlankSkipModeC::RestoreValue() {
  tagutil::RestoreNotifying(*this, [this] { SDKTagLongC::RestoreValue(); }, {});
}

// --- BlankSkipCompatible

ChoicePtr BlankSkipCompatibleC::BuildChoices() { return tagutil::LongList({0, 1}, 0); }

bool BlankSkipCompatibleC::IsEnabled() { return MembersOf(*this).m_Caps.blankSkipSupported != 0; }

long BlankSkipCompatibleC::GetLong(int) { return DriverOf(*this).TagBlankSkip.GetLongValue(0); }

void BlankSkipCompatibleC::SetLong(int, long v) { DriverOf(*this).TagBlankSkip.SetLongValue(0, v); }

// --- BlankSkipSlice

ChoicePtr BlankSkipSliceC::BuildChoices() {
  const ModelCapabilities& caps = MembersOf(*this).m_Caps;
  const SDKRatC step(1, kThousandths);
  if (caps.blankSkipNewMethod)
    return std::make_unique<SDKChoiceRangeC>(BlankSkipSliderToRat(caps.blankSkipSliderMin),
                                             BlankSkipSliderToRat(caps.blankSkipSliderMax), step,
                                             BlankSkipSliderToRat(caps.blankSkipSliderDefault));
  return std::make_unique<SDKChoiceRangeC>(caps.blankSkipThresholdMin, caps.blankSkipThresholdMax,
                                           step, caps.blankSkipThresholdDefault);
}

bool BlankSkipSliceC::IsEnabled() { return MembersOf(*this).m_Caps.blankSkipSupported != 0; }

void BlankSkipSliceC::SetRat(int index, const SDKRatC& v) {
  LinkGuard guard(MembersOf(*this).m_abBlankSkipLink[kThresholdGuard]);
  if (!guard.Entered()) return;
  const SDKRatC before = SDKTagRatC::GetRat(index);
  SDKTagRatC::SetRat(index, v);
  if (!(before == v)) tagutil::NotifyChanged(*this, {});
  // The slider follows; its own link back here is dropped by the guard.
  DriverOf(*this).BlankSkipSliceNew.SetLong(index, BlankSkipSliderFromRat(v));
}

void BlankSkipSliceC::RestoreValue() {
  tagutil::RestoreNotifying(*this, [this] { SDKTagRatC::RestoreValue(); }, {});
}

std::string BlankSkipSliceC::ValueToText(int index, long mask) {
  std::string text = SDKTagRatC::ValueToText(index, mask);
  DriverOf(*this).ToLocaleDecimal(text.data());
  return text;
}

void BlankSkipSliceC::TextToValue(const std::string& text) {
  std::string plain = text;
  DriverOf(*this).FromLocaleDecimal(plain.data());
  SDKTagRatC::TextToValue(plain);
}

// --- BlankSkipSliceEx and BlankSkipSliceCompatible

ChoicePtr BlankSkipSliceExC::BuildChoices() { return ThousandthsChoices(*this); }

bool BlankSkipSliceExC::IsEnabled() {
  SDK_DRIVERC& d = DriverOf(*this);
  return d.ScanType.GetLongValue(0) != kScanTypeDuplex && d.TagBlankSkip.GetLongValue(0) != 0 &&
         d.ScanSide.IsEnabled();
}

long BlankSkipSliceExC::GetDisabledLong() { return InThousandths(DriverOf(*this).BlankSkipSlice.GetRat(0)); }

long BlankSkipSliceExC::GetLong(int index) { return InThousandths(DriverOf(*this).BlankSkipSlice.GetRat(index)); }

void BlankSkipSliceExC::SetLong(int index, long v) {
  DriverOf(*this).BlankSkipSlice.SetRatValue(index, SDKRatC(static_cast<int32_t>(v), kThousandths));
}

std::string BlankSkipSliceExC::ChoiceToText(int n, long mask) {
  return mask ? SDKTagLongC::ChoiceToText(n, mask) : PercentText(*this, n);
}

ChoicePtr BlankSkipSliceCompatibleC::BuildChoices() { return ThousandthsChoices(*this); }

bool BlankSkipSliceCompatibleC::IsEnabled() { return DriverOf(*this).TagBlankSkip.GetLongValue(0) != 0; }

long BlankSkipSliceCompatibleC::GetDisabledLong() {
  return InThousandths(MembersOf(*this).m_Caps.blankSkipThresholdDefault);
}

long BlankSkipSliceCompatibleC::GetLong(int index) {
  return InThousandths(DriverOf(*this).BlankSkipSlice.GetRat(index));
}

void BlankSkipSliceCompatibleC::SetLong(int index, long v) {
  DriverOf(*this).BlankSkipSlice.SetRatValue(index, SDKRatC(static_cast<int32_t>(v), kThousandths));
}

std::string BlankSkipSliceCompatibleC::ChoiceToText(int n, long mask) {
  return mask ? SDKTagLongC::ChoiceToText(n, mask) : PercentText(*this, n);
}

// --- BlankSkipSliceNew

ChoicePtr BlankSkipSliceNewC::BuildChoices() {
  const ModelCapabilities& caps = MembersOf(*this).m_Caps;
  return std::make_unique<SDKChoiceRangeC>(caps.blankSkipSliderMin, caps.blankSkipSliderMax,
                                           caps.blankSkipSliderStep, caps.blankSkipSliderDefault);
}

bool BlankSkipSliceNewC::IsEnabled() {
  SDK_DRIVERC& d = DriverOf(*this);
  if (!MembersOf(*this).m_Caps.blankSkipSupported || d.TagBlankSkip.GetLongValue(0) == 0) return false;
  return d.IsMoreDialogShown() || d.BlankSkipSliceEx.IsEnabled();
}

void BlankSkipSliceNewC::SetLong(int index, long v) {
  LinkGuard guard(MembersOf(*this).m_abBlankSkipLink[kSliderGuard]);
  if (!guard.Entered()) return;
  const long before = SDKTagLongC::GetLong(index);
  SDKTagLongC::SetLong(index, v);
  if (v != before) tagutil::NotifyChanged(*this, {});
  // The threshold follows, held within its range.
  SDK_DRIVERC& d = DriverOf(*this);
  SDKRatC threshold = BlankSkipSliderToRat(v);
  if (ChoicePtr range = d.BlankSkipSlice.BuildChoices()) {
    if (threshold < range->Minimum()) threshold = range->Minimum();
    if (range->Maximum() < threshold) threshold = range->Maximum();
  }
  d.BlankSkipSlice.SetRatValue(index, threshold);
}

void BlankSkipSliceNewC::RestoreValue() {
  tagutil::RestoreNotifying(*this, [this] { SDKTagLongC::RestoreValue(); }, {});
}
