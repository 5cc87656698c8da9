// Barcode setting tags.
#include "tags/BarcodeSettingTags.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "core/DriverMembers.h"
#include "core/SDK_DRIVERC.h"
#include "kit/choice.h"
#include "kit/rat.h"
#include "tags/TagSupport.h"
#include "tags/TagUtil.h"

namespace {

// Type codes with a meaning of their own in the list operations.
constexpr long kTypeNone = BarTypeC::kNone, kTypeAll = BarTypeC::kAll;
// The add-on codes can be chosen one by one but are left out when all types are selected, as
// IsMarker counts them among the markers.
constexpr long kTypeAddon2 = 21, kTypeAddon5 = 22;
constexpr long kTypeCode39 = 3, kTypeCodabar = 12;
// Variants of Codabar (12) and Code 39 (3). They are entries of their own in the type list, but
// whether the reader supports them is asked under the plain code.
constexpr long kTypeCodabarStartStop = 27, kTypeCode39Ascii = 28;
// The codes offered without the barcode reader's own type list, markers
// included, in ascending order.
const std::vector<long> kFixedTypes{0, 1, 2, 3, 4, 12, 13, 15, 18, 21, 22, 23, 27, 28};
// The types a reader without a type list is taken to read.
const std::vector<long> kFixedSupported{1,  2,  3,  4,  5,  6,  7,  12, 13, 14, 15, 16,
                                        17, 18, 21, 22, 23, 27, 28, 29, 30, 31, 32};

// SelectAll skips these codes. Without the two variants in the test, selecting all would put 3 and
// 28, or 12 and 27, in the list together, where FamilySet keeps one of each pair.
bool IsMarker(long code) {
  return code == kTypeNone || code == kTypeAll || code == kTypeAddon2 || code == kTypeAddon5 ||
         code == kTypeCodabarStartStop || code == kTypeCode39Ascii;
}

// Search orientations.
constexpr long kOrientation0 = 1, kOrientation90 = 2, kOrientationBoth = 3;
constexpr int kMaxOrientations = 2;

const std::vector<LongItem> kAddonItems{{0, "Off"}, {1, "On"}, {2, "Auto"}};

bool On(SDKTagBaseC& tag) { return tag.GetLongValue(0) != 0; }

// The kit's store, and a change of the visible value (as the choices snap
// it) leaves the selected user preference behind.
void StoreNotifying(SDKTagLongC& tag, int index, long v) {
  const long before = tag.GetLongValue(index);
  // Names the base class because the callers are themselves SetLong overrides: a virtual call
  // would lead straight back here.
  tag.SDKTagLongC::SetLong(index, v);
  if (tag.GetLongValue(index) != before) DriverOf(tag).UserPreference.ClearSelection();
}

// The page's width or length in whole millimetres.
long PageMillimetres(SDKTagBaseC& inches) {
  // Works in fractions and drops the rest at the end: 8.5 inches is 215.9 mm and gives 215, 11
  // inches is 279.4 mm and gives 279. A fraction with denominator 0 gives 0 instead of a division
  // by zero.
  const SDKRatC mm = inches.GetRatValue(0) * SDKRatC(254, 10);
  return mm.Denominator() == 0 ? 0 : mm.Numerator() / mm.Denominator();
}

bool BothOrientations(const SDKTagBaseC& tag) {
  return CapsOf(tag).barcode0Degree && CapsOf(tag).barcode90Degree;
}

}  // namespace

// ------------------------------------------------------------ notifying

void BarcodeNotifyingC::SetLong(int index, long v) { StoreNotifying(*this, index, v); }

void BarcodeNotifyingC::RestoreValue() {
  tagutil::RestoreNotifying(*this, [this] { SDKTagLongC::RestoreValue(); }, {});
}

// ------------------------------------------------------------ the switch

ChoicePtr BarcodeEnableC::BuildChoices() { return tagutil::OffOnList(0); }

// The root of the availability chain: BarType and the symbologies ask whether this switch reads 1,
// and the options below ask those tags in turn.
bool BarcodeEnableC::IsEnabled() { return MembersOf(*this).m_bBarcodePresent != 0; }

// ------------------------------------------------------------ BarType

const std::vector<long>& BarTypeC::Choices() {
  // Built once; a list made before the reader was loaded is made again
  // from the reader's own list once it is there.
  if (!m_choices.empty() && (m_bFromLibrary || !SDK_DRIVERC::ListedBarcodeTypes())) return m_choices;
  // A reader that lists 12, 3 and 3 gives none, all, 3, 12, 27 and 28: the repeated 3 is dropped,
  // and each variant is added because its plain code is there.
  if (const std::optional<std::vector<int32_t>> listed = SDK_DRIVERC::ListedBarcodeTypes()) {
    std::vector<long> c{kTypeNone, kTypeAll};
    for (int32_t t : *listed)
      if (std::find(c.begin(), c.end(), t) == c.end()) c.push_back(t);
    if (std::find(c.begin(), c.end(), kTypeCodabar) != c.end()) c.push_back(kTypeCodabarStartStop);
    if (std::find(c.begin(), c.end(), kTypeCode39) != c.end()) c.push_back(kTypeCode39Ascii);
    std::sort(c.begin(), c.end());
    // The reader may have listed 27 or 28 itself, so the two additions above can create
    // duplicates. The sort has to come first, as unique removes only equal neighbours.
    c.erase(std::unique(c.begin(), c.end()), c.end());
    m_choices = std::move(c);
    m_bFromLibrary = true;
  } else {
    m_choices = kFixedTypes;
    // Leaves the way open for a rebuild: the next call looks for the reader's list again, while a
    // list taken from the reader is kept for good.
    m_bFromLibrary = false;
  }
  // The caller gets a reference to the kept list, whose contents a later call can replace when the
  // reader's list appears. Take a copy if it must outlast another call.
  return m_choices;
}

bool BarTypeC::LibrarySupports(long code) {
  // The reader's list need not name the variants, so 27 is looked up as 12 and 28 as 3. Every
  // other code is looked up as it is.
  if (code == kTypeCodabarStartStop) code = kTypeCodabar;
  if (code == kTypeCode39Ascii) code = kTypeCode39;
  if (const std::optional<std::vector<int32_t>> listed = SDK_DRIVERC::ListedBarcodeTypes())
    return std::find(listed->begin(), listed->end(), code) != listed->end();
  return std::find(kFixedSupported.begin(), kFixedSupported.end(), code) != kFixedSupported.end();
}

ChoicePtr BarTypeC::BuildChoices() { return std::make_unique<SDKChoiceListLongC>(Choices(), kTypeAll); }

bool BarTypeC::IsEnabled() { return DriverOf(*this).BarcodeEnable.GetLongValue(0) == 1; }

std::vector<long> BarTypeC::Selected() {
  std::vector<long> codes;
  // Reads the stored entries without asking whether the tag is enabled, so the list can be edited
  // and compared while barcode reading is off.
  for (int i = 0; i < GetCount(); ++i) codes.push_back(Stored(i));
  return codes;
}

// Every change to the list's entries in this class ends here. The count is set before the entries,
// so that each has its place. SetCount already clears the preference when the length changes; the
// comparison at the end also catches a change of equal length, such as {3, 12} to {3, 13}.
void BarTypeC::Assign(const std::vector<long>& codes) {
  const std::vector<long> before = Selected();
  SetCount(static_cast<int>(codes.size()));
  for (size_t i = 0; i < codes.size(); ++i) Store(static_cast<int>(i), codes[i]);
  if (Selected() != before) DriverOf(*this).UserPreference.ClearSelection();
}

void BarTypeC::SetCount(int count) {
  const int before = GetCount();
  SDKTagLongC::SetCount(count);
  // Copies the count into the store of BarTypeCount through the base class. BarTypeCount's own
  // SetLong calls this method, so using it here would make the two call each other without end.
  DriverOf(*this).BarTypeCount.SDKTagLongC::SetLong(0, count);
  if (count != before) DriverOf(*this).UserPreference.ClearSelection();
}

void BarTypeC::SelectAll() {
  std::vector<long> codes;
  // Takes codes that are both offered and supported. From the fixed lists 3 and 12 get in, while
  // 21, 22, 27 and 28 stay out as markers.
  for (long c : Choices())
    if (!IsMarker(c) && LibrarySupports(c)) codes.push_back(c);
  // Keeps the rule that an empty selection is written as the single code none, which AddType later
  // replaces.
  if (codes.empty()) codes.push_back(kTypeNone);
  Assign(codes);
}

void BarTypeC::SetLong(int index, long v) {
  // All and none stand for the whole list, so they replace it whatever the index, even a negative
  // one. For any other code a negative index is ignored.
  if (v == kTypeAll) return SelectAll();
  if (v == kTypeNone) return Assign({kTypeNone});
  if (index < 0) return;
  std::vector<long> codes = Selected();
  // An index past the end lengthens the list and fills the gap with none: {3} with 12 set at index
  // 3 becomes {3, none, none, 12}.
  if (static_cast<size_t>(index) >= codes.size()) codes.resize(index + 1, kTypeNone);
  codes[index] = v;
  Assign(codes);
}

void BarTypeC::AddType(long code) {
  if (code == kTypeNone) return Assign({kTypeNone});
  if (code == kTypeAll) return SelectAll();
  std::vector<long> codes = Selected();
  // A lone none is a placeholder, not a type, so the first real code takes its place: {none} plus
  // 3 gives {3}, not {none, 3}.
  if (codes.empty() || (codes.size() == 1 && codes[0] == kTypeNone)) return Assign({code});
  // A code already in the list is not added again, and the user preference stays as it is because
  // nothing changes.
  if (std::find(codes.begin(), codes.end(), code) != codes.end()) return;
  codes.push_back(code);
  Assign(codes);
}

void BarTypeC::RemoveType(long code) {
  // The markers work in reverse here: taking away none selects all types, and taking away all
  // leaves none.
  if (code == kTypeNone) return SelectAll();
  if (code == kTypeAll) return Assign({kTypeNone});
  std::vector<long> codes = Selected();
  const auto at = std::find(codes.begin(), codes.end(), code);
  if (at == codes.end()) return;
  codes.erase(at);
  // Taking away the last code leaves {none} instead of an empty list, the state from which AddType
  // starts afresh.
  if (codes.empty()) codes.push_back(kTypeNone);
  Assign(codes);
}

bool BarTypeC::HasType(long code) {
  // While barcode reading is off every type reads as absent, though the list keeps its codes for
  // later. The driver's bypass skips that test and shows what the list holds.
  if (!Driver()->Bypass() && !IsEnabled()) return false;
  const std::vector<long> codes = Selected();
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// Answers from the list itself, not from the copy that BarTypeC::SetCount stores in this tag.
long BarTypeCountC::GetLong(int) { return DriverOf(*this).BarType.GetCount(); }

void BarTypeCountC::SetLong(int, long v) {
  BarTypeC& types = DriverOf(*this).BarType;
  // A count below 1 or above the number of offered codes is ignored, not brought into range. An
  // accepted one changes the length of the list and stores no codes.
  if (v >= 1 && v <= static_cast<long>(types.Choices().size())) types.SetCount(static_cast<int>(v));
}

// ------------------------------------------------------------ symbologies

bool BarcodeSymbologyC::IsEnabled() { return DriverOf(*this).BarcodeEnable.GetLongValue(0) == 1; }

// A symbology switch holds no value of its own: it reads 1 while its code is in BarType's list, so
// a change to the list shows here at once.
long BarcodeSymbologyC::GetLong(int) { return DriverOf(*this).BarType.HasType(m_code) ? 1 : 0; }

void BarcodeSymbologyC::SetLong(int, long v) {
  BarTypeC& types = DriverOf(*this).BarType;
  // The edit goes through AddType and RemoveType, which keep the list free of a second copy and
  // put none in place of the last code removed.
  if (v != 0)
    types.AddType(m_code);
  else
    types.RemoveType(m_code);
}

bool BarcodeUpcC::IsEnabled() { return BarcodeSymbologyC::IsEnabled(); }
long BarcodeUpcC::GetLong(int) {
  SDK_DRIVERC& d = DriverOf(*this);
  // One of the two is enough to read 1, while a set goes to both. With UPC-A alone on this reads
  // 1, and writing that 1 back switches UPC-E on as well.
  return On(d.BarcodeUpcA) || On(d.BarcodeUpcE) ? 1 : 0;
}
void BarcodeUpcC::SetLong(int index, long v) {
  SDK_DRIVERC& d = DriverOf(*this);
  d.BarcodeUpcA.SetLongValue(index, v);
  d.BarcodeUpcE.SetLongValue(index, v);
}

bool BarcodeEanC::IsEnabled() { return BarcodeSymbologyC::IsEnabled(); }
long BarcodeEanC::GetLong(int) {
  SDK_DRIVERC& d = DriverOf(*this);
  // Like UPC: either length makes the pair read 1, and SetLong gives both the same value.
  return On(d.BarcodeEan8) || On(d.BarcodeEan13) ? 1 : 0;
}
void BarcodeEanC::SetLong(int index, long v) {
  SDK_DRIVERC& d = DriverOf(*this);
  d.BarcodeEan8.SetLongValue(index, v);
  d.BarcodeEan13.SetLongValue(index, v);
}

namespace {

// A symbology with a variant that stands in its place in the list (Code 39
// and its full-ASCII form, Codabar and its form with start and stop
// characters): the family's switch, and the variant's switch.
long FamilyGet(BarTypeC& types, long plain, long variant) {
  return types.HasType(plain) || types.HasType(variant) ? 1 : 0;
}
// Leaves at most one of the two codes switched on by this call. With {3} and the variant chosen,
// removing 3 gives {none} and adding 28 gives {28}. Back again, adding 3 gives {28, 3} and
// removing 28 gives {3}. Off removes both, as either may be the one in the list; a code that is
// absent is passed over.
void FamilySet(BarTypeC& types, long plain, long variant, bool on, bool variantChosen) {
  if (!on) {
    types.RemoveType(plain);
    types.RemoveType(variant);
  } else if (variantChosen) {
    types.RemoveType(plain);
    types.AddType(variant);
  } else {
    types.AddType(plain);
    types.RemoveType(variant);
  }
}

}  // namespace

bool Barcode39ExC::IsEnabled() { return BarcodeSymbologyC::IsEnabled(); }
long Barcode39ExC::GetLong(int) { return FamilyGet(DriverOf(*this).BarType, kTypeCode39, kTypeCode39Ascii); }
void Barcode39ExC::SetLong(int, long v) {
  SDK_DRIVERC& d = DriverOf(*this);
  // The variant switch is read before FamilySet starts to change the list. That order matters,
  // because Barcode39Ascii gets its value from the same list.
  FamilySet(d.BarType, kTypeCode39, kTypeCode39Ascii, v != 0, On(d.Barcode39Ascii));
}

bool Barcode39AsciiC::IsEnabled() { return DriverOf(*this).Barcode39Ex.GetLongValue(0) == 1; }
long Barcode39AsciiC::GetLong(int) { return DriverOf(*this).BarType.HasType(kTypeCode39Ascii) ? 1 : 0; }
void Barcode39AsciiC::SetLong(int, long v) {
  // The family is passed as on whatever v is: 0 does not stop Code 39 but goes back from 28 to the
  // plain 3. Barcode39Ex is the switch for the whole family.
  FamilySet(DriverOf(*this).BarType, kTypeCode39, kTypeCode39Ascii, true, v != 0);
}

bool BarcodeCodabarExC::IsEnabled() { return BarcodeSymbologyC::IsEnabled(); }
long BarcodeCodabarExC::GetLong(int) {
  return FamilyGet(DriverOf(*this).BarType, kTypeCodabar, kTypeCodabarStartStop);
}
void BarcodeCodabarExC::SetLong(int, long v) {
  SDK_DRIVERC& d = DriverOf(*this);
  // As with Code 39, the variant is read from the list before the list is edited.
  FamilySet(d.BarType, kTypeCodabar, kTypeCodabarStartStop, v != 0, On(d.BarcodeCodabarStSp));
}

bool BarcodeCodabarStSpC::IsEnabled() { return DriverOf(*this).BarcodeCodabarEx.GetLongValue(0) == 1; }
long BarcodeCodabarStSpC::GetLong(int) {
  return DriverOf(*this).BarType.HasType(kTypeCodabarStartStop) ? 1 : 0;
}
void BarcodeCodabarStSpC::SetLong(int, long v) {
  // Setting 0 returns from 27 to the plain 12 and leaves Codabar on.
  FamilySet(DriverOf(*this).BarType, kTypeCodabar, kTypeCodabarStartStop, true, v != 0);
}

ChoicePtr Barcode25C::BuildChoices() { return tagutil::OffOnList(1); }
ChoicePtr Barcode39C::BuildChoices() { return tagutil::OffOnList(1); }
ChoicePtr Barcode128C::BuildChoices() { return tagutil::OffOnList(1); }
ChoicePtr BarcodeCodabarC::BuildChoices() { return tagutil::OffOnList(1); }
ChoicePtr BarcodeUpcAC::BuildChoices() { return tagutil::OffOnList(1); }
ChoicePtr BarcodeEan8C::BuildChoices() { return tagutil::OffOnList(1); }
ChoicePtr BarcodeUpcEC::BuildChoices() { return tagutil::OffOnList(1); }
ChoicePtr BarcodeEan13C::BuildChoices() { return tagutil::OffOnList(1); }
ChoicePtr BarcodeAddon2C::BuildChoices() { return tagutil::OffOnList(0); }
ChoicePtr BarcodeAddon5C::BuildChoices() { return tagutil::OffOnList(0); }
ChoicePtr BarcodeUpcC::BuildChoices() { return tagutil::OffOnList(1); }
ChoicePtr BarcodeEanC::BuildChoices() { return tagutil::OffOnList(1); }
ChoicePtr Barcode39ExC::BuildChoices() { return tagutil::OffOnList(1); }
ChoicePtr Barcode39AsciiC::BuildChoices() { return tagutil::OffOnList(0); }
ChoicePtr BarcodeCodabarExC::BuildChoices() { return tagutil::OffOnList(1); }
ChoicePtr BarcodeCodabarStSpC::BuildChoices() { return tagutil::OffOnList(0); }

// ------------------------------------------------------------ options

ChoicePtr BarChecksumCode25C::BuildChoices() { return tagutil::OffOnList(0); }
ChoicePtr BarOutputChecksumCode25C::BuildChoices() { return tagutil::OffOnList(1); }
ChoicePtr BarOutputChecksumUpcAC::BuildChoices() { return tagutil::OffOnList(0); }
ChoicePtr BarOutputHeaderUpcAC::BuildChoices() { return tagutil::OffOnList(0); }
ChoicePtr BarOutputChecksumUpcEC::BuildChoices() { return tagutil::OffOnList(0); }
ChoicePtr BarOutputHeaderUpcEC::BuildChoices() { return tagutil::OffOnList(0); }
ChoicePtr BarChecksumCodabarC::BuildChoices() { return tagutil::OffOnList(0); }
ChoicePtr BarOutputChecksumCodabarC::BuildChoices() { return tagutil::OffOnList(1); }
ChoicePtr BarChecksumCode39C::BuildChoices() { return tagutil::OffOnList(0); }
ChoicePtr BarOutputChecksumCode39C::BuildChoices() { return tagutil::OffOnList(1); }
ChoicePtr BarOutputStSpCode39C::BuildChoices() { return tagutil::OffOnList(0); }
ChoicePtr BarCodabarMethodC::BuildChoices() {
  return std::make_unique<SDKChoiceListLongC>(std::vector<LongItem>{{0, "Modulus 16"}, {1, "7DR"}}, 0);
}
ChoicePtr BarAutoReadFrontC::BuildChoices() { return tagutil::OffOnList(1); }
ChoicePtr BarAutoReadBackC::BuildChoices() { return tagutil::OffOnList(1); }
ChoicePtr BarSearchCountC::BuildChoices() { return std::make_unique<SDKChoiceRangeC>(1, 4, 1, 4); }
ChoicePtr BarSearchAreaC::BuildChoices() { return tagutil::OffOnList(0); }
ChoicePtr BarSpaceEnableC::BuildChoices() { return tagutil::OffOnList(0); }

bool BarChecksumCode25C::IsEnabled() { return On(DriverOf(*this).Barcode25); }
// Depends on the checksum test, not directly on the symbology: Barcode25 enables
// BarChecksumCode25, and that enables the output option. The Codabar and Code 39 outputs are
// chained in the same way.
bool BarOutputChecksumCode25C::IsEnabled() { return On(DriverOf(*this).BarChecksumCode25); }
bool BarOutputChecksumUpcAC::IsEnabled() { return On(DriverOf(*this).BarcodeUpcA); }
bool BarOutputHeaderUpcAC::IsEnabled() { return On(DriverOf(*this).BarcodeUpcA); }
bool BarOutputChecksumUpcEC::IsEnabled() { return On(DriverOf(*this).BarcodeUpcE); }
bool BarOutputHeaderUpcEC::IsEnabled() { return On(DriverOf(*this).BarcodeUpcE); }
// Asks the family switch, which reads 1 for the plain code and for the variant, so the option is
// also there when 27 stands in the list without 12.
bool BarChecksumCodabarC::IsEnabled() { return On(DriverOf(*this).BarcodeCodabarEx); }
bool BarOutputChecksumCodabarC::IsEnabled() { return On(DriverOf(*this).BarChecksumCodabar); }
bool BarCodabarMethodC::IsEnabled() { return On(DriverOf(*this).BarChecksumCodabar); }
bool BarChecksumCode39C::IsEnabled() { return On(DriverOf(*this).Barcode39Ex); }
bool BarOutputChecksumCode39C::IsEnabled() { return On(DriverOf(*this).BarChecksumCode39); }
bool BarOutputStSpCode39C::IsEnabled() { return On(DriverOf(*this).Barcode39Ex); }
// The same condition as BarType.IsEnabled in the lines below, written out here.
bool BarAutoReadFrontC::IsEnabled() { return DriverOf(*this).BarcodeEnable.GetLongValue(0) == 1; }
bool BarAutoReadBackC::IsEnabled() { return DriverOf(*this).BarType.IsEnabled(); }
bool BarSearchCountC::IsEnabled() { return DriverOf(*this).BarType.IsEnabled(); }
bool BarSearchAreaC::IsEnabled() { return DriverOf(*this).BarType.IsEnabled(); }
bool BarSpaceEnableC::IsEnabled() { return DriverOf(*this).BarType.IsEnabled(); }

ChoicePtr BarAddonUpcC::BuildChoices() { return std::make_unique<SDKChoiceListLongC>(kAddonItems, 0); }
ChoicePtr BarAddonEanC::BuildChoices() { return std::make_unique<SDKChoiceListLongC>(kAddonItems, 0); }
// Asks the combined tag, so either UPC form is enough to offer the add-on setting.
bool BarAddonUpcC::IsEnabled() { return On(DriverOf(*this).BarcodeUpc); }
bool BarAddonEanC::IsEnabled() { return On(DriverOf(*this).BarcodeEan); }
void BarAddonUpcC::SetLong(int index, long v) { StoreNotifying(*this, index, v); }
void BarAddonEanC::SetLong(int index, long v) { StoreNotifying(*this, index, v); }

// ------------------------------------------------------------ search area

namespace {

bool AreaOn(SDKTagBaseC& tag) { return DriverOf(tag).BarSearchArea.GetLongValue(0) == 1; }
long PageWidthMm(SDKTagBaseC& tag) { return PageMillimetres(DriverOf(tag).PageWidthInch); }
long PageLengthMm(SDKTagBaseC& tag) { return PageMillimetres(DriverOf(tag).PageLengthInch); }

}  // namespace

ChoicePtr BarSearchXC::BuildChoices() {
  // The start stops one millimetre before the page's edge, which leaves room for an end: a width
  // of 215 gives 0 to 214. The lower bound of 0 keeps a page without a width from giving -1.
  return std::make_unique<SDKChoiceRangeC>(0, std::max(0L, PageWidthMm(*this) - 1), 1, 0);
}
ChoicePtr BarSearchYC::BuildChoices() {
  return std::make_unique<SDKChoiceRangeC>(0, std::max(0L, PageLengthMm(*this) - 1), 1, 0);
}
ChoicePtr BarSearchXEndC::BuildChoices() {
  const long w = PageWidthMm(*this);
  // The end begins one millimetre after the current start, so the area cannot be empty: with a
  // width of 215 and a start of 50 it runs from 51 to 215, with 215 as default. The range depends
  // on BarSearchX and on the page size at the time it is built.
  return std::make_unique<SDKChoiceRangeC>(DriverOf(*this).BarSearchX.GetLongValue(0) + 1, w, 1, w);
}
ChoicePtr BarSearchYEndC::BuildChoices() {
  const long l = PageLengthMm(*this);
  return std::make_unique<SDKChoiceRangeC>(DriverOf(*this).BarSearchY.GetLongValue(0) + 1, l, 1, l);
}
bool BarSearchXC::IsEnabled() { return AreaOn(*this); }
bool BarSearchYC::IsEnabled() { return AreaOn(*this); }
bool BarSearchXEndC::IsEnabled() { return AreaOn(*this); }
bool BarSearchYEndC::IsEnabled() { return AreaOn(*this); }
long BarSearchXEndC::GetDisabledLong() { return PageWidthMm(*this); }
long BarSearchYEndC::GetDisabledLong() { return PageLengthMm(*this); }

// ------------------------------------------------------------ orientations

ChoicePtr BarSearchOrientationC::BuildChoices() {
  const ModelCapabilities& caps = CapsOf(*this);
  // These are the values of one entry. Searching both ways is expressed by two entries, not by the
  // value 3, which belongs to BarSearchOrientationEx.
  if (caps.barcode0Degree && caps.barcode90Degree)
    return std::make_unique<SDKChoiceListLongC>(std::vector<long>{kOrientation0, kOrientation90},
                                                kOrientation0);
  if (caps.barcode0Degree) return std::make_unique<SDKChoiceOneLongC>(kOrientation0);
  if (caps.barcode90Degree) return std::make_unique<SDKChoiceOneLongC>(kOrientation90);
  return std::make_unique<SDKChoiceOneLongC>(0);
}

bool BarSearchOrientationC::IsEnabled() { return DriverOf(*this).BarType.IsEnabled(); }

void BarSearchOrientationC::SetDefaultValue() {
  SDKTagLongC::SetDefaultValue();
  // A model that reads both ways searches both by default.
  if (!BothOrientations(*this)) return;
  // The count is raised before the second entry is stored, and it passes through SetCount so that
  // BarOrientationCount gets the same number.
  SetCount(kMaxOrientations);
  Store(0, kOrientation0);
  Store(1, kOrientation90);
}

void BarSearchOrientationC::SetCount(int count) {
  const int before = GetCount();
  SDKTagLongC::SetCount(count);
  // Goes to the base store for the same reason as in BarTypeC::SetCount: BarOrientationCount's
  // SetLong calls this method.
  DriverOf(*this).BarOrientationCount.SDKTagLongC::SetLong(0, count);
  if (count != before) DriverOf(*this).UserPreference.ClearSelection();
}

ChoicePtr BarOrientationCountC::BuildChoices() {
  // A second entry makes sense only where the model reads both ways; otherwise the count is fixed
  // at 1.
  if (BothOrientations(*this))
    return std::make_unique<SDKChoiceRangeC>(1, kMaxOrientations, 1,
                                             CapsOf(*this).barcodeOrientationCount);
  return std::make_unique<SDKChoiceOneLongC>(1);
}

bool BarOrientationCountC::IsEnabled() { return DriverOf(*this).BarType.IsEnabled(); }

long BarOrientationCountC::GetLong(int) { return DriverOf(*this).BarSearchOrientation.GetCount(); }

void BarOrientationCountC::SetLong(int, long v) {
  if (v >= 1 && v <= kMaxOrientations) DriverOf(*this).BarSearchOrientation.SetCount(static_cast<int>(v));
}

ChoicePtr BarSearchOrientationExC::BuildChoices() {
  const ModelCapabilities& caps = CapsOf(*this);
  // A model whose default count is 2 starts with both directions; otherwise 0 degrees is
  // preferred, and 90 is the default where 0 cannot be read.
  const long def = caps.barcodeOrientationCount == 2 ? kOrientationBoth
                   : caps.barcode0Degree             ? kOrientation0
                                                     : kOrientation90;
  return std::make_unique<SDKChoiceListLongC>(
      std::vector<LongItem>{{kOrientation0, "0 degrees"},
                            {kOrientation90, "90 degrees"},
                            {kOrientationBoth, "Both~orientation"}},
      def);
}

bool BarSearchOrientationExC::IsEnabled() {
  // A model that reads one way leaves nothing to choose, and GetDisabledLong names that direction,
  // or 0 if it reads neither.
  return BothOrientations(*this) && DriverOf(*this).BarType.IsEnabled();
}

long BarSearchOrientationExC::GetDisabledLong() {
  const ModelCapabilities& caps = CapsOf(*this);
  return caps.barcode0Degree ? kOrientation0 : caps.barcode90Degree ? kOrientation90 : 0;
}

long BarSearchOrientationExC::GetLong(int) {
  SDK_DRIVERC& d = DriverOf(*this);
  const long count = d.BarOrientationCount.GetLongValue(0);
  long bits = 0;
  // Joins the entries as bits: {1, 2} gives 1 | 2 = 3, the value for both, and {2} gives 2. The
  // order of the entries does not matter, and a direction that appears twice counts once.
  for (int i = 0; i < count; ++i) {
    const long o = d.BarSearchOrientation.SDKTagLongC::GetLong(i);
    if (o == kOrientation0) bits |= 1;
    if (o == kOrientation90) bits |= 2;
  }
  return bits;
}

void BarSearchOrientationExC::SetLong(int, long v) {
  SDK_DRIVERC& d = DriverOf(*this);
  const ModelCapabilities& caps = CapsOf(*this);
  BarSearchOrientationC& o = d.BarSearchOrientation;
  // Each branch also asks the model, so a direction it cannot read, or an unknown value, matches
  // nothing and leaves the entries untouched.
  if (v == kOrientation0 && caps.barcode0Degree) {
    o.SetCount(1);
    o.SDKTagLongC::SetLong(0, kOrientation0);
  } else if (v == kOrientation90 && caps.barcode90Degree) {
    o.SetCount(1);
    o.SDKTagLongC::SetLong(0, kOrientation90);
  } else if (v == kOrientationBoth && caps.barcode0Degree && caps.barcode90Degree) {
    // The count goes first so that the second entry has its place. The result, 0 degrees and then
    // 90, is the same pair that SetDefaultValue stores.
    o.SetCount(kMaxOrientations);
    o.SDKTagLongC::SetLong(0, kOrientation0);
    o.SDKTagLongC::SetLong(1, kOrientation90);
  }
}
