// Document place, scanning side and read-side tags.
#include "tags/DocumentPlaceTags.h"

#include <memory>
#include <vector>

#include "core/DriverMembers.h"
#include "core/SDK_DRIVERC.h"
#include "core/TraceLog.h"
#include "kit/rat.h"

namespace {

// Feed capability bits beyond the sources: the back side first, and the
// back side alone.
constexpr long kBackFirst = 0x100, kBackAlone = 0x200;
// The panel's document-feed item: place, side, blank skip and scan mode.
constexpr uint16_t kDocumentPlacePanelDocumentFeed = 2122;
// Passed with the item number on each direct send from this file; the tags that report through
// NotifyChanged or RestoreNotifying pass the item number alone.
constexpr int kDocumentPlacePanelValueChanged = 23;

// Document places and ScanType values.
constexpr long kPlaceAuto = 0, kPlaceFlatbed = 1, kPlaceFeeder = 2;
constexpr long kScanAuto = 0, kScanFlatbed = 2, kScanFeeder = 3, kScanDuplex = 4;
// Upper end of the feeder range in UpdateDocumentSource, so scan types 3 to 6 all count as feeder
// scans.
constexpr long kScanLastFeeder = 6;

// Read-page and scan-side values and bits.
constexpr long kReadBackFirst = 0x01, kReadBothSides = 0x02, kReadBlankSkip = 0x04;
// These two lie above the three low bits, so one value can carry a source together with side order
// and blank skip: 36 is automatic source with blank skip, 33 automatic source with the back first.
constexpr long kReadFlatbed = 16, kReadAuto = 32;
// ScanSideC's own numbering. It borrows 16 and 32 from the read-page values for flatbed and
// automatic, so no side value may take those numbers.
constexpr long kSideSimplex = 0, kSideDuplex = 2, kSideSkipSimplex = 4, kSideSkipDuplex = 6,
               kSideFolio = 8;

// TwainScanModeEx values.
constexpr long kModeStandard = 0, kModeScanAhead = 1, kModeSinglePage = 2;

struct Sources {
  long word;
  bool feeder, flatbed;
  bool Both() const { return feeder && flatbed; }
  // Tests bit 0x80 of the capability word alone and does not look at feeder, so callers that need
  // a feeder check it separately.
  bool Duplex() const { return (word & 0x80) != 0; }
};

// Gathers the word and both source flags in one call. The check argument goes straight to
// GetFeedCapabilities; in this file DocumentPlaceC's choices and TagReadPageC pass true, the other
// callers false.
Sources SourcesOf(SDK_DRIVERC& driver, bool check) {
  Sources s{0, false, false};
  s.word = driver.GetFeedCapabilities(&s.feeder, &s.flatbed, check);
  return s;
}

void SendToPanel(SDK_DRIVERC& driver) {
  driver.SendSettingsToPanel(kDocumentPlacePanelDocumentFeed, kDocumentPlacePanelValueChanged);
}

// The member block's document source follows the scan type: flatbed 1,
// any feeder scan 2, automatic or unknown 0.
void UpdateDocumentSource(SDK_DRIVERC& driver) {
  // Scan type 2 gives source 1 and type 4 gives source 2, while 0, 1 or 7 leave 0. The type is
  // read here, so this has to run after the change that may alter it.
  const long type = driver.ScanType.GetLongValue(0);
  long source = 0;
  if (type == kScanFlatbed) source = 1;
  else if (type >= kScanFeeder && type <= kScanLastFeeder) source = 2;
  driver.Members()->m_nDocumentSource = source;
}

// A change of the place can change the resolutions offered: when the
// resolution now reads differently, it is set again so that the tags that
// follow it see the value it reads.
class ResolutionGuard {
 public:
  // Takes the resolution as it reads now, so the guard must be built before the place is stored;
  // built later, it would compare the new reading with itself.
  explicit ResolutionGuard(SDK_DRIVERC& driver)
      : m_driver(driver), m_before(driver.XResolution.GetRatValue(0)) {}
  // There is no destructor doing this: a caller that leaves without calling Reapply leaves the
  // following tags unset.
  void Reapply() {
    const SDKRatC now = m_driver.XResolution.GetRatValue(0);
    if (!(now == m_before)) m_driver.XResolution.SetRatValue(0, now);
  }

 private:
  SDK_DRIVERC& m_driver;
  SDKRatC m_before;
};

// Any nonzero TagBlankSkip value counts as on.
bool BlankSkip(SDK_DRIVERC& driver, int index) {
  return driver.TagBlankSkip.GetLongValue(index) != 0;
}

}  // namespace

ChoicePtr DocumentPlaceC::BuildChoices() {
  const Sources sources = SourcesOf(DriverOf(*this), true);
  // Auto is offered on every model, even one with a single source or none; the two real places
  // depend on the capability flags.
  std::vector<LongItem> items{{kPlaceAuto, "Auto"}};
  if (sources.flatbed) items.push_back({kPlaceFlatbed, "Flatbed"});
  if (sources.feeder) items.push_back({kPlaceFeeder, "Feeder"});
  return tagutil::ItemList(items);
}

void DocumentPlaceC::SetLong(int index, long v) {
  SDK_DRIVERC& driver = DriverOf(*this);
  // The stored value is taken through the base class before the write, as it decides below whether
  // the panel's document-feed item is reported as changed.
  const long before = SDKTagLongC::GetLong(index);
  ResolutionGuard resolution(driver);
  SDKTagLongC::SetLong(index, v);
  // Runs even when the place is unchanged, so setting the same place again still brings the
  // document source back in line with the scan type.
  UpdateDocumentSource(driver);
  if (v != before) tagutil::NotifyChanged(*this, {kDocumentPlacePanelDocumentFeed});
  // Comes last, once the new place is stored and the document source is settled, so the resolution
  // is read under the final state.
  resolution.Reapply();
}

void DocumentPlaceC::RestoreValue() {
  SDK_DRIVERC& driver = DriverOf(*this);
  const long before = GetLongValue(0);
  ResolutionGuard resolution(driver);
  SDKTagLongC::RestoreValue();
  // Unlike SetLong, a restore that leaves the value alone skips both the document source and the
  // notification; the resolution is checked either way.
  if (GetLongValue(0) != before) {
    UpdateDocumentSource(driver);
    tagutil::NotifyChanged(*this, {kDocumentPlacePanelDocumentFeed});
  }
  resolution.Reapply();
}

ChoicePtr TwainScanTypeAutoC::BuildChoices() {
  if (SourcesOf(DriverOf(*this), false).Both()) return tagutil::ItemList({{0}, {1}});
  return tagutil::ItemList({{0}});
}

long TwainScanTypeAutoC::GetLong(int) {
  SDK_DRIVERC& driver = DriverOf(*this);
  // With one source there is nothing to choose automatically, so this reads 0 even while
  // DocumentPlace holds Auto, which matches the single choice offered.
  if (!SourcesOf(driver, false).Both()) return 0;
  return driver.DocumentPlace.GetLongValue(0) == kPlaceAuto ? 1 : 0;
}

void TwainScanTypeAutoC::SetLong(int, long v) {
  SDK_DRIVERC& driver = DriverOf(*this);
  // Setting 1 selects Auto. Setting 0 moves the place to the feeder only when it is Auto now, so a
  // flatbed already chosen stays chosen. Other values change nothing.
  if (v == 1) driver.DocumentPlace.SetLongValue(0, kPlaceAuto);
  else if (v == 0 && driver.DocumentPlace.GetLongValue(0) == kPlaceAuto)
    driver.DocumentPlace.SetLongValue(0, kPlaceFeeder);
}

ChoicePtr TwainDocumentPlaceC::BuildChoices() {
  const Sources sources = SourcesOf(DriverOf(*this), false);
  if (sources.Both()) return tagutil::ItemList({{0}, {1}, {2}});
  if (sources.flatbed) return tagutil::ItemList({{1}});
  if (sources.feeder) return tagutil::ItemList({{2}});
  return tagutil::ItemList({{0}});
}

// An explicit place is returned as it is. Auto is resolved by the model's sources: a feeder-only
// model reads 2, a flatbed-only model reads 1, and a model with both keeps 0.
long TwainDocumentPlaceC::GetLong(int) {
  SDK_DRIVERC& driver = DriverOf(*this);
  const long place = driver.DocumentPlace.GetLongValue(0);
  if (place != kPlaceAuto) return place;
  const Sources sources = SourcesOf(driver, false);
  if (!sources.flatbed) return kPlaceFeeder;
  if (!sources.feeder) return kPlaceFlatbed;
  return kPlaceAuto;
}

// Nothing is stored in this tag; DocumentPlace receives the value and runs its own notifications
// and resolution check.
void TwainDocumentPlaceC::SetLong(int, long v) { DriverOf(*this).DocumentPlace.SetLongValue(0, v); }

ChoicePtr ScanningSideC::BuildChoices() {
  SDK_DRIVERC& driver = DriverOf(*this);
  std::vector<LongItem> items{{0, "Simplex"}};
  // Duplex needs both the capability bit and the place set to the feeder itself; under Auto or
  // Flatbed the list holds Simplex alone.
  if (SourcesOf(driver, false).Duplex() && driver.DocumentPlace.GetLongValue(0) == kPlaceFeeder)
    items.push_back({1, "Duplex"});
  return tagutil::ItemList(items);
}

// A model with both sources must have the feeder selected, whereas a feeder-only model has the tag
// enabled whatever the place reads.
bool ScanningSideC::IsEnabled() {
  SDK_DRIVERC& driver = DriverOf(*this);
  const Sources sources = SourcesOf(driver, false);
  if (!sources.feeder) return false;
  return !sources.flatbed || driver.DocumentPlace.GetLongValue(0) == kPlaceFeeder;
}

void ScanningSideC::SetLong(int index, long v) {
  const long before = SDKTagLongC::GetLong(index);
  SDKTagLongC::SetLong(index, v);
  // Setting the value already stored ends here, before the document source is touched or anything
  // is notified.
  if (v == before) return;
  UpdateDocumentSource(DriverOf(*this));
  tagutil::NotifyChanged(*this, {kDocumentPlacePanelDocumentFeed});
}

void ScanningSideC::RestoreValue() {
  const long before = GetLongValue(0);
  SDKTagLongC::RestoreValue();
  if (GetLongValue(0) == before) return;
  UpdateDocumentSource(DriverOf(*this));
  tagutil::NotifyChanged(*this, {kDocumentPlacePanelDocumentFeed});
}

ChoicePtr ScanAheadExC::BuildChoices() {
  // The choice set is built around ScanAhead's value at this moment, which becomes its default.
  return std::make_unique<SDKChoiceAnyLongC>(DriverOf(*this).ScanAhead.GetLongValue(0));
}

long ScanAheadExC::GetLong(int) { return DriverOf(*this).ScanAhead.GetLongValue(0); }

ChoicePtr ReverseScanTypeC::BuildChoices() {
  // Reversing the sides needs a device that reads both, so simplex models are offered 0 alone.
  if (SourcesOf(DriverOf(*this), false).Duplex()) return tagutil::ItemList({{0}, {1}});
  return tagutil::ItemList({{0}});
}

bool ReverseScanTypeC::IsEnabled() {
  SDK_DRIVERC& driver = DriverOf(*this);
  // The model must allow it and TagSpreadSize must be 0, so folio scanning disables side reversal.
  return MembersOf(*this).m_Caps.reverseScanAllowed && driver.TagSpreadSize.GetLongValue(0) == 0;
}

void ReverseScanTypeC::SetLong(int index, long v) {
  const long before = SDKTagLongC::GetLong(index);
  SDKTagLongC::SetLong(index, v);
  if (v != before) tagutil::NotifyChanged(*this, {kDocumentPlacePanelDocumentFeed});
}

void ReverseScanTypeC::RestoreValue() {
  // The base restore is handed over as a function, so that the helper can run it and report the
  // panel item.
  tagutil::RestoreNotifying(*this, [this] { SDKTagLongC::RestoreValue(); },
                            {kDocumentPlacePanelDocumentFeed});
}

// Each number is a sum of the read-page bits: 7 is back first (1), both sides (2) and blank skip
// (4). The blank-skip entries appear only while TagBlankSkip is enabled, the back-first and
// back-alone ones only on duplex models whose capability word has the matching bit.
ChoicePtr TagReadPageC::BuildChoices() {
  SDK_DRIVERC& driver = DriverOf(*this);
  const Sources sources = SourcesOf(driver, true);
  const bool skip = driver.TagBlankSkip.IsEnabled();
  std::vector<LongItem> items;
  if (sources.flatbed) {
    if (sources.feeder) {
      items.push_back({kReadAuto, "Auto"});
      if (sources.Duplex() && (sources.word & kBackAlone)) items.push_back({33, "unknown"});
    }
    items.push_back({kReadFlatbed, "Flatbed"});
  }
  if (sources.feeder) {
    items.push_back({0, "Front"});
    if (sources.Duplex()) {
      items.push_back({2, "Duplex(Front-Back)"});
      if (skip) items.push_back({6, "BlankSkip(Front-Back)"});
      if (sources.word & kBackFirst) {
        items.push_back({3, "Duplex(Back-Front)"});
        if (skip) items.push_back({7, "BlankSkip(Back-Front)"});
      }
      if (sources.word & kBackAlone) items.push_back({1, "Back"});
    } else if (skip) {
      items.push_back({4, "BlankSkip(Front Only)"});
    }
  }
  // With neither source reported, Front is still offered so that the list is never empty.
  if (items.empty()) items.push_back({0, "Front"});
  return tagutil::ItemList(items);
}

bool TagReadPageC::IsEnabled() { return DriverOf(*this).TwainScanMode.GetLongValue(0) == 0; }

// While page-by-page scanning disables the tag, only the side order survives: 1 when the scan is
// reversed, otherwise 0.
long TagReadPageC::GetDisabledLong() {
  return DriverOf(*this).ReverseScanType.GetLongValue(0) != 0 ? kReadBackFirst : 0;
}

// Composes the value from ScanType, TagBlankSkip and ReverseScanType; no value of its own is read.
// SetLong takes the same bits apart.
long TagReadPageC::GetLong(int index) {
  SDK_DRIVERC& driver = DriverOf(*this);
  const Sources sources = SourcesOf(driver, true);
  const bool skip = BlankSkip(driver, index);
  long v = 0;
  switch (driver.ScanType.GetLongValue(0)) {
    case kScanAuto:
      if (sources.Both()) v = kReadAuto | (skip ? kReadBlankSkip : 0);
      else v = skip ? kReadBothSides | kReadBlankSkip : 0;
      break;
    case kScanFlatbed: v = kReadFlatbed; break;
    // The duplex scan type ignores blank skip here. Blank skip over both sides is held as the
    // feeder type with TagBlankSkip on, and the default case reads that as 6 on a duplex model.
    case kScanDuplex: v = kReadBothSides; break;
    default:
      if (skip) v = kReadBlankSkip | (sources.Duplex() ? kReadBothSides : 0);
      break;
  }
  // Bit 0 is clear in every value built above, so adding is the same as setting it: 2 becomes 3,
  // and 16 becomes 17.
  if (driver.ReverseScanType.GetLongValue(index) != 0) v += kReadBackFirst;
  return v;
}

// Splits the flags over three tags. Flags 3 give reverse 1, scan type 4 and blank skip 0; flags 7
// give reverse 1, scan type 3 and blank skip 1, because the duplex type is taken only without
// blank skip.
void TagReadPageC::SetLong(int index, long flags) {
  SDK_DRIVERC& driver = DriverOf(*this);
  const long before = GetLong(index);
  driver.ReverseScanType.SetLongValue(index, flags & kReadBackFirst);
  long type = kScanFeeder;
  // The automatic bit is tested first and wins over the flatbed bit; a value with neither falls
  // back to the feeder.
  if (flags & kReadAuto) type = kScanAuto;
  else if (flags & kReadFlatbed) type = kScanFlatbed;
  else if ((flags & kReadBothSides) && !(flags & kReadBlankSkip)) type = kScanDuplex;
  driver.ScanType.SetLongValue(0, type);
  driver.TagBlankSkip.SetLongValue(index, (flags & kReadBlankSkip) ? 1 : 0);
  // Compares the composed value after all three tags are written, so the panel gets one send for
  // the whole change and none when nothing differs.
  if (GetLong(index) != before) SendToPanel(driver);
}

ChoicePtr ScanSideC::BuildChoices() {
  SDK_DRIVERC& driver = DriverOf(*this);
  const Sources sources = SourcesOf(driver, false);
  const bool skip = MembersOf(*this).m_Caps.blankSkipSupported;
  std::vector<LongItem> items;
  if (sources.flatbed) {
    if (sources.feeder) items.push_back({kReadAuto, "Auto"});
    items.push_back({kReadFlatbed, "Flatbed"});
  }
  if (sources.feeder) {
    items.push_back({kSideSimplex, sources.Duplex() ? "Simplex" : "Feeder"});
    // In page-by-page mode the feeder keeps its one-side entry alone; duplex, blank skip and folio
    // are left out.
    if (driver.TwainScanMode.GetLongValue(0) == 0) {
      if (sources.Duplex()) {
        items.push_back({kSideDuplex, "Duplex"});
        if (skip) items.push_back({kSideSkipDuplex, "Skip blank page"});
        if (driver.TagSpreadSize.IsEnabled()) items.push_back({kSideFolio, "Folio"});
      } else if (skip) {
        items.push_back({kSideSkipSimplex, "Skip blank page"});
      }
    }
  }
  if (items.empty()) items.push_back({kSideSimplex, "Feeder"});
  return tagutil::ItemList(items);
}

bool ScanSideC::IsEnabled() {
  SDK_DRIVERC& driver = DriverOf(*this);
  // With both sources the tag stays enabled in page-by-page mode too, since the choices then still
  // hold automatic, flatbed and one-side feeder scanning.
  return SourcesOf(driver, false).Both() || driver.TwainScanMode.GetLongValue(0) == 0;
}

long ScanSideC::GetDisabledLong() {
  SDK_DRIVERC& driver = DriverOf(*this);
  if (driver.TagSpreadSize.GetLongValue(0) != 0) return kSideFolio;
  const Sources sources = SourcesOf(driver, false);
  if (sources.Both()) return kReadAuto;
  return sources.flatbed ? kReadFlatbed : kSideSimplex;
}

long ScanSideC::GetLong(int index) {
  SDK_DRIVERC& driver = DriverOf(*this);
  // Must be tested first: folio is stored with the feeder scan type, so the tests below would read
  // it as simplex.
  if (driver.TagSpreadSize.GetLongValue(index) != 0) return kSideFolio;
  const Sources sources = SourcesOf(driver, false);
  const long type = driver.ScanType.GetLongValue(0);
  // An automatic type on a model lacking one of the sources falls through to the blank-skip test
  // and reads as a feeder value.
  if (type == kScanAuto && sources.Both()) return kReadAuto;
  if (type == kScanFlatbed) return kReadFlatbed;
  if (type == kScanDuplex) return kSideDuplex;
  if (!BlankSkip(driver, index)) return kSideSimplex;
  return sources.Duplex() ? kSideSkipDuplex : kSideSkipSimplex;
}

// Translates one side value into ScanType, TagSpreadSize and TagBlankSkip. Value 6 gives type 3,
// spread 0 and skip 1; value 8 gives type 3, spread 1 and skip 0. Both skip values store the same
// state, so which of 4 or 6 is read back depends on the duplex bit.
void ScanSideC::SetLong(int index, long v) {
  SDK_DRIVERC& driver = DriverOf(*this);
  const long before = GetLong(index);
  long type = 0, spread = 0, skip = 0;
  switch (v) {
    case kSideSimplex: type = kScanFeeder; break;
    case kSideDuplex: type = kScanDuplex; break;
    case kSideSkipSimplex:
    case kSideSkipDuplex: type = kScanFeeder, skip = 1; break;
    case kSideFolio: type = kScanFeeder, spread = 1; break;
    case kReadFlatbed: type = kScanFlatbed; break;
    case kReadAuto: type = kScanAuto; break;
    default:
      // An unknown value writes none of the three tags and sends nothing to the panel, but the
      // scan-side mode is still asked for.
      driver.GetScanSideMode(true);
      return;
  }
  driver.ScanType.SetLongValue(0, type);
  // Folio turns blank skip off before spread goes on; every other value
  // turns spread off first.
  if (v == kSideFolio) {
    driver.TagBlankSkip.SetLongValue(index, skip);
    driver.TagSpreadSize.SetLongValue(index, spread);
  } else {
    driver.TagSpreadSize.SetLongValue(index, spread);
    driver.TagBlankSkip.SetLongValue(index, skip);
  }
  if (GetLong(index) != before) SendToPanel(driver);
  // Called after the three tags hold their new values, whether or not the combined value changed.
  driver.GetScanSideMode(true);
}

void ScanSideC::RestoreValue() {
  SDK_DRIVERC& driver = DriverOf(*this);
  const long before = GetLongValue(0);
  SDKTagLongC::RestoreValue();
  if (GetLongValue(0) != before) SendToPanel(driver);
}

ChoicePtr TwainScanModeExC::BuildChoices() {
  // Scan Ahead is left out for the flatbed.
  if (DriverOf(*this).ScanType.GetLongValue(0) == kScanFlatbed)
    return tagutil::ItemList({{kModeStandard, "Standard"}, {kModeSinglePage, "Scan Single Page"}});
  return tagutil::ItemList({{kModeStandard, "Standard"},
                            {kModeScanAhead, "Scan Ahead"},
                            {kModeSinglePage, "Scan Single Page"}});
}

// Off for ISIS clients, and off for a flatbed scan unless ManualFeedEx is nonzero.
bool TwainScanModeExC::IsEnabled() {
  SDK_DRIVERC& driver = DriverOf(*this);
  if (driver.IsIsisClient()) return false;
  return !(driver.ScanType.GetLongValue(0) == kScanFlatbed &&
           driver.ManualFeedEx.GetLongValue(0) == 0);
}

long TwainScanModeExC::GetDisabledLong() {
  SDK_DRIVERC& driver = DriverOf(*this);
  // Asks for TwainScanMode's disabled value rather than its current one, and lets single-page
  // scanning win over scan ahead.
  if (driver.TwainScanMode.GetDisabledLong() == 1) return kModeSinglePage;
  return driver.ScanAhead.GetLongValue(0) != 0 ? kModeScanAhead : kModeStandard;
}

long TwainScanModeExC::GetLong(int) {
  SDK_DRIVERC& driver = DriverOf(*this);
  const long pageMode = driver.TwainScanMode.GetLongValue(0);
  // A nonzero page mode decides alone: 1 reads as single page, any other as standard, and
  // ScanAhead is not looked at.
  if (pageMode != 0) return pageMode == 1 ? kModeSinglePage : kModeStandard;
  return driver.ScanAhead.GetLongValue(0) == 1 ? kModeScanAhead : kModeStandard;
}

void TwainScanModeExC::SetLong(int index, long v) {
  SDK_DRIVERC& driver = DriverOf(*this);
  const long before = GetLong(index);
  SDKTagLongC::SetLong(index, v);
  // The two tags are exclusive: value 1 sets ScanAhead 1 and TwainScanMode 0, value 2 the reverse,
  // value 0 clears both. Any other value is kept in this tag's own entry and leaves them alone.
  if (v == kModeStandard || v == kModeScanAhead || v == kModeSinglePage) {
    driver.ScanAhead.SetLongValue(0, v == kModeScanAhead ? 1 : 0);
    driver.TwainScanMode.SetLongValue(0, v == kModeSinglePage ? 1 : 0);
  }
  if (GetLong(index) != before) driver.UserPreference.ClearSelection();
  // Sent on every set, changed or not, while the user's preference selection is cleared only on a
  // real change.
  SendToPanel(driver);
}

void TwainScanModeExC::RestoreValue() {
  tagutil::RestoreNotifying(*this, [this] { SDKTagLongC::RestoreValue(); },
                            {kDocumentPlacePanelDocumentFeed});
}

// The kit's choice sets carry one default, so the entry holds one value.
void TwainScanModeExC::SetDefaultValue() {
  ChoicePtr choices = GetChoices();
  SetCount(1);
  SetLongValue(0, choices->DefaultLong());
}

ChoicePtr FrontBackC::BuildChoices() { return tagutil::ItemList({{0}, {1}}); }

// Writes both side-order bytes and stores nothing in the tag. Outside scanning, the next GetLong
// derives them again from ReverseScanType and TagReadPage.
void FrontBackC::SetLong(int, long v) {
  DriverMembersC& m = MembersOf(*this);
  m.m_bFrontFirst = v != 0 ? 1 : 0;
  m.m_bTov_Front = m.m_bFrontFirst;
}

// A get with side effects: it updates m_bFrontFirst, m_bSecondSide and m_bTov_Front before
// returning the last. With sides reversed and a duplex read page of 3, m_bFrontFirst is 0, so 0 is
// returned and the second side is on unless the place is the flatbed.
long FrontBackC::GetLong(int index) {
  SDK_DRIVERC& driver = DriverOf(*this);
  DriverMembersC& m = MembersOf(*this);
  // While a sheet is being scanned the side order stays as it was set.
  if (!m.m_ScannerState[0]) m.m_bFrontFirst = driver.ReverseScanType.GetLongValue(0) == 0 ? 1 : 0;
  const long readPage = driver.TagReadPage.GetLongValue(index);
  const bool notFlatbed = driver.DocumentPlace.GetLongValue(0) != kPlaceFlatbed;
  switch (readPage) {
    case 0:
    case 1:
    case 4:
    case 5: {
      // One side is delivered; the other is still read when folio scanning
      // joins it to the page, or when hole deletion compares the two sides
      // (not while the page is checked for blanks).
      bool second = false;
      if (driver.TagSpreadSize.GetLongValue(0) != 0) {
        second = notFlatbed;
      } else if (driver.TagDeleteHole.GetLongValue(0) != 0) {
        second = !driver.IsBlankSkipOn(1);
      }
      m.m_bSecondSide = second ? 1 : 0;
      // Even values 0 and 4 deliver the front; 1 and 5 carry the back-first bit and deliver the
      // back.
      m.m_bTov_Front = (readPage == 0 || readPage == 4) ? 1 : 0;
      break;
    }
    case 2:
    case 3:
    case 6:
    case 7:
      m.m_bSecondSide = notFlatbed ? 1 : 0;
      m.m_bTov_Front = m.m_bFrontFirst;
      break;
    default:
      // Flatbed and automatic values such as 16, 32 or 33 mean one front side, whatever their
      // back-first bit. A negative value would leave the bytes as they were.
      if (readPage > 7) {
        m.m_bSecondSide = 0;
        m.m_bTov_Front = 1;
      }
      break;
  }
  TraceFormat("FrontBackC::GetLong  m_bTov_Front is set to %d", m.m_bTov_Front);
  return m.m_bTov_Front;
}
