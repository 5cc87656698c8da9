// Resolution, page geometry and orientation tags.
#include "tags/ResolutionGeometryTags.h"

#include <strings.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/PixProfile.h"
#include "core/SDK_DRIVERC.h"
#include "core/ScopeExit.h"
#include "kit/driverbase.h"
#include "kit/pixerr.h"
#include "kit/translate.h"
#include "platform/registry.h"
#include "tags/ConfigurationTags.h"
#include "tags/ImageFormatTags.h"

namespace {

// Resolution blocks of the model: X at 5000 + 1000 c, Y at 8000 + 1000 c
// for image class c. The block's key holds its kind.
constexpr int32_t kXResolutionBlock = 5000, kYResolutionBlock = 8000, kBlockStride = 1000;
enum : long { kBlockRange = 0, kBlockList = 1, kBlockSameAsX = 2 };
constexpr int32_t kFirstListEntry = 10;

// The model allows rotation (model key 13000).
constexpr int32_t kModelRotation = 13000;

// Area limits in 1/600 inch: minimum and maximum width and length.
constexpr int32_t kModelMinWidth = 3101, kModelMaxWidth = 3103, kModelMinLength = 3105,
                  kModelMaxLength = 3107;
constexpr int32_t kAreaUnitsPerInch = 600;

// Page sizes of the model: "name,width,length" from 3001 on; the scanner's
// maximum width and length as lengths.
constexpr int32_t kModelFirstPageSize = 3001, kModelLastPageSize = 3999;
constexpr int32_t kModelMaxWidthText = 3102, kModelMaxLengthText = 3106;

constexpr const char* kResolutionGeometryScannersMaximum = "Scanner's Maximum";
constexpr const char* kLetter = "Letter - 8.5 x 11 in";
constexpr const char* kA4 = "A4 - 210 x 297 mm";
constexpr const char* kResolutionGeometryDriverSection = "VX2200A";
constexpr const char* kMaxCountKey = "CustomPageSizeMaxCount";
constexpr long kDefaultMaxCount = 100;
constexpr size_t kMaxKeyPath = 259, kMaxSizeName = 255;

// A business card, offered first when the member block's page-size option
// asks for it: 51 x 89 mm.
constexpr uint32_t kOptionBusinessCard = 0x01;
constexpr const char* kBusinessCard = "Business Card - 51 x 89 mm";
constexpr int32_t kBusinessCardWidthMm = 51, kBusinessCardLengthMm = 89;
constexpr int32_t kResolutionGeometryTenthMillimetresPerInch = 254;

// XResolution's number. A set of either resolution sends it to the panel,
// whose resolution control is X's; a restore sends the number of the tag it
// restored.
constexpr uint16_t kXResolutionNumber = 282;
constexpr int kResolutionGeometryPanelSettingChanged = 23;

// The hard text enhancement needs a resolution below this one.
constexpr long kHardTextEnhanceBelowDpi = 400;


// Units: 0 pixels, 1 inches, 2 centimetres, 3 points, other millimetres.
enum : long { kUnitPixels = 0, kUnitInches = 1, kUnitCentimetres = 2, kUnitPoints = 3 };

long ResolutionBlockKind(const SDKTagBaseC& tag, int32_t blockBase) {
  return tag.Driver()->GetModelLong(blockBase + kBlockStride * tagutil::CurrentImageClass(tag),
                                    kBlockRange);
}

ChoicePtr ResolutionChoices(const SDKTagBaseC& tag, int32_t blockBase) {
  SDKDriverBaseC* d = tag.Driver();
  const int32_t k = blockBase + kBlockStride * tagutil::CurrentImageClass(tag);
  const long kind = d->GetModelLong(k, kBlockRange);
  const auto dpi = [&](int32_t key, long def) {
    return SDKRatC(static_cast<int32_t>(d->GetModelLong(key, def)));
  };
  if (kind == kBlockRange)
    return std::make_unique<SDKChoiceRangeC>(dpi(k + 1, 100), dpi(k + 2, 1200), dpi(k + 3, 100),
                                             dpi(k + 4, 200));
  if (kind != kBlockList) throw int{PIX_ERR_SOFTWARE};
  std::vector<SDKRatC> values;
  for (int32_t key = k + kFirstListEntry; key < k + kBlockStride; ++key) {
    const long v = d->GetModelLong(key, LONG_MIN);
    if (v == LONG_MIN) break;
    if (v != 0) values.emplace_back(static_cast<int32_t>(v));
  }
  return std::make_unique<SDKChoiceListRatC>(values, dpi(k + 4, 200));
}

std::string DpiText(SDKTagBaseC& tag, int n) {
  ChoicePtr choices = tag.GetChoices();
  return tagutil::FormatTranslated("%d dpi", choices->GetRat(static_cast<uint32_t>(n)).ToLong());
}

bool RotationAllowed(const SDKTagBaseC& tag) {
  return tag.Driver()->GetModelLong(kModelRotation, 0) != 0;
}

ChoicePtr OrientationChoices(const SDKTagBaseC& tag, bool list, long def) {
  if (!RotationAllowed(tag) || !list) return std::make_unique<SDKChoiceOneLongC>(1);
  return tagutil::LongList({1, 2, 3, 4}, def);
}

// 1..4 after a turn: (v mod 4) + 1 with a mathematical modulus.
long Quarter(long v) { return ((v % 4) + 4) % 4 + 1; }

// One sample of 2 or 3 bits: the device cannot turn such images.
bool FewBitGrey(SDKTagBaseC& tag) {
  SDK_DRIVERC& d = DriverOf(tag);
  const long bits = d.BitsPerSample.GetLongValue(0);
  return d.SamplesPerPixel.GetLongValue(0) == 1 && (bits == 2 || bits == 3);
}

// The scan area's limits along one direction of the page, in inches. The
// model gives them in dots: the smallest extent is a count of dots the
// device needs at whatever resolution it reads, the largest the path's
// extent on the model's grid. A page fed turned (`TagRotationPage`) lies
// along the device's length, so its width takes the device's length limits
// and its length the width's.
struct AreaLimits {
  SDKRatC minimum, maximum;
};

AreaLimits AxisLimits(const SDKTagBaseC& tag, bool across) {
  SDK_DRIVERC& d = DriverOf(tag);
  const bool deviceAcross = across != (d.TagRotationPage.GetLongValue(0) != 0);
  const auto dots = [&](int32_t key) {
    return static_cast<int32_t>(tag.Driver()->GetModelLong(key, 0));
  };
  const int32_t fewest = dots(deviceAcross ? kModelMinWidth : kModelMinLength);
  const int32_t most = dots(deviceAcross ? kModelMaxWidth : kModelMaxLength);
  ResolutionTagC& resolution = across ? static_cast<ResolutionTagC&>(d.XResolution)
                                       : static_cast<ResolutionTagC&>(d.YResolution);
  const int32_t dpi = resolution.GetRatValue(0).ToLong();
  return {SDKRatC(fewest, dpi > 0 ? dpi : kAreaUnitsPerInch), SDKRatC(most, kAreaUnitsPerInch)};
}

// Position: 0 up to the extent less the minimum size. Size: the minimum size
// up to the extent less the position, all of it by default. Neither has a
// step.
ChoicePtr PositionChoices(const SDKTagBaseC& tag, bool across) {
  const SDKRatC noStep(0, 1);
  const AreaLimits limits = AxisLimits(tag, across);
  return std::make_unique<SDKChoiceRangeC>(SDKRatC(0), limits.maximum - limits.minimum, noStep,
                                           SDKRatC(0));
}

ChoicePtr SizeChoices(const SDKTagBaseC& tag, bool across, SDKTagBaseC& position) {
  const AreaLimits limits = AxisLimits(tag, across);
  const SDKRatC rest = limits.maximum - position.GetRatValue(0);
  return std::make_unique<SDKChoiceRangeC>(limits.minimum, rest, SDKRatC(0, 1), rest);
}

SDKRatC UnpackInches(uint32_t packed) {
  const int32_t den = static_cast<int32_t>(packed >> 16);
  return SDKRatC(static_cast<int32_t>(packed & 0xFFFF), den == 0 ? 1 : den);
}

// Standard sizes named in metric units start with A, B or C and a digit.
int NameUnits(const std::string& name) {
  const bool metric = name.size() > 1 && (name[0] == 'A' || name[0] == 'B' || name[0] == 'C') &&
                      name[1] >= '0' && name[1] <= '9';
  return metric ? kUnitCentimetres : kUnitInches;
}

std::string LanguageDefaultPageSize() {
  const int language = kit::CurrentLanguage();
  return language == 1033 || language == 4105 ? kLetter : kA4;
}

// Inches per unit of Units, as a rational (pixels have none).
SDKRatC UnitsPerInch(long units) {
  switch (units) {
    case kUnitInches:
      return SDKRatC(1);
    case kUnitCentimetres:
      return SDKRatC(254, 100);
    case kUnitPoints:
      return SDKRatC(72);
    default:
      return SDKRatC(254, 10);
  }
}

}  // namespace

namespace tagutil {

SDKRatC Divide(const SDKRatC& a, const SDKRatC& b) {
  int64_t num = static_cast<int64_t>(a.Numerator()) * b.Denominator();
  int64_t den = static_cast<int64_t>(a.Denominator()) * b.Numerator();
  if (den < 0) num = -num, den = -den;
  while (num > INT32_MAX || num < INT32_MIN || den > INT32_MAX) num /= 2, den /= 2;
  return SDKRatC(static_cast<int32_t>(num), static_cast<int32_t>(den));
}

std::string LengthText(SDKTagBaseC& tag, const SDKRatC& inches) {
  SDK_DRIVERC& d = DriverOf(tag);
  const long units = d.Units.GetLongValue(0);
  if (units == kUnitPixels) {
    return FormatTranslated("%d", (inches * d.XResolution.GetRatValue(0)).ToLong());
  }
  const SDKRatC v = inches * UnitsPerInch(units);
  char text[32];
  std::snprintf(text, sizeof text, "%.2f",
                static_cast<double>(v.Numerator()) / static_cast<double>(v.Denominator()));
  return text;
}

bool ParseLengthText(SDKTagBaseC& tag, const std::string& text, SDKRatC* inches) {
  // Either separator is taken, so that a text typed in another language's
  // form still reads.
  std::string copy;
  for (char c : text)
    if (c != ' ' && c != '\t') copy.push_back(c == ',' ? '.' : c);
  char* end = nullptr;
  const double number = std::strtod(copy.c_str(), &end);
  if (copy.empty() || end == copy.c_str()) return false;
  // Ten-thousandths must fit a rational; no page comes near this.
  constexpr int32_t kScale = 10000;
  constexpr double kLargest = 200000.0;
  if (!(std::fabs(number) <= kLargest)) return false;
  SDK_DRIVERC& d = DriverOf(tag);
  const long units = d.Units.GetLongValue(0);
  const SDKRatC value(static_cast<int32_t>(number * kScale), kScale);
  *inches =
      Divide(value, units == kUnitPixels ? d.XResolution.GetRatValue(0) : UnitsPerInch(units));
  return true;
}

SDKRatC ParseModelLength(const char* text) {
  int64_t num = 0, den = 1;
  const char* p = text;
  for (; *p >= '0' && *p <= '9'; ++p) num = num * 10 + (*p - '0');
  if (*p == '.')
    for (++p; *p >= '0' && *p <= '9' && den < 100000; ++p) {
      num = num * 10 + (*p - '0');
      den *= 10;
    }
  if (strncasecmp(p, "cm", 2) == 0)
    return SDKRatC(static_cast<int32_t>(num * 50), static_cast<int32_t>(den * 127));
  if (strncasecmp(p, "mm", 2) == 0)
    return SDKRatC(static_cast<int32_t>(num * 5), static_cast<int32_t>(den * 127));
  return SDKRatC(static_cast<int32_t>(num), static_cast<int32_t>(den));
}

uint32_t PackInches(const SDKRatC& inches) {
  uint32_t n = static_cast<uint32_t>(std::max<int32_t>(inches.Numerator(), 0));
  uint32_t den = static_cast<uint32_t>(std::max<int32_t>(inches.Denominator(), 1));
  while (n > 0xFFFF || den > 0xFFFF) n /= 2, den /= 2;
  return (den << 16) | n;
}

}  // namespace tagutil

// --- PageSize

std::vector<PageSizeEntry> PageSizeC::StandardSizes() {
  SDKDriverBaseC* d = Driver();
  const SDKRatC statedWidth = tagutil::ParseModelLength(d->GetModelText(kModelMaxWidthText, "0in"));
  const SDKRatC statedLength =
      tagutil::ParseModelLength(d->GetModelText(kModelMaxLengthText, "0in"));
  // The device's pixel limits at its highest resolution may be a little
  // less than the stated size.
  SDKRatC highest(1);
  ChoicePtr x = DriverOf(*this).XResolution.BuildChoices();
  for (uint32_t i = 0; i < x->Count(); ++i)
    if (highest < x->GetRat(i)) highest = x->GetRat(i);
  const auto limit = [&](const SDKRatC& inches, int32_t pixelKey) {
    const SDKRatC pixels(static_cast<int32_t>(d->GetModelLong(pixelKey, 0)));
    const SDKRatC byPixels = tagutil::Divide(pixels, highest);
    return pixels.Numerator() != 0 && byPixels < inches ? byPixels : inches;
  };
  m_maxWidth = limit(statedWidth, kModelMaxWidth);
  m_maxLength = limit(statedLength, kModelMaxLength);

  std::vector<PageSizeEntry> sizes;
  for (int32_t key = kModelFirstPageSize; key <= kModelLastPageSize; ++key) {
    const char* text = d->GetModelText(key, nullptr);
    if (!text) break;
    const std::string line(text);
    const size_t first = line.find(',');
    const size_t second = first == std::string::npos ? first : line.find(',', first + 1);
    if (second == std::string::npos) continue;
    PageSizeEntry e;
    e.name = line.substr(0, first);
    e.width = tagutil::ParseModelLength(line.c_str() + first + 1);
    e.length = tagutil::ParseModelLength(line.c_str() + second + 1);
    e.units = NameUnits(e.name);
    e.rotated = statedWidth < e.width;  // fed turned: wider than the scanner
    sizes.push_back(e);
  }
  PageSizeEntry maximum;
  maximum.name = kResolutionGeometryScannersMaximum;
  maximum.width = m_maxWidth;
  maximum.length = m_maxLength;
  maximum.units = kUnitInches;
  sizes.push_back(maximum);
  return sizes;
}

const std::string& PageSizeC::KeyPath() {
  if (m_keyPath.empty()) {
    char path[kMaxKeyPath + 1];
    const std::string driverKey =
        std::string(kResolutionGeometryDriverSection) + "-" + DriverOf(*this).ScannerID.GetAscii();
    std::snprintf(path, sizeof path, "Software\\Torvi Electronics Inc.\\%s\\PageSize",
                  driverKey.c_str());
    m_keyPath = path;
  }
  return m_keyPath;
}

void PageSizeC::RegisterStandardSizes() {
  platform::RegKey key;
  if (platform::RegKey::Open(platform::Hive::CurrentUser, KeyPath(), true, key) !=
      platform::RegStatus::Ok)
    return;
  uint32_t index = 0;
  for (const PageSizeEntry& e : StandardSizes()) {
    platform::RegKey sub;
    if (platform::RegKey::Open(key.GetHive(), key.Path() + "\\" + e.name, true, sub) !=
        platform::RegStatus::Ok)
      continue;
    const uint8_t custom = 0, rotated = e.rotated;
    sub.SetDword("Width", tagutil::PackInches(e.width));
    sub.SetDword("Length", tagutil::PackInches(e.length));
    sub.SetDword("Units", static_cast<uint32_t>(e.units));
    sub.SetBinary("Custom", &custom, 1);
    sub.SetDword("Index", index++);
    sub.SetBinary("Rotation", &rotated, 1);
  }
}

void PageSizeC::LoadList() {
  m_entries.clear();
  platform::RegKey key;
  if (platform::RegKey::Open(platform::Hive::CurrentUser, KeyPath(), false, key) !=
      platform::RegStatus::Ok)
    return;
  struct Stored {
    PageSizeEntry entry;
    std::optional<uint32_t> index;
  };
  std::vector<Stored> stored;
  for (const std::string& name : key.SubKeyNames()) {
    if (name.size() > kMaxSizeName) continue;
    platform::RegKey sub;
    if (platform::RegKey::Open(key.GetHive(), key.Path() + "\\" + name, false, sub) !=
        platform::RegStatus::Ok)
      continue;
    const uint32_t width = sub.GetDword("Width").value_or(0);
    const uint32_t length = sub.GetDword("Length").value_or(0);
    if (width == 0 || length == 0) continue;
    const auto byte = [&](const char* value) {
      const auto b = sub.GetBinary(value);
      return b && !b->empty() && (*b)[0] != 0;
    };
    Stored s;
    s.entry.name = name;
    s.entry.width = UnpackInches(width);
    s.entry.length = UnpackInches(length);
    s.entry.units = static_cast<int>(sub.GetDword("Units").value_or(0));
    s.entry.custom = byte("Custom");
    s.entry.rotated = byte("Rotation");
    s.entry.twin = sub.GetString("VsPageSize").value_or("").substr(0, kMaxSizeName);
    s.index = sub.GetDword("Index");
    stored.push_back(std::move(s));
  }
  // Sorted only when every size knows its place: standard sizes first.
  const bool indexed = std::all_of(stored.begin(), stored.end(),
                                   [](const Stored& s) { return s.index.has_value(); });
  if (indexed)
    std::stable_sort(stored.begin(), stored.end(), [](const Stored& a, const Stored& b) {
      if (a.entry.custom != b.entry.custom) return !a.entry.custom;
      return *a.index < *b.index;
    });
  if (stored.empty()) return;
  if (MembersOf(*this).m_dwPageSizeOptions & kOptionBusinessCard) {
    PageSizeEntry card;
    card.name = kBusinessCard;
    card.width = SDKRatC(kBusinessCardWidthMm * 10, kResolutionGeometryTenthMillimetresPerInch);
    card.length = SDKRatC(kBusinessCardLengthMm * 10, kResolutionGeometryTenthMillimetresPerInch);
    card.units = kUnitCentimetres;
    m_entries.push_back(std::move(card));
  }
  const bool showRotated = MembersOf(*this).m_Caps.pageSizeRotation != 0;
  for (Stored& s : stored)
    if (!s.entry.rotated || showRotated) m_entries.push_back(std::move(s.entry));
}

// The registry holds the user's sizes beside the model's; without it the
// model's own list stands.
void PageSizeC::BuildList() {
  m_bLoaded = true;
  RegisterStandardSizes();
  LoadList();
  if (m_entries.empty()) m_entries = StandardSizes();
}

const std::vector<PageSizeEntry>& PageSizeC::Entries() {
  if (!m_bLoaded) BuildList();
  return m_entries;
}

ChoicePtr PageSizeC::BuildChoices() {
  std::vector<std::string> names;
  for (const PageSizeEntry& e : Entries()) names.push_back(e.name);
  std::string def = DriverOf(*this).IsTwainBridge()
                        ? LanguageDefaultPageSize()
                        : DriverOf(*this).DefaultPageSize.GetAsciiValue();
  if (!Find(def)) def = names.front();
  return std::make_unique<SDKChoiceListAsciiC>(names, def);
}

std::string PageSizeC::ChoiceToText(int n, long mask) {
  if (mask == 0 && IsCustomEntry(n)) return Entries()[static_cast<size_t>(n)].name;
  return SDKTagAsciiC::ChoiceToText(n, mask);
}

const PageSizeEntry* PageSizeC::Find(const std::string& name) {
  for (const PageSizeEntry& e : Entries())
    if (e.name == name) return &e;
  return nullptr;
}

int PageSizeC::GetCurrentIndex() {
  const std::string current = GetAscii();
  const std::vector<PageSizeEntry>& entries = Entries();
  for (size_t i = 0; i < entries.size(); ++i)
    if (strcasecmp(entries[i].name.c_str(), current.c_str()) == 0) return static_cast<int>(i);
  return -1;
}

bool PageSizeC::IsCustomEntry(int index) {
  const auto& entries = Entries();
  return index >= 0 && static_cast<size_t>(index) < entries.size() && entries[index].custom;
}

bool PageSizeC::IsRotatedEntry(int index) {
  const auto& entries = Entries();
  return index >= 0 && static_cast<size_t>(index) < entries.size() && entries[index].rotated;
}

int PageSizeC::GetEntryUnits(int index) {
  const auto& entries = Entries();
  return index >= 0 && static_cast<size_t>(index) < entries.size() ? entries[index].units : 0;
}

long PageSizeC::GetMaxCount() {
  static const long count =
      PixProfile().GetProfileInt(kResolutionGeometryDriverSection, kMaxCountKey, kDefaultMaxCount);
  return count;
}

bool PageSizeC::SetRotated(bool rotated) {
  const int current = GetCurrentIndex();
  if (current >= 0 && IsRotatedEntry(current) == rotated) return false;
  if (current >= 0 && !Entries()[current].twin.empty() && Find(Entries()[current].twin)) {
    SetAsciiValue(Entries()[current].twin);
    return true;
  }
  // Without a twin of its own, the first size of the wanted form.
  for (const PageSizeEntry& e : Entries()) {
    if (e.rotated != rotated) continue;
    SetAsciiValue(e.name);
    return true;
  }
  return false;
}

void PageSizeC::GetMaximumInches(SDKRatC* width, SDKRatC* length) {
  Entries();
  *width = m_maxWidth;
  *length = m_maxLength;
}

void PageSizeC::GetSizeInches(SDKRatC* width, SDKRatC* length) {
  GetMaximumInches(width, length);
  const int current = GetCurrentIndex();
  if (current < 0) return;
  const PageSizeEntry& e = Entries()[current];
  if (e.width < *width) *width = e.width;
  if (e.length < *length) *length = e.length;
}

void PageSizeC::SetAsciiValue(const std::string& text) {
  DriverOf(*this).SetAsciiForWindows(*this, text);
}

void PageSizeC::SetAscii(const std::string& text) {
  const std::string old = GetAscii();
  SDKTagAsciiC::SetAscii(text);
  if (text != old) ApplyChange();
}

void PageSizeC::RestoreValue() {
  const std::string old = GetAscii();
  SDKTagAsciiC::RestoreValue();
  if (GetAscii() != old) ApplyChange();
}

void PageSizeC::Revalidate() {
  SDK_DRIVERC& d = DriverOf(*this);
  for (SDKTagBaseC* tag :
       {static_cast<SDKTagBaseC*>(&d.XPositionInch), static_cast<SDKTagBaseC*>(&d.YPositionInch),
        static_cast<SDKTagBaseC*>(&d.ImageWidthInch),
        static_cast<SDKTagBaseC*>(&d.ImageLengthInch)})
    tag->SetRatChecked(0, tag->GetRatChecked(0, false));
}

void PageSizeC::ApplyChange() {
  SDK_DRIVERC& d = DriverOf(*this);
  // Each is checked again against the area the new size allows. At the
  // main window the front and back resolutions are checked one by one, so
  // that neither takes the other's value.
  const long window = d.CurrentWindow();
  for (long w :
       d.XResolution.IsMainWindowEntry() ? std::vector<long>{1, -1} : std::vector<long>{window}) {
    d.SelectWindow(w);
    d.XResolution.SetRatChecked(0, d.XResolution.GetRatChecked(0, false));
  }
  d.SelectWindow(window);
  Revalidate();
  d.UserPreference.ClearSelection();
  try {
    ApplyPage();
  } catch (int) {
    // A page-size change never fails because the scan area could not follow.
  }
  for (SDKTagBaseC* tag :
       {static_cast<SDKTagBaseC*>(&d.BarSearchX), static_cast<SDKTagBaseC*>(&d.BarSearchY),
        static_cast<SDKTagBaseC*>(&d.BarSearchXEnd), static_cast<SDKTagBaseC*>(&d.BarSearchYEnd)})
    tag->SetDefault();
}

void PageSizeC::ApplyPage() {
  SDK_DRIVERC& d = DriverOf(*this);
  SDKRatC width, length;
  GetSizeInches(&width, &length);
  const long rotated = d.OptionUnit.HasRotation() &&
                       IsRotatedEntry(GetCurrentIndex());
  // The flag follows the size; its own set would select a size again.
  d.TagRotationPage.SDKTagLongC::SetLong(0, rotated);
  const long data = d.DataOrientation.GetLongValue(0);
  if (data == 2 || data == 4) std::swap(width, length);
  // Stored also while the area cannot be edited (a spread, deskew, the
  // automatic size): the scan reads the stored area, which must be the
  // page's, not the one of the size before.
  d.SetRatForWindows(d.ImageWidthInch, 0, width);
  d.SetRatForWindows(d.ImageLengthInch, 0, length);
  m_bLaidOut = true;
  m_laidWidth = d.ImageWidthInch.GetRatValue(0);
  m_laidLength = d.ImageLengthInch.GetRatValue(0);
}

bool PageSizeC::AreaIsLaidOut() {
  SDK_DRIVERC& d = DriverOf(*this);
  return m_bLaidOut && d.ImageWidthInch.GetRatValue(0) == m_laidWidth &&
         d.ImageLengthInch.GetRatValue(0) == m_laidLength;
}

void PageSizeC::LayOutAgain() {
  try {
    ApplyPage();
  } catch (int) {
    // As for a size change: the orientation is set even if the area cannot follow.
  }
}

void PageSizeC::KeepAreaWithinPage() {
  SDK_DRIVERC& d = DriverOf(*this);
  SDKRatC width, length;
  GetSizeInches(&width, &length);
  const long data = d.DataOrientation.GetLongValue(0);
  if (data == 2 || data == 4) std::swap(width, length);
  const bool wider = width < d.ImageWidthInch.GetRatValue(0);
  const bool longer = length < d.ImageLengthInch.GetRatValue(0);
  if (wider && longer) {
    LayOutAgain();
    return;
  }
  // An area the user made narrower or shorter than the page keeps that.
  if (wider) d.SetRatForWindows(d.ImageWidthInch, 0, width);
  if (longer) d.SetRatForWindows(d.ImageLengthInch, 0, length);
}

// --- Resolutions

bool ResolutionTagC::IsEnabled() { return DriverOf(*this).DisableTags.IsAllowed(2); }

SDKRatC ResolutionTagC::GetDisabledRat() {
  SDKRatC v;
  WithWindow(IsMainWindowEntry() ? 1 : CurrentWindow(), [&] { v = GetRat(0); });
  return v;
}

// X's choices read in dots per inch; Y's, which are X's, keep the kit's
// plain numbers.
std::string ResolutionTagC::ChoiceToText(int n, long mask) {
  if (mask || GetNumber() != kXResolutionNumber) return SDKTagRatC::ChoiceToText(n, mask);
  return DpiText(*this, n);
}

void ResolutionTagC::SetRatValue(int index, const SDKRatC& v) {
  DriverOf(*this).SetValueForWindows(*this, index, v);
}

// A restore tells the panel which of the two tags it restored.
void ResolutionTagC::RestoreValue() {
  const SDKRatC old = GetRatValue(0);
  SDKTagRatC::RestoreValue();
  if (GetRatValue(0) == old) return;
  AfterChange();
  DriverOf(*this).SendSettingsToPanel(GetNumber(), kResolutionGeometryPanelSettingChanged);
}

void ResolutionTagC::AfterChange() {
  ApplyArea();
  DriverOf(*this).UserPreference.ClearSelection();
}

void ResolutionTagC::StoreResolution(int index, const SDKRatC& v) {
  const SDKRatC old = SDKTagRatC::GetRat(index);
  SDKTagRatC::SetRat(index, v);
  if (old == v) return;
  AfterChange();
  SDK_DRIVERC& d = DriverOf(*this);
  d.SendSettingsToPanel(kXResolutionNumber, kResolutionGeometryPanelSettingChanged);
  d.Members()->m_nPanelResolution = v.ToLong();
  // The hard text enhancement is offered only at the lower resolutions:
  // its first switch follows the resolution set last.
  d.Members()->m_Caps.hardMode[0] = v.ToLong() < kHardTextEnhanceBelowDpi;
}

ChoicePtr XResolutionC::BuildChoices() { return ResolutionChoices(*this, kXResolutionBlock); }

void XResolutionC::SetRat(int index, const SDKRatC& v) {
  // Y takes the same value first; its own steps run with it.
  static bool inSet = false;
  if (!inSet) {
    inSet = true;
    ScopeExit done([] { inSet = false; });
    DriverOf(*this).YResolution.SetRat(index, v);
  }
  StoreResolution(index, v);
}

void XResolutionC::ApplyArea() {
  DriverOf(*this).PageSize.Revalidate();
  if (DriverOf(*this).YResolution.FollowsX()) DriverOf(*this).YResolution.ApplyArea();
}

// Y offers what X offers, whatever the model's Y block lists: the two are
// set together.
ChoicePtr YResolutionC::BuildChoices() { return ResolutionChoices(*this, kXResolutionBlock); }

bool YResolutionC::FollowsX() {
  return ResolutionBlockKind(*this, kYResolutionBlock) == kBlockSameAsX;
}

SDKRatC YResolutionC::GetRat(int index) {
  return FollowsX() ? DriverOf(*this).XResolution.GetRat(index) : SDKTagRatC::GetRat(index);
}

void YResolutionC::ApplyArea() { DriverOf(*this).PageSize.Revalidate(); }

// --- Orientations

ChoicePtr ScanOrientationC::BuildChoices() {
  const ModelCapabilities& caps = MembersOf(*this).m_Caps;
  return OrientationChoices(*this, caps.scanOrientationList, caps.scanOrientationListDefault);
}

std::string ScanOrientationC::ChoiceToText(int n, long mask) {
  if (mask) return SDKTagLongC::ChoiceToText(n, mask);
  return tagutil::ChoiceText(
      *this, n, {{1, "0 degrees"}, {2, "90 degrees"}, {3, "180 degrees"}, {4, "270 degrees"}},
      "unknown");
}

void ScanOrientationC::SetLong(int index, long v) {
  // PageOrientation sets this tag again: that inner set only stores.
  static bool inSet = false;
  if (!inSet && !MembersOf(*this).m_bOrientationLocked && v != SDKTagLongC::GetLong(index)) {
    inSet = true;
    ScopeExit done([] { inSet = false; });
    DriverOf(*this).PageOrientation.SetLong(index, v == 2 || v == 4 ? 2 : 1);
  }
  SDKTagLongC::SetLong(index, v);
}

void ScanOrientationC::RestoreValue() {
  tagutil::RestoreNotifying(*this, [this] { SDKTagLongC::RestoreValue(); }, {});
}

ChoicePtr DataOrientationC::BuildChoices() {
  const ModelCapabilities& caps = MembersOf(*this).m_Caps;
  return OrientationChoices(*this, caps.dataOrientationList, caps.dataOrientationListDefault);
}

std::string DataOrientationC::ChoiceToText(int n, long mask) {
  if (mask) return SDKTagLongC::ChoiceToText(n, mask);
  return tagutil::ChoiceText(
      *this, n, {{1, "Portrait"}, {2, "Landscape"}, {3, "180-Degrees"}, {4, "270-Degrees"}},
      nullptr);
}

// Without rotation the data lie as they were scanned.
long DataOrientationC::GetLong(int index) {
  SDK_DRIVERC& driver = DriverOf(*this);
  const long v = RotationAllowed(*this) ? SDKTagLongC::GetLong(index)
                                        : driver.ScanOrientation.GetLong(index);
  // The scan reads the orientation of the side it is on, and so does
  // anyone who asks while a page is loaded: a back page that is turned the
  // other way exchanges 90 and 270 degrees.
  if (!driver.IsScanThread() && !MembersOf(*this).InPageLoaded) return v;
  return driver.BackSideOrientation(v, !driver.CurrentSideIsFront());
}

void DataOrientationC::SetLong(int index, long v) {
  SDK_DRIVERC& d = DriverOf(*this);
  const auto sideways = [](long data) { return data == 2 || data == 4; };
  const bool wasSideways = sideways(SDKTagLongC::GetLong(index));
  const bool laidOut = d.PageSize.AreaIsLaidOut();
  ScanOrientationC& scan = d.ScanOrientation;
  if (!RotationAllowed(*this) && scan.GetLong(index) != v) scan.SetLong(index, v);
  SDKTagLongC::SetLong(index, v);
  // The driver's own orientation, which the page is turned by, is this
  // one with the two quarter turns exchanged: an application that sets
  // the data orientation turns the page as the dialog's orientation does.
  const long data = SDKTagLongC::GetLong(index);
  d.TovScanOrientation.SDKTagLongC::SetLong(0, data == 2 ? 4 : data == 4 ? 2 : data == 3 ? 3 : 1);
  // The page size lays its area out in the data orientation: an area it
  // laid out before a quarter turn would keep the unturned width and
  // length and cut the page. An area the user typed stays as typed.
  if (laidOut && sideways(data) != wasSideways) d.PageSize.LayOutAgain();
}

void DataOrientationC::RestoreValue() {
  tagutil::RestoreNotifying(*this, [this] { SDKTagLongC::RestoreValue(); }, {});
}

ChoicePtr PageOrientationC::BuildChoices() {
  std::vector<LongItem> items{{1, "Portrait"}};
  if (RotationAllowed(*this)) items.push_back({2, "Landscape"});
  return tagutil::ItemList(items);
}

long PageOrientationC::GetLong(int index) {
  const long data = DriverOf(*this).DataOrientation.GetLong(index);
  return data == 4 ? 2 : data;
}

void PageOrientationC::SetLong(int index, long v) {
  // ScanOrientation first: its own set turns the page upright again.
  DriverOf(*this).ScanOrientation.SetLong(index, Quarter(v - 1));
  DriverOf(*this).DataOrientation.SetLong(index, v);
}

void PageOrientationC::SetDefault() { DriverOf(*this).DataOrientation.SetDefault(); }
void PageOrientationC::SaveValue() { DriverOf(*this).DataOrientation.SaveValue(); }
void PageOrientationC::RestoreValue() { DriverOf(*this).DataOrientation.RestoreValue(); }
void PageOrientationC::FlushValue() { DriverOf(*this).DataOrientation.FlushValue(); }

ChoicePtr FeedOrientationC::BuildChoices() {
  if (FewBitGrey(*this)) return std::make_unique<SDKChoiceOneLongC>(1);
  SDK_DRIVERC& d = DriverOf(*this);
  const long data = d.DataOrientation.GetLong(0);
  ChoicePtr scan = d.ScanOrientation.BuildChoices();
  std::vector<long> feeds;
  for (uint32_t i = 0; i < scan->Count(); ++i) feeds.push_back(Quarter(data - scan->GetLong(i)));
  if (scan->Kind() == ChoiceKind::One) return std::make_unique<SDKChoiceOneLongC>(feeds.front());
  return tagutil::LongList(feeds, Quarter(data - scan->DefaultLong()));
}

bool FeedOrientationC::IsEnabled() { return RotationAllowed(*this); }

std::string FeedOrientationC::ChoiceToText(int n, long mask) {
  if (mask) return SDKTagLongC::ChoiceToText(n, mask);
  return tagutil::ChoiceText(*this, n,
                             {{1, "Top edge first"},
                              {2, "Left edge first"},
                              {3, "Bottom edge first"},
                              {4, "Right edge first"}},
                             nullptr);
}

long FeedOrientationC::GetLong(int index) {
  SDK_DRIVERC& d = DriverOf(*this);
  return Quarter(d.DataOrientation.GetLong(index) - d.ScanOrientation.GetLong(index));
}

void FeedOrientationC::SetLong(int index, long v) {
  SDK_DRIVERC& d = DriverOf(*this);
  d.ScanOrientation.SetLong(index, Quarter(d.DataOrientation.GetLong(index) - v));
}

void FeedOrientationC::SetDefault() { DriverOf(*this).ScanOrientation.SetDefault(); }
void FeedOrientationC::SaveValue() { DriverOf(*this).ScanOrientation.SaveValue(); }
void FeedOrientationC::RestoreValue() { DriverOf(*this).ScanOrientation.RestoreValue(); }
void FeedOrientationC::FlushValue() { DriverOf(*this).ScanOrientation.FlushValue(); }

// Without the driver's own rotation support the device turns the page by
// half turns and mirrors only: four of the eight orientations.
ChoicePtr TotalOrientationC::BuildChoices() {
  if (FewBitGrey(*this) || !RotationAllowed(*this)) return std::make_unique<SDKChoiceOneLongC>(1);
  return tagutil::LongList({1, 3, 6, 8});
}

long TotalOrientationC::GetLong(int index) {
  SDK_DRIVERC& d = DriverOf(*this);
  return 4 * (d.PageOrientation.GetLong(index) - 1) + d.FeedOrientation.GetLong(index);
}

void TotalOrientationC::SetLong(int index, long v) {
  SDK_DRIVERC& d = DriverOf(*this);
  d.PageOrientation.SetLong(index, (v + 3) / 4);
  d.FeedOrientation.SetLong(index, Quarter(v + 3));
}

void TotalOrientationC::SetDefault() {
  DriverOf(*this).DataOrientation.SetDefault();
  DriverOf(*this).ScanOrientation.SetDefault();
}
void TotalOrientationC::SaveValue() {
  DriverOf(*this).DataOrientation.SaveValue();
  DriverOf(*this).ScanOrientation.SaveValue();
}
void TotalOrientationC::RestoreValue() {
  DriverOf(*this).DataOrientation.RestoreValue();
  DriverOf(*this).ScanOrientation.RestoreValue();
}
void TotalOrientationC::FlushValue() {
  DriverOf(*this).DataOrientation.FlushValue();
  DriverOf(*this).ScanOrientation.FlushValue();
}

ChoicePtr SnapCoordsC::BuildChoices() { return tagutil::LongList({0, 1}, 1); }

// Snapping only matters when the area is given in a unit other than pixels.
bool SnapCoordsC::IsEnabled() { return DriverOf(*this).Units.GetLongValue(0) != 0; }

// --- Scan area

bool AreaInchTagC::IsEnabled() {
  // The scan reads the area it was set up with, whatever the dialogs allow.
  return Driver()->IsScanThread() || MembersOf(*this).m_bCustomArea ||
         DriverOf(*this).IsAreaEditable();
}

std::string AreaInchTagC::ValueToText(int index, long mask) {
  if (mask) return SDKTagRatC::ValueToText(index, mask);
  SDK_DRIVERC& d = DriverOf(*this);
  if (IsSize() && d.TagAutoSize.GetLongValue(0) != 0) return kit::TranslateText("Auto");
  const SDKRatC inches = GetRatValue(index);
  const long units = d.Units.GetLongValue(0);
  if (units == kUnitPixels)
    return tagutil::FormatTranslated("%d", (inches * AxisResolution().GetRatValue(0)).ToLong());
  std::string text = tagutil::LengthText(*this, inches);
  d.ToLocaleDecimal(text.data());
  return text;
}

void AreaInchTagC::TextToValue(const std::string& text) {
  std::string copy = text;
  DriverOf(*this).FromLocaleDecimal(copy.data());
  SDKRatC inches;
  if (!tagutil::ParseLengthText(*this, copy, &inches)) return;
  // Pixels count at the tag's own axis: the parse took them at X.
  if (DriverOf(*this).Units.GetLongValue(0) == kUnitPixels)
    inches = tagutil::Divide(inches * DriverOf(*this).XResolution.GetRatValue(0),
                             AxisResolution().GetRatValue(0));
  SetRatValue(0, inches);
}

SDKRatC AreaInchTagC::Reduce16(const SDKRatC& v) {
  constexpr int32_t kLow = -32768, kHigh = 32767;
  int32_t n = v.Numerator(), den = v.Denominator();
  if (n == 0) return v;
  const auto fits = [&](int32_t x) { return x >= kLow && x <= kHigh; };
  while (!fits(n) || !fits(den)) n /= 2, den /= 2;
  // More halvings than the denominator allows: the value is far beyond any
  // scanner's area, and is kept as the largest one 16 bits can carry.
  if (den == 0) return SDKRatC(n < 0 ? kLow : kHigh);
  return SDKRatC(n, den);
}

// The area is kept on the device's grid of 1/600 inch, so that a value
// read back and set again does not creep, and a metric size comes out as
// the whole dots it rounds to; then in 16 bits a part.
void AreaInchTagC::SetRat(int index, const SDKRatC& v) {
  const SDKRatC grid(kAreaUnitsPerInch);
  const SDKRatC units = v * grid;
  const int64_t twice = 2 * static_cast<int64_t>(units.Numerator());
  const int64_t den = units.Denominator() == 0 ? 1 : units.Denominator();
  const int64_t rounded = twice >= 0 ? (twice + den) / (2 * den) : -((-twice + den) / (2 * den));
  const SDKRatC old = SDKTagRatC::GetRat(index);
  const SDKRatC stored = Reduce16(SDKRatC(static_cast<int32_t>(rounded), kAreaUnitsPerInch));
  SDKTagRatC::SetRat(index, stored);
  if (!(stored == old)) DriverOf(*this).UserPreference.ClearSelection();
}

void AreaInchTagC::RestoreValue() {
  tagutil::RestoreNotifying(*this, [this] { SDKTagRatC::RestoreValue(); }, {});
}

ChoicePtr XPositionInchC::BuildChoices() { return PositionChoices(*this, true); }

ChoicePtr YPositionInchC::BuildChoices() { return PositionChoices(*this, false); }

ChoicePtr ImageWidthInchC::BuildChoices() {
  return SizeChoices(*this, true, DriverOf(*this).XPositionInch);
}

ChoicePtr ImageLengthInchC::BuildChoices() {
  return SizeChoices(*this, false, DriverOf(*this).YPositionInch);
}

SDKTagBaseC& XPositionInchC::AxisResolution() { return DriverOf(*this).XResolution; }
SDKTagBaseC& YPositionInchC::AxisResolution() { return DriverOf(*this).YResolution; }
SDKTagBaseC& ImageWidthInchC::AxisResolution() { return DriverOf(*this).XResolution; }
SDKTagBaseC& ImageLengthInchC::AxisResolution() { return DriverOf(*this).YResolution; }

// The inch tag's range in pixels while the area can be edited; otherwise
// the one value the area has.
ChoicePtr AreaPixelTagC::BuildChoices() {
  const SDKRatC dpi = Resolution().GetRatValue(0);
  const auto pixels = [&](const SDKRatC& inches) { return (inches * dpi).ToLong(); };
  if (Inch().IsEnabled()) {
    ChoicePtr inches = Inch().BuildChoices();
    return std::make_unique<SDKChoiceRangeC>(pixels(inches->Minimum()), pixels(inches->Maximum()),
                                             1, pixels(inches->DefaultRat()));
  }
  const long only = IsSize() ? pixels(Inch().GetRatValue(0)) : 0;
  return std::make_unique<SDKChoiceRangeC>(only, only, 1, only);
}

long AreaPixelTagC::GetDevicePixels(int index) {
  return (Inch().GetDeviceInches(index) * Resolution().GetRatValue(index)).ToLong();
}

void AreaPixelTagC::SetDevicePixels(int index, long v) {
  Inch().SetDeviceInches(
      index, tagutil::Divide(SDKRatC(static_cast<int32_t>(v)), Resolution().GetRatValue(index)));
}

long AreaPixelTagC::GetLong(int index) {
  return (Inch().GetRatValue(index) * Resolution().GetRatValue(index)).ToLong();
}

void AreaPixelTagC::SetLong(int, long v) {
  Inch().SetRatValue(
      0, tagutil::Divide(SDKRatC(static_cast<int32_t>(v)), Resolution().GetRatValue(0)));
}

AreaInchTagC& XPositionC::Inch() { return DriverOf(*this).XPositionInch; }
SDKTagBaseC& XPositionC::Resolution() { return DriverOf(*this).XResolution; }
AreaInchTagC& YPositionC::Inch() { return DriverOf(*this).YPositionInch; }
SDKTagBaseC& YPositionC::Resolution() { return DriverOf(*this).YResolution; }
AreaInchTagC& ImageWidthC::Inch() { return DriverOf(*this).ImageWidthInch; }
SDKTagBaseC& ImageWidthC::Resolution() { return DriverOf(*this).XResolution; }
AreaInchTagC& ImageLengthC::Inch() { return DriverOf(*this).ImageLengthInch; }
SDKTagBaseC& ImageLengthC::Resolution() { return DriverOf(*this).YResolution; }
