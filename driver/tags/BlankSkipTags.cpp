// Blank-page skip tags.
#include "tags/BlankSkipTags.h"

#include <memory>
#include <vector>

#include "core/DriverMembers.h"
#include "tags/ConfigurationTags.h"

namespace {

constexpr int32_t kThousandths = 1000;

// A slider position as the threshold: linear up to 50, three times as
// steep above, so 0..100 covers 0..200/1000.
SDKRatC SliderValueToRat(long v) {
  constexpr long kKnee = 50;
  return SDKRatC(static_cast<int32_t>(v <= kKnee ? v : 3 * v - 2 * kKnee), kThousandths);
}

long InThousandths(const SDKRatC& r) { return (r * SDKRatC(kThousandths)).ToLong(); }

// The old method's threshold range in thousandths.
ChoicePtr ThousandthsChoices(const SDKTagBaseC& tag) {
  const ModelCapabilities& caps = MembersOf(tag).m_Caps;
  return std::make_unique<SDKChoiceRangeC>(InThousandths(caps.blankSkipThresholdMin),
                                           InThousandths(caps.blankSkipThresholdMax), 1,
                                           InThousandths(caps.blankSkipThresholdDefault));
}

// The threshold in tenths of a per cent, shown as a per cent.
std::string PercentText(SDKTagBaseC& tag, int n) {
  const long v = tag.GetChoices()->GetLong(static_cast<uint32_t>(n));
  return tagutil::FormatTranslated("%4.1f %%", static_cast<double>(v) * 0.1);
}

}  // namespace

ChoicePtr TagBlankSkipC::BuildChoices() { return tagutil::LongList({0, 1}, 0); }

ChoicePtr TagBlankSkipModeC::BuildChoices() {
  const ModelCapabilities& caps = MembersOf(*this).m_Caps;
  if (caps.blankSkipOldMethod && caps.blankSkipNewMethod) return tagutil::LongList({0, 1}, 0);
  if (caps.blankSkipNewMethod) return tagutil::LongList({1}, 1);
  return tagutil::LongList({0}, 0);
}

ChoicePtr BlankSkipCompatibleC::BuildChoices() { return tagutil::LongList({0, 1}, 0); }

ChoicePtr BlankSkipSliceC::BuildChoices() {
  const ModelCapabilities& caps = MembersOf(*this).m_Caps;
  const SDKRatC step(1, kThousandths);
  if (caps.blankSkipNewMethod)
    return std::make_unique<SDKChoiceRangeC>(SliderValueToRat(caps.blankSkipSliderMin),
                                             SliderValueToRat(caps.blankSkipSliderMax), step,
                                             SliderValueToRat(caps.blankSkipSliderDefault));
  return std::make_unique<SDKChoiceRangeC>(caps.blankSkipThresholdMin, caps.blankSkipThresholdMax,
                                           step, caps.blankSkipThresholdDefault);
}

ChoicePtr BlankSkipSliceExC::BuildChoices() { return ThousandthsChoices(*this); }

std::string BlankSkipSliceExC::ChoiceToText(int n, long mask) {
  return mask ? SDKTagLongC::ChoiceToText(n, mask) : PercentText(*this, n);
}

ChoicePtr BlankSkipSliceCompatibleC::BuildChoices() { return ThousandthsChoices(*this); }

long BlankSkipSliceCompatibleC::GetDisabledLong() {
  return InThousandths(MembersOf(*this).m_Caps.blankSkipThresholdDefault);
}

std::string BlankSkipSliceCompatibleC::ChoiceToText(int n, long mask) {
  return mask ? SDKTagLongC::ChoiceToText(n, mask) : PercentText(*this, n);
}

ChoicePtr BlankSkipSliceNewC::BuildChoices() {
  const ModelCapabilities& caps = MembersOf(*this).m_Caps;
  return std::make_unique<SDKChoiceRangeC>(caps.blankSkipSliderMin, caps.blankSkipSliderMax,
                                           caps.blankSkipSliderStep, caps.blankSkipSliderDefault);
}
