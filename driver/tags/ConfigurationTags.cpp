// Configuration, scan control and window tags.
#include "tags/ConfigurationTags.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "core/DriverMembers.h"
#include "kit/driverbase.h"
#include "kit/translate.h"

namespace tagutil {

namespace {

constexpr int32_t kModelFeedCapabilities = 11100;

// The conversion specifications of a printf format, in order ("%%" left
// out); "!" for a format that ends inside a specification.
std::string Conversions(const std::string& format) {
  std::string out;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    size_t j = i + 1;
    while (j < format.size() && std::strchr("-+ #0123456789.hlLjzt", format[j])) ++j;
    if (j >= format.size()) return "!";
    if (format[j] != '%') out.append(format, i, j - i + 1).push_back(' ');
    i = j;
  }
  return out;
}

template <class... T>
std::string Format(const char* format, T... values) {
  std::string translated = kit::TranslateText(format);
  if (Conversions(translated) != Conversions(format)) translated = format;
  char buf[128];
  std::snprintf(buf, sizeof buf, translated.c_str(), values...);
  return buf;
}

}  // namespace

std::string ChoiceText(SDKTagBaseC& tag, int n, std::initializer_list<ValueText> table,
                       const char* other) {
  ChoicePtr choices = tag.GetChoices();
  const long v = choices ? choices->GetLong(static_cast<uint32_t>(n)) : 0;
  for (const ValueText& entry : table)
    if (entry.value == v) return kit::TranslateText(entry.text);
  return other ? kit::TranslateText(other) : std::to_string(v);
}

std::string FormatTranslated(const char* format, int value) { return Format(format, value); }
std::string FormatTranslated(const char* format, int first, int second) {
  return Format(format, first, second);
}
std::string FormatTranslated(const char* format, double value) { return Format(format, value); }

ChoicePtr LongList(std::vector<long> values, long def) {
  return std::make_unique<SDKChoiceListLongC>(values, def);
}

ChoicePtr LongList(std::vector<long> values) {
  const long def = values.empty() ? 0 : values.front();
  return LongList(std::move(values), def);
}

ChoicePtr ItemList(std::vector<LongItem> items) {
  const long def = items.empty() ? 0 : items.front().value;
  return std::make_unique<SDKChoiceListLongC>(items, def);
}

FeedSources ModelFeedSources(const SDKTagBaseC& tag) {
  constexpr long kFlatbed = 0x1, kFeeder = 0x4, kDuplex = 0x80;
  const long word = tag.Driver() ? tag.Driver()->GetModelLong(kModelFeedCapabilities, 0) : 0;
  return {word, (word & kFeeder) != 0, (word & kFlatbed) != 0, (word & kDuplex) != 0};
}

}  // namespace tagutil

namespace {

constexpr int32_t kModelMaxPages = 11101, kModelManualFeedTimeout = 11104;
constexpr long kDefaultMaxPages = 500;

long MaxPages(const SDKTagBaseC& tag) {
  return tag.Driver()->GetModelLong(kModelMaxPages, kDefaultMaxPages);
}

// A manual-feed time-out needs both feed capability flags.
bool HasManualFeedTimeout(const SDKTagBaseC& tag) {
  constexpr long kFlags = 0x1000 | 0x10000;
  return (tagutil::ModelFeedSources(tag).word & kFlags) == kFlags;
}

}  // namespace

ChoicePtr ConfigurationsC::BuildChoices() {
  return std::make_unique<SDKChoiceListAsciiC>(std::vector<std::string>{"Select Device"},
                                               "Select Device");
}

ChoicePtr RescanC::BuildChoices() { return std::make_unique<SDKChoiceRangeC>(0, 1, 1, 0); }

std::string DefaultPageSizeC::GetDisabledAscii() {
  const int language = kit::CurrentLanguage();
  return language == 1033 || language == 4105 ? "Letter - 8.5 x 11 in" : "A4 - 210 x 297 mm";
}

// The kit's feeder word, built from the model's feed capabilities.
ChoicePtr FeederC::BuildChoices() {
  constexpr long kBit10 = 0x400, kBit11 = 0x800, kBit12 = 0x1000;
  const tagutil::FeedSources sources = tagutil::ModelFeedSources(*this);
  long v = (sources.feeder ? 1 : 0) + (sources.flatbed ? 2 : 0);
  if (sources.word & kBit12) v += 4;
  const bool bit10 = (sources.word & kBit10) != 0, bit11 = (sources.word & kBit11) != 0;
  if (sources.feeder && (!bit10 || bit11)) v += 0x200000;
  return std::make_unique<SDKChoiceOneLongC>(v);
}

ChoicePtr ScanTypeC::BuildChoices() {
  const tagutil::FeedSources sources = tagutil::ModelFeedSources(*this);
  std::vector<LongItem> items{{0, "Automatic"}};
  if (sources.flatbed) items.push_back({2, "Flatbed"});
  if (sources.feeder) {
    items.push_back({3, "Feeder"});
    if (sources.duplex) items.push_back({4, "Duplex"});
  }
  return tagutil::ItemList(items);
}

ChoicePtr TwainScanModeC::BuildChoices() {
  if (!MembersOf(*this).m_bTwainBridge) return std::make_unique<SDKChoiceOneLongC>(0);
  return tagutil::LongList({0, 1});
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

ChoicePtr NopageTimeoutC::BuildChoices() {
  return std::make_unique<SDKChoiceRangeC>(100, 32000, 1, 250);
}

ChoicePtr MaxPagesC::BuildChoices() { return tagutil::LongList({MaxPages(*this)}); }

ChoicePtr ScanAheadC::BuildChoices() { return tagutil::LongList({0, 1}); }

ChoicePtr ScanAheadMaxPagesC::BuildChoices() {
  return std::make_unique<SDKChoiceRangeC>(0, MaxPages(*this), 1, 0);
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

// Up to SubWindow's largest entry, which is 0: sub-windows have no
// settings areas of their own.
ChoicePtr SubWindowCountC::BuildChoices() { return std::make_unique<SDKChoiceRangeC>(0, 0, 1, 0); }

ChoicePtr WindowCountFrontC::BuildChoices() {
  return std::make_unique<SDKChoiceRangeC>(1, MembersOf(*this).m_Caps.frontWindowLimit, 1, 1);
}

ChoicePtr WindowCountBackC::BuildChoices() {
  return std::make_unique<SDKChoiceRangeC>(1, MembersOf(*this).m_Caps.backWindowLimit, 1, 1);
}
