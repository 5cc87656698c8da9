// Configuration, scan control and window tags.
#include "tags/ConfigurationTags.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "core/DriverMembers.h"
#include "core/DriverStrings.h"
#include "core/PixProfile.h"
#include "core/SettingMethods.h"
#include "core/SDK_DRIVERC.h"
#include "core/TraceLog.h"
#include "kit/driverbase.h"
#include "kit/translate.h"
#include "tags/ResolutionGeometryTags.h"

namespace {

constexpr int32_t kModelMaxPages = 11101, kModelManualFeedTimeout = 11104;
constexpr long kDefaultMaxPages = 500;
// The driver's section of the settings file: the module's base name.
constexpr const char* kDriverSection = "VX2200A";
constexpr uint16_t kConfigurationPanelDocumentFeed = 2122;

long MaxPages(const SDKTagBaseC& tag) {
  return tag.Driver()->GetModelLong(kModelMaxPages, kDefaultMaxPages);
}

// A manual-feed time-out needs both feed capability flags.
bool HasManualFeedTimeout(const SDKTagBaseC& tag) {
  constexpr long kFlags = 0x1000 | 0x10000;
  return (tagutil::ModelFeedSources(tag).word & kFlags) == kFlags;
}

// The steps of the current page: the low ten bits of the scan hooks'
// state.
constexpr uint32_t kPageSteps = 0x3FF;

// A manual-feed scan waits between its pages: the page loop runs on the
// scan thread with no step of a page under way, and manual feeding is
// chosen. The document place then stays the feeder's.
bool ManualFeedScanState(SDK_DRIVERC& driver) {
  const DriverMembersC& m = *driver.Members();
  return m.InScanPages.load() != 0 && (m.m_ScanHooks.Bits() & kPageSteps) == 0 &&
         driver.IsScanThread() && driver.ManualFeedEx.GetLongValue(0) != 0;
}

}  // namespace

ChoicePtr ConfigurationsC::BuildChoices() {
  return std::make_unique<SDKChoiceListAsciiC>(std::vector<std::string>{"Select Device"},
                                               "Select Device");
}

void Config_1C::ResolveIndexTags() {
  SDKTagAsciiC::ResolveIndexTags();
  InvalidateDeviceList();
}

void Config_1C::SetDefault() {
  char model[256] = {}, connection[256] = {};
  PixProfile().GetProfileString(kDriverSection, "Model", "", model, sizeof model);
  PixProfile().GetProfileString(kDriverSection, "Connection", "", connection, sizeof connection);
  SetAscii(std::string(model) + " on " + connection);
}

void Config_1C::SetAscii(const std::string& text) {
  SDKTagAsciiC::SetAscii(text);
  if (text == kit::TranslateText("No Devices Found"))
    PixProfile().WriteProfileString(kDriverSection, "Connection", "");
  // The last " on " that ends before the text's last character separates
  // the model from its connection.
  static constexpr char kOn[] = " on ";
  constexpr size_t kOnLength = sizeof kOn - 1;
  if (text.size() <= kOnLength) return;
  const size_t at = text.rfind(kOn, text.size() - 1 - kOnLength);
  if (at == std::string::npos) return;
  PixProfile().WriteProfileString(kDriverSection, "Model", text.substr(0, at).c_str());
  PixProfile().WriteProfileString(kDriverSection, "Connection",
                                  text.substr(at + kOnLength).c_str());
}

void Config_1C::SearchDevices() {
  const std::optional<std::string> model = LoadDriverText(kDriverTextModelName);
  m_nConfigCount = 0;
  for (const std::string& connection : DriverOf(*this).SearchScannerConnections()) {
    if (m_nConfigCount == kListEntries) break;
    m_szConfig[m_nConfigCount++] = model.value_or("") + " on " + connection;
  }
  if (m_nConfigCount == 0) m_szConfig[m_nConfigCount++] = kit::TranslateText("No Devices Found");
}

std::vector<std::string> Config_1C::DeviceList(int which) {
  if (!m_bListValid[which]) {
    SearchDevices();
    m_bListValid[which] = true;
  }
  return {m_szConfig.begin(), m_szConfig.begin() + static_cast<long>(m_nConfigCount)};
}

ChoicePtr RescanC::BuildChoices() { return std::make_unique<SDKChoiceRangeC>(0, 1, 1, 0); }

// A driver that runs on a terminal server names a tag "NotUsingCitrix"; 0
// there means the device search is not to be repeated. This driver has
// no such tag.
bool RescanC::IsEnabled() {
  SDKTagBaseC* citrix = Driver()->FindTagByName("NotUsingCitrix");
  return !citrix || citrix->GetLongValue(0) != 0;
}

void RescanC::SetLong(int, long v) {
  if (v != 1) return;
  Config_1C& config = DriverOf(*this).Config_1;
  config.SearchDevices();
  config.InvalidateDeviceList();
}

std::string DefaultPageSizeC::GetDisabledAscii() {
  const int language = kit::CurrentLanguage();
  return language == 1033 || language == 4105 ? "Letter - 8.5 x 11 in" : "A4 - 210 x 297 mm";
}

bool DefaultPageSizeC::IsEnabled() { return MembersOf(*this).m_nPageSizeLock == 0; }

ChoicePtr DefaultPageSizeC::BuildChoices() {
  if (!Driver()->Started()) {
    char name[256] = {};
    PixProfile().GetProfileString(kDriverSection, "DefaultPageSize", GetDisabledAscii().c_str(),
                                  name, sizeof name);
    return std::make_unique<SDKChoiceListAsciiC>(std::vector<std::string>{name}, name);
  }
  if (!m_bListBuilt) {
    m_bListBuilt = true;
    for (const PageSizeEntry& entry : DriverOf(*this).PageSize.Entries()) {
      if (entry.rotated) continue;
      m_names.push_back(entry.name);
      m_custom.push_back(entry.custom ? 1 : 0);
    }
  }
  if (m_names.empty()) {
    const std::string name = GetDisabledAscii();
    return std::make_unique<SDKChoiceListAsciiC>(std::vector<std::string>{name}, name);
  }
  const std::string current = GetAscii();
  const bool listed = std::find(m_names.begin(), m_names.end(), current) != m_names.end();
  return std::make_unique<SDKChoiceListAsciiC>(m_names, listed ? current : m_names.front());
}

void DefaultPageSizeC::SetAscii(const std::string& text) {
  const std::string name = text.empty() ? "Letter - 8.5 x 11 in" : text;
  PixProfile().WriteProfileString(kDriverSection, "DefaultPageSize", name.c_str());
  SDKTagAsciiC::SetAscii(name);
}

// A size the user named keeps its name as typed.
std::string DefaultPageSizeC::ChoiceToText(int n, long mask) {
  if (mask) return SDKTagAsciiC::ChoiceToText(n, mask);
  const std::string name = GetChoices()->GetAscii(static_cast<uint32_t>(n));
  return GetEntryFlag(n) ? name : kit::TranslateText(name);
}

uint8_t DefaultPageSizeC::GetEntryFlag(int index) const {
  return index >= 0 && static_cast<size_t>(index) < m_custom.size() ? m_custom[index] : 0;
}

// The kit's feeder word, built from the model's feed capabilities.
ChoicePtr FeederC::BuildChoices() {
  constexpr long kBit10 = 0x400, kBit11 = 0x800, kBit12 = 0x1000;
  // A driver that refuses the feeder drops every feeding bit (2 to 16).
  constexpr long kFeedingBits = 0x1FFFC;
  long word = tagutil::ModelFeedSources(*this).word;
  if (!DriverOf(*this).AllowsFeeder()) word &= ~kFeedingBits;
  constexpr long kFlatbed = 0x1, kFeeder = 0x4;
  const bool feeder = (word & kFeeder) != 0;
  long v = (feeder ? 1 : 0) + ((word & kFlatbed) ? 2 : 0);
  if (word & kBit12) v += 4;
  const bool bit10 = (word & kBit10) != 0, bit11 = (word & kBit11) != 0;
  if (feeder && (!bit10 || bit11)) v += 0x200000;
  return std::make_unique<SDKChoiceOneLongC>(v);
}

namespace {

// A batch (not page-by-page) scan: always for an ISIS client.
bool BatchScanMode(SDK_DRIVERC& driver) {
  return driver.IsIsisClient() || driver.TwainScanMode.GetLongValue(0) == 0;
}

}  // namespace

bool ScanTypeC::IsEnabled() {
  SDK_DRIVERC& driver = DriverOf(*this);
  bool feeder = false, flatbed = false;
  driver.GetFeedCapabilities(&feeder, &flatbed, false);
  return (feeder && flatbed) || BatchScanMode(driver);
}

ChoicePtr ScanTypeC::BuildChoices() {
  SDK_DRIVERC& driver = DriverOf(*this);
  bool feeder = false, flatbed = false;
  const long word = driver.GetFeedCapabilities(&feeder, &flatbed, false);
  constexpr long kDuplex = 0x80;
  std::vector<LongItem> items{{0, "Automatic"}};
  if (flatbed) items.push_back({2, "Flatbed"});
  if (feeder) {
    items.push_back({3, "Feeder"});
    if ((word & kDuplex) && BatchScanMode(driver)) items.push_back({4, "Duplex"});
  }
  return tagutil::ItemList(items);
}

std::string ScanTypeC::ChoiceToText(int n, long mask) {
  if (mask) return SDKTagLongC::ChoiceToText(n, mask);
  return tagutil::ChoiceText(*this, n,
                             {{0, "Automatic"},
                              {1, "Transparency"},
                              {2, "Flatbed"},
                              {3, "Feeder"},
                              {4, "Duplex"},
                              {5, "Back then Front"},
                              {6, "Back Only"}},
                             "Bad ScanType Choice");
}

void ScanTypeC::SetLong(int index, long v) {
  TraceFormat("ScanType.SetLong(%d)", static_cast<int>(v));
  SDK_DRIVERC& driver = DriverOf(*this);
  const long before = GetLongValue(0);
  switch (v) {
    case 0:
      driver.ScanningSide.SetLongValue(0, 0);
      driver.DocumentPlace.SetLongValue(0, 0);
      break;
    case 2:
      driver.ScanningSide.SetLongValue(0, 0);
      driver.DocumentPlace.SetLongValue(0, 1);
      break;
    case 3:
      if (ManualFeedScanState(driver)) break;
      driver.DocumentPlace.SetLongValue(0, 2);
      if (driver.ScanningSide.GetLongValue(0) == 1) driver.ScanningSide.SetLongValue(0, 0);
      break;
    case 4:
      driver.DocumentPlace.SetLongValue(0, 2);
      driver.ScanningSide.SetLongValue(0, 1);
      break;
    default: break;
  }
  const long after = GetLongValue(0);
  if (after != before) tagutil::NotifyChanged(*this, {kConfigurationPanelDocumentFeed});
  SDKTagLongC::SetLong(index, after);
}

long ScanTypeC::GetLong(int) {
  SDK_DRIVERC& driver = DriverOf(*this);
  switch (const long place = driver.DocumentPlace.GetLongValue(0)) {
    case 0:
    case 1: return ManualFeedScanState(driver) ? 3 : place == 0 ? 0 : 2;
    case 2: {
      if (driver.ScanningSide.GetLongValue(0) != 1) return 3;
      // A scan that drops blank pages reads both sides of each sheet one
      // after the other, as pages of the front's windows: asked for both
      // sides with the skip on, the scan reads them so, or it would deliver
      // every blank side. (The skip's stored value: its availability asks
      // this tag.)
      const bool scanning = driver.IsScanThread() && driver.UsesScanBank();
      return scanning && driver.TagBlankSkip.SDKTagLongC::GetLong(0) != 0 ? 3 : 4;
    }
    default: return 0;
  }
}

void ScanTypeC::RestoreValue() {
  tagutil::RestoreNotifying(*this, [this] { SDKTagLongC::RestoreValue(); },
                            {kConfigurationPanelDocumentFeed});
}

namespace {

constexpr long kScanTypeAutomatic = 0, kConfigurationScanTypeFlatbed = 2, kScanTypeFeeder = 3;

// Automatic or Flatbed stored while the feed is a manual one.
bool ManualFeedOverrides(SDK_DRIVERC& driver, long stored) {
  return (stored == kScanTypeAutomatic || stored == kConfigurationScanTypeFlatbed) &&
         driver.ManualFeedEx.GetLongValue(0) != 0;
}

}  // namespace

long ScanTypeC::GetEffective(int index) {
  const long stored = GetLongValue(index);
  return ManualFeedOverrides(DriverOf(*this), stored) ? kScanTypeFeeder : stored;
}

void ScanTypeC::SetEffective(int index, long v) {
  SDK_DRIVERC& driver = DriverOf(*this);
  if (ManualFeedOverrides(driver, GetLongValue(index))) {
    if (v == kScanTypeFeeder) return;
    if (v == kConfigurationScanTypeFlatbed) driver.ManualFeedEx.SetLongValue(0, 0);
  }
  SetLongValue(index, v);
}

ChoicePtr TwainScanModeC::BuildChoices() {
  if (!MembersOf(*this).m_bTwainBridge) return std::make_unique<SDKChoiceOneLongC>(0);
  return tagutil::LongList({0, 1});
}

long TwainScanModeC::GetDisabledLong() {
  SDK_DRIVERC& driver = DriverOf(*this);
  return driver.IsTwainBridge() && driver.ScanType.GetLongValue(0) == 2 ? 1 : 0;
}

// Page-by-page scanning cannot skip blank pages.
void TwainScanModeC::SetLong(int index, long v) {
  SDK_DRIVERC& driver = DriverOf(*this);
  if (v == 1 && driver.TagBlankSkip.GetLongValue(0) != 0) driver.TagBlankSkip.SetLongValue(0, 0);
  SDKTagLongC::SetLong(index, v);
}

void TwainScanModeC::RestoreValue() {
  tagutil::RestoreNotifying(*this, [this] { SDKTagLongC::RestoreValue(); }, {});
}

std::string TwainScanModeC::ChoiceToText(int n, long mask) {
  if (mask) return SDKTagLongC::ChoiceToText(n, mask);
  return tagutil::ChoiceText(*this, n, {{0, "Batch"}, {1, "Page"}}, "Bad Value");
}

uint16_t ManualTimeoutC::GetNumber() const { return HasManualFeedTimeout(*this) ? 1702 : 0; }

ChoicePtr ManualTimeoutC::BuildChoices() { return tagutil::LongList({0, -1}, -1); }

long ManualTimeoutC::GetDisabledLong() {
  return HasManualFeedTimeout(*this) ? Driver()->GetModelLong(kModelManualFeedTimeout, 0) : 0;
}

bool ManualTimeoutC::IsEnabled() {
  SDKTagBaseC* manualFeed = Driver()->FindTagByName("ManualFeed");
  return manualFeed && manualFeed->GetLongValue(0) != 0;
}

ChoicePtr NopageTimeoutC::BuildChoices() {
  return std::make_unique<SDKChoiceRangeC>(100, 32000, 1, 250);
}

ChoicePtr MaxPagesC::BuildChoices() { return tagutil::LongList({MaxPages(*this)}); }

ChoicePtr ScanAheadC::BuildChoices() { return tagutil::LongList({0, 1}); }

long ScanAheadC::GetLong(int index) {
  const long v = SDKTagLongC::GetLong(index);
  if (v != 1) return v;
  SDK_DRIVERC& driver = DriverOf(*this);
  const DriverMembersC& m = MembersOf(*this);
  // While a page is asked for or loaded the estimate covers the whole
  // batch; the scan thread asks for the scan that runs.
  bool notEnough = false;
  if (m.m_bPageRequested || m.InPageLoaded)
    notEnough = driver.WillBeMemoryNotEnough(true);
  else if (driver.IsScanThread())
    notEnough = driver.WillBeMemoryNotEnough(false);
  if (!notEnough) return v;
  WriteTrace("ScanAhead.GetLong() returns TAG_SCANAHEAD_NO because memory will be not enough");
  return 0;
}

void ScanAheadC::SetLong(int index, long v) {
  TraceFormat("ScanAhead.SetLong(%d, %d)", index, static_cast<int>(v));
  SDKTagLongC::SetLong(index, v);
  if (v == 0) {
    // The driver stops its scanning ahead; the kit's own stop request stays
    // as it was, so that the page loop does not end the batch for it.
    SDKDriverBaseC* d = Driver();
    const uint8_t requested = d->StopRequested.load();
    d->SetScanStop();
    d->StopRequested = requested;
  }
  TraceFormat("ScanAhead.SetLong finish");
}

void ScanAheadC::RestoreValue() {
  tagutil::RestoreNotifying(*this, [this] { SDKTagLongC::RestoreValue(); }, {});
}

ChoicePtr ScanAheadMaxPagesC::BuildChoices() {
  return std::make_unique<SDKChoiceRangeC>(0, MaxPages(*this), 1, 0);
}

ChoicePtr ScanAheadPagesC::BuildChoices() {
  return std::make_unique<SDKChoiceAnyLongC>(GetLong(0));
}

// Each page in the scan queue ends with its next-page message.
long ScanAheadPagesC::GetLong(int) {
  return static_cast<long>(MembersOf(*this).m_qScan.CountOf(SDKMsgKind::NextPage));
}

void WindowC::SetLong(int index, long v) {
  SDKTagLongC::SetLong(index, v);
  DriverOf(*this).SubWindow.SetLongValue(0, 0);
}

ChoicePtr WindowC::BuildChoices() {
  const ModelCapabilities& caps = MembersOf(*this).m_Caps;
  if (!tagutil::ModelFeedSources(*this).duplex && caps.frontWindowLimit <= 1)
    return std::make_unique<SDKChoiceOneLongC>(0);
  return std::make_unique<SDKChoiceRangeC>(-caps.backWindowLimit, caps.frontWindowLimit, 1, 0);
}

std::string WindowC::ChoiceToText(int n, long mask) {
  if (mask) return SDKTagLongC::ChoiceToText(n, mask);
  ChoicePtr choices = GetChoices();
  if (choices->Count() == 1) return kit::TranslateText("Front");
  const long v = choices->GetLong(static_cast<uint32_t>(n));
  if (v > 1) return tagutil::FormatTranslated("Front Window %d", static_cast<int>(v));
  if (v < -1) return tagutil::FormatTranslated("Back Window %d", static_cast<int>(-v));
  return tagutil::ChoiceText(*this, n, {{0, "Both"}, {1, "Front"}, {-1, "Back"}}, nullptr);
}

ChoicePtr SubWindowC::BuildChoices() { return tagutil::ItemList({{0, "Scan Area"}}); }

std::string SubWindowC::ChoiceToText(int n, long mask) {
  if (mask) return SDKTagLongC::ChoiceToText(n, mask);
  const long v = GetChoices()->GetLong(static_cast<uint32_t>(n));
  if (v > 0) return tagutil::FormatTranslated("Settings Area %d", static_cast<int>(v));
  return kit::TranslateText("Scan Area");
}

// Up to SubWindow's largest entry, which is 0: sub-windows have no
// settings areas of their own.
ChoicePtr SubWindowCountC::BuildChoices() { return std::make_unique<SDKChoiceRangeC>(0, 0, 1, 0); }

ChoicePtr WindowCountC::BuildChoices() {
  return std::make_unique<SDKChoiceRangeC>(1, WindowLimit(), 1, 1);
}

// Page-type detection scans each side into two windows.
long WindowCountC::GetLong(int index) {
  constexpr long kDetectionWindows = 2;
  if (DriverOf(*this).DetectPageType.GetLongValue(0) != 0) return kDetectionWindows;
  return SDKTagLongC::GetLong(index);
}

void WindowCountC::SetLong(int index, long v) {
  TraceFormat(m_pszTrace, static_cast<int>(v));
  SDKTagLongC::SetLong(index, v);
}

void WindowCountC::SetDefault() {
  m_nRequestedCount = 1;
  BypassScope bypass(Driver());
  try {
    SDKTagLongC::SetDefault();
  } catch (int) {
    // A count that cannot be reset keeps its value; the reset of the
    // other tags goes on.
  }
}

void WindowCountC::SetRequestedCount(int index, long count) {
  if (MembersOf(*this).m_Caps.singleWindow) return;
  if (count > 0 && count <= BuildChoices()->Maximum().ToLong()) m_nRequestedCount = count;
  SetLongValue(index, count);
}

long WindowCountC::GetEffectiveCount() {
  SDK_DRIVERC& driver = DriverOf(*this);
  if (MembersOf(*this).m_Caps.singleWindow) return 1;
  const long largest = BuildChoices()->Maximum().ToLong();
  long count = 0;
  bool detectionCounted = false;
  {
    WindowSelector selector(driver);
    for (long n = 1; n <= largest; ++n) {
      selector.Reselect(n * WindowStep());
      // The windows that detect the page type share one scan.
      if (driver.DetectPageType.GetLongValue(0) == 1) {
        if (detectionCounted) continue;
        detectionCounted = true;
      }
      ++count;
    }
  }
  return std::min(count, m_nRequestedCount);
}

long WindowCountFrontC::WindowLimit() { return MembersOf(*this).m_Caps.frontWindowLimit; }

long WindowCountBackC::WindowLimit() { return MembersOf(*this).m_Caps.backWindowLimit; }
