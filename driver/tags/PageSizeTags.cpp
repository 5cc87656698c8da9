// Page size tags: views of PageSize's current size, the page-size choice
// with automatic detection, and the fields of the page-size dialog.
#include "tags/PageSizeTags.h"
#include "tags/TagUtil.h"

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/SDK_DRIVERC.h"
#include "core/ScopeExit.h"
#include "core/TovPanel.h"
#include "kit/choice.h"
#include "kit/driverbase.h"
#include "kit/pixerr.h"
#include "tags/TagSupport.h"

namespace {

// Presents the driver's page size in several forms: inches, pixels, pixels plus margin, a named
// choice, on/off switches and dialog fields. Most of these tags hold no size of their own and ask
// PageSize and TagAutoSize on each read, so the same two sources answer a width query and a name
// query. PageSizeExC is the exception: it caches a list whose entries carry indexes into
// PageSize's choices, and that list must be rebuilt when the sizes change. Writes to the views go
// back to PageSize or TagAutoSize, while the custom length fields keep a value clamped to the
// dialog's range.
constexpr const char* kPageSizeAutoDetection = "Auto-detection";
// Negative, so that a test for code < 0 tells this entry from the size indexes, which start at 0.
// The step through int32_t matters where long has 64 bits: a direct cast would give the positive
// 2147483649 instead of -2147483647.
constexpr long kAutoDetectionCode = static_cast<long>(static_cast<int32_t>(0x80000001u));
constexpr const char* kLegal = "Legal - 8.5 x 14 in";
constexpr const char* kLegalRotated = "Legal (Rotated) - 14 x 8.5 in";
constexpr const char* kScannersMaximum = "Scanner's Maximum";

// Panel setting number and code of a changed page size.
constexpr uint16_t kPageSizePanelPageSize = 1294;
constexpr int kPanelSettingChanged = 23;


// The margin is held in millimetres: 10 / 254 of an inch each.
constexpr long kTenthMillimetresPerInch = 254;

bool AutoSizeOn(const SDKTagBaseC& tag) { return DriverOf(tag).TagAutoSize.GetLongValue(0) != 0; }

// The multiplications come before the division, so the fraction is lost only once, at the end. A
// margin of 5 mm at 300 dots per inch adds 5 * 300 * 10 / 254 = 59 pixels.
long PixelsWithMargin(const SDKTagBaseC& tag, SDKTagBaseC& pixels, SDKTagBaseC& resolution) {
  const long r = resolution.GetRatValue(0).ToLong();
  return pixels.GetLongValue(0) +
         DriverOf(tag).Marginmm.GetLongValue(0) * r * 10 / kTenthMillimetresPerInch;
}

// The name as typed or as shown in the current language.
bool NameMatches(const SDKTagBaseC& tag, const std::string& name, const std::string& text) {
  return text == name || text == tag.Driver()->Translate(name);
}

}  // namespace

// --- The current size in inches and pixels

ChoicePtr PageWidthInchC::BuildChoices() { return std::make_unique<SDKChoiceAnyRatC>(GetRat(0)); }

// While the size is detected the page may be as large as the scanner takes.
SDKRatC PageWidthInchC::GetRat(int) {
  SDKRatC width, length;
  if (AutoSizeOn(*this))
    DriverOf(*this).PageSize.GetMaximumInches(&width, &length);
  else
    DriverOf(*this).PageSize.GetSizeInches(&width, &length);
  return width;
}

ChoicePtr PageLengthInchC::BuildChoices() { return std::make_unique<SDKChoiceAnyRatC>(GetRat(0)); }

SDKRatC PageLengthInchC::GetRat(int) {
  // PageSize hands out both sides in one call; the width is fetched only to be dropped.
  SDKRatC width, length;
  if (AutoSizeOn(*this))
    DriverOf(*this).PageSize.GetMaximumInches(&width, &length);
  else
    DriverOf(*this).PageSize.GetSizeInches(&width, &length);
  return length;
}

ChoicePtr PageWidthC::BuildChoices() { return std::make_unique<SDKChoiceAnyLongC>(GetLong(0)); }

// The product is formed as a ratio and turned into a whole number last: 8.5 in at 300 dots per
// inch gives 2550 pixels, where cutting the inches first would give 2400.
long PageWidthC::GetLong(int index) {
  return (DriverOf(*this).PageWidthInch.GetRatValue(index) *
          DriverOf(*this).XResolution.GetRatValue(index))
      .ToLong();
}

ChoicePtr PageLengthC::BuildChoices() { return std::make_unique<SDKChoiceAnyLongC>(GetLong(0)); }

long PageLengthC::GetLong(int index) {
  return (DriverOf(*this).PageLengthInch.GetRatValue(index) *
          DriverOf(*this).YResolution.GetRatValue(index))
      .ToLong();
}

ChoicePtr ImageWidthPlusMarginC::BuildChoices() {
  return std::make_unique<SDKChoiceAnyLongC>(GetLong(0));
}

long ImageWidthPlusMarginC::GetLong(int) {
  return PixelsWithMargin(*this, DriverOf(*this).ImageWidth, DriverOf(*this).XResolution);
}

ChoicePtr ImageLengthPlusMarginC::BuildChoices() {
  return std::make_unique<SDKChoiceAnyLongC>(GetLong(0));
}

long ImageLengthPlusMarginC::GetLong(int) {
  return PixelsWithMargin(*this, DriverOf(*this).ImageLength, DriverOf(*this).YResolution);
}

// --- The page-size choice with automatic detection

const std::vector<PageSizeExC::Entry>& PageSizeExC::List() {
  // One state for the process: whether automatic size was available at the
  // last request. A change drops the list, so that the automatic entry
  // comes or goes with it.
  static bool autoSizeSeen = false;
  // Compared on each request, because the cached entries would otherwise keep offering, or keep
  // lacking, automatic detection after its availability changed.
  const bool autoSize = DriverOf(*this).TagAutoSize.IsEnabled();
  if (autoSize != autoSizeSeen) {
    autoSizeSeen = autoSize;
    m_list.clear();
  }
  if (m_list.empty()) BuildList();
  return m_list;
}

ChoicePtr PageSizeExC::BuildChoices() {
  std::vector<std::string> names;
  for (const Entry& e : List()) names.push_back(e.name);
  // The front entry is the default: automatic detection when it is listed, else PageSize's first
  // size.
  const std::string def = names.empty() ? std::string() : names.front();
  return std::make_unique<SDKChoiceListAsciiC>(names, def);
}

std::string PageSizeExC::GetAscii() {
  SDK_DRIVERC& d = DriverOf(*this);
  if (d.TagAutoSize.GetLongValue(0) == 1) return kPageSizeAutoDetection;
  const std::vector<Entry>& list = List();
  const std::string current = d.PageSize.GetAscii();
  if (list.empty()) return current;
  // The automatic entry is passed over, since detection was already found to be off. PageSize may
  // report a translated name; the name returned is the one the list holds.
  for (const Entry& e : list)
    if (e.code >= 0 && NameMatches(*this, e.name, current)) return e.name;
  return list.front().name;
}

void PageSizeExC::SetAscii(const std::string& text) {
  const std::vector<Entry>& list = List();
  if (list.empty()) return;
  // Text that matches no entry selects the front one.
  const Entry* chosen = &list.front();
  for (const Entry& e : list)
    if (NameMatches(*this, e.name, text)) {
      chosen = &e;
      break;
    }
  // A copy, not the pointer: the setters below may cause the list to be built again, which would
  // leave a pointer into m_list dangling.
  const Entry entry = *chosen;
  SDK_DRIVERC& d = DriverOf(*this);
  if (entry.code < 0) {
    d.SetLongForWindows(d.TagAutoSize, 0, 1);
  } else {
    // Detection is switched off before the size is set, because while it is on GetAscii reports
    // automatic detection whatever PageSize holds.
    d.SetLongForWindows(d.TagAutoSize, 0, 0);
    // The code is a position in PageSize's choices as they were when the list was built. They are
    // fetched afresh here and the position checked against their count, so an entry whose index is
    // now past the end changes no size.
    ChoicePtr sizes = d.PageSize.GetChoices();
    if (static_cast<uint32_t>(entry.code) < sizes->Count())
      d.PageSize.SetAsciiValue(sizes->GetAscii(static_cast<uint32_t>(entry.code)));
  }
  d.SendSettingsToPanel(kPageSizePanelPageSize, kPanelSettingChanged);
  d.GetScanSideMode(true);
}

void PageSizeExC::BuildList() {
  SDK_DRIVERC& d = DriverOf(*this);
  // The panel reads this list for its page-size control: it waits until
  // the list is whole.
  TovPanelC* panel = MembersOf(*this).m_pTovPanel;
  // SetBusy returns the former state, and the scope exit puts that back instead of plain false. A
  // caller that had already marked the panel busy keeps it so, also when the build ends in an
  // exception.
  const bool panelWasBusy = panel && panel->SetBusy(true);
  ScopeExit idle([&] {
    if (panel) panel->SetBusy(panelWasBusy);
  });
  m_list.clear();
  // Asking for the sizes may store and load them again: the size chosen
  // stays the one it was.
  const std::string current = d.PageSize.GetAscii();
  // Filled aside and moved into m_list only when complete. If building fails, m_list stays empty
  // and the next List() call tries again.
  std::vector<Entry> list;
  try {
    ChoicePtr sizes = d.PageSize.GetChoices();
    list.reserve(1 + sizes->Count());
    if (d.TagAutoSize.IsEnabled() && MembersOf(*this).m_Caps.autoSizeProhibited == 0)
      list.push_back({kPageSizeAutoDetection, kAutoDetectionCode, false});
    for (uint32_t j = 0; j < sizes->Count(); ++j)
      list.push_back({sizes->GetAscii(j), static_cast<long>(j),
                      d.PageSize.IsCustomEntry(static_cast<int>(j))});
  } catch (const std::bad_alloc&) {
    // Memory failure leaves here as an int error code, so callers must catch int, not
    // std::bad_alloc.
    throw int{PIX_ERR_NOMEM};
  }
  m_list = std::move(list);
  // The qualified call stores the name through the base class alone, so no override of SetAscii
  // runs for what is merely a restore.
  if (d.PageSize.GetAscii() != current) d.PageSize.SDKTagAsciiC::SetAscii(current);
}

bool PageSizeExC::IsPanelEnabled() { return tagutil::PanelEnabled(*this, tagutil::kPanelWaitGreys); }

// --- The page-size dialog's fields and buttons

ChoicePtr CustomPageSizeC::BuildChoices() { return std::make_unique<SDKChoiceAnyAsciiC>(""); }

ChoicePtr CustomLengthTagC::BuildChoices() {
  // Until SetRange is called the field takes any length and SetRat stores it unchanged.
  if (!m_bRange) return std::make_unique<SDKChoiceAnyRatC>(GetRat(0));
  return std::make_unique<SDKChoiceRangeC>(m_minimum, m_maximum, SDKRatC(0, 1), GetRat(0));
}

// The value already stored is not touched; the new limits act from the next SetRat on.
void CustomLengthTagC::SetRange(const SDKRatC& minimum, const SDKRatC& maximum) {
  m_bRange = true;
  m_minimum = minimum;
  m_maximum = maximum;
}

void CustomLengthTagC::SetRat(int index, const SDKRatC& v) {
  SDKRatC kept = v;
  // With a range of 2 to 8.5 inches, 1 is stored as 2 and 14 as 8.5. The maximum is applied last.
  if (m_bRange) {
    if (kept < m_minimum) kept = m_minimum;
    if (m_maximum < kept) kept = m_maximum;
  }
  SDKTagRatC::SetRat(index, kept);
}

std::string CustomLengthTagC::ValueToText(int index, long mask) {
  // Only a mask of 0 asks for the text in the user's unit; other masks get the base class's form.
  if (mask) return SDKTagRatC::ValueToText(index, mask);
  std::string text = tagutil::LengthText(*this, GetRatValue(index));
  // The decimal sign is changed inside the string's own buffer, so the text must keep its length.
  DriverOf(*this).ToLocaleDecimal(text.data());
  return text;
}

void CustomLengthTagC::TextToValue(const std::string& text) {
  SDKRatC inches;
  // Text that cannot be parsed leaves the stored length as it was.
  if (tagutil::ParseLengthText(*this, text, &inches)) SetRatValue(0, inches);
}

ChoicePtr AddPageSizeEnabledC::BuildChoices() { return tagutil::OffOnList(); }

bool AddPageSizeEnabledC::IsEnabled() {
  // Strictly less, so adding ends once the list holds the maximum count. The count covers all of
  // PageSize's choices, not just the custom ones.
  return static_cast<long>(DriverOf(*this).PageSize.GetChoices()->Count()) <
         PageSizeC::GetMaxCount();
}

ChoicePtr DeletePageSizeEnabledC::BuildChoices() { return tagutil::OffOnList(); }

// Only a size the user defined may be deleted.
bool DeletePageSizeEnabledC::IsEnabled() {
  SDK_DRIVERC& d = DriverOf(*this);
  if (d.TagAutoSize.GetLongValue(0) == 1) return false;
  const std::string current = d.PageSize.GetAscii();
  // Refused by name, before its entry is looked at.
  if (current == kScannersMaximum) return false;
  ChoicePtr sizes = d.PageSize.GetChoices();
  // The position among the choices is also the index IsCustomEntry expects. A current name not
  // found among them cannot be deleted.
  for (uint32_t j = 0; j < sizes->Count(); ++j)
    if (sizes->GetAscii(j) == current) return d.PageSize.IsCustomEntry(static_cast<int>(j));
  return false;
}

// --- Legal and rotated sizes

ChoicePtr PageSizeLegalC::BuildChoices() { return tagutil::OffOnList(); }

void PageSizeLegalC::SetLongValue(int index, long v) {
  DriverOf(*this).SetLongForWindows(*this, index, v);
}

long PageSizeLegalC::GetLong(int) {
  const std::string current = DriverOf(*this).PageSize.GetAscii();
  // Either orientation counts as Legal, in English or in the current language, and the result is 1
  // or 0.
  return NameMatches(*this, kLegal, current) || NameMatches(*this, kLegalRotated, current);
}

// Switching on picks the upright Legal size; switching off goes to PageSize's default, not to the
// size used before.
void PageSizeLegalC::SetLong(int, long v) {
  if (v != 0)
    DriverOf(*this).PageSize.SetAsciiValue(kLegal);
  else
    DriverOf(*this).PageSize.SetDefault();
}

ChoicePtr PageSizeRotatedC::BuildChoices() { return tagutil::OffOnList(); }

bool PageSizeRotatedC::IsEnabled() {
  return DriverOf(*this).OptionUnit.HasRotation();
}

long PageSizeRotatedC::GetLong(int) {
  SDK_DRIVERC& d = DriverOf(*this);
  // Either the capability or the rotation option is enough to report the real state; with neither
  // the answer is 0, whatever the current entry says.
  if (!MembersOf(*this).m_Caps.pageSizeRotationPermitted &&
      !d.OptionUnit.HasRotation())
    return 0;
  return d.PageSize.IsRotatedEntry(d.PageSize.GetCurrentIndex());
}

void PageSizeRotatedC::SetLong(int, long v) { DriverOf(*this).PageSize.SetRotated(v != 0); }
