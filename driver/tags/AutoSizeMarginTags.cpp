// Auto size, margin, border and spread tags.
#include "tags/AutoSizeMarginTags.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/DriverMembers.h"
#include "core/SDK_DRIVERC.h"
#include "kit/choice.h"
#include "kit/driverbase.h"
#include "tags/TagSupport.h"
#include "tags/TagUtil.h"

namespace {

// Automatic size, margin, border and spread tags build their choices mostly from the model's
// capabilities and decide their availability from those figures and from each other's values,
// reached through the driver. TagAutoSizeMedthodEx, MarginLengthEx and BorderMode store nothing
// themselves: a read combines a switch tag with a detail tag, and a write goes to the switch first
// and then to the detail, which stays as it was when 0 is written. Setting TagAutoSize also puts
// the page size again, since the mode decides whether that size is valid. TagSpreadSize keeps its
// stored value but can read as 0 during a scan.
constexpr long kFraming = 1, kBorderWithMargin = 3;
// The page size's number on the operation panel, and the panel's request
// for a changed setting.
constexpr uint16_t kPanelPageSize = 1294;
// The longest page-size text a folio takes again.
constexpr size_t kPageSizeTextMax = 256;
constexpr int kPanelValueChanged = 23;

ChoicePtr List(std::vector<long> values, long def) {
  return std::make_unique<SDKChoiceListLongC>(values, def);
}

// Marginmm and MarginLengthEx both take their range from here, so a length offered by one is
// offered by the other, with the same default.
ChoicePtr MarginRange(const SDKTagBaseC& tag) {
  const ModelCapabilities& c = CapsOf(tag);
  return std::make_unique<SDKChoiceRangeC>(c.marginMinMm, c.marginMaxMm, 1, c.marginDefaultMm);
}

// The border methods the model offers: framing only while automatic size
// is prohibited.
std::vector<long> BorderMethods(const SDKTagBaseC& tag) {
  // A list of one has two effects: BorderModeMethod gets a single fixed choice, and BorderMode
  // shows its values 2 and 3 as unknown.
  if (CapsOf(tag).autoSizeProhibited) return {kFraming};
  return {kFraming, 2, kBorderWithMargin};
}

const char* BorderMethodText(long v) {
  switch (v) {
    case 1:
      return "Framing";
    case 2:
      return "Auto-detection";
    case 3:
      return "Auto-detect with Margin";
    default:
      return "unknown";
  }
}

}  // namespace

ChoicePtr TagAutoSizeC::BuildChoices() { return List({0, 1}, 0); }

// Defaults from the model are read once and kept for the process.
ChoicePtr TagAutoSizeMedthodC::BuildChoices() {
  static const long def = CapsOf(*this).autoSizeMethodDefault;
  return List({1, 2}, def);
}

// The same capability decides in TagAutoSizeMedthodEx which single method stays listed when the
// model has no method support.
long TagAutoSizeMedthodC::GetDisabledLong() { return CapsOf(*this).autoSizeMethodDisabled; }

// Without method support only the method the model is fixed to remains.
ChoicePtr TagAutoSizeMedthodExC::BuildChoices() {
  const ModelCapabilities& c = CapsOf(*this);
  std::vector<LongItem> items{{0, "None"}};
  // With method support both entries are added. Without it exactly one is: a fixed method of 1
  // gives None and Image Width, any other number gives None and Guide Plate.
  if (c.autoSizeMethodSupported || c.autoSizeMethodDisabled == 1)
    items.push_back({1, "Image Width"});
  if (c.autoSizeMethodSupported || c.autoSizeMethodDisabled != 1)
    items.push_back({2, "Guide Plate"});
  return std::make_unique<SDKChoiceListLongC>(items, 0);
}

ChoicePtr TagAutoSizeOptionC::BuildChoices() {
  static const long def = CapsOf(*this).autoSizeOptionDefault;
  return List({0, 1}, def);
}

long TagAutoSizeOptionC::GetDisabledLong() { return CapsOf(*this).autoSizeOptionDisabled; }

ChoicePtr MarginC::BuildChoices() {
  static const long def = CapsOf(*this).marginDefault;
  return List({0, 1}, def);
}

// The margin mode that leaves the margin out.
constexpr long kMarginModeNone = 2;

// MarginLengthEx asks this test too, so a condition added here also governs the combined tag.
bool MarginC::IsEnabled() {
  const ModelCapabilities& c = CapsOf(*this);
  return c.marginMode != kMarginModeNone && c.marginSupported != 0 &&
         DriverOf(*this).TovDeskew.GetLongValue(0) == 0;
}

void MarginC::SetLongValue(int index, long v) { DriverOf(*this).SetLongForWindows(*this, index, v); }

void MarginC::RestoreValue() {
  // The base class is named on purpose: a plain RestoreValue() in the lambda would call this
  // override again without end. The empty list means that no panel number goes with the restore,
  // unlike TagAutoSize, which passes the page size's.
  tagutil::RestoreNotifying(*this, [this] { SDKTagLongC::RestoreValue(); }, {});
}

ChoicePtr MarginmmC::BuildChoices() { return MarginRange(*this); }

bool MarginmmC::IsEnabled() { return DriverOf(*this).Margin.GetLongValue(0) == 1; }

void MarginmmC::SetLongValue(int index, long v) {
  DriverOf(*this).SetLongForWindows(*this, index, v);
}

void MarginmmC::RestoreValue() {
  tagutil::RestoreNotifying(*this, [this] { SDKTagLongC::RestoreValue(); }, {});
}

// Follows whether Margin is available, not whether it is on. With Marginmm's test the combined tag
// would be disabled at 0 and could not serve to switch the margin on.
bool MarginLengthExC::IsEnabled() { return DriverOf(*this).Margin.IsEnabled(); }

void MarginLengthExC::SetLongValue(int index, long v) {
  DriverOf(*this).SetLongForWindows(*this, index, v);
}

long MarginmmC::GetDisabledLong() { return CapsOf(*this).marginDisabled; }

ChoicePtr MarginLengthExC::BuildChoices() { return MarginRange(*this); }

namespace tagutil {

// For 10 mm at 300 dots per inch, unit 0 gives "118 ", unit 1 gives 0.39", unit 2 gives 1.0cm,
// unit 3 gives 28.346pt, and any other unit gives 10mm, before translation and the language's
// separator.
std::string MarginText(SDKTagBaseC& tag, long mm) {
  constexpr double kInchesPerMm = 0.03937007874015748, kPointsPerMm = 2.8346456692913384;
  constexpr double kCmPerMm = 0.1;
  SDK_DRIVERC& d = DriverOf(tag);
  std::string text;
  switch (d.Units.GetLong(0)) {
    case 0: {
      // Length and resolution are multiplied as whole numbers first, then turned to dots: 10 * 300
      // = 3000, times 0.03937 is 118.11. The cast below cuts the fraction off and does not round.
      const double dots =
          static_cast<double>(mm * d.XResolution.GetRatValue(0).ToLong()) * kInchesPerMm;
      char buffer[32];
      std::snprintf(buffer, sizeof buffer, "%d ", static_cast<int>(dots));
      text = buffer;
      break;
    }
    case 1: text = FormatTranslated("%4.2f\"", static_cast<double>(mm) * kInchesPerMm); break;
    case 2: text = FormatTranslated("%3.1fcm", static_cast<double>(mm) * kCmPerMm); break;
    case 3: text = FormatTranslated("%5.3fpt", static_cast<double>(mm) * kPointsPerMm); break;
    default: text = FormatTranslated("%dmm", static_cast<int>(mm)); break;
  }
  // The driver works on the string's own buffer and the string keeps its length, so the separator
  // can be exchanged for one of the same size but nothing can be added.
  d.ToLocaleDecimal(text.data());
  return text;
}

}  // namespace tagutil

namespace {

std::string MarginChoiceText(SDKTagBaseC& tag, int n, long mask) {
  ChoicePtr choices = tag.GetChoices();
  // Calls the base text directly. A virtual call would come back to the tag's ChoiceToText, and
  // from there to this function, without end.
  if (mask) return tag.SDKTagBaseC::ChoiceToText(n, mask);
  // n is a position in the choices, not a length, so the millimetres have to be looked up first.
  return tagutil::MarginText(tag, choices->GetLong(static_cast<uint32_t>(n)));
}

}  // namespace

std::string MarginmmC::ChoiceToText(int n, long mask) { return MarginChoiceText(*this, n, mask); }

std::string MarginLengthExC::ChoiceToText(int n, long mask) {
  return MarginChoiceText(*this, n, mask);
}

std::string BorderMarginMMC::ChoiceToText(int n, long mask) {
  return MarginChoiceText(*this, n, mask);
}

// Off reads as 0 although Marginmm may still hold a length. After 5 and then 0 are set, Margin is
// 0, Marginmm is still 5, and this returns 0.
long MarginLengthExC::GetLong(int) {
  SDK_DRIVERC& d = DriverOf(*this);
  return d.Margin.GetLongValue(0) != 0 ? d.Marginmm.GetLongValue(0) : 0;
}

// Off keeps the length, so that switching the margin on again finds it.
void MarginLengthExC::SetLong(int, long v) {
  SDK_DRIVERC& d = DriverOf(*this);
  // Margin goes first because Marginmm counts as enabled only while Margin reads 1.
  d.SetLongForWindows(d.Margin, 0, v != 0 ? 1 : 0);
  if (v != 0) d.SetLongForWindows(d.Marginmm, 0, v);
}

ChoicePtr BorderModeMethodC::BuildChoices() {
  std::vector<long> methods = BorderMethods(*this);
  if (methods.size() == 1) return std::make_unique<SDKChoiceOneLongC>(methods.front());
  return List(methods, kFraming);
}

long BorderModeMethodC::GetDisabledLong() { return kFraming; }

std::string BorderModeMethodC::ChoiceToText(int n, long) {
  return Driver()->Translate(BorderMethodText(GetChoices()->GetLong(static_cast<uint32_t>(n))));
}

ChoicePtr BorderMarginMMC::BuildChoices() {
  const ModelCapabilities& c = CapsOf(*this);
  return std::make_unique<SDKChoiceRangeC>(c.borderMarginMin, c.borderMarginMax, 1,
                                           c.borderMarginDefault);
}

bool BorderMarginMMC::IsEnabled() {
  return DriverOf(*this).BorderMode.GetLongValue(0) == kBorderWithMargin;
}

void BorderMarginMMC::RestoreValue() {
  tagutil::RestoreNotifying(*this, [this] { SDKTagLongC::RestoreValue(); }, {});
}

ChoicePtr BorderModeC::BuildChoices() { return List({0, 1, 2, 3}, 0); }

bool BorderModeC::IsEnabled() { return DriverOf(*this).BorderModeMethod.IsEnabled(); }

// The method's value survives while automatic size is off, so the switch has to be asked first.
// Setting 3 and then 0 leaves BorderModeMethod at 3, yet this returns 0.
long BorderModeC::GetLong(int index) {
  SDK_DRIVERC& d = DriverOf(*this);
  if (d.TagAutoSize.GetLong(index) == 0) return 0;
  return d.BorderModeMethod.GetLong(index);
}

// Off keeps the method, so that automatic size switched on again finds it.
void BorderModeC::SetLong(int index, long v) {
  SDK_DRIVERC& d = DriverOf(*this);
  // This runs TagAutoSize's own SetLong, so a border mode set here also puts the page size again
  // and tells the panel of a changed switch.
  d.TagAutoSize.SetLong(index, v != 0 ? 1 : 0);
  if (v != 0) d.BorderModeMethod.SetLong(index, v);
}

// 0 is the standard page size; other values show as the border method of
// that value, when the model offers it.
std::string BorderModeC::ChoiceToText(int n, long) {
  const long v = GetChoices()->GetLong(static_cast<uint32_t>(n));
  if (v == 0) return Driver()->Translate("Standard Page Size");
  bool offered = false;
  // The choices run from 0 to 3 on every model, so a value can be listed without being offered:
  // with automatic size prohibited, 2 and 3 come out as unknown.
  for (long m : BorderMethods(*this)) offered = offered || m == v;
  return Driver()->Translate(offered ? BorderMethodText(v) : "unknown");
}

ChoicePtr TagSpreadSizeC::BuildChoices() { return List({0, 1}, 0); }

bool TagSpreadSizeC::IsEnabled() {
  SDK_DRIVERC& d = DriverOf(*this);
  return CapsOf(*this).spreadSizeSupported != 0 && d.PatchcodeEnable.GetLongValue(0) != 1 &&
         !d.IsMultiWindow();
}

long TagSpreadSizeC::GetLong(int index) {
  // The stored value is only hidden by the tests below, not changed, so a stored 1 reads as 1
  // again once the scan is over.
  const long v = SDKTagLongC::GetLong(index);
  if (v == 0 || CapsOf(*this).spreadSizeRead == 0) return 0;
  SDK_DRIVERC& d = DriverOf(*this);
  // Another thread that reads the tag during a scan still gets the stored value, unless the
  // panel's prescan flag is set, which counts on any thread.
  const bool scanning = (d.IsScanThread() && d.UsesScanBank()) || d.Members()->m_bPanelPrescan.load() != 0;
  // A scan that reads one side of its own, or drops blank pages, has no
  // folio to join.
  // (The blank skip's stored value: its availability asks this tag.)
  if (scanning && (d.ScanningSide.GetLongValue(index) != 0 || d.TagBlankSkip.SDKTagLongC::GetLong(index) != 0))
    return 0;
  return v;
}

void TagSpreadSizeC::SetLong(int index, long v) {
  SDK_DRIVERC& d = DriverOf(*this);
  // Compares stored values, since this tag's GetLong can answer 0 for a stored 1 and would then
  // hide or invent a change.
  const long before = SDKTagLongC::GetLong(index);
  if (v == 1) {
    // The folio's area is the page size's, set again.
    std::string size = d.PageSize.GetAscii();
    if (size.size() > kPageSizeTextMax) size.resize(kPageSizeTextMax);
    d.PageSize.SetAsciiValue(size);
    // A stored blank skip would make GetLong answer 0 during a scan, so it is set to 0 along with
    // the choice of a folio.
    d.TagBlankSkip.SetLongValue(index, 0);
  }
  SDKTagLongC::SetLong(index, v);
  // Reads the value back instead of comparing with v, so what was really stored decides whether
  // the user preference is cleared.
  if (SDKTagLongC::GetLong(index) != before) d.UserPreference.ClearSelection();
}

// --- Automatic size.

bool TagAutoSizeC::IsEnabled() { return CapsOf(*this).autoSizeProhibited == 0; }

void TagAutoSizeC::SetLongValue(int index, long v) { DriverOf(*this).SetLongForWindows(*this, index, v); }

void TagAutoSizeC::SetLong(int index, long v) {
  SDK_DRIVERC& d = DriverOf(*this);
  const long before = GetLong(index);
  // The mode must be stored before the page size is put again below, or the size would be judged
  // by the old mode. The panel hears of changes only, while the page size is put again on every
  // set.
  SDKTagLongC::SetLong(index, v);
  if (GetLong(index) != before) tagutil::NotifyChanged(*this, {kPanelPageSize});
  // The page size is valid or not by the mode: put it again.
  d.PageSize.SetAsciiValue(d.PageSize.GetAscii());
}

void TagAutoSizeC::RestoreValue() {
  tagutil::RestoreNotifying(*this, [this] { SDKTagLongC::RestoreValue(); }, {kPanelPageSize});
}

bool TagAutoSizeMedthodC::IsEnabled() {
  return CapsOf(*this).autoSizeMethodSupported != 0 &&
         DriverOf(*this).TagAutoSize.GetLongValue(0) == 1;
}

void TagAutoSizeMedthodC::RestoreValue() {
  tagutil::RestoreNotifying(*this, [this] { SDKTagLongC::RestoreValue(); }, {});
}

bool TagAutoSizeOptionC::IsEnabled() {
  return CapsOf(*this).autoSizeOptionSupported != 0 &&
         DriverOf(*this).TagAutoSize.GetLongValue(0) == 1;
}

void TagAutoSizeOptionC::RestoreValue() {
  tagutil::RestoreNotifying(*this, [this] { SDKTagLongC::RestoreValue(); }, {});
}

// Asks whether TagAutoSize is available, not whether it is on, so that a method can be chosen here
// while the size is not detected.
bool TagAutoSizeMedthodExC::IsEnabled() { return DriverOf(*this).TagAutoSize.IsEnabled(); }

long TagAutoSizeMedthodExC::GetLong(int index) {
  SDK_DRIVERC& d = DriverOf(*this);
  if (d.TagAutoSize.GetLongValue(index) != 1) return 0;
  return d.TagAutoSizeMedthod.GetLongValue(index);
}

void TagAutoSizeMedthodExC::SetLong(int index, long v) {
  SDK_DRIVERC& d = DriverOf(*this);
  // The switch goes first, because TagAutoSizeMedthod is enabled only while TagAutoSize reads 1.
  // Setting 2 gives switch 1 and method 2; a following 0 clears the switch and leaves the method
  // at 2.
  d.TagAutoSize.SetLongValue(index, v != 0 ? 1 : 0);
  if (v != 0) d.TagAutoSizeMedthod.SetLongValue(index, v);
}
