// Small helpers the tag classes share.
#include "tags/TagUtil.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "core/DriverMembers.h"
#include "core/SDK_DRIVERC.h"
#include "tags/DialogState.h"
#include "tags/TagSupport.h"
#include "kit/driverbase.h"
#include "kit/translate.h"

namespace tagutil {

namespace {

constexpr int32_t kTagUtilModelFeedCapabilities = 11100;
// The dialogs of the basic settings, as their start callbacks register
// them, and the dialog kind of the basic settings dialog.
constexpr int kSetDialogs[] = {10, 4, 30, 35};
constexpr int kDialogKindSet = 1;

// The conversions of a printf format, in order ("%%" left
// out); "!" for a format that ends inside a conversion.
std::string Conversions(const std::string& format) {
  // Each conversion is kept whole, flags, width and precision included, and followed by a space:
  // "%d of %5.1f%%" gives "%d %5.1f ".
  std::string out;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    size_t j = i + 1;
    while (j < format.size() && std::strchr("-+ #0123456789.hlLjzt", format[j])) ++j;
    if (j >= format.size()) return "!";
    if (format[j] != '%') out.append(format, i, j - i + 1).push_back(' ');
    // Jumps to the conversion's last character, so the second sign of "%%" is not taken for the
    // start of another conversion.
    i = j;
  }
  return out;
}

// The values reach snprintf unchecked, so their types must fit the conversions of the English
// format; the comparison below then holds the translation to the same ones.
template <class... T>
std::string Format(const char* format, T... values) {
  std::string translated = kit::TranslateText(format);
  // Order counts too: "%s %d" does not pass for "%d %s". A positional "%1$d" is read as "%1$", so
  // such a translation also falls back to the English text.
  if (Conversions(translated) != Conversions(format)) translated = format;
  char buf[128];
  // A text longer than 127 characters is cut there, as the buffer also holds the terminator.
  std::snprintf(buf, sizeof buf, translated.c_str(), values...);
  return buf;
}

}  // namespace

std::string ChoiceText(SDKTagBaseC& tag, int n, std::initializer_list<ValueText> table,
                       const char* other) {
  ChoicePtr choices = tag.GetChoices();
  // A tag without choices is treated as having the value 0, so it gets the table's text for 0 if
  // there is one.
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
  // The default must be read before the list is moved from in the next statement.
  const long def = values.empty() ? 0 : values.front();
  return LongList(std::move(values), def);
}

ChoicePtr OffOnList(long def) { return LongList({0, 1}, def); }

ChoicePtr ItemList(std::vector<LongItem> items) {
  const long def = items.empty() ? 0 : items.front().value;
  return std::make_unique<SDKChoiceListLongC>(items, def);
}

FeedSources ModelFeedSources(const SDKTagBaseC& tag) {
  constexpr long kFlatbed = 0x1, kFeeder = 0x4, kDuplex = 0x80;
  // Without a driver the word is 0 and no source is reported. A word of 0x85 names all three: 0x80
  // duplex, 0x4 feeder and 0x1 flatbed.
  const long word = tag.Driver() ? tag.Driver()->GetModelLong(kTagUtilModelFeedCapabilities, 0) : 0;
  return {word, (word & kFeeder) != 0, (word & kFlatbed) != 0, (word & kDuplex) != 0};
}

bool PanelGate(bool enabled, long panelState, bool state4LikeState1) {
  // The four bits are compared as one number, not tested singly: 0x12 counts as state 2 and greys
  // the control, while 3 falls to the default and leaves it as it was.
  switch (panelState & 0xF) {
    case 1: return enabled;
    case 4:
      if (state4LikeState1) return enabled;
      return false;
    case 2:
    case 8: return false;
    default: return enabled;
  }
}

bool PanelEnabled(SDKTagBaseC& tag, bool state4LikeState1) {
  const bool enabled = tag.IsEnabled();
  SDK_DRIVERC& driver = DriverOf(tag);
  // Checked first so that the panel state is asked for only when there is a panel object.
  if (!driver.Members()->m_pTovPanel) return enabled;
  return PanelGate(enabled, static_cast<long>(driver.GetPanelState(0)), state4LikeState1);
}

void NotifyChanged(SDKTagBaseC& tag, std::initializer_list<uint16_t> panelNumbers) {
  constexpr int kPanelValueChanged = 23;
  SDK_DRIVERC& driver = DriverOf(tag);
  driver.UserPreference.ClearSelection();
  for (uint16_t number : panelNumbers) driver.SendSettingsToPanel(number, kPanelValueChanged);
}

void RestoreNotifying(SDKTagBaseC& tag, const std::function<void()>& restore,
                      std::initializer_list<uint16_t> panelNumbers) {
  // Reads through the tag's own getters, as text, so one comparison serves all value types. A
  // rational is compared by numerator and denominator, without rounding.
  auto read = [&tag] {
    switch (tag.GetType()) {
      case PIX_TYPE_ASCII: return tag.GetAsciiValue();
      case PIX_TYPE_RATIONAL: {
        const SDKRatC r = tag.GetRatValue(0);
        return std::to_string(r.Numerator()) + "/" + std::to_string(r.Denominator());
      }
      default: return std::to_string(tag.GetLongValue(0));
    }
  };
  // Must be read before the restore overwrites the value.
  const std::string before = read();
  restore();
  if (read() != before) NotifyChanged(tag, panelNumbers);
}

bool IsSetDialogShown(const SDKTagBaseC& tag) {
  const DriverMembersC& m = MembersOf(tag);
  if (m.m_nDialogKind == kDialogKindSet) return true;
  return std::any_of(std::begin(kSetDialogs), std::end(kSetDialogs),
                     [&](int id) { return m.m_DialogWindows.IsOpen(id); });
}

}  // namespace tagutil
