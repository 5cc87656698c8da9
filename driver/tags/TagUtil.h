// Small helpers the tag classes share: choice lists, translated texts,
// the model's feed sources, the panel gate and change notification.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "kit/tag.h"

namespace tagutil {

// A choice value and its display text (English; translated when shown).
struct ValueText {
  long value;
  const char* text;
};

// The translated text of the tag's n-th choice from `table`; for a value
// the table lacks, `other`, or the number when `other` is null.
std::string ChoiceText(SDKTagBaseC& tag, int n, std::initializer_list<ValueText> table,
                       const char* other);

// printf-style formatting with a translated format. A translation whose
// conversions differ from the English format's is not trusted: the
// English format is used instead.
std::string FormatTranslated(const char* format, int value);
std::string FormatTranslated(const char* format, int first, int second);
std::string FormatTranslated(const char* format, double value);

// A list of longs with `def`, or else the first value, as its default.
ChoicePtr LongList(std::vector<long> values, long def);
ChoicePtr LongList(std::vector<long> values);
// A list of values with display texts; the first is the default.
ChoicePtr ItemList(std::vector<LongItem> items);
// The list 0 (off), 1 (on) with `def`.
ChoicePtr OffOnList(long def = 0);

// The model's feed-capability word (model key 11100) and the sources it
// names: bit 2 feeder, bit 0 flatbed, bit 7 duplex.
struct FeedSources {
  long word;
  bool feeder, flatbed, duplex;
};
FeedSources ModelFeedSources(const SDKTagBaseC& tag);

// The operation panel's gate over a tag's availability, by the low four
// bits of the panel state: 1 (and 4 where `state4LikeState1`) keep the low
// bit of `enabled`, 2, 4 and 8 grey the control, any other state leaves
// `enabled`.
bool PanelGate(bool enabled, long panelState, bool state4LikeState1);
// The two variants of the gate: most tags grey their control while the
// panel waits for the user (state 4); some stay usable then.
inline constexpr bool kPanelWaitGreys = false;
inline constexpr bool kPanelWaitKeeps = true;
// The gate for the tag, over the state its driver's panel reports now;
// without a panel object, the tag's availability alone.
bool PanelEnabled(SDKTagBaseC& tag, bool state4LikeState1);

// A setting changed: the selected user preference no longer describes the
// settings, and the panel shows each of `panelNumbers` anew.
void NotifyChanged(SDKTagBaseC& tag, std::initializer_list<uint16_t> panelNumbers);
// Runs `restore` (the kit's restore of the tag) and notifies as above when
// the tag's value (index 0, or its text) reads differently afterwards.
void RestoreNotifying(SDKTagBaseC& tag, const std::function<void()>& restore,
                      std::initializer_list<uint16_t> panelNumbers);

}  // namespace tagutil
